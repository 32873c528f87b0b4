/*
 * Turns a wanted EQ curve into gains for twelve overlapping peaking filters. The dB that each band
 * spills onto every band centre is measured into a matrix, which is inverted once. Each curve is
 * then only multiplied by that inverse.
 */
#include "character.h"

#include "dsp_blocks.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace drae {

namespace {

BandMatrix interaction() {
  BandMatrix m{};
  for (int j = 0; j < band_count; ++j) {
    Biquad peak;
    design_peak_alpha(peak, 48000.0, std::min(band_hz[static_cast<std::size_t>(j)], 23520.0), 6.0, 3.4);
    // Column j is band j's 6 dB peak read at every centre, per dB of gain, so the diagonal is 1.
    for (int i = 0; i < band_count; ++i)
      m[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] =
          biquad_magnitude_db(peak, 48000.0, band_hz[static_cast<std::size_t>(i)]) / 6.0;
  }
  return m;
}

// Gauss-Jordan elimination with partial pivoting.
BandMatrix invert(BandMatrix a) {
  BandMatrix inv{};
  for (int i = 0; i < band_count; ++i) inv[static_cast<std::size_t>(i)][static_cast<std::size_t>(i)] = 1.0;
  for (std::size_t col = 0; col < band_count; ++col) {
    std::size_t pivot = col;
    for (std::size_t r = col + 1; r < band_count; ++r)
      if (std::abs(a[r][col]) > std::abs(a[pivot][col])) pivot = r;
    // Both matrices swap rows together, or inv would stop matching a.
    std::swap(a[col], a[pivot]);
    std::swap(inv[col], inv[pivot]);
    const double p = a[col][col];
    for (std::size_t c = 0; c < band_count; ++c) {
      a[col][c] /= p;
      inv[col][c] /= p;
    }
    for (std::size_t r = 0; r < band_count; ++r) {
      if (r == col) continue;
      // Copied first because the loop below overwrites a[r][col].
      const double factor = a[r][col];
      if (factor == 0.0) continue;
      for (std::size_t c = 0; c < band_count; ++c) {
        a[r][c] -= factor * a[col][c];
        inv[r][c] -= factor * inv[col][c];
      }
    }
  }
  return inv;
}

}  // namespace

const BandMatrix& band_gain_matrix() {
  static const BandMatrix inverse = invert(interaction());
  return inverse;
}

BandValues solve_band_gains(const BandValues& curve) {
  const BandMatrix& m = band_gain_matrix();
  BandValues gains{};
  for (std::size_t i = 0; i < band_count; ++i) {
    double sum = 0.0;
    for (std::size_t j = 0; j < band_count; ++j) sum += m[i][j] * curve[j];
    // A gain past 15 dB is cut off, and the response then no longer meets the curve exactly.
    gains[i] = static_cast<float>(std::clamp(sum, -15.0, 15.0));
  }
  return gains;
}

}  // namespace drae
