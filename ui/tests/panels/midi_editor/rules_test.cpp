// The NoteGrid's rules without a window: grid steps, the resize rule, note
// names, the view's zoom and scroll, and the lane's values and strokes.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "davud/ui/panels/midi_editor/articulation_rows.h"
#include "davud/ui/panels/midi_editor/lane_rules.h"
#include "davud/ui/panels/midi_editor/toolbar_rules.h"
#include "davud/ui/panels/midi_editor/view.h"
#include "davud/model/session.h"

namespace rules_test {

namespace me = davud_ui::panels::midi_editor;
namespace grid = davud_time::grid;
using Json = nlohmann::ordered_json;

// A quarter is 960 ticks. A dot multiplies by 3/2 and a triplet by 2/3, so a dotted eighth is 480
// * 3/2 = 720 and a triplet eighth 320. With both flags they cancel, and a sixty-fourth stays at
// 60. Grids in seconds or frames have no note length and fall back to a sixteenth, 240.
TEST(NoteGridSteps, NoteValuesDotsTripletsAndOtherGrids) {
  struct Case {
    grid::GridValue value;
    // The grid's drawing step and the quantize step have a column each because two functions
    // compute them, though they agree in each case here.
    std::int64_t editor;
    std::int64_t quantize;
  };
  const std::vector<Case> cases{
      {grid::Note{grid::NoteValue::Bar, false, false}, 3840, 3840},
      {grid::Note{grid::NoteValue::Whole, false, false}, 3840, 3840},
      {grid::Note{grid::NoteValue::Half, false, false}, 1920, 1920},
      {grid::Note{grid::NoteValue::Quarter, false, false}, 960, 960},
      {grid::Note{grid::NoteValue::Eighth, true, false}, 720, 720},
      {grid::Note{grid::NoteValue::Eighth, false, true}, 320, 320},
      {grid::Note{grid::NoteValue::Sixteenth, false, false}, 240, 240},
      {grid::Note{grid::NoteValue::Sixteenth, false, true}, 160, 160},
      {grid::Note{grid::NoteValue::Quarter, false, true}, 640, 640},
      {grid::Note{grid::NoteValue::ThirtySecond, false, false}, 120, 120},
      {grid::Note{grid::NoteValue::SixtyFourth, false, false}, 60, 60},
      {grid::Note{grid::NoteValue::SixtyFourth, false, true}, 40, 40},
      {grid::Note{grid::NoteValue::SixtyFourth, true, true}, 60, 60},
      {grid::Seconds{0.5}, 240, 240},
      {grid::Frames{3}, 240, 240},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // The index names the failing row, as a grid value has no simple text form to print.
    EXPECT_EQ(me::grid_step_ticks(cases[i].value), cases[i].editor) << "case " << i;
    EXPECT_EQ(me::quantize_step_ticks(cases[i].value), cases[i].quantize) << "case " << i;
  }
}

// The lower limit is the smaller of the step and the note's present length. Taking the step alone
// would lengthen a 100-tick note to 240 when it is dragged left.
TEST(NoteGridSteps, AResizeNeverShortensBelowOneStepOrItsOwnLength) {
  struct Case {
    // Signed, because the sum may go below zero before the limit applies: 960 - 5000 is -4040 and
    // still gives 240.
    std::int64_t length, delta, step, result;
  };
  for (const Case& c : std::vector<Case>{
           {960, -960, 240, 240},    // a quarter dragged left by four sixteenths stops at one sixteenth
           {960, -720, 240, 240},
           {960, -480, 240, 480},
           {960, 240, 240, 1200},
           {100, -240, 240, 100},    // shorter than a step: keeps its own length
           {1, -240, 240, 1},
           {960, -5000, 240, 240},
       }) {
    EXPECT_EQ(me::resized_length(c.length, c.delta, c.step), c.result) << c.length << " " << c.delta;
  }
}

// The octave is pitch / 12 - 2, so 60 gives 5 - 2 = 3 and the lowest octave is -2. Pitch 127 is 10
// * 12 + 7, which makes G8. Black keys are named as sharps.
TEST(NoteGridNames, PitchClassAndOctave) {
  struct Case {
    int pitch;
    const char* name;
  };
  for (const Case& c : std::vector<Case>{{60, "C3"}, {0, "C-2"}, {127, "G8"}, {61, "C#3"}, {24, "C0"}, {70, "A#3"}}) {
    EXPECT_EQ(me::note_name(c.pitch), c.name);
  }
  // Three spaces part the articulation's name from its key.
  EXPECT_EQ(me::articulation_label({"Legato", 61}), "Legato   C#3");
}

// Shares one layout among the view rules, which take it as an argument, so neither a window nor a
// frame is needed.
class NoteGridView : public ::testing::Test {
 protected:
  // A 648 x 400 panel: the grid is 600 points wide and 310 high.
  me::Layout layout{{0.0F, 0.0F, 652.0F, 400.0F}};
};

TEST_F(NoteGridView, LayoutRowsAndCentring) {
  // The width of 652 less 48 points on the left and 4 on the right.
  EXPECT_FLOAT_EQ(layout.grid_width(), 600.0F);
  EXPECT_EQ(layout.rows(), 34);  // 310 / 9
  // Without notes the middle pitch 60 comes to the middle of the grid.
  const float y = me::centred_scroll_y(layout.rows(), 48, 72);
  // Half of the 34 rows is 17, so 17 rows stay above the middle pitch: 127 - 17 - 60 = 50 rows are
  // scrolled away, or 450 points.
  EXPECT_FLOAT_EQ(y, (127 - 17 - 60) * 9.0F);
  const float middle = layout.row_top(60, y);
  EXPECT_NEAR(middle, layout.grid_top() + 17 * 9.0F, 0.01F);
  // Four points down is still inside the 9-point row, so the way from pitch to y and back returns
  // the same pitch.
  EXPECT_EQ(me::pitch_at(layout, layout.row_top(60, y) + 4.0F, y), 60);
  // A pointer beyond the grid gives the nearest end of the keyboard, not a pitch outside 0..127; a
  // drag that leaves the grid depends on this.
  EXPECT_EQ(me::pitch_at(layout, layout.grid_top() - 50.0F, 0.0F), 127);
  EXPECT_EQ(me::pitch_at(layout, layout.grid_top() + 5000.0F, 0.0F), 0);
}

TEST_F(NoteGridView, ZoomKeepsTheTickUnderThePointerAndClamps) {
  const std::int64_t length = 15360;
  // At zoom 1 the clip fills the grid and scrolling sideways is pinned at 0.
  auto v = me::settle_view({1.0F, 500.0F, 0.0F}, layout, length, std::nullopt);
  // The 15360 ticks already fit the 600 points, so there is nothing to scroll to and the 500 asked
  // for is dropped.
  EXPECT_FLOAT_EQ(v.scroll_x, 0.0F);
  // Zooming by 4 around x = grid left + 300 keeps tick 7680 there.
  me::ViewInput in;
  in.pointer_x = layout.grid_left() + 300.0F;
  in.zoom_factor = 4.0F;
  v = me::settle_view({1.0F, 0.0F, 0.0F}, layout, length, in);
  EXPECT_FLOAT_EQ(v.zoom, 4.0F);
  const double ppt = me::points_per_tick(v.zoom, layout.grid_width(), length);
  // At zoom 4 a tick is 4 * 600 / 15360 = 0.15625 points, so 300 points are 1920 ticks and the
  // scroll must settle at 5760. The horizontal scroll is in ticks, the vertical one in points.
  EXPECT_NEAR((300.0 / ppt) + v.scroll_x, 7680.0, 0.5);
  // Zoom stays within 1..64; a value that is not finite reads as 1.
  in.zoom_factor = 1000.0F;
  EXPECT_FLOAT_EQ(me::settle_view({1.0F, 0.0F, 0.0F}, layout, length, in).zoom, 64.0F);
  in.zoom_factor = 0.001F;
  // The factor multiplies the present zoom: 8 * 0.001 is 0.008, held at the lower limit of 1.
  EXPECT_FLOAT_EQ(me::settle_view({8.0F, 0.0F, 0.0F}, layout, length, in).zoom, 1.0F);
  // Comparisons with NaN are false, so a plain clamp might let it through and spoil the positions
  // computed from it.
  EXPECT_FLOAT_EQ(me::settle_view({NAN, NAN, NAN}, layout, length, std::nullopt).zoom, 1.0F);
  // The vertical scroll stays within the keyboard.
  EXPECT_FLOAT_EQ(me::settle_view({1.0F, 0.0F, 5000.0F}, layout, length, std::nullopt).scroll_y, 1152.0F - 310.0F);
  // The upper limit above is 128 rows of 9 points less the grid's height, 842; the lower one is 0,
  // with pitch 127 at the top.
  EXPECT_FLOAT_EQ(me::settle_view({1.0F, 0.0F, -5.0F}, layout, length, std::nullopt).scroll_y, 0.0F);
  // A clip of 0 ticks counts as 1: the points per tick stay finite.
  EXPECT_TRUE(std::isfinite(me::points_per_tick(1.0F, 600.0F, 0)));
}

TEST_F(NoteGridView, TicksUnderThePointerFloorAndStayNonNegative) {
  // An exact binary fraction, so the divisions below give whole ticks and the expected values need
  // no tolerance.
  const double ppt = 0.125;
  EXPECT_EQ(me::tick_at(layout, layout.grid_left() + 87.5F, ppt, 0.0F), 700);
  // Twenty points left of the grid would be tick -160, which is held at 0.
  EXPECT_EQ(me::tick_at(layout, layout.grid_left() - 20.0F, ppt, 0.0F), 0);
  // One point is 8 ticks, and the scroll of 100 ticks is added to it.
  EXPECT_EQ(me::tick_at(layout, layout.grid_left() + 1.0F, ppt, 100.0F), 108);
}

// The lane is 62 points high, so here it runs from 400 to 462. Values spread over the inner 58
// points, and positions in the margins or outside the lane clamp to the range's ends.
TEST(NoteGridLane, ValuesMapToTheLaneAndBack) {
  const float bottom = 462.0F;
  const me::ValueRange bend = me::range_of(me::LaneKind::PitchBend);
  // +8191 sits 2 points below the lane's top, -8192 2 points above its bottom.
  EXPECT_NEAR(me::lane_y(bottom, bend, 8191), bottom - 62.0F + 2.0F, 0.01F);
  EXPECT_NEAR(me::lane_y(bottom, bend, -8192), bottom - 2.0F, 0.01F);
  // This is the lane's very top, 2 points above the mark for 8191, and it still reads as 8191.
  EXPECT_EQ(me::lane_value(bottom, bend, bottom - 62.0F), 8191);
  EXPECT_EQ(me::lane_value(bottom, me::range_of(me::LaneKind::Pressure), bottom + 10.0F), 0);
  // Velocities stay 1..127.
  EXPECT_EQ(me::lane_velocity(bottom, bottom - 100.0F), 127);
  // The lowest velocity is 1 and not 0, because MIDI reads a note-on with velocity 0 as a
  // note-off.
  EXPECT_EQ(me::lane_velocity(bottom, bottom), 1);
}

TEST(NoteGridLane, NamesAndThePickersEntries) {
  struct Case {
    me::Lane lane;
    const char* name;
  };
  // A controller without a name of its own, such as 7, falls back to the plain word.
  for (const Case& c : std::vector<Case>{{{me::LaneKind::Velocity, 0}, "Velocity"},
                                         {{me::LaneKind::PitchBend, 0}, "Pitch Bend"},
                                         {{me::LaneKind::Pressure, 0}, "Pressure"},
                                         {{me::LaneKind::Controller, 1}, "Modulation"},
                                         {{me::LaneKind::Controller, 11}, "Expression"},
                                         {{me::LaneKind::Controller, 64}, "Sustain"},
                                         {{me::LaneKind::Controller, 74}, "Timbre"},
                                         {{me::LaneKind::Controller, 7}, "Controller"}}) {
    EXPECT_EQ(me::lane_name(c.lane), c.name);
  }
  std::vector<std::string> names;
  for (const auto& e : me::lane_entries()) {
    names.emplace_back(e.name);
    // Ties the picker to lane_name: an entry whose label differed would show one name in the list
    // and another once chosen.
    EXPECT_EQ(me::lane_name(e.lane), e.name);
  }
  // The picker's order is part of the check. Timbre comes before Modulation although its
  // controller number is higher.
  EXPECT_EQ(names, (std::vector<std::string>{"Velocity", "Pitch Bend", "Pressure", "Timbre", "Modulation",
                                             "Expression", "Sustain"}));
}

TEST(NoteGridLane, TheNearestNoteStartWithinEightPoints) {
  std::vector<davud_midi::sequence::Note> notes(3);
  notes[0].start = 0;
  notes[1].start = 100;
  notes[2].start = 100;
  // One tick to one point, so the distances can be read straight from the starts.
  const auto x = [](std::int64_t t) { return static_cast<float>(t); };
  EXPECT_EQ(me::nearest_note(notes, x, 3.0F), 0U);
  // Notes 1 and 2 both start 3 points away, so only the order in the list decides between them.
  EXPECT_EQ(me::nearest_note(notes, x, 97.0F), 1U);  // ties go to the first
  // Fifty points from either side is past the limit of eight, so a stroke there takes no note.
  EXPECT_EQ(me::nearest_note(notes, x, 50.0F), std::nullopt);
  EXPECT_EQ(me::nearest_note({}, x, 0.0F), std::nullopt);
}

// Checks which channel a lane works on and which events it then shows. Without MPE, or without a
// usable selection, there is no channel.
TEST(NoteGridLane, TheMpeChannelIsTheEarliestSelectedNotes) {
  std::vector<davud_midi::sequence::Note> notes(3);
  // The fourth value is the channel and the fifth the start, so this note begins later than the
  // other two.
  notes[0] = {60, 100, 64, 3, 480, 240};
  notes[1] = {62, 100, 64, 1, 0, 240};
  notes[2] = {64, 100, 64, 5, 0, 240};
  // Notes 2 and 1 both start at 0, and the tie goes to the one listed first in the selection, note
  // 2 on channel 5, not to the lower index.
  EXPECT_EQ(me::lane_channel(true, notes, {0, 2, 1}), 5);
  EXPECT_EQ(me::lane_channel(false, notes, {0}), std::nullopt);
  EXPECT_EQ(me::lane_channel(true, notes, {}), std::nullopt);
  EXPECT_EQ(me::lane_channel(true, notes, {9}), std::nullopt);  // stale index
  using namespace davud_midi::sequence;
  // An event on channel 1 for controller 1. Without a channel filter it shows; with the filter at
  // channel 0 or another controller's lane it does not.
  const CtrlEvent cc1{0, 1, Cc{1}, 20};
  EXPECT_TRUE(me::lane_shows({me::LaneKind::Controller, 1}, cc1, std::nullopt));
  EXPECT_FALSE(me::lane_shows({me::LaneKind::Controller, 1}, cc1, 0));
  EXPECT_FALSE(me::lane_shows({me::LaneKind::Controller, 64}, cc1, std::nullopt));
  // Articulation events share the list with the controller events but are no lane's values, so a
  // lane has to pass over them.
  EXPECT_FALSE(me::lane_shows({me::LaneKind::Pressure, 0}, CtrlEvent{0, 0, Articulation{}, 0}, std::nullopt));
  EXPECT_TRUE(me::lane_shows({me::LaneKind::PitchBend, 0}, CtrlEvent{0, 0, PitchBend{}, 0}, std::nullopt));
}

// A frame of a stroke may cross many points at once, so the gap from the last point is filled in a
// straight line, one point for each 3 points of screen.
TEST(NoteGridLane, AStrokeFrameFillsThePointsBetweenItsEnds) {
  const me::Lane modulation{me::LaneKind::Controller, 1};
  // From tick 0 at 0 to tick 960 at 127 at 0.125 points per tick: a point every 24 ticks.
  auto p = me::stroke_params(modulation, 7, 0, me::LanePoint{0, 0}, me::LanePoint{960, 127}, 0.125, false);
  EXPECT_EQ(p["kind"], "cc");
  EXPECT_EQ(p["number"], 1);
  EXPECT_EQ(p["from_ticks"], 0);
  EXPECT_EQ(p["to_ticks"], 960);
  const auto& points = p["points"];
  // 3 / 0.125 is 24 ticks, and 960 / 24 gives 40 gaps, hence 41 points with both ends.
  ASSERT_EQ(points.size(), 41U);
  EXPECT_EQ(points[1][0], 24);
  // The values in between stay fractional: 127 * 24 / 960 is 3.175.
  EXPECT_NEAR(points[1][1].get<double>(), 127.0 * 24 / 960, 1e-9);
  EXPECT_EQ(points[39][0], 936);
  // The last point is the pointer's own position, exact and not a rounded result of the filling.
  EXPECT_EQ(points[40], Json::array({960, 127}));
  // With Alt only the final point.
  p = me::stroke_params(modulation, 7, 0, me::LanePoint{0, 0}, me::LanePoint{960, 127}, 0.125, true);
  EXPECT_EQ(p["points"], Json::array({Json::array({960, 127})}));
  // A click without movement: one point, from and to equal.
  p = me::stroke_params({me::LaneKind::PitchBend, 0}, 7, 2, std::nullopt, me::LanePoint{480, -100}, 0.5, false);
  EXPECT_EQ(p["kind"], "bend");
  // Only a controller lane carries a number; bend and pressure are told by their kind alone.
  EXPECT_FALSE(p.contains("number"));
  EXPECT_EQ(p["channel"], 2);
  EXPECT_EQ(p["from_ticks"], 480);
  EXPECT_EQ(p["to_ticks"], 480);
  EXPECT_EQ(p["points"], Json::array({Json::array({480, -100})}));
  // Leftwards: from and to are ordered.
  p = me::stroke_params({me::LaneKind::Pressure, 0}, 7, 0, me::LanePoint{900, 10}, me::LanePoint{300, 50}, 1.0, false);
  EXPECT_EQ(p["kind"], "pressure");
  // The range is sorted for a stroke drawn to the left, so its start never lies after its end.
  EXPECT_EQ(p["from_ticks"], 300);
  EXPECT_EQ(p["to_ticks"], 900);
}

TEST(ArticulationRows, AddingRowsAndWhatDoneSends) {
  me::ArticulationRows rows;
  me::add_row(rows);
  ASSERT_EQ(rows.size(), 1U);
  // With no row before it to go by, the first key starts at this fixed value.
  EXPECT_EQ(rows[0].second, 24);  // C0 on an empty list
  rows[0] = {"  Legato ", 127};
  me::add_row(rows);
  EXPECT_EQ(rows[1].second, 127);  // never above 127
  // A name of spaces alone counts as blank, so this row must be missing from what is sent.
  rows[1].first = "   ";
  rows.push_back({"Staccato", 30});
  // Names lose the spaces around them and blank rows are left out, while the rest keep their order
  // and keys.
  EXPECT_EQ(me::done_params(5, rows),
            (Json{{"track", 5},
                  {"set", Json::array({Json{{"name", "Legato"}, {"key", 127}}, Json{{"name", "Staccato"}, {"key", 30}}})}}));
  // Every row blank: an empty list.
  EXPECT_EQ(me::done_params(5, {{"", 1}, {" ", 2}})["set"], Json::array());
  // 48 rows at most.
  me::ArticulationRows full(48, {"x", 1});
  EXPECT_FALSE(me::can_add_row(full));
  // The limit is held in add_row too, so a caller that does not ask can_add_row first still cannot
  // pass 48.
  me::add_row(full);
  EXPECT_EQ(full.size(), 48U);
}

}  // namespace rules_test

