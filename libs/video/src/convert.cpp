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

std::vector<std::uint8_t> planar_to_rgba(const YuvPlanes& p, const Matrix& m) {
  if (p.width == 0 || p.height == 0) return {};
  const std::uint64_t sub_x = std::max<std::uint64_t>(p.sub_x, 1);
  const std::uint64_t sub_y = std::max<std::uint64_t>(p.sub_y, 1);
  std::vector<std::uint8_t> out(p.width * p.height * 4);
  std::uint8_t* dst = out.data();
  for (std::uint64_t r = 0; r < p.height; ++r) {
    const std::uint64_t y_row = r * p.y_stride;
    const std::uint64_t c_row = (r / sub_y) * p.c_stride;
    for (std::uint64_t x = 0; x < p.width; ++x) {
      const std::uint64_t yi = y_row + x;
      const std::int32_t y = yi < p.y.size() ? p.y[yi] : 16;
      const std::uint64_t ci = c_row + x / sub_x;
      std::int32_t u = ci < p.cb.size() ? p.cb[ci] - 128 : 0;
      std::int32_t v = ci < p.cr.size() ? p.cr[ci] - 128 : 0;
      std::int32_t l = 0;
      if (m.full_range) {
        l = y * 65536;
      } else {
        l = y * 76309 - 1220944;
        u = (u * 74606) >> 16;
        v = (v * 74606) >> 16;
      }
      *dst++ = convert_detail::clamp_byte((l + m.cr_r * v + 32768) >> 16);
      *dst++ = convert_detail::clamp_byte((l + 32768 - (m.cb_g * u + m.cr_g * v)) >> 16);
      *dst++ = convert_detail::clamp_byte((l + m.cb_b * u + 32768) >> 16);
      *dst++ = 255;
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
