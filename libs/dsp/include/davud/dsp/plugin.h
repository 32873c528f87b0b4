#pragma once
// The one interface through which every effect and instrument is driven,
// built-in and hosted alike, with the records it exchanges.
//
// Buffers are planar 32-bit float, processed in place: an implementation
// works on min(number of lists, prepared channels) channels and on
// min(frame count, shortest of those lists) frames; everything else is left
// untouched. process, set_param and reset of built-in processors never
// allocate, lock or block. One thread at a time uses an instance.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "davud/dsp/buffers.h"
#include "davud/dsp/editor.h"
#include "davud/dsp/plugin_info.h"

namespace davud_dsp {

using StateBytes = std::vector<std::uint8_t>;

// Per-block transport, handed to every processor before process.
struct Transport {
  double tempo = 120.0;             // beats per minute at the block start
  std::int64_t sample_position = 0;  // block start on the session timeline
  double seconds = 0.0;              // sample position / max(rate, 1)
  double quarter_position = 0.0;     // block start in quarter notes
  double bar_start = 0.0;            // start of the current bar in quarter notes
  std::int64_t bar_index = 0;        // counted from 0
  std::uint32_t numerator = 4;
  std::uint32_t denominator = 4;
  bool playing = false;
  bool recording = false;
  friend bool operator==(const Transport&, const Transport&) = default;
};

// Reads a live instance's opaque state from another thread.
class PluginStateReader {
 public:
  virtual ~PluginStateReader() = default;
  virtual std::optional<StateBytes> save_state() = 0;
  // Plugin::call_threw for the saves made through this reader.
  virtual bool call_threw() const { return false; }
};

// Any callable returning optional state bytes, as a reader.
template <class F>
class CallableStateReader final : public PluginStateReader {
 public:
  explicit CallableStateReader(F f) : f_(std::move(f)) {}
  std::optional<StateBytes> save_state() override { return f_(); }

 private:
  F f_;
};

template <class F>
std::unique_ptr<PluginStateReader> make_state_reader(F f) {
  return std::make_unique<CallableStateReader<F>>(std::move(f));
}

// One channel of the audio handed to the sampler wherever its samples lie:
// one after another (a stride of 1) or one float of each frame of
// interleaved audio (a stride of the channel count).
struct SampleChannel {
  const float* data = nullptr;  // the channel's sample of frame 0
  std::size_t frames = 0;
  std::size_t stride = 1;  // floats from one frame's sample to the next

  constexpr SampleChannel() noexcept = default;
  constexpr SampleChannel(const float* first, std::size_t count, std::size_t step) noexcept
      : data(first), frames(count), stride(step) {}
  constexpr SampleChannel(std::span<const float> samples) noexcept  // NOLINT: converting on purpose
      : data(samples.data()), frames(samples.size()) {}

  std::size_t size() const noexcept { return frames; }
  float operator[](std::size_t frame) const noexcept { return data[frame * stride]; }
};

// Audio handed to the sampler; shared read-only between threads.
class SampleSource {
 public:
  virtual ~SampleSource() = default;
  virtual float sample_rate() const = 0;
  virtual std::size_t num_channels() const = 0;
  // Nothing for an index at or above the channel count.
  virtual std::optional<SampleChannel> channel(std::size_t index) const = 0;
  // The shortest channel, 0 with no channels.
  virtual std::size_t frames() const;
};

class Plugin {
 public:
  virtual ~Plugin() = default;

