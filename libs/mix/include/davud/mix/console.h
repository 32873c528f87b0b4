#pragma once
// The console channel processor that every strip carries, and the console
// settings of a track at a position with their automation applied.
//
// Ordinary strips always run the Kestra model (three-band EQ, compressor,
// hiss). The master chooses with `desk`: Kestra (adding drive with three
// characters), Zenk6 or Coriel; after the master fader `finish` applies the
// width, mono and peak limiter of the Kestra master. A change of model
// between two blocks resets all state. Real-time safe: nothing allocates
// except the growth of the per-channel lanes on the first wider block.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "davud/dsp/buffers.h"
#include "davud/mix/coriel.h"
#include "davud/mix/zenk6.h"
#include "davud/model/console.h"

namespace davud_model::track {
struct Track;
}

namespace davud_mix::console {

using davud_model::console::Channel;

// One filter section in transposed direct form II (32-bit, guarded).
struct Section {
  float b0 = 1.0F, b1 = 0.0F, b2 = 0.0F, a1 = 0.0F, a2 = 0.0F;
  float s1 = 0.0F, s2 = 0.0F;

  // Tiny or non-finite states become 0; a non-finite output gives 0 and clears the state.
  float run(float x) noexcept;
};

// The Kestra state of one channel.
struct Lane {
  Section low, mid, high, drive_pre, drive_post;
  float drive_mean = 0.0F;
  std::uint32_t noise_state = 0;
  float noise_lp = 0.0F;

  // A neutral lane whose hiss sequence depends on its channel index.
  static Lane make(std::size_t index) noexcept;
};

class ChannelDsp {
 public:
  ChannelDsp();

  // Hands the rate to the Zenk6 and Coriel models; a positive finite rate
  // more than 0.5 Hz away also redesigns the Kestra filters on the next block.
  void set_rate(float sample_rate) noexcept;
  // Clears filter, envelope, limiter and model states (designs stay).
  void reset() noexcept;
  // Processes the first `frames` samples of the strip's buffers in place.
  void process(davud_dsp::Channels buffers, std::size_t channels, std::size_t frames,
               const Channel& settings) noexcept;
  // The master's final stage after the master fader: width, mono, limiter.
  void finish(davud_dsp::Channels buffers, std::size_t channels, std::size_t frames,
              const Channel& settings) noexcept;

  // Gain changes of the last processed block in dB (0 or negative).
  float gain_reduction_db() const noexcept { return gain_reduction_db_; }
  float limiter_reduction_db() const noexcept { return limiter_reduction_db_; }
  float compressor_gain_db() const noexcept { return gain_reduction_db_; }
  float limiter_gain_db() const noexcept { return limiter_reduction_db_; }
  float sample_rate() const noexcept { return rate_; }
  float limiter_gain() const noexcept { return limiter_gain_; }
  float envelope() const noexcept { return envelope_; }
  const std::vector<Lane>& lanes() const noexcept { return lanes_; }
  const zenk6::Zenk6Dsp& zenk6() const noexcept { return zenk6_; }
  const coriel::CorielDsp& coriel() const noexcept { return coriel_; }

 private:
  void kestra(davud_dsp::Channels buffers, std::size_t channels, std::size_t frames, const Channel& s) noexcept;

  std::vector<Lane> lanes_;
  zenk6::Zenk6Dsp zenk6_;
  coriel::CorielDsp coriel_;
  bool eq_designed_ = false;
  float eq_cache_[3] = {0.0F, 0.0F, 0.0F};
  float drive_cache_ = 0.0F;
  std::optional<davud_model::console::Character> character_cache_;
  float rate_ = 48000.0F;
  float envelope_ = 0.0F;
  float gain_reduction_db_ = 0.0F;
  float limiter_gain_ = 1.0F;
  float limiter_reduction_db_ = 0.0F;
  bool was_zenk6_ = false;
  davud_model::console::Desk last_desk_ = davud_model::console::Desk::Kestra;
};

// The track's console settings at a position, with the automation lanes of
// console parameters (plug-in slot 253) applied unless the mixer's automation
// mode is Off. Tracks other than the master always get the plain Kestra
// strip: no drive, width 1, no limiter, no mono. Allocates nothing.
Channel channel_at(const davud_model::track::Track& track, std::int64_t position) noexcept;

}  // namespace davud_mix::console
