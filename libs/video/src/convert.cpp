#include "davud/video/convert.h"

#include <immintrin.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <cstddef>
#include <cmath>
#include <limits>

namespace davud_video::convert {

namespace convert_detail {

namespace {

std::int32_t fixed(double value) {
  if (std::isnan(value)) return 0;
  const double scaled = std::round(value * 65536.0);  // half away from zero
  if (scaled >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  if (scaled <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(scaled);
}

std::uint8_t clamp_byte(std::int32_t v) {
  if (v <= 0) return 0;
  if (v >= 255) return 255;
  return static_cast<std::uint8_t>(v);
}

// What the row kernels keep between the rows of one conversion, and the
// scratch they use, which the caller provides so that a conversion
// allocates nothing per row or per piece of rows.
struct RowState {
  // The chroma halves (6 × width values) for the chroma row last seen, which
  // the next luma row of that chroma row uses again.
  std::int16_t* terms = nullptr;
  const std::uint8_t* cb = nullptr;
  const std::uint8_t* cr = nullptr;
  // Column sums (3 × sum_stride(width)) and a converted line
  // (4 × sum_stride(width) bytes) of the kernel that averages as it converts.
  std::int16_t* sums = nullptr;
  std::uint8_t* line = nullptr;
  // Where the next row goes, if the caller knows: fetched into the cache
  // while this row is made, so that writing it does not wait on memory.
  const std::uint8_t* ahead = nullptr;
};

// Columns of the sums: whole blocks of up to 16 lanes and the columns the
// widest box reads past the last one.
constexpr std::size_t sum_stride(std::size_t width) { return (width + 47) / 16 * 16; }

// 16-bit values of scratch for one RowState of a picture `width` wide.
constexpr std::size_t scratch_values(std::size_t width) { return 6 * width + 5 * sum_stride(width); }

// Points `state` at its scratch of scratch_values(width) values.
void give_scratch(RowState& state, std::int16_t* scratch, std::size_t width) {
  state.terms = scratch;
  state.sums = scratch + 6 * width;
  state.line = reinterpret_cast<std::uint8_t*>(scratch + 6 * width + 3 * sum_stride(width));
}

}  // namespace

}  // namespace convert_detail

Matrix Matrix::for_code(std::uint8_t code, std::uint32_t height, bool full_range) {
  bool bt601 = height < 600;
  if (code == 5 || code == 6) bt601 = true;
  if (code == 1) bt601 = false;
  const double kr = bt601 ? 0.299 : 0.2126;
  const double kb = bt601 ? 0.114 : 0.0722;
  const double kg = 1.0 - kr - kb;
  Matrix m;
  m.cr_r = convert_detail::fixed(2.0 * (1.0 - kr));
  m.cb_g = convert_detail::fixed(2.0 * kb * (1.0 - kb) / kg);
  m.cr_g = convert_detail::fixed(2.0 * kr * (1.0 - kr) / kg);
  m.cb_b = convert_detail::fixed(2.0 * (1.0 - kb));
  m.full_range = full_range;
  return m;
}

namespace {

namespace convert_baseline {
using convert_detail::clamp_byte;
constexpr bool kWide = false;
#include "convert_body.inc"
}  // namespace convert_baseline

#pragma GCC push_options
#pragma GCC target("avx2")
namespace convert_avx2 {
using convert_detail::clamp_byte;
constexpr bool kWide = true;
#include "convert_body.inc"
}  // namespace convert_avx2
#pragma GCC pop_options

}  // namespace

namespace convert_detail {

namespace {

using RowKernel = void (*)(RowState&, std::uint8_t*, const std::uint8_t*, const std::uint8_t*, const std::uint8_t*,
                           std::size_t, std::size_t, const Matrix&);

RowKernel row_kernel(SimdPath path) {
  return path == SimdPath::kAvx2 && simd_path_available(SimdPath::kAvx2) ? convert_avx2::rgba_row
                                                                         : convert_baseline::rgba_row;
}

using Box2Kernel = bool (*)(RowState&, std::uint8_t*, const std::uint8_t*, const std::uint8_t*, const std::uint8_t*,
                            const std::uint8_t*, std::size_t, std::size_t, const Matrix&);

Box2Kernel box2_kernel(SimdPath path) {
  return path == SimdPath::kAvx2 && simd_path_available(SimdPath::kAvx2) ? convert_avx2::box2_rgba_row
                                                                         : convert_baseline::box2_rgba_row;
}

using BoxesKernel = bool (*)(RowState&, std::uint8_t*, const std::uint8_t* const*, const std::uint8_t* const*,
                             const std::uint8_t* const*, std::uint32_t, std::size_t, std::size_t, std::size_t,
                             const Matrix&);

BoxesKernel boxes_kernel(SimdPath path) {
  return path == SimdPath::kAvx2 && simd_path_available(SimdPath::kAvx2) ? convert_avx2::boxes_rgba_row
                                                                         : convert_baseline::boxes_rgba_row;
}

// Output row y of a picture whose width is fx (1 to 4) times the output's,
// made straight from the planes: the rows box_scale samples, converted and
// summed a column at a time, when they all have their samples; false where
// it cannot be.
bool whole_columns_row(const YuvPlanes& p, const Matrix& m, std::uint64_t sub_x, std::uint64_t sub_y,
                       std::uint64_t H, std::uint64_t W, std::uint64_t y, BoxesKernel kernel, RowState& state,
                       std::uint8_t* dst) {
  const std::uint64_t h = p.height;
  const std::uint64_t y0 = h * y / H;
  const std::uint64_t y1 = std::min(h, std::max(h * (y + 1) / H, y0 + 1));
  const std::uint64_t ystep = std::max<std::uint64_t>((y1 - y0 + 3) / 4, 1);
  const std::uint64_t chroma_width = (p.width - 1) / sub_x + 1;
  const std::uint8_t *ys[4], *cbs[4], *crs[4];
  std::uint32_t ny = 0;
  for (std::uint64_t sy = y0; sy < y1; sy += ystep, ++ny) {
    const std::uint64_t c_row = (sy / sub_y) * p.c_stride;
    if (sy * p.y_stride + p.width > p.y.size() || c_row + chroma_width > p.cb.size() ||
        c_row + chroma_width > p.cr.size())
      return false;
    ys[ny] = p.y.data() + sy * p.y_stride;
    cbs[ny] = p.cb.data() + c_row;
    crs[ny] = p.cr.data() + c_row;
  }
  return kernel(state, dst, ys, cbs, crs, ny, p.width, sub_x, p.width / W, m);
}

using PairKernel = bool (*)(std::uint8_t*, std::uint8_t*, const std::uint8_t*, const std::uint8_t*,
                            const std::uint8_t*, const std::uint8_t*, std::size_t, std::size_t, const Matrix&,
                            const std::uint8_t*);

PairKernel pair_kernel(SimdPath path) {
  return path == SimdPath::kAvx2 && simd_path_available(SimdPath::kAvx2) ? convert_avx2::rgba_row_pair
                                                                         : convert_baseline::rgba_row_pair;
}

// Picture rows r and r + 1 into `dst` (two rows' bytes) when they share a
// chroma row and have all their samples; false where they cannot be.
bool convert_row_pair(const YuvPlanes& p, const Matrix& m, std::uint64_t sub_x, std::uint64_t sub_y,
                      std::uint64_t r, PairKernel kernel, std::uint8_t* dst, const std::uint8_t* ahead) {
  const std::uint64_t r1 = r + 1;
  if (r1 >= p.height || r / sub_y != r1 / sub_y) return false;
  const std::uint64_t chroma_width = (p.width - 1) / sub_x + 1;
  const std::uint64_t c_row = (r / sub_y) * p.c_stride;
  if (r1 * p.y_stride + p.width > p.y.size() || c_row + chroma_width > p.cb.size() ||
      c_row + chroma_width > p.cr.size())
    return false;
  return kernel(dst, dst + p.width * 4, p.y.data() + r * p.y_stride, p.y.data() + r1 * p.y_stride,
                p.cb.data() + c_row, p.cr.data() + c_row, p.width, sub_x, m, ahead);
}

// Output row y of a picture halved both ways (each box source rows 2y and
// 2y + 1, columns 2x and 2x + 1) made straight from the planes, when both
// rows have all their samples and one chroma row; false where it cannot be.
bool halved_row(const YuvPlanes& p, const Matrix& m, std::uint64_t sub_x, std::uint64_t sub_y, std::uint64_t y,
                Box2Kernel kernel, RowState& state, std::uint8_t* dst) {
  const std::uint64_t r0 = 2 * y, r1 = r0 + 1;
  if (r1 >= p.height || r0 / sub_y != r1 / sub_y) return false;
  const std::uint64_t chroma_width = (p.width - 1) / sub_x + 1;
  const std::uint64_t c_row = (r0 / sub_y) * p.c_stride;
  if (r1 * p.y_stride + p.width > p.y.size() || c_row + chroma_width > p.cb.size() ||
      c_row + chroma_width > p.cr.size())
    return false;
  return kernel(state, dst, p.y.data() + r0 * p.y_stride, p.y.data() + r1 * p.y_stride, p.cb.data() + c_row,
                p.cr.data() + c_row, p.width, sub_x, m);
}

inline void pixel(std::uint8_t* dst, std::int32_t y, std::int32_t u, std::int32_t v, const Matrix& m) {
  if (m.full_range) {
    convert_baseline::pixel_in<true>(dst, y, u, v, m);
  } else {
    convert_baseline::pixel_in<false>(dst, y, u, v, m);
  }
}

// Converts picture row r into `dst` (width × 4 bytes).
void convert_row(const YuvPlanes& p, const Matrix& m, std::uint64_t sub_x, std::uint64_t sub_y, std::uint64_t r,
                 RowKernel kernel, RowState& state, std::uint8_t* dst) {
  const std::uint64_t chroma_width = (p.width - 1) / sub_x + 1;
  const std::uint64_t y_row = r * p.y_stride;
  const std::uint64_t c_row = (r / sub_y) * p.c_stride;
  if (y_row + p.width <= p.y.size() && c_row + chroma_width <= p.cb.size() && c_row + chroma_width <= p.cr.size()) {
    // Every sample of the row is present: no checks per pixel.
    kernel(state, dst, p.y.data() + y_row, p.cb.data() + c_row, p.cr.data() + c_row, p.width, sub_x, m);
    return;
  }
  for (std::uint64_t x = 0; x < p.width; ++x, dst += 4) {
    const std::uint64_t yi = y_row + x;
    const std::int32_t y = yi < p.y.size() ? p.y[yi] : 16;
    const std::uint64_t ci = c_row + x / sub_x;
    const std::int32_t u = ci < p.cb.size() ? p.cb[ci] - 128 : 0;
    const std::int32_t v = ci < p.cr.size() ? p.cr[ci] - 128 : 0;
    pixel(dst, y, u, v, m);
  }
}

// ceil(2^20 / n): a box holds at most 4 × 4 samples, so its sums stay below
// 2^12 and (sum × this) >> 20 is sum / n exactly.
constexpr std::array<std::uint32_t, 17> kReciprocal = [] {
  std::array<std::uint32_t, 17> r{};
  for (std::uint32_t n = 1; n <= 16; ++n) r[n] = ((1u << 20) + n - 1) / n;
  return r;
}();

// One output row when every box spans FX whole columns (the width an exact
// multiple of the output's) and NY sampled rows: the sums of the general
// loop, with constant counts.
// Sums of at most 16 samples (below 2^12) divided by n in 16-bit lanes:
// (sum × ceil(2^16 / n)) >> 16 is sum / n exactly for n from 2 to 16.
template <int N>
inline __m128i divide_lanes(__m128i sum) {
  if constexpr (N == 1) {
    return sum;
  } else if constexpr ((N & (N - 1)) == 0) {
    return _mm_srli_epi16(sum, std::countr_zero(static_cast<unsigned>(N)));
  } else {
    return _mm_mulhi_epu16(sum, _mm_set1_epi16(static_cast<short>((65536 + N - 1) / N)));
  }
}

inline __m128i pixel_lanes(const std::uint8_t* p) {
  std::int32_t word;
  std::memcpy(&word, p, 4);
  return _mm_unpacklo_epi8(_mm_cvtsi32_si128(word), _mm_setzero_si128());
}

// One output row when every box spans FX whole columns (the width an exact
// multiple of the output's) and NY sampled rows: the sums of the general
// loop, with constant counts, in 16-bit SSE2 lanes.
template <int FX, int NY>
void exact_box_row(const std::uint8_t* const* rows, std::uint64_t W, std::uint8_t* dst) {
  std::uint64_t x = 0;
  if constexpr (FX == 2) {
    // Two output pixels from 16 bytes of each row.
    for (; x + 2 <= W; x += 2, dst += 8) {
      __m128i lo = _mm_setzero_si128(), hi = _mm_setzero_si128();
      for (int k = 0; k < NY; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + x * 8));
        lo = _mm_add_epi16(lo, _mm_unpacklo_epi8(v, _mm_setzero_si128()));
        hi = _mm_add_epi16(hi, _mm_unpackhi_epi8(v, _mm_setzero_si128()));
      }
      lo = _mm_add_epi16(lo, _mm_srli_si128(lo, 8));
      hi = _mm_add_epi16(hi, _mm_srli_si128(hi, 8));
      const __m128i out = divide_lanes<FX * NY>(_mm_unpacklo_epi64(lo, hi));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(out, out));
    }
  }
  for (; x < W; ++x, dst += 4) {
    __m128i sum = _mm_setzero_si128();
    for (int k = 0; k < NY; ++k)
      for (int i = 0; i < FX; ++i) sum = _mm_add_epi16(sum, pixel_lanes(rows[k] + (x * FX + i) * 4));
    const __m128i out = divide_lanes<FX * NY>(sum);
    const std::int32_t word = _mm_cvtsi128_si32(_mm_packus_epi16(out, out));
    std::memcpy(dst, &word, 4);
  }
}

template <int FX>
void exact_box_row_of(std::uint32_t ny, const std::uint8_t* const* rows, std::uint64_t W, std::uint8_t* dst) {
  switch (ny) {
    case 1: return exact_box_row<FX, 1>(rows, W, dst);
    case 2: return exact_box_row<FX, 2>(rows, W, dst);
    case 3: return exact_box_row<FX, 3>(rows, W, dst);
    default: return exact_box_row<FX, 4>(rows, W, dst);
  }
}

// The sampled box filter: output pixel (x, y) averages at most 4 × 4 source
// samples spread over its box. `row_at(sy, k)` gives source row sy, the
// k-th row of the current box.
// Output rows y_first to y_last (not included) go to `dst`.
template <class RowAt>
void box_scale(std::uint64_t w, std::uint64_t h, std::uint64_t W, std::uint64_t H, std::uint64_t y_first,
               std::uint64_t y_last, std::uint8_t* dst, RowAt&& row_at) {
  const std::uint64_t q_step = w / W, r_step = w % W;
  for (std::uint64_t y = y_first; y < y_last; ++y) {
    const std::uint64_t y0 = h * y / H;
    const std::uint64_t y1 = std::min(h, std::max(h * (y + 1) / H, y0 + 1));
    const std::uint64_t ystep = std::max<std::uint64_t>((y1 - y0 + 3) / 4, 1);
    const std::uint8_t* rows[4];
    std::uint32_t ny = 0;
    for (std::uint64_t sy = y0; sy < y1; sy += ystep, ++ny) rows[ny] = row_at(sy, ny);
    if (w % W == 0 && q_step <= 4) {
      switch (q_step) {
        case 1: exact_box_row_of<1>(ny, rows, W, dst); break;
        case 2: exact_box_row_of<2>(ny, rows, W, dst); break;
        case 3: exact_box_row_of<3>(ny, rows, W, dst); break;
        default: exact_box_row_of<4>(ny, rows, W, dst); break;
      }
      dst += W * 4;
      continue;
    }
    // w × x = q × W + r, stepped instead of divided.
    std::uint64_t q = 0, r = 0;
    for (std::uint64_t x = 0; x < W; ++x) {
      const std::uint64_t x0 = q;
      q += q_step;
      r += r_step;
      if (r >= W) {
        r -= W;
        ++q;
      }
      const std::uint64_t x1 = std::min(w, std::max(q, x0 + 1));
      const std::uint64_t xstep = std::max<std::uint64_t>((x1 - x0 + 3) / 4, 1);
      std::uint32_t sum[4] = {0, 0, 0, 0};
      std::uint32_t count = 0;
      for (std::uint32_t k = 0; k < ny; ++k) {
        const std::uint8_t* row = rows[k];
        for (std::uint64_t sx = x0; sx < x1; sx += xstep) {
          const std::uint8_t* px = row + sx * 4;
          for (int c = 0; c < 4; ++c) sum[c] += px[c];
          ++count;
        }
      }
      const std::uint64_t inverse = kReciprocal[count];
      for (int c = 0; c < 4; ++c) *dst++ = static_cast<std::uint8_t>((sum[c] * inverse) >> 20);
    }
  }
}

// Runs `band(first, last)` over the rows 0 to `count` cut into `bands`
// consecutive pieces: in turn, or on the data-parallel pool.
template <class Band>
void over_bands(std::uint64_t count, std::uint64_t bands, Rows rows, Band&& band) {
  const auto piece = [&](std::uint64_t b) { band(b, count * b / bands, count * (b + 1) / bands); };
  if (rows == Rows::parallel && bands > 1) {
    tbb::parallel_for(tbb::blocked_range<std::uint64_t>(0, bands, 1), [&](const tbb::blocked_range<std::uint64_t>& r) {
      for (std::uint64_t b = r.begin(); b != r.end(); ++b) piece(b);
    }, tbb::simple_partitioner());
  } else {
    for (std::uint64_t b = 0; b < bands; ++b) piece(b);
  }
}

// How many pieces the rows are cut into: a few per pool thread, so that a
// slow thread holds up little, and one when they are converted in turn.
std::uint64_t band_count(std::uint64_t rows, Rows mode) {
  if (mode != Rows::parallel) return 1;
  const auto threads = static_cast<std::uint64_t>(std::max(tbb::this_task_arena::max_concurrency(), 1));
  return std::clamp<std::uint64_t>(threads * 4, 1, rows);
}

// Picture rows first to last (not included), two at a time where they share
// a chroma row; rows_at(r, n) gives where rows r to r + n - 1 go (contiguous,
// row_bytes apart), made room for if need be.
template <class RowsAt>
void convert_rows(const YuvPlanes& p, const Matrix& m, std::uint64_t sub_x, std::uint64_t sub_y, std::uint64_t first,
                  std::uint64_t last, RowKernel kernel, PairKernel pair, RowsAt&& rows_at) {
  const std::uint64_t row_bytes = p.width * 4;
  RowState state;
  for (std::uint64_t r = first; r < last;) {
    std::uint8_t* dst = nullptr;
    if (r + 1 < last) {
      dst = rows_at(r, 2);
      const std::uint8_t* ahead = r + 3 < last ? dst + 2 * row_bytes : nullptr;
      if (convert_row_pair(p, m, sub_x, sub_y, r, pair, dst, ahead)) {
        r += 2;
        continue;
      }
    } else {
      dst = rows_at(r, 1);
    }
    state.ahead = r + 1 < last ? dst + row_bytes : nullptr;
    convert_row(p, m, sub_x, sub_y, r, kernel, state, dst);
    ++r;
  }
}

}  // namespace

}  // namespace convert_detail

