#pragma once
// Offline sample-rate conversion of planar float audio: band-limited
// interpolation with a Kaiser-windowed sinc. Between two integer rates the
// filter is laid out once as a polyphase table when that stays small; other
// conversions read the finely sampled filter per output sample.
//
// All functions are pure and may run on any thread, any number at a time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace davud_dsp::offline {

// Longest channel a conversion produces; longer results are cut to it.
inline constexpr std::size_t kMaxResampleLength = std::size_t{1} << 28;

// The filter's cutoff, relative to the input Nyquist frequency, for a
// conversion by `ratio` (output rate / input rate): 97 % of the input band
// when the rate rises or stays, 94 % of the output band when it falls,
// within 0.01 .. 1.
double filter_cutoff(double ratio) noexcept;

// The windowed sinc sampled at kPointsPerSample points per input sample.
struct SincTable {
  static constexpr std::size_t kPointsPerSample = 512;

  std::vector<float> table;  // entry i: the filter at i / 512 input samples from its centre
  double half_width = 0.0;   // in input samples

  // The filter for a cutoff (clamped into 0.01 .. 1).
  static SincTable make(double cutoff);
  // The filter that a conversion by `ratio` uses.
  static SincTable for_ratio(double ratio) { return make(filter_cutoff(ratio)); }

  // The filter weight at `distance` >= 0 input samples from the centre,
  // linearly interpolated between entries; 0 past the table's end.
  float lookup(double distance) const noexcept;
};

// The same filter laid out for one pair of integer rates.
struct Polyphase {
  // Largest table built; bigger conversions take the direct path instead.
  static constexpr std::size_t kMaxValues = std::size_t{1} << 22;

  std::vector<float> table;  // up x taps values, phase after phase
  std::uint32_t up = 1;      // output rate / gcd
  std::uint32_t down = 1;    // input rate / gcd
  std::int64_t offset = 0;   // first tap relative to an output's integer input position
  std::uint32_t taps = 0;    // taps per phase

  // Nothing when either rate is 0 or the table would exceed kMaxValues.
  static std::optional<Polyphase> design(std::uint32_t from_rate, std::uint32_t to_rate, const SincTable& filter);

  // Exactly out_len output samples of one channel.
  std::vector<float> run(std::span<const float> input, std::size_t out_len) const;
  // Whether its eight-output lane layout is small enough to be built.
  bool lanes_fit() const;
};

namespace resample_detail {
struct LaneTable;
}

// A polyphase filter with its lane layout made once, run over a long
// channel stretch by stretch: every output is the float `Polyphase::run`
// gives for the whole channel.
class PolyphaseRunner {
 public:
  static constexpr std::size_t kGroup = 8;  // outputs computed together

  explicit PolyphaseRunner(Polyphase poly);
  ~PolyphaseRunner();
  PolyphaseRunner(PolyphaseRunner&&) noexcept;
  PolyphaseRunner& operator=(PolyphaseRunner&&) = delete;

  // The first input position output `i` reads (negative near the start).
  std::int64_t first_read(std::size_t i) const;
  // One past the last input position the kGroup outputs from `i` (a
  // multiple of kGroup) read: once the input reaches it, they can be made.
  std::int64_t group_end(std::size_t i) const;

  // Outputs [first, first + out.size()) of a channel of `length` samples, of
  // which `held` keeps those from `held_start` on: every sample these outputs
  // read must be held. `non_finite` lists, sorted, the held positions of
  // infinite or NaN samples. `first` is a multiple of kGroup.
  void run(std::span<const float> held, std::int64_t held_start, std::int64_t length, std::size_t first,
           std::span<float> out, std::span<const std::int64_t> non_finite) const;

 private:
  Polyphase poly_;
  std::unique_ptr<const resample_detail::LaneTable> lanes_;
};

// The length a channel of `length` samples gets from resample, before the
// kMaxResampleLength cut: length x to / from rounded to the nearest integer
// (the length itself when the rates are equal or either is 0). Callers that
// must not lose audio compare it with kMaxResampleLength first.
std::uint64_t resampled_length(std::uint64_t length, std::uint32_t from_rate, std::uint32_t to_rate) noexcept;

// Every channel converted from one rate to another, each keeping its own
// length ratio (cut at kMaxResampleLength). Equal rates or a rate of 0 give
// an exact copy.
std::vector<std::vector<float>> resample(std::span<const std::vector<float>> channels, std::uint32_t from_rate,
                                         std::uint32_t to_rate);

// One channel converted by `ratio` (output / input rate) to exactly out_len
// samples, reading `filter` (built for that ratio).
std::vector<float> resample_channel(std::span<const float> input, double ratio, std::size_t out_len,
                                    const SincTable& filter);

// The input positions [first, last] output `i` of `resample_channel` reads
// (before they are clipped to the input).
struct DirectReach {
  double first = 0.0;
  double last = 0.0;
};
DirectReach direct_reach(std::size_t i, double ratio, const SincTable& filter) noexcept;

// Outputs [first_output, first_output + out.size()) of `resample_channel`
// for an input whose last position is `last_index`, of which `held` keeps
// the samples from `held_start` on (every one these outputs read).
void resample_range(std::span<const float> held, std::size_t held_start, std::size_t last_index, double ratio,
                    const SincTable& filter, std::size_t first_output, std::span<float> out);

// Every channel converted by a real ratio to the same out_len samples; all
// zeros when the ratio is not a positive finite number.
std::vector<std::vector<float>> resample_ratio(std::span<const std::vector<float>> channels, double ratio,
                                               std::size_t out_len);

}  // namespace davud_dsp::offline
