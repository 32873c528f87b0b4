/*
 * Checks how the edit state is written to JSON and read back, and how its flags, numeric values
 * and tool or mode ids are looked up. The reading tests start from the text of a default record,
 * change it as a JSON value, and pass it to the reader as text again, so each starts from a
 * complete, valid record. Refused input is checked by its error message, and tolerated input by
 * the fields that result. No state passes between the tests, since each builds its own record.
 */
#include "davud/model/edit_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "davud/json/value_codec.h"

namespace edit_state_test_detail {

using davud_model::session::EditMode;
using davud_model::session::EditState;
using davud_model::session::Tool;

// The keys of the stored record in order, as the JSON value form keeps them.
std::vector<std::string> keys_of(const std::string& text) {
  // The ordered JSON type keeps keys as they stand in the text. The plain nlohmann type would sort
  // them by name, and the order check would then say nothing about the writer.
  const auto value = nlohmann::ordered_json::parse(text);
  std::vector<std::string> keys;
  for (const auto& item : value.items()) keys.push_back(item.key());
  return keys;
}

nlohmann::ordered_json default_value() {
  return nlohmann::ordered_json::parse(davud_json::to_text(EditState{}));
}

// Dumping first sends the changed value through the same text reader that stored records use.
davud_json::Result<EditState> read_value(const nlohmann::ordered_json& value) {
  return davud_json::from_text<EditState>(value.dump());
}

TEST(EditStateJson, DefaultRecordHasAllKeysInOrder) {
  const std::string text = davud_json::to_text(EditState{});
  const std::vector<std::string> expected = {
      "tool", "edit_mode", "selection", "selected_tracks", "selected_clips", "selected_sources", "playhead",
      "grid", "nudge", "grid_follow_main", "nudge_follow_main", "grid_clips_markers", "grid_lines",
      "main_counter", "sub_counter", "zoom", "zoom_toggle", "rulers", "link_play_selection",
      "link_track_selection", "cursor_follows_playback", "loop_playback", "pre_post_roll", "pre_roll",
      "post_roll", "tab_to_attack", "automation_follows_edit", "markers_follow_edit", "layered_editing",
      "mirrored_midi", "click", "countoff", "countoff_bars", "midi_merge", "record_mode", "loop_record",
      "punch_recording", "scrolling", "solo_mode", "pre_fader_metering", "delay_compensation",
      "keyboard_focus", "timeline_selection", "flags", "values"};
  EXPECT_EQ(keys_of(text), expected);
  const auto value = default_value();
  EXPECT_EQ(value["tool"], "Smart");
  EXPECT_EQ(value["edit_mode"], "FreeMove");
  EXPECT_EQ(value["sub_counter"], "Samples");
  // An empty optional is written as a null under its key, not left out, so the key list is the
  // same for every default record.
  EXPECT_TRUE(value["zoom_toggle"].is_null());
  const std::vector<std::string> flags = {
      "edit_view.inserts_ae", "edit_view.io", "options.midi_thru", "view.clip.level_line",
      "view.clip.name", "view.clip.overlap_shadows", "view.marker.ruler_lines", "waveform.peak"};
  // A fresh record already has these flags set, in sorted order. A record read without the flags
  // key has none, which MissingOptionalKeysTakeReadingDefaults relies on.
  EXPECT_EQ(value["flags"].get<std::vector<std::string>>(), flags);
}

TEST(EditStateJson, FiniteRecordRoundTrips) {
  EditState e;
  e.tool = Tool::TimeStretch;
  e.edit_mode = EditMode::GridRelative;
  e.selection = {10, 20};
  e.selected_tracks = {davud_model::TrackId{3}, davud_model::TrackId{1}};
  e.selected_clips = {davud_model::ClipId{9}};
  e.grid = davud_time::grid::Samples{480};
  e.nudge = davud_time::grid::Frames{5};
  // A default record has Samples here, so a reader that put the default in place of the null would
  // fail the comparison below.
  e.sub_counter.reset();
  e.zoom_toggle = davud_model::session::ZoomToggle{512.5, 77, {{davud_model::TrackId{4}, davud_model::track::TrackHeight::fit(300)}}};
  e.rulers = {"timecode", "markers3"};
  // The largest 32-bit unsigned value; one more is refused in the HugeCountoff case.
  e.countoff_bars = 4294967295U;
  // Finite numbers only: a NaN is dropped by the writer and would not equal itself either, so the
  // final comparison could not hold.
  e.values = {{"click.volume_db", -6.5}, {"a", 0.0}};
  e.set_flag("edit.snap_to_grid", true);
  const auto back = davud_json::from_text<EditState>(davud_json::to_text(e));
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, e);
}

