// Throughput of the seven-band equaliser and the compressor per 512-frame
// stereo block, against the named peer: a plain direct-form I biquad cascade
// of the same nine stages with no guards, no flushing and no smoothing.
// BM_Eq7SessionBands and BM_CompressorSession are the inserts of the mix
// benchmarks' sessions (three shaping bands; threshold -24 dB, ratio 4, no
// look-ahead), the compressor always above its threshold.
// BM_Eq7SessionGlide is the equaliser of those sessions as their settings
// first arrive: the 25 blocks in which its three bands glide there from
// their defaults, designed anew every 32 frames (what sets the live block's
// worst case). BM_CompressorSessionLiveBlocks takes the session's
// compressor through the same frames in blocks of 64. BM_Eq7Pair is two of
// the session's equalisers, through one pass and one after the other, in
// live blocks of 64 frames and in the offline render's blocks.
// BM_CompressorSessionPair* take two of the session's compressors through
// one pass (process_pair) in blocks of the given frames or in live blocks
// of 64 over 512, beside BM_CompressorSessionTwice*, the same two one
// after the other; both count the frames of the two.
// BM_CompressorSessionPairOnPath takes the pair at 512 frames on each build
// of the compressor's chunk passes.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "davud/dsp/biquad.h"
#include "davud/dsp/plugins/dynamics.h"
#include "davud/dsp/plugins/eq.h"

