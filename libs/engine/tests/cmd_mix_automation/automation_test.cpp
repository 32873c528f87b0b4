// The automation rows of the mix family through Engine::execute: breakpoints
// and strokes, bends, flat ranges, clearing, thinning, writing present
// settings, copying the fader to a send, automation modes, and the ranges an
// insert would be printed into.

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "davud/engine/cmd/mix/automation.h"
#include "table_fixture.h"

namespace mix_automation_test {

using namespace table_fixture;
using davud_model::automation::AutomationMode;
using Points = std::vector<std::pair<std::int64_t, float>>;

// Hands the automation rows to the table fixture, which the tests then run by command id.
class MixAutomation : public TableTest {
 protected:
  MixAutomation() : TableTest(davud_engine::cmd::mix::automation_rows()) {}
  // Takes the parameters by value, so the case tables stay unchanged, and aims them at the first
  // track. No selection is needed then.
  Json on_a(Json params) const {
    params["track"] = track(0).value;
    return params;
  }
};

TEST_F(MixAutomation, RowsCarryTheirTexts) {
  struct Row {
    std::string_view id, label;
    std::vector<std::string> menu;
    std::string_view disabled;  // the predicate's refusal on an empty selection
  };
  const std::vector<std::string> automation_menu{"Edit", "Automation"};
  // Compared by position with automation_rows(), so a row added or moved there must be added or
  // moved here as well.
  const Row rows[] = {
      {"mix.automation_mode", "Automation Mode", {}, "nothing is selected"},
      {"automation.set_point", "Add Automation Breakpoint", {}, "nothing is selected"},
      {"automation.bend", "Bend Automation Line", {}, "nothing is selected"},
      {"automation.write_range", "Write Automation", {}, "nothing is selected"},
      {"automation.clear", "Clear Automation", {}, "nothing is selected"},
      {"automation.thin", "Reduce Points", automation_menu, "nothing is selected"},
      {"automation.thin_all", "Reduce All Points", automation_menu, ""},
      {"automation.write_to_current", "Write Shown Parameter", automation_menu, "make an edit selection first"},
      {"automation.write_to_all", "Write All Enabled Parameters", automation_menu, "make an edit selection first"},
      {"automation.volume_to_clip_level", "Convert Volume Automation to Clip Level", automation_menu,
       "make an edit selection first"},
      {"automation.clip_level_to_volume", "Convert Clip Level to Volume Automation", automation_menu,
       "make an edit selection first"},
      {"automation.copy_to_send", "Copy Fader to Send...", automation_menu, "nothing is selected"},
  };
  const auto table = davud_engine::cmd::mix::automation_rows();
  // Stops the test on a different length, since the loop indexes both tables together.
  ASSERT_EQ(table.size(), std::size(rows));
  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(rows[i].id);
    // The info is asked with nothing selected, which brings out the refusals.
    // `automation.thin_all` needs no selection and gives no reason, which value_or turns into an
    // empty text.
    const auto info = table[i].info(engine);
    EXPECT_EQ(info.id, rows[i].id);
    EXPECT_EQ(info.label, rows[i].label);
    EXPECT_EQ(info.menu, rows[i].menu);
    EXPECT_FALSE(info.params.empty());
    EXPECT_TRUE(table[i].journaled && table[i].undoable && !table[i].view_only);
    EXPECT_EQ(info.disabled_reason.value_or(""), rows[i].disabled);
  }
  // Row 1 is `automation.set_point`. The two adjacent literals form one string, so the parameter
  // text is compared word for word.
  EXPECT_EQ(table[1].params,
            "{track?, param: volume|pan|mute|send_a_level|plugin:a:<id>, at, value, from?, curve?: -1..1 (the bend "
            "of the line from this point on)}");
}

// Without `param` the point goes to the volume lane. Names are trimmed and matched in any case,
// and the letter in a send name gives its slot: b is slot 1. An unknown name is quoted in the
// refusal.
TEST_F(MixAutomation, SetPointChoosesTheLane) {
  run("automation.set_point", on_a({{"at", 10}, {"value", -6}}));
  EXPECT_EQ(lane_points(0, AutoParam::volume()), (Points{{10, -6.0F}}));
  run("automation.set_point", on_a({{"param", "  Send_B_Level "}, {"at", 20}, {"value", -3}}));
  EXPECT_EQ(lane_points(0, AutoParam::send_level(1)), (Points{{20, -3.0F}}));
  EXPECT_EQ(fail("automation.set_point", on_a({{"param", "loudness"}, {"at", 0}, {"value", 0}})),
            bad("automation.set_point", "unknown automation param `loudness`"));
}

