/*
 * row_range tells how far the divider below row i may move, and row_drag clamps a drag to that and
 * shares it out. Shrinking starts at the row nearest the divider and spreads outward, while a
 * single row beside the divider grows by the same amount, so the sum is kept.
 */
#include "davud/kit/docking/render/sizes.h"

#include <algorithm>
#include <cmath>

namespace davud_kit::docking::render::sizes {

std::pair<float, float> row_range(const std::vector<RowItem>& rows, std::size_t i) {
  const std::size_t n = rows.size();
  const std::size_t e = std::min(i + 1, n);
  float before = 0.0F;
  float after = 0.0F;
  for (std::size_t k = 0; k < n; ++k) {
    const float give = std::fmax(rows[k].size - rows[k].min, 0.0F);
    (k < e ? before : after) += give;
  }
  const float grow_next = e < n ? std::fmax(rows[e].max - rows[e].size, 0.0F) : 0.0F;
  const float grow_prev = e > 0 ? std::fmax(rows[e - 1].max - rows[e - 1].size, 0.0F) : 0.0F;
  // For sizes 100, 80, 60 with minimums of 50, ample maximums and i = 0, the range is -50 to 40.
  return {-std::fmin(before, grow_next), std::fmin(after, grow_prev)};
}

std::vector<float> row_drag(const std::vector<RowItem>& rows, std::size_t i, float delta) {
  std::vector<float> sizes;
  sizes.reserve(rows.size());
  for (const auto& r : rows) sizes.push_back(r.size);
  if (!std::isfinite(delta) || rows.empty()) return sizes;
  const auto [lo, hi] = row_range(rows, i);
  const float d = std::fmin(std::fmax(delta, lo), hi);
  const std::size_t n = rows.size();
  const std::size_t e = std::min(i + 1, n);
  // In that example a drag of 35 takes 30 from the second row and 5 from the third, giving 135,
  // 50, 55.
  if (d > 0.0F) {
    float remaining = d;
    for (std::size_t k = e; k < n; ++k) {
      const float take = std::fmin(remaining, std::fmax(rows[k].size - rows[k].min, 0.0F));
      sizes[k] -= take;
      remaining -= take;
    }
    if (i < n) sizes[i] += d - remaining;
  } else {
    float remaining = std::fabs(d);
    // Counts down through row 0 without wrapping the unsigned index; the earlier return for empty
    // rows keeps n - 1 valid.
    for (std::size_t k = std::min(i, n - 1) + 1; k-- > 0;) {
      const float take = std::fmin(remaining, std::fmax(rows[k].size - rows[k].min, 0.0F));
      sizes[k] -= take;
      remaining -= take;
    }
    if (i + 1 < n) sizes[i + 1] += std::fabs(d) - remaining;
  }
  return sizes;
}

}  // namespace davud_kit::docking::render::sizes
