// The toolbar's tables: the width rule, colours, edit-mode names and menu,
// grid labels and menus, the count-in and meter menus, and the output meter law.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "../imgui_null_frame.h"
#include "davud/model/session.h"
#include "davud/ui/meters/meter_feed.h"
#include "davud/ui/toolbar/edit_mode.h"
#include "davud/ui/toolbar/grid_menus.h"
#include "davud/ui/toolbar/meter_box.h"
#include "davud/ui/toolbar/strip.h"
#include "davud/ui/toolbar/time_box.h"
#include "davud/ui/toolbar/tools.h"
#include "davud/ui/toolbar/transport_keys.h"
#include "davud/ui/keymap/keymap.h"
#include "davud/ui/widgets/faders.h"

namespace strip_test {

namespace tb = davud_ui::toolbar;
namespace grid = davud_time::grid;
using davud_model::session::EditMode;
using davud_model::session::Session;
using davud_model::session::Tool;
using davud_ui::keymap::Keymap;
using nlohmann::ordered_json;

// A new session brings the defaults that the cases below lean on: 4/4 and 120 BPM from position 0,
// as the time box test confirms. At 48000 samples a second one beat is then 24000 samples, and one
// of its 960 ticks is 25 samples.
Session session_at(std::uint32_t rate = 48000) { return Session::create("T", rate); }

TEST(ToolbarWidth, GapsAndTheMeterBoxShareTheWidthByTheRule) {
  struct Case {
    float available;
    float gap;
    float meter;
  };
  // From 1428 up, each row satisfies available = 1304 + 7 x gap + meter, for example 1304 + 7 x 18
  // + 320 = 1750. Extra width is spent in turns: the gap grows from 2 to 8, the meter from 110 to
  // 150, the gap to 18, the meter to 480, and then the gap again towards 28. Below 1428 both stay
  // at their smallest values, 2 and 110, so 1400 and 0 give the same strip.
  const std::vector<Case> cases = {
      {1510, 8, 150},  {1580, 18, 150}, {1545, 13, 150}, {1910, 18, 480}, {1980, 28, 480},
      {1470, 8, 110},  {1490, 8, 130},  {1428, 2, 110},  {1400, 2, 110},  {0, 2, 110},
      {1449, 5, 110},  {1750, 18, 320},
  };
  for (const auto& c : cases) {
    const tb::StripSizes s = tb::strip_sizes(c.available);
    EXPECT_FLOAT_EQ(s.gap, c.gap) << c.available;
    EXPECT_FLOAT_EQ(s.meter_width, c.meter) << c.available;
  }
  // The sum is pinned apart from the rule, so changing the width of a single box fails here even
  // if the rows above still pass.
  float sum = 0;
  for (float w : tb::kBoxWidths) sum += w;
  EXPECT_FLOAT_EQ(sum, 1434.0F);
  // Not a number (a window without a size yet) is the narrowest strip, not a crash or NaN.
  const tb::StripSizes nan = tb::strip_sizes(std::numeric_limits<float>::quiet_NaN());
  EXPECT_TRUE(std::isfinite(nan.gap) && std::isfinite(nan.meter_width));
}

TEST(ToolbarColours, EveryRoleHasItsDarkAndLightValue) {
  struct Case {
    tb::Paint paint;
    davud_kit::ui::Color dark;
    davud_kit::ui::Color light;
  };
  const std::vector<Case> cases = {
      {tb::Paint::Background, {17, 18, 22, 255}, {194, 196, 200, 255}},
      {tb::Paint::PanelEdge, {9, 9, 9, 9}, {9, 9, 9, 9}},
      {tb::Paint::DisplayText, {232, 236, 248, 255}, {18, 108, 40, 255}},
      {tb::Paint::Accent, {64, 52, 160, 255}, {75, 158, 88, 255}},
      {tb::Paint::ToggleOffText, {176, 170, 255, 255}, {38, 106, 52, 255}},
      {tb::Paint::AlarmRed, {255, 64, 64, 255}, {195, 42, 35, 255}},
      {tb::Paint::IdleBar, {56, 60, 74, 255}, {172, 175, 181, 255}},
  };
  // The second argument of paint_of picks the palette: false gives the dark value and true the
  // light one. The failure message prints the role as its number in the enum.
  for (const auto& c : cases) {
    EXPECT_EQ(tb::paint_of(c.paint, false), c.dark) << static_cast<int>(c.paint);
    EXPECT_EQ(tb::paint_of(c.paint, true), c.light) << static_cast<int>(c.paint);
  }
}

TEST(ToolbarEditMode, NamesAndTheSnapDot) {
  struct Case {
    EditMode mode;
    std::string name;
    // What is expected while the snap flag is on. With the flag off the loop expects no dot in any
    // of the modes, so the column has no counterpart for that.
    bool dot_with_snap;
  };
  // The two grid modes show no dot even with the flag on. The snap checkbox in the menu is ticked
  // and locked there, so the flag makes no difference to what the user sees.
  const std::vector<Case> cases = {{EditMode::Ripple, "Ripple", true},
                                   {EditMode::FreeMove, "Free", true},
                                   {EditMode::PlaceAt, "Place", true},
                                   {EditMode::Grid, "Grid", false},
                                   {EditMode::GridRelative, "Rel Grid", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(tb::edit_mode_name(c.mode), c.name);
    EXPECT_EQ(tb::snap_dot_shown(c.mode, true), c.dot_with_snap) << c.name;
    EXPECT_FALSE(tb::snap_dot_shown(c.mode, false)) << c.name;
  }
}

TEST(ToolbarEditModeMenu, PickedEntriesBecomeModeIds) {
  struct Case {
    EditMode picked;
    EditMode current;
    // Matters when Grid is picked from a mode that is not a grid mode: true brings back the
    // relative variant and false the plain one. FreeMove with the flag on still gives free_move.
    bool relative_flag;
    std::string id;
  };
  // Picking Grid while already in a grid mode switches to the other variant, whatever the flag
  // holds: Grid gives relative_grid and GridRelative gives grid. Coming from FreeMove or Ripple,
  // the flag chooses. Picking PlaceAt while in PlaceAt yields the same id again.
  const std::vector<Case> cases = {
      {EditMode::Ripple, EditMode::Grid, false, "ripple"},
      {EditMode::FreeMove, EditMode::Ripple, true, "free_move"},
      {EditMode::PlaceAt, EditMode::PlaceAt, false, "place_at"},
      {EditMode::Grid, EditMode::Grid, false, "relative_grid"},
      {EditMode::Grid, EditMode::GridRelative, true, "grid"},
      {EditMode::Grid, EditMode::FreeMove, true, "relative_grid"},
      {EditMode::Grid, EditMode::FreeMove, false, "grid"},
      {EditMode::Grid, EditMode::Ripple, false, "grid"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tb::mode_id_for(c.picked, c.current, c.relative_flag), c.id)
        << static_cast<int>(c.picked) << " from " << static_cast<int>(c.current);
  }
}

TEST(ToolbarEditModeMenu, EntriesKeysHoverTextsAndSelection) {
  const auto pro = tb::mode_entries(EditMode::GridRelative, Keymap::ProTools);
  // Five modes share four entries, because both grid modes belong to the last one. The count is
  // asserted since the lines below index up to 3, and a shorter list would be read past its end.
  ASSERT_EQ(pro.size(), 4U);
  EXPECT_EQ(pro[0].key, "F1");
  EXPECT_EQ(pro[3].key, "F4");
  EXPECT_EQ(pro[3].hover, "Grid (F4; again for Relative): clips move by the grid");
  EXPECT_EQ(pro[1].hover, "Free (F2): clips move anywhere");
  std::vector<bool> selected;
  for (const auto& e : pro) selected.push_back(e.selected);
  // GridRelative marks the Grid entry, so the menu still shows one selected mode while the
  // relative variant is on.
  EXPECT_EQ(selected, (std::vector<bool>{false, false, false, true}));

  // These two keymaps share the Alt+digit keys, where the digit is the entry's place counted from
  // one, so index 2 shows Alt+3. The hover text holds the same chord as the key column, and both
  // are checked to keep them from drifting apart.
  for (Keymap flavour : {Keymap::Reaper, Keymap::Logic}) {
    const auto entries = tb::mode_entries(EditMode::PlaceAt, flavour);
    EXPECT_EQ(entries[2].key, "Alt+3");
    EXPECT_EQ(entries[2].hover, "Place (Alt+3): asks where a clip goes");
    EXPECT_EQ(entries[0].hover, "Ripple (Alt+1): clips close up and make room");
    selected.clear();
    for (const auto& e : entries) selected.push_back(e.selected);
    EXPECT_EQ(selected, (std::vector<bool>{false, false, true, false}));
  }
  // "Snap to Grid": ticked and locked in the grid modes whatever the flag holds.
  EXPECT_EQ(tb::snap_checkbox(EditMode::Grid, false), std::pair(true, false));
  // The pair is ticked first, then whether the box can be changed. In the relative grid the box is
  // ticked although the flag passed in is false.
  EXPECT_EQ(tb::snap_checkbox(EditMode::GridRelative, false), std::pair(true, false));
  // Outside the grid modes the tick repeats the flag and the user may change it.
  EXPECT_EQ(tb::snap_checkbox(EditMode::FreeMove, false), std::pair(false, true));
  EXPECT_EQ(tb::snap_checkbox(EditMode::Ripple, true), std::pair(true, true));
}

TEST(ToolbarGridLabel, CompactLabelsOfEveryKind) {
  Session plain = session_at(48000);
  Session six_eight = session_at(48000);
  six_eight.tempo.meters = {{0, 6, 8}};
  Session film = session_at(48000);
  // At 25 frames a second one frame is 48000 / 25 = 1920 samples, so the five-frame case below is
  // compared with a length of 9600 samples.
  film.frame_rate = davud_time::timecode::FrameRate::Fps25;
  struct Case {
    // Points at one of the three sessions above, which outlive the table. The label depends on the
    // session's meter and frame rate, so each row names the session it is meant for.
    const Session* session;
    grid::GridValue value;
    std::string label;
  };
  // Notes read as bars, beats and ticks, with 960 ticks to a quarter. An eighth triplet is 480 x 2
  // / 3 = 320 ticks. A dotted whole note is 5760 ticks, which in 4/4 is one bar of 3840 and two
  // beats, hence 1|2|000. In 6/8 the beat is an eighth, so a quarter counts as two beats. The two
  // flags of a Note are dotted, then triplet.
  const std::vector<Case> cases = {
      {&plain, grid::Note{grid::NoteValue::Quarter, false, false}, "0|1|000"},
      {&plain, grid::Note{grid::NoteValue::Eighth, false, false}, "0|0|480"},
      {&plain, grid::Note{grid::NoteValue::Quarter, true, false}, "0|1|480"},
      {&plain, grid::Note{grid::NoteValue::Eighth, false, true}, "0|0|320"},
      {&plain, grid::Note{grid::NoteValue::Bar, false, false}, "1|0|000"},
      {&plain, grid::Note{grid::NoteValue::SixtyFourth, false, false}, "0|0|060"},
      {&plain, grid::Note{grid::NoteValue::Whole, true, false}, "1|2|000"},
      {&six_eight, grid::Note{grid::NoteValue::Quarter, false, false}, "0|2|000"},
      {&six_eight, grid::Note{grid::NoteValue::Bar, false, false}, "1|0|000"},
      {&plain, grid::Timecode{grid::TimecodeValue::HalfFrame}, "00:00:00:00.50"},
      {&plain, grid::Timecode{grid::TimecodeValue::Second}, "00:00:01:00.00"},
      {&plain, grid::FeetFrames{grid::FeetFramesValue::QuarterFrame}, "0+00.25"},
      {&plain, grid::FeetFrames{grid::FeetFramesValue::Foot}, "1+00"},
      {&plain, grid::Samples{1}, "1"},
      {&plain, grid::Samples{10000}, "10000"},
      {&plain, grid::Seconds{0.5}, plain.format_position(24000, davud_time::format::TimeFormat::MinSecs)},
      {&film, grid::Frames{5},
       davud_time::format::format_length(0, 9600, davud_time::format::TimeFormat::Timecode, 48000, film.tempo,
                                         film.frame_rate) +
           ".00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tb::compact_grid_label(*c.session, c.value), c.label) << c.value.label();
  }
}

TEST(ToolbarGridLabel, TheMeterIsTheOneInForceAtTheSelectionStart) {
  Session s = session_at(48000);
  // The second meter starts after four bars of 4/4, at 4 x 3840 = 15360 ticks.
  s.tempo.meters = {{0, 4, 4}, {15360, 3, 4}};
  const grid::GridValue bar = grid::Note{grid::NoteValue::Bar, false, false};
  const grid::GridValue half = grid::Note{grid::NoteValue::Half, false, false};
  s.edit.selection.start = 0;
  EXPECT_EQ(tb::compact_grid_label(s, half), "0|2|000");
  // The extra 100 ticks put the selection inside the 3/4 region and not on its border, so the
  // result does not hang on which side the border belongs to.
  s.edit.selection.start = s.tempo.tick_to_samples(15360 + 100, 48000);
  EXPECT_EQ(tb::compact_grid_label(s, bar), "1|0|000");
  // A whole note is 3840 ticks, longer than a 3/4 bar of 2880. The remaining 960 ticks are one
  // beat, giving 1|1|000, where 4/4 would give 1|0|000. The bar above reads the same in both
  // meters, so this line is the one that tells them apart.
  EXPECT_EQ(tb::compact_grid_label(s, grid::Note{grid::NoteValue::Whole, false, false}), "1|1|000");
}

// Flattens a menu to one string an entry, with a dash for a separator, so that order and grouping
// can be compared in a single expectation.
std::vector<std::string> labels(const std::vector<tb::MenuEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.kind == tb::MenuEntry::Kind::Separator ? "-" : e.label);
  return out;
}
// Keeps the menu's order. A note menu can have several entries selected at once, such as a length,
// its mark and the format, which is why this returns a list.
std::vector<std::string> selected(const std::vector<tb::MenuEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) {
    if (e.selected) out.push_back(e.label);
  }
  return out;
}
// Returns the first entry with this label, as a reference into the vector passed in, so the caller
// must keep that vector alive while using the result.
const tb::MenuEntry& entry(const std::vector<tb::MenuEntry>& entries, std::string_view label) {
  for (const auto& e : entries) {
    if (e.label == label) return e;
  }
  // Static, so the reference stays valid after the return. The missing label is recorded as a
  // failure that does not stop the test, and the caller goes on to compare the params of an empty
  // entry.
  static const tb::MenuEntry none;
  ADD_FAILURE() << "no entry " << label;
  return none;
}

TEST(ToolbarValueMenu, NoteMenusSendTheShortIdsWithTheMarkOfTheValueShown) {
  struct Case {
    grid::Note shown;
    std::string pick;
    ordered_json value;
  };
  // Picking a length keeps the mark of the value shown: a dotted eighth and "1/4 note" send
  // "1/4.". Picking a mark keeps the length and switches that mark: Dotted on a dotted quarter
  // removes it and sends "1/4", while Dotted on a triplet sixteenth replaces the triplet and sends
  // "1/16.". The ending is a dot for dotted and t for triplet, and it is also added to bars, as in
  // "1 bart".
  const std::vector<Case> cases = {
      {{grid::NoteValue::Eighth, true, false}, "1/4 note", "1/4."},
      {{grid::NoteValue::Sixteenth, false, true}, "Dotted", "1/16."},
      {{grid::NoteValue::Sixteenth, false, true}, "Triplet", "1/16"},
      {{grid::NoteValue::Quarter, false, false}, "Dotted", "1/4."},
      {{grid::NoteValue::Quarter, false, false}, "Triplet", "1/4t"},
      {{grid::NoteValue::Bar, true, false}, "Whole note", "whole."},
      {{grid::NoteValue::Quarter, true, false}, "Dotted", "1/4"},
      {{grid::NoteValue::Half, false, true}, "1 bar", "1 bart"},
  };
  for (const auto& c : cases) {
    const auto entries = tb::value_menu_entries(c.shown, false);
    EXPECT_EQ(entry(entries, c.pick).params, (ordered_json{{"value", c.value}})) << c.pick;
  }
  // Three entries are lit together here: the length, its mark, and Bars & Beats as the format that
  // notes belong to.
  const auto dotted_eighth = tb::value_menu_entries(grid::Note{grid::NoteValue::Eighth, true, false}, false);
  EXPECT_EQ(selected(dotted_eighth), (std::vector<std::string>{"1/8 note", "Dotted", "Bars & Beats"}));
  EXPECT_EQ(labels(dotted_eighth),
            (std::vector<std::string>{"1 bar", "Whole note", "1/2 note", "1/4 note", "1/8 note", "1/16 note",
                                      "1/32 note", "1/64 note", "-", "Dotted", "Triplet", "-", "Bars & Beats",
                                      "Time"}));
}

TEST(ToolbarValueMenu, TimeKindsListTheirFixedStepsAndSelectTheEqualOne) {
  struct Case {
    grid::GridValue shown;
    // Passed as the second argument of value_menu_entries. When it is true neither format entry is
    // marked: the quarter note below lights "1/4 note" alone, whereas the dotted eighth in the
    // previous test, with false, also lights Bars & Beats.
    bool clips_markers;
    std::vector<std::string> labels;
    std::vector<std::string> selected;
  };
  // Shared by the Frames and Timecode rows, which offer one and the same list of steps.
  const std::vector<std::string> tc = {"1 second", "5 frames", "1 frame", "1/2 frame", "1/4 frame", "1 subframe",
                                       "-", "Bars & Beats", "Time"};
  // A step is lit when it equals the value shown, and no nearest step is chosen: Frames 3 and a
  // quarter of a second light none. Frames 5 and Frames 1 find their entries although the list
  // also holds timecode steps. Time is lit for seconds but not for samples, frames or feet. The
  // note row takes its labels from a menu built for a default Note, so it also checks that the
  // labels do not change with the note shown.
  const std::vector<Case> cases = {
      {grid::Seconds{0.01}, false, {"1 second", "500 ms", "100 ms", "10 ms", "1 ms", "-", "Bars & Beats", "Time"},
       {"10 ms", "Time"}},
      {grid::Seconds{0.25}, true, {"1 second", "500 ms", "100 ms", "10 ms", "1 ms", "-", "Bars & Beats", "Time"}, {}},
      {grid::Samples{1},
       false,
       {"10000 samples", "1000 samples", "100 samples", "10 samples", "2 samples", "1 sample", "-", "Bars & Beats",
        "Time"},
       {"1 sample"}},
      {grid::Frames{5}, false, tc, {"5 frames"}},
      {grid::Frames{1}, false, tc, {"1 frame"}},
      {grid::Frames{3}, false, tc, {}},
      {grid::Timecode{grid::TimecodeValue::SubFrame}, false, tc, {"1 subframe"}},
      {grid::FeetFrames{grid::FeetFramesValue::Frame},
       false,
       {"1 foot", "1 frame", "1/4 frame", "1 subframe", "-", "Bars & Beats", "Time"},
       {"1 frame"}},
      {grid::Note{grid::NoteValue::Quarter, false, false}, true, labels(tb::value_menu_entries(grid::Note{}, false)),
       {"1/4 note"}},
  };
  for (const auto& c : cases) {
    const auto entries = tb::value_menu_entries(c.shown, c.clips_markers);
    EXPECT_EQ(labels(entries), c.labels) << c.shown.label();
    EXPECT_EQ(selected(entries), c.selected) << c.shown.label();
  }
  const auto seconds = tb::value_menu_entries(grid::Seconds{1.0}, false);
  // Each kind of step sends its value under its own key: seconds and samples as numbers, timecode
  // and feet as names. The shown value does not need to be in the list, as Frames 2 and Samples 3
  // below demonstrate.
  EXPECT_EQ(entry(seconds, "500 ms").params, (ordered_json{{"value", {{"seconds", 0.5}}}}));
  // Picking a format from this menu also sends follow_main as false, which the counter's own
  // format menu leaves out.
  EXPECT_EQ(entry(seconds, "Time").params, (ordered_json{{"format", "min_secs"}, {"follow_main", false}}));
  const auto frames = tb::value_menu_entries(grid::Frames{2}, false);
  EXPECT_EQ(entry(frames, "1/2 frame").params, (ordered_json{{"value", {{"timecode", "half_frame"}}}}));
  const auto feet = tb::value_menu_entries(grid::FeetFrames{}, false);
  EXPECT_EQ(entry(feet, "1 foot").params, (ordered_json{{"value", {{"feet_frames", "foot"}}}}));
  const auto samples = tb::value_menu_entries(grid::Samples{3}, false);
  EXPECT_EQ(entry(samples, "2 samples").params, (ordered_json{{"value", {{"samples", 2}}}}));
}

TEST(ToolbarFormatMenu, OnlyBarsAndTimeAreOffered) {
  using davud_time::format::TimeFormat;
  struct Case {
    TimeFormat current;
    std::vector<std::string> selected;
  };
  // Timecode, feet and samples can be the current format without being offered, so both entries
  // are then unselected while the menu itself stays the same.
  const std::vector<Case> cases = {{TimeFormat::BarsBeats, {"Bars & Beats"}},
                                   {TimeFormat::MinSecs, {"Time"}},
                                   {TimeFormat::Timecode, {}},
                                   {TimeFormat::FeetFrames, {}},
                                   {TimeFormat::Samples, {}}};
  for (const auto& c : cases) {
    const auto entries = tb::format_menu_entries(c.current);
    EXPECT_EQ(labels(entries), (std::vector<std::string>{"Bars & Beats", "Time"}));
    EXPECT_EQ(selected(entries), c.selected);
    EXPECT_EQ(entries[0].params, (ordered_json{{"format", "bars_beats"}}));
    EXPECT_EQ(entries[1].params, (ordered_json{{"format", "min_secs"}}));
  }
}

TEST(ToolbarTimeBox, TempoMeterAndCountInTexts) {
  Session s = session_at(48000);
  EXPECT_EQ(tb::meter_text(tb::time_at(s, 0)), "4/4");
  EXPECT_EQ(tb::tempo_text(tb::time_at(s, 0).bpm), "120.0000");
  // With both lists empty there is no change to read, and time_at falls back to 4/4 and 120 BPM,
  // even at a position well past the start.
  s.tempo.tempos.clear();
  s.tempo.meters.clear();
  s.tempo.reindex();
  EXPECT_EQ(tb::meter_text(tb::time_at(s, 96000)), "4/4");
  EXPECT_EQ(tb::tempo_text(tb::time_at(s, 96000).bpm), "120.0000");

  // A map whose first change lies after the position shows that first change.
  Session late = session_at(48000);
  // The first list holds tempo changes as tick and BPM, the second holds meters as tick, numerator
  // and denominator. Position 0 lies before both tick 960 and tick 1920.
  late.tempo = davud_time::tempo::TempoMap(davud_time::tempo::TempoMapData{{{960, 90.5}}, {{1920, 7, 8}}});
  const tb::TimeAt t = tb::time_at(late, 0);
  EXPECT_EQ(tb::tempo_text(t.bpm), "90.5000");
  EXPECT_EQ(tb::meter_text(t), "7/8");

  struct Bars {
    std::uint64_t n;
    std::string text;
  };
  // One bar is singular and the rest plural. Sixteen is not among the menu's choices, yet the text
  // must still handle it, since the count is not bound to the menu.
  for (const auto& c : std::vector<Bars>{{1, "1 bar"}, {2, "2 bars"}, {4, "4 bars"}, {16, "16 bars"}}) {
    EXPECT_EQ(tb::countoff_text(c.n), c.text);
  }
}

TEST(ToolbarTimeBox, CountInAndMeterMenus) {
  EXPECT_EQ(labels(tb::countoff_menu_entries(2)),
            (std::vector<std::string>{"1 bar", "2 bars", "3 bars", "4 bars", "8 bars"}));
  EXPECT_EQ(selected(tb::countoff_menu_entries(8)), (std::vector<std::string>{"8 bars"}));
  // A count that is not offered marks nothing, and the nearest choices, 4 and 8, stay unselected.
  EXPECT_TRUE(selected(tb::countoff_menu_entries(6)).empty());
  // Index 2 is "3 bars", and the params carry the number itself, not the label.
  EXPECT_EQ(tb::countoff_menu_entries(3)[2].params, (ordered_json{{"countoff_bars", 3}}));

  EXPECT_EQ(labels(tb::meter_menu_entries("4/4", false)),
            (std::vector<std::string>{"2/4", "3/4", "4/4", "5/4", "6/4", "7/4", "3/8", "5/8", "6/8", "7/8", "9/8",
                                      "12/8"}));
  EXPECT_EQ(selected(tb::meter_menu_entries("6/8", false)), (std::vector<std::string>{"6/8"}));
  // With the second argument true no meter is marked, even if the text equals one of the entries.
  EXPECT_TRUE(selected(tb::meter_menu_entries("6/8", true)).empty());
  // The text has to match exactly: one trailing space is enough to leave every entry unselected.
  EXPECT_TRUE(selected(tb::meter_menu_entries("6/8 ", false)).empty());
}

TEST(ToolbarTimeBox, APickedMeterReplacesTheMeterOfItsRegion) {
  Session s = session_at(48000);
  s.tempo.meters = {{0, 4, 4}, {15360, 3, 4}};
  // Tick 17280 lies 1920 ticks into the 3/4 region. The pick must go back to the region's start at
  // tick 15360, which is 384000 samples at 120 BPM, since a change written at the position itself
  // would split the region in two.
  const std::int64_t inside_three = s.tempo.tick_to_samples(15360 + 1920, 48000);
  const std::int64_t region_start = s.tempo.tick_to_samples(15360, 48000);
  auto runs = tb::meter_pick(s, inside_three, false, 7, 8);
  ASSERT_EQ(runs.size(), 1U);
  EXPECT_EQ(runs[0], (tb::Run{"event.meter", {{"numerator", 7}, {"denominator", 8}, {"at", region_start}}}));

  // With the flag set, picking a meter first turns the quarters setting off and then writes the
  // meter, so two commands come back and their order is checked. Position 1000 lies in the first
  // region, hence the change at 0.
  runs = tb::meter_pick(s, 1000, true, 6, 8);
  ASSERT_EQ(runs.size(), 2U);
  EXPECT_EQ(runs[0], (tb::Run{"setup.click_countoff", {{"quarters", false}}}));
  EXPECT_EQ(runs[1], (tb::Run{"event.meter", {{"numerator", 6}, {"denominator", 8}, {"at", 0}}}));

  // Without any meters there is no region to look up, and the change goes to tick 0 although the
  // position is far beyond it.
  s.tempo.meters.clear();
  runs = tb::meter_pick(s, inside_three, false, 5, 4);
  EXPECT_EQ(runs.back().params["at"], s.tempo.tick_to_samples(0, 48000));
}

TEST(ToolbarTempoField, OneDragKeepsThePlaceOfItsFirstChange) {
  // Belongs to the caller and lives across frames. gesture_at writes the position into it when no
  // merge is open and reads it back while one is.
  std::optional<std::int64_t> held;
  // First change of a drag while playing at 48000: the merge is not open yet.
  EXPECT_EQ(tb::gesture_at(held, false, 48000), 48000);
  // The play position moves on; the drag's later changes stay where it began.
  EXPECT_EQ(tb::gesture_at(held, true, 60000), 48000);
  EXPECT_EQ(tb::gesture_at(held, true, 96000), 48000);
  // A new drag (the merge was ended) takes the position anew.
  EXPECT_EQ(tb::gesture_at(held, false, 120000), 120000);
  EXPECT_EQ(tb::tempo_params(125.5, 7), (ordered_json{{"bpm", 125.5}, {"at", 7}}));
  // A BPM that is not finite becomes a real JSON null in the params. The comparison is on the
  // stored value, so keeping infinity and relying on the text output to print null would fail
  // here.
  EXPECT_EQ(tb::tempo_params(std::numeric_limits<double>::infinity(), 7), (ordered_json{{"bpm", nullptr}, {"at", 7}}));
}

TEST(ToolbarReadout, TheRectangleIsTheTextWithFourPointsEachSide) {
  const tb::Rect empty = tb::readout_rect(100, 50, 0);
  EXPECT_FLOAT_EQ(empty.left, 96);
  EXPECT_FLOAT_EQ(empty.right, 104);
  EXPECT_FLOAT_EQ(empty.top, 42);
  EXPECT_FLOAT_EQ(empty.bottom, 58);
  // The third argument widens the rectangle by its full amount on the left: 100 - 30 - 4 = 66. The
  // height does not depend on it and reaches 8 points above and below 50.
  const tb::Rect wide = tb::readout_rect(100, 50, 30);
  EXPECT_FLOAT_EQ(wide.left, 66);
}

TEST(ToolbarOutputMeter, TheBarFollowsTheHeaderMetersLaw) {
  struct Case {
    float db;
    std::optional<float> position;
  };
  // The law has three slopes: 0.0025 a dB from -80 to -40, 0.01 a dB up to -20, and 0.035 a dB up
  // to 0. So -6 dB sits at 0.3 + 14 x 0.035 = 0.79. At -80 and below there is no position at all,
  // and above 0 dB the bar stays at its full length.
  const std::vector<Case> cases = {
      {-80.0F, std::nullopt}, {-90.0F, std::nullopt}, {-79.0F, 0.0025F}, {-75.0F, 0.0125F}, {-40.0F, 0.1F},
      {-30.0F, 0.2F},         {-20.0F, 0.3F},         {-6.0F, 0.79F},     {0.0F, 1.0F},       {6.0F, 1.0F},
  };
  for (const auto& c : cases) {
    // level_position takes a linear amplitude, so the table's dB values are converted first: -20
    // dB becomes 0.1. The way there and back costs some precision, which the tolerance of 1e-4
    // below allows for.
    const float level = std::pow(10.0F, c.db / 20.0F);
    const auto p = tb::level_position(level);
    // Stops the test on a mismatch, because the lines below read the expected position as soon as
    // the result holds one.
    ASSERT_EQ(p.has_value(), c.position.has_value()) << c.db;
    if (p) {
      EXPECT_NEAR(*p, *c.position, 1e-4F) << c.db;
    }
    // The same law as the mixer's and the header's meters.
    EXPECT_EQ(p.has_value(), davud_ui::widgets::meter_position(c.db).has_value()) << c.db;
  }
  // Silence has no finite dB value, an amplitude of 0.000001 is -120 dB, and NaN fails ordinary
  // comparisons. All of them must come out as no bar.
  EXPECT_FALSE(tb::level_position(0.0F));
  EXPECT_FALSE(tb::level_position(0.000001F));
  EXPECT_FALSE(tb::level_position(std::numeric_limits<float>::quiet_NaN()));
}

TEST(ToolbarOutputMeter, ColoursPeakTextAndBarLength) {
  struct Case {
    float t;
    bool light;
    davud_kit::ui::Color colour;
  };
  // Colours are blended linearly between fixed points along the bar. The last row shows it: 0.203
  // is halfway between 0 and 0.406, and {52, 218, 166} is the mean of {52, 214, 192} and {52, 222,
  // 140}. At the top the bar takes the AlarmRed of its palette, in the dark one already at 0.895.
  const std::vector<Case> cases = {
      {0.0F, false, {52, 214, 192, 255}},  {0.0F, true, {43, 180, 147, 255}},   {0.406F, false, {52, 222, 140, 255}},
      {0.58F, true, {190, 162, 20, 255}},  {0.895F, false, {255, 64, 64, 255}}, {1.0F, true, {195, 42, 35, 255}},
      {0.203F, false, {52, 218, 166, 255}},
  };
  for (const auto& c : cases) EXPECT_EQ(tb::meter_colour(c.t, c.light), c.colour) << c.t << " " << c.light;

  struct Peak {
    float l;
    float r;
    std::string text;
  };
  // The louder channel is shown: 20 x log10(0.69) is about -3.2. An amplitude of 0.0001 is -80 dB,
  // the floor of the bar, and reads as minus infinity. Unlike the bar, the text goes on above full
  // scale, so 2.0 gives 6.0 dB.
  for (const auto& c : std::vector<Peak>{{0.69F, 0.1F, "-3.2 dB"},
                                        {0.0F, 0.0F, "-\u221E dB"},
                                        {0.0001F, 0.0F, "-\u221E dB"},
                                        {0.2F, 1.0F, "0.0 dB"},
                                        {2.0F, 0.0F, "6.0 dB"}}) {
    EXPECT_EQ(tb::peak_text(c.l, c.r), c.text);
  }
  // The ends keep 32 points of the box's width free at both sizes: 110 - 78 and 480 - 448. Growing
  // the meter therefore lengthens the bar and nothing else.
  const auto narrow = tb::bar_ends({0, 0, 110, 64});
  EXPECT_FLOAT_EQ(narrow.second - narrow.first, 78.0F);
  const auto wide = tb::bar_ends({0, 0, 480, 64});
  EXPECT_FLOAT_EQ(wide.second - wide.first, 448.0F);
}

// Every reading draws as many shapes (the toolbar's drawing keeps its shape
// while the level moves, so a frame is told from the last by moved corners).
TEST(ToolbarOutputMeter, EveryReadingDrawsAsManyShapes) {
  // The second channel is derived from the first at a different level, so the two bars of one
  // reading are not equally long.
  const auto reading = [](float peak, float hold, bool clip) {
    davud_ui::MeterDisplay d;
    d.peak = {peak, peak / 3.0F};
    d.hold = {hold, hold / 2.0F};
    d.clip = clip;
    return d;
  };
  // Covers the ends as well as the middle: silence, a level just above the -80 dB floor (0.0002 is
  // about -74 dB), full scale, and a level and hold far beyond it with the clip alarm on.
  const davud_ui::MeterDisplay readings[] = {reading(0.0F, 0.0F, false),  reading(0.0002F, 0.0F, false),
                                             reading(0.01F, 0.02F, false), reading(0.5F, 0.7F, false),
                                             reading(1.0F, 1.0F, true),    reading(4.0F, 900.0F, true)};
  davud_ui::testing::NullFrames frames;
  // The smallest and the largest meter width that the width rule gives.
  for (const float width : {110.0F, 480.0F}) {
    std::vector<std::pair<int, int>> sizes;
    for (const auto& r : readings) {
      frames.frame(nullptr, nullptr, [&] {
        ImDrawList& painter = *ImGui::GetForegroundDrawList();
        // The foreground list may already hold shapes, so the sizes are taken before and after
        // painting and the difference is what the meter added.
        const int vertices = painter.VtxBuffer.Size;
        const int indices = painter.IdxBuffer.Size;
        tb::paint_output_meter(painter, {0, 0, width, 64}, r);
        sizes.emplace_back(painter.VtxBuffer.Size - vertices, painter.IdxBuffer.Size - indices);
      });
    }
    // Readings are compared with the silent one within one width. Nothing is demanded between the
    // two widths.
    for (std::size_t k = 1; k < sizes.size(); ++k) {
      EXPECT_EQ(sizes[k], sizes[0]) << width << " reading " << k;
    }
  }
}

TEST(ToolbarTools, HoverTextsSelectionAndZoomKeys) {
  struct Case {
    Tool tool;
    Keymap flavour;
    std::string hover;
  };
  const std::vector<Case> cases = {
      {Tool::HandTool, Keymap::Logic, "Move (T, H)"}, {Tool::HandTool, Keymap::Reaper, "Move (F8)"},
      {Tool::HandTool, Keymap::ProTools, "Move (F8)"}, {Tool::Smart, Keymap::Reaper, "Multi Tool (V)"},
      {Tool::Split, Keymap::Logic, "Split (T, I)"},    {Tool::Pencil, Keymap::ProTools, "Draw (F10)"},
  };
  for (const auto& c : cases) EXPECT_EQ(tb::tool_hover(c.tool, c.flavour), c.hover);

  // With the Smart tool current, three keys light up together: Trim, Selector and HandTool. The
  // other tools in the list stay dark, and TimeAnchor below does too. Any other tool is lit by
  // being the current one, as TimePoint shows.
  std::vector<Tool> shown;
  for (Tool t : {Tool::Zoom, Tool::Trim, Tool::Selector, Tool::HandTool, Tool::Split, Tool::ScrubTool, Tool::Pencil,
                 Tool::TimePoint}) {
    if (tb::tool_key_selected(t, Tool::Smart)) shown.push_back(t);
  }
  EXPECT_EQ(shown, (std::vector<Tool>{Tool::Trim, Tool::Selector, Tool::HandTool}));
  EXPECT_TRUE(tb::tool_key_selected(Tool::TimePoint, Tool::TimePoint));
  EXPECT_FALSE(tb::tool_key_selected(Tool::TimeAnchor, Tool::Smart));

  // Zoom keys are addressed by place: 0 zooms out, 1 zooms in, 2 fits the project and 3 carries a
  // factor of 2.
  const tb::ZoomKey fit = tb::zoom_key(2, Keymap::ProTools);
  EXPECT_EQ(fit.command, "view.zoom_fit");
  EXPECT_EQ(fit.params, ordered_json::object()) << "the runner gives it the timeline's width";
  EXPECT_EQ(fit.hover, "Fit the whole project (Alt+A)");
  EXPECT_EQ(tb::zoom_key(0, Keymap::Logic).hover, "Zoom out (Cmd+Left)");
  EXPECT_EQ(tb::zoom_key(3, Keymap::Reaper).params, (ordered_json{{"factor", 2.0}}));
}

// A hover text names the key that does it now: one the user gave another
// command is no longer named, and a command's own chord takes the place of
// its usual key.
TEST(ToolbarTools, HoverTextsFollowTheUsersOwnKeys) {
  // Each pair is a command and its new chord. F8 and Space go to other commands, so Move and Play
  // lose them. Zoom out gets Z in place of its usual key, and the empty chord leaves zoom fit
  // without a key. Draw, Zoom in and End are untouched and keep theirs.
  const davud_ui::keymap::ChordMap own{{"window.search", "F8"}, {"view.zoom_out", "Z"}, {"view.zoom_fit", ""},
                                       {"edit.undo", "Space"}};
  // The setting reaches tool_hover, zoom_key and transport_tooltip without being passed to them,
  // so it stays in force until it is reset below. The checks in between are EXPECTs, which do not
  // return early; a failed ASSERT would skip the reset and leave these keys to later tests.
  davud_ui::keymap::set_own(&own);
  EXPECT_EQ(tb::tool_hover(Tool::HandTool, Keymap::Reaper), "Move");
  EXPECT_EQ(tb::tool_hover(Tool::Pencil, Keymap::Reaper), "Draw (F10)");
  EXPECT_EQ(tb::zoom_key(0, Keymap::Reaper).hover, "Zoom out (Z)");
  EXPECT_EQ(tb::zoom_key(1, Keymap::Reaper).hover, "Zoom in (+)");
  EXPECT_EQ(tb::zoom_key(2, Keymap::Reaper).hover, "Fit the whole project");
  EXPECT_EQ(tb::transport_tooltip(davud_ui::toolbar::KeyArt::Key::Play, Keymap::Reaper),
            "Play \u00B7 right-click: Loop Play");
  EXPECT_EQ(tb::transport_tooltip(davud_ui::toolbar::KeyArt::Key::End, Keymap::Reaper), "Go to End (End)");
  davud_ui::keymap::set_own(nullptr);
  EXPECT_EQ(tb::tool_hover(Tool::HandTool, Keymap::Reaper), "Move (F8)");
}

}  // namespace strip_test