// A negative position becomes 0. The answer repeats the requested value, 20, while the lane keeps
// the clamped 12.
TEST_F(MixAutomation, SetPointPositionsAndAnswer) {
  EXPECT_EQ(run("automation.set_point", on_a({{"at", -500}, {"value", 20}})),
            (Json{{"at", 0}, {"more", 0}, {"value", 20.0F}}));
  EXPECT_EQ(lane_points(0, AutoParam::volume()), (Points{{0, 12.0F}}));  // clamped by the lane
  edit_mut().selection = {777, 900};
  // Without `at` the point goes to the start of the edit selection, here 777.
  EXPECT_EQ(run("automation.set_point", on_a({{"value", -1}}))["at"], 777);
  // A mute lane holds on or off, so 0.7 is stored as 1.
  run("automation.set_point", on_a({{"param", "mute"}, {"at", 5}, {"value", 0.7}}));
  EXPECT_EQ(lane_points(0, AutoParam::mute()), (Points{{5, 1.0F}}));
}

// A level in a string counts as missing. A bend must be a number within -1 to 1: 1.0001 is just
// outside, and a string or a boolean is refused with the same text.
TEST_F(MixAutomation, SetPointErrorsChangeNothing) {
  struct Case {
    Json params;
    std::string message;
  };
  const std::string range = "`curve` must be a number from -1 (slow start) to 1 (fast start)";
  const Case cases[] = {
      {{{"at", 0}}, "`value` required"},
      {{{"at", 0}, {"value", "-6"}}, "`value` required"},
      {{{"at", 0}, {"value", 0}, {"curve", 1.0001}}, range},
      {{{"at", 0}, {"value", 0}, {"curve", "0.5"}}, range},
      {{{"at", 0}, {"value", 0}, {"curve", true}}, range},
  };
  for (const Case& c : cases) EXPECT_EQ(fail("automation.set_point", on_a(c.params)), bad("automation.set_point", c.message));
}

