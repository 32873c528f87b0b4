#pragma once
// The console channel processor that every strip carries, and the console
// settings of a track at a position with their automation applied.
//
// The console emulations themselves (their equaliser, compressor, drive and
// output stage) belong to the console subsystem; until it arrives the
// channel processor passes the signal unchanged and reports no gain change,
// so strips, meters and the master's final stage already run through it.

#include <cstddef>
#include <cstdint>

#include "davud/dsp/buffers.h"
#include "davud/model/console.h"

namespace davud_model::track {
struct Track;
}

namespace davud_mix::console {

using davud_model::console::Channel;

class ChannelDsp {
 public:
  ChannelDsp() = default;

  // Redesigns the filters for a sample rate; a rate that is not finite or
  // below 1000 Hz is taken as 48 kHz.
  void set_rate(float sample_rate) noexcept;
  // Clears the filter and envelope states.
  void reset() noexcept;
  // Processes the first `frames` samples of the strip's buffers in place.
  void process(davud_dsp::Channels buffers, std::size_t channels, std::size_t frames,
               const Channel& settings) noexcept;
  // The console's final stage on the whole main mix after the master fader.
  void finish(davud_dsp::Channels buffers, std::size_t channels, std::size_t frames,
              const Channel& settings) noexcept;

  // Gain changes of the last processed block in dB (0 or negative).
  float compressor_gain_db() const noexcept { return compressor_gain_db_; }
  float limiter_gain_db() const noexcept { return limiter_gain_db_; }
  float sample_rate() const noexcept { return sample_rate_; }

 private:
  float sample_rate_ = 48000.0F;
  float compressor_gain_db_ = 0.0F;
  float limiter_gain_db_ = 0.0F;
};

// The track's console settings at a position, with the automation lanes of
// console parameters (plug-in slot 253) applied. Allocates nothing.
Channel channel_at(const davud_model::track::Track& track, std::int64_t position) noexcept;

}  // namespace davud_mix::console
