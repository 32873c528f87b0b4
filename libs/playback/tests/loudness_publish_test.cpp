// The loudness readings that the render callback publishes for the UI,
// checked against libebur128 fed the very samples the device received.

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/playback/callback.h"

namespace playback_test::loudness_publish_test {
namespace loudness_publish_test_detail {

using namespace davud_playback;
using namespace davud_playback::callback;
using davud_model::TrackId;
using davud_model::mixer::ChannelFormat;
using davud_model::session::Session;

constexpr float kFloor = -144.0F;

// A session whose one track plays the built-in generator's 1 kHz tone.
SessionRef tone_session(std::uint32_t rate = 48000, ChannelFormat format = ChannelFormat::stereo()) {
  auto session = Session::create("Tone", rate);
  session.outputs.front().format = format;
  auto track = davud_model::track::Track::create(TrackId{1}, "Tone", davud_model::track::TrackKind::Audio,
                                                 ChannelFormat::stereo(), {200, 10, 10});
  track.mixer.inserts[0] = davud_model::mixer::Insert::create("signal_generator");
  session.tracks.push_back(std::move(track));
  return std::make_shared<const Session>(std::move(session));
}

struct Rig {
  std::shared_ptr<Shared> shared = std::make_shared<Shared>();
  CmdSender commands;
  HandBackReceiver retired;
  Fault fault;
  std::unique_ptr<AudioState> state;
  std::vector<float> heard;  // every stereo frame handed to the device

