// One stereo strip's block of 512 frames through a stage, against its peer
// in the same run:
//   BM_CompensationDelay  a delay line 240 samples long (the delay a 5 ms
//                         look-ahead elsewhere gives every other track)
//   BM_PlainCopy          the peer: the same samples copied once each way
//   BM_StretchedClip      a clip read at a stretch of 1.25 (between samples)
//   BM_StraightClip       the peer: the same clip read sample for sample
//   BM_StraightWovenClip  the same clip read from interleaved frames (a float
//                         copy read in place), against BM_StraightClip
//   BM_FaderMuteLane      the fader of a track with a mute lane (off here)
//   BM_Fader              the peer: the same fader without the lane
// Before and after a change:
//   bench/pair.py --cores 12 --runs 5 --filter 'Delay|Copy|Clip|Fader'
//       before=<old bench_mix_strip> after=build/release/bench/mix-strip/bench_mix_strip

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <span>
#include <vector>

#include "davud/mix/clip_render.h"
#include "davud/mix/delay_line.h"
#include "davud/mix/fader.h"
#include "davud/mix/strip.h"
#include "davud/model/clip.h"
#include "davud/model/session.h"
#include "davud/model/track.h"

namespace strip_stages_bench_detail {

constexpr std::size_t kFrames = 512;
constexpr std::size_t kSourceFrames = 96'000;

std::vector<float> tone(double step) {
  std::vector<float> v(kSourceFrames);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = 0.1F * static_cast<float>(std::sin(step * static_cast<double>(i)));
  return v;
}

// The block's position for iteration n: the strip plays on through the source.
std::int64_t position_of(std::size_t n) { return static_cast<std::int64_t>((n * kFrames) % (kSourceFrames / 2)); }

void BM_CompensationDelay(benchmark::State& state) {
  davud_mix::strip::DelayLine line;
  line.set(240, 2);
  std::vector<std::vector<float>> buffers = {tone(0.01), tone(0.013)};
  for (auto& b : buffers) b.resize(kFrames);
  for (auto _ : state) {
    line.process(buffers, 2, kFrames);
    benchmark::DoNotOptimize(buffers[0][0]);
  }
}
BENCHMARK(BM_CompensationDelay);

void BM_PlainCopy(benchmark::State& state) {
  std::vector<std::vector<float>> buffers = {tone(0.01), tone(0.013)};
  for (auto& b : buffers) b.resize(kFrames);
  std::vector<std::vector<float>> ring(2, std::vector<float>(kFrames));
  for (auto _ : state) {
    for (std::size_t c = 0; c < 2; ++c) {
      std::copy_n(buffers[c].begin(), kFrames, ring[c].begin());
      benchmark::ClobberMemory();
      std::copy_n(ring[c].begin(), kFrames, buffers[c].begin());
    }
    benchmark::DoNotOptimize(buffers[0][0]);
  }
}
BENCHMARK(BM_PlainCopy);

void clip_block(benchmark::State& state, double stretch, bool woven = false) {
  auto session = davud_model::session::Session::create("bench", 48'000);
  davud_audio_io::AudioBuffer audio;
  audio.sample_rate = 48'000;
  audio.channels = {tone(0.01), tone(0.013)};
  if (woven) {
    auto frames = std::make_shared<std::vector<float>>(2 * kSourceFrames);
    for (std::size_t i = 0; i < kSourceFrames; ++i) {
      (*frames)[2 * i] = audio.channels[0][i];
      (*frames)[2 * i + 1] = audio.channels[1][i];
    }
    std::vector<davud_audio_io::peaks::Peaks> peaks = {davud_audio_io::peaks::Peaks::build(audio.channels[0]),
                                                       davud_audio_io::peaks::Peaks::build(audio.channels[1])};
    const davud_audio_io::float_wav_index::Interleaved samples{frames->data(), 2, kSourceFrames};
    session.pool.insert(davud_model::SourceId{1}, std::make_shared<const davud_model::source::SourceAudio>(
                                                      std::shared_ptr<const void>(frames), samples, 48'000,
                                                      std::move(peaks)));
  } else {
    session.pool.insert(davud_model::SourceId{1},
                        std::make_shared<const davud_model::source::SourceAudio>(std::move(audio)));
  }
  auto clip = davud_model::clip::Clip::audio(davud_model::ClipId{1}, "c", davud_model::SourceId{1}, 0, 0,
                                             static_cast<std::int64_t>(kSourceFrames / 2));
  clip.stretch = stretch;
  std::vector<std::vector<float>> out(2, std::vector<float>(kFrames));
  std::array<std::span<float>, 2> views{std::span<float>(out[0]), std::span<float>(out[1])};
  std::size_t n = 0;
  for (auto _ : state) {
    for (auto& o : out) std::fill(o.begin(), o.end(), 0.0F);
    davud_mix::clips::render_clip(session, clip, position_of(n++), kFrames, views);
    benchmark::DoNotOptimize(out[0][0]);
  }
}

void BM_StretchedClip(benchmark::State& state) { clip_block(state, 1.25); }
BENCHMARK(BM_StretchedClip);

void BM_StraightClip(benchmark::State& state) { clip_block(state, 1.0); }
BENCHMARK(BM_StraightClip);

void BM_StraightWovenClip(benchmark::State& state) { clip_block(state, 1.0, true); }
BENCHMARK(BM_StraightWovenClip);

void fader_block(benchmark::State& state, bool mute_lane) {
  auto session = davud_model::session::Session::create("bench", 48'000);
  const auto id = session.add_track(davud_model::track::TrackKind::Audio, davud_model::mixer::ChannelFormat::stereo());
  auto& track = session.tracks.mut(*session.track_index(id));
  track.automation.push_back({davud_model::automation::AutoParam::volume(),
                              {{0, -12.0F, 0.0F}, {static_cast<std::int64_t>(kSourceFrames), 0.0F, 0.0F}},
                              true});
  if (mute_lane) {
    track.automation.push_back({davud_model::automation::AutoParam::mute(),
                                {{0, 0.0F, 0.0F}, {static_cast<std::int64_t>(kSourceFrames), 0.0F, 0.0F}},
                                true});
  }
  davud_mix::strip::Strip strip;
  strip.buffers = {tone(0.01), tone(0.013)};
  for (auto& b : strip.buffers) b.resize(kFrames);
  std::size_t n = 0;
  for (auto _ : state) {
    davud_mix::strip::apply_fader(session, session.tracks[*session.track_index(id)], strip, position_of(n++), kFrames,
                                  nullptr);
    benchmark::DoNotOptimize(strip.buffers[0][0]);
  }
}

void BM_FaderMuteLane(benchmark::State& state) { fader_block(state, true); }
BENCHMARK(BM_FaderMuteLane);

void BM_Fader(benchmark::State& state) { fader_block(state, false); }
BENCHMARK(BM_Fader);

}  // namespace strip_stages_bench_detail
