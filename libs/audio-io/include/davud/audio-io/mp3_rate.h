#pragma once
// The MP3 writer's sample-rate converter, which doubles as the low-pass
// filter of the lower bit rates: a Kaiser-windowed sinc (96 dB stopband)
// sampled at 257 fractional phases, with linear blending between phases.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "davud/audio-io/buffer.h"

namespace davud_audio_io::mp3 {

class Rate {
 public:
  static constexpr std::size_t PHASES = 257;

  // Nothing when `from` equals `to` and the low-pass is off; otherwise the
  // designed filter with empty inputs.
  static std::optional<Rate> make(std::size_t channels, std::uint32_t from, std::uint32_t to, bool low_pass,
                                  double cutoff_hz);

  // Appends `frames` samples per channel (missing or short lists read as
  // silence) and produces every output sample the input now allows.
  void push(ChannelSpans input, std::uint64_t frames, std::span<std::vector<float>> output);

  // Appends to each output list every sample that `available` input samples
  // allow, up to output index `limit`.
  void give_until(std::span<std::vector<float>> output, std::uint64_t available, std::uint64_t limit);

  // Flushes the filter: after it, round(total * to / from) samples have been
  // produced in all.
  void finish(std::span<std::vector<float>> output);

  std::size_t half() const { return half_; }
  // Phase-major taps: PHASES phases of 2 * half taps.
  std::span<const float> table() const { return table_; }
  std::uint64_t total() const { return total_; }
  std::uint64_t produced() const { return produced_; }
  std::uint64_t dropped() const { return base_; }

 private:
  Rate() = default;

  std::vector<float> table_;
  std::vector<std::vector<float>> inputs_;
  std::uint32_t from_ = 0;
  std::uint32_t to_ = 0;
  std::size_t half_ = 0;
  std::uint64_t base_ = 0;
  std::uint64_t total_ = 0;
  std::uint64_t produced_ = 0;
};

}  // namespace davud_audio_io::mp3
