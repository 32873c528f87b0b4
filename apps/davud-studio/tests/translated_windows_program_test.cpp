// The translated windows of the running program in each of its eight
// languages, read back from the texts each frame draws through the toolkit
// and the kit's text painter (ui.text_log, then ui.inspect's "drawn_texts"):
// the Recovery window, every floating window the window commands open, the
// Settings window and the dialogs (New Tracks, Group, Place Clip, Move in
// Time, Remove Unused). No drawn text may run on into the rows after its own
// in the translation table, which a tab between cells would show; in German
// New Tracks and the Automation window show their German texts and none of
// their English ones.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/ui/i18n/lang.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/text_case.h"
#include "program_fixture.h"

namespace translated_windows_program_test {

using program_test::call;
using program_test::json;
using program_test::ui;
namespace fs = std::filesystem;
namespace i18n = davud_ui::i18n;

// The floating windows the window commands open, all shown at once.
constexpr std::string_view kWindows[] = {
    "window.about",          "window.ai_session",      "window.assist",          "window.audio_health",
    "window.automation",     "window.beat_analysis",   "window.big_counter",     "window.clip_effects",
    "window.clip_list",      "window.color_palette",   "window.configurations",  "window.disk_usage",
    "window.event_list",     "window.loudness",        "window.marker_list",     "window.metadata",
    "window.midi_editor",    "window.midi_keyboard",   "window.midi_ops",        "window.minimap",
    "window.playback_engine", "window.rtp",            "window.score",           "window.search",
    "window.session_info",   "window.stems",           "window.system_usage",    "window.task_manager",
    "window.tempo_ops",      "window.time_ops",        "window.undo_history",    "window.video",
    "window.video_minimap"};

// A dialog: how it opens, the name the window reports for it, and what
// puts things back once Escape has closed it.
struct Opened {
  std::vector<json> requests;
  std::string_view name;
  std::vector<json> after;
};

// An English text of a window and whether the window shows it in capitals.
struct Shown {
  std::string_view english;
  bool caption = false;
};

// German texts of the New Tracks dialog (and the header's Close above it)
// and of the Automation window.
constexpr Shown kNewTracks[] = {{"New Tracks"}, {"Create"}, {"new"}, {"Audio Track"}, {"Close"}};
// Texts of the dialogs that were drawn in English in every language: their
// titles, Move in Time's units and Place Clip's rows.
constexpr Shown kMoveInTime[] = {{"Move in Time"}, {"seconds"}, {"beats"}};
constexpr Shown kPlaceClip[] = {{"Place Clip"}, {"Hit Point"}};
constexpr Shown kGroup[] = {{"Create Group"}};
constexpr Shown kAutomation[] = {{"Applies to", true},
                                 {"Mode", true},
                                 {"What gets recorded", true},
                                 {"Curves", true},
                                 {"Hold Current Value"},
                                 {"Simplify Curves"},
                                 {"Controls stay where you leave them."},
                                 {"Records while you hold a control, then goes back."},
                                 {"Plays back what was recorded."},
                                 {"Volume"}};

// Group titles of the assistant's window, shown in capitals: in Russian all
// of their letters are Cyrillic.
struct Capitals {
  std::string_view lang;
  std::string_view english;
};
constexpr Capitals kCapitals[] = {{"ru", "Project"}, {"ru", "Mix"}, {"pt", "Project"}};

class TranslatedWindowsProgram : public program_test::LiveProgram {
 protected:
  // Fails with the drawn line that holds a cell boundary of the table.
  void expect_no_run_on(const std::string& texts, std::string_view lang, std::string_view where) {
    EXPECT_FALSE(texts.empty()) << where << " in " << lang << ": nothing drawn";
    const auto tab = texts.find('\t');
    if (tab == std::string::npos) return;
    const auto from = texts.rfind('\n', tab);
    const auto start = from == std::string::npos ? 0 : from + 1;
    ADD_FAILURE() << where << " in " << lang << " draws a text that runs on into other rows: \""
                  << texts.substr(start, std::min<std::size_t>(240, texts.size() - start)) << "...\"";
  }
  // In German each text shows as its German row, and no English text with a
  // row shows. A caption is drawn letter by letter, each letter its own item
  // of the log: it is looked for with the blanks between items left out.
  static void expect_german(const std::string& texts, std::span<const Shown> shown, std::string_view where,
                            i18n::Lang lang = i18n::Lang::De) {
    const davud_ui::text_case::UpperCase upper;
    const auto unspaced = [](std::string text) {
      std::erase(text, ' ');
      return text;
    };
    const std::string letters = unspaced(texts);
    i18n::CURRENT.store(static_cast<std::uint8_t>(lang));
    for (const auto& text : shown) {
      const std::string german(i18n::tr(text.english));
      const std::string english(text.english);
      ASSERT_NE(german, english) << "\"" << english << "\" has a row in " << i18n::code(lang);
      const std::string& seen = text.caption ? letters : texts;
      const std::string want = text.caption ? unspaced(upper(german)) : german;
      const std::string unwanted = text.caption ? unspaced(upper(english)) : english;
      EXPECT_NE(seen.find(want), std::string::npos) << where << " shows \"" << want << "\"";
      EXPECT_EQ(seen.find(unwanted), std::string::npos) << where << " shows the English \"" << unwanted << "\"";
    }
    i18n::CURRENT.store(0);
  }
  void key(const std::string& name) { ask({ui("ui.key", {{"key", name}})}); }
  json dialog() { return result(ui("ui.inspect"))["dialog"]; }
};

TEST_F(TranslatedWindowsProgram, EveryWindowInEveryLanguageDrawsOnlyItsOwnTexts) {
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  leave_unsaved_work();
  launch({.settings = "{}"});
  // An audio file the Timeline no longer uses, for Remove Unused.
  const fs::path tone = dir_ / "home" / "tone.wav";
  ASSERT_EQ(std::system(("/usr/bin/sox -n -r 48000 -c 1 -b 16 '" + tone.string() + "' synth 0.5 sine 440").c_str()), 0);
  ask({call("file.import_audio", {{"path", tone.string()}})});
  const json imported = result(ui("session.inspect"))["tracks"][0]["id"];
  ask({call("track.delete", {{"tracks", {imported}}}), call("track.new", {{"name", "Drums"}}), call("track.new", {{"name", "Keys"}, {"kind", "midi"}}),
       call("midi.new_clip", {{"track", "Keys"}, {"start", 0}, {"length", 96'000}}), call("edit.select_all"),
       ui("ui.text_log", {{"on", true}})});
  // Read from a frame drawn after the tracks were made: under load the
  // program may not have drawn its first frame yet.
  const json layout = inspected()["edit_layout"];
  ASSERT_TRUE(layout.contains("rows") && layout["rows"].size() >= 2) << layout.dump();
  const float timeline_left = layout["timeline"][0].get<float>();
  const auto& keys_row = layout["rows"][1][1];
  const float keys_middle = (keys_row[1].get<float>() + keys_row[3].get<float>()) / 2.0F;

  std::vector<json> open_all;
  std::vector<json> close_all;
  for (const auto window : kWindows) {
    open_all.push_back(call(std::string(window), {{"value", true}}));
    close_all.push_back(call(std::string(window), {{"value", false}}));
  }
  open_all.push_back(call("window.settings", {{"value", true}}));
  close_all.push_back(call("window.settings", {{"value", false}}));
  for (const char* window : {"window.transport", "window.renderer", "window.mix_separate"}) {
    open_all.push_back(call(window, {{"value", true}}));
    close_all.push_back(call(window, {{"value", false}}));
  }
  open_all.push_back(call("window.workspace"));
  close_all.push_back(call("window.workspace_close"));
  // The track's notes and its loose fader open and close as toggles.
  for (const char* window : {"window.track_notes", "window.track_fader"}) {
    open_all.push_back(call(window, {{"track", "Drums"}}));
    close_all.push_back(call(window, {{"track", "Drums"}}));
  }

  const std::vector<Opened> dialogs = {
      {{ui("ui.menu.invoke", {{"path", "Track > New..."}})}, "new_tracks", {}},
      {{ui("ui.menu.invoke", {{"path", "Track > Group..."}})}, "group", {}},
      {{ui("ui.menu.invoke", {{"path", "Edit > Move in Time..."}})}, "move_in_time", {}},
      {{ui("ui.menu.invoke", {{"path", "Clip > Remove Unused..."}})}, "remove_unused", {}},
      {{call("edit.mode", {{"mode", "place_at"}}), call("edit.tool", {{"tool", "hand_tool"}}),
        ui("ui.click", {{"x", timeline_left + 40.0F}, {"y", keys_middle}})},
       "place_at",
       {call("edit.mode", {{"mode", "free_move"}}), call("edit.select_all")}},
  };

  // The Recovery window and every floating window, kept open while the language changes.
  ask(open_all);
  for (const auto lang : i18n::lang_codes) {
    SCOPED_TRACE(std::string(lang));
    ask({call("ui.language", {{"lang", lang}})});
    const std::string texts = drawn();
    expect_no_run_on(texts, lang, "the floating windows and Recovery");
    if (lang == "en") {
      EXPECT_NE(texts.find("Recover Unsaved Work"), std::string::npos) << "Recovery is drawn";
    }
    // The Recovery window's sentence is in the language too.
    if (lang == "de") {
      EXPECT_NE(texts.find("hat ungespeicherte \u00c4nderungen aus einem fr\u00fcheren Lauf"), std::string::npos);
    }
    if (lang == "de" || lang == "ru") {
      EXPECT_EQ(texts.find("has unsaved changes"), std::string::npos) << "the Recovery sentence in English";
      // The toolbar's count-in length beside its switch.
      EXPECT_EQ(texts.find("2 bars"), std::string::npos) << "the count-in length in English";
    }
    for (const auto& caps : kCapitals) {
      if (caps.lang != lang) continue;
      i18n::CURRENT.store(static_cast<std::uint8_t>(*i18n::parse_lang(lang)));
      const std::string shown = davud_ui::text_case::UpperCase()(i18n::tr(caps.english));
      i18n::CURRENT.store(0);
      EXPECT_NE(texts.find(shown), std::string::npos) << "the assistant shows \"" << shown << "\"";
    }
  }
  ask(close_all);

  for (const auto lang : i18n::lang_codes) {
    SCOPED_TRACE(std::string(lang));
    ask({call("ui.language", {{"lang", lang}})});
    for (const auto& opened : dialogs) {
      ask(opened.requests);
      const std::string texts = drawn();
      EXPECT_EQ(dialog(), opened.name);
      expect_no_run_on(texts, lang, opened.name);
      if (lang == "de" && opened.name == "new_tracks") expect_german(texts, kNewTracks, "New Tracks");
      if (lang == "de" || lang == "ru") {
        const auto in = *i18n::parse_lang(lang);
        const std::string where(opened.name);
        if (opened.name == "move_in_time") expect_german(texts, kMoveInTime, where, in);
        if (opened.name == "place_at") expect_german(texts, kPlaceClip, where, in);
        if (opened.name == "group") {
          expect_german(texts, kGroup, where, in);
          // The count of ticked tracks ("2 of 2") in the language's words.
          EXPECT_FALSE(std::regex_search(texts, std::regex(R"(\d+ of \d+)"))) << lang << ": the track count in English";
          EXPECT_TRUE(std::regex_search(texts, std::regex(lang == "de" ? R"(\d+ von \d+)" : R"(\d+ из \d+)")))
              << lang << ": no translated track count";
        }
        const auto shot = dir_ / "home" / (where + "-" + std::string(lang) + ".png");
        ask({ui("ui.screenshot", {{"path", shot.string()}})});
      }
      key("Escape");
      if (!opened.after.empty()) ask(opened.after);
    }
  }

  ask({call("ui.language", {{"lang", "de"}}), call("window.automation", {{"value", true}})});
  expect_german(drawn(), kAutomation, "the Automation window");
  ask({call("app.discard_leftover", {{"index", 0}})});
}

}  // namespace translated_windows_program_test
