#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>

#include "../../media/tests/made_movies.h"
#include "davud/video/convert.h"

namespace cv = davud_video::convert;
using Buf = std::vector<std::uint8_t>;

TEST(Matrix, StandardByCodeAndHeight) {
  const cv::Matrix bt601{91881, 22553, 46802, 116130, false};
  const cv::Matrix bt709{103206, 12276, 30679, 121609, false};
  struct Case {
    std::uint8_t code;
    std::uint32_t height;
    bool full;
    cv::Matrix expect;
  };
  auto full = [](cv::Matrix m) {
    m.full_range = true;
    return m;
  };
  const Case cases[] = {
      {1, 480, false, bt709},  {2, 480, false, bt601},       {2, 600, false, bt709},
      {2, 599, false, bt601},  {6, 2160, true, full(bt601)}, {5, 1080, false, bt601},
      {0, 1080, false, bt709}, {9, 300, false, bt601},
  };
  for (const Case& c : cases) EXPECT_EQ(cv::Matrix::for_code(c.code, c.height, c.full), c.expect) << int(c.code);
}

TEST(PlanarToRgba, LevelsSubsamplingAndShortPlanes) {
  struct Case {
    const char* name;
    std::uint8_t y, c;
    bool full;
    Buf expect;
  };
  const Case cases[] = {
      {"limited black", 16, 128, false, {0, 0, 0, 255}},
      {"limited white", 235, 128, false, {255, 255, 255, 255}},
      {"full black", 0, 128, true, {0, 0, 0, 255}},
      {"full white", 255, 128, true, {255, 255, 255, 255}},
  };
  for (const Case& c : cases) {
    const Buf y{c.y}, cb{c.c}, cr{c.c};
    const auto out = cv::planar_to_rgba({y, cb, cr, 1, 1, 1, 1, 2, 2}, cv::Matrix::for_code(1, 1, c.full));
    EXPECT_EQ(out, c.expect) << c.name;
  }
  // 3 × 1 picture in 4:2:0: the last column shares the chroma of its pair (x / 2 = 1).
  const Buf y{128, 128, 128}, cb{128, 200}, cr{128, 60};
  const auto out = cv::planar_to_rgba({y, cb, cr, 3, 1, 3, 2, 2, 2}, cv::Matrix::for_code(1, 1, false));
  const Buf lone_y{128}, lone_cb{200}, lone_cr{60};
  const auto lone = cv::planar_to_rgba({lone_y, lone_cb, lone_cr, 1, 1, 1, 1, 2, 2}, cv::Matrix::for_code(1, 1, false));
  EXPECT_EQ(Buf(out.begin(), out.begin() + 4), Buf(out.begin() + 4, out.begin() + 8));
  EXPECT_EQ(Buf(out.begin() + 8, out.end()), lone);
  // Planes shorter than the size: luma 16 and neutral chroma, that is black.
  const auto empty = cv::planar_to_rgba({{}, {}, {}, 2, 2, 2, 1, 2, 2}, cv::Matrix::for_code(1, 2, false));
  EXPECT_EQ(empty, (Buf{0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}));
  EXPECT_TRUE(cv::planar_to_rgba({y, cb, cr, 0, 5, 0, 0, 2, 2}, cv::Matrix{}).empty());
}

TEST(ScaleRgba, BoxesAndEdges) {
  EXPECT_EQ(cv::scale_rgba({}, 0, 0, 1, 1), Buf(4, 0));
  EXPECT_EQ(cv::scale_rgba({}, 0, 0, 0, 0), Buf(4, 0));
  EXPECT_EQ(cv::scale_rgba(Buf(15, 9), 2, 2, 1, 1), Buf(4, 0));  // shorter than its size
  const Buf quad{10, 0, 0, 255, 20, 0, 0, 255, 30, 0, 0, 255, 41, 0, 0, 255};
  EXPECT_EQ(cv::scale_rgba(quad, 2, 2, 1, 1), (Buf{25, 0, 0, 255}));
  const Buf doubled = cv::scale_rgba(quad, 2, 2, 4, 4);
  for (std::size_t y = 0; y < 4; ++y) {
    for (std::size_t x = 0; x < 4; ++x) EXPECT_EQ(doubled[(y * 4 + x) * 4], quad[((y / 2) * 2 + x / 2) * 4]);
  }
  // A strong reduction visits at most 4 × 4 samples spread over the box.
  Buf wide(100 * 4, 0);
  for (std::size_t x = 0; x < 100; ++x) wide[x * 4] = static_cast<std::uint8_t>(x);
  const Buf one = cv::scale_rgba(wide, 100, 1, 1, 1);
  EXPECT_EQ(one[0], (0 + 25 + 50 + 75) / 4);
}

