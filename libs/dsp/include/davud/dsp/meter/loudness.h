#pragma once
// A BS.1770 loudness meter for the real-time path: K-weighted power in
// 100 ms blocks, momentary (last 4 blocks) and short-term (last 30 blocks)
// loudness, gated integrated loudness, loudness range (EBU Tech 3342) and
// the true peak of the 4x (2x from 96 kHz, none from 192 kHz) oversampled
// signal. Every buffer is sized at construction, so `process` and `reset`
// never allocate; the whole programme's gating blocks are kept as fine
// loudness histograms (0.01 LU bins from -70 to +30 LUFS) with their exact
// powers, which bounds the memory however long the measurement runs.
//
// Channel weights follow the usual layouts by count: 4 channels L R Ls Rs,
// 5 channels L R C Ls Rs, otherwise L R C LFE Ls Rs: the LFE (index 3) is not
// measured, the surround pair counts 1.41 times, every other channel once.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace davud_dsp::meter {

class LoudnessMeter {
 public:
  static constexpr float kFloor = -144.0F;  // "no signal" in every reading

  // A fresh meter; a rate that is not finite or not above 0 counts as 48000.
  LoudnessMeter(float sample_rate, std::size_t channels);

  // Measures `frames` frames of the given channel buffers; buffers beyond
  // the meter's channel count are ignored, missing ones count as silence.
  void process(std::span<const std::span<const float>> buffers, std::size_t frames) noexcept;
  void process(std::span<const std::span<float>> buffers, std::size_t frames) noexcept;
  // Back to the state of a fresh meter.
  void reset() noexcept;

  float sample_rate() const noexcept { return sample_rate_; }
  std::size_t channels() const noexcept { return channels_.size(); }
  // Completed 100 ms blocks since the meter was made or reset.
  std::uint64_t blocks() const noexcept { return blocks_; }
  // The largest absolute value of the oversampled signal on any channel.
  float true_peak() const noexcept { return true_peak_; }

  // LUFS of the last 4 blocks; kFloor while fewer than 4 were measured.
  float momentary_lufs() const noexcept;
  // LUFS of the last min(blocks, 30) blocks; kFloor while fewer than 4.
  float short_term_lufs() const noexcept;
  // Gated (-70 LUFS, then -10 LU) loudness; kFloor when no block passed.
  float integrated_lufs() const noexcept;
  // The spread of short-term loudness (10th to 95th percentile after the
  // -70 LUFS and -20 LU gates), in LU; 0 without short-term values.
  float loudness_range() const noexcept;

 private:
  struct Biquad {
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
  };
  struct ChannelState {
    double z[4] = {0.0, 0.0, 0.0, 0.0};  // the two K-weighting stages
    double weight = 1.0;
    std::array<float, 64> history{};  // last input samples for the oversampler
    std::size_t head = 0;
  };
  // A histogram of block loudness with the exact power of each bin's blocks.
  struct Histogram {
    std::vector<std::uint64_t> counts;
    std::vector<double> powers;
    std::uint64_t total = 0;  // blocks above the absolute gate
    double power = 0.0;       // their power sum
    void add(double power) noexcept;
    void clear() noexcept;
  };

  template <typename Span>
  void process_any(std::span<const Span> buffers, std::size_t frames) noexcept;
  float weigh_channel(ChannelState& state, const float* samples, std::size_t frames) noexcept;
  float oversampled_peak(ChannelState& state, float sample) const noexcept;
  void finish_block() noexcept;
  double recent_power(std::size_t count) const noexcept;

  float sample_rate_ = 48000.0F;
  std::size_t block_frames_ = 4800;
  std::size_t factor_ = 4;          // oversampling of the true peak
  std::size_t taps_per_phase_ = 0;  // of the oversampling filter
  std::vector<float> phases_;       // factor_ x taps_per_phase_ coefficients
  Biquad shelf_;
  Biquad high_pass_;
  std::vector<ChannelState> channels_;

  std::size_t filled_ = 0;      // frames of the running block
  double block_sum_ = 0.0;      // its weighted sum of squares
  std::array<double, 30> recent_{};  // powers of the last blocks, a ring
  std::uint64_t blocks_ = 0;
  float true_peak_ = 0.0F;
  Histogram gating_;   // 400 ms blocks, every 100 ms
  Histogram short_;    // 3 s blocks, every second
};

}  // namespace davud_dsp::meter
