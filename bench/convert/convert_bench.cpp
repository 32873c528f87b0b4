// Y'CbCr 4:2:0 to RGBA with a reduction to the size a viewer shows, ours on
// the baseline and the widest instruction set next to swscale in the same
// run. Both convert with BT.709 limited-range coefficients into full-range
// RGBA; swscale reduces with its area filter (the nearest to our sampled
// box) and with point sampling.

#include <benchmark/benchmark.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <vector>

#include "davud/video/convert.h"

namespace {

struct Size {
  int src_w, src_h, dst_w, dst_h;
};

constexpr Size kSizes[] = {{1920, 1080, 960, 540}, {3840, 2160, 1920, 1080}, {3840, 2160, 1280, 720}};

// A picture with detail in every plane, the same for every run.
struct Planes {
  int w, h;
  std::vector<std::uint8_t> y, cb, cr;
  Planes(int width, int height)
      : w(width), h(height), y(std::size_t(w) * h), cb(std::size_t(w / 2) * (h / 2)), cr(cb.size()) {
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) y[std::size_t(r) * w + c] = static_cast<std::uint8_t>(16 + (c * 7 + r * 3) % 220);
    for (std::size_t i = 0; i < cb.size(); ++i) {
      cb[i] = static_cast<std::uint8_t>(64 + (i * 5) % 128);
      cr[i] = static_cast<std::uint8_t>(192 - (i * 3) % 128);
    }
  }
};

davud_video::SimdPath path_of(int arg) {
  return arg == 0 ? davud_video::SimdPath::kBaseline : davud_video::SimdPath::kAvx2;
}

void ours(benchmark::State& state) {
  const Size s = kSizes[state.range(0)];
  const auto path = path_of(static_cast<int>(state.range(1)));
  if (!davud_video::simd_path_available(path)) return state.SkipWithError("instruction set not available");
  const Planes p(s.src_w, s.src_h);
  const auto matrix = davud_video::convert::Matrix::for_code(1, s.src_h, false);
  const davud_video::convert::YuvPlanes planes{p.y, p.cb, p.cr, std::uint64_t(p.w), std::uint64_t(p.h),
                                               std::uint64_t(p.w), std::uint64_t(p.w / 2), 2, 2};
  for (auto _ : state) {
    auto rgba = davud_video::convert::planar_to_rgba_scaled(planes, matrix, s.dst_w, s.dst_h, path);
    benchmark::DoNotOptimize(rgba.data());
  }
  state.SetLabel(std::to_string(s.src_h) + "p to " + std::to_string(s.dst_h) + "p, " +
                 (state.range(1) == 0 ? "baseline" : "avx2"));
}

// The whole picture converted, then reduced: what a caller without the
// fused pass does.
void ours_convert_then_scale(benchmark::State& state) {
  const Size s = kSizes[state.range(0)];
  const Planes p(s.src_w, s.src_h);
  const auto matrix = davud_video::convert::Matrix::for_code(1, s.src_h, false);
  const davud_video::convert::YuvPlanes planes{p.y, p.cb, p.cr, std::uint64_t(p.w), std::uint64_t(p.h),
                                               std::uint64_t(p.w), std::uint64_t(p.w / 2), 2, 2};
  for (auto _ : state) {
    auto full = davud_video::convert::planar_to_rgba(planes, matrix);
    auto rgba = davud_video::convert::scale_rgba(full, p.w, p.h, s.dst_w, s.dst_h);
    benchmark::DoNotOptimize(rgba.data());
  }
  state.SetLabel(std::to_string(s.src_h) + "p to " + std::to_string(s.dst_h) + "p");
}

void swscale(benchmark::State& state) {
  const Size s = kSizes[state.range(0)];
  const int flags = static_cast<int>(state.range(1));
  const Planes p(s.src_w, s.src_h);
  SwsContext* ctx = sws_getContext(p.w, p.h, AV_PIX_FMT_YUV420P, s.dst_w, s.dst_h, AV_PIX_FMT_RGBA, flags, nullptr,
                                   nullptr, nullptr);
  const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
  sws_setColorspaceDetails(ctx, bt709, 0, bt709, 1, 0, 1 << 16, 1 << 16);
  const std::uint8_t* src[3] = {p.y.data(), p.cb.data(), p.cr.data()};
  const int src_stride[3] = {p.w, p.w / 2, p.w / 2};
  for (auto _ : state) {
    // A new picture each time, as ours makes.
    std::vector<std::uint8_t> rgba(std::size_t(s.dst_w) * s.dst_h * 4);
    std::uint8_t* dst[1] = {rgba.data()};
    const int dst_stride[1] = {s.dst_w * 4};
    sws_scale(ctx, src, src_stride, 0, p.h, dst, dst_stride);
    benchmark::DoNotOptimize(rgba.data());
  }
  sws_freeContext(ctx);
  state.SetLabel(std::to_string(s.src_h) + "p to " + std::to_string(s.dst_h) + "p, " +
                 (flags == SWS_AREA ? "area" : "point"));
}

}  // namespace

BENCHMARK(ours)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(ours_convert_then_scale)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(swscale)->ArgsProduct({{0, 1, 2}, {SWS_AREA, SWS_POINT}})->Unit(benchmark::kMillisecond);
