#include "davud/mix/fader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "davud/mix/strip.h"
#include "davud/model/session.h"
#include "davud/model/track.h"

namespace davud_mix::strip {
namespace fader_test_detail {

using davud_model::automation::AutomationLane;
using davud_model::automation::AutomationMode;
using davud_model::automation::AutoParam;
using davud_model::mixer::ChannelFormat;
using davud_model::mixer::Route;
using davud_model::track::Track;
using davud_model::track::TrackKind;

float gain(float db) { return std::pow(10.0F, db / 20.0F); }

class Fader : public ::testing::Test {
 protected:
  davud_model::session::Session session = davud_model::session::Session::create("s", 48000);
  Strip strip;

  Track& add(TrackKind kind) {
    session.add_track(kind, ChannelFormat::stereo());
    return session.tracks.mut(session.tracks.size() - 1);
  }
  static void add_lane(Track& track, AutoParam param, std::vector<std::pair<std::int64_t, float>> points) {
    AutomationLane lane;
    lane.param = std::move(param);
    for (auto [at, v] : points) lane.points.push_back({at, v, 0.0F});
    track.automation.push_back(std::move(lane));
  }
  // Runs the stage on a block of ones and returns channel 0.
  std::vector<float> run(std::size_t index, std::size_t frames = 4, std::int64_t position = 0, bool solo = false) {
    strip.buffers.assign(2, std::vector<float>(frames, 1.0F));
    routing::SoloState state;
    state.fed.reserve(8);
    routing::find_solo(session, state);
    apply_fader(session, session.tracks[index], strip, position, frames, solo ? &state : nullptr);
    return strip.buffers[0];
  }
};

TEST_F(Fader, LevelsAndLimit) {
  Track& t = add(TrackKind::Audio);
  struct Case {
    float volume_db;
    float trim_db_lane;  // NaN: no trim lane
    AutomationMode mode;
    float expected_db;
  };
  const Case cases[] = {
      {20.0F, NAN, AutomationMode::Read, 12.0F},
      {-6.0F, NAN, AutomationMode::Read, -6.0F},
      {-6.0F, -2.0F, AutomationMode::Off, -8.0F},
      {0.0F, -2.0F, AutomationMode::Read, -2.0F},
      {10.0F, 5.0F, AutomationMode::Read, 12.0F},
  };
  for (const Case& c : cases) {
    t = session.tracks[0];
    session.tracks.mut(0).mixer.volume_db = c.volume_db;
    session.tracks.mut(0).mixer.automation_mode = c.mode;
    session.tracks.mut(0).automation.clear();
    if (!std::isnan(c.trim_db_lane)) add_lane(session.tracks.mut(0), AutoParam::plugin(255, "trim"), {{0, c.trim_db_lane}});
    const auto out = run(0);
    for (float s : out) EXPECT_NEAR(s, gain(c.expected_db), 1e-5F) << c.volume_db;
  }
  EXPECT_NEAR(gain(12.0F), 3.981F, 1e-3F);
}

TEST_F(Fader, VolumeAutomationRampsAcrossTheBlock) {
  Track& t = add(TrackKind::Audio);
  add_lane(t, AutoParam::volume(), {{0, -6.0F}, {3, 0.0F}});
  const auto out = run(0);
  const float a = gain(-6.0F);
  const float expected[] = {a, a + (1 - a) / 3, a + 2 * (1 - a) / 3, 1.0F};
  for (int j = 0; j < 4; ++j) EXPECT_NEAR(out[j], expected[j], 1e-6F) << j;
  EXPECT_NEAR(out[1], 0.667F, 1e-3F);
  EXPECT_EQ(out[3], 1.0F);
  // Both sides of the stereo strip take the same move, from the block's own
  // positions or from a table of them, and so does each side of a strip
  // whose second buffer is short or of three channels.
  EXPECT_EQ(strip.buffers[1], out);
  const double positions[] = {0.0, 1.0 / 3.0, 2.0 / 3.0, 1.0};
  strip.buffers.assign(2, std::vector<float>(4, 1.0F));
  apply_fader(session, session.tracks[0], strip, 0, 4, nullptr, positions);
  EXPECT_EQ(strip.buffers[0], out);
  EXPECT_EQ(strip.buffers[1], out);
  for (const std::size_t channels : {std::size_t{1}, std::size_t{3}}) {
    strip.buffers.assign(channels, std::vector<float>(4, 1.0F));
    apply_fader(session, session.tracks[0], strip, 0, 4, nullptr);
    for (const auto& channel : strip.buffers) EXPECT_EQ(channel, out) << channels << " channels";
  }
  strip.buffers = {std::vector<float>(4, 1.0F), std::vector<float>(2, 1.0F)};
  apply_fader(session, session.tracks[0], strip, 0, 4, nullptr);
  EXPECT_EQ(strip.buffers[0], out);
  EXPECT_EQ(strip.buffers[1], std::vector<float>(out.begin(), out.begin() + 2));
  // One frame takes the start gain only.
  EXPECT_NEAR(run(0, 1, 0)[0], a, 1e-6F);
}

TEST_F(Fader, MuteKeepsPreFaderCopies) {
  Track& t = add(TrackKind::Audio);
  t.mixer.mute = true;
  t.mixer.sends[1] = davud_model::mixer::SendSlot{};
  t.mixer.sends[1]->pre_fader = true;
  const auto out = run(0);
  for (float s : out) EXPECT_EQ(s, 0.0F);
  EXPECT_TRUE(strip.muted);
  ASSERT_EQ(strip.pre_fader.size(), 2U);
  EXPECT_EQ(strip.pre_fader[1], (std::vector<float>{1, 1, 1, 1}));
}

TEST_F(Fader, SoloMutesOthersButNotSafeOrFedTracks) {
  const auto bus = session.add_bus("B", ChannelFormat::stereo());
  const auto other_bus = session.add_bus("C", ChannelFormat::stereo());
  add(TrackKind::Audio).mixer.solo = true;                      // 0: soloed, sends to B
  session.tracks.mut(0).mixer.sends[0] = davud_model::mixer::SendSlot{};
  session.tracks.mut(0).mixer.sends[0]->target = Route{Route::Bus{bus}};
  add(TrackKind::Audio);                                        // 1: plain
  add(TrackKind::Audio).mixer.solo_safe = true;                 // 2: safe
  add(TrackKind::Aux).mixer.input = Route{Route::Bus{bus}};     // 3: fed by the soloed track
  add(TrackKind::Aux).mixer.input = Route{Route::Bus{other_bus}};  // 4: fed by nobody soloed
  const bool heard[] = {true, false, true, true, false};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(run(i, 4, 0, true)[0], heard[i] ? 1.0F : 0.0F) << i;
    EXPECT_EQ(strip.muted, !heard[i]) << i;
  }
  EXPECT_EQ(run(1, 4, 0, false)[0], 1.0F);  // without solo in force nothing is muted by it
}

TEST_F(Fader, VcaAddsItsLevelAndMute) {
  Track& vca = add(TrackKind::Vca);
  vca.mixer.volume_db = -6.0F;
  const auto vca_id = vca.id;
  Track& t = add(TrackKind::Audio);
  t.mixer.volume_db = -3.0F;
  t.mixer.vca = vca_id.value;
  EXPECT_NEAR(run(1)[0], gain(-9.0F), 1e-6F);
  session.tracks.mut(0).mixer.mute = true;
  EXPECT_EQ(run(1)[0], 0.0F);
  EXPECT_TRUE(strip.muted);
  // A VCA id naming a track that is not a VCA is ignored.
  session.tracks.mut(0).kind = TrackKind::Aux;
  EXPECT_NEAR(run(1)[0], gain(-3.0F), 1e-6F);
}

TEST_F(Fader, MuteLaneSilencesFromItsSwitchPoint) {
  Track& t = add(TrackKind::Audio);
  add_lane(t, AutoParam::mute(), {{0, 0.0F}, {102, 1.0F}});
  t.mixer.sends[0] = davud_model::mixer::SendSlot{};
  t.mixer.sends[0]->pre_fader = true;
  const auto out = run(0, 4, 100);
  EXPECT_EQ(out, (std::vector<float>{1, 1, 0, 0}));
  EXPECT_EQ(strip.pre_fader[0], (std::vector<float>{1, 1, 0, 0}));
  session.tracks.mut(0).mixer.automation_mode = AutomationMode::Off;
  EXPECT_EQ(run(0, 4, 100), (std::vector<float>{1, 1, 1, 1}));
}

// The mute lane silences each sample its value at that sample turns on,
// looked up per sample here: switches inside the block, several points at
// one position (the first decides at it, the last after it), values that
// are not 0 or 1, a lone point, blocks before, across and after the points
// and at the end of time.
TEST_F(Fader, MuteLaneSilencesEverySampleItIsOnAt) {
  constexpr std::int64_t kEnd = std::numeric_limits<std::int64_t>::max();
  const struct Case {
    const char* name;
    std::vector<std::pair<std::int64_t, float>> points;
    std::int64_t position;
  } cases[] = {
      {"on then off inside", {{0, 0.0F}, {105, 1.0F}, {130, 0.0F}, {131, 1.0F}}, 100},
      {"block before the first point", {{500, 0.0F}, {600, 1.0F}}, 100},
      {"first point on, inside", {{120, 1.0F}, {140, 0.0F}}, 100},
      {"three points at one position", {{110, 1.0F}, {110, 0.0F}, {110, 1.0F}, {150, 0.0F}}, 100},
      {"points at the block's first sample", {{100, 0.0F}, {100, 1.0F}}, 100},
      {"values between", {{0, 0.4F}, {110, 0.5F}, {120, 0.49F}, {150, 0.7F}}, 100},
      {"a lone point", {{1'000, 1.0F}}, 100},
      {"after the last point", {{0, 0.0F}, {50, 1.0F}}, 100},
      {"before time's start", {{-20, 1.0F}, {-5, 0.0F}, {30, 1.0F}}, -40},
      {"at the end of time", {{0, 0.0F}, {kEnd - 10, 1.0F}, {kEnd, 0.0F}}, kEnd - 40},
  };
  constexpr std::size_t kFrames = 64;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Track& t = session.tracks.empty() ? add(TrackKind::Audio) : session.tracks.mut(0);
    t.automation.clear();
    add_lane(t, AutoParam::mute(), c.points);
    t.mixer.sends[0] = davud_model::mixer::SendSlot{};
    t.mixer.sends[0]->pre_fader = true;
    const AutomationLane& lane = session.tracks[0].automation.front();
    std::vector<float> want(kFrames, 1.0F);
    for (std::size_t j = 0; j < kFrames; ++j) {
      const std::int64_t at =
          c.position > kEnd - static_cast<std::int64_t>(j) ? kEnd : c.position + static_cast<std::int64_t>(j);
      if (lane.value_at(at, 0.0F) >= 0.5F) want[j] = 0.0F;
    }
    EXPECT_EQ(run(0, kFrames, c.position), want);
    EXPECT_EQ(strip.buffers[1], want);
    EXPECT_EQ(strip.pre_fader[0], want);
  }
}

// The fader plays the first lane of exactly its parameter: a volume or mute
// lane with a name or another index is some other parameter's, and a first
// lane without points leaves the stored level even when a later one has some.
TEST_F(Fader, TheFaderPlaysTheFirstLaneOfItsOwnParameter) {
  add(TrackKind::Audio).mixer.volume_db = -6.0F;
  const AutoParam named_volume{AutoParam::Kind::Volume, 0, "x"};
  const AutoParam other_volume{AutoParam::Kind::Volume, 1, {}};
  const AutoParam named_mute{AutoParam::Kind::Mute, 0, "x"};
  const struct Case {
    const char* name;
    std::vector<std::pair<AutoParam, float>> lanes;  // each with one point at 0
    float expected;                                   // gain of every sample
  } cases[] = {
      {"own volume lane", {{AutoParam::volume(), -12.0F}}, gain(-12.0F)},
      {"named volume lane", {{named_volume, -12.0F}}, gain(-6.0F)},
      {"volume lane of index 1", {{other_volume, -12.0F}}, gain(-6.0F)},
      {"named before own", {{named_volume, 0.0F}, {AutoParam::volume(), -12.0F}}, gain(-12.0F)},
      {"own mute lane", {{AutoParam::mute(), 1.0F}}, 0.0F},
      {"named mute lane", {{named_mute, 1.0F}}, gain(-6.0F)},
      {"trim lane", {{AutoParam::plugin(255, "trim"), -3.0F}}, gain(-9.0F)},
      {"trim lane of another slot", {{AutoParam::plugin(254, "trim"), -3.0F}}, gain(-6.0F)},
      {"first of two trim lanes", {{AutoParam::plugin(255, "trim"), -3.0F}, {AutoParam::plugin(255, "trim"), -9.0F}},
       gain(-9.0F)},
      {"volume, trim and mute", {{AutoParam::volume(), 0.0F}, {AutoParam::plugin(255, "trim"), -3.0F},
                                 {AutoParam::mute(), 0.0F}}, gain(-3.0F)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session.tracks.mut(0).automation.clear();
    for (const auto& [param, value] : c.lanes) add_lane(session.tracks.mut(0), param, {{0, value}});
    for (float s : run(0)) EXPECT_NEAR(s, c.expected, 1e-6F);
  }
  // A first own lane without points: the stored level plays.
  session.tracks.mut(0).automation.clear();
  add_lane(session.tracks.mut(0), AutoParam::volume(), {});
  add_lane(session.tracks.mut(0), AutoParam::volume(), {{0, -12.0F}});
  for (float s : run(0)) EXPECT_NEAR(s, gain(-6.0F), 1e-6F);
}

}  // namespace fader_test_detail
}  // namespace davud_mix::strip
