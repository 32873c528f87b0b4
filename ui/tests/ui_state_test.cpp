/*
 * Pins the stored form of UiState: how it is written, what reading accepts, and the exact error
 * texts. `to_text` writes the keys in table order and `to_value` in byte order, while
 * `UiState::deserialize` takes an object or an array matched by key position. Members that exist
 * only at run time are left out of both written forms. The last part covers
 * `upgrade_console_views`, which brings older console section lists up to revision 3.
 */
#include "davud/ui/ui_state.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace ui_state_test_detail {

using davud_ui::Json;
using davud_ui::UiState;

// Opened in binary, so line ends are not translated before the byte comparison. A file that cannot
// be opened yields an empty string, and the comparing test then fails.
std::string fixture(const std::string& name) {
  std::ifstream in(std::string(DAVUD_UI_TEST_DATA) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A document that reads without error yields "(read)", so an unexpected success shows up as a
// plain text mismatch.
std::string read_error(const Json& value) {
  auto read = UiState::deserialize(value);
  return read ? std::string("(read)") : read.error().message;
}

// Key order, spacing and number format all count here: any change to the written form needs a new
// fixture file.
TEST(UiStateText, FreshDocumentIsTheFixtureByteForByte) {
  auto text = davud_ui::to_text(UiState::make_default());
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, fixture("ui_state_fresh.json"));
}

TEST(UiStateText, KeysAreWrittenInTableOrderAndReadBack) {
  const Json written = Json::parse(*davud_ui::to_text(UiState::make_default()));
  // Asserted before the loop, because `index` walks the key table and must not run past its end.
  ASSERT_EQ(written.size(), 88u);
  std::size_t index = 0;
  for (const auto& [key, value] : written.items()) EXPECT_EQ(key, davud_ui::ui_state_keys[index++]);
  // Both ends of the table are pinned because the array form finds members by position; moving a
  // key would change the meaning of such documents.
  EXPECT_EQ(davud_ui::ui_state_keys[0], "recent_sessions");
  EXPECT_EQ(davud_ui::ui_state_keys[87], "ui_scale");
}

// A document with values off their defaults everywhere the forms differ,
// re-dumped by python's own JSON module.
TEST(UiStateText, PythonRedumpsAFilledDocumentIdentically) {
  UiState s = UiState::make_default();
  // Covers a non-ASCII letter, a tab and quotes, the characters on which JSON writers differ in
  // escaping.
  s.recent_sessions = {"/home/é/song.davud", "tab\there \"quoted\""};
  s.window = davud_ui::state::MainWindow::Mix;
  s.transport_out = davud_ui::FloatPair{12.5f, 0.1f};
  // An unset optional must be written as null; the default here is -14, not unset.
  s.loudness_target.reset();
  s.mix_faders_h = 333.0f;
  s.track_tint = 0.35f;
  s.own_keys["edit"]["copy"] = "Ctrl+C";
  s.plugin_windows = {{7, 2}, {9, 0}};
  s.guardian_blocked = {{"vst3:abc", "crashed"}};
  s.configurations.emplace_back("Configuration 1", Json{{"window", "Mix"}});
  s.theme = davud_ui::theme::ThemeMode::Light;
  s.language = davud_ui::i18n::Lang::Ja;
  s.ui_scale = 1.1f;
  auto text = davud_ui::to_text(s);
  ASSERT_TRUE(text) << text.error();
  // The process id keeps test processes running at the same time from sharing one file.
  const auto path = std::filesystem::temp_directory_path() / ("ui_state_redump_" + std::to_string(::getpid()) + ".json");
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the script opens it.
  std::ofstream(path, std::ios::binary) << *text;
  const std::string command = "python3 " + std::string(DAVUD_UI_TEST_SCRIPTS) + "/redump_ui_state.py " + path.string();
  // The script reports its verdict through the exit status; on a mismatch the document is printed
  // with the failure.
  EXPECT_EQ(std::system(command.c_str()), 0) << *text;
  std::filesystem::remove(path);

  auto back = UiState::deserialize(Json::parse(*text));
  ASSERT_TRUE(back) << back.error().message;
  // Writing what was read must give the same text again, so no stored member is lost or rounded on
  // the way.
  EXPECT_EQ(davud_ui::to_text(*back), text);
  // Compared exactly: the digits written must lead back to the same 32-bit float, not just to a
  // near one.
  EXPECT_EQ(back->ui_scale, 1.1f);
  EXPECT_EQ(back->track_tint, 0.35f);
  EXPECT_FALSE(back->loudness_target);
}

// JSON has no NaN or infinity. Writing succeeds with null, and the loss only shows on reading,
// where a plain float does not accept null.
TEST(UiStateText, NonFiniteFloatsAreWrittenAsNullAndFailToReadBack) {
  UiState s = UiState::make_default();
  s.ui_scale = NAN;
  s.track_tint = INFINITY;
  const Json value = Json::parse(*davud_ui::to_text(s));
  EXPECT_TRUE(value["ui_scale"].is_null());
  EXPECT_TRUE(value["track_tint"].is_null());
  EXPECT_EQ(read_error(value), "invalid type: null, expected f32");
}

TEST(UiStateText, InvalidUtf8PathFailsBothForms) {
  UiState s = UiState::make_default();
  // The byte 0xFF never occurs in valid UTF-8.
  s.vst3_empty = Json::array({std::string("/plug/\xff.vst3")});
  EXPECT_EQ(davud_ui::to_text(s).error(), "path contains invalid UTF-8 characters");
  EXPECT_EQ(davud_ui::to_value(s).error(), "path contains invalid UTF-8 characters");
}

TEST(UiStateValue, KeysAreInByteOrder) {
  const Json value = *davud_ui::to_value(UiState::make_default());
  ASSERT_EQ(value.size(), 88u);
  // The empty string sorts before every other string, so the first key passes the check too.
  std::string previous;
  for (const auto& [key, member] : value.items()) {
    // Strictly less, which also rules out a repeated key.
    EXPECT_LT(previous, key);
    previous = key;
  }
  std::vector<std::string> keys;
  for (const auto& [key, member] : value.items()) keys.push_back(key);
  const auto at = [&](std::string_view key) { return std::find(keys.begin(), keys.end(), key) - keys.begin(); };
  // The underscore (0x5F) sorts before the letter d (0x64), so `au_known` comes first, which is
  // easily missed when sorting by eye.
  EXPECT_LT(at("au_known"), at("audio"));
  // A key that is the beginning of another sorts before it.
  EXPECT_LT(at("window"), at("window_maximized"));
}

// A copy carries the runtime members along, but writing that copy gives the same text as a fresh
// state, and reading it back leaves them at their defaults.
TEST(UiStateCopy, RuntimeMembersAreCopiedButNeverWritten) {
  UiState s = UiState::make_default();
  s.audio_editor_clip = 42;
  s.assist_queue.emplace_back("open", "mixer", Json{{"x", 1}});
  s.splash_request = true;
  const UiState copy = s;
  EXPECT_EQ(copy.audio_editor_clip, 42u);
  ASSERT_EQ(copy.assist_queue.size(), 1u);
  EXPECT_TRUE(copy.splash_request);
  EXPECT_EQ(davud_ui::to_text(copy), davud_ui::to_text(UiState::make_default()));
  auto back = UiState::deserialize(*davud_ui::to_value(copy));
  ASSERT_TRUE(back);
  EXPECT_FALSE(back->audio_editor_clip);
  EXPECT_TRUE(back->assist_queue.empty());
}

// A JSON document and the full error text that reading it must give.
struct ErrorCase {
  const char* name;
  const char* document;
  const char* error;
};

class UiStateReadErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(UiStateReadErrors, FailsWithTheFirstBadKeyInByteOrder) {
  EXPECT_EQ(read_error(Json::parse(GetParam().document)), GetParam().error);
}

// Keys are read in byte order, not document order: in AudioBeforeShowAbout both members are bad
// and `show_about` stands first, yet `audio` is the one reported. Number forms matter too: 10.0 is
// refused for an integer although it has no fraction, and 256 is one above what a u8 holds. The
// last row has 89 elements, one more than there are keys.
INSTANTIATE_TEST_SUITE_P(
    Cases, UiStateReadErrors,
    testing::Values(
        ErrorCase{"BoolAsInteger", R"({"show_about": 1, "ui_scale": 2})",
                  "invalid type: integer `1`, expected a boolean"},
        ErrorCase{"ScaleAsBool", R"({"ui_scale": true})", "invalid type: boolean `true`, expected f32"},
        ErrorCase{"NegativeUndo", R"({"undo_levels": -1})", "invalid value: integer `-1`, expected usize"},
        ErrorCase{"FractionalUndo", R"({"undo_levels": 10.0})",
                  "invalid type: floating point `10.0`, expected usize"},
        ErrorCase{"ConsoleRevTooLarge", R"({"console_rev": 256})", "invalid value: integer `256`, expected u8"},
        ErrorCase{"DockingVersionNegative", R"({"docking_version": -2})",
                  "invalid value: integer `-2`, expected u32"},
        ErrorCase{"WindowSizeThree", R"({"window_size": [1, 2, 3]})",
                  "invalid length 3, expected fewer elements in array"},
        ErrorCase{"WindowSizeOne", R"({"window_size": [1]})", "invalid length 1, expected an array of length 2"},
        ErrorCase{"PluginWindowShort", R"({"plugin_windows": [[1]]})",
                  "invalid length 1, expected a tuple of size 2"},
        ErrorCase{"RecentNull", R"({"recent_sessions": null})", "invalid type: null, expected a sequence"},
        ErrorCase{"AudioBeforeShowAbout", R"({"show_about": 1, "audio": 5})",
                  "invalid type: integer `5`, expected struct AudioConfig"},
        ErrorCase{"WindowWord", R"({"window": "edit"})", "unknown variant `edit`, expected `Edit` or `Mix`"},
        ErrorCase{"ThemeWord", R"({"theme": "Dark"})",
                  "unknown variant `Dark`, expected one of `system`, `light`, `dark`"},
        ErrorCase{"GuardedPathNumber", R"({"vst3_guarded": [[5, "x"]]})",
                  "invalid type: integer `5`, expected path string"},
        ErrorCase{"FoundElement", R"({"vst3_found": ["x"]})",
                  "invalid type: string \"x\", expected struct Vst3Descriptor"},
        ErrorCase{"OwnKeysInner", R"({"own_keys": {"edit": {"copy": 1}}})",
                  "invalid type: integer `1`, expected a string"},
        ErrorCase{"TopLevelNumber", R"(3)", "invalid type: integer `3`, expected struct UiState"},
        ErrorCase{"ArrayTooLong", R"([[],null,null,2,"Edit",false,true,null,false,false,false,false,false,false,
          false,false,false,false,"audio",false,null,null,[],[],false,-14.0,false,[],null,false,false,false,null,
          [],0,false,[],0.5,"vivid","reaper",{},{},{},"inputs",{},[],null,"",false,false,false,false,false,false,
          false,false,false,false,false,false,"display",null,"never",64,true,true,{},false,false,false,false,
          false,false,false,false,false,false,false,false,false,false,"",[],"dark","en",[1600,1000],false,1.0,0])",
                  "invalid length 89, expected fewer elements in array"}),
    [](const auto& info) { return std::string(info.param.name); });

