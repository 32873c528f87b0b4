#include "davud/dsp/offline/resample.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <numeric>
#include <optional>
#include <utility>

namespace davud_dsp::offline {

namespace resample_detail {

namespace {

constexpr double kKaiserBeta = 9.0;
constexpr double kZeroCrossings = 32.0;

// Modified Bessel function of order 0 by its power series, stopping once a
// term no longer matters at double precision (or after 63 terms).
double bessel_i0(double z) noexcept {
  const double quarter_z2 = (z / 2.0) * (z / 2.0);
  double sum = 1.0;
  double term = 1.0;
  for (int k = 1; k <= 63; ++k) {
    term *= quarter_z2 / (static_cast<double>(k) * static_cast<double>(k));
    sum += term;
    if (term < 1e-12 * sum) break;
  }
  return sum;
}

double sinc(double u) noexcept { return std::fabs(u) < 1e-12 ? 1.0 : std::sin(u) / u; }

}  // namespace

}  // namespace resample_detail

double filter_cutoff(double ratio) noexcept {
  const double cutoff = ratio < 1.0 ? 0.94 * ratio : 0.97;
  if (!(cutoff >= 0.01)) return 0.01;  // also catches NaN
  return std::min(cutoff, 1.0);
}

SincTable SincTable::make(double cutoff) {
  if (!(cutoff >= 0.01)) cutoff = 0.01;
  cutoff = std::min(cutoff, 1.0);
  SincTable filter;
  filter.half_width = resample_detail::kZeroCrossings / cutoff;
  const auto size = static_cast<std::size_t>(std::ceil(filter.half_width * kPointsPerSample)) + 2;
  filter.table.resize(size);
  const double normaliser = resample_detail::bessel_i0(resample_detail::kKaiserBeta);
  for (std::size_t i = 0; i < size; ++i) {
    const double x = static_cast<double>(i) / kPointsPerSample;
    const double a = x / filter.half_width;
    if (a >= 1.0) {
      filter.table[i] = 0.0F;
      continue;
    }
    const double window =
        resample_detail::bessel_i0(resample_detail::kKaiserBeta * std::sqrt(std::max(0.0, 1.0 - a * a))) / normaliser;
    filter.table[i] = static_cast<float>(cutoff * resample_detail::sinc(std::numbers::pi * cutoff * x) * window);
  }
  return filter;
}

float SincTable::lookup(double distance) const noexcept {
  const double p = distance * kPointsPerSample;
  if (!(p >= 0.0) || p >= static_cast<double>(table.size())) return 0.0F;
  const auto i = static_cast<std::size_t>(p);
  if (i + 1 < table.size()) {
    const auto fraction = static_cast<float>(p - static_cast<double>(i));
    return table[i] + (table[i + 1] - table[i]) * fraction;
  }
  return table[i];
}

std::optional<Polyphase> Polyphase::design(std::uint32_t from_rate, std::uint32_t to_rate, const SincTable& filter) {
  if (from_rate == 0 || to_rate == 0) return std::nullopt;
  const std::uint32_t divisor = std::gcd(from_rate, to_rate);
  Polyphase poly;
  poly.up = to_rate / divisor;
  poly.down = from_rate / divisor;
  const auto last = static_cast<std::int64_t>(std::ceil(filter.half_width)) + 1;
  poly.offset = static_cast<std::int64_t>(std::floor(-filter.half_width));
  const std::int64_t taps = last + 1 - poly.offset;
  std::size_t values = 0;
  if (taps <= 0 || taps > std::numeric_limits<std::uint32_t>::max() ||
      __builtin_mul_overflow(static_cast<std::size_t>(taps), static_cast<std::size_t>(poly.up), &values) ||
      values > kMaxValues) {
    return std::nullopt;
  }
  poly.taps = static_cast<std::uint32_t>(taps);
  poly.table.resize(values);
  for (std::uint32_t k = 0; k < poly.up; ++k) {
    const double phase = static_cast<double>(k) / poly.up;
    float* row = poly.table.data() + static_cast<std::size_t>(k) * poly.taps;
    for (std::int64_t m = poly.offset; m <= last; ++m) {
      const double d = std::fabs(phase - static_cast<double>(m));
      row[m - poly.offset] = d > filter.half_width ? 0.0F : filter.lookup(d);
    }
  }
  return poly;
}

namespace resample_detail {

// Eight neighbouring outputs at once, one per vector lane. Each lane adds its
// own products in the order of the one-output loop (a multiply, then an
// add: nothing is fused), so every output is the same float to the bit. The
// eight outputs read windows that start up to a few samples apart: each lane's
// filter row is laid out over one common window, with zeros where its own
// window does not reach. A zero product leaves a sum unchanged (a sum that
// starts at +0 never becomes -0), so the layout changes no bit either, as
// long as no sample in the window is infinite or NaN (0 x inf is NaN): input
// that holds one takes the one-output loop throughout.
constexpr std::size_t kLanes = 8;
static_assert(PolyphaseRunner::kGroup == kLanes);
// Largest lane layout built (in weights); a conversion with more phases runs
// one output at a time.
constexpr std::size_t kMaxLaneWeights = std::size_t{1} << 21;

// The lane layout of a polyphase filter: the outputs repeat their phases and
// window offsets every `cycle` outputs (a multiple of both kLanes and up),
// moving on by `advance` input samples per cycle.
struct LaneTable {
  std::size_t cycle = 0;
  std::int64_t advance = 0;
  std::size_t span = 0;              // common window length
  std::vector<std::int64_t> starts;  // per group of kLanes outputs: the window start, within a cycle
  std::vector<float> weights;        // per group: span x kLanes, sample after sample
};

namespace {

LaneTable lane_table(const Polyphase& poly) {
  LaneTable lanes;
  const std::size_t up = poly.up;
  lanes.cycle = std::lcm(up, kLanes);
  lanes.advance = static_cast<std::int64_t>(lanes.cycle / up) * poly.down;
  const std::size_t groups = lanes.cycle / kLanes;
  auto base_of = [&](std::size_t k) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(k) * poly.down / up) + poly.offset;
  };
  std::size_t widest = 0;
  for (std::size_t g = 0; g < groups; ++g) {
    const std::int64_t spread = base_of(g * kLanes + kLanes - 1) - base_of(g * kLanes);
    widest = std::max(widest, static_cast<std::size_t>(spread));
  }
  lanes.span = poly.taps + widest;
  lanes.starts.resize(groups);
  lanes.weights.assign(groups * lanes.span * kLanes, 0.0F);
  for (std::size_t g = 0; g < groups; ++g) {
    const std::int64_t start = base_of(g * kLanes);
    lanes.starts[g] = start;
    float* group = lanes.weights.data() + g * lanes.span * kLanes;
    for (std::size_t l = 0; l < kLanes; ++l) {
      const std::size_t k = g * kLanes + l;
      const auto shift = static_cast<std::size_t>(base_of(k) - start);
      const float* row = poly.table.data() + (static_cast<std::uint64_t>(k) * poly.down % up) * poly.taps;
      for (std::size_t j = 0; j < poly.taps; ++j) group[(shift + j) * kLanes + l] = row[j];
    }
  }
  return lanes;
}

using Lanes8 = float __attribute__((vector_size(32)));

// out[l] = the sum over the window of weights[j][l] x window[j], for each
// lane. Four groups of outputs run side by side, so that four sums are on
// their way at a time instead of each add waiting for the one before.
constexpr std::size_t kGroupsAtOnce = 4;

struct GroupRun {
  const float* weights;
  const float* window;
  float* out;
};

__attribute__((target_clones("avx2", "default"))) void lane_sums(const GroupRun* runs, std::size_t count,
                                                                 std::size_t span) {
  if (count == kGroupsAtOnce) {
    Lanes8 s0{}, s1{}, s2{}, s3{};
    for (std::size_t j = 0; j < span; ++j) {
      Lanes8 w0, w1, w2, w3;
      __builtin_memcpy(&w0, runs[0].weights + j * kLanes, sizeof w0);
      __builtin_memcpy(&w1, runs[1].weights + j * kLanes, sizeof w1);
      __builtin_memcpy(&w2, runs[2].weights + j * kLanes, sizeof w2);
      __builtin_memcpy(&w3, runs[3].weights + j * kLanes, sizeof w3);
      s0 = s0 + w0 * (Lanes8{} + runs[0].window[j]);
      s1 = s1 + w1 * (Lanes8{} + runs[1].window[j]);
      s2 = s2 + w2 * (Lanes8{} + runs[2].window[j]);
      s3 = s3 + w3 * (Lanes8{} + runs[3].window[j]);
    }
    __builtin_memcpy(runs[0].out, &s0, sizeof s0);
    __builtin_memcpy(runs[1].out, &s1, sizeof s1);
    __builtin_memcpy(runs[2].out, &s2, sizeof s2);
    __builtin_memcpy(runs[3].out, &s3, sizeof s3);
    return;
  }
  for (std::size_t r = 0; r < count; ++r) {
    Lanes8 sum{};
    for (std::size_t j = 0; j < span; ++j) {
      Lanes8 w;
      __builtin_memcpy(&w, runs[r].weights + j * kLanes, sizeof w);
      sum = sum + w * (Lanes8{} + runs[r].window[j]);
    }
    __builtin_memcpy(runs[r].out, &sum, sizeof sum);
  }
}

bool all_finite(std::span<const float> input) noexcept {
  bool finite = true;
  for (const float x : input) finite &= std::isfinite(x);
  return finite;
}

}  // namespace

}  // namespace resample_detail