namespace dsp_bench_detail {

constexpr std::size_t kBlock = 512;
constexpr float kBenchRate = 48000.0f;

// The block's input, made once: refilling copies it (the thousand sines
// of making it were most of a timed block).
struct Stereo {
  std::vector<float> left, right;
  std::vector<float> source_left, source_right;
  std::array<std::span<float>, 2> spans;
  explicit Stereo(std::size_t frames = kBlock, float pitch = 1.0f)
      : left(frames), right(frames), source_left(frames), source_right(frames),
        spans{std::span<float>(left), std::span<float>(right)} {
    for (std::size_t i = 0; i < frames; ++i) {
      source_left[i] = 0.5f * std::sin(0.031f * pitch * static_cast<float>(i));
      source_right[i] = 0.5f * std::sin(0.017f * pitch * static_cast<float>(i));
    }
    refill();
  }
  void refill() {
    std::copy(source_left.begin(), source_left.end(), left.begin());
    std::copy(source_right.begin(), source_right.end(), right.begin());
  }
};

// Every stage of the equaliser in use.
const std::pair<const char*, float> kSettings[] = {
    {"hpf_on", 1},         {"hpf_freq", 40},       {"hpf_slope", 3},      {"low_shelf_gain", 3}, {"low_mid_gain", -4},
    {"mid_gain", 2},       {"high_mid_gain", 3},   {"high_shelf_gain", -2}, {"lpf_on", 1},       {"lpf_freq", 14000},
    {"lpf_slope", 3}};

void use_every_stage(davud_dsp::plugins::eq::Eq7& eq) {
  eq.prepare(kBenchRate, kBlock, 2);
  for (const auto& [id, value] : kSettings) eq.set_param(id, value);
  eq.reset();
}

// The three bands of the bench session's equalisers.
void use_session_bands(davud_dsp::plugins::eq::Eq7& eq) {
  eq.prepare(kBenchRate, kBlock, 2);
  eq.set_param("low_shelf_gain", 3);
  eq.set_param("mid_gain", -2);
  eq.set_param("high_shelf_gain", 1.5f);
  eq.reset();
}

std::array<davud_dsp::Coeffs, 9> bench_coeffs() {
  davud_dsp::plugins::eq::Eq7 eq;
  use_every_stage(eq);
  return eq.coeffs();
}

// Times the processor on one freshly filled stereo block per iteration,
// after `step` (a parameter move, say) in each.
template <class Processor, class Step = void (*)()>
void time_blocks(benchmark::State& state, Processor& processor, Step step = [] {}) {
  Stereo audio;
  for (auto _ : state) {
    step();
    audio.refill();
    processor.process(audio.spans, kBlock);
    benchmark::DoNotOptimize(audio.left.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBlock));
}

// The peer: direct form I, nine stages, per channel.
void BM_PlainBiquadCascade(benchmark::State& state) {
  const auto coeffs = bench_coeffs();
  struct Df1 {
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  };
  std::array<std::array<Df1, 9>, 2> memory{};
  Stereo audio;
  for (auto _ : state) {
    audio.refill();
    for (std::size_t ch = 0; ch < 2; ++ch) {
      float* samples = audio.spans[ch].data();
      auto& stages = memory[ch];
      for (std::size_t i = 0; i < kBlock; ++i) {
        float x = samples[i];
        for (std::size_t s = 0; s < 9; ++s) {
          const auto& k = coeffs[s];
          Df1& m = stages[s];
          const float y = k.b0 * x + k.b1 * m.x1 + k.b2 * m.x2 - k.a1 * m.y1 - k.a2 * m.y2;
          m.x2 = m.x1, m.x1 = x, m.y2 = m.y1, m.y1 = y;
          x = y;
        }
        samples[i] = x;
      }
    }
    benchmark::DoNotOptimize(audio.left.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBlock));
}
BENCHMARK(BM_PlainBiquadCascade);

void BM_Eq7Static(benchmark::State& state) {
  davud_dsp::plugins::eq::Eq7 eq;
  use_every_stage(eq);
  time_blocks(state, eq);
}
BENCHMARK(BM_Eq7Static);

// BM_Eq7Static and BM_Eq7SessionBands on one kernel path (the argument: 1
// plain, 2 AVX2, 3 AVX-512), for comparing the paths of one build and a
// path between builds.
void BM_Eq7OnPath(benchmark::State& state) {
  using davud_dsp::plugins::eq::KernelPath;
  const auto path = static_cast<KernelPath>(state.range(0));
  if (!davud_dsp::plugins::eq::kernel_path_available(path)) {
    state.SkipWithError("this processor lacks the path");
    return;
  }
  davud_dsp::plugins::eq::Eq7 eq;
  eq.use_kernel_path(path);
  if (state.range(1) == 0) {
    use_every_stage(eq);
  } else {
    use_session_bands(eq);
  }
  time_blocks(state, eq);
}
BENCHMARK(BM_Eq7OnPath)->ArgNames({"path", "session"})->ArgsProduct({{1, 2, 3}, {0, 1}});

// A knob moving every block: the design runs once per 32 frames.
void BM_Eq7Gliding(benchmark::State& state) {
  davud_dsp::plugins::eq::Eq7 eq;
  use_every_stage(eq);
  float freq = 500.0f;
  time_blocks(state, eq, [&] {
    freq = freq > 4000.0f ? 500.0f : freq * 1.05f;
    eq.set_param("mid_freq", freq);
  });
}
BENCHMARK(BM_Eq7Gliding);

void BM_Compressor(benchmark::State& state) {
  davud_dsp::plugins::dynamics::Compressor comp;
  comp.prepare(kBenchRate, kBlock, 2);
  comp.set_param("threshold", -18);
  comp.set_param("lookahead", 3);
  comp.set_param("sc_hpf_on", static_cast<float>(state.range(0)));
  comp.reset();
  time_blocks(state, comp);
}
BENCHMARK(BM_Compressor)->Arg(0)->Arg(1);

void BM_Eq7SessionBands(benchmark::State& state) {
  davud_dsp::plugins::eq::Eq7 eq;
  use_session_bands(eq);
  time_blocks(state, eq);
}
BENCHMARK(BM_Eq7SessionBands);

// Times two equalisers on blocks of `frames` (the mix's two strips at one
// insert): through one process_pair call (paired), or a process call each,
// the figure a pair is measured against.
void time_pair(benchmark::State& state, davud_dsp::plugins::eq::Eq7& first, davud_dsp::plugins::eq::Eq7& second,
               std::size_t frames, bool paired) {
  Stereo one(frames), two(frames, 1.3f);
  for (auto _ : state) {
    one.refill();
    two.refill();
    if (!paired || !first.process_pair(second, one.spans, two.spans, frames)) {
      if (paired) {
        state.SkipWithError("the pair was refused");
        break;
      }
      first.process(one.spans, frames);
      second.process(two.spans, frames);
    }
    benchmark::DoNotOptimize(one.left.data());
    benchmark::DoNotOptimize(two.left.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 2 * frames));
}

// Two session equalisers, paired 1 or one after the other (paired 0).
void BM_Eq7Pair(benchmark::State& state) {
  davud_dsp::plugins::eq::Eq7 first, second;
  use_session_bands(first);
  use_session_bands(second);
  time_pair(state, first, second, static_cast<std::size_t>(state.range(0)), state.range(1) != 0);
}
BENCHMARK(BM_Eq7Pair)->ArgNames({"frames", "paired"})->ArgsProduct({{64, 512, 1024}, {0, 1}});

// Four session equalisers on blocks of `frames` (four strips at one
// insert): through one process_four call (group 4) or two process_pair
// calls (group 2), as the mix takes four strips or two at a time.
void BM_Eq7Four(benchmark::State& state) {
  const auto frames = static_cast<std::size_t>(state.range(0));
  std::array<davud_dsp::plugins::eq::Eq7, 4> eqs;
  std::vector<Stereo> audio;
  audio.reserve(eqs.size());
  for (std::size_t i = 0; i < eqs.size(); ++i) {
    use_session_bands(eqs[i]);
    audio.emplace_back(frames, 1.0f + 0.1f * static_cast<float>(i));
  }
  std::array<davud_dsp::Plugin*, 3> twins = {&eqs[1], &eqs[2], &eqs[3]};
  for (auto _ : state) {
    for (Stereo& one : audio) one.refill();
    const std::array<davud_dsp::Channels, 4> channels = {audio[0].spans, audio[1].spans, audio[2].spans,
                                                         audio[3].spans};
    const bool taken = state.range(1) == 4 ? eqs[0].process_four(twins, channels, frames)
                                           : eqs[0].process_pair(eqs[1], channels[0], channels[1], frames) &&
                                                 eqs[2].process_pair(eqs[3], channels[2], channels[3], frames);
    if (!taken) {
      state.SkipWithError("the group was refused");
      break;
    }
    for (Stereo& one : audio) benchmark::DoNotOptimize(one.left.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 4 * frames));
}
BENCHMARK(BM_Eq7Four)->ArgNames({"frames", "group"})->ArgsProduct({{64, 512, 1024}, {2, 4}});

// The first `count` of the shaping bands (no pass filter).
void use_shaping_bands(davud_dsp::plugins::eq::Eq7& eq, std::size_t count) {
  eq.prepare(kBenchRate, kBlock, 2);
  const char* const ids[] = {"mid_gain", "low_shelf_gain", "high_mid_gain", "low_mid_gain", "high_shelf_gain"};
  for (std::size_t i = 0; i < count && i < std::size(ids); ++i) eq.set_param(ids[i], i == 0 ? 4.0f : 3.0f);
  eq.reset();
}

// BM_Eq7Pair on one kernel path (as BM_Eq7OnPath) at 512 frames, for each
// shape of the passes: every stage in use (bands 0), the session's three
// bands (1), one band (2), the five shaping bands (3), two (4) and four
// (5) of them.
void BM_Eq7PairOnPath(benchmark::State& state) {
  using davud_dsp::plugins::eq::KernelPath;
  const auto path = static_cast<KernelPath>(state.range(0));
  if (!davud_dsp::plugins::eq::kernel_path_available(path)) {
    state.SkipWithError("this processor lacks the path");
    return;
  }
  davud_dsp::plugins::eq::Eq7 first, second;
  for (davud_dsp::plugins::eq::Eq7* eq : {&first, &second}) {
    eq->use_kernel_path(path);
    switch (state.range(1)) {
      case 0: use_every_stage(*eq); break;
      case 1: use_session_bands(*eq); break;
      case 2: use_shaping_bands(*eq, 1); break;
      case 3: use_shaping_bands(*eq, 5); break;
      case 4: use_shaping_bands(*eq, 2); break;
      default: use_shaping_bands(*eq, 4); break;
    }
  }
  time_pair(state, first, second, kBlock, state.range(2) != 0);
}
BENCHMARK(BM_Eq7PairOnPath)->ArgNames({"path", "bands", "paired"})->ArgsProduct({{2, 3}, {0, 1, 2, 3, 4, 5}, {0, 1}});

void BM_Eq7SessionGlide(benchmark::State& state) {
  davud_dsp::plugins::eq::Eq7 eq;
  eq.prepare(kBenchRate, kBlock, 2);
  Stereo audio;
  for (auto _ : state) {
    state.PauseTiming();
    for (const char* id : {"low_shelf_gain", "mid_gain", "high_shelf_gain"}) eq.set_param(id, 0);
    eq.reset();
    state.ResumeTiming();
    eq.set_param("low_shelf_gain", 3);
    eq.set_param("mid_gain", -2);
    eq.set_param("high_shelf_gain", 1.5f);
    for (int block = 0; block < 25; ++block) {
      audio.refill();
      eq.process(audio.spans, kBlock);
      benchmark::DoNotOptimize(audio.left.data());
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 25 * kBlock));
}
BENCHMARK(BM_Eq7SessionGlide);

// The bench session's compressor: -24 dB threshold, ratio 4, stereo.
void set_up_session_compressor(davud_dsp::plugins::dynamics::Compressor& comp) {
  comp.prepare(kBenchRate, kBlock, 2);
  comp.set_param("threshold", -24);
  comp.set_param("ratio", 4);
  comp.reset();
}

void BM_CompressorSession(benchmark::State& state) {
  davud_dsp::plugins::dynamics::Compressor comp;
  set_up_session_compressor(comp);
  time_blocks(state, comp);
}
BENCHMARK(BM_CompressorSession);

// The same compressor over the same 512 frames in the live engine's
// smallest blocks, eight of 64: what a block's own set-up costs.
void BM_CompressorSessionLiveBlocks(benchmark::State& state) {
  davud_dsp::plugins::dynamics::Compressor comp;
  set_up_session_compressor(comp);
  constexpr std::size_t kLiveBlock = 64;
  Stereo audio;
  for (auto _ : state) {
    audio.refill();
    for (std::size_t start = 0; start < kBlock; start += kLiveBlock) {
      const std::array<std::span<float>, 2> spans = {audio.spans[0].subspan(start, kLiveBlock),
                                                     audio.spans[1].subspan(start, kLiveBlock)};
      comp.process(spans, kLiveBlock);
    }
    benchmark::DoNotOptimize(audio.left.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBlock));
}
BENCHMARK(BM_CompressorSessionLiveBlocks);

// Two session compressors, each with its own stereo block of `frames`, in
// blocks of `block` frames: one after the other, or through one pass.
template <bool Paired>
void time_session_twins(benchmark::State& state, std::size_t frames, std::size_t block) {
  davud_dsp::plugins::dynamics::Compressor first;
  davud_dsp::plugins::dynamics::Compressor second;
  set_up_session_compressor(first);
  set_up_session_compressor(second);
  Stereo a(frames);
  Stereo b(frames);
  for (auto _ : state) {
    a.refill();
    b.refill();
    for (std::size_t start = 0; start < frames; start += block) {
      const std::array<std::span<float>, 2> spans_a = {a.spans[0].subspan(start, block), a.spans[1].subspan(start, block)};
      const std::array<std::span<float>, 2> spans_b = {b.spans[0].subspan(start, block), b.spans[1].subspan(start, block)};
      if constexpr (Paired) {
        if (!first.process_pair(second, spans_a, spans_b, block)) state.SkipWithError("the pair was refused");
      } else {
        first.process(spans_a, block);
        second.process(spans_b, block);
      }
    }
    benchmark::DoNotOptimize(a.left.data());
    benchmark::DoNotOptimize(b.left.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 2 * frames));
}

void BM_CompressorSessionTwice(benchmark::State& state) {
  const auto frames = static_cast<std::size_t>(state.range(0));
  time_session_twins<false>(state, frames, frames);
}
BENCHMARK(BM_CompressorSessionTwice)->Arg(512)->Arg(1024);

void BM_CompressorSessionPair(benchmark::State& state) {
  const auto frames = static_cast<std::size_t>(state.range(0));
  time_session_twins<true>(state, frames, frames);
}
BENCHMARK(BM_CompressorSessionPair)->Arg(512)->Arg(1024);

// BM_CompressorSessionPair/512 with the chunk passes on one path: the
// baseline (0), AVX2 (1) or AVX-512 (2).
void BM_CompressorSessionPairOnPath(benchmark::State& state) {
  const auto path = static_cast<davud_dsp::plugins::dynamics::ChunkPath>(state.range(0));
  if (!davud_dsp::plugins::dynamics::chunk_path_available(path)) {
    state.SkipWithError("this processor lacks the path");
    return;
  }
  davud_dsp::plugins::dynamics::Compressor first;
  davud_dsp::plugins::dynamics::Compressor second;
  for (davud_dsp::plugins::dynamics::Compressor* comp : {&first, &second}) {
    set_up_session_compressor(*comp);
    comp->use_chunk_path(path);
  }
  Stereo a(kBlock), b(kBlock, 1.3f);
  for (auto _ : state) {
    a.refill();
    b.refill();
    if (!first.process_pair(second, a.spans, b.spans, kBlock)) state.SkipWithError("the pair was refused");
    benchmark::DoNotOptimize(a.left.data());
    benchmark::DoNotOptimize(b.left.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 2 * kBlock));
}
BENCHMARK(BM_CompressorSessionPairOnPath)->DenseRange(0, 2);

void BM_CompressorSessionTwiceLiveBlocks(benchmark::State& state) { time_session_twins<false>(state, kBlock, 64); }
BENCHMARK(BM_CompressorSessionTwiceLiveBlocks);

void BM_CompressorSessionPairLiveBlocks(benchmark::State& state) { time_session_twins<true>(state, kBlock, 64); }
BENCHMARK(BM_CompressorSessionPairLiveBlocks);

}  // namespace dsp_bench_detail