// Reading fills absent keys with defaults, except for the layout revision, which becomes 0, and
// the settings page, which becomes empty. A document without a revision can thus be told from a
// current one.
TEST(UiStateRead, EmptyObjectIsTheDefaultsSaveRevisionAndSettingsPage) {
  auto read = UiState::deserialize(Json::object());
  ASSERT_TRUE(read);
  UiState expected = UiState::make_default();
  expected.docking_version = 0;
  expected.settings_tab.clear();
  EXPECT_EQ(davud_ui::to_text(*read), davud_ui::to_text(expected));
}

TEST(UiStateRead, UnknownKeysAndOtherCaseAreSkipped) {
  // The value 1 would be a type error for `show_about`, so a successful read shows that the
  // differently cased key was skipped and not matched.
  auto read = UiState::deserialize(
      Json{{"Show_About", 1}, {"whatever", Json::array({1, nullptr})}, {"x", Json{{"y", nullptr}}}});
  ASSERT_TRUE(read);
  EXPECT_FALSE(read->show_about);
  EXPECT_EQ(read->docking_version, 0u);
}

// Null clears an optional, while leaving the key out gives its default: the loudness target ends
// up unset in one case and -14 in the other.
TEST(UiStateRead, NullAndAbsentDifferForOptionalKeys) {
  EXPECT_FALSE(UiState::deserialize(Json{{"loudness_target", nullptr}})->loudness_target);
  EXPECT_EQ(UiState::deserialize(Json::object())->loudness_target, -14.0f);
  EXPECT_FALSE(UiState::deserialize(Json{{"au_known", nullptr}})->au_known);
  // An integer is accepted where a float is expected, though not the other way round.
  EXPECT_EQ(UiState::deserialize(Json{{"ui_scale", 2}})->ui_scale, 2.0f);
  // 255 is the largest revision a u8 can hold.
  EXPECT_EQ(UiState::deserialize(Json{{"console_rev", 255}})->console_rev, 255);
}

