/*
 * Holds the data that passes between the host and a plug-in around processing: audio buffers, note
 * events, parameter changes and a byte stream. BusBuffers owns the samples and rebuilds the
 * pointer tables in refresh. fill turns notes into VST3 events, and EventList and ParamChanges
 * offer events and values through the SDK interfaces. The lists and the stream count references
 * and delete themselves when the last one is released. EventList only tries its lock in the
 * interface methods, while MemoryStream waits for its own.
 */
#include "davud/vst3_host/ffi/process.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "davud/plugin_guard/held_section.h"

namespace davud_vst3_host::ffi::process {

namespace held_section = davud_plugin_guard::held_section;

using namespace Steinberg;

namespace {

bool same_iid(const TUID a, const TUID b) { return FUnknownPrivate::iidEqual(a, b); }

// Stops at the limits of 64 bits instead of overflowing: the maximum plus 5 stays the maximum. The
// bound is moved by b before comparing, so the test itself cannot overflow.
std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  if (b > 0 && a > std::numeric_limits<std::int64_t>::max() - b) return std::numeric_limits<std::int64_t>::max();
  if (b < 0 && a < std::numeric_limits<std::int64_t>::min() - b) return std::numeric_limits<std::int64_t>::min();
  return a + b;
}

}  // namespace

// Builds four parallel lists with one entry per bus, for at most kMaxBuses buses. Each view starts
// after the leading guard and is frames + kGuardFrames long, so it takes in the guard behind the
// samples too; users of channels() must not treat its whole length as audio.
BusBuffers::BusBuffers(std::span<const std::uint32_t> channel_counts, std::size_t frames) : frames_(frames) {
  const std::size_t buses = std::min(channel_counts.size(), kMaxBuses);
  for (std::size_t i = 0; i < buses; ++i) {
    const std::size_t channels = std::min<std::size_t>(channel_counts[i], kMaxBusChannels);
    auto& bus = data_.emplace_back();
    bus.reserve(channels);
    for (std::size_t c = 0; c < channels; ++c) bus.emplace_back(davud_plugin_guard::audio_guards::buffer_samples(frames));
    auto& views = views_.emplace_back();
    // The samples begin after the guard area before them.
    for (auto& channel : data_.back()) views.emplace_back(channel.data() + kGuardFrames, frames + kGuardFrames);
    pointers_.emplace_back(channels, nullptr);
    buses_.push_back(Vst::AudioBusBuffers{});
  }
}

void BusBuffers::arm_guards(std::size_t frames) {
  davud_plugin_guard::audio_guards::arm_all(views_, std::min(frames, frames_));
}

// Pass the same frames as to arm_guards: both cut it to frames_ in the same way, so the check then
// looks behind the length that was armed.
bool BusBuffers::wrote_past_end(std::size_t frames) const {
  return davud_plugin_guard::audio_guards::any_past_the_end(views_, std::min(frames, frames_));
}

void BusBuffers::hand(davud_plugin_guard::audio_guards::Handing& handing) const {
  davud_plugin_guard::audio_guards::hand_all(handing, views_);
}

// Rewrites every channel pointer and bus field from the views, so changes made to these tables
// since the last call do not carry over. The bus structures point into pointers_, so those tables
// must stay alive and in place while a plug-in uses them.
std::size_t BusBuffers::refresh() {
  const std::size_t n = std::min({data_.size(), pointers_.size(), buses_.size()});
  for (std::size_t i = 0; i < n; ++i) {
    auto& table = pointers_[i];
    const std::size_t channels = std::min(table.size(), views_[i].size());
    for (std::size_t j = 0; j < channels; ++j) table[j] = views_[i][j].data();
    Vst::AudioBusBuffers& bus = buses_[i];
    bus.numChannels = table.size() <= static_cast<std::size_t>(std::numeric_limits<int32>::max())
                          ? static_cast<int32>(table.size())
                          : 0;
    bus.silenceFlags = 0;
    bus.channelBuffers32 = table.data();
  }
  return n;
}

std::optional<std::span<std::span<float>>> BusBuffers::channels(std::size_t bus) {
  if (bus >= views_.size()) return std::nullopt;
  return std::span<std::span<float>>(views_[bus]);
}

// Reserves room for the full limit up front, so that addEvent can append without allocating;
// addEvent refuses anything beyond that limit.
EventList::EventList(std::size_t limit) : limit_(limit) { events_.reserve(limit); }

EventList* EventList::make(std::size_t limit) { return new EventList(limit); }

uint32 EventList::release() {
  const held_section::Section held;
  const uint32 left = count_.drop();
  if (left == 0) delete this;
  return left;
}

tresult EventList::queryInterface(const TUID iid, void** object) {
  if (object == nullptr) return kInvalidArgument;
  if (same_iid(iid, FUnknown::iid) || same_iid(iid, Vst::IEventList::iid)) {
    addRef();
    *object = static_cast<Vst::IEventList*>(this);
    return kResultOk;
  }
  *object = nullptr;
  return kNoInterface;
}

bool EventList::with(const std::function<void(std::vector<Vst::Event>&)>& action) {
  return with_events([&](std::vector<Vst::Event>& events) { action(events); });
}

