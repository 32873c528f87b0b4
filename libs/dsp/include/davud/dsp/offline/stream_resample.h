#pragma once
// Rate conversion of audio that arrives block by block, as a decoder gives
// it: fed the input in blocks of any size, it gives exactly the samples that
// `resample` gives the whole input at once, while holding only the stretch
// of input that the filter still has to read.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "davud/dsp/offline/resample.h"

namespace davud_dsp::offline {

class StreamResampler {
 public:
  // `channels` channels converted from one rate to another; equal rates, or
  // a rate of 0, pass every sample through as `resample` does.
  StreamResampler(std::size_t channels, std::uint32_t from_rate, std::uint32_t to_rate);

  // Takes the next input frames (one slice per channel, of equal lengths) and
  // answers the output samples they made ready: one list per channel, of
  // equal lengths, valid until the next call.
  std::span<const std::vector<float>> feed(std::span<const std::span<const float>> block);

  // The input has ended: the output samples still owed, up to the length
  // `resample` gives the whole input.
  std::span<const std::vector<float>> finish();

  std::uint64_t input_frames() const { return length_; }

 private:
  struct Channel {
    std::vector<float> held;               // input from held_start_ on
    std::vector<std::int64_t> non_finite;  // held positions of infinite or NaN samples, sorted
  };

  bool passes_through() const;
  std::size_t limit() const;
  // How many outputs from next_ the input so far lets be made.
  std::size_t ready() const;
  void make(std::size_t count, std::int64_t length);
  void let_go();

  std::uint32_t from_rate_ = 0;
  std::uint32_t to_rate_ = 0;
  double ratio_ = 1.0;
  SincTable filter_;
  std::optional<PolyphaseRunner> poly_;
  std::vector<Channel> channels_;
  std::vector<std::vector<float>> out_;
  std::int64_t held_start_ = 0;
  std::uint64_t length_ = 0;  // input frames taken
  std::size_t next_ = 0;      // the next output to make
};

}  // namespace davud_dsp::offline
