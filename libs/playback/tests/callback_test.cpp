#include "davud/playback/callback.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <future>
#include <thread>

#include "alloc_counter.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/playback/silent_clock.h"

namespace playback_test::callback_test {
namespace callback_test_detail {

using namespace davud_playback;
using namespace davud_playback::callback;
using davud_model::TrackId;
using davud_model::mixer::ChannelFormat;
using davud_model::session::Session;

SessionRef make_session(std::uint32_t rate = 48000, ChannelFormat format = ChannelFormat::stereo(),
                        bool tone = false) {
  auto session = Session::create("Test", rate);
  session.outputs.front().format = format;
  if (tone) {
    auto track = davud_model::track::Track::create(TrackId{1}, "Tone", davud_model::track::TrackKind::Audio,
                                                   ChannelFormat::stereo(), {200, 10, 10});
    track.mixer.inserts[0] = davud_model::mixer::Insert::create("signal_generator");
    session.tracks.push_back(std::move(track));
  }
  return std::make_shared<const Session>(std::move(session));
}

// A render state with its channels, driven like a device callback.
struct Rig {
  std::shared_ptr<Shared> shared = std::make_shared<Shared>();
  CmdSender commands;
  HandBackReceiver retired;
  Fault fault;
  std::unique_ptr<AudioState> state;

