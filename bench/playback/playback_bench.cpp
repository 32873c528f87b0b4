// Time of one 512-frame output callback against the 10.7 ms a block lasts at
// 48 kHz, for 64 tone tracks at different faders and pans:
//   BM_CallbackBlock         the Player's output stream pulled like a device
//                            (command drain, render, resampling, fold,
//                            meters, loudness)
//   BM_EngineBlock           the peer: the same mix rendered by
//                            MixEngine::render directly
//   BM_CallbackSixtySeconds  60 s of blocks rendered as fast as they go, a new
//                            session published every 100 ms of audio time
//                            (fader, pan and mute moves, and every second a
//                            track added or removed); worst, 99.9th
//                            percentile and median block
//   BM_EngineSixtySeconds    the peer: the same 60 s and the same sessions
//                            given to the engine directly
// The session's publication (copying, the Player's kit) runs on the "UI"
// side of the loop and is not timed; what the callback does with it is.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <span>
#include <vector>

#include "davud/mix/mix_engine.h"
#include "davud/mix/threads.h"
#include "davud/model/clip.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/playback/fake_backend.h"
#include "davud/playback/player.h"

namespace playback_bench_detail {

using davud_model::mixer::ChannelFormat;
using davud_model::session::Session;
using davud_playback::SessionRef;

constexpr std::uint32_t kRate = 48'000;
constexpr std::size_t kTracks = 64;
constexpr std::size_t kBlock = 512;
constexpr std::size_t kPlayFrames = 60 * kRate;
constexpr std::size_t kChangeEvery = kRate / 10;  // 100 ms of audio
constexpr std::int64_t kClipFrames = 61 * kRate;
constexpr double kBudgetMs = 1000.0 * kBlock / kRate;

davud_model::SourceId tone_source(Session& session, std::size_t channels) {
  davud_audio_io::AudioBuffer audio;
  audio.sample_rate = kRate;
  audio.channels.assign(channels, std::vector<float>(static_cast<std::size_t>(kClipFrames)));
  for (std::size_t c = 0; c < channels; ++c) {
    const double hz = 220.0 * (1.0 + 0.5 * static_cast<double>(c));
    for (std::size_t n = 0; n < audio.channels[c].size(); ++n) {
      audio.channels[c][n] = 0.05F * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * double(n) / kRate));
    }
  }
  const davud_model::SourceId id{100 + channels};
  session.pool.insert(id, std::make_shared<const davud_model::source::SourceAudio>(std::move(audio)));
  return id;
}

void add_tone_track(Session& session, std::size_t i) {
  const bool stereo = i % 2 == 1;
  const auto id = session.add_track(davud_model::track::TrackKind::Audio,
                                    stereo ? ChannelFormat::stereo() : ChannelFormat::mono());
  auto& track = session.tracks.mut(*session.track_index(id));
  // Each clip starts at its own place in the source, so the tones differ in phase.
  track.clipsets[track.active_clipset].clips.push_back(davud_model::clip::Clip::audio(
      davud_model::ClipId{1000 + i}, "tone", davud_model::SourceId{stereo ? 102U : 101U},
      static_cast<std::int64_t>(i * 37), 0, kClipFrames - static_cast<std::int64_t>(i * 37)));
  track.mixer.volume_db = -12.0F + static_cast<float>(i % 13);
  if (stereo) {
    track.mixer.pan = {-0.5F + 0.01F * static_cast<float>(i), 1.0F};
  } else {
    track.mixer.pan = {-1.0F + 2.0F * static_cast<float>(i) / kTracks};
  }
}

const SessionRef& base_session() {
  static const SessionRef session = [] {
    Session s = Session::create("bench", kRate);
    tone_source(s, 1);
    tone_source(s, 2);
    for (std::size_t i = 0; i < kTracks; ++i) add_tone_track(s, i);
    return std::make_shared<const Session>(std::move(s));
  }();
  return session;
}

// The n-th session change: fader, pan and mute moves in turn, and every
// tenth change (once a second) a track added or the added one removed.
SessionRef changed(const SessionRef& current, std::size_t n) {
  Session next = *current;
  const std::size_t track = (n * 7) % kTracks;
  if (n % 10 == 9) {
    if (next.tracks.size() > kTracks) {
      next.tracks.erase(kTracks);
    } else {
      add_tone_track(next, kTracks + n);
    }
  } else if (n % 3 == 0) {
    next.tracks.mut(track).mixer.volume_db = -12.0F + static_cast<float>(n % 11);
  } else if (n % 3 == 1) {
    next.tracks.mut(track).mixer.pan[0] = -1.0F + 0.1F * static_cast<float>(n % 21);
  } else {
    next.tracks.mut(track).mixer.mute = !next.tracks[track].mixer.mute;
  }
  return std::make_shared<const Session>(std::move(next));
}

