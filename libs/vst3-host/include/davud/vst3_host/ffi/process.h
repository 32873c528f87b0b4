#pragma once
// What the host hands a VST3 plug-in for one block: bus buffers, event lists,
// parameter change lists, and the byte stream used for states. Nothing here
// allocates once made: lists have fixed room and drop what does not fit.
// Their methods that take a lock are held sections (held_section.h): a
// take-back of a stuck call waits until the plug-in's code is back from one.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "davud/plugin_guard/audio_guards.h"
#include "davud/vst3_host/ffi/com.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

namespace davud_vst3_host::ffi::process {

inline constexpr std::size_t kMaxBuses = 64;
inline constexpr std::size_t kMaxBusChannels = 64;
inline constexpr std::size_t kListRoom = 1024;
inline constexpr std::int64_t kMaxStreamBytes = 0x4000000;

// One pending note event of a hosted processor.
struct NoteEvent {
  enum Kind : std::uint8_t { On = 0, Off = 1, Pressure = 2 };
  std::uint8_t kind = On;
  std::uint8_t pitch = 0;
  std::uint8_t channel = 0;
  std::uint32_t offset = 0;
  float value = 0.0f;
  friend bool operator==(const NoteEvent&, const NoteEvent&) = default;
};

// The planar buffers of every bus of one direction. Each channel's samples
// lie between two guard areas of kGuardFrames samples (audio_guards.h) that
// a call is given filled with a pattern and must leave alone: a plug-in
// writing past the end of its buffers changes the one after the samples it
// was given.
class BusBuffers {
 public:
  static constexpr std::size_t kGuardFrames = davud_plugin_guard::audio_guards::kGuardFrames;

  BusBuffers() = default;
  BusBuffers(std::span<const std::uint32_t> channel_counts, std::size_t frames);
  BusBuffers(BusBuffers&&) noexcept = default;
  BusBuffers& operator=(BusBuffers&&) noexcept = default;
  BusBuffers(const BusBuffers&) = delete;
  BusBuffers& operator=(const BusBuffers&) = delete;

  // Fills the guard areas around the first `frames` samples of every
  // channel (at most frames()); wrote_past_end is true when a call since the
  // last arm_guards wrote past their end (the area before them whole: memory
  // run over from below is no write of the call's to its buffers). Neither
  // allocates, nor does hand, which hands the guard the channels for a
  // process call.
  void arm_guards(std::size_t frames);
  bool wrote_past_end(std::size_t frames) const;
  void hand(davud_plugin_guard::audio_guards::Handing& handing) const;

  // Points the tables at the buffers; the number of buses refreshed.
  std::size_t refresh();
  // The channels of a bus, each its samples and the guard area after them.
  std::optional<std::span<std::span<float>>> channels(std::size_t bus);
  std::size_t bus_count() const { return buses_.size(); }
  std::size_t frames() const { return frames_; }
  Steinberg::Vst::AudioBusBuffers* buses() { return buses_.empty() ? nullptr : buses_.data(); }

 private:
  std::vector<std::vector<davud_plugin_guard::audio_guards::ChannelBuffer>> data_;
  std::vector<std::vector<std::span<float>>> views_;
  std::vector<std::vector<float*>> pointers_;
  std::vector<Steinberg::Vst::AudioBusBuffers> buses_;
  std::size_t frames_ = 0;
};

class EventList final : public Steinberg::Vst::IEventList {
 public:
  static EventList* make(std::size_t limit);

  // Runs the action on the locked events when the lock is free at once.
  bool with(const std::function<void(std::vector<Steinberg::Vst::Event>&)>& action);
  // The same without a std::function, for the render path.
  template <class F>
  bool with_events(F&& action) {
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return false;
    action(events_);
    return true;
  }
  std::size_t limit() const { return limit_; }

  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** object) override;
  Steinberg::uint32 PLUGIN_API addRef() override { return count_.add(); }
  Steinberg::uint32 PLUGIN_API release() override;

