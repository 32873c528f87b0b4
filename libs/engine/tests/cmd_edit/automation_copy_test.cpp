// Automation copy, cut and paste-to-the-shown-lane through Engine::execute.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "davud/engine/clipboard.h"
#include "edit_fixture.h"

namespace automation_copy_test {

using namespace edit_fixture;

using Points = std::vector<std::pair<std::int64_t, float>>;

// Adds ways to fill the clipboard by hand, so the paste tests do not depend on the copy commands
// and can hold lanes that a copy would not produce, such as one without points.
class CmdEditAutomationCopy : public EditTest {
 protected:
  // Parameters for a paste on one track, which is named by its id and not by its index.
  Json at(std::size_t index, std::int64_t position) { return {{"track", track(index).value}, {"at", position}}; }

  // A clipboard holding one copied lane per list.
  void set_clipboard(std::vector<std::vector<AutomationLane>> lists, std::int64_t length) {
    davud_engine::Clipboard board;
    // The size is read before the lists are moved away on the next line. The clips get one empty
    // entry per list, the same shape that the copy commands leave behind.
    board.clips.resize(lists.size());
    board.lanes = std::move(lists);
    board.length = length;
    // Copy commands set this too, so a board made by hand looks like one they filled.
    board.automation_only = true;
    engine.clipboard() = std::move(board);
  }
  static AutomationLane lane_of(const AutoParam& param, const std::vector<AutomationPoint>& points) {
    return AutomationLane{param, points, true};
  }
};

TEST_F(CmdEditAutomationCopy, CopyTakesTheValueAtBothEdgesAndThePointsStrictlyInside) {
  auto& lane = track_mut(0).lane_mut(AutoParam::volume());
  // With the range 250 to 750, the point at 250 lies on the start edge, the one at 500 is inside
  // and moves to 250, and those at 0 and 1000 are outside. The end edge is sampled at 749, the
  // last position in the range, and lands at 499.
  lane.points = {{0, -10.0F, 0.0F}, {250, -5.0F, 0.5F}, {500, -1.0F, -0.3F}, {1000, 0.0F, 0.0F}};
  EXPECT_EQ(run("edit.copy_all_automation", range({0}, 250, 750)), Json::parse(R"({"lanes": 1, "length": 500})"));
  const auto& board = engine.clipboard();
  ASSERT_EQ(board.lanes.size(), 1U);
  ASSERT_EQ(board.lanes[0].size(), 1U);
  const auto& copied = board.lanes[0][0];
  EXPECT_EQ(copied.param, AutoParam::volume());
  ASSERT_EQ(copied.points.size(), 3U);
  EXPECT_EQ(copied.points[0], (AutomationPoint{0, -5.0F, 0.0F})) << "the start point becomes a straight edge point";
  EXPECT_EQ(copied.points[1], (AutomationPoint{250, -1.0F, -0.3F})) << "inner points keep their curve";
  EXPECT_EQ(copied.points[2].at, 499);
  // The segment from 500 to 1000 is curved, so the expected value is asked of the source lane and
  // not worked out by hand.
  EXPECT_FLOAT_EQ(copied.points[2].value, lane.value_at(749, 0.0F));
  EXPECT_EQ(copied.points[2].curve, 0.0F);
}

TEST_F(CmdEditAutomationCopy, CopyOfAStraightSegment) {
  // The line rises 0.01 per position, so it is -7.5 at 250 and -2.51 at 749, the last position
  // before the end.
  set_lane(0, AutoParam::volume(), {{0, -10.0F}, {1000, 0.0F}});
  run("edit.copy_all_automation", range({0}, 250, 750));
  const auto& points = engine.clipboard().lanes[0][0].points;
  ASSERT_EQ(points.size(), 2U) << "nothing in between";
  EXPECT_EQ(points[0].at, 0);
  EXPECT_FLOAT_EQ(points[0].value, -7.5F);
  EXPECT_EQ(points[1].at, 499);
  EXPECT_NEAR(points[1].value, -2.51F, 1e-4);
}

TEST_F(CmdEditAutomationCopy, KindsSelectLanesAndEveryTrackGetsAList) {
  set_lane(0, AutoParam::volume(), {{0, -3.0F}});
  set_lane(0, AutoParam::pan(0), {{0, 0.5F}});
  set_lane(0, AutoParam::pan(1), {{0, -0.5F}});
  set_lane(0, AutoParam::plugin(0, "gain"), {{0, 40.0F}});
  set_lane(0, AutoParam::mute(), {});  // no points: never copied
  struct Case {
    const char* id;
    std::vector<AutoParam> want;
  };
  // The wanted lanes are compared as lists, so their order counts as well: it is the order in
  // which the lanes were set above.
  const std::vector<Case> cases = {
      {"edit.copy_all_automation",
       {AutoParam::volume(), AutoParam::pan(0), AutoParam::pan(1), AutoParam::plugin(0, "gain")}},
      {"edit.copy_pan_automation", {AutoParam::pan(0), AutoParam::pan(1)}},
      {"edit.copy_plugin_automation", {AutoParam::plugin(0, "gain")}},
  };
  for (const auto& c : cases) {
    // The count in the answer covers both tracks, and track B adds nothing to it. The length is
    // 200 minus 100.
    const Json answer = run(c.id, range({0, 1}, 100, 200));
    EXPECT_EQ(answer, (Json{{"lanes", c.want.size()}, {"length", 100}})) << c.id;
    // Starts from what the clipboard makes of the bare range and then sets the fields an
    // automation copy is expected to change.
    auto want = davud_engine::Clipboard::of_range(engine.session(), 100, 200);
    want.clips = {{}, {}};
    want.automation_only = true;
    const auto& board = engine.clipboard();
    ASSERT_EQ(board.lanes.size(), 2U) << c.id;
    EXPECT_TRUE(board.lanes[1].empty()) << c.id << ": track B has no lanes but still a list";
    std::vector<AutoParam> got;
    for (const auto& lane : board.lanes[0]) got.push_back(lane.param);
    EXPECT_EQ(got, c.want) << c.id;
    // The lanes were checked above, so they are taken over as they are. The comparison that
    // follows then fails only on a difference in some other field.
    want.lanes = board.lanes;
    EXPECT_EQ(board, want) << c.id << ": nothing else on the clipboard";
  }
  EXPECT_TRUE(engine.undo_history().empty()) << "copies make no undo step";
}

TEST_F(CmdEditAutomationCopy, CutRemovesPointsOfTheKindFromStartUpToButNotAtTheEnd) {
  // Cutting 100 to 200 must take the points at 100 and 150. The point at 200 sits on the end and
  // stays.
  const Points pan = {{0, 0.1F}, {100, 0.2F}, {150, 0.3F}, {200, 0.4F}};
  set_lane(0, AutoParam::pan(0), pan);
  set_lane(0, AutoParam::volume(), {{100, -3.0F}, {150, -4.0F}});
  set_lane(0, AutoParam::plugin(1, "x"), {{150, 2.0F}});
  EXPECT_EQ(run("edit.cut_pan_automation", range({0}, 100, 200)), Json::parse(R"({"lanes": 1, "length": 100})"));
  EXPECT_EQ(lane_points(0, AutoParam::pan(0)), (Points{{0, 0.1F}, {200, 0.4F}})) << "no edge points are added";
  EXPECT_EQ(lane_points(0, AutoParam::volume()), (Points{{100, -3.0F}, {150, -4.0F}}));
  EXPECT_EQ(lane_points(0, AutoParam::plugin(1, "x")), (Points{{150, 2.0F}}));
  // The clipboard starts with the pan value at position 100, so the cut copied the lane before
  // removing its points.
  EXPECT_EQ(engine.clipboard().lanes[0][0].points.front().value, 0.2F);
  EXPECT_EQ(engine.undo_history(), std::vector<std::string>{"Pan Automation"});

  // Pan still has its points at 0 and 200, so all three lanes have something to give. Those points
  // all lie below 1000, and the loop holds whether emptied lanes are kept or dropped.
  EXPECT_EQ(run("edit.cut_all_automation", range({0}, 0, 1000)), Json::parse(R"({"lanes": 3, "length": 1000})"));
  for (const auto& lane : track_at(0).automation) {
    for (const auto& point : lane.points) EXPECT_GE(point.at, 1000) << lane.param.label();
  }
  // The plug-in lane lost its last point in the cut before, so nothing is left to count. The
  // command still succeeds and reports its length.
  EXPECT_EQ(run("edit.cut_plugin_automation", range({0}, 0, 1000)), Json::parse(R"({"lanes": 0, "length": 1000})"));
}

// Volume runs from -144 to 12 and pan from -1 to 1, and a value keeps its relative place between
// the ends. Pan 0 is halfway, so it becomes -144 + 156 / 2 = -66. For mute the place is rounded to
// on or off: -40 is about 0.67 of the way up and gives 1, -100 is about 0.28 and gives 0. Plug-in
// values skip the scaling on either side and are only held within the target's range, so 40
// becomes 12 on volume.
TEST_F(CmdEditAutomationCopy, PasteRescalesIntoTheTargetParameter) {
  struct Case {
    const char* what;
    AutoParam from;
    float value;
    const char* param;  // nullptr: the track's view decides
    std::string view;
    AutoParam to;
    float want;
  };
  const std::vector<Case> cases = {
      {"pan 1 to volume", AutoParam::pan(0), 1.0F, "volume", "waveform", AutoParam::volume(), 12.0F},
      {"pan 0 to volume", AutoParam::pan(0), 0.0F, "volume", "waveform", AutoParam::volume(), -66.0F},
      {"volume to pan", AutoParam::volume(), -144.0F, "pan", "waveform", AutoParam::pan(0), -1.0F},
      {"plug-in values pass raw, clamped", AutoParam::plugin(0, "g"), 40.0F, "volume", "waveform",
       AutoParam::volume(), 12.0F},
      {"plug-in values pass raw", AutoParam::plugin(0, "g"), -20.0F, "volume", "waveform", AutoParam::volume(), -20.0F},
      {"into a plug-in lane raw", AutoParam::volume(), -20.0F, "plugin:a:gain", "waveform",
       AutoParam::plugin(0, "gain"), -20.0F},
      {"mute snaps up", AutoParam::volume(), -40.0F, "mute", "waveform", AutoParam::mute(), 1.0F},
      {"mute snaps down", AutoParam::volume(), -100.0F, "mute", "waveform", AutoParam::mute(), 0.0F},
      {"same parameter as is", AutoParam::pan(1), 0.25F, "pan2", "waveform", AutoParam::pan(1), 0.25F},
      {"the shown lane", AutoParam::volume(), -144.0F, nullptr, "pan", AutoParam::pan(0), -1.0F},
      {"a view without a parameter gives volume", AutoParam::pan(0), -1.0F, nullptr, "waveform", AutoParam::volume(),
       -144.0F},
  };
  for (const auto& c : cases) {
    // Lanes left by the case before would break the check that exactly one lane exists after the
    // paste.
    track_mut(0).automation.clear();
    track_mut(0).view = c.view;
    // The two points differ only in place and curve. That shows positions are shifted by the paste
    // position, 0 and 10 becoming 100 and 110, while the curve of 0.5 is not rescaled with the
    // value.
    set_clipboard({{lane_of(c.from, {{0, c.value, 0.0F}, {10, c.value, 0.5F}})}}, 20);
    Json params = at(0, 100);
    // Left out entirely for a null entry, since the view is consulted only when no parameter is
    // named.
    if (c.param != nullptr) params["param"] = c.param;
    EXPECT_EQ(run("edit.paste_to_current_automation", params), Json::parse(R"({"points": 2})")) << c.what;
    ASSERT_NE(lane(0, c.to), nullptr) << c.what;
    const auto& points = lane(0, c.to)->points;
    ASSERT_EQ(points.size(), 2U) << c.what;
    EXPECT_EQ(points[0].at, 100) << c.what;
    EXPECT_NEAR(points[0].value, c.want, 1e-4) << c.what;
    EXPECT_EQ(points[1].at, 110) << c.what;
    EXPECT_EQ(points[1].curve, 0.5F) << c.what;
    // The paste must create the target lane alone, with no extra lane for the parameter the points
    // came from.
    EXPECT_EQ(track_at(0).automation.size(), 1U) << c.what;
  }
}

TEST_F(CmdEditAutomationCopy, PasteClearsItsRangeAndTakesTheFullestLane) {
  // A paste of length 100 at 100 clears from 100 up to but not including 200, so -2 and -3 go
  // while the points at 0 and 200 stay.
  set_lane(0, AutoParam::volume(), {{0, -1.0F}, {100, -2.0F}, {150, -3.0F}, {200, -4.0F}});
  const auto one = lane_of(AutoParam::volume(), {{0, -20.0F, 0.0F}});
  const auto two_a = lane_of(AutoParam::volume(), {{0, -30.0F, 0.0F}, {5, -30.0F, 0.0F}});
  const auto two_b = lane_of(AutoParam::volume(), {{0, -40.0F, 0.0F}, {5, -40.0F, 0.0F}});
  // Two lanes tie with two points each. The result below shows that the later one wins, with its
  // -40.
  set_clipboard({{one, two_a, two_b}}, 100);
  run("edit.paste_to_current_automation", at(0, 100));
  EXPECT_EQ(lane_points(0, AutoParam::volume()), (Points{{0, -1.0F}, {100, -40.0F}, {105, -40.0F}, {200, -4.0F}}));
}

TEST_F(CmdEditAutomationCopy, PastePositionsListsAndSkips) {
  set_clipboard({{lane_of(AutoParam::volume(), {{0, -6.0F, 0.0F}})}, {}}, 10);
  // No parameters are passed below, so both the tracks and the position 300 come from this
  // selection. Lists are dealt out in turn and start again at the first: the third track gets list
  // 2 mod 2 = 0.
  select({0, 1, 2}, 300, 300);
  EXPECT_EQ(run("edit.paste_to_current_automation"), Json::parse(R"({"points": 2})"))
      << "track B gets the empty second list; track C the first again";
  EXPECT_EQ(lane_points(0, AutoParam::volume()), (Points{{300, -6.0F}}));
  // An empty list adds no points and does not create a lane either.
  EXPECT_EQ(lane(1, AutoParam::volume()), nullptr);
  EXPECT_EQ(lane_points(2, AutoParam::volume()), (Points{{300, -6.0F}}));

  // Lists are matched by place among the target tracks, not by track index. Track B is now the
  // only target, so it gets the first list.
  run("edit.paste_to_current_automation", at(1, -500));
  EXPECT_EQ(lane_points(1, AutoParam::volume()), (Points{{0, -6.0F}})) << "negative positions paste at 0";
  EXPECT_EQ(engine.clipboard().lanes.size(), 2U) << "paste leaves the clipboard";
}

TEST_F(CmdEditAutomationCopy, CopyThenPasteRoundTrip) {
  set_lane(0, AutoParam::pan(0), {{0, -1.0F}, {1000, 1.0F}});
  run("edit.copy_pan_automation", range({0}, 0, 1000));
  // Pan is named because the target track's view would otherwise choose the lane. The two points
  // are the edge values at 0 and 999, which land at 5000 and 5999.
  EXPECT_EQ(run("edit.paste_to_current_automation", Json{{"track", track(1).value}, {"at", 5000}, {"param", "pan"}}),
            Json::parse(R"({"points": 2})"));
  const auto* pasted = lane(1, AutoParam::pan(0));
  ASSERT_NE(pasted, nullptr);
  EXPECT_EQ(pasted->points.front().at, 5000);
  EXPECT_EQ(pasted->points.back().at, 5999);
  // Compares the middle of both ramps. The pasted one ends one position early, at 999 with 0.998,
  // but lies on the same line, so a small tolerance is enough.
  EXPECT_NEAR(pasted->value_at(5500, 0.0F), lane(0, AutoParam::pan(0))->value_at(500, 0.0F), 1e-3);
  // A single entry: the copy added no step, and neither did setting the lane directly.
  EXPECT_EQ(engine.undo_history(), std::vector<std::string>{"To the Automation Shown"});
}

TEST_F(CmdEditAutomationCopy, FailuresChangeNothing) {
  set_lane(0, AutoParam::volume(), {{0, -1.0F}});
  // The paste cases need a point on the clipboard. Without one the command would be refused as not
  // available before its parameters were looked at.
  set_clipboard({{lane_of(AutoParam::volume(), {{0, -6.0F, 0.0F}})}}, 10);
  struct Case {
    const char* id;
    Json params;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"edit.copy_all_automation", range({0}, 10, 10), "the selection is empty"},
      {"edit.cut_pan_automation", Json::parse(R"({"start": 0, "end": 10})"),
       "no tracks: pass `track`/`tracks` or select tracks"},
      {"edit.copy_plugin_automation", range({0}, 0, 0), "the selection is empty"},
      {"edit.paste_to_current_automation", Json{{"track", "A"}, {"param", "loudness"}},
       "unknown automation param `loudness`"},
      {"edit.paste_to_current_automation", Json{{"track", "A"}, {"at", "garbage"}}, "cannot parse position `garbage`"},
  };
  // Nothing is selected in this test, so a case without tracks has no selection to fall back on
  // and must report that.
  for (const auto& c : cases) {
    EXPECT_EQ(fail(c.id, c.params), bad(c.id, c.message)) << c.id << " " << c.params.dump();
  }
  // A reversed range is ordered, not refused.
  EXPECT_EQ(run("edit.copy_all_automation", range({0}, 10, 5)), Json::parse(R"({"lanes": 1, "length": 5})"));
  EXPECT_EQ(fail("edit.paste_to_current_automation"),
            bad("edit.paste_to_current_automation", "no tracks: pass `track`/`tracks` or select tracks"));
}

TEST_F(CmdEditAutomationCopy, PastePredicateNeedsAPointOnTheClipboard) {
  // A lane without points does not count as copied automation, even though the clipboard does hold
  // a list and a lane.
  set_clipboard({{lane_of(AutoParam::volume(), {})}}, 10);
  // Gives the paste a target track, so that the clipboard is the one thing standing in its way.
  select({0}, 0, 0);
  // Calls the engine directly because this refusal has its own wording, with the command id and
  // the reason it is not available, unlike the parameter errors checked above.
  EXPECT_EQ(engine.execute("edit.paste_to_current_automation", Json::object()).error().display(),
            "`edit.paste_to_current_automation` is not available: no automation has been copied");
}

}  // namespace automation_copy_test
