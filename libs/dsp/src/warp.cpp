#include "davud/dsp/warp.h"

#include <algorithm>
#include <cmath>

namespace davud_dsp::warp {

std::vector<std::vector<float>> time_warp_with(std::span<const std::vector<float>> input, std::span<const Knot> knots,
                                               std::int64_t target_length, std::span<const std::int64_t> /*attacks*/,
                                               float /*sample_rate*/, bool /*polyphonic*/) {
  const std::int64_t out_len = std::clamp<std::int64_t>(target_length, 0, kMaxWarpFrames);
  std::size_t in_len = input.empty() ? 0 : input.front().size();
  for (const auto& ch : input) in_len = std::min(in_len, ch.size());
  std::vector<std::vector<float>> out(input.size(), std::vector<float>(static_cast<std::size_t>(out_len), 0.0F));
  if (out_len == 0 || in_len == 0) return out;

  // The path through the knots, from (0, 0) to (input end, output end).
  std::vector<Knot> path{{0, 0}};
  for (const Knot& k : knots) {
    if (k.source > path.back().source && k.target > path.back().target &&
        k.source < static_cast<std::int64_t>(in_len) && k.target < out_len) {
      path.push_back(k);
    }
  }
  path.push_back({static_cast<std::int64_t>(in_len), out_len});

  std::size_t seg = 0;
  for (std::int64_t t = 0; t < out_len; ++t) {
    while (seg + 2 < path.size() && t >= path[seg + 1].target) ++seg;
    const Knot& a = path[seg];
    const Knot& b = path[seg + 1];
    const double span_t = static_cast<double>(std::max<std::int64_t>(b.target - a.target, 1));
    const double pos = static_cast<double>(a.source) +
                       static_cast<double>(t - a.target) * static_cast<double>(b.source - a.source) / span_t;
    const double floor_pos = std::floor(pos);
    const auto i = static_cast<std::size_t>(std::clamp(floor_pos, 0.0, static_cast<double>(in_len - 1)));
    const std::size_t j = std::min(i + 1, in_len - 1);
    const auto frac = static_cast<float>(pos - floor_pos);
    for (std::size_t c = 0; c < input.size(); ++c) {
      out[c][static_cast<std::size_t>(t)] = input[c][i] + (input[c][j] - input[c][i]) * frac;
    }
  }
  return out;
}

}  // namespace davud_dsp::warp
