// Applying a panning matrix per block, against the peer: a plain dense
// 16 × 16 matrix mix that visits every entry.

#include <benchmark/benchmark.h>

#include <span>
#include <vector>

#include "davud/mix/pan.h"

namespace pan_bench_detail {

using namespace davud_mix::pan;
using Kind = ChannelFormat::Kind;

constexpr std::size_t kFrames = 512;

struct Bufs {
  std::vector<std::vector<float>> data;
  std::vector<std::span<float>> spans;
  // The spans point into the vectors of `data`, so `data` must not be resized afterwards, and a
  // copy of a Bufs would still view the original's samples.
  explicit Bufs(std::size_t channels) : data(channels, std::vector<float>(kFrames, 0.25F)) {
    for (auto& c : data) spans.emplace_back(c);
  }
};

PanMatrix five_one_to_stereo() {
  return build_matrix({ChannelFormat{Kind::Surround51, 0}, 6, ChannelFormat::stereo(), 2, {}});
}

void BM_ApplyMatrix(benchmark::State& state) {
  Bufs src(6), dst(2);
  // Built before the loop, so that only applying the matrix is timed, not building it.
  const PanMatrix m = five_one_to_stereo();
  for (auto _ : state) {
    apply_matrix(src.spans, 6, kFrames, dst.spans, 2, m, 0.5F);
    benchmark::DoNotOptimize(dst.data[0].data());
  }
}
BENCHMARK(BM_ApplyMatrix);

void BM_DenseMatrixPeer(benchmark::State& state) {
  Bufs src(6), dst(2);
  const PanMatrix m = five_one_to_stereo();
  for (auto _ : state) {
    for (std::size_t d = 0; d < 2; ++d) {
      for (std::size_t k = 0; k < kFrames; ++k) {
        float sum = 0.0F;
        // Takes in zero gains too: 6 sources by 2 outputs by 512 frames is 6144 products per
        // iteration.
        for (std::size_t s = 0; s < 6; ++s) sum += src.data[s][k] * 0.5F * m.gains[s][d];
        // `dst` isn't cleared between iterations, so sums carry over; a gain of 1 adds 0.25 * 0.5
        // = 0.125 each time.
        dst.data[d][k] += sum;
      }
    }
    benchmark::DoNotOptimize(dst.data[0].data());
  }
}
BENCHMARK(BM_DenseMatrixPeer);

void BM_BuildSurroundMatrix(benchmark::State& state) {
  SurroundPan s;
  s.x = 0.3F;
  s.divergence = 0.4F;
  for (auto _ : state) {
    // Built inside the loop because the build itself is what's timed; `s` is passed by address and
    // outlives every call.
    PanMatrix m = build_matrix({ChannelFormat::mono(), 1, ChannelFormat{Kind::Spatial714, 0}, 12, {0, 0, &s}});
    benchmark::DoNotOptimize(m);
  }
}
BENCHMARK(BM_BuildSurroundMatrix);

}  // namespace pan_bench_detail