  Steinberg::int32 PLUGIN_API getEventCount() override;
  Steinberg::tresult PLUGIN_API getEvent(Steinberg::int32 index, Steinberg::Vst::Event& e) override;
  Steinberg::tresult PLUGIN_API addEvent(Steinberg::Vst::Event& e) override;

 private:
  explicit EventList(std::size_t limit);
  ~EventList() = default;

  RefCount count_;
  std::mutex mutex_;
  std::vector<Steinberg::Vst::Event> events_;
  std::size_t limit_;
};

class ParamQueue final : public Steinberg::Vst::IParamValueQueue {
 public:
  ParamQueue() = default;
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** object) override;
  // Owned by its list: the list's lifetime bounds the queue's.
  Steinberg::uint32 PLUGIN_API addRef() override { return 2; }
  Steinberg::uint32 PLUGIN_API release() override { return 1; }

  Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
  Steinberg::int32 PLUGIN_API getPointCount() override { return count; }
  Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index, Steinberg::int32& sample_offset,
                                         Steinberg::Vst::ParamValue& value) override;
  Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32 sample_offset, Steinberg::Vst::ParamValue value,
                                         Steinberg::int32& index) override;

  double value = 0.0;
  std::uint32_t id = 0;
  std::int32_t offset = 0;
  std::int32_t count = 0;
};

class ParamChanges final : public Steinberg::Vst::IParameterChanges {
 public:
  static ParamChanges* make(std::size_t queues);

  // One point for a parameter (a second one in a block replaces the first);
  // the number of queues in use.
  std::int32_t set(std::uint32_t id, std::int32_t offset, double value);
  void clear() { used_ = 0; }

  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** object) override;
  Steinberg::uint32 PLUGIN_API addRef() override { return count_.add(); }
  Steinberg::uint32 PLUGIN_API release() override;

  Steinberg::int32 PLUGIN_API getParameterCount() override { return used_; }
  Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override;
  Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID& id,
                                                                Steinberg::int32& index) override;

 private:
  explicit ParamChanges(std::size_t queues) : queues_(queues) {}
  ~ParamChanges() = default;
  ParamQueue* lookup(std::uint32_t id, std::int32_t* position);

  RefCount count_;
  std::vector<ParamQueue> queues_;
  std::int32_t used_ = 0;
};

class MemoryStream final : public Steinberg::IBStream {
 public:
  static MemoryStream* make(std::vector<std::uint8_t> bytes = {});

  void rewind();
  std::vector<std::uint8_t> take();
  std::int64_t position();
  std::size_t size();

  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** object) override;
  Steinberg::uint32 PLUGIN_API addRef() override { return count_.add(); }
  Steinberg::uint32 PLUGIN_API release() override;

  Steinberg::tresult PLUGIN_API read(void* buffer, Steinberg::int32 count, Steinberg::int32* read) override;
  Steinberg::tresult PLUGIN_API write(void* buffer, Steinberg::int32 count, Steinberg::int32* written) override;
  Steinberg::tresult PLUGIN_API seek(Steinberg::int64 position, Steinberg::int32 mode, Steinberg::int64* result) override;
  Steinberg::tresult PLUGIN_API tell(Steinberg::int64* position) override;

 private:
  explicit MemoryStream(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  ~MemoryStream() = default;

  RefCount count_;
  std::mutex mutex_;
  std::vector<std::uint8_t> bytes_;
  std::int64_t position_ = 0;
};

// Fills the input list of a block that starts `start` frames into the host
// block: cleared, then (with an event input) one event per pending note, at
// most the list's room.
void fill(std::vector<Steinberg::Vst::Event>& list, std::span<const NoteEvent> notes, bool has_event_input,
          std::uint32_t start, std::size_t room);

}  // namespace davud_vst3_host::ffi::process