// The conversion transcribed in numpy, run on ffmpeg's planes of a test
// picture, must give the same bytes for every chroma layout and range.
TEST(PlanarToRgba, EqualsNumpyTranscriptionOnFfmpegPlanes) {
  // The system interpreter, which has python3-numpy from scripts/setup.
  const std::string python = "/usr/bin/python3";
  const std::filesystem::path dir = std::filesystem::path(DAVUD_TEST_TMP);
  const std::filesystem::path script = dir / "planar.py";
  std::ofstream(script) << R"PY(
import sys, numpy as np
path, w, h, sx, sy, code, full = sys.argv[1], *map(int, sys.argv[2:8])
cw, ch = -(-w // sx), -(-h // sy)
raw = np.fromfile(path, dtype=np.uint8)
y = raw[:w*h].reshape(h, w).astype(np.int64)
cb = raw[w*h:w*h+cw*ch].reshape(ch, cw).astype(np.int64)
cr = raw[w*h+cw*ch:w*h+2*cw*ch].reshape(ch, cw).astype(np.int64)
bt601 = code in (5, 6) or (code != 1 and h < 600)
kr, kb = (0.299, 0.114) if bt601 else (0.2126, 0.0722)
kg = 1 - kr - kb
fx = lambda v: int(np.sign(v) * np.floor(abs(v) * 65536 + 0.5))
crr, cbg, crg, cbb = fx(2*(1-kr)), fx(2*kb*(1-kb)/kg), fx(2*kr*(1-kr)/kg), fx(2*(1-kb))
u = cb[np.arange(h)[:, None] // sy, np.arange(w)[None, :] // sx] - 128
v = cr[np.arange(h)[:, None] // sy, np.arange(w)[None, :] // sx] - 128
if full:
    L = y * 65536
else:
    L = y * 76309 - 1220944
    u = (u * 74606) >> 16
    v = (v * 74606) >> 16
r = np.clip((L + crr * v + 32768) >> 16, 0, 255)
g = np.clip((L + 32768 - (cbg * u + crg * v)) >> 16, 0, 255)
b = np.clip((L + cbb * u + 32768) >> 16, 0, 255)
a = np.full_like(r, 255)
sys.stdout.buffer.write(np.stack([r, g, b, a], axis=-1).astype(np.uint8).tobytes())
)PY";
  struct Case {
    const char* pix_fmt;
    std::uint32_t w, h, sx, sy;
    std::uint8_t code;
    bool full;
  };
  const Case cases[] = {
      {"yuv420p", 66, 38, 2, 2, 1, false}, {"yuv422p", 66, 38, 2, 1, 6, false}, {"yuv444p", 66, 38, 1, 1, 2, true},
      {"yuv420p", 65, 37, 2, 2, 2, true},
  };
  for (const Case& c : cases) {
    const std::filesystem::path planes = dir / (std::string(c.pix_fmt) + std::to_string(c.w) + ".yuv");
    int status = 0;
    made_movies::run("ffmpeg -hide_banner -nostdin -loglevel error -y -f lavfi -i testsrc2=size=128x96 -vf scale=" +
                         std::to_string(c.w) + ":" + std::to_string(c.h) + " -frames:v 1 -pix_fmt " + c.pix_fmt + " -f rawvideo '" +
                         planes.string() + "'",
                     &status);
    ASSERT_EQ(status, 0);
    const Buf raw = made_movies::read_file(planes);
    const std::uint64_t cw = (c.w + c.sx - 1) / c.sx, ch = (c.h + c.sy - 1) / c.sy;
    ASSERT_EQ(raw.size(), c.w * c.h + 2 * cw * ch);
    const std::span<const std::uint8_t> all(raw);
    const cv::YuvPlanes yuv{all.first(c.w * c.h), all.subspan(c.w * c.h, cw * ch),
                            all.subspan(c.w * c.h + cw * ch, cw * ch), c.w, c.h, c.w, cw, c.sx, c.sy};
    const Buf ours = cv::planar_to_rgba(yuv, cv::Matrix::for_code(c.code, c.h, c.full), davud_video::SimdPath::kBaseline);
    if (davud_video::simd_path_available(davud_video::SimdPath::kAvx2)) {
      EXPECT_TRUE(ours == cv::planar_to_rgba(yuv, cv::Matrix::for_code(c.code, c.h, c.full), davud_video::SimdPath::kAvx2))
          << "the AVX2 path differs on " << c.pix_fmt << " " << c.w << "x" << c.h;
    }
    const std::string theirs = made_movies::run(python + " '" + script.string() + "' '" + planes.string() + "' " +
                                                    std::to_string(c.w) + " " + std::to_string(c.h) + " " +
                                                    std::to_string(c.sx) + " " + std::to_string(c.sy) + " " +
                                                    std::to_string(c.code) + " " + (c.full ? "1" : "0"),
                                                &status);
    ASSERT_EQ(status, 0) << "numpy transcription failed";
    EXPECT_TRUE(ours == Buf(theirs.begin(), theirs.end())) << c.pix_fmt << " " << c.w << "x" << c.h;
  }
}

namespace convert_test {

// The sampled box filter as first written, a division per box.
Buf reference_scale(const Buf& data, std::uint64_t w, std::uint64_t h, std::uint64_t W, std::uint64_t H) {
  Buf out(W * H * 4, 0);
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
      for (std::uint64_t sy = y0; sy < y1; sy += ystep)
        for (std::uint64_t sx = x0; sx < x1; sx += xstep, ++count)
          for (int c = 0; c < 4; ++c) sum[c] += data[(sy * w + sx) * 4 + c];
      for (int c = 0; c < 4; ++c) *dst++ = static_cast<std::uint8_t>(sum[c] / count);
    }
  }
  return out;
}

struct Reduction {
  std::uint64_t w, h, W, H;
};

// Exact ratios of 1 to 4, uneven ones, strong reductions and enlargements.
constexpr Reduction kReductions[] = {
    {64, 36, 32, 18}, {66, 38, 33, 19}, {66, 38, 22, 13}, {64, 48, 16, 12}, {65, 37, 16, 9}, {67, 41, 20, 11},
    {200, 90, 7, 5},  {66, 38, 66, 19}, {33, 19, 66, 38}, {20, 10, 47, 31}, {66, 38, 1, 1},  {5, 3, 5, 3},
};

TEST(ScaleRgba, EveryRatioMatchesTheBoxAsFirstWritten) {
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> any(0, 255);
  for (const Reduction& r : kReductions) {
    Buf rgba(r.w * r.h * 4);
    for (auto& v : rgba) v = static_cast<std::uint8_t>(any(rng));
    EXPECT_EQ(cv::scale_rgba(rgba, r.w, r.h, r.W, r.H), reference_scale(rgba, r.w, r.h, r.W, r.H))
        << r.w << "x" << r.h << " to " << r.W << "x" << r.H;
  }
}

// The fused pass gives the bytes of converting everything, then scaling, on
// every path, for each chroma layout, range and for planes that are short;
// so does the pass into one buffer kept across all of them (larger, smaller
// and the same size as the picture, stale bytes in it at first).
TEST(PlanarToRgbaScaled, EqualsConvertingThenScalingOnEveryPath) {
  Buf kept_in_turn(100 * 100 * 4, 0xA5), kept_in_parallel(100 * 100 * 4, 0xA5);
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> any(0, 255);
  struct Layout {
    std::uint64_t sx, sy;
    bool full, short_planes;
  };
  const Layout layouts[] = {{2, 2, false, false}, {2, 1, true, false}, {1, 1, false, false}, {3, 2, true, false},
                            {2, 2, false, true}};
  for (const Layout& l : layouts)
    for (const Reduction& r : kReductions) {
      const std::uint64_t cw = (r.w + l.sx - 1) / l.sx, ch = (r.h + l.sy - 1) / l.sy;
      Buf y(r.w * r.h), cb(cw * ch), cr(cw * ch);
      for (Buf* plane : {&y, &cb, &cr})
        for (auto& v : *plane) v = static_cast<std::uint8_t>(any(rng));
      if (l.short_planes) {
        y.resize(y.size() * 2 / 3);
        cr.resize(cr.size() / 2);
      }
      const cv::YuvPlanes planes{y, cb, cr, r.w, r.h, r.w, cw, l.sx, l.sy};
      const auto m = cv::Matrix::for_code(1, static_cast<std::uint32_t>(r.h), l.full);
      const Buf expect = cv::scale_rgba(cv::planar_to_rgba(planes, m, davud_video::SimdPath::kBaseline), r.w, r.h, r.W, r.H);
      for (const auto path : {davud_video::SimdPath::kBaseline, davud_video::SimdPath::kAvx2}) {
        if (!davud_video::simd_path_available(path)) continue;
        for (const auto rows : {cv::Rows::in_turn, cv::Rows::parallel}) {
          EXPECT_EQ(cv::planar_to_rgba_scaled(planes, m, r.W, r.H, path, rows), expect)
              << r.w << "x" << r.h << " to " << r.W << "x" << r.H << " subsampling " << l.sx << "x" << l.sy
              << " path " << static_cast<int>(path) << (rows == cv::Rows::parallel ? " in parallel" : "");
          Buf& kept = rows == cv::Rows::parallel ? kept_in_parallel : kept_in_turn;
          cv::planar_to_rgba_scaled_into(kept, planes, m, r.W, r.H, path, rows);
          EXPECT_TRUE(kept == expect) << r.w << "x" << r.h << " to " << r.W << "x" << r.H << " subsampling " << l.sx
                                      << "x" << l.sy << " path " << static_cast<int>(path)
                                      << (rows == cv::Rows::parallel ? " in parallel" : "") << " into a kept buffer";
        }
      }
    }
  const Buf none;
  EXPECT_EQ(cv::planar_to_rgba_scaled({none, none, none, 0, 0, 0, 0, 2, 2}, cv::Matrix{}, 0, 0), Buf(4, 0));
  cv::planar_to_rgba_scaled_into(kept_in_turn, {none, none, none, 0, 0, 0, 0, 2, 2}, cv::Matrix{}, 2, 1);
  EXPECT_EQ(kept_in_turn, Buf(8, 0));
}

// Every Y'CbCr triple, on every path, 4:4:4 and 4:2:2, both standards and
// both ranges, is the integer formula written out here, including the
// clamped ends; a matrix too large for the 16-bit lanes still converts.
// One pixel by the conversion's formula, in 64-bit arithmetic.
void formula(int y, int u, int v, const cv::Matrix& m, std::uint8_t* out) {
  u -= 128;
  v -= 128;
  std::int64_t l = std::int64_t{y} * 65536;
  if (!m.full_range) {
    l = std::int64_t{y} * 76309 - 1220944;
    u = static_cast<int>((std::int64_t{u} * 74606) >> 16);
    v = static_cast<int>((std::int64_t{v} * 74606) >> 16);
  }
  const auto clamp = [](std::int64_t x) { return static_cast<std::uint8_t>(std::clamp<std::int64_t>(x, 0, 255)); };
  out[0] = clamp((l + std::int64_t{m.cr_r} * v + 32768) >> 16);
  out[1] = clamp((l + 32768 - (std::int64_t{m.cb_g} * u + std::int64_t{m.cr_g} * v)) >> 16);
  out[2] = clamp((l + std::int64_t{m.cb_b} * u + 32768) >> 16);
  out[3] = 255;
}

TEST(PlanarToRgba, EveryTripleOnEveryPathIsTheFormula) {
  struct Layout {
    std::uint64_t w, h, cw, sub_x;
  };
  // 4:4:4: y, u and v from the bits of the pixel's index; 4:2:2: u from the
  // column pair, v from the row, y from the column's parity and the row band.
  const Layout layouts[] = {{4096, 4096, 4096, 1}, {512, 32768, 256, 2}};
  std::vector<cv::Matrix> matrices;
  for (const std::uint8_t code : {1, 6})
    for (const bool full : {false, true}) matrices.push_back(cv::Matrix::for_code(code, 1080, full));
  matrices.push_back(cv::Matrix{5'000'000, -3'000'000, 4'500'000, 70'000, false});
  for (const Layout& l : layouts) {
    Buf y(l.w * l.h), cb(l.cw * l.h), cr(l.cw * l.h);
    for (std::uint64_t r = 0; r < l.h; ++r) {
      for (std::uint64_t x = 0; x < l.w; ++x) {
        const std::uint64_t i = r * l.w + x;
        y[i] = static_cast<std::uint8_t>(l.sub_x == 1 ? i : (x % 2) + 2 * (r / 256));
      }
      for (std::uint64_t x = 0; x < l.cw; ++x) {
        const std::uint64_t i = r * l.cw + x;
        cb[i] = static_cast<std::uint8_t>(l.sub_x == 1 ? i >> 8 : x);
        cr[i] = static_cast<std::uint8_t>(l.sub_x == 1 ? i >> 16 : r);
      }
    }
    const cv::YuvPlanes planes{y, cb, cr, l.w, l.h, l.w, l.cw, l.sub_x, 1};
    for (const cv::Matrix& m : matrices) {
      Buf expect(l.w * l.h * 4);
      for (std::uint64_t i = 0; i < l.w * l.h; ++i) {
        const std::uint64_t c = (i / l.w) * l.cw + (i % l.w) / l.sub_x;
        formula(y[i], cb[c], cr[c], m, expect.data() + 4 * i);
      }
      for (const auto path : {davud_video::SimdPath::kBaseline, davud_video::SimdPath::kAvx2})
        for (const auto rows : {cv::Rows::in_turn, cv::Rows::parallel}) {
          if (!davud_video::simd_path_available(path)) continue;
          const Buf got = cv::planar_to_rgba(planes, m, path, rows);
          ASSERT_EQ(got.size(), expect.size());
          std::uint64_t first_wrong = got.size();
          for (std::uint64_t i = 0; i < got.size() && first_wrong == got.size(); ++i)
            if (got[i] != expect[i]) first_wrong = i;
          EXPECT_EQ(first_wrong, got.size())
              << "sub_x " << l.sub_x << ", cr_r " << m.cr_r << ", full " << m.full_range << ", path "
              << static_cast<int>(path) << (rows == cv::Rows::parallel ? " in parallel" : "") << ": pixel "
              << first_wrong / 4;
        }
    }
  }
}

}  // namespace convert_test

namespace convert_test {

// Bytes of a fixed generator, one after another across every plane made
// from it: the pins below were recorded from these sequences.
struct Lcg {
  std::uint32_t state;
  std::uint8_t next() {
    state = state * 1664525u + 1013904223u;
    return static_cast<std::uint8_t>(state >> 24);
  }
};

// Luma, Cb and Cr planes filled in that order, each row `pad` bytes wider
// than its samples.
struct RandomPlanes {
  Buf y, cb, cr;
  std::uint64_t y_stride, c_stride;
};

RandomPlanes random_planes(Lcg& rng, std::uint64_t w, std::uint64_t h, std::uint64_t sx, std::uint64_t sy,
                           std::uint64_t pad) {
  const std::uint64_t cw = (w + sx - 1) / sx, ch = (h + sy - 1) / sy;
  RandomPlanes p{{}, {}, {}, w + pad, cw + pad};
  p.y.resize(p.y_stride * h);
  p.cb.resize(p.c_stride * ch);
  p.cr.resize(p.c_stride * ch);
  for (Buf* plane : {&p.y, &p.cb, &p.cr})
    for (auto& v : *plane) v = rng.next();
  return p;
}

// Coefficients too large for the 16-bit kernels, which take the 32-bit path.
cv::Matrix oversized_matrix(bool full) { return cv::Matrix{5'000'000, -3'000'000, 4'500'000, 70'000, full}; }

// FNV-1a over the bytes: a short fingerprint of a whole picture.
std::uint64_t fingerprint(const Buf& bytes) {
  std::uint64_t h = 14695981039346656037ull;
  for (const std::uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

// Fitted pictures (odd sizes, exact ratios of 1 to 4 and uneven ones,
// enlargements; 4:2:0, 4:2:2 and 4:4:4; both ranges; padded rows) keep the
// bytes recorded before the conversion was made faster, on every path, in
// turn and in parallel. The planes come from a fixed generator, so the
// recorded values do not depend on the standard library.
TEST(PlanarToRgbaScaled, FittedPicturesKeepTheirRecordedBytes) {
  // BT.709, BT.601, and coefficients too large for 16-bit lanes.
  enum class Coefficients { bt709, bt601, oversized };
  struct Case {
    std::uint64_t w, h, W, H, sx, sy, pad;
    bool full;
    Coefficients coefficients;
    std::uint64_t expect;
  };
  const Case cases[] = {
      {1920, 1080, 960, 540, 2, 2, 0, false, Coefficients::bt709, 14621884321976264341ull},
      {1921, 1081, 960, 540, 2, 2, 0, false, Coefficients::bt709, 10455475954898163520ull},
      {98, 54, 49, 27, 2, 2, 0, false, Coefficients::bt709, 16801278441332992730ull},
      {99, 57, 33, 19, 2, 2, 3, false, Coefficients::bt709, 4425114774898917873ull},
      {132, 76, 33, 19, 2, 2, 0, true, Coefficients::bt709, 14836736464930321337ull},
      {131, 75, 40, 23, 2, 2, 0, false, Coefficients::bt709, 10908753658735005300ull},
      {74, 41, 37, 41, 2, 2, 0, false, Coefficients::bt709, 4695691478889858161ull},
      {37, 21, 37, 21, 2, 2, 5, false, Coefficients::bt709, 6974982108682555750ull},
      {17, 9, 40, 25, 2, 2, 0, false, Coefficients::bt709, 6583857863203536425ull},
      {400, 200, 7, 5, 2, 2, 0, true, Coefficients::bt709, 11313739003842831411ull},
      {386, 218, 193, 109, 2, 1, 0, false, Coefficients::bt709, 15485398533813170049ull},
      {387, 219, 129, 73, 2, 1, 1, true, Coefficients::bt709, 4310527769912105103ull},
      {387, 219, 100, 61, 2, 1, 0, false, Coefficients::bt709, 15375649395243414648ull},
      {194, 110, 97, 55, 1, 1, 0, false, Coefficients::bt709, 7907429400997346236ull},
      {195, 111, 65, 37, 1, 1, 2, true, Coefficients::bt709, 15184197561175821347ull},
      {98, 54, 49, 27, 2, 2, 0, false, Coefficients::bt601, 6973924258572790912ull},
      {99, 57, 33, 19, 2, 1, 0, true, Coefficients::bt601, 15597682318735844410ull},
      {98, 54, 49, 27, 2, 2, 0, false, Coefficients::oversized, 14911070652319939760ull},
      {3840, 2160, 1280, 720, 2, 2, 0, false, Coefficients::bt709, 5095037120271115837ull},
      {3840, 2160, 1920, 1080, 2, 2, 0, false, Coefficients::bt709, 8888780410844507684ull},
      {3840, 2160, 960, 540, 2, 2, 0, true, Coefficients::bt709, 10846861287984379690ull},
  };
  Lcg rng{12345};
  for (const Case& c : cases) {
    const RandomPlanes p = random_planes(rng, c.w, c.h, c.sx, c.sy, c.pad);
    const cv::YuvPlanes planes{p.y, p.cb, p.cr, c.w, c.h, p.y_stride, p.c_stride, c.sx, c.sy};
    const auto m = c.coefficients == Coefficients::oversized
                       ? oversized_matrix(c.full)
                       : cv::Matrix::for_code(c.coefficients == Coefficients::bt709 ? 1 : 6,
                                              static_cast<std::uint32_t>(c.h), c.full);
    for (const auto path : {davud_video::SimdPath::kBaseline, davud_video::SimdPath::kAvx2}) {
      if (!davud_video::simd_path_available(path)) continue;
      for (const auto rows : {cv::Rows::in_turn, cv::Rows::parallel})
        EXPECT_EQ(fingerprint(cv::planar_to_rgba_scaled(planes, m, c.W, c.H, path, rows)), c.expect)
            << c.w << "x" << c.h << " to " << c.W << "x" << c.H << " subsampling " << c.sx << "x" << c.sy
            << (c.full ? " full" : " limited") << " coefficients " << static_cast<int>(c.coefficients) << " path "
            << static_cast<int>(path) << (rows == cv::Rows::parallel ? " in parallel" : "");
    }
  }
}

// Whole pictures (odd sizes, padded rows, planes shorter than the picture;
// 4:2:0, 4:2:2 and 4:4:4; both ranges) keep the bytes recorded before the
// conversion was made faster, on every path, in turn and in parallel.
TEST(PlanarToRgba, WholePicturesKeepTheirRecordedBytes) {
  struct Case {
    std::uint64_t w, h, sx, sy, pad;
    bool full, short_planes, oversized;
    std::uint64_t expect;
  };
  const Case cases[] = {
      {1920, 1080, 2, 2, 0, false, false, false, 5288627548153548840ull},
      {67, 35, 2, 2, 3, false, false, false, 14541485493170241700ull},
      {97, 41, 2, 2, 0, true, false, false, 10903708214299818170ull},
      {33, 17, 2, 2, 0, false, true, false, 8958758827611907410ull},
      {99, 23, 2, 1, 1, false, false, false, 8966571304234311699ull},
      {65, 19, 1, 1, 0, true, false, false, 11761922338532116110ull},
      {50, 12, 3, 2, 0, false, false, false, 7253792771203626432ull},
      {70, 13, 2, 2, 0, false, false, true, 17772616687923542893ull},
  };
  Lcg rng{777};
  for (const Case& c : cases) {
    RandomPlanes p = random_planes(rng, c.w, c.h, c.sx, c.sy, c.pad);
    if (c.short_planes) {
      p.y.resize(p.y.size() * 2 / 3);
      p.cb.resize(p.cb.size() / 2);
    }
    const cv::YuvPlanes planes{p.y, p.cb, p.cr, c.w, c.h, p.y_stride, p.c_stride, c.sx, c.sy};
    const auto m = c.oversized ? oversized_matrix(c.full)
                               : cv::Matrix::for_code(1, static_cast<std::uint32_t>(c.h), c.full);
    for (const auto path : {davud_video::SimdPath::kBaseline, davud_video::SimdPath::kAvx2}) {
      if (!davud_video::simd_path_available(path)) continue;
      for (const auto rows : {cv::Rows::in_turn, cv::Rows::parallel})
        EXPECT_EQ(fingerprint(cv::planar_to_rgba(planes, m, path, rows)), c.expect)
            << c.w << "x" << c.h << " subsampling " << c.sx << "x" << c.sy << (c.full ? " full" : " limited")
            << (c.short_planes ? " short planes" : "") << (c.oversized ? " oversized" : "") << " path "
            << static_cast<int>(path) << (rows == cv::Rows::parallel ? " in parallel" : "");
    }
  }
}

// One buffer kept across pictures of other sizes, subsamplings and kernels
// (larger, smaller, the same size; short planes; the 32-bit path) holds
// exactly what a fresh conversion of each gives: nothing of the picture
// before is left, on every path, in turn and in parallel.
TEST(PlanarToRgba, AKeptBufferHoldsWhatAFreshOneDoes) {
  struct Case {
    std::uint64_t w, h, sx, sy;
    bool short_planes, oversized;
  };
  const Case pictures[] = {
      {96, 40, 2, 2, false, false}, {37, 11, 2, 2, false, false}, {37, 11, 1, 1, false, true},
      {40, 96, 2, 1, false, false}, {50, 12, 3, 2, true, false},  {130, 33, 2, 2, false, false},
      {33, 130, 2, 2, true, true},  {1, 1, 2, 2, false, false},   {130, 33, 2, 2, false, false},
  };
  for (const auto path : {davud_video::SimdPath::kBaseline, davud_video::SimdPath::kAvx2}) {
    if (!davud_video::simd_path_available(path)) continue;
    for (const auto rows : {cv::Rows::in_turn, cv::Rows::parallel}) {
      Lcg rng{4242};
      Buf kept(100 * 100 * 4, 0xA5);  // stale bytes in a buffer larger than the first picture
      for (const Case& c : pictures) {
        RandomPlanes p = random_planes(rng, c.w, c.h, c.sx, c.sy, 0);
        if (c.short_planes) p.y.resize(p.y.size() / 2);
        const cv::YuvPlanes planes{p.y, p.cb, p.cr, c.w, c.h, p.y_stride, p.c_stride, c.sx, c.sy};
        const auto m = c.oversized ? oversized_matrix(false) : cv::Matrix::for_code(1, 1080, false);
        cv::planar_to_rgba_into(kept, planes, m, path, rows);
        EXPECT_TRUE(kept == cv::planar_to_rgba(planes, m, path, rows))
            << c.w << "x" << c.h << " subsampling " << c.sx << "x" << c.sy << " path " << static_cast<int>(path)
            << (rows == cv::Rows::parallel ? " in parallel" : "");
      }
      const Buf none;
      cv::planar_to_rgba_into(kept, {none, none, none, 0, 3, 0, 0, 2, 2}, cv::Matrix{}, path, rows);
      EXPECT_TRUE(kept.empty());
    }
  }
}

// Every width from 1 to 100 (each tail the vector kernels leave to the
// pixel loop, and column pairs split at the right edge), one to four rows
// (a last row alone in its chroma row), padded and odd strides, 4:2:0, 4:2:2
// and 4:4:4, both ranges: the wide path gives the bytes the portable one
// does, and both are the formula, in turn and in parallel.
TEST(PlanarToRgba, EveryWidthAndEdgeOnEveryPathIsTheFormula) {
  struct Layout {
    std::uint64_t sx, sy;
  };
  const Layout layouts[] = {{2, 2}, {2, 1}, {1, 1}};
  const cv::Matrix matrices[] = {cv::Matrix::for_code(1, 1080, false), cv::Matrix::for_code(6, 480, true)};
  Lcg rng{9001};
  for (const Layout& l : layouts)
    for (std::uint64_t w = 1; w <= 100; ++w)
      for (std::uint64_t h = 1; h <= 4; ++h)
        for (const std::uint64_t pad : {0u, 3u})
          for (const cv::Matrix& m : matrices) {
            const RandomPlanes p = random_planes(rng, w, h, l.sx, l.sy, pad);
            const cv::YuvPlanes planes{p.y, p.cb, p.cr, w, h, p.y_stride, p.c_stride, l.sx, l.sy};
            Buf expect(w * h * 4);
            for (std::uint64_t r = 0; r < h; ++r)
              for (std::uint64_t x = 0; x < w; ++x) {
                const std::uint64_t c = (r / l.sy) * p.c_stride + x / l.sx;
                formula(p.y[r * p.y_stride + x], p.cb[c], p.cr[c], m, expect.data() + 4 * (r * w + x));
              }
            for (const auto path : {davud_video::SimdPath::kBaseline, davud_video::SimdPath::kAvx2}) {
              if (!davud_video::simd_path_available(path)) continue;
              for (const auto rows : {cv::Rows::in_turn, cv::Rows::parallel}) {
                const Buf got = cv::planar_to_rgba(planes, m, path, rows);
                ASSERT_EQ(got.size(), expect.size());
                std::uint64_t first_wrong = got.size();
                for (std::uint64_t i = 0; i < got.size() && first_wrong == got.size(); ++i)
                  if (got[i] != expect[i]) first_wrong = i;
                ASSERT_EQ(first_wrong, got.size())
                    << w << "x" << h << " subsampling " << l.sx << "x" << l.sy << " pad " << pad << " full "
                    << m.full_range << " path " << static_cast<int>(path)
                    << (rows == cv::Rows::parallel ? " in parallel" : "") << ": pixel " << first_wrong / 4;
              }
            }
          }
}

}  // namespace convert_test
