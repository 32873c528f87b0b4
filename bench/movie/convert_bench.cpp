// 4K Y'CbCr 4:2:0 to RGBA, and a 4K thumbnail of 320 × 180, each next to
// ffmpeg's swscale doing the same conversion or reduction.

#include <benchmark/benchmark.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <vector>

#include "davud/video/convert.h"

namespace movie_convert_bench_detail {

constexpr int kW = 3840;
constexpr int kH = 2160;

// One 4:2:0 picture: chroma is halved both ways, so each chroma plane has a quarter of the luma
// samples, 2,073,600 against 8,294,400.
struct Planes {
  std::vector<std::uint8_t> y = std::vector<std::uint8_t>(kW * kH), cb = std::vector<std::uint8_t>(kW * kH / 4),
                            cr = std::vector<std::uint8_t>(kW * kH / 4);
  Planes() {
    // The remainder runs from 0 to 219, which keeps luma within 16 to 235, the limited video
    // range. As 7 and 220 share no factor, all 220 levels come up before the pattern repeats.
    for (std::size_t i = 0; i < y.size(); ++i) y[i] = static_cast<std::uint8_t>(16 + (i * 7) % 220);
    for (std::size_t i = 0; i < cb.size(); ++i) {
      // Cb climbs from 64 to 191 while Cr falls from 192 to 65, so the colour changes from sample
      // to sample and the picture is never flat.
      cb[i] = static_cast<std::uint8_t>(64 + i % 128);
      cr[i] = static_cast<std::uint8_t>(192 - i % 128);
    }
  }
};

void BM_planar_to_rgba_4k(benchmark::State& state) {
  const Planes p;
  // Made before the loop, so its cost stays out of the timings.
  const auto matrix = davud_video::convert::Matrix::for_code(1, kH, false);
  for (auto _ : state) {
    // The result lives for one pass only, so making and releasing it is part of the measured time.
    auto rgba = davud_video::convert::planar_to_rgba({p.y, p.cb, p.cr, kW, kH, kW, kW / 2, 2, 2}, matrix);
    benchmark::DoNotOptimize(rgba.data());
  }
}

// Into one buffer kept from picture to picture, as swscale's below.
void BM_planar_to_rgba_4k_kept(benchmark::State& state) {
  const Planes p;
  const auto matrix = davud_video::convert::Matrix::for_code(1, kH, false);
  std::vector<std::uint8_t> rgba;
  for (auto _ : state) {
    davud_video::convert::planar_to_rgba_into(rgba, {p.y, p.cb, p.cr, kW, kH, kW, kW / 2, 2, 2}, matrix);
    benchmark::DoNotOptimize(rgba.data());
  }
}

void BM_swscale_yuv420p_to_rgba_4k(benchmark::State& state) {
  const Planes p;
  // Input and output have the same size, so swscale only changes the format. The context is set up
  // once, outside the timed loop.
  SwsContext* ctx = sws_getContext(kW, kH, AV_PIX_FMT_YUV420P, kW, kH, AV_PIX_FMT_RGBA, SWS_POINT, nullptr, nullptr, nullptr);
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kW) * kH * 4);
  const std::uint8_t* src[3] = {p.y.data(), p.cb.data(), p.cr.data()};
  // Strides count bytes per row: 3,840 for luma and 1,920 for each chroma plane.
  const int src_stride[3] = {kW, kW / 2, kW / 2};
  std::uint8_t* dst[1] = {rgba.data()};
  const int dst_stride[1] = {kW * 4};
  for (auto _ : state) {
    sws_scale(ctx, src, src_stride, 0, kH, dst, dst_stride);
    benchmark::DoNotOptimize(rgba.data());
  }
  sws_freeContext(ctx);
}

void BM_thumbnail_4k(benchmark::State& state) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kW) * kH * 4, 128);
  for (auto _ : state) {
    // The reduction is 12 to 1 both ways (3840 / 320 and 2160 / 180), so one thumbnail pixel
    // stands for 144 source pixels.
    auto thumb = davud_video::convert::scale_rgba(rgba, kW, kH, 320, 180);
    benchmark::DoNotOptimize(thumb.data());
  }
}

void BM_swscale_thumbnail_4k(benchmark::State& state) {
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kW) * kH * 4, 128);
  std::vector<std::uint8_t> thumb(320 * 180 * 4);
  // The scaling flag comes from the registered argument, so one function measures several swscale
  // algorithms.
  SwsContext* ctx = sws_getContext(kW, kH, AV_PIX_FMT_RGBA, 320, 180, AV_PIX_FMT_RGBA, static_cast<int>(state.range(0)),
                                   nullptr, nullptr, nullptr);
  const std::uint8_t* src[1] = {rgba.data()};
  const int src_stride[1] = {kW * 4};
  std::uint8_t* dst[1] = {thumb.data()};
  const int dst_stride[1] = {320 * 4};
  for (auto _ : state) {
    sws_scale(ctx, src, src_stride, 0, kH, dst, dst_stride);
    benchmark::DoNotOptimize(thumb.data());
  }
  sws_freeContext(ctx);
}

}  // namespace movie_convert_bench_detail
using namespace movie_convert_bench_detail;

BENCHMARK(BM_planar_to_rgba_4k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_planar_to_rgba_4k_kept)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_swscale_yuv420p_to_rgba_4k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_thumbnail_4k)->Unit(benchmark::kMicrosecond);
// Runs twice, once for each flag; the flag's number appears in the reported name.
BENCHMARK(BM_swscale_thumbnail_4k)->Arg(SWS_FAST_BILINEAR)->Arg(SWS_AREA)->Unit(benchmark::kMicrosecond);
