// The per-project options and the session setup rows through Engine::execute.

#include <string>

#include <gtest/gtest.h>

#include "cmd_view_fixture.h"
#include "davud/json/codec.h"

namespace cmd_view_test {
namespace cmd_view_options_test_detail {

using davud_model::session::BitDepthSetting;
using davud_model::session::EditState;
using davud_time::timecode::FrameRate;

// Checks the option commands and the session setup commands by reply, stored field and, where it
// matters, journal and undo list. Switches and choices write fields of the edit state and are
// journaled without an undo step. setup.session writes the session's own format instead, and it
// must add no undo step when it changes nothing or fails. Several tables are sequences on one
// session, so a row's expected result can depend on the rows before it.
TEST_F(CmdView, SwitchRowsFlipOrTakeTheBoolean) {
  struct Row {
    const char* id;
    // A pointer to member lets a single loop read the right field for every command.
    bool EditState::*field;
  };
  const Row rows[] = {
      {"options.loop_record", &EditState::loop_record},
      {"options.punch_recording", &EditState::punch_recording},
      {"options.pre_post_roll", &EditState::pre_post_roll},
      {"options.loop_playback", &EditState::loop_playback},
      {"options.link_play_selection", &EditState::link_play_selection},
      {"options.link_track_selection", &EditState::link_track_selection},
      {"options.cursor_follows_playback", &EditState::cursor_follows_playback},
      {"options.tab_to_attack", &EditState::tab_to_attack},
      {"options.mirrored_midi", &EditState::mirrored_midi},
      {"options.automation_follows_edit", &EditState::automation_follows_edit},
      {"options.markers_follow_edit", &EditState::markers_follow_edit},
      {"options.layered_editing", &EditState::layered_editing},
      {"options.click", &EditState::click},
      {"options.countoff", &EditState::countoff},
      {"options.midi_merge", &EditState::midi_merge},
      {"options.pre_fader_metering", &EditState::pre_fader_metering},
      {"options.delay_compensation", &EditState::delay_compensation},
  };
  for (const Row& row : rows) {
    // Read from the session, so the table need not state each option's default.
    const bool start = edit().*row.field;
    EXPECT_EQ(run(row.id), (Json{{"value", !start}})) << row.id;
    EXPECT_EQ(edit().*row.field, !start) << row.id;
    // Only a real boolean sets the switch; text or a number flips it like a bare call. From false,
    // the five calls therefore give true, false, true, true, true.
    EXPECT_EQ(run(row.id, R"({"value": "yes"})"), (Json{{"value", start}})) << row.id;
    EXPECT_EQ(run(row.id, R"({"value": 1})"), (Json{{"value", !start}})) << row.id;
    EXPECT_EQ(run(row.id, R"({"value": true})"), (Json{{"value", true}})) << row.id;
    EXPECT_EQ(run(row.id, R"({"value": true})"), (Json{{"value", true}})) << row.id;
  }
  EXPECT_TRUE(engine.undo_list().empty());
  // Five calls for each of the 17 rows. The repeated true changes nothing and is journaled all the
  // same.
  EXPECT_EQ(engine.journal().size(), 17U * 5U);
}

TEST_F(CmdView, RecordModesAreOneChoice) {
  struct Step {
    const char* id;
    const char* params;
    const char* want;
  };
  // Each step starts from the mode the previous one left. A bare call selects its mode, or returns
  // to normal if that mode is already active. An explicit false gives normal even when the other
  // mode was active, as in the fifth step, and the number 1 counts as a bare call.
  const Step steps[] = {
      {"options.destructive_record", "{}", "destructive"},
      {"options.track_punch", "{}", "track_punch"},
      {"options.track_punch", "{}", "normal"},
      {"options.track_punch", R"({"value": true})", "track_punch"},
      {"options.destructive_record", R"({"value": false})", "normal"},
      {"options.destructive_record", R"({"value": true})", "destructive"},
      {"options.destructive_record", R"({"value": 1})", "normal"},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(run(s.id, s.params), (Json{{"record_mode", s.want}})) << s.id << s.params;
    EXPECT_EQ(edit().record_mode, s.want);
  }
}

TEST_F(CmdView, ChoiceRows) {
  EXPECT_EQ(fail("options.scrolling", R"({"mode": "Page"})"), "bad parameters for `options.scrolling`: unknown mode");
  // The refused name, wrong only in its capital, leaves the default in place.
  EXPECT_EQ(edit().scrolling, "page");
  EXPECT_EQ(run("options.scrolling", R"({"mode": "center"})"), Json::parse(R"({"mode": "center"})"));

  // The mode is built from the request alone, not from the stored one: xor without a mode gives
  // sip+xor although pfl was set just before.
  const std::pair<const char*, const char*> solo[] = {
      {"{}", "sip"},
      {R"({"mode": "afl", "xor": true})", "afl+xor"},
      {R"({"mode": "pfl", "xor": false})", "pfl"},
      {R"({"xor": true})", "sip+xor"},
      {R"({"mode": ""})", ""},
  };
  for (const auto& [params, want] : solo) {
    EXPECT_EQ(run("options.solo_mode", params), (Json{{"mode", want}})) << params;
    EXPECT_EQ(edit().solo_mode, want);
  }

  // Without a readable focus the command toggles: commands becomes none, and none or clips becomes
  // commands. The number 3 takes that path, while text that names no focus is an error.
  const std::pair<const char*, const char*> focus[] = {
      {"{}", "none"},
      {"{}", "commands"},
      {R"({"focus": "clips"})", "clips"},
      {R"({"focus": 3})", "commands"},
  };
  for (const auto& [params, want] : focus) {
    EXPECT_EQ(run("options.keyboard_focus", params), (Json{{"focus", want}})) << params;
  }
  EXPECT_EQ(fail("options.keyboard_focus", R"({"focus": "Clips"})"),
            "bad parameters for `options.keyboard_focus`: unknown focus `Clips`");
  EXPECT_EQ(edit().keyboard_focus, "commands");
}

TEST_F(CmdView, RollAmounts) {
  // Seconds are converted at the session's 48000 samples per second, so 2 gives 96000. A missing
  // or negative length becomes 0, which means a bare call clears the roll.
  const std::pair<const char*, std::int64_t> cases[] = {
      {R"({"length": {"seconds": 2}})", 96'000},
      {"{}", 0},
      {R"({"length": -5})", 0},
      {R"({"length": 480})", 480},
  };
  for (const auto& [params, want] : cases) {
    EXPECT_EQ(run("options.pre_roll", params), (Json{{"pre_roll", want}})) << params;
    EXPECT_EQ(edit().pre_roll, want);
    EXPECT_EQ(run("options.post_roll", params), (Json{{"post_roll", want}})) << params;
    EXPECT_EQ(edit().post_roll, want);
  }
  EXPECT_EQ(fail("options.pre_roll", R"({"length": true})"),
            "bad parameters for `options.pre_roll`: `length` must be samples, {seconds}, or a time string");
  // The refused boolean leaves the 480 from the last case.
  EXPECT_EQ(edit().pre_roll, 480);
}

TEST_F(CmdView, ProjectFormat) {
  // Without parameters the command only reports the format.
  EXPECT_EQ(run("setup.session"), Json::parse(R"({"bit_depth": "Int24", "frame_rate": "30", "sample_rate": 48000})"));
  EXPECT_TRUE(engine.undo_history().empty()) << "no step without a change";

  // The rate is matched without regard to case, and the reply gives it in its standard spelling.
  EXPECT_EQ(run("setup.session", R"({"frame_rate": "59.94 DROP", "bit_depth": "32-bit float", "name": ""})"),
            Json::parse(R"({"bit_depth": "Float32", "frame_rate": "59.94 Drop", "sample_rate": 48000})"));
  EXPECT_EQ(engine.session().frame_rate, FrameRate::Fps59_94Drop);
  EXPECT_EQ(engine.session().name, "");

  // The numeric rate is passed over without failing the request, so the other two settings still
  // apply: 3600 seconds at 48000 is 172800000 samples.
  run("setup.session", R"({"frame_rate": 30, "bit_depth": 24, "timecode_start": {"seconds": 3600}})");
  EXPECT_EQ(engine.session().frame_rate, FrameRate::Fps59_94Drop) << "a number is no frame rate";
  EXPECT_EQ(engine.session().bit_depth, BitDepthSetting::Int24);
  EXPECT_EQ(engine.session().timecode_start, 172'800'000);
  // The first entry carries its own quotes and so arrives as JSON text, the second as a number;
  // both are accepted.
  for (const char* depth : {R"("16")", "16"}) {
    run("setup.session", std::string(R"({"bit_depth": )") + depth + "}");
    EXPECT_EQ(engine.session().bit_depth, BitDepthSetting::Int16);
  }

  // Counted after the successful changes, so any step added by a refused request would show.
  const auto steps = engine.undo_list().size();
  // The frame rate is checked first, so its message wins when both settings are bad. A depth of
  // 24.0 is refused although the integer 24 is accepted, and an explicit null is an error where a
  // missing key is not.
  const std::pair<const char*, const char*> failures[] = {
      {R"({"frame_rate": "30fps"})", "unknown frame rate"},
      {R"({"frame_rate": "30fps", "bit_depth": 8})", "unknown frame rate"},
      {R"({"bit_depth": 24.0})", "bit_depth must be 16, 24 or 32f"},
      {R"({"bit_depth": "8"})", "bit_depth must be 16, 24 or 32f"},
      {R"({"bit_depth": null})", "bit_depth must be 16, 24 or 32f"},
      {R"({"bit_depth": "3"})", "bit_depth must be 16, 24 or 32f"},
      {R"({"timecode_start": [1]})", "`timecode_start` must be samples, {seconds}, or a time string"},
  };
  for (const auto& [params, message] : failures) {
    EXPECT_EQ(fail("setup.session", params), std::string("bad parameters for `setup.session`: ") + message);
  }
  EXPECT_EQ(engine.undo_list().size(), steps);
  // Still the 16 bits set by the loop above, so no refused request got as far as storing a depth.
  EXPECT_EQ(engine.session().bit_depth, BitDepthSetting::Int16);
}

TEST_F(CmdView, PreferencesReportTheStoredEditState) {
  // 0.35 has no exact binary form: widened to a double it would print as 0.3499999940395355, so
  // the exact text shows whether the 32-bit value was written as such.
  edit_mut().zoom.waveform_zoom = 0.35F;
  const Json result = run("setup.preferences");
  EXPECT_EQ(result["edit"], Json::parse(davud_json::to_text(edit())));
  EXPECT_EQ(result["edit"]["zoom"]["waveform_zoom"].dump(), "0.35") << "the file's shortest 32-bit text";
}

TEST_F(CmdView, ResetKeepsTheSelections) {
  // This id belongs to no track in the empty session, and the reset must keep it unchecked.
  edit_mut().selected_tracks = {davud_model::TrackId{4}};
  edit_mut().selection = {10, 20};
  edit_mut().playhead = 999;
  edit_mut().click = true;
  edit_mut().zoom.samples_per_px = 3;
  EXPECT_EQ(run("setup.reset_edit_state"), Json::object());
  // Starts from defaults and copies in only the two selections. Comparing the whole state then
  // proves that playhead, click and zoom were reset.
  EditState want;
  want.selected_tracks = {davud_model::TrackId{4}};
  want.selection = {10, 20};
  EXPECT_EQ(edit(), want);
}

}  // namespace cmd_view_options_test_detail
}  // namespace cmd_view_test