std::vector<std::uint8_t> planar_to_rgba(const YuvPlanes& p, const Matrix& m, SimdPath path, Rows rows) {
  std::vector<std::uint8_t> out;
  planar_to_rgba_into(out, p, m, path, rows);
  return out;
}

void planar_to_rgba_into(std::vector<std::uint8_t>& out, const YuvPlanes& p, const Matrix& m, SimdPath path,
                         Rows rows) {
  if (p.width == 0 || p.height == 0) return out.clear();
  const std::uint64_t sub_x = std::max<std::uint64_t>(p.sub_x, 1);
  const std::uint64_t sub_y = std::max<std::uint64_t>(p.sub_y, 1);
  const auto kernel = convert_detail::row_kernel(path);
  const auto pair = convert_detail::pair_kernel(path);
  const std::uint64_t row_bytes = p.width * 4;
  const std::uint64_t bytes = row_bytes * p.height;
  if (rows == Rows::in_turn && out.size() < bytes) {
    // The picture grows a row at a time just before the row is made: its
    // zero fill lands in the cache the row is then written in, instead of
    // being one more pass over the whole picture in memory.
    out.clear();
    out.reserve(bytes);
    convert_detail::convert_rows(p, m, sub_x, sub_y, 0, p.height, kernel, pair,
                                 [&](std::uint64_t r, std::uint64_t n) {
                                   out.resize(std::max<std::uint64_t>(out.size(), (r + n) * row_bytes));
                                   return out.data() + r * row_bytes;
                                 });
    return;
  }
  // A buffer that already holds as many bytes is written over, unfilled.
  out.resize(bytes);
  convert_detail::over_bands(p.height, convert_detail::band_count(p.height, rows), rows,
                             [&](std::uint64_t, std::uint64_t first, std::uint64_t last) {
                               convert_detail::convert_rows(
                                   p, m, sub_x, sub_y, first, last, kernel, pair,
                                   [&](std::uint64_t r, std::uint64_t) { return out.data() + r * row_bytes; });
                             });
}

