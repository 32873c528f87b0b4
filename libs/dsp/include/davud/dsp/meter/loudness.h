#pragma once
// A BS.1770 / EBU R128 loudness meter: momentary (400 ms), short-term (3 s),
// gated integrated loudness, loudness range (EBU Tech 3342) and true peak,
// fed planar float audio in blocks of any size and readable at any time.
//
// The gated quantities come from histograms of 0.05 LU bins (-70 to +20 LUFS),
// then 1 LU bins up to +800 LUFS (past the loudest float audio), rather than
// lists of blocks, so memory stays constant however long the measurement runs
// and audio far above full scale is still gated by its own loudness. Every buffer is sized in the
// constructor: `process`, `reset` and the readings never allocate and may run
// on the audio thread.
//
// Channel weights follow BS.1770 only for six channels (L R C LFE Ls Rs: the
// LFE is not measured, the surrounds count 1.41); any other count weighs
// every channel 1. The true peak is the largest magnitude of the samples and
// of a 4x windowed-sinc interpolation (48 taps) at every rate, over all
// channels.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace davud_dsp::meter {

// One transposed direct form II biquad of the K-weighting, coefficients and state.
struct KBiquad {
  float b0 = 1.0F, b1 = 0.0F, b2 = 0.0F, a1 = 0.0F, a2 = 0.0F;
  float z1 = 0.0F, z2 = 0.0F;
};

// The K-weighting of one channel: the pre-filter (high shelf), then the RLB high-pass.
struct KFilter {
  KBiquad shelf;
  KBiquad high_pass;
};

class LoudnessMeter {
 public:
  static constexpr float kFloor = -144.0F;  // a reading with nothing to measure
  static constexpr std::size_t kFineBins = 1800;  // 0.05 LU each, from -70 LUFS
  static constexpr std::size_t kLoudBins = 780;   // 1 LU each, from +20 LUFS
  static constexpr std::size_t kBins = kFineBins + kLoudBins;
  static constexpr std::size_t kRingSteps = 30;  // 100 ms steps in the short-term window
  static constexpr std::size_t kPeakTaps = 48;
  static constexpr std::size_t kPeakSpan = kPeakTaps / 4;  // input samples per interpolated value
  static constexpr std::size_t kMaxChannels = 64;

  // `sample_rate` not finite or below 1000 counts as 48000, and is capped at
  // 1,536,000; the channel count is clamped to 1 ... 64.
  LoudnessMeter(float sample_rate, std::size_t channels);

  // Measures min(`frames`, the shortest used buffer) frames of the first
  // min(buffers, channels) buffers; the meter's further channels are left
  // untouched (they add no power).
  void process(std::span<const std::span<const float>> buffers, std::size_t frames) noexcept;
  void process(std::span<const std::span<float>> buffers, std::size_t frames) noexcept;
  // Measures `frames` frames of silence on every channel: the readings of
  // process() given that many zeros, without the work once the filters have
  // rung out (after the first few seconds the filters' state, far below any
  // gate, is taken as still).
  void process_silence(std::size_t frames) noexcept;
  // Clears every measurement; rate, channels, weights, coefficients and taps stay.
  void reset() noexcept;

  std::size_t channels() const noexcept { return weights.size(); }

  // LUFS of the last 4 steps; kFloor while fewer than 4 steps exist.
  float momentary_lufs() const noexcept;
  // LUFS of the last min(steps, 30) steps; kFloor while fewer than 4 exist.
  float short_term_lufs() const noexcept;
  // Two-stage gated loudness (-70 LUFS, then -10 LU); kFloor with nothing above the gates.
  float integrated_lufs() const noexcept;
  // 10th to 95th percentile spread of the short-term values above -70 LUFS
  // and 20 LU below their mean, in LU; 0 with fewer than two values.
  float loudness_range() const noexcept;

  float sample_rate = 48000.0F;  // the working rate
  std::vector<float> weights;    // one per channel
  std::vector<KFilter> filters;  // one per channel
  std::vector<double> block_power;  // per channel: sum of squared K-weighted samples of the running step
  std::uint32_t step = 4800;        // samples per 100 ms step
  std::uint32_t step_fill = 0;      // samples gathered in the running step
  std::array<double, kRingSteps> ring{};  // mean-square power of the last 30 steps
  std::uint32_t ring_index = 0;           // next write position
  std::uint32_t ring_filled = 0;          // valid entries
  std::vector<std::uint64_t> gate_counts;  // 400 ms gating blocks per loudness bin
  std::vector<double> gate_power;          // their power sums
  std::vector<std::uint32_t> short_term_counts;  // 3 s values per bin, saturating
  std::array<float, kPeakTaps> peak_taps{};      // the 4x interpolation filter
  // Per channel the last 12 samples stored twice, so that 12 consecutive
  // values can always be read from `peak_pos` on; positions run backwards.
  std::vector<std::array<float, 2 * kPeakSpan>> peak_history;
  std::vector<std::uint32_t> peak_pos;
  float true_peak = 0.0F;     // linear, the largest magnitude since creation or reset
  std::uint64_t blocks = 0;   // steps completed since creation or reset

 private:
  template <typename Span>
  void process_any(std::span<const Span> buffers, std::size_t frames) noexcept;
  void measure_channel(std::size_t channel, const float* samples, std::size_t frames) noexcept;
  void close_step() noexcept;
  double recent_mean(std::uint32_t count) const noexcept;
};

// The true peak as shown in dBTP: 20 log10(linear), not below -144; a NaN
// shows -144 and an infinite value the largest finite float.
float true_peak_dbtp(float linear) noexcept;

}  // namespace davud_dsp::meter
