// The display toggles of the edit window through Engine::execute: flags,
// flag groups, the extra rulers and the report.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cmd_view_fixture.h"

namespace cmd_view_test {
namespace cmd_view_display_test_detail {

using Rulers = std::vector<std::string>;

// Runs the display commands on a new empty session for each test and compares the JSON reply with
// the stored edit state. Tests seed flags and rulers directly through edit_mut(), then send the
// command with run(), which records a test failure if the command returns an error. A toggle sent
// without a value flips what is stored, so calls inside one test build on one another. The flags
// report is the contrast to the toggles: it reads the same state but leaves revision and journal
// alone.
TEST_F(CmdView, ToggleFlagRowsMarkTheDocumentEvenWithoutChange) {
  const auto revision = engine.revision();
  EXPECT_EQ(run("view.edit_io", R"({"value": true})"), Json::parse(R"({"flag": "edit_view.io", "value": true})"));
  EXPECT_GT(engine.revision(), revision);
  EXPECT_TRUE(engine.touched());
  EXPECT_EQ(engine.journal().size(), 1U);
  EXPECT_TRUE(engine.undo_list().empty());

  // Each toggle row switches its own flag, and only that one.
  const std::pair<const char*, const char*> rows[] = {
      {"view.edit_mic_preamps", "edit_view.mic_preamps"},
      {"view.track_number", "edit_view.track_number"},
      {"view.ruler_tempo_editor", "view.ruler.tempo_editor"},
      {"view.clip_rating", "view.clip.rating"},
      {"view.midi_editor_clip_effects", "view.lower_dock.midi_editor.clip_effects"},
      {"view.expanded_send_j", "expanded_send.j"},
      {"view.waveform_outlines", "waveform.outlines"},
  };
  for (const auto& [id, flag] : rows) {
    // A copy of the whole set, so a row that also touched another flag would fail the comparison
    // below. The flag must be off here, because a bare call flips it.
    const auto before = edit().flags;
    EXPECT_EQ(run(id), (Json{{"flag", flag}, {"value", true}})) << id;
    auto want = before;
    want.insert(flag);
    EXPECT_EQ(edit().flags, want) << id;
    // The second call switches the flag off again, so the next row does not inherit it.
    EXPECT_EQ(run(id), (Json{{"flag", flag}, {"value", false}})) << id;
  }
}

TEST_F(CmdView, GroupRows) {
  const Json all = run("view.edit_all");
  EXPECT_EQ(all["flags"].size(), 14U);
  EXPECT_EQ(all["flags"][0], "edit_view.comments");
  EXPECT_EQ(all["value"], true);
  EXPECT_TRUE(edit().flag("edit_view.track_number"));
  // track_number was just seen on, so finding it off afterwards shows that this command clears
  // flags and does not merely add some.
  run("view.edit_minimal");
  EXPECT_FALSE(edit().flag("edit_view.track_number"));
  EXPECT_FALSE(edit().flag("edit_view.io"));

  const Json none = run("view.expanded_sends_none");
  EXPECT_EQ(none["flags"].size(), 10U);
  EXPECT_EQ(none["value"], false);

  // Seeded so that choosing none has something to clear: the time flags exclude each other, yet
  // the reply names only the one switched on.
  edit_mut().set_flag("view.clip.time.user", true);
  EXPECT_EQ(run("view.clip_time_none"), Json::parse(R"({"flag": "view.clip.time.none", "value": true})"));
  EXPECT_TRUE(edit().flag("view.clip.time.none"));
  EXPECT_FALSE(edit().flag("view.clip.time.user"));

  // peak is on in a new session, and power must replace it. rectified is independent of that
  // choice and has to survive.
  edit_mut().set_flag("waveform.rectified", true);
  run("view.waveform_power");
  EXPECT_FALSE(edit().flag("waveform.peak"));
  EXPECT_TRUE(edit().flag("waveform.power"));
  EXPECT_TRUE(edit().flag("waveform.rectified"));
}

TEST_F(CmdView, ExtraRulers) {
  struct Case {
    Rulers before;
    const char* id;
    const char* params;
    Rulers after;
  };
  // Showing a ruler sorts the list and drops repeats: lyrics, tempo, tempo, bars_beats plus
  // timecode2 becomes bars_beats, timecode2, tempo, lyrics, with the unknown name last. Hiding
  // keeps the order and removes every copy, as with the two markers2. The all_markers toggle shows
  // all five while one is missing and hides them only when all are shown. ruler_all and
  // ruler_minimal replace the list, so x disappears.
  const Case cases[] = {
      {{"markers", "bars_beats"}, "view.ruler_timecode2", "{}", {"bars_beats", "timecode2", "markers"}},
      {{"bars_beats", "markers", "key"}, "view.ruler_markers2", "{}", {"bars_beats", "key", "markers", "markers2"}},
      {{"lyrics", "tempo", "tempo", "bars_beats"},
       "view.ruler_timecode2",
       "{}",
       {"bars_beats", "timecode2", "tempo", "lyrics"}},
      {{"markers", "bars_beats"}, "view.ruler_markers3", R"({"visible": false})", {"markers", "bars_beats"}},
      {{"markers2", "bars_beats", "markers2"}, "view.ruler_markers2", "{}", {"bars_beats"}},
      {{"markers", "markers2", "markers3", "markers4"},
       "view.ruler_all_markers",
       "{}",
       {"markers", "markers2", "markers3", "markers4", "markers5"}},
      {{"markers", "markers2", "markers3", "markers4", "markers5", "tempo"}, "view.ruler_all_markers", "{}", {"tempo"}},
      {{"tempo"},
       "view.ruler_all_markers",
       R"({"visible": true})",
       {"tempo", "markers", "markers2", "markers3", "markers4", "markers5"}},
      {{"x"},
       "view.ruler_all",
       "{}",
       {"bars_beats", "min_secs", "timecode", "timecode2", "feet_frames", "samples", "tempo", "meter", "key", "chords",
        "markers", "markers2", "markers3", "markers4", "markers5"}},
      {{"x", "tempo"}, "view.ruler_minimal", "{}", {"min_secs", "markers"}},
  };
  for (const Case& c : cases) {
    // The cases share one engine, so the list is set anew before each command.
    edit_mut().rulers = c.before;
    const Json result = run(c.id, c.params);
    EXPECT_EQ(edit().rulers, c.after) << c.id << " " << c.params;
    // Commands for a single ruler answer with its name and visibility, so only replies that carry
    // a list are compared with it.
    if (result.contains("rulers")) {
      EXPECT_EQ(result["rulers"], Json(c.after));
    }
  }
  // markers3 is not in the list left by the last case, and hiding an absent ruler still succeeds.
  EXPECT_EQ(run("view.ruler_markers3", R"({"visible": false})"),
            Json::parse(R"({"ruler": "markers3", "visible": false})"));

  // The minimal set is the main counter's own ruler plus markers, hence min_secs in the table
  // above and timecode here.
  edit_mut().main_counter = davud_time::format::TimeFormat::Timecode;
  run("view.ruler_minimal");
  EXPECT_EQ(edit().rulers, (Rulers{"timecode", "markers"}));
}

TEST_F(CmdView, FlagsReportChangesNothing) {
  const auto revision = engine.revision();
  EXPECT_EQ(run("view.flags", R"({"prefix": "waveform."})"),
            Json::parse(R"({"flags": ["waveform.peak"], "rulers": ["bars_beats", "min_secs", "tempo", "markers"]})"));
  // A prefix that is not text is ignored rather than refused, so all eight flags come back.
  const Json all = run("view.flags", R"({"prefix": 7})");
  ASSERT_EQ(all["flags"].size(), 8U);
  EXPECT_EQ(all["flags"].front(), "edit_view.inserts_ae");
  EXPECT_EQ(all["flags"].back(), "waveform.peak");
  EXPECT_EQ(engine.revision(), revision);
  EXPECT_FALSE(engine.touched());
  EXPECT_TRUE(engine.journal().entries().empty());
}

}  // namespace cmd_view_display_test_detail
}  // namespace cmd_view_test
