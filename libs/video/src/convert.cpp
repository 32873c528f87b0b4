#include "davud/video/convert.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace davud_video::convert {

namespace convert_detail {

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

namespace convert_detail {

// One pixel from its luma and centred chroma.
template <bool Full>
inline void pixel_in(std::uint8_t* dst, std::int32_t y, std::int32_t u, std::int32_t v, const Matrix& m) {
  std::int32_t l = 0;
  if constexpr (Full) {
    l = y * 65536;
  } else {
    l = y * 76309 - 1220944;
    u = (u * 74606) >> 16;
    v = (v * 74606) >> 16;
  }
  dst[0] = clamp_byte((l + m.cr_r * v + 32768) >> 16);
  dst[1] = clamp_byte((l + 32768 - (m.cb_g * u + m.cr_g * v)) >> 16);
  dst[2] = clamp_byte((l + m.cb_b * u + 32768) >> 16);
  dst[3] = 255;
}

inline void pixel(std::uint8_t* dst, std::int32_t y, std::int32_t u, std::int32_t v, const Matrix& m) {
  if (m.full_range) {
    pixel_in<true>(dst, y, u, v, m);
  } else {
    pixel_in<false>(dst, y, u, v, m);
  }
}

// A row whose samples are all present, for a fixed range and subsampling.
template <bool Full, unsigned SubX>
void whole_row(std::uint8_t* dst, const std::uint8_t* ys, const std::uint8_t* cbs, const std::uint8_t* crs,
               std::size_t width, std::size_t sub_x, const Matrix& m) {
  for (std::size_t x = 0; x < width; ++x) {
    const std::size_t c = SubX != 0 ? x / SubX : x / sub_x;
    pixel_in<Full>(dst + 4 * x, ys[x], cbs[c] - 128, crs[c] - 128, m);
  }
}

template <bool Full>
void whole_row_any(std::uint8_t* dst, const std::uint8_t* ys, const std::uint8_t* cbs, const std::uint8_t* crs,
                   std::size_t width, std::size_t sub_x, const Matrix& m) {
  if (sub_x == 1) {
    whole_row<Full, 1>(dst, ys, cbs, crs, width, sub_x, m);
  } else if (sub_x == 2) {
    whole_row<Full, 2>(dst, ys, cbs, crs, width, sub_x, m);
  } else {
    whole_row<Full, 0>(dst, ys, cbs, crs, width, sub_x, m);
  }
}

}  // namespace convert_detail

std::vector<std::uint8_t> planar_to_rgba(const YuvPlanes& p, const Matrix& m) {
  if (p.width == 0 || p.height == 0) return {};
  const std::uint64_t sub_x = std::max<std::uint64_t>(p.sub_x, 1);
  const std::uint64_t sub_y = std::max<std::uint64_t>(p.sub_y, 1);
  const std::uint64_t chroma_width = (p.width - 1) / sub_x + 1;
  std::vector<std::uint8_t> out(p.width * p.height * 4);
  std::uint8_t* dst = out.data();
  for (std::uint64_t r = 0; r < p.height; ++r) {
    const std::uint64_t y_row = r * p.y_stride;
    const std::uint64_t c_row = (r / sub_y) * p.c_stride;
    const bool whole_row = y_row + p.width <= p.y.size() && c_row + chroma_width <= p.cb.size() &&
                           c_row + chroma_width <= p.cr.size();
    if (whole_row) {
      // Every sample of the row is present: no checks per pixel.
      const std::uint8_t* ys = p.y.data() + y_row;
      const std::uint8_t* cbs = p.cb.data() + c_row;
      const std::uint8_t* crs = p.cr.data() + c_row;
      if (m.full_range) {
        convert_detail::whole_row_any<true>(dst, ys, cbs, crs, p.width, sub_x, m);
      } else {
        convert_detail::whole_row_any<false>(dst, ys, cbs, crs, p.width, sub_x, m);
      }
      dst += 4 * p.width;
      continue;
    }
    for (std::uint64_t x = 0; x < p.width; ++x, dst += 4) {
      const std::uint64_t yi = y_row + x;
      const std::int32_t y = yi < p.y.size() ? p.y[yi] : 16;
      const std::uint64_t ci = c_row + x / sub_x;
      const std::int32_t u = ci < p.cb.size() ? p.cb[ci] - 128 : 0;
      const std::int32_t v = ci < p.cr.size() ? p.cr[ci] - 128 : 0;
      convert_detail::pixel(dst, y, u, v, m);
    }
  }
  return out;
}

std::vector<std::uint8_t> scale_rgba(std::span<const std::uint8_t> data, std::uint64_t w, std::uint64_t h,
                                     std::uint64_t dst_width, std::uint64_t dst_height) {
  const std::uint64_t W = std::max<std::uint64_t>(dst_width, 1);
  const std::uint64_t H = std::max<std::uint64_t>(dst_height, 1);
  std::vector<std::uint8_t> out(W * H * 4, 0);
  if (w == 0 || h == 0 || data.size() / 4 / w < h) return out;
  std::uint8_t* dst = out.data();
  for (std::uint64_t y = 0; y < H; ++y) {
    const std::uint64_t y0 = h * y / H;
    const std::uint64_t y1 = std::min(h, std::max(h * (y + 1) / H, y0 + 1));
    const std::uint64_t ystep = std::max<std::uint64_t>((y1 - y0 + 3) / 4, 1);
    for (std::uint64_t x = 0; x < W; ++x) {
      const std::uint64_t x0 = w * x / W;
      const std::uint64_t x1 = std::min(w, std::max(w * (x + 1) / W, x0 + 1));
      const std::uint64_t xstep = std::max<std::uint64_t>((x1 - x0 + 3) / 4, 1);
      std::uint32_t sum[4] = {0, 0, 0, 0};
      std::uint32_t count = 0;
      for (std::uint64_t sy = y0; sy < y1; sy += ystep) {
        const std::uint8_t* row = data.data() + sy * w * 4;
        for (std::uint64_t sx = x0; sx < x1; sx += xstep) {
          const std::uint8_t* px = row + sx * 4;
          for (int c = 0; c < 4; ++c) sum[c] += px[c];
          ++count;
        }
      }
      for (int c = 0; c < 4; ++c) *dst++ = static_cast<std::uint8_t>(sum[c] / count);
    }
  }
  return out;
}

}  // namespace davud_video::convert
