#include "davud/dsp/offline/resample.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <numeric>

namespace davud_dsp::offline {

namespace resample_detail {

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

std::vector<float> Polyphase::run(std::span<const float> input, std::size_t out_len) const {
  std::vector<float> out(out_len, 0.0F);
  const auto length = static_cast<std::int64_t>(input.size());
  for (std::size_t i = 0; i < out_len; ++i) {
    std::uint64_t pos = 0;
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(i), static_cast<std::uint64_t>(down), &pos)) break;
    const std::int64_t base = static_cast<std::int64_t>(pos / up) + offset;
    const float* row = table.data() + static_cast<std::size_t>(pos % up) * taps;
    float sum = 0.0F;
    if (base >= 0 && base + taps <= length) {
      const float* x = input.data() + base;
      for (std::uint32_t j = 0; j < taps; ++j) sum += row[j] * x[j];
    } else {
      const std::int64_t j_first = std::max<std::int64_t>(0, -base);
      const std::int64_t j_end = std::min<std::int64_t>(taps, length - base);
      for (std::int64_t j = j_first; j < j_end; ++j) sum += row[j] * input[static_cast<std::size_t>(base + j)];
    }
    out[i] = sum;
  }
  return out;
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
  const auto last_index = static_cast<double>(input.size() - 1);
  for (std::size_t i = 0; i < out_len; ++i) {
    const double t = static_cast<double>(i) / ratio;
    const double first = std::max(0.0, std::ceil(t - filter.half_width));
    const double last = std::min(last_index, std::floor(t + filter.half_width));
    float sum = 0.0F;
    if (first <= last) {
      const auto k_end = static_cast<std::size_t>(last) + 1;
      for (auto k = static_cast<std::size_t>(first); k < k_end; ++k) {
        sum += filter.lookup(std::fabs(t - static_cast<double>(k))) * input[k];
      }
    }
    out[i] = sum;
  }
  return out;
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
