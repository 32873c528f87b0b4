// Trimming and ramping automation to the current control values, through
// Engine::execute.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "davud/engine/cmd/edit/automation_trim.h"
#include "edit_fixture.h"

namespace automation_trim_test {

using namespace edit_fixture;

using Points = std::vector<std::pair<std::int64_t, float>>;

// Runs the trim and the two ramp commands on hand-made automation lanes and compares the resulting
// points with fully worked-out lists. Each test writes lanes and strip controls straight into the
// session, runs a command over a sample range, then reads the lanes back. Both kinds of command
// pull a lane to the control's current value. Trim shifts the lane by one offset across a
// half-open range, while a ramp replaces what is inside with a line that reaches the control
// exactly at the end.
constexpr std::string_view kTrim = "edit.automation_trim_to_all";
constexpr std::string_view kRamp = "edit.automation_glide_to_all";
constexpr std::string_view kRampPan = "edit.automation_glide_pan";

class CmdEditAutomationTrim : public EditTest {
 protected:
  // Parameters naming one track and its range outright, so these calls do not depend on what is
  // selected.
  Json on_track(std::size_t index, std::int64_t start, std::int64_t end) {
    return {{"track", track(index).value}, {"start", start}, {"end", end}};
  }

  // Positions must match exactly, values to 1e-3, because the expected numbers are rounded
  // interpolations. The size check comes first so that the loop cannot index past the end of
  // `got`. A failed ASSERT leaves only this helper, so the calling test carries on with its next
  // case.
  static void expect_points(const Points& got, const Points& want, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(got[i].first, want[i].first) << what << " point " << i;
      EXPECT_NEAR(got[i].second, want[i].second, 1e-3) << what << " point " << i;
    }
  }
};

// The lanes are created out of any natural order on purpose: pan 2 before volume before pan 1. The
// result must follow the order of the lanes on the track, with both mutes and the disabled plugin
// lane left out.
TEST_F(CmdEditAutomationTrim, TrimParamsAreTheEnabledNonMuteLanesInOrder) {
  auto& t = track_mut(0);
  t.automation.clear();
  t.lane_mut(AutoParam::pan(1));
  t.lane_mut(AutoParam::mute());
  t.lane_mut(AutoParam::volume());
  t.lane_mut(AutoParam::send_mute(0));
  t.lane_mut(AutoParam::plugin(2, "q")).enabled = false;
  t.lane_mut(AutoParam::pan(0));
  using davud_engine::cmd::edit_more::trim_params;
  EXPECT_EQ(trim_params(track_at(0), false),
            (std::vector<AutoParam>{AutoParam::pan(1), AutoParam::volume(), AutoParam::pan(0)}));
  // With the second argument true only the pan lanes remain, still in lane order.
  EXPECT_EQ(trim_params(track_at(0), true), (std::vector<AutoParam>{AutoParam::pan(1), AutoParam::pan(0)}));
}