// The Player on a fake device whose stream the benchmark pulls like a device.
struct Device {
  davud_playback::devices::FakeBackend backend;
  std::shared_ptr<davud_playback::devices::FakeDevice> out = std::make_shared<davud_playback::devices::FakeDevice>();
  std::optional<davud_playback::Player> player;
  std::shared_ptr<davud_playback::devices::FakeStreamState> stream;
  std::vector<float> buffer = std::vector<float>(kBlock * 2);

  explicit Device(SessionRef session) {
    using namespace davud_playback::devices;
    auto system = std::make_shared<FakeHost>();
    out->display_name = "Bench";
    out->out_ranges = {{2, kRate, kRate, BufferRange{64, 4096}, SampleFormat::F32}};
    system->all = {out};
    system->default_out = out;
    backend.systems.push_back(system);
    player.emplace(davud_playback::Player::with_config(std::move(session), AudioConfig{.buffer_size = kBlock}, backend));
    stream = out->streams.back();
    player->play(0, std::nullopt, {});
  }
  void pull() { stream->pull(buffer.data(), buffer.size()); }
};

// The engine alone, as the callback drives it, without commands, resampling or fold.
struct Engine {
  davud_mix::MixEngine engine{static_cast<float>(kRate), kBlock};
  std::vector<std::vector<float>> out = std::vector<std::vector<float>>(2, std::vector<float>(kBlock));
  std::array<std::span<float>, 2> views{std::span<float>(out[0]), std::span<float>(out[1])};
  davud_mix::threads::AudioThreadScope audio_thread{true};

  explicit Engine(const Session& session) { engine.ensure_synced(session); }
  void render(const Session& session, std::size_t position) {
    engine.render(session, static_cast<std::int64_t>(position), kBlock, views);
    engine.take_retired();
  }
};

void report(benchmark::State& state, std::vector<double> times) {
  std::sort(times.begin(), times.end());
  const auto at = [&](double q) { return times[std::min(times.size() - 1, static_cast<std::size_t>(q * times.size()))]; };
  state.counters["worst_ms"] = times.back();
  state.counters["p999_ms"] = at(0.999);
  state.counters["median_ms"] = at(0.5);
  state.counters["budget_ms"] = kBudgetMs;
  state.counters["worst_of_budget"] = times.back() / kBudgetMs;
}

template <class Block>
double timed(Block&& block) {
  const auto start = std::chrono::steady_clock::now();
  block();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_CallbackBlock(benchmark::State& state) {
  Device device(base_session());
  for (int i = 0; i < 8; ++i) device.pull();  // the first session and the Play arrive
  std::vector<double> times;
  times.reserve(8192);
  for (auto _ : state) {
    times.push_back(timed([&] { device.pull(); }));
    benchmark::DoNotOptimize(device.buffer.data());
  }
  report(state, std::move(times));
}
BENCHMARK(BM_CallbackBlock)->Iterations(4000)->Unit(benchmark::kMicrosecond);

void BM_EngineBlock(benchmark::State& state) {
  const SessionRef session = base_session();
  Engine engine(*session);
  std::vector<double> times;
  times.reserve(8192);
  std::size_t position = 0;
  for (auto _ : state) {
    times.push_back(timed([&] { engine.render(*session, position); }));
    position = (position + kBlock) % kPlayFrames;
    benchmark::DoNotOptimize(engine.out[0].data());
  }
  report(state, std::move(times));
}
BENCHMARK(BM_EngineBlock)->Iterations(4000)->Unit(benchmark::kMicrosecond);

// Runs 60 s of blocks; `publish` hands a new session over (untimed), `block`
// renders the block at a position (timed).
template <class Publish, class Block>
std::vector<double> sixty_seconds(Publish&& publish, Block&& block) {
  std::vector<double> times;
  times.reserve(kPlayFrames / kBlock + 1);
  SessionRef current = base_session();
  std::size_t changes = 0;
  std::size_t next_change = kChangeEvery;
  for (std::size_t position = 0; position + kBlock <= kPlayFrames; position += kBlock) {
    if (position >= next_change) {
      current = changed(current, changes++);
      publish(current);
      next_change += kChangeEvery;
    }
    times.push_back(timed([&] { block(position); }));
  }
  return times;
}

void BM_CallbackSixtySeconds(benchmark::State& state) {
  for (auto _ : state) {
    Device device(base_session());
    device.pull();
    auto times = sixty_seconds(
        [&](const SessionRef& session) {
          device.player->update_session(session);
          device.player->idle();  // what the callback handed back is freed here
        },
        [&](std::size_t) { device.pull(); });
    report(state, std::move(times));
  }
}
BENCHMARK(BM_CallbackSixtySeconds)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_EngineSixtySeconds(benchmark::State& state) {
  for (auto _ : state) {
    Engine engine(*base_session());
    SessionRef current = base_session();
    auto times = sixty_seconds(
        [&](const SessionRef& session) { current = session; },
        [&](std::size_t position) {
          engine.engine.ensure_synced(*current);
          engine.render(*current, position);
        });
    report(state, std::move(times));
  }
}
BENCHMARK(BM_EngineSixtySeconds)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace playback_bench_detail