std::vector<std::uint8_t> planar_to_rgba_scaled(const YuvPlanes& p, const Matrix& m, std::uint64_t dst_width,
                                                std::uint64_t dst_height, SimdPath path, Rows rows) {
  std::vector<std::uint8_t> out;
  planar_to_rgba_scaled_into(out, p, m, dst_width, dst_height, path, rows);
  return out;
}

void planar_to_rgba_scaled_into(std::vector<std::uint8_t>& out, const YuvPlanes& p, const Matrix& m,
                                std::uint64_t dst_width, std::uint64_t dst_height, SimdPath path, Rows rows) {
  const std::uint64_t W = std::max<std::uint64_t>(dst_width, 1);
  const std::uint64_t H = std::max<std::uint64_t>(dst_height, 1);
  const std::uint64_t out_row_bytes = W * 4;
  if (p.width == 0 || p.height == 0) return out.assign(out_row_bytes * H, 0);
  const std::uint64_t sub_x = std::max<std::uint64_t>(p.sub_x, 1);
  const std::uint64_t sub_y = std::max<std::uint64_t>(p.sub_y, 1);
  const auto kernel = convert_detail::row_kernel(path);
  // Halving both ways, the common fit of a large picture, averages each box
  // as it converts it.
  const bool halves = p.width == 2 * W && p.height == 2 * H;
  const auto box2 = convert_detail::box2_kernel(path);
  // Otherwise, with whole columns a box, each row's boxes are summed as the
  // rows are converted.
  const bool whole_columns = p.width % W == 0 && p.width / W <= 4;
  const auto boxes = convert_detail::boxes_kernel(path);
  // Each piece of output rows holds the (at most four) source rows of its
  // current box, converted once each and kept while the next box samples
  // them again; a source row two pieces share is converted by both.
  const std::uint64_t bands = convert_detail::band_count(H, rows);
  const std::uint64_t row_bytes = p.width * 4;
  // One allocation for every piece: its held rows, then its scratch. Left
  // unset, as every value is written before it is read: for a 4K picture on
  // sixteen threads, clearing them took some 9 MB of writes a picture.
  const std::uint64_t held_values = 2 * row_bytes;  // 4 rows of row_bytes bytes
  const std::uint64_t piece_values = held_values + convert_detail::scratch_values(p.width);
  auto pieces = std::make_unique_for_overwrite<std::int16_t[]>(bands * piece_values);
  // In turn, a buffer too small grows an output row at a time, as in
  // planar_to_rgba_into; one large enough is written over.
  const bool grows = rows == Rows::in_turn && out.size() < out_row_bytes * H;
  if (grows) {
    out.clear();
    out.reserve(out_row_bytes * H);
  } else {
    out.resize(out_row_bytes * H);
  }
  convert_detail::over_bands(H, bands, rows, [&](std::uint64_t band, std::uint64_t first, std::uint64_t last) {
    std::int16_t* piece = pieces.get() + band * piece_values;
    std::uint8_t* rows_of_band = reinterpret_cast<std::uint8_t*>(piece);
    std::uint64_t held[4] = {~0ull, ~0ull, ~0ull, ~0ull};
    convert_detail::RowState state;
    convert_detail::give_scratch(state, piece + held_values, p.width);
    const auto row_at = [&](std::uint64_t sy, std::uint32_t k) {
      std::uint8_t* row = rows_of_band + k * row_bytes;
      if (held[k] != sy) {
        convert_detail::convert_row(p, m, sub_x, sub_y, sy, kernel, state, row);
        held[k] = sy;
      }
      return static_cast<const std::uint8_t*>(row);
    };
    for (std::uint64_t y = first; y < last; ++y) {
      if (grows) out.resize(out.size() + out_row_bytes);
      std::uint8_t* dst = out.data() + y * out_row_bytes;
      state.ahead = grows && y + 1 < last ? dst + out_row_bytes : nullptr;
      if (halves && convert_detail::halved_row(p, m, sub_x, sub_y, y, box2, state, dst)) continue;
      if (whole_columns && convert_detail::whole_columns_row(p, m, sub_x, sub_y, H, W, y, boxes, state, dst)) continue;
      state.ahead = nullptr;
      convert_detail::box_scale(p.width, p.height, W, H, y, y + 1, dst, row_at);
    }
  });
}
std::vector<std::uint8_t> scale_rgba(std::span<const std::uint8_t> data, std::uint64_t w, std::uint64_t h,
                                     std::uint64_t dst_width, std::uint64_t dst_height) {
  const std::uint64_t W = std::max<std::uint64_t>(dst_width, 1);
  const std::uint64_t H = std::max<std::uint64_t>(dst_height, 1);
  std::vector<std::uint8_t> out(W * H * 4, 0);
  if (w == 0 || h == 0 || data.size() / 4 / w < h) return out;
  convert_detail::box_scale(w, h, W, H, 0, H, out.data(),
                            [&](std::uint64_t sy, std::uint32_t) { return data.data() + sy * w * 4; });
  return out;
}

}  // namespace davud_video::convert