// The JSON parser already drops the earlier value, so the reader sees the key once.
TEST(UiStateRead, RepeatedKeyInTextKeepsTheLast) {
  const Json parsed = Json::parse(R"({"show_about": true, "show_about": false})");
  EXPECT_FALSE(UiState::deserialize(parsed)->show_about);
}

// Element 0 is `recent_sessions`, the first key of the table. An array may stop early, and the
// members after it are filled as for an empty object.
TEST(UiStateRead, ArrayFormReadsByKeyIndex) {
  auto read = UiState::deserialize(Json::parse(R"([["/a.davud"], null, null])"));
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read->recent_sessions, std::vector<std::string>{"/a.davud"});
  EXPECT_EQ(read->docking_version, 0u);
  EXPECT_TRUE(read->settings_tab.empty());
  EXPECT_TRUE(read->show_clip_list);
}

// Defaults apply inside nested records as well: naming just the output leaves the other audio
// members null, and the controller hold time stays 600 beside the given `mmc`.
TEST(UiStateRead, NestedRecordsTakeDefaultsForMissingMembers) {
  auto read = UiState::deserialize(Json{{"audio", Json{{"output", "Speakers"}}}, {"controllers", Json{{"mmc", false}}}});
  ASSERT_TRUE(read);
  const Json value = Json::parse(*davud_ui::to_text(*read));
  EXPECT_EQ(value["audio"], Json::parse(R"({"system":null,"output":"Speakers","input":null,"sample_rate":null,"buffer_size":null})"));
  EXPECT_EQ(value["controllers"]["hold_ms"], 600);
  EXPECT_EQ(value["controllers"]["mmc"], false);
}