namespace resample_detail {

namespace {

// One output by the filter row of its phase, reading only what lies in the
// input [0, length), of which `held` keeps the samples from `held_start` on.
bool one_output(const Polyphase& poly, const float* held, std::int64_t held_start, std::int64_t length,
                std::size_t i, float& out) {
  std::uint64_t pos = 0;
  if (__builtin_mul_overflow(static_cast<std::uint64_t>(i), static_cast<std::uint64_t>(poly.down), &pos)) return false;
  const std::int64_t base = static_cast<std::int64_t>(pos / poly.up) + poly.offset;
  const float* row = poly.table.data() + static_cast<std::size_t>(pos % poly.up) * poly.taps;
  const std::int64_t taps = poly.taps;
  float sum = 0.0F;
  if (base >= 0 && base + taps <= length) {
    const float* x = held + (base - held_start);
    for (std::int64_t j = 0; j < taps; ++j) sum += row[j] * x[j];
  } else {
    const std::int64_t j_first = std::max<std::int64_t>(0, -base);
    const std::int64_t j_end = std::min<std::int64_t>(taps, length - base);
    for (std::int64_t j = j_first; j < j_end; ++j) sum += row[j] * held[base + j - held_start];
  }
  out = sum;
  return true;
}

// The first input position the outputs of group `g` of a cycle read.
std::int64_t group_start(const LaneTable& lanes, std::size_t i) {
  return static_cast<std::int64_t>(i / lanes.cycle) * lanes.advance + lanes.starts[(i % lanes.cycle) / kLanes];
}

}  // namespace

}  // namespace resample_detail