namespace rules_test {

// The toolbar's articulation change: the selected notes, or the edit cursor
// held inside the clip, in ticks from its start.
TEST(ToolbarArticulation, NotesOrTheCursorInsideTheClip) {
  davud_model::session::Session s;
  // With the 120 BPM of a new session a quarter is 24000 samples or 960 ticks, so a tick is 25
  // samples.
  s.sample_rate.hz = 48000;
  davud_model::clip::Clip clip;
  clip.start = 96000;   // 3840 ticks at 120 BPM
  clip.length = 96000;  // 3840 ticks long
  struct Case {
    std::int64_t cursor;
    std::vector<std::size_t> selected;
    // An index, where 0 is a real articulation. No value is sent as null, so the two stay
    // distinct.
    std::optional<std::size_t> articulation;
    // An ordered_json object compares its keys in order, so each expected object lists them in the
    // order the function writes them.
    Json sent;
  };
  // The cursor counts from the clip's start: (144000 - 96000) / 25 = 1920. A cursor at 0 lies
  // before the clip and gives 0; one at 500000 lies past its end at 192000 and gives the full
  // 3840. Once notes are selected the cursor is ignored, and their indices go out in the order
  // given.
  const std::vector<Case> cases{
      {0, {}, 2, Json{{"clip", 9}, {"articulation", 2}, {"at_ticks", 0}}},
      {144000, {}, 0, Json{{"clip", 9}, {"articulation", 0}, {"at_ticks", 1920}}},
      {500000, {}, std::nullopt, Json{{"clip", 9}, {"articulation", nullptr}, {"at_ticks", 3840}}},
      {144000, {3, 1}, 1, Json{{"clip", 9}, {"articulation", 1}, {"indices", Json::array({3, 1})}}},
      {144000, {4}, std::nullopt, Json{{"clip", 9}, {"articulation", nullptr}, {"indices", Json::array({4})}}},
  };
  for (const Case& c : cases) {
    // Start and end are equal: a cursor, not a range.
    s.edit.selection = {c.cursor, c.cursor};
    EXPECT_EQ(me::articulation_params(s, clip, 9, c.articulation, c.selected), c.sent) << c.cursor;
  }
}

}  // namespace rules_test