  virtual const PluginInfo& info() const = 0;
  virtual void prepare(float sample_rate, std::size_t max_block, std::size_t channels) = 0;
  virtual void set_offline(bool /*offline*/) {}
  virtual void reset() = 0;
  // False (nothing changed) for an unknown id; the value is clamped.
  virtual bool set_param(std::string_view id, float value) = 0;
  virtual std::optional<float> param(std::string_view id) const = 0;
  virtual void process(Channels channels, std::size_t frames) = 0;
  // Processes this instance's block and `twin`'s block of the same length
  // in one pass, where both are of one kind whose kernels can run two
  // instances side by side (one instance's chain of dependent steps then
  // hides the other's). Each instance ends as its own `process` call would
  // leave it, to the bit. False, with nothing done, where `twin` cannot be
  // taken along (another kind, other channels, or a state the pass does not
  // take): the caller then processes each on its own.
  virtual bool process_pair(Plugin& /*twin*/, Channels /*channels*/, Channels /*twin_channels*/,
                            std::size_t /*frames*/) {
    return false;
  }
  // process_pair for this instance and three twins at once (`channels`:
  // this instance's, then each twin's), where four blocks fill registers
  // that two leave partly empty. The same rules: each instance ends as its
  // own `process` call would leave it, to the bit; false, with nothing done,
  // where any twin cannot be taken along (the caller then takes them in two
  // pairs).
  virtual bool process_four(std::span<Plugin* const, 3> /*twins*/, std::span<const Channels, 4> /*channels*/,
                            std::size_t /*frames*/) {
    return false;
  }
  // True when the last processing call ended in an exception that the
  // processor's host caught before it could leave another maker's code (a C
  // interface has no other way to tell): the mix takes the processor out as
  // if the call had thrown.
  virtual bool process_threw() const { return false; }
  // True once a processing call wrote past the end of the audio buffers the
  // processor's host handed another maker's code (the host found the guard
  // areas it keeps after them changed): the processor is not to be trusted
  // with audio again.
  virtual bool wrote_past_buffers() const { return false; }
  // True once a call other than processing (loading the state, starting)
  // ended in an exception that the processor's host caught before it could
  // leave another maker's code: told like a call that threw.
  virtual bool call_threw() const { return false; }
  virtual bool takes_key() const { return false; }
  virtual void process_keyed(Channels channels, KeyChannels /*key*/, std::size_t frames) { process(channels, frames); }
  virtual std::size_t latency() const { return 0; }
  virtual std::size_t tail_samples() const { return 0; }
  virtual float gain_reduction_db() const { return 0.0f; }
  virtual void set_transport(const Transport& /*transport*/) {}
  // Hands the parameter values set since the last processing call to the
  // processor now, for the rendering thread's blocks in which no processing
  // call is due (nothing plays): a processor that takes them only while it
  // processes would otherwise save a state without them. Allocates nothing.
  virtual void flush_params() {}
  virtual void note_on(std::size_t /*offset*/, std::uint8_t /*note*/, std::uint8_t /*velocity*/) {}
  virtual void note_off(std::size_t /*offset*/, std::uint8_t /*note*/) {}
  virtual void note_on_channel(std::size_t offset, std::uint8_t /*channel*/, std::uint8_t note, std::uint8_t velocity) {
    note_on(offset, note, velocity);
  }
  virtual void note_off_channel(std::size_t offset, std::uint8_t /*channel*/, std::uint8_t note) { note_off(offset, note); }
  virtual void midi(std::size_t /*offset*/, std::uint8_t /*status*/, std::uint8_t /*data1*/, std::uint8_t /*data2*/) {}
  virtual void all_notes_off() {}
  // The reference is dropped on return unless the processor keeps it.
  virtual bool set_sample(std::shared_ptr<const SampleSource> /*sample*/) { return false; }
  virtual std::optional<StateBytes> save_state();
  virtual bool load_state(std::span<const std::uint8_t> /*state*/) { return false; }
  virtual std::expected<void, std::string> open_editor();
  virtual void close_editor() {}
  virtual std::unique_ptr<PluginEditor> editor() { return nullptr; }
  virtual std::unique_ptr<PluginStateReader> state_reader() { return nullptr; }
  // An address inside another maker's library that this processor runs (its
  // code or its tables), so that a crash there can be told to be its; none
  // for the program's own processors.
  virtual const void* maker_code() const { return nullptr; }
};

}  // namespace davud_dsp
