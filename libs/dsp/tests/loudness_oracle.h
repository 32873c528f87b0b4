/*
 * Lets a test push the same slice of planar audio into a LoudnessMeter and into libebur128, then
 * compare both as Readings. Both sides accumulate what they are given, so feed and Oracle::add
 * need the same slices in the same order before either is read.
 */
#pragma once
// libebur128 (an independent BS.1770 / EBU R128 implementation) fed the same
// planar audio as a LoudnessMeter, and the helpers both sides share.

#include <ebur128.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "davud/dsp/meter/loudness.h"

namespace davud_dsp_test::loudness_oracle {

// Planar audio: one vector per channel.
using Planar = std::vector<std::vector<float>>;

struct Readings {
  double momentary = 0.0;
  double short_term = 0.0;
  double integrated = 0.0;
  double range = 0.0;
  double true_peak_db = 0.0;
};

// libebur128 fed the same audio, interleaved; its true peak (the costly
// part) only when asked for.
class Oracle {
 public:
  Oracle(std::uint32_t rate, std::size_t channels, bool true_peak = false) : channels_(channels) {
    const int modes = EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA;
    state_ = ebur128_init(static_cast<unsigned>(channels), rate, true_peak ? modes | EBUR128_MODE_TRUE_PEAK : modes);
  }
  ~Oracle() { ebur128_destroy(&state_); }
  // The destructor frees state_, so a copy would free it a second time.
  Oracle(const Oracle&) = delete;
  Oracle& operator=(const Oracle&) = delete;

  void add(const Planar& audio, std::size_t from, std::size_t frames) {
    interleaved_.resize(frames * channels_);
    for (std::size_t i = 0; i < frames; ++i) {
      // Sample i of channel c lands at i * channels_ + c: in stereo, frame 3 of channel 1 goes to
      // index 7. The audio must hold at least channels_ vectors.
      for (std::size_t c = 0; c < channels_; ++c) interleaved_[i * channels_ + c] = audio[c][from + i];
    }
    // A failed ASSERT leaves only this function; the calling test runs on.
    ASSERT_EQ(ebur128_add_frames_float(state_, interleaved_.data(), frames), EBUR128_SUCCESS);
  }
  double momentary() const {
    double v = 0.0;
    ebur128_loudness_momentary(state_, &v);
    return v;
  }
  double short_term() const {
    double v = 0.0;
    ebur128_loudness_shortterm(state_, &v);
    return v;
  }
  Readings read() const {
    Readings r;
    r.momentary = momentary();
    r.short_term = short_term();
    ebur128_loudness_global(state_, &r.integrated);
    ebur128_loudness_range(state_, &r.range);
    double peak = 0.0;
    // The true-peak mode is a mask that includes the momentary bit, so the whole mask is compared;
    // a non-zero test would pass without true peak.
    for (std::size_t c = 0; c < channels_ && (state_->mode & EBUR128_MODE_TRUE_PEAK) == EBUR128_MODE_TRUE_PEAK; ++c) {
      double p = 0.0;
      ebur128_true_peak(state_, static_cast<unsigned>(c), &p);
      peak = std::max(peak, p);
    }
    // Without true-peak mode, or on silence, peak stays 0 and this gives minus infinity.
    r.true_peak_db = 20.0 * std::log10(peak);
    return r;
  }

 private:
  ebur128_state* state_ = nullptr;
  std::size_t channels_;
  std::vector<float> interleaved_;
};

// The span count follows the audio, not the meter, so a test can pass fewer buffers than the meter
// has channels.
inline void feed(davud_dsp::meter::LoudnessMeter& meter, const Planar& audio, std::size_t from, std::size_t frames) {
  std::vector<std::span<const float>> spans;
  for (const auto& channel : audio) spans.emplace_back(channel.data() + from, frames);
  meter.process(spans, frames);
}

inline Readings read(const davud_dsp::meter::LoudnessMeter& meter) {
  return {meter.momentary_lufs(), meter.short_term_lufs(), meter.integrated_lufs(), meter.loudness_range(),
          20.0 * std::log10(double(meter.true_peak))};
}

inline double sample_peak_db(const Planar& audio) {
  float peak = 0.0F;
  for (const auto& channel : audio) {
    for (const float v : channel) peak = std::max(peak, std::fabs(v));
  }
  return 20.0 * std::log10(double(peak));
}

}  // namespace davud_dsp_test::loudness_oracle