  explicit Rig(SessionRef session = make_session(), double device_rate = 48000.0) {
    auto [tx, rx] = channel::unbounded<Cmd>();
    auto [back_tx, back_rx] = channel::bounded<HandBack>(kHandBackPlaces);
    commands = std::move(tx);
    retired = std::move(back_rx);
    state = std::make_unique<AudioState>(std::move(rx), shared, std::move(session), device_rate, std::move(back_tx));
  }
  void send(Cmd command) { ASSERT_TRUE(commands.send(command)); }
  std::vector<float> run(std::size_t frames, std::size_t channels = 2) {
    std::vector<float> out(frames * channels, 7.0F);
    guarded_block(fault, *shared, out, *state, channels);
    return out;
  }
};

float peak(const std::vector<float>& samples) {
  float p = 0.0F;
  for (float v : samples) p = std::max(p, std::abs(v));
  return p;
}

TEST(AudioState, IdleOutputIsSilentAndCommandsWaitForTheNextCall) {
  Rig rig(make_session(48000, ChannelFormat::stereo(), true));
  EXPECT_EQ(peak(rig.run(256)), 0.0F);
  rig.send(cmd::Play{.end = std::nullopt, .loop = {}, .start = 1000});
  EXPECT_FALSE(rig.shared->playing.load());  // applied by the next callback only
  const auto out = rig.run(2048);
  EXPECT_TRUE(rig.shared->playing.load());
  EXPECT_EQ(rig.state->position(), 1000U + 2048U);  // four sub-blocks of 512
  EXPECT_EQ(rig.state->block_len(), 512U);
  EXPECT_EQ(rig.shared->position.load(), 3048U);
  EXPECT_GT(peak(out), 0.0F);
  EXPECT_LE(peak(out), 1.0F);
}

TEST(AudioState, StopThenPlayInOneCallKeepsPlayingFromThePlayStart) {
  Rig rig;
  rig.send(cmd::Stop{});
  rig.send(cmd::Play{.end = std::nullopt, .loop = {}, .start = 500});
  rig.send(cmd::Locate{700});
  rig.run(100);
  EXPECT_TRUE(rig.state->playing());
  EXPECT_EQ(rig.state->position(), 800U);  // one sub-block of 100 from the located 700
  EXPECT_EQ(rig.state->block_len(), 100U);
}

TEST(AudioState, RangesAndLoops) {
  struct Case {
    const char* what;
    cmd::Play play;
    std::size_t frames;
    bool playing_after;
    std::uint64_t position_after;
  };
  const std::vector<Case> cases{
      {"end before start stops at once", {.end = 100, .loop = {}, .start = 100}, 512, false, 100},
      {"end inside the call", {.end = 1300, .loop = {}, .start = 1000}, 1024, false, 1300},
      {"loop of 64 frames is ignored", {.end = std::nullopt, .loop = {true, 0, 64}, .start = 0}, 1024, true, 1024},
      // Sub-blocks of 512 and 488 frames; the last one rendered ends at 512.
      {"loop wraps", {.end = std::nullopt, .loop = {true, 0, 1000}, .start = 0}, 2500, true, 512},
      {"loop outlives the end", {.end = 600, .loop = {true, 0, 1000}, .start = 0}, 2500, true, 512},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.send(c.play);
    rig.run(c.frames);
    EXPECT_EQ(rig.state->playing(), c.playing_after) << c.what;
    EXPECT_EQ(rig.state->position(), c.position_after) << c.what;
    if (!c.playing_after) {
      EXPECT_GT(rig.state->tail_left(), 0) << c.what;  // the tail runs
    }
  }
}

// After each device call the frame the next call hands out first is
// published, behind the frames rendered ahead: a block cut short at the
// loop's end leaves part of the next one unread.
TEST(AudioState, TheNextFrameHandedOutIsPublishedAfterEachCall) {
  struct Case {
    const char* what;
    cmd::Play play;
    std::uint32_t speed;
    double device_rate;
    std::vector<std::uint64_t> next;  // after each call of 1024 device frames
  };
  const std::vector<Case> cases{
      {"straight on", {.end = std::nullopt, .loop = {}, .start = 100}, 1000, 48000, {1124, 2148, 3172}},
      {"round a loop of 1000", {.end = std::nullopt, .loop = {true, 0, 1000}, .start = 0}, 1000, 48000, {24, 48, 72}},
      {"round a loop from inside it",
       {.end = std::nullopt, .loop = {true, 200, 1200}, .start = 700},
       1000,
       48000,
       {724, 748, 772}},
      {"at twice the speed", {.end = std::nullopt, .loop = {}, .start = 0}, 2000, 48000, {2048, 4096, 6144}},
      {"to a device at twice the rate", {.end = std::nullopt, .loop = {}, .start = 0}, 1000, 96000, {512, 1024, 1536}},
  };
  for (const auto& c : cases) {
    Rig rig(make_session(), c.device_rate);
    rig.shared->speed = c.speed;
    rig.send(c.play);
    for (std::size_t call = 0; call < c.next.size(); ++call) {
      rig.run(1024);
      EXPECT_EQ(rig.shared->next_out.load(), c.next[call]) << c.what << ", call " << call;
    }
  }
}

TEST(AudioState, SpeedAndDeviceRateSetTheStep) {
  struct Case {
    std::uint32_t speed;
    double device_rate;
    std::uint64_t rendered;  // session frames for 1024 device frames
  };
  for (const auto& c : std::vector<Case>{{1000, 48000, 1024},
                                         {2000, 48000, 2048},
                                         {50, 48000, 103},     // 0.05 plays as 0.1
                                         {10000, 48000, 4096},  // 10 plays as 4
                                         {1000, 96000, 512}}) {
    Rig rig(make_session(), c.device_rate);
    rig.shared->speed = c.speed;
    rig.send(cmd::Play{.end = std::nullopt, .loop = {}, .start = 0});
    rig.run(1024);
    EXPECT_EQ(rig.state->position(), c.rendered) << c.speed << " " << c.device_rate;
  }
  Rig zero_rate(make_session(), 0.0);  // counts as 1 Hz: 48,000 session frames per device frame
  zero_rate.send(cmd::Play{.end = std::nullopt, .loop = {}, .start = 0});
  zero_rate.run(4);
  EXPECT_EQ(zero_rate.state->position(), 282U * 512U);  // whole sub-blocks covering 3 x 48,000 frames
}

TEST(AudioState, CountInHoldsThePositionAndTheClock) {
  Rig rig;
  rig.send(cmd::CountIn{.frames = 1000, .period = 250, .per_bar = 4});
  rig.send(cmd::Play{.end = std::nullopt, .loop = {}, .start = 0});
  const auto clicks = rig.run(512);
  EXPECT_GT(peak(clicks), 0.0F);  // the count-in sounds
  EXPECT_EQ(rig.state->position(), 0U);
  EXPECT_EQ(rig.shared->position.load(), 0U);
  rig.run(512);
  EXPECT_FALSE(rig.shared->clock.valid.load());  // marked while still counting in
  rig.run(1024);
  EXPECT_EQ(rig.state->count_in_left(), 0);
  rig.run(16);
  EXPECT_TRUE(rig.shared->clock.valid.load());
  EXPECT_EQ(rig.shared->clock.position.load(), 2048 - 1000);  // the first frame not handed to the device

  Rig none;
  none.send(cmd::CountIn{.frames = -5, .period = 0, .per_bar = 0});
  none.send(cmd::Play{.end = std::nullopt, .loop = {}, .start = 0});
  none.run(512);
  EXPECT_EQ(none.state->position(), 512U);
}

TEST(AudioState, TheTailEndsAfterAQuarterSecondOfSilence) {
  Rig rig;
  rig.send(cmd::Play{.end = std::nullopt, .loop = {}, .start = 0});
  rig.run(512);
  rig.send(cmd::Stop{});
  rig.run(512);
  EXPECT_FALSE(rig.state->playing());
  EXPECT_GT(rig.state->tail_left(), 0);
  std::size_t frames = 512;
  while (rig.state->tail_left() > 0 && frames < 48000) {
    rig.run(512);
    frames += 512;
  }
  EXPECT_EQ(rig.state->tail_left(), 0);
  EXPECT_NEAR(static_cast<double>(frames), 48000 * 0.3, 1024);  // a silent session ends after 0.3 s
}

TEST(FoldGains, FollowTheSpeakerRoles) {
  const float h = 0.70710677F;
  auto surround = fold_gains({{"Out", 0, ChannelFormat{ChannelFormat::Kind::Surround51, 0}}});
  ASSERT_EQ((ChannelFormat{ChannelFormat::Kind::Surround51, 0}.channels()), 6U);
  const std::vector<std::pair<float, float>> expected{{1, 0}, {0, 1}, {h, h}, {0, 0}, {h, 0}, {0, h}};
  for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(surround[k], expected[k]) << k;
  EXPECT_EQ(surround[6], (std::pair<float, float>{0, 0}));

  auto mono = fold_gains({{"Out", 0, ChannelFormat::mono()}});
  EXPECT_EQ(mono[0], (std::pair<float, float>{1, 0}));
  EXPECT_EQ(mono[1], (std::pair<float, float>{0, 1}));
  EXPECT_EQ(fold_gains({})[1], (std::pair<float, float>{0, 1}));
  auto ambi = fold_gains({{"Out", 0, ChannelFormat::ambisonics(1)}});
  EXPECT_EQ(ambi[0], (std::pair<float, float>{h, h}));
  EXPECT_EQ(ambi[1], (std::pair<float, float>{0, 0}));
}

TEST(AudioState, ChannelsOfTheRenderAndOfTheDevice) {
  EXPECT_EQ(render_channels(*make_session(48000, ChannelFormat::mono())), 2U);
  EXPECT_EQ(render_channels(*make_session(48000, ChannelFormat::ambisonics(3))), 16U);
  EXPECT_EQ(render_channels(*make_session(48000, ChannelFormat::ambisonics(4))), 2U);

  Rig wide(make_session(48000, ChannelFormat::stereo(), true));
  wide.send(cmd::Play{.end = std::nullopt, .loop = {}, .start = 0});
  const auto six = wide.run(512, 6);
  float outer = 0.0F;
  for (std::size_t t = 0; t < 512; ++t) {
    for (std::size_t k = 2; k < 6; ++k) outer = std::max(outer, std::abs(six[t * 6 + k]));
  }
  EXPECT_EQ(outer, 0.0F);  // a stereo render fills channels 0 and 1 only
  EXPECT_GT(peak(six), 0.0F);
}

TEST(AudioState, NewSessionsAreAdoptedAndTheOldOnesGoBack) {
  Rig rig;
  auto [tx, rx] = channel::bounded<SessionRef>(kReturnedSessions);
  rig.send(cmd::ReturnTo{std::move(tx)});
  const auto first = rig.state->session();
  auto next = make_session(48000, ChannelFormat{ChannelFormat::Kind::Surround51, 0});
  rig.send(cmd::NewSession{next, {}, nullptr});
  rig.run(64);
  EXPECT_EQ(rig.state->session(), next);
  EXPECT_EQ(rig.state->render_buffers(), 6U);
  SessionRef back;
  ASSERT_TRUE(rx.try_recv(back));
  EXPECT_EQ(back, first);

  const auto* engine = &rig.state->engine();
  rig.send(cmd::NewSession{make_session(96000), {}, nullptr});  // another rate: another engine
  rig.run(64);
  EXPECT_NE(&rig.state->engine(), engine);
  EXPECT_EQ(rig.state->engine().sample_rate(), 96000.0F);
}

// A tap replaced by the UI is handed back, not freed on the audio thread.
TEST(AudioState, AReplacedBusTapGoesBackToTheUiThread) {
  Rig rig;
  const auto dir = std::filesystem::path(DAVUD_TEST_TMP) / "tap_back";
  std::filesystem::remove_all(dir);
  auto first = davud_playback::record::BusRecorder::arm(
      {{TrackId{1}, davud_model::BusId{9}, 2, dir / "one.wav"}}, 48000, 4096);
  ASSERT_TRUE(first);
  auto* old_tap = first->tap.get();
  rig.send(cmd::TapBusses{std::move(first->tap)});
  rig.run(64);
  auto second = davud_playback::record::BusRecorder::arm(
      {{TrackId{2}, davud_model::BusId{9}, 2, dir / "two.wav"}}, 48000, 4096);
  ASSERT_TRUE(second);
  rig.send(cmd::TapBusses{std::move(second->tap)});
  rig.run(64);  // warm: the command node is already free
  rig.send(cmd::TapBusses{nullptr});
  std::size_t frees = 0;
  {
    std::vector<float> out(128);
    davud_testing::AllocationCounter counter;
    guarded_block(rig.fault, *rig.shared, out, *rig.state, 2);
    frees = counter.frees();
  }
  EXPECT_EQ(frees, 0U);
  std::vector<record::BusTap*> returned;
  HandBack back;
  while (rig.retired.try_recv(back)) {
    if (back.tap) returned.push_back(back.tap.get());
  }
  ASSERT_EQ(returned.size(), 2U);
  EXPECT_EQ(returned[0], old_tap);
  first->recorder.finish();
  second->recorder.finish();
}

// Steady-state rendering neither allocates nor frees.
TEST(AudioState, FillAllocatesNothingInSteadyState) {
  Rig rig(make_session(48000, ChannelFormat::stereo(), true));
  rig.send(cmd::Play{.end = std::nullopt, .loop = {true, 0, 48000}, .start = 0});
  std::vector<float> out(2048 * 2);
  for (int i = 0; i < 8; ++i) guarded_block(rig.fault, *rig.shared, out, *rig.state, 2);
  davud_testing::AllocationCounter counter;
  for (int i = 0; i < 64; ++i) guarded_block(rig.fault, *rig.shared, out, *rig.state, 2);
  EXPECT_EQ(counter.allocations(), 0U);
  EXPECT_EQ(counter.frees(), 0U);
  EXPECT_GT(peak(out), 0.0F);
}

// The callback never waits: with the meter lock held by the UI side, a
// render still completes (its meters merge at a later block).
TEST(AudioState, FillNeverWaitsForALock) {
  Rig rig(make_session(48000, ChannelFormat::stereo(), true));
  auto ring = record::InputRing::make(2, 48000);
  rig.send(cmd::SetInput{ring});
  rig.send(cmd::Play{.end = std::nullopt, .loop = {}, .start = 0});
  std::unique_lock meters(rig.shared->meters_mutex);
  std::vector<float> samples(2048, 0.25F);
  ring->push(samples);
  std::promise<void> done;
  auto finished = done.get_future();
  std::thread audio([&] {
    std::vector<float> out(1024 * 2);
    guarded_block(rig.fault, *rig.shared, out, *rig.state, 2);
    done.set_value();
  });
  EXPECT_EQ(finished.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  meters.unlock();
  audio.join();
  EXPECT_EQ(rig.state->position(), 1024U);
}

TEST(AudioState, MetersReachTheSharedSnapshot) {
  Rig rig(make_session(48000, ChannelFormat::stereo(), true));
  rig.send(cmd::Play{.end = std::nullopt, .loop = {}, .start = 0});
  rig.run(1024);
  MeterSnapshot out;
  {
    std::lock_guard lock(rig.shared->meters_mutex);
    take_meter_snapshot(rig.shared->meters, out);
  }
  ASSERT_TRUE(out.strips.contains(TrackId{1}));
  EXPECT_GT(out.strips.at(TrackId{1}).peak_left, 0.0F);
  rig.send(cmd::NewSession{make_session(), {}, nullptr});
  rig.send(cmd::Forget{{TrackId{1}}});
  rig.run(64);
  {
    std::lock_guard lock(rig.shared->meters_mutex);
    EXPECT_FALSE(rig.shared->meters.strips.contains(TrackId{1}));
  }
}

TEST(PlaybackTrouble, ReportedOnceInOrderOfWeight) {
  Fault fault;
  EXPECT_FALSE(fault.trouble(false));
  fault.device_error = true;
  fault.failed = true;
  EXPECT_EQ(fault.trouble(true), Trouble::InternalError);
  EXPECT_FALSE(fault.trouble(true));

  Fault stall;
  EXPECT_EQ(stall.trouble(true), Trouble::Stalled);
}

TEST(PlaybackTrouble, StallNeedsTwoSecondsOfStillBeatsWhilePlaying) {
  StallWatch watch;
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(stalled(watch, 5, true, t0));
  EXPECT_FALSE(stalled(watch, 5, true, t0 + std::chrono::milliseconds(1999)));
  EXPECT_TRUE(stalled(watch, 5, true, t0 + std::chrono::seconds(2)));
  EXPECT_FALSE(stalled(watch, 5, false, t0 + std::chrono::seconds(3)));  // stopped: the watch restarts
  EXPECT_FALSE(stalled(watch, 5, true, t0 + std::chrono::seconds(4)));
  EXPECT_FALSE(stalled(watch, 6, true, t0 + std::chrono::seconds(7)));
}

// A callback inside a block that neither comes back nor starts another is
// stuck there (in a plug-in's code); one that comes back or goes on within
// the wait is not, nor is one outside any block.
TEST(PlaybackTrouble, StuckInsideOnlyWhileABlockNeitherEndsNorMovesOn) {
  enum class Meanwhile { Nothing, BlockEnds, NextBlock };
  struct Case {
    const char* name;
    bool inside;
    Meanwhile meanwhile;
    bool stuck;
  };
  const Case cases[] = {
      {"outside any block", false, Meanwhile::Nothing, false},
      {"inside, standing still", true, Meanwhile::Nothing, true},
      {"inside, the block comes back", true, Meanwhile::BlockEnds, false},
      {"inside, the next block starts", true, Meanwhile::NextBlock, false},
  };
  for (const Case& c : cases) {
    Fault fault;
    fault.beats = 7;
    fault.inside = c.inside;
    std::jthread audio([&fault, meanwhile = c.meanwhile] {
      if (meanwhile == Meanwhile::Nothing) return;
      std::this_thread::sleep_for(kComesBackWithin / 5);
      if (meanwhile == Meanwhile::BlockEnds) fault.inside = false;
      if (meanwhile == Meanwhile::NextBlock) fault.beats.fetch_add(1);
    });
    EXPECT_EQ(stuck_inside(fault), c.stuck) << c.name;
  }
}

TEST(PlaybackClock, NanosNeverGoBack) {
  const auto a = nanos_now();
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_GT(nanos_now(), a);
}

// The clock without a device, run on scripted time: stopped and silent it
// makes no render call (each call counts a beat), a command wakes it for
// the next tick, playing it renders every tick, and after a stop it goes on
// until the tail and the meters are at rest.
TEST(SilentClockRest, StoppedAndSilentItMakesNoRenderCall) {
  Rig rig;
  struct Script {
    std::chrono::steady_clock::time_point now{};
    int tick = 0;
    std::function<void(int)> at_tick;
  } script;
  ClockSource source;
  source.now = [&] { return script.now; };
  std::map<int, std::chrono::nanoseconds> spans;  // how long each tick slept
  source.sleep = [&](std::chrono::nanoseconds span) {
    script.now += span;
    spans[script.tick + 1] = span;
    script.at_tick(++script.tick);
  };
  source.keep_going = [&] { return script.tick < 400; };
  std::map<int, std::uint64_t> beats;  // the beat count at the start of a tick
  script.at_tick = [&](int tick) {
    beats[tick] = rig.fault.beats.load();
    if (tick == 100) rig.send(cmd::Play{.end = std::nullopt, .loop = {}, .start = 0});
    if (tick == 150) rig.send(cmd::Stop{});
  };
  run_silent_clock(*rig.state, rig.fault, 48000, source);
  // One call finds the state at rest, then none for 98 ticks, which are
  // longer than those that render.
  EXPECT_EQ(beats[100] - beats[2], 0U);
  EXPECT_LE(beats[2], 1U);
  EXPECT_EQ(spans[50], std::chrono::milliseconds(40));
  EXPECT_EQ(spans[120], std::chrono::milliseconds(10));
  // The command is applied within a tick and playing renders every tick.
  EXPECT_GE(beats[150] - beats[100], 49U);
  EXPECT_EQ(rig.state->position() > 0, true);
  // Stopped again, it comes to rest and stays there.
  EXPECT_TRUE(rig.state->resting());
  EXPECT_EQ(beats[400] - beats[300], 0U);
  EXPECT_FALSE(rig.shared->playing.load());
}

}  // namespace callback_test_detail
}  // namespace playback_test::callback_test