TEST_F(CmdEditAutomationTrim, LaneCases) {
  struct Case {
    const char* what;
    std::string_view id;
    AutoParam param;
    Points points;
    float control;  // the strip's current value of the parameter
    std::int64_t start, end;
    Points want;
  };
  // In the clamped trim the offset is 0.5 - 0.0, the control less the lane at the start. The point
  // at 150 becomes 0.8 + 0.5 = 1.3 and is held at 1.0. Position 200 is already outside and gets
  // the old interpolated value, 0.8 * 100 / 150 = 0.5333. In the first ramp the point at 2001
  // takes the old value at 2000, -8 + 3 * 500 / 501 = -5.006, not the -5 that stood there.
  const std::vector<Case> cases = {
      {"trim of a flat volume lane to the fader", kTrim, AutoParam::volume(), {{0, -10.0F}}, -4.0F, 1000, 2000,
       {{0, -10.0F}, {999, -10.0F}, {1000, -4.0F}, {1999, -4.0F}, {2000, -10.0F}}},
      {"trim from 0 sets no point before", kTrim, AutoParam::volume(), {{0, -10.0F}}, -4.0F, 0, 100,
       {{0, -4.0F}, {99, -4.0F}, {100, -10.0F}}},
      {"trim keeps the shape and clamps to the range", kTrim, AutoParam::pan(0),
       {{0, 0.0F}, {100, 0.0F}, {150, 0.8F}, {300, 0.0F}}, 0.5F, 100, 200,
       {{0, 0.0F}, {99, 0.0F}, {100, 0.5F}, {150, 1.0F}, {199, 1.0F}, {200, 0.5333F}, {300, 0.0F}}},
      {"ramp: inner points and E + 1 go, E + 2 stays", kRamp, AutoParam::volume(),
       {{0, -10.0F}, {1500, -8.0F}, {2001, -5.0F}, {2002, -3.0F}}, -4.0F, 1000, 2000,
       {{0, -10.0F}, {999, -8.668F}, {1000, -8.6667F}, {2000, -4.0F}, {2001, -5.006F}, {2002, -3.0F}}},
      {"ramp of an empty lane is a flat run at the control value", kRamp, AutoParam::volume(), {}, -7.0F, 10, 20,
       {{9, -7.0F}, {10, -7.0F}, {20, -7.0F}, {21, -7.0F}}},
  };
  for (const auto& c : cases) {
    // Lanes left by the previous case would be counted in `lanes` and break the expected 1.
    track_mut(0).automation.clear();
    set_lane(0, c.param, c.points);
    if (c.param.kind == AutoParam::Kind::Volume) track_mut(0).mixer.volume_db = c.control;
    // The second pan value has no lane here, so it must not add to the count: only lanes that
    // exist are worked on.
    if (c.param.kind == AutoParam::Kind::Pan) track_mut(0).mixer.pan = {c.control, 1.0F};
    const Json answer = run(c.id, on_track(0, c.start, c.end));
    EXPECT_EQ(answer, Json::parse(R"({"lanes": 1})")) << c.what;
    expect_points(lane_points(0, c.param), c.want, c.what);
  }
}

TEST_F(CmdEditAutomationTrim, TrimReadsAsTheControlInsideAndAsBeforeOutside) {
  track_mut(0).mixer.volume_db = -4.0F;
  set_lane(0, AutoParam::volume(), {{0, -10.0F}});
  run(kTrim, on_track(0, 1000, 2000));
  const auto* volume = lane(0, AutoParam::volume());
  // 1999 and 2000 are neighbours on either side of the end, which shows that the end is exclusive
  // and that the step back to -10 takes one sample.
  for (const std::int64_t at : {1000, 1500, 1999}) EXPECT_FLOAT_EQ(volume->value_at(at, 0.0F), -4.0F) << at;
  for (const std::int64_t at : {0, 999, 2000, 5000}) EXPECT_FLOAT_EQ(volume->value_at(at, 0.0F), -10.0F) << at;
  EXPECT_EQ(engine.undo_history(), std::vector<std::string>{"Trim All Enabled Parameters"});
}

TEST_F(CmdEditAutomationTrim, MutesAndDisabledLanesAreNeverTouched) {
  set_lane(0, AutoParam::mute(), {{0, 1.0F}});
  set_lane(0, AutoParam::send_mute(0), {{0, 1.0F}});
  set_lane(0, AutoParam::volume(), {{0, -10.0F}}, false);
  set_lane(0, AutoParam::pan(0), {{0, 0.2F}});
  // The pan lane is the only one that qualifies and accounts for the count of 1. The other three
  // are compared with this copy after each command, so the second command must leave them alone
  // too.
  const auto before = track_at(0).automation;
  for (const auto id : {kTrim, kRamp}) {
    EXPECT_EQ(run(id, on_track(0, 100, 200)), Json::parse(R"({"lanes": 1})")) << id;
    for (std::size_t l = 0; l < 3; ++l) EXPECT_EQ(track_at(0).automation[l], before[l]) << id << " lane " << l;
  }
}