  explicit Rig(SessionRef session) {
    auto [tx, rx] = channel::unbounded<Cmd>();
    auto [back_tx, back_rx] = channel::bounded<HandBack>(kHandBackPlaces);
    commands = std::move(tx);
    retired = std::move(back_rx);
    state = std::make_unique<AudioState>(std::move(rx), shared, std::move(session), 48000.0, std::move(back_tx));
  }
  void send(Cmd command) { ASSERT_TRUE(commands.send(command)); }
  // Device calls of 480 frames (one 10 ms sub-block each) for `ms` milliseconds.
  void run_ms(std::size_t ms) {
    std::vector<float> out(480 * 2);
    for (std::size_t i = 0; i < ms / 10; ++i) {
      guarded_block(fault, *shared, out, *state, 2);
      heard.insert(heard.end(), out.begin(), out.end());
    }
  }
  std::array<float, 5> readings() const { return shared->loudness.load(); }
};

TEST(PublishedLoudness, FollowsAToneAsLibebur128MeasuresIt) {
  Rig rig(tone_session());
  rig.run_ms(500);  // stopped and idle: nothing is measured
  EXPECT_EQ(rig.readings(), LoudnessShared::kInitial);
  rig.heard.clear();

  rig.send(cmd::Play{.end = std::nullopt, .loop = {}, .start = 0});
  rig.run_ms(300);
  auto early = rig.readings();
  EXPECT_EQ(early[0], kFloor);  // fewer than four blocks
  EXPECT_GT(early[4], -40.0F);  // but the true peak is there
  rig.run_ms(3700);

  ebur128_state* oracle = ebur128_init(2, 48000, EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA |
                                                     EBUR128_MODE_TRUE_PEAK);
  ASSERT_NE(oracle, nullptr);
  ebur128_add_frames_float(oracle, rig.heard.data(), rig.heard.size() / 2);
  double momentary = 0, short_term = 0, integrated = 0, range = 0, left = 0, right = 0;
  ebur128_loudness_momentary(oracle, &momentary);
  ebur128_loudness_shortterm(oracle, &short_term);
  ebur128_loudness_global(oracle, &integrated);
  ebur128_loudness_range(oracle, &range);
  ebur128_true_peak(oracle, 0, &left);
  ebur128_true_peak(oracle, 1, &right);
  ebur128_destroy(&oracle);

  const auto got = rig.readings();
  EXPECT_NEAR(got[0], momentary, 0.05);
  EXPECT_NEAR(got[1], short_term, 0.05);
  EXPECT_NEAR(got[2], integrated, 0.05);
  EXPECT_NEAR(got[3], range, 0.5);
  EXPECT_NEAR(got[4], 20.0 * std::log10(std::max(left, right)), 0.2);

  // A steady 1 kHz sine of peak a in both channels reads 20 log10(a) LUFS,
  // a range of 0 and a true peak of 20 log10(a) dBTP.
  float a = 0.0F;
  for (float v : rig.heard) a = std::max(a, std::abs(v));
  ASSERT_GT(a, 0.01F);
  const double level = 20.0 * std::log10(a);
  EXPECT_NEAR(got[0], level, 0.1);
  EXPECT_NEAR(got[2], level, 0.1);
  EXPECT_NEAR(got[3], 0.0, 0.1);
  EXPECT_NEAR(got[4], level, 0.1);
}

TEST(PublishedLoudness, StartOverAndPlayRestartTheMeasurement) {
  Rig rig(tone_session());
  rig.send(cmd::Play{.end = std::nullopt, .loop = {}, .start = 0});
  rig.run_ms(1000);
  const float level = rig.readings()[2];
  ASSERT_GT(level, -60.0F);

  // What Player::loudness_start_over does: the next sub-block starts afresh.
  rig.shared->start_over = true;
  rig.shared->loudness.store(LoudnessShared::kInitial);
  rig.run_ms(10);
  EXPECT_EQ(rig.state->loudness().blocks, 0U);
  auto fresh = rig.readings();
  EXPECT_EQ(fresh[0], kFloor);
  EXPECT_EQ(fresh[2], kFloor);
  EXPECT_NEAR(fresh[4], level, 1.0);  // published at once, with this sub-block's peak
  rig.run_ms(400);
  EXPECT_NEAR(rig.readings()[0], level, 0.1);

  // Play restarts it only while restarts_on_play is set.
  rig.shared->restarts_on_play = false;
  rig.send(cmd::Play{.end = std::nullopt, .loop = {}, .start = 0});
  rig.run_ms(100);
  EXPECT_EQ(rig.state->loudness().blocks, 5U);
  EXPECT_NEAR(rig.readings()[2], level, 0.1);
  rig.shared->restarts_on_play = true;
  rig.send(cmd::Play{.end = std::nullopt, .loop = {}, .start = 0});
  rig.run_ms(100);
  EXPECT_EQ(rig.state->loudness().blocks, 1U);
  EXPECT_EQ(rig.readings()[2], kFloor);
}

TEST(PublishedLoudness, TheCountInIsNotMeasured) {
  Rig rig(tone_session());
  rig.send(cmd::CountIn{.frames = 4800, .period = 1200, .per_bar = 4});
  rig.send(cmd::Play{.end = std::nullopt, .loop = {}, .start = 0});
  rig.run_ms(100);
  EXPECT_EQ(rig.state->count_in_left(), 0);
  EXPECT_EQ(rig.state->loudness().blocks, 0U);
  EXPECT_EQ(rig.readings(), LoudnessShared::kInitial);
  rig.run_ms(100);
  EXPECT_EQ(rig.state->loudness().blocks, 1U);
}

// The meter for another rate or width is made on the UI thread and travels
// with the session; the audio side takes it over and hands the old one back
// to be freed there. A meter of the running shape goes back unused.
TEST(PublishedLoudness, AMeterForEachRateAndWidthMadeOffTheAudioThread) {
  Rig rig(tone_session());
  EXPECT_EQ(rig.state->loudness().sample_rate, 48000.0F);
  EXPECT_EQ(rig.state->loudness().channels(), 2U);
  rig.send(cmd::Play{.end = std::nullopt, .loop = {}, .start = 0});
  rig.run_ms(500);
  const auto handed_back = [&rig]() {
    std::vector<const davud_dsp::meter::LoudnessMeter*> meters;
    HandBack back;
    while (rig.retired.try_recv(back)) {
      if (back.loudness) meters.push_back(back.loudness.get());
      back = HandBack{};
    }
    return meters;
  };

  struct Step {
    const char* name;
    std::uint32_t rate;
    ChannelFormat format;
    bool with_meter;
    bool takes_over;  // the sent meter becomes the audio side's
  };
  const ChannelFormat surround{ChannelFormat::Kind::Surround51, 0};
  const Step steps[] = {
      {"same shape, meter sent", 48000, ChannelFormat::stereo(), true, false},
      {"another rate and width", 44100, surround, true, true},
      {"another width, no meter yet", 44100, ChannelFormat::stereo(), false, false},
      {"its meter follows", 44100, ChannelFormat::stereo(), true, true},
  };
  for (const Step& step : steps) {
    const SessionRef session = tone_session(step.rate, step.format);
    cmd::LoudnessFor loudness;
    if (step.with_meter) loudness = loudness_for(*session);
    const auto* sent = loudness.meter.get();
    const auto* before = &rig.state->loudness();
    const std::uint64_t blocks_before = rig.state->loudness().blocks;
    rig.send(cmd::NewSession{session, {}, nullptr, std::move(loudness)});
    rig.run_ms(500);
    const auto back = handed_back();
    if (step.takes_over) {
      EXPECT_EQ(&rig.state->loudness(), sent) << step.name;
      EXPECT_EQ(rig.state->loudness().sample_rate, float(step.rate)) << step.name;
      EXPECT_EQ(rig.state->loudness().channels(), render_channels(*session)) << step.name;
      EXPECT_EQ(back, (std::vector<const davud_dsp::meter::LoudnessMeter*>{before})) << step.name;
      EXPECT_GT(rig.readings()[0], -60.0F) << step.name;
    } else {
      EXPECT_EQ(&rig.state->loudness(), before) << step.name;
      if (step.with_meter) {
        EXPECT_EQ(back, (std::vector<const davud_dsp::meter::LoudnessMeter*>{sent})) << step.name;
        EXPECT_GT(rig.state->loudness().blocks, blocks_before) << step.name << ": the measurement goes on";
      } else {
        EXPECT_TRUE(back.empty()) << step.name;
        EXPECT_EQ(rig.state->loudness().blocks, blocks_before) << step.name << ": nothing is measured";
      }
    }
  }
}

}  // namespace loudness_publish_test_detail
}  // namespace playback_test::loudness_publish_test