// The console state before the upgrade, followed by the section list and tracks-list flag expected
// after it.
struct UpgradeCase {
  const char* name;
  std::uint8_t console_rev;
  std::vector<std::string> views;
  bool tracks_list;
  std::vector<std::string> expected_views;
  bool expected_tracks_list;
};

class ConsoleUpgrade : public testing::TestWithParam<UpgradeCase> {};

TEST_P(ConsoleUpgrade, SectionListReachesRevisionThree) {
  UiState s = UiState::make_default();
  s.console_rev = GetParam().console_rev;
  s.mix_views = GetParam().views;
  s.show_tracks_list = GetParam().tracks_list;
  davud_ui::upgrade_console_views(s);
  EXPECT_EQ(s.mix_views, GetParam().expected_views);
  EXPECT_EQ(s.show_tracks_list, GetParam().expected_tracks_list);
  // Checked as a lower bound, so a revision above 3 would pass as well.
  EXPECT_GE(s.console_rev, 3);
}

// The steps run from the stored revision upward. Revision 0 with only `io` gains channel and vu in
// front and the curve at the end, and the tracks list is hidden. Revision 1 hides the tracks list
// and gains the curve, revision 2 gains the curve alone, and revision 3 is left as it is. A
// default section list comes out unchanged even from revision 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConsoleUpgrade,
    testing::Values(
        UpgradeCase{"Fresh", 0, UiState{}.mix_views, true, UiState{}.mix_views, false},
        UpgradeCase{"OldIo", 0, {"io"}, true, {"channel", "vu", "io", "eq_curve"}, false},
        UpgradeCase{"RevOneOnlyHidesTracks", 1, {"io"}, true, {"io", "eq_curve"}, false},
        UpgradeCase{"RevTwoGainsCurve", 2, {"io"}, true, {"io", "eq_curve"}, true},
        UpgradeCase{"RevThreeUntouched", 3, {"io"}, true, {"io"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace ui_state_test_detail