TEST_F(CmdEditAutomationTrim, RampPanCreatesTheStripsPanLanes) {
  set_lane(0, AutoParam::volume(), {{0, -10.0F}});
  // Unlike the other two commands, this one adds missing lanes, one for each pan value of the
  // strip. With no earlier points the ramp is flat at the strip's own pans, here -1 and 1.
  EXPECT_EQ(run(kRampPan, on_track(0, 100, 200)), Json::parse(R"({"lanes": 2})"));
  expect_points(lane_points(0, AutoParam::pan(0)), {{99, -1.0F}, {100, -1.0F}, {200, -1.0F}, {201, -1.0F}}, "pan 1");
  expect_points(lane_points(0, AutoParam::pan(1)), {{99, 1.0F}, {100, 1.0F}, {200, 1.0F}, {201, 1.0F}}, "pan 2");
  EXPECT_EQ(lane_points(0, AutoParam::volume()), (Points{{0, -10.0F}})) << "pan only";

  // A disabled pan lane is worked on all the same, once.
  set_lane(1, AutoParam::pan(0), {{0, 0.0F}}, false);
  // A single pan value means a single lane. A count of 2 would mean that the disabled lane had
  // been passed over and a second one made beside it.
  track_mut(1).mixer.pan = {0.5F};
  EXPECT_EQ(run(kRampPan, on_track(1, 100, 200)), Json::parse(R"({"lanes": 1})"));
  EXPECT_FLOAT_EQ(lane(1, AutoParam::pan(0))->value_at(200, 0.0F), 0.5F);
}

TEST_F(CmdEditAutomationTrim, MissingControlValues) {
  set_lane(0, AutoParam::send_level(3), {{0, -6.0F}});
  set_lane(0, AutoParam::plugin(0, "cutoff"), {{0, 40.0F}});
  // A lane whose control cannot be found still counts and still ramps, to a fallback value: -144
  // for the send and 0 for the plugin parameter.
  EXPECT_EQ(run(kRamp, on_track(0, 100, 200)), Json::parse(R"({"lanes": 2})"));
  EXPECT_FLOAT_EQ(lane(0, AutoParam::send_level(3))->value_at(200, 0.0F), -144.0F) << "a send that is not there";
  EXPECT_FLOAT_EQ(lane(0, AutoParam::plugin(0, "cutoff"))->value_at(200, 0.0F), 0.0F) << "a parameter not stored";
}

TEST_F(CmdEditAutomationTrim, SeveralTracksAddUp) {
  set_lane(0, AutoParam::volume(), {{0, -1.0F}});
  set_lane(2, AutoParam::volume(), {{0, -1.0F}});
  set_lane(2, AutoParam::pan(0), {{0, 0.0F}});
  select({0, 1, 2}, 100, 200);
  // One lane on track 0, none on track 1 and two on track 2 give 3. A selected track without lanes
  // is no error.
  EXPECT_EQ(run(kRamp), Json::parse(R"({"lanes": 3})"));
}

TEST_F(CmdEditAutomationTrim, FailuresChangeNothing) {
  set_lane(0, AutoParam::volume(), {{0, -1.0F}});
  for (const auto id : {kTrim, kRamp, kRampPan}) {
    // A range whose start equals its end is refused by all three commands, even though a ramp
    // includes its end sample.
    EXPECT_EQ(fail(id, on_track(0, 100, 100)), bad(id, "the selection is empty")) << id;
    EXPECT_EQ(fail(id, Json::parse(R"({"start": 0, "end": 100})")),
              bad(id, "no tracks: pass `track`/`tracks` or select tracks"))
        << id;
    EXPECT_EQ(fail(id, Json{{"track", "A"}, {"end", false}}),
              bad(id, "`end` must be samples, {seconds}, or a time string"))
        << id;
  }
}

}  // namespace automation_trim_test