// `from` removes the points after it and before `at`, so a point on `from` itself survives: with
// 100, the point at 200 goes and the one at 100 stays. If `from` equals `at` or lies after it,
// nothing is removed.
TEST_F(MixAutomation, SetPointFromRemovesThePointsBetween) {
  struct Case {
    std::int64_t from;
    Points expected;
  };
  const Case cases[] = {
      {0, {{0, 0.0F}, {300, -9.0F}}},
      {100, {{0, 0.0F}, {100, -1.0F}, {300, -9.0F}}},
      {300, {{0, 0.0F}, {100, -1.0F}, {200, -2.0F}, {300, -9.0F}}},
      {400, {{0, 0.0F}, {100, -1.0F}, {200, -2.0F}, {300, -9.0F}}},
      {std::int64_t{1} << 40, {{0, 0.0F}, {100, -1.0F}, {200, -2.0F}, {300, -9.0F}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    // Written anew for each case, since the case before has removed points or changed the one at
    // 300.
    set_lane(0, AutoParam::volume(), {{0, 0.0F}, {100, -1.0F}, {200, -2.0F}, {300, -3.0F}});
    run("automation.set_point", on_a({{"at", 300}, {"from", c.from}, {"value", -9}}));
    EXPECT_EQ(lane_points(0, AutoParam::volume()), c.expected);
  }
}

// Writing over a point without `curve` changes its value and keeps its bend of 0.5. A given
// `curve` replaces the bend, and the limit -1 is still allowed.
TEST_F(MixAutomation, SetPointCurveKeepsOrSetsTheBend) {
  set_lane(0, AutoParam::volume(), {{100, 0.0F}});
  lane_mut(0, AutoParam::volume()).set_curve(100, 0.5F);
  run("automation.set_point", on_a({{"at", 100}, {"value", -2}}));
  EXPECT_EQ(lane(0, AutoParam::volume())->points[0].curve, 0.5F);
  run("automation.set_point", on_a({{"at", 100}, {"value", -2}, {"curve", -1}}));
  EXPECT_EQ(lane(0, AutoParam::volume())->points[0].curve, -1.0F);
}

TEST_F(MixAutomation, StrokeEntriesSkipMalformedOnesAndReplaceBetween) {
  set_lane(0, AutoParam::volume(), {{420, -1.0F}, {450, -1.0F}, {700, -1.0F}});
  // Two entries are usable. The others are skipped without refusing the stroke: a position in a
  // string, a missing value, a position written as a fraction (650.0) and an entry with four
  // elements.
  const Json more = Json::array({Json::array({400, -6}), Json::array({500, -3, true}), Json::array({"550", -2}),
                                 Json::array({600}), Json::array({650.0, -2}), Json::array({660, -2, 1, 2})});
  EXPECT_EQ(run("automation.set_point", on_a({{"at", 300}, {"value", 0}, {"more", more}}))["more"], 2);
  // The true at 500 replaces what lies since the entry before, at 400, so 420 and 450 are gone.
  // 700 lies behind the stroke and stays.
  EXPECT_EQ(lane_points(0, AutoParam::volume()),
            (Points{{300, 0.0F}, {400, -6.0F}, {500, -3.0F}, {700, -1.0F}}));
  // Without the replace flag the points between stay; a negative position becomes 0.
  set_lane(0, AutoParam::volume(), {{50, -1.0F}});
  run("automation.set_point", on_a({{"at", 100}, {"value", 0}, {"more", Json::array({Json::array({-5, -4})})}}));
  EXPECT_EQ(lane_points(0, AutoParam::volume()), (Points{{0, -4.0F}, {50, -1.0F}, {100, 0.0F}}));
}

// A stroke writes what its entries would write one by one: the point, and for
// a replacing entry drawn forwards first the clearing of the points since the
// entry before. Strokes drawn forwards, backwards, in place and to and fro,
// over lanes with points between, on, before and after the entries.
TEST_F(MixAutomation, StrokeWritesWhatItsEntriesWouldOneByOne) {
  using Entry = std::tuple<std::int64_t, float, bool>;  // at, value, replace
  // The entries written one at a time, after the first point at `at`.
  const auto one_by_one = [](davud_model::automation::AutomationLane lane, std::int64_t at,
                             const std::vector<Entry>& entries) {
    // The first entry replaces from the stroke's first point onwards.
    std::int64_t previous = at;
    for (const auto& [position, value, replace] : entries) {
      // Starting at previous + 1 spares the point the last entry wrote. An entry at the same place
      // or further back has no stretch to clear, so its replace flag has no effect.
      if (replace && previous < position) lane.clear_range(previous + 1, position);
      lane.set_point(position, value);
      // Moves on for every entry, also one drawn backwards. In the case that goes from 100 back to
      // 40 and on to 350, the last entry therefore clears from 41, and takes the stroke's own
      // first point at 100 with it.
      previous = position;
    }
    return lane;
  };
  struct Case {
    std::string name;
    std::vector<Entry> entries;
  };
  std::vector<Case> cases = {
      {"forwards, replacing", {{150, -1, true}, {260, -2, true}, {400, -3, true}}},
      {"forwards, keeping", {{150, -1, false}, {260, -2, false}, {400, -3, false}}},
      {"forwards onto points", {{200, -1, true}, {300, -2, true}, {500, -3, true}}},
      {"backwards", {{90, -1, true}, {60, -2, true}, {20, -3, true}}},
      {"backwards onto points and the start", {{100, -1, true}, {50, -2, false}, {0, -3, true}}},
      {"in place, the last wins", {{100, -1, true}, {100, -2, true}, {100, -4, false}}},
      {"to and fro", {{300, -1, true}, {120, -2, true}, {120, -5, true}, {250, -3, true}, {30, -4, false}, {600, -6, true}}},
      {"back past the first then forwards", {{40, -1, true}, {350, -2, true}}},
  };
  // A fixed seed repeats the strokes. The test compares two ways of writing the same stroke, so no
  // expected number depends on what is drawn.
  std::mt19937_64 rng(21);
  for (int n = 0; n < 40; ++n) {
    Case random{"random " + std::to_string(n), {}};
    for (int i = 0; i < 30; ++i) {
      // Positions up to 700 reach past the last point at 650. The values are whole numbers from
      // -40 to 0, which float and JSON hold exactly and the lane does not clamp. Two of three
      // entries replace.
      random.entries.emplace_back(std::uniform_int_distribution<std::int64_t>(0, 700)(rng),
                                  -static_cast<float>(std::uniform_int_distribution<int>(0, 40)(rng)),
                                  std::uniform_int_distribution<int>(0, 2)(rng) > 0);
    }
    cases.push_back(std::move(random));
  }
  // The point at 100 already has the value -7 that the command writes first, so one_by_one needs
  // no step for the stroke's first point.
  const Points start = {{0, -9.0F}, {50, -8.0F}, {100, -7.0F}, {200, -6.0F}, {250, -5.0F}, {300, -4.0F}, {500, -3.0F}, {650, -2.0F}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_lane(0, AutoParam::volume(), start);
    // One bent point brings a curve into both ways of writing, whether it is kept, overwritten or
    // cleared.
    lane_mut(0, AutoParam::volume()).set_curve(250, 0.5F);
    // Worked out on a copy of the lane before the command changes it.
    const auto expected = one_by_one(*lane(0, AutoParam::volume()), 100, c.entries);
    Json more = Json::array();
    for (const auto& [position, value, replace] : c.entries) more.push_back(Json::array({position, value, replace}));
    run("automation.set_point", on_a({{"at", 100}, {"value", -7}, {"more", more}}));
    EXPECT_EQ(lane(0, AutoParam::volume())->points, expected.points);
  }
}

// A line belongs to the point it starts from, so 150 bends the line from 100, and 200 the line
// that starts there. Before the first point, and from the last one on, there is no line.
TEST_F(MixAutomation, BendFindsTheLineThroughAt) {
  struct Case {
    std::int64_t at;
    std::optional<std::int64_t> from;  // none: refused
  };
  const Case cases[] = {{100, 100}, {150, 100}, {200, 200}, {99, std::nullopt}, {300, std::nullopt}, {400, std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    set_lane(0, AutoParam::volume(), {{100, 0.0F}, {200, -6.0F}, {300, 0.0F}});
    const Json params = on_a({{"at", c.at}, {"curve", 0.5}});
    if (!c.from) {
      EXPECT_EQ(fail("automation.bend", params),
                bad("automation.bend", "no line of automation there: it takes a point before and one after"));
      continue;
    }
    EXPECT_EQ(run("automation.bend", params), (Json{{"curve", 0.5F}, {"from", *c.from}}));
    // The bend is stored on the starting point alone; the others keep 0.
    for (const auto& p : lane(0, AutoParam::volume())->points) EXPECT_EQ(p.curve, p.at == *c.from ? 0.5F : 0.0F);
  }
}

// The mute lane has a point on either side of 150 and is still refused, as is pan, which has no
// lane at all. A null `curve` counts as missing, a string as out of range.
TEST_F(MixAutomation, BendRefusals) {
  set_lane(0, AutoParam::mute(), {{100, 0.0F}, {200, 1.0F}});
  // This lane has a line at 150, so the refusals for volume below are about `curve` alone.
  set_lane(0, AutoParam::volume(), {{100, 0.0F}, {200, 1.0F}});
  const std::string range = "`curve` must be a number from -1 (slow start) to 1 (fast start)";
  EXPECT_EQ(fail("automation.bend", on_a({{"param", "mute"}, {"at", 150}, {"curve", 0.5}})),
            bad("automation.bend", "no line of automation there: it takes a point before and one after"));
  EXPECT_EQ(fail("automation.bend", on_a({{"param", "pan"}, {"at", 150}, {"curve", 0.5}})),
            bad("automation.bend", "no line of automation there: it takes a point before and one after"));
  EXPECT_EQ(fail("automation.bend", on_a({{"at", 150}, {"curve", 1.5}})), bad("automation.bend", range));
  EXPECT_EQ(fail("automation.bend", on_a({{"at", 150}, {"curve", "1"}})), bad("automation.bend", range));
  EXPECT_EQ(fail("automation.bend", on_a({{"at", 150}, {"curve", nullptr}})), bad("automation.bend", "`curve` required"));
  EXPECT_EQ(fail("automation.bend", on_a({{"at", 150}})), bad("automation.bend", "`curve` required"));
  EXPECT_EQ(lane(0, AutoParam::pan(0)), nullptr);  // the lane is not created
}

// A flat range is written as four points: the value on both ends, and the former value one
// position outside each. The lines around it thus do not slope towards the new value.
TEST_F(MixAutomation, WriteRangeKeepsTheValuesAround) {
  // Track 0 has no volume lane yet, so the value around the range comes from the fader.
  track_mut(0).mixer.volume_db = -3.0F;
  run("automation.write_range", on_a({{"start", 1000}, {"end", 2000}, {"value", -10}}));
  EXPECT_EQ(lane_points(0, AutoParam::volume()), (Points{{999, -3.0F}, {1000, -10.0F}, {2000, -10.0F}, {2001, -3.0F}}));
  set_lane(0, AutoParam::pan(0), {});
  // The range starts at 0, so there is no position before it to hold the former value, and three
  // points are enough.
  run("automation.write_range", on_a({{"param", "pan"}, {"start", 0}, {"end", 50}, {"value", 0.5}}));
  // A stereo strip's first pan stands left.
  EXPECT_EQ(lane_points(0, AutoParam::pan(0)), (Points{{0, 0.5F}, {50, 0.5F}, {51, -1.0F}}));
  EXPECT_EQ(fail("automation.write_range", on_a({{"start", 0}, {"end", 10}})),
            bad("automation.write_range", "`value` required"));
}

// Clearing empties lanes but does not remove them. The start of the range is included and its end
// is not: 100 to 300 takes the point at 100 and leaves the one at 300.
TEST_F(MixAutomation, ClearTakesPointsOfTheChosenLanesInTheRange) {
  struct Case {
    Json params;
    Points volume, pan;
    std::size_t removed;
  };
  // Without `param` both lanes are cleared, 2 * 3 = 6 points. A `param` that is no string counts
  // as absent, so 7 with the range 300 to 301 takes one point from each lane.
  const Case cases[] = {
      {Json::object(), {}, {}, 6},
      {{{"start", 100}, {"end", 300}}, {{0, 0.0F}, {300, 0.0F}}, {{0, 0.0F}, {300, 0.0F}}, 2},
      {{{"param", "pan"}}, {{0, 0.0F}, {100, 0.0F}, {300, 0.0F}}, {}, 3},
      {{{"param", 7}, {"start", 300}, {"end", 301}}, {{0, 0.0F}, {100, 0.0F}}, {{0, 0.0F}, {100, 0.0F}}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.dump());
    reset();
    for (const AutoParam& p : {AutoParam::volume(), AutoParam::pan(0)}) set_lane(0, p, {{0, 0.0F}, {100, 0.0F}, {300, 0.0F}});
    EXPECT_EQ(run("automation.clear", on_a(c.params)), (Json{{"removed", c.removed}}));
    EXPECT_EQ(lane_points(0, AutoParam::volume()), c.volume);
    EXPECT_EQ(lane_points(0, AutoParam::pan(0)), c.pan);
    EXPECT_NE(lane(0, AutoParam::pan(0)), nullptr);  // lanes stay
  }
  EXPECT_EQ(fail("automation.clear", on_a({{"param", "nope"}})), bad("automation.clear", "unknown automation param `nope`"));
}

// A point goes if it lies within the tolerance of the line between its neighbours that remain. -3
// acts like 0 and keeps even the point that is 0.05 dB off. 1000 removes no more than 100 does:
// unclamped it would also take the point 132 dB off.
TEST_F(MixAutomation, ThinToleranceIsReadAndClamped) {
  struct Case {
    Json tolerance;
    std::size_t removed;
  };
  // The point at 100 lies 0.05 dB off its line; the one at 200 about 83 dB
  // off the line to 300; the one at 300 about 132 dB off the line to the end.
  const Case cases[] = {{"0.2", 1}, {Json(), 1}, {-3, 0}, {0.04, 0}, {100, 2}, {1000, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tolerance.dump());
    reset();
    set_lane(0, AutoParam::volume(), {{0, 0.0F}, {100, -5.05F}, {200, -10.0F}, {300, -140.0F}, {400, -10.0F}});
    Json params = on_a(Json::object());
    // A null in the table stands for leaving the parameter out, so that case runs with the
    // default.
    if (!c.tolerance.is_null()) params["tolerance"] = c.tolerance;
    EXPECT_EQ(run("automation.thin", params), (Json{{"removed", c.removed}}));
  }
}

TEST_F(MixAutomation, ThinAllReachesEveryTrack) {
  // The middle point lies exactly on the line, halfway from 0 to -10, so one point goes on each of
  // the three tracks.
  for (std::size_t t = 0; t < 3; ++t) set_lane(t, AutoParam::volume(), {{0, 0.0F}, {50, -5.0F}, {100, -10.0F}});
  EXPECT_EQ(run("automation.thin_all"), (Json{{"removed", 3}}));
  // Thinning one track needs a target, and here neither a track nor a selection is given.
  EXPECT_EQ(fail("automation.thin", Json::object()),
            "`automation.thin` is not available: nothing is selected");
}

// The track's view chooses the parameter. "waveform" shows no parameter and falls back on volume,
// and the letter in "send_c_level" gives slot 2.
TEST_F(MixAutomation, WriteToCurrentFollowsTheView) {
  struct Case {
    std::string view;
    AutoParam param;
  };
  const Case cases[] = {{"waveform", AutoParam::volume()}, {"pan", AutoParam::pan(0)}, {"send_c_level", AutoParam::send_level(2)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.view);
    reset();
    track_mut(0).view = c.view;
    run("automation.write_to_current", range({0}, 100, 200));
    // One lane exists afterwards, so the command created that of the shown parameter and no other.
    EXPECT_EQ(track_at(0).automation.size(), 1U);
    EXPECT_NE(lane(0, c.param), nullptr);
  }
}

// Volume, pan and mute get a lane even where there was none, and the send lane that already exists
// is filled too.
TEST_F(MixAutomation, WriteToAllWritesPresentSettings) {
  track_mut(0).mixer.volume_db = -4.0F;
  set_lane(0, AutoParam::send_level(3), {});
  run("automation.write_to_all", range({0}, 100, 200));
  // The fader stands at -4 both in the range and around it, so all four points have the same
  // value.
  EXPECT_EQ(lane_points(0, AutoParam::volume()), (Points{{99, -4.0F}, {100, -4.0F}, {200, -4.0F}, {201, -4.0F}}));
  EXPECT_NE(lane(0, AutoParam::pan(0)), nullptr);
  EXPECT_NE(lane(0, AutoParam::mute()), nullptr);
  // Index 1 is the start of the range, after the point at 99 that holds the former value. The
  // send's level is written as -144, the bottom of the range.
  EXPECT_EQ(lane_points(0, AutoParam::send_level(3))[1], (std::pair<std::int64_t, float>{100, -144.0F}));
}

// Copies the volume lane into a send lane, or the fader's level as a single point at 0 if there is
// no volume automation. Without `send` the copy goes to slot 0.
TEST_F(MixAutomation, CopyToSend) {
  track_mut(0).mixer.volume_db = -7.0F;
  run("automation.copy_to_send", on_a(Json::object()));
  EXPECT_EQ(lane_points(0, AutoParam::send_level(0)), (Points{{0, -7.0F}}));
  set_lane(1, AutoParam::volume(), {{10, -1.0F}, {20, 20.0F}});
  lane_mut(1, AutoParam::volume()).points[0].curve = 0.25F;
  set_lane(1, AutoParam::send_level(2), {{15, -30.0F}});
  run("automation.copy_to_send", {{"track", track(1).value}, {"send", "C"}});
  // Copied points are merged into the lane: its own point at 15 stays between them. The level of
  // 20 ends as 12, the top of the range.
  EXPECT_EQ(lane_points(1, AutoParam::send_level(2)), (Points{{10, -1.0F}, {15, -30.0F}, {20, 12.0F}}));
  // The bend travels with the point.
  EXPECT_EQ(lane(1, AutoParam::send_level(2))->points[0].curve, 0.25F);
  // "k" and 10 are one past the last slot and -1 is before the first. 2.0 is refused although its
  // value is whole, because a slot number has to be an integer.
  for (const Json& send : {Json("k"), Json(10), Json(-1), Json(2.0)}) {
    EXPECT_EQ(fail("automation.copy_to_send", on_a({{"send", send}})),
              bad("automation.copy_to_send", "`send` must be 0..9 or a..j"));
  }
}

// Mode names are read in any case, and the double mode with a slash, an underscore or nothing
// between its words. The answer uses one fixed spelling, whatever was sent.
TEST_F(MixAutomation, AutomationModeNames) {
  struct Case {
    std::string text, name;
    AutomationMode mode;
  };
  const Case cases[] = {{"off", "Off", AutomationMode::Off},          {"READ", "Read", AutomationMode::Read},
                        {"Touch", "Touch", AutomationMode::Touch},    {"latch", "Latch", AutomationMode::Latch},
                        {"Touch/Latch", "TouchLatch", AutomationMode::TouchLatch},
                        {"touch_latch", "TouchLatch", AutomationMode::TouchLatch},
                        {"touchlatch", "TouchLatch", AutomationMode::TouchLatch},
                        {"write", "Write", AutomationMode::Write}, {"trim", "Trim", AutomationMode::Trim}};
  for (const Case& c : cases) {
    EXPECT_EQ(run("mix.automation_mode", on_a({{"mode", c.text}})), (Json{{"mode", c.name}})) << c.text;
    EXPECT_EQ(track_at(0).mixer.automation_mode, c.mode) << c.text;
  }
  // A missing mode gets the same refusal as an unknown one; the null stands for leaving it out.
  for (const Json& mode : {Json("loud"), Json(3), Json()}) {
    Json params = on_a(Json::object());
    if (!mode.is_null()) params["mode"] = mode;
    EXPECT_EQ(fail("mix.automation_mode", params), bad("mix.automation_mode", "unknown mode"));
  }
}

// Each command makes one undo step named after its row's label, so two undos are needed to return
// to the first session.
TEST_F(MixAutomation, EditsAreUndoStepsWithTheRowLabel) {
  const auto before = engine.snapshot();
  run("automation.set_point", on_a({{"at", 10}, {"value", -6}}));
  run("mix.automation_mode", on_a({{"mode", "write"}}));
  EXPECT_EQ(engine.undo_history(), (std::vector<std::string>{"Add Automation Breakpoint", "Automation Mode"}));
  run("edit.undo");
  run("edit.undo");
  EXPECT_TRUE(engine.session() == *before);
}

// apply_ranges answers the stretches of one track that a print would cover: the selected audio
// clips, or the selected time range if audio lies under it.
TEST_F(MixAutomation, ApplyRanges) {
  using davud_engine::cmd::mix::apply_ranges;
  using Ranges = std::vector<davud_time::Range>;
  const ClipId a = add_clip(0, 100, 100);
  const ClipId b = add_clip(0, 500, 100);
  add_clip(1, 100, 100);
  // The MIDI clip is on the same track and is selected below, so its absence from the answer shows
  // that only audio counts.
  const ClipId midi = put_clip(
      0, Clip::midi(engine.session_mut().new_clip_id(), "m", 1000, 100, davud_midi::sequence::Sequence{}));
  const auto ranges = [&](std::size_t t) { return apply_ranges(engine.session(), track(t)); };
  // Selected in the order b, a, yet the ranges come out by position.
  edit_mut().selected_clips = {b, a, midi};
  EXPECT_EQ(ranges(0), (Ranges{{100, 200}, {500, 600}}));
  // A time range without tracks applies to the track that is asked about. It is answered whole, up
  // to 300, though the clip under it ends at 200.
  select({}, 150, 300);
  EXPECT_EQ(ranges(0), (Ranges{{150, 300}}));
  // With a track named in the selection the others get nothing, even where audio lies under the
  // range.
  select({1}, 150, 300);
  EXPECT_EQ(ranges(0), Ranges{});
  EXPECT_EQ(ranges(1), (Ranges{{150, 300}}));
  select({0}, 250, 450);  // no audio under it
  EXPECT_EQ(ranges(0), Ranges{});
  select({0}, 1000, 1050);  // only the MIDI clip
  EXPECT_EQ(ranges(0), Ranges{});
  // An unknown track gives an empty list, not an error.
  EXPECT_EQ(apply_ranges(engine.session(), TrackId{123456}), Ranges{});
}

}  // namespace mix_automation_test