bool Polyphase::lanes_fit() const {
  const std::size_t cycle = std::lcm(static_cast<std::size_t>(up), resample_detail::kLanes);
  return cycle <= resample_detail::kMaxLaneWeights / (taps + resample_detail::kLanes * (down / up + 1));
}

namespace resample_detail {

namespace {

// Outputs [first, first + out.size()) of a channel of `length` samples, of
// which `held` keeps those from `held_start` on (every one these outputs
// read). With a lane layout and `first` on a group's start, each group of
// eight whose window lies whole in what is held and holds no infinite or NaN
// sample (sorted positions in `non_finite`: their zero-weighted products
// would reach the neighbouring lanes) runs in lanes; every other output runs
// alone. Either way each output is the same float.
void run_range(const Polyphase& poly, const LaneTable* lanes, std::span<const float> held, std::int64_t held_start,
               std::int64_t length, std::size_t first, std::span<float> out,
               std::span<const std::int64_t> non_finite) {
  const std::size_t end = first + out.size();
  const std::int64_t held_end = held_start + static_cast<std::int64_t>(held.size());
  auto one = [&](std::size_t i) { return one_output(poly, held.data(), held_start, length, i, out[i - first]); };
  auto lanes_take = [&](std::int64_t start) {
    const auto stop = start + static_cast<std::int64_t>(lanes->span);
    if (start < 0 || start < held_start || stop > length || stop > held_end) return false;
    const auto bad = std::lower_bound(non_finite.begin(), non_finite.end(), start);
    return bad == non_finite.end() || *bad >= stop;
  };
  std::size_t i = first;
  if (lanes != nullptr && first % kLanes == 0) {
    std::array<GroupRun, kGroupsAtOnce> runs{};
    std::size_t pending = 0;
    for (; i + kLanes <= end; i += kLanes) {
      const std::int64_t start = group_start(*lanes, i);
      if (lanes_take(start)) {
        const std::size_t g = (i % lanes->cycle) / kLanes;
        runs[pending++] = {lanes->weights.data() + g * lanes->span * kLanes, held.data() + (start - held_start),
                           out.data() + (i - first)};
        if (pending == runs.size()) {
          lane_sums(runs.data(), pending, lanes->span);
          pending = 0;
        }
      } else {
        for (std::size_t l = 0; l < kLanes; ++l) (void)one(i + l);
      }
    }
    lane_sums(runs.data(), pending, lanes->span);
  }
  for (; i < end; ++i) {
    if (!one(i)) break;
  }
}

}  // namespace

}  // namespace resample_detail

std::vector<float> Polyphase::run(std::span<const float> input, std::size_t out_len) const {
  std::vector<float> out(out_len, 0.0F);
  std::optional<resample_detail::LaneTable> lanes;
  if (out_len >= 4 * resample_detail::kLanes && lanes_fit() && resample_detail::all_finite(input)) {
    lanes = resample_detail::lane_table(*this);
  }
  resample_detail::run_range(*this, lanes ? &*lanes : nullptr, input, 0, static_cast<std::int64_t>(input.size()), 0,
                             out, {});
  return out;
}