TEST(EditStateJson, MissingOptionalKeysTakeReadingDefaults) {
  auto value = default_value();
  // A missing key does not take the value of a newly built record. New records have eight flags
  // and a Samples sub counter, yet here flags come back empty and the sub counter unset.
  // grid_lines is the switch that reads as true when absent.
  for (const char* key : {"flags", "values", "selected_clips", "selected_sources", "grid_follow_main",
                          "nudge_follow_main", "grid_clips_markers", "grid_lines", "sub_counter", "zoom_toggle"}) {
    value.erase(key);
  }
  const auto e = read_value(value);
  ASSERT_TRUE(e) << e.error().text();
  EXPECT_TRUE(e->flags.empty());
  EXPECT_TRUE(e->values.empty());
  EXPECT_TRUE(e->selected_clips.empty());
  EXPECT_FALSE(e->grid_follow_main);
  EXPECT_FALSE(e->grid_clips_markers);
  EXPECT_TRUE(e->grid_lines);
  EXPECT_EQ(e->sub_counter, std::nullopt);
  EXPECT_EQ(e->zoom_toggle, std::nullopt);
}

// One way to spoil a default record. The name becomes part of the gtest name, so it must be unique
// and hold only letters, digits and underscores.
struct RefusalCase {
  std::string name;
  std::function<void(nlohmann::ordered_json&)> change;
  std::string message;  // the start of the error message
};

class EditStateRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(EditStateRefusal, FailsWithTheReadersMessage) {
  auto value = default_value();
  GetParam().change(value);
  const auto e = read_value(value);
  ASSERT_FALSE(e);
  // Compares the start only, so a case can leave out the part that says what was expected. The
  // whole message is printed on failure.
  EXPECT_TRUE(e.error().message.starts_with(GetParam().message)) << e.error().message;
}

// Each change leaves one thing to complain about. OlderAndCurrentName adds the older key while the
// current one is still there; both fill the same field, so the error is a duplicate under the
// current name. EmptyObject lacks every key and reports the first required one, tool. HugeCountoff
// is 2 to the power 32, just past the 32-bit range.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditStateRefusal,
    testing::Values(
        RefusalCase{"MissingPreRoll", [](auto& v) { v.erase("pre_roll"); }, "missing field `pre_roll`"},
        RefusalCase{"EmptyObject", [](auto& v) { v = nlohmann::ordered_json::object(); }, "missing field `tool`"},
        RefusalCase{"OlderAndCurrentName", [](auto& v) { v["link_timeline_edit"] = false; },
                    "duplicate field `link_play_selection`"},
        RefusalCase{"NumberForRulers", [](auto& v) { v["rulers"] = 3; }, "invalid type: integer `3`"},
        RefusalCase{"NonStringTool", [](auto& v) { v["tool"] = 1; }, "invalid type: integer `1`"},
        RefusalCase{"NegativeCountoff", [](auto& v) { v["countoff_bars"] = -1; }, "invalid value: integer `-1`"},
        RefusalCase{"HugeCountoff", [](auto& v) { v["countoff_bars"] = 4294967296LL; },
                    "invalid value: integer `4294967296`"},
        RefusalCase{"NotARecord", [](auto& v) { v = "edit"; }, "invalid type: string \"edit\", expected struct EditState"}),
    [](const auto& info) { return info.param.name; });

TEST(EditStateJson, OlderKeyNamesAreRead) {
  auto value = default_value();
  // The current key has to go first, since having both names in one record is refused as a
  // duplicate.
  value.erase("link_play_selection");
  value["link_timeline_edit"] = false;
  value.erase("tab_to_attack");
  value["tab_to_transient"] = true;
  const auto e = read_value(value);
  ASSERT_TRUE(e) << e.error().text();
  EXPECT_FALSE(e->link_play_selection);
  EXPECT_TRUE(e->tab_to_attack);
}

TEST(EditStateJson, UnknownToolAndModeNamesAreNotErrors) {
  struct Case {
    const char* tool;
    Tool expected;
  };
  // Stored names are matched with case, so "smart" is unknown although "Smart" is not. An unknown
  // tool becomes Selector, not the Smart of a default record, and an unknown mode becomes
  // FreeMove. A tool that is not a string is still refused, as the NonStringTool case shows.
  for (const Case& c : {Case{"Smart", Tool::Smart}, Case{"smart", Tool::Selector}, Case{"hand_tool", Tool::Selector},
                        Case{"TimeAnchor", Tool::TimeAnchor}}) {
    auto value = default_value();
    value["tool"] = c.tool;
    value["edit_mode"] = "ripple";
    const auto e = read_value(value);
    ASSERT_TRUE(e) << e.error().text();
    EXPECT_EQ(e->tool, c.expected) << c.tool;
    EXPECT_EQ(e->edit_mode, EditMode::FreeMove);
  }
}

