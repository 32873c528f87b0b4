#include "davud/playback/player.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/playback/fake_backend.h"
#include "log_capture.h"

namespace playback_test::player_test {
namespace player_test_detail {

using namespace davud_playback;
using namespace davud_playback::devices;
using davud_model::TrackId;
using davud_model::session::Session;

SessionRef session_at(std::uint32_t rate) {
  return std::make_shared<const Session>(Session::create("Test", rate));
}

// A session at 48 kHz with track 5, "Tone", whose first insert is a signal generator.
SessionRef session_with_tone() {
  auto session = Session::create("Test", 48000);
  auto track = davud_model::track::Track::create(TrackId{5}, "Tone", davud_model::track::TrackKind::Audio,
                                                 davud_model::mixer::ChannelFormat::stereo(), {1, 2, 3});
  track.mixer.inserts[0] = davud_model::mixer::Insert::create("signal_generator");
  session.tracks.push_back(track);
  return std::make_shared<const Session>(std::move(session));
}

struct Machine {
  FakeBackend backend;
  std::shared_ptr<FakeHost> system = std::make_shared<FakeHost>();
  std::shared_ptr<FakeDevice> out = std::make_shared<FakeDevice>();
  Machine() {
    out->display_name = "Speakers";
    out->out_ranges = {{2, 48000, 48000, BufferRange{64, 1024}, SampleFormat::F32}};
    system->all = {out};
    system->default_out = out;
    backend.systems.push_back(system);
  }
};

TEST(Player, DrivesTheRenderStateThroughTheDevice) {
  Machine m;
  playback_test::LogCapture log;
  auto player = Player::with_config(session_at(48000), AudioConfig{.buffer_size = 256}, m.backend);
  EXPECT_FALSE(player.is_silent());
  EXPECT_EQ(player.description(), "Speakers");
  EXPECT_EQ(player.rate(), 48000U);
  EXPECT_EQ(player.channels(), 2);
  EXPECT_EQ(player.buffer(), 256U);
  EXPECT_EQ(log.count("audio device: Speakers @ 48000 Hz, 2 ch, f32, buffer 256"), 1U);
  auto& stream = *m.out->streams.back();
  EXPECT_TRUE(stream.started());

  player.play(100, std::nullopt, {});
  EXPECT_TRUE(player.is_playing());  // at once, before the callback
  EXPECT_EQ(player.position(), 100U);
  std::vector<float> buffer(256 * 2);
  stream.pull(buffer.data(), buffer.size());
  EXPECT_EQ(player.position(), 356U);
  player.stop();
  EXPECT_FALSE(player.is_playing());
  stream.pull(buffer.data(), buffer.size());
  EXPECT_FALSE(player.trouble());
}

// What the transport was asked holds at once, whenever the device's callback
// runs: a block that was rendering when the start or the position moved must
// not put back the place it rendered or the state it had, until it has taken
// the request. (The playhead went back there for a block, and a start could
// read as stopped and be ended as if the player had stopped by itself.)
TEST(Player, AMoveOfTheTransportHoldsWhileABlockIsRendering) {
  Machine m;
  auto player = Player::with_config(session_at(48000), AudioConfig{.buffer_size = 64}, m.backend);
  auto& stream = *m.out->streams.back();
  std::atomic<bool> done{false};
  std::thread device([&] {
    std::vector<float> buffer(64 * 2);
    while (!done.load()) stream.pull(buffer.data(), buffer.size());
  });
  std::uint64_t behind = 0;
  std::uint64_t wrong_state = 0;
  std::uint64_t at = 0;
  const auto looks = [&] {
    for (int look = 0; look < 20; ++look) {
      if (player.position() < at) ++behind;
      if (!player.is_playing()) ++wrong_state;
    }
  };
  for (int i = 0; i < 20000; ++i) {
    at += std::uint64_t{1} << 24;  // farther than the blocks played since the last move reach
    player.play(at, std::nullopt, {});
    looks();
    at += std::uint64_t{1} << 24;
    player.locate(at);
    looks();
    if (i % 5 == 4) {
      player.stop();
      for (int look = 0; look < 20; ++look) {
        if (player.is_playing()) ++wrong_state;
      }
    }
  }
  done.store(true);
  device.join();
  EXPECT_EQ(behind, 0U);
  EXPECT_EQ(wrong_state, 0U);
}

TEST(Player, PublishedSessionsReachTheCallbackAndGoneTracksLeaveTheMeters) {
  Machine m;
  auto player = Player::with_config(session_at(48000), AudioConfig{}, m.backend);
  auto& stream = *m.out->streams.back();
  player.update_session(session_with_tone());
  player.play(0, std::nullopt, {});
  std::vector<float> buffer(512 * 2);
  stream.pull(buffer.data(), buffer.size());
  MeterSnapshot meters;
  player.take_meters(meters);
  ASSERT_TRUE(meters.strips.contains(TrackId{5}));
  EXPECT_GT(meters.strips.at(TrackId{5}).peak_left, 0.0F);

  player.update_session(session_at(48000));  // the track is gone
  stream.pull(buffer.data(), buffer.size());
  player.take_meters(meters);
  EXPECT_FALSE(meters.strips.contains(TrackId{5}));
  player.idle();  // frees what came back (the replaced sessions)
}

// A handover stays due until the audio side has taken it and given back
// what it replaced; a window that calls idle() while it is due frees the gone
// track's processor without waiting for anything else to happen.
TEST(Player, AHandoverIsDueUntilTheAudioSideHasGivenBackWhatItReplaced) {
  Machine m;
  auto player = Player::with_config(session_at(48000), AudioConfig{}, m.backend);
  auto& stream = *m.out->streams.back();
  std::vector<float> buffer(512 * 2);
  stream.pull(buffer.data(), buffer.size());
  player.idle();
  EXPECT_FALSE(player.releases_due());

  player.update_session(session_with_tone());
  EXPECT_TRUE(player.releases_due()) << "nothing has taken the session yet";
  stream.pull(buffer.data(), buffer.size());
  EXPECT_FALSE(player.releases_due());

  playback_test::LogCapture log;
  player.update_session(session_at(48000));  // the track is gone
  EXPECT_TRUE(player.releases_due());
  player.idle();
  EXPECT_EQ(log.count("plugin instance released"), 0U);
  stream.pull(buffer.data(), buffer.size());
  EXPECT_FALSE(player.releases_due());
  player.idle();
  EXPECT_GE(log.count("plugin instance released"), 1U);
}

TEST(Player, AStreamThatCannotBeBuiltTriesTheDefaultBuffer) {
  Machine m;
  m.out->refuse_build = {StreamConfig{2, 48000, 256}};
  auto player = Player::with_config(session_at(48000), AudioConfig{.buffer_size = 256}, m.backend);
  EXPECT_FALSE(player.is_silent());
  EXPECT_EQ(m.out->streams.size(), 1U);
  EXPECT_EQ(m.out->streams.back()->config.buffer_frames, std::nullopt);
}

TEST(Player, WithoutADeviceTheSilentClockRuns) {
  FakeBackend nothing;
  playback_test::LogCapture log;
  auto player = Player::with_config(session_at(48000), AudioConfig{}, nothing);
  EXPECT_TRUE(player.is_silent());
  EXPECT_EQ(player.description(), "No audio device (silent)");
  EXPECT_EQ(player.channels(), 0);
  EXPECT_EQ(log.count("no audio output: no output device; using a silent clock"), 1U);
  player.play(0, std::nullopt, {});
  const auto start = std::chrono::steady_clock::now();
  while (player.position() < 4800 && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_GE(player.position(), 4800U);  // 0.1 s of session time
  EXPECT_FALSE(player.trouble());  // a silent clock never stalls

  Machine refusing;
  refusing.out->start_error = "device busy";
  refusing.out->default_out = SupportedConfig{2, 48000, std::nullopt, SampleFormat::F32};
  auto fallback = Player::with_config(session_at(1000000), AudioConfig{}, refusing.backend);
  EXPECT_TRUE(fallback.is_silent());
  EXPECT_EQ(log.count("audio stream failed to start: device busy"), 1U);
  EXPECT_EQ(log.count("no usable audio stream; using a silent clock"), 1U);
  EXPECT_EQ(fallback.rate(), 48000U);  // the clock starts on an "Untitled" session at 48 kHz
}

TEST(Player, SpeedIsStoredInPerMille) {
  FakeBackend nothing;
  auto player = Player::with_config(session_at(48000), AudioConfig{}, nothing);
  EXPECT_EQ(player.set_speed(0.0F), 100U);
  EXPECT_EQ(player.set_speed(10.0F), 4000U);
  EXPECT_EQ(player.set_speed(NAN), 1000U);
  EXPECT_EQ(player.set_speed(1.0005F), 1000U);
  EXPECT_EQ(player.set_speed(0.5F), 500U);
}

TEST(Player, LoudnessStartsOverAtOnce) {
  FakeBackend nothing;
  auto player = Player::with_config(session_at(48000), AudioConfig{}, nothing);
  player.loudness_start_over();
  EXPECT_EQ(player.loudness(), (std::array<float, 5>{-144, -144, -144, 0, -144}));
}

TEST(Player, EditorCallsWithoutAnEditor) {
  FakeBackend nothing;
  auto player = Player::with_config(session_at(48000), AudioConfig{}, nothing);
  EXPECT_FALSE(player.has_editor(TrackId{1}, 0));
  EXPECT_EQ(player.open_editor(TrackId{1}, 0).error(), "this plugin has no editor (or it is not loaded)");
  EXPECT_FALSE(player.any_editor_open());
  EXPECT_TRUE(player.take_editor_bar_actions(TrackId{1}, 0).empty());
  EXPECT_FALSE(player.editor_value_text(TrackId{1}, 0, "gain", 0.5F));
  EXPECT_FALSE(player.editor_load_state(TrackId{1}, 0, {}));
  EXPECT_TRUE(player.capture_states().empty());
}

TEST(LiveLink, HeardFollowsTheClockMark) {
  Machine m;
  auto player = Player::with_config(session_at(48000), AudioConfig{.buffer_size = 480}, m.backend);
  auto link = player.live_link();
  EXPECT_FALSE(link.heard());  // no playing mark yet
  player.play(48000, std::nullopt, {});
  auto& stream = *m.out->streams.back();
  std::vector<float> buffer(480 * 2);
  stream.pull(buffer.data(), buffer.size());
  stream.pull(buffer.data(), buffer.size());  // marks the clock: playing, at 48,480
  // Marked position 48,480 plus what played since, less one buffer of latency.
  const auto heard = link.heard_at(nanos_now());
  ASSERT_TRUE(heard);
  EXPECT_GE(*heard, 48000);
  EXPECT_LE(*heard, 48000 + 480);
  EXPECT_FALSE(link.heard_at(nanos_now() + 600'000'000));  // the mark is too old
}

// Over a loop the heard position wraps, and what the wraps took back makes
// it a count that keeps rising; a new play counts from nothing.
TEST(LiveLink, WrapsCountOnThroughTheLoop) {
  Machine m;
  auto player = Player::with_config(session_at(48000), AudioConfig{.buffer_size = 480}, m.backend);
  auto link = player.live_link();
  player.play(0, std::nullopt, {.enabled = true, .start = 0, .end = 4800});
  auto& stream = *m.out->streams.back();
  std::vector<float> buffer(480 * 2);
  std::int64_t last = -1;
  for (int pull = 0; pull < 40; ++pull) {
    stream.pull(buffer.data(), buffer.size());
    const auto heard = link.heard_at(nanos_now());
    if (!heard) continue;
    EXPECT_LT(*heard, 4800) << "pull " << pull;
    const std::int64_t rising = *heard + link.wrapped();
    EXPECT_GE(rising, last) << "pull " << pull;
    last = rising;
  }
  EXPECT_GT(last, 30 * 480) << "the count rose with every pull";
  EXPECT_EQ(link.wrapped() % 4800, 0);
  EXPECT_GE(link.wrapped(), 3 * 4800);
  player.play(0, std::nullopt, {});
  stream.pull(buffer.data(), buffer.size());
  EXPECT_EQ(link.wrapped(), 0);
}

// The silent clock's pace comes from the time since it started, so it keeps
// real time at every session rate however the ticks fall.
TEST(SilentClock, KeepsRealTimeAtEveryRate) {
  for (std::uint32_t rate : {8000U, 44100U, 192000U, 352800U, 768000U}) {
    const auto start = std::chrono::steady_clock::time_point{};
    SilentPacer pacer(rate, start);
    std::mt19937 random(rate);
    std::uniform_int_distribution<int> late(0, 7000);
    auto now = start;
    std::uint64_t rendered = 0;
    for (int tick = 0; tick < 6000; ++tick) {  // one minute of 10 ms ticks, each a little late
      now += std::chrono::milliseconds(10) + std::chrono::microseconds(late(random));
      rendered += pacer.due(now);
    }
    const double seconds = std::chrono::duration<double>(now - start).count();
    const double expected = seconds * rate;
    EXPECT_LE(std::abs(double(rendered) - expected), 1.0) << rate;
  }
}

// The whole silent player, driven by a fake clock for one minute of play.
// Time and position are read by the clock's own thread as it goes to sleep,
// where the blocks due are all rendered: read from the test's thread, a busy
// machine could catch the clock between advancing time and rendering what
// that time made due (a whole tick of frames), whatever it holds.
TEST(SilentClock, ThePlayerPositionStaysWithinTenMillisecondsAMinute) {
  for (std::uint32_t rate : {44100U, 768000U}) {
    using TimePoint = std::chrono::steady_clock::time_point;
    struct FakeTime {
      std::mutex mutex;
      TimePoint now{};
      std::atomic<bool> done{false};
      std::atomic<const Player*> player{nullptr};
      // (time, position) as each sleep begins, once the player exists.
      std::vector<std::pair<TimePoint, std::uint64_t>> settled;
    };
    auto time = std::make_shared<FakeTime>();
    ClockSource source;
    source.now = [time] {
      std::lock_guard lock(time->mutex);
      return time->now;
    };
    source.sleep = [time](std::chrono::nanoseconds span) {
      std::lock_guard lock(time->mutex);
      if (const Player* player = time->player.load()) time->settled.emplace_back(time->now, player->position());
      time->now += span + std::chrono::microseconds(1700);  // every tick oversleeps
    };
    source.keep_going = [time] { return !time->done.load(); };
    auto player = Player::silent(session_at(rate), source);
    time->player = &player;
    player.play(0, std::nullopt, {});
    // A clock at rest looks for commands every 40 ms of its time, so the
    // play may start a rest tick after the request: measure from a moving
    // position, to a minute of fake time past it.
    std::optional<std::pair<TimePoint, std::uint64_t>> from;
    std::optional<std::pair<TimePoint, std::uint64_t>> to;
    for (int waited = 0; waited < 60000 && !to; ++waited) {
      {
        std::lock_guard lock(time->mutex);
        for (const auto& reading : time->settled) {
          if (!from && reading.second > 0) from = reading;
          if (from && reading.first - from->first >= std::chrono::minutes(1)) {
            to = reading;
            break;
          }
        }
      }
      if (!to) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    {
      std::lock_guard lock(time->mutex);
      time->done = true;
      time->player = nullptr;
    }
    ASSERT_TRUE(from.has_value()) << "the play never started";
    ASSERT_TRUE(to.has_value()) << "the clock never ran a minute";
    const double seconds = std::chrono::duration<double>(to->first - from->first).count();
    const double drift_ms = (double(to->second - from->second) / rate - seconds) * 1000.0;
    // The position moves in whole sub-blocks (at most 512 frames), read twice.
    EXPECT_LE(std::abs(drift_ms), 10.0 * seconds / 60.0 + 2 * 1000.0 * 512.0 / rate) << rate;
  }
}

TEST(PluginSide, PreparesHostedInstancesOnceAndForgetsGoneTracks) {
  auto [tx, rx] = channel::bounded<HandBack>(kHandBackPlaces);
  callback::Side side(48000.0F, std::move(rx));
  auto session = Session::create("T", 48000);
  auto track = davud_model::track::Track::create(TrackId{3}, "Hosted", davud_model::track::TrackKind::Audio,
                                                 davud_model::mixer::ChannelFormat::stereo(), {1, 2, 3});
  track.mixer.inserts[0] = davud_model::mixer::Insert::create("vst3:0123456789ABCDEF0123456789ABCDEF");
  track.mixer.inserts[1] = davud_model::mixer::Insert::create("gain");
  session.tracks.push_back(track);

  playback_test::LogCapture log;
  const std::string line = "plugin instance for TrackId(3) slot 0: vst3:0123456789ABCDEF0123456789ABCDEF (2 ch, created: false)";
  EXPECT_TRUE(side.prepare(session).empty());  // no host loads it here; built-ins never appear
  EXPECT_TRUE(side.prepare(session).empty());
  EXPECT_EQ(log.count(line), 1U);  // not tried again while the key stays
  session.sample_rate.hz = 48000 + 1;  // more than 0.5 Hz: everything is made again
  side.prepare(session);
  EXPECT_EQ(log.count(line), 2U);

  EXPECT_TRUE(side.gone_tracks(session).empty());
  auto empty = Session::create("T", 48000);
  EXPECT_EQ(side.gone_tracks(empty), (std::vector<TrackId>{TrackId{3}}));
  EXPECT_TRUE(side.gone_tracks(empty).empty());
}

}  // namespace player_test_detail
}  // namespace playback_test::player_test