// Never waits for the lock. While someone else holds it the list reads as empty, and likewise
// getEvent and addEvent fail instead of blocking the caller.
int32 EventList::getEventCount() {
  const held_section::Section held;
  std::unique_lock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return 0;
  return static_cast<int32>(std::min<std::size_t>(events_.size(), std::numeric_limits<int32>::max()));
}

tresult EventList::getEvent(int32 index, Vst::Event& e) {
  const held_section::Section held;
  if (index < 0) return kInvalidArgument;
  std::unique_lock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock() || static_cast<std::size_t>(index) >= events_.size()) return kInvalidArgument;
  e = events_[static_cast<std::size_t>(index)];
  return kResultOk;
}

tresult EventList::addEvent(Vst::Event& e) {
  const held_section::Section held;
  std::unique_lock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return kResultFalse;
  if (events_.size() >= limit_) return kResultFalse;
  events_.push_back(e);
  return kResultOk;
}

tresult ParamQueue::queryInterface(const TUID iid, void** object) {
  if (object == nullptr) return kInvalidArgument;
  if (same_iid(iid, FUnknown::iid) || same_iid(iid, Vst::IParamValueQueue::iid)) {
    *object = static_cast<Vst::IParamValueQueue*>(this);
    return kResultOk;
  }
  *object = nullptr;
  return kNoInterface;
}

// A queue holds a single point, so index 0 is the only valid one, and only after a value has been
// stored.
tresult ParamQueue::getPoint(int32 index, int32& sample_offset, Vst::ParamValue& point_value) {
  if (index != 0 || count < 1) return kInvalidArgument;
  sample_offset = offset;
  point_value = value;
  return kResultOk;
}

// Replaces the stored point instead of appending. After (0, 0.2) and then (64, 0.7), only 0.7 at
// sample 64 is left, and index is 0 both times.
tresult ParamQueue::addPoint(int32 sample_offset, Vst::ParamValue point_value, int32& index) {
  offset = sample_offset;
  value = point_value;
  count = 1;
  index = 0;
  return kResultOk;
}

ParamChanges* ParamChanges::make(std::size_t queues) { return new ParamChanges(queues); }

uint32 ParamChanges::release() {
  const held_section::Section held;
  const uint32 left = count_.drop();
  if (left == 0) delete this;
  return left;
}

tresult ParamChanges::queryInterface(const TUID iid, void** object) {
  if (object == nullptr) return kInvalidArgument;
  if (same_iid(iid, FUnknown::iid) || same_iid(iid, Vst::IParameterChanges::iid)) {
    addRef();
    *object = static_cast<Vst::IParameterChanges*>(this);
    return kResultOk;
  }
  *object = nullptr;
  return kNoInterface;
}

// Finds the queue for id among the first used_ slots, or claims the next one. With two slots and
// id 7 in slot 0, id 9 takes slot 1 and id 11 gets null. Setting count to 0 hides the point that
// the slot's earlier use left behind.
ParamQueue* ParamChanges::lookup(std::uint32_t id, std::int32_t* position) {
  for (std::int32_t i = 0; i < used_; ++i) {
    if (queues_[static_cast<std::size_t>(i)].id == id) {
      if (position != nullptr) *position = i;
      return &queues_[static_cast<std::size_t>(i)];
    }
  }
  if (static_cast<std::size_t>(used_) >= queues_.size()) return nullptr;
  ParamQueue& queue = queues_[static_cast<std::size_t>(used_)];
  queue.id = id;
  queue.count = 0;
  if (position != nullptr) *position = used_;
  ++used_;
  return &queue;
}

// Keeps only the latest value for each id. When no slot is free the change is not stored; the
// number of queues in use is returned either way.
std::int32_t ParamChanges::set(std::uint32_t id, std::int32_t offset, double value) {
  if (ParamQueue* queue = lookup(id, nullptr)) {
    queue->offset = offset;
    queue->value = value;
    queue->count = 1;
  }
  return used_;
}

Vst::IParamValueQueue* ParamChanges::getParameterData(int32 index) {
  const held_section::Section held;
  if (index < 0 || index >= used_) return nullptr;
  return &queues_[static_cast<std::size_t>(index)];
}

Vst::IParamValueQueue* ParamChanges::addParameterData(const Vst::ParamID& id, int32& index) {
  const held_section::Section held;
  std::int32_t position = 0;
  ParamQueue* queue = lookup(id, &position);
  if (queue == nullptr) return nullptr;
  index = position;
  return queue;
}

MemoryStream* MemoryStream::make(std::vector<std::uint8_t> bytes) { return new MemoryStream(std::move(bytes)); }

uint32 MemoryStream::release() {
  const held_section::Section held;
  const uint32 left = count_.drop();
  if (left == 0) delete this;
  return left;
}

tresult MemoryStream::queryInterface(const TUID iid, void** object) {
  if (object == nullptr) return kInvalidArgument;
  if (same_iid(iid, FUnknown::iid) || same_iid(iid, IBStream::iid)) {
    addRef();
    *object = static_cast<IBStream*>(this);
    return kResultOk;
  }
  *object = nullptr;
  return kNoInterface;
}