// In the array form values are matched by place, so the field order is part of the format. Of the
// 45 fields just the last two, flags and values, may be cut off; 42 values leave
// timeline_selection without one.
TEST(EditStateJson, ArrayFormNeedsFortyThreeValues) {
  auto array = nlohmann::ordered_json::array();
  const auto fields = default_value();
  for (const auto& item : fields.items()) array.push_back(item.value());
  array.erase(array.begin() + 43, array.end());  // without flags and values
  ASSERT_EQ(array.size(), 43U);
  const auto e = read_value(array);
  ASSERT_TRUE(e) << e.error().text();
  EXPECT_TRUE(e->flags.empty());
  EXPECT_TRUE(e->values.empty());

  array.erase(array.size() - 1);
  const auto short_array = read_value(array);
  ASSERT_FALSE(short_array);
  EXPECT_EQ(short_array.error().message, "invalid length 42, expected struct EditState with 45 elements");
}

// JSON has no way to write NaN or infinity, so the writer drops such entries whole and keeps the
// rest. After reading, the name is simply absent and value() returns the fallback.
TEST(EditStateJson, NonFiniteValuesAreLeftOutOfTheText) {
  EditState e;
  e.values = {{"nan", std::nan("")}, {"inf", std::numeric_limits<double>::infinity()}, {"ok", 2.0}};
  const auto back = davud_json::from_text<EditState>(davud_json::to_text(e));
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(back->values, (std::map<std::string, double>{{"ok", 2.0}}));
  EXPECT_EQ(back->value("nan", 3.0), 3.0);
}

TEST(EditState, FlagsAndValues) {
  EditState e;
  e.set_flag("edit.ripple_lock", true);
  e.set_flag("edit.ripple_lock", true);
  EXPECT_EQ(e.flags.count("edit.ripple_lock"), 1U);
  // Flag names are matched with case, unlike the tool and mode ids below.
  EXPECT_FALSE(e.flag("Edit.Ripple_Lock"));
  const auto before = e.flags;
  e.set_flag("absent", false);
  // Clearing a flag that was never set must not leave an entry behind, or records that behave
  // alike would compare unequal.
  EXPECT_EQ(e.flags, before);
  e.set_flag("edit.ripple_lock", false);
  EXPECT_FALSE(e.flag("edit.ripple_lock"));

  e.values = {{"nan", std::nan("")}, {"inf", -std::numeric_limits<double>::infinity()}, {"zero", 0.0}, {"neg", -4.0}};
  EXPECT_EQ(e.value("absent", 3.0), 3.0);
  EXPECT_EQ(e.value("nan", 3.0), 3.0);
  EXPECT_EQ(e.value("inf", 3.0), 3.0);
  // A stored zero is a real value. The fallback is for names that are absent or hold something not
  // finite.
  EXPECT_EQ(e.value("zero", 3.0), 0.0);
  EXPECT_EQ(e.value("neg", 3.0), -4.0);
}

// Ids are matched without regard to case, but spaces are not trimmed. They are a separate set from
// the stored names: GridRelative answers to "rel_grid" and "relative_grid", while its own name in
// lower case is no id.
TEST(EditState, ToolAndModeIds) {
  using davud_model::session::edit_mode_from_id;
  using davud_model::session::tool_from_id;
  EXPECT_EQ(tool_from_id("SMART"), Tool::Smart);
  EXPECT_EQ(tool_from_id("HaNd_ToOl"), Tool::HandTool);
  EXPECT_EQ(tool_from_id(""), std::nullopt);
  EXPECT_EQ(tool_from_id(" smart"), std::nullopt);
  EXPECT_EQ(tool_from_id("smart "), std::nullopt);
  EXPECT_EQ(tool_from_id("Smart"), Tool::Smart);
  EXPECT_EQ(edit_mode_from_id("REL_GRID"), EditMode::GridRelative);
  EXPECT_EQ(edit_mode_from_id("Absolute_Grid"), EditMode::Grid);
  EXPECT_EQ(edit_mode_from_id("relative_grid"), EditMode::GridRelative);
  EXPECT_EQ(edit_mode_from_id("gridrelative"), std::nullopt);
  EXPECT_FALSE(davud_model::session::is_retime(Tool::Split));
  EXPECT_TRUE(davud_model::session::is_retime(Tool::TimePoint));
}

}  // namespace edit_state_test_detail
