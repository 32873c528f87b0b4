// Y'CbCr 4:2:0 to RGBA with a reduction to the size a viewer shows, ours on
// the baseline and the widest instruction set next to swscale in the same
// run. Both convert with BT.709 limited-range coefficients into full-range
// RGBA; swscale reduces with its area filter (the nearest to our sampled
// box) and with point sampling.
//
// At full size, ours and swscale in interleaved pairs (see
// interleaved_pairs.h) on 1 and 4 threads (ours on the pool held to that
// many, swscale with that many slice threads), each writing over a buffer
// it keeps: ours_per_s and peer_per_s are pictures a second, ratio is ours
// over swscale's, medians pair by pair.

#include <benchmark/benchmark.h>

#include <tbb/task_arena.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <vector>

#include "davud/video/convert.h"
#include "davud_bench/interleaved_pairs.h"

namespace convert_bench_detail {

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

// Pictures a timed call converts, so that a call is long enough to time.
constexpr int kPicturesPerCall = 10;

void full_size(benchmark::State& state) {
  const int h = static_cast<int>(state.range(0));
  const int w = h * 16 / 9;
  const int threads = static_cast<int>(state.range(1));
  const Planes p(w, h);
  const auto matrix = davud_video::convert::Matrix::for_code(1, p.h, false);
  const davud_video::convert::YuvPlanes planes{p.y, p.cb, p.cr, std::uint64_t(p.w), std::uint64_t(p.h),
                                               std::uint64_t(p.w), std::uint64_t(p.w / 2), 2, 2};
  tbb::task_arena arena(threads);
  const auto rows = threads > 1 ? davud_video::convert::Rows::parallel : davud_video::convert::Rows::in_turn;
  std::vector<std::uint8_t> ours_out;

  SwsContext* ctx = sws_alloc_context();
  av_opt_set_int(ctx, "srcw", p.w, 0);
  av_opt_set_int(ctx, "srch", p.h, 0);
  av_opt_set_int(ctx, "src_format", AV_PIX_FMT_YUV420P, 0);
  av_opt_set_int(ctx, "dstw", p.w, 0);
  av_opt_set_int(ctx, "dsth", p.h, 0);
  av_opt_set_int(ctx, "dst_format", AV_PIX_FMT_RGBA, 0);
  av_opt_set_int(ctx, "sws_flags", SWS_POINT, 0);
  av_opt_set_int(ctx, "threads", threads, 0);
  if (sws_init_context(ctx, nullptr, nullptr) < 0) return state.SkipWithError("swscale would not start");
  const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
  sws_setColorspaceDetails(ctx, bt709, 0, bt709, 1, 0, 1 << 16, 1 << 16);
  std::vector<std::uint8_t> peer_out(std::size_t(p.w) * p.h * 4);
  AVFrame* src = av_frame_alloc();
  AVFrame* dst = av_frame_alloc();
  src->format = AV_PIX_FMT_YUV420P;
  src->width = p.w;
  src->height = p.h;
  src->data[0] = const_cast<std::uint8_t*>(p.y.data());
  src->data[1] = const_cast<std::uint8_t*>(p.cb.data());
  src->data[2] = const_cast<std::uint8_t*>(p.cr.data());
  src->linesize[0] = p.w;
  src->linesize[1] = src->linesize[2] = p.w / 2;
  dst->format = AV_PIX_FMT_RGBA;
  dst->width = p.w;
  dst->height = p.h;
  dst->data[0] = peer_out.data();
  dst->linesize[0] = p.w * 4;

  bool peer_failed = false;
  davud_bench::run_pairs(
      state, kPicturesPerCall,
      [&] {
        arena.execute([&] {
          for (int i = 0; i < kPicturesPerCall; ++i)
            davud_video::convert::planar_to_rgba_into(ours_out, planes, matrix, davud_video::best_simd_path(), rows);
        });
        benchmark::DoNotOptimize(ours_out.data());
      },
      [&] {
        for (int i = 0; i < kPicturesPerCall; ++i) peer_failed |= sws_scale_frame(ctx, dst, src) < 0;
        benchmark::DoNotOptimize(peer_out.data());
      });
  av_frame_free(&src);
  av_frame_free(&dst);
  sws_freeContext(ctx);
  if (peer_failed) state.SkipWithError("swscale failed");
  state.counters["threads"] = threads;
  state.SetLabel(std::to_string(h) + "p");
}

}  // namespace convert_bench_detail
using namespace convert_bench_detail;

BENCHMARK(full_size)->ArgsProduct({{1080, 2160}, {1, 4}})->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(ours)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(ours_convert_then_scale)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(swscale)->ArgsProduct({{0, 1, 2}, {SWS_AREA, SWS_POINT}})->Unit(benchmark::kMillisecond);