PolyphaseRunner::PolyphaseRunner(Polyphase poly) : poly_(std::move(poly)) {
  if (poly_.lanes_fit()) lanes_ = std::make_unique<const resample_detail::LaneTable>(resample_detail::lane_table(poly_));
}

PolyphaseRunner::~PolyphaseRunner() = default;
PolyphaseRunner::PolyphaseRunner(PolyphaseRunner&&) noexcept = default;

std::int64_t PolyphaseRunner::first_read(std::size_t i) const {
  const std::uint64_t pos = static_cast<std::uint64_t>(i) * poly_.down;
  return static_cast<std::int64_t>(pos / poly_.up) + poly_.offset;
}

std::int64_t PolyphaseRunner::group_end(std::size_t i) const {
  if (lanes_) return resample_detail::group_start(*lanes_, i) + static_cast<std::int64_t>(lanes_->span);
  return first_read(i + resample_detail::kLanes - 1) + poly_.taps;
}

void PolyphaseRunner::run(std::span<const float> held, std::int64_t held_start, std::int64_t length,
                          std::size_t first, std::span<float> out, std::span<const std::int64_t> non_finite) const {
  resample_detail::run_range(poly_, lanes_.get(), held, held_start, length, first, out, non_finite);
}

std::uint64_t resampled_length(std::uint64_t length, std::uint32_t from_rate, std::uint32_t to_rate) noexcept {
  if (from_rate == to_rate || from_rate == 0 || to_rate == 0) return length;
  const double ratio = static_cast<double>(to_rate) / static_cast<double>(from_rate);
  return static_cast<std::uint64_t>(std::round(static_cast<double>(length) * ratio));
}

std::vector<std::vector<float>> resample(std::span<const std::vector<float>> channels, std::uint32_t from_rate,
                                         std::uint32_t to_rate) {
  if (from_rate == to_rate || from_rate == 0 || to_rate == 0) return {channels.begin(), channels.end()};
  const double ratio = static_cast<double>(to_rate) / static_cast<double>(from_rate);
  const SincTable filter = SincTable::for_ratio(ratio);
  const std::optional<Polyphase> poly = Polyphase::design(from_rate, to_rate, filter);
  std::vector<std::vector<float>> out;
  out.reserve(channels.size());
  for (const std::vector<float>& channel : channels) {
    const auto out_len = static_cast<std::size_t>(
        std::min<std::uint64_t>(resampled_length(channel.size(), from_rate, to_rate), kMaxResampleLength));
    out.push_back(poly ? poly->run(channel, out_len) : resample_channel(channel, ratio, out_len, filter));
  }
  return out;
}

std::vector<float> resample_channel(std::span<const float> input, double ratio, std::size_t out_len,
                                    const SincTable& filter) {
  std::vector<float> out(out_len, 0.0F);
  if (input.empty() || !(ratio > 0.0) || !std::isfinite(ratio)) return out;
  resample_range(input, 0, input.size() - 1, ratio, filter, 0, out);
  return out;
}

DirectReach direct_reach(std::size_t i, double ratio, const SincTable& filter) noexcept {
  const double t = static_cast<double>(i) / ratio;
  return {std::ceil(t - filter.half_width), std::floor(t + filter.half_width)};
}

void resample_range(std::span<const float> held, std::size_t held_start, std::size_t last_index, double ratio,
                    const SincTable& filter, std::size_t first_output, std::span<float> out) {
  const auto last_input = static_cast<double>(last_index);
  for (std::size_t n = 0; n < out.size(); ++n) {
    const std::size_t i = first_output + n;
    const double t = static_cast<double>(i) / ratio;
    const double first = std::max(0.0, std::ceil(t - filter.half_width));
    const double last = std::min(last_input, std::floor(t + filter.half_width));
    float sum = 0.0F;
    if (first <= last) {
      const auto k_end = static_cast<std::size_t>(last) + 1;
      for (auto k = static_cast<std::size_t>(first); k < k_end; ++k) {
        sum += filter.lookup(std::fabs(t - static_cast<double>(k))) * held[k - held_start];
      }
    }
    out[n] = sum;
  }
}

std::vector<std::vector<float>> resample_ratio(std::span<const std::vector<float>> channels, double ratio,
                                               std::size_t out_len) {
  std::vector<std::vector<float>> out;
  out.reserve(channels.size());
  if (!(ratio > 0.0) || !std::isfinite(ratio)) {
    for (std::size_t c = 0; c < channels.size(); ++c) out.emplace_back(out_len, 0.0F);
    return out;
  }
  const SincTable filter = SincTable::for_ratio(ratio);
  for (const std::vector<float>& channel : channels) out.push_back(resample_channel(channel, ratio, out_len, filter));
  return out;
}

}  // namespace davud_dsp::offline