void MemoryStream::rewind() {
  std::lock_guard lock(mutex_);
  position_ = 0;
}

// Leaves the stream empty but does not move position_, so call rewind before using it from the
// start again.
std::vector<std::uint8_t> MemoryStream::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(bytes_, {});
}

std::int64_t MemoryStream::position() {
  std::lock_guard lock(mutex_);
  return position_;
}

std::size_t MemoryStream::size() {
  std::lock_guard lock(mutex_);
  return bytes_.size();
}

// Reads what is there and reports success even at the end. With 10 bytes and position 8, a request
// for 5 copies 2 and moves to 10; the next one reads 0.
tresult MemoryStream::read(void* buffer, int32 count, int32* read) {
  const held_section::Section held;
  std::lock_guard lock(mutex_);
  const std::int64_t length = static_cast<std::int64_t>(bytes_.size());
  const std::int64_t available = std::max<std::int64_t>(length - position_, 0);
  const std::int64_t k = std::min<std::int64_t>(std::max<int32>(count, 0), available);
  if (buffer != nullptr && k > 0) {
    std::memcpy(buffer, bytes_.data() + position_, static_cast<std::size_t>(k));
    position_ += k;
  }
  if (read != nullptr) *read = static_cast<int32>(k);
  return kResultOk;
}

// Overwrites from the position and grows the stream as needed: with 10 bytes and position 8,
// writing 5 replaces two and extends the size to 13. A null buffer, or an end beyond
// kMaxStreamBytes, is refused before anything changes.
tresult MemoryStream::write(void* buffer, int32 count, int32* written) {
  const held_section::Section held;
  std::lock_guard lock(mutex_);
  const std::int64_t k = std::max<int32>(count, 0);
  const std::int64_t end = saturating_add(position_, k);
  if (buffer == nullptr || end > kMaxStreamBytes) return kResultFalse;
  if (end > static_cast<std::int64_t>(bytes_.size())) bytes_.resize(static_cast<std::size_t>(end), 0);
  if (k > 0) std::memcpy(bytes_.data() + position_, buffer, static_cast<std::size_t>(k));
  position_ = end;
  if (written != nullptr) *written = count;
  return kResultOk;
}

// The target is clamped to the stream, so seeking cannot create a gap. With 100 bytes, -30 from
// the end lands on 70 and +10 lands on 100. An unknown mode leaves the position alone.
tresult MemoryStream::seek(int64 offset, int32 mode, int64* result) {
  const held_section::Section held;
  std::lock_guard lock(mutex_);
  const std::int64_t length = static_cast<std::int64_t>(bytes_.size());
  std::int64_t base = 0;
  switch (mode) {
    case kIBSeekSet: base = 0; break;
    case kIBSeekCur: base = std::max<std::int64_t>(position_, 0); break;
    case kIBSeekEnd: base = length; break;
    default: return kInvalidArgument;
  }
  position_ = std::clamp<std::int64_t>(saturating_add(base, offset), 0, length);
  if (result != nullptr) *result = position_;
  return kResultOk;
}

tresult MemoryStream::tell(int64* position) {
  const held_section::Section held;
  if (position == nullptr) return kInvalidArgument;
  std::lock_guard lock(mutex_);
  *position = std::max<std::int64_t>(position_, 0);
  return kResultOk;
}

// Clears the list even without an event input, so events from the previous block are not sent
// again. Once room or kListRoom is reached, the remaining notes are left out.
void fill(std::vector<Vst::Event>& list, std::span<const NoteEvent> notes, bool has_event_input, std::uint32_t start,
          std::size_t room) {
  list.clear();
  if (!has_event_input) return;
  for (const NoteEvent& note : notes) {
    if (list.size() >= std::min(room, kListRoom)) break;
    Vst::Event e{};
    e.busIndex = 0;
    // Offsets become relative to start: with start 256, a note at 300 lands on sample 44, and one
    // at 200 is moved to 0, where the unsigned subtraction would have wrapped.
    e.sampleOffset = note.offset < start ? 0 : static_cast<int32>(note.offset - start);
    e.ppqPosition = 0.0;
    e.flags = Vst::Event::kIsLive;
    const auto channel = static_cast<int16>(note.channel & 15);
    const auto pitch = static_cast<int16>(note.pitch);
    if (note.kind == NoteEvent::On) {
      e.type = Vst::Event::kNoteOnEvent;
      // The fields are filled by position, and the order differs by type: here tuning, velocity,
      // length and note id follow the pitch; in noteOff it is velocity, note id and tuning. An id
      // of -1 means the note has none.
      e.noteOn = {channel, pitch, 0.0f, note.value, 0, -1};
    } else if (note.kind == NoteEvent::Off) {
      e.type = Vst::Event::kNoteOffEvent;
      e.noteOff = {channel, pitch, 0.0f, -1, 0.0f};
    } else {
      e.type = Vst::Event::kPolyPressureEvent;
      e.polyPressure = {channel, pitch, note.value, -1};
    }
    list.push_back(e);
  }
}

}  // namespace davud_vst3_host::ffi::process
