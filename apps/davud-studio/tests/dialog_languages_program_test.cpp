// Every dialog of the running program, the Recovery window and the Settings
// pages, opened in German and in Russian as a user opens them (menu items,
// keys, a click with the Place tool): no text a frame draws (ui.text_log's
// "drawn_texts") is an English text that the translation table translates
// into the language shown. A screenshot of each is taken for a person to look
// at (into DAVUD_SHOTS_DIR when that is set).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/ui/i18n/lang.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/shortcuts/ui_commands.h"
#include "program_fixture.h"

namespace dialog_languages_program_test {

using program_test::call;
using program_test::json;
using program_test::ui;
namespace fs = std::filesystem;
namespace i18n = davud_ui::i18n;

// A window to look at: how it opens, the dialog the window then reports
// (empty for a window that is no dialog), and what closes it again.
struct Shown {
  std::string_view name;
  std::vector<json> open;
  std::string_view dialog;
  std::vector<json> close;
  // Names the window proposes for what it makes ("Group 1"): they become the
  // project's own names, kept as the user leaves them, in English. Also texts
  // drawn as they stand in every language (the Timeline's column headings).
  std::vector<std::string> names = {};
  // A title composed of a menu's name and a command's label, each of which
  // has its row: drawn as their translations joined ("Datei - Als Vorlage
  // speichern"), the label's trailing dots gone.
  std::vector<std::string_view> title = {};
};

// The translation of a row; the row must exist.
std::string translated(std::string_view english, i18n::Lang lang) {
  return std::string(i18n::table::TABLE().at(english)[static_cast<std::size_t>(lang) - 1]);
}

bool bounds_a_text(const std::string& texts, std::size_t at) {
  return at >= texts.size() || texts[at] == ' ' || texts[at] == '\n';
}

// Whether `texts` holds `own` from `from` on, whole or, where it was cut to
// fit with "…", at least its first `least` bytes.
bool drawn_as(const std::string& texts, std::size_t from, std::string_view own, std::size_t least) {
  std::size_t same = 0;
  while (same < own.size() && from + same < texts.size() && texts[from + same] == own[same]) ++same;
  if (same == own.size()) return true;
  return same >= least && texts.compare(from + same, 3, "\u2026") == 0;
}

// The English texts the table translates into `lang` that the frame drew
// whole, each between blanks or line ends. A word of a translated text drawn
// around it (German keeps "Clip" in "Clip platzieren") does not count.
// Each is given with the drawn texts around its first place.
std::map<std::string, std::string> english_drawn(const std::string& texts, i18n::Lang lang) {
  const auto& table = i18n::table::TABLE();
  const auto column = static_cast<std::size_t>(lang) - 1;
  std::map<std::string, std::string> found;
  for (const auto& [english, cells] : table) {
    const std::string_view own = cells[column];
    if (english.size() < 2 || own.empty() || own == english) continue;
    // Rows with places for numbers or names are filled in before drawing.
    if (english.find('{') != std::string_view::npos || english.find('%') != std::string_view::npos) continue;
    for (auto at = texts.find(english); at != std::string::npos; at = texts.find(english, at + 1)) {
      if ((at != 0 && !bounds_a_text(texts, at - 1)) || !bounds_a_text(texts, at + english.size())) continue;
      bool inside_own = false;
      for (const auto& [other, other_cells] : table) {
        const std::string_view around = other_cells[column];
        if (around.size() <= english.size()) continue;
        for (auto in = around.find(english); in != std::string_view::npos && !inside_own;
             in = around.find(english, in + 1)) {
          inside_own = at >= in && drawn_as(texts, at - in, around, in + english.size());
        }
        if (inside_own) break;
      }
      if (!inside_own) {
        const std::size_t from = at < 40 ? 0 : at - 40;
        found.emplace(english, texts.substr(from, english.size() + 80));
        break;
      }
    }
  }
  return found;
}

class DialogLanguagesProgram : public program_test::LiveProgram {
 protected:
  static json invoke(std::string_view id) { return ui("ui.menu.invoke", {{"id", std::string(id)}}); }
  static json press(std::string_view key, bool ctrl = false) {
    json params{{"key", std::string(key)}};
    if (ctrl) params["ctrl"] = true;
    return ui("ui.key", params);
  }
};

TEST_F(DialogLanguagesProgram, EveryDialogInGermanAndRussianDrawsNoEnglishTextThatHasARow) {
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  leave_unsaved_work("Zurna Song");
  launch({.settings = "{}"});
  const fs::path tone = dir_ / "home" / "zurna.wav";
  ASSERT_EQ(std::system(("/usr/bin/sox -n -r 48000 -c 1 -b 16 '" + tone.string() +
                         "' synth 0.5 sine 440 pad 0 0.5")
                            .c_str()),
            0);
  // A second file on no clip, for Remove Unused.
  const fs::path spare = dir_ / "home" / "saz.wav";
  ASSERT_EQ(std::system(("/usr/bin/sox -n -r 48000 -c 1 -b 16 '" + spare.string() + "' synth 0.5 sine 330").c_str()), 0);
  // A folder beside them, so that the Browser's screenshots show a folder row as well as file rows.
  fs::create_directories(dir_ / "home" / "kemençe");
  ask({call("file.import_audio", {{"path", spare.string()}})});
  ask({call("track.delete", {{"tracks", {result(ui("session.inspect"))["tracks"][0]["id"]}}})});
  ask({call("file.import_audio", {{"path", tone.string()}}), call("track.new", {{"name", "Kanun"}, {"kind", "midi"}}),
       call("midi.new_clip", {{"track", "Kanun"}, {"start", 0}, {"length", 96'000}}), call("edit.select_all"),
       ui("ui.text_log", {{"on", true}})});
  const json layout = inspected()["edit_layout"];
  ASSERT_TRUE(layout.contains("rows") && layout["rows"].size() >= 2) << layout.dump();
  const float timeline_left = layout["timeline"][0].get<float>();
  const auto& midi_row = layout["rows"][1][1];
  const float midi_middle = (midi_row[1].get<float>() + midi_row[3].get<float>()) / 2.0F;

  const json reselect = call("edit.select_all");
  const json zurna_clip = result(ui("session.inspect"))["tracks"][0]["clips"][0]["id"];
  std::vector<Shown> windows = {
      // The main window itself, with the Recovery window over it; the
      // master's default name is the project's own, and the heading of the
      // I/O column reads the same in every language.
      {"main_window", {}, "", {}, {"Master", "I/O"}},
      // Redo with nothing to redo: the status line says why, in the language shown.
      {"nothing_to_redo", {ui("ui.key", {{"key", "Z"}, {"ctrl", true}, {"shift", true}})}, "", {}},
      {"new_tracks", {invoke("track.new")}, "new_tracks", {press("Escape")}, {"Audio"}},
      {"new_session", {invoke("session.new")}, "new_session", {press("Escape")}},
      {"bounce", {invoke("file.bounce_mix")}, "bounce", {press("Escape")}},
      {"rename_clip", {invoke("clip.rename")}, "rename_clip", {press("Escape")}},
      {"clear_clips", {invoke("clip.clear")}, "clear_clips", {press("Escape"), reselect}},
      {"remove_unused", {ui("ui.menu.invoke", {{"path", "Clip > Remove Unused..."}})}, "remove_unused",
       {press("Escape")}},
      {"repeat", {invoke("edit.repeat")}, "number", {press("Escape")}},
      {"fades", {invoke("edit.fades_create")}, "fades", {press("Escape")}},
      {"remove_silence", {invoke("edit.remove_silence")}, "remove_silence", {press("Escape")}},
      {"group", {invoke("track.group")}, "group", {press("Escape")}, {"Group"}},
      {"project_format", {invoke("setup.session")}, "session", {press("Escape")}},
      {"move_in_time", {invoke("edit.shift")}, "move_in_time", {press("Escape")}},
      {"click_count_in", {invoke("setup.click_countoff")}, "click_count_in", {press("Escape")}},
      {"loop_clip", {ui("ui.menu.invoke", {{"path", "Clip > Loop Clip..."}})}, "clip_looping", {press("Escape")}},
      {"score_setup", {invoke("file.score_setup")}, "score_setup", {press("Escape")}},
      {"place_at",
       {call("edit.mode", {{"mode", "place_at"}}), call("edit.tool", {{"tool", "hand_tool"}}),
        ui("ui.click", {{"x", timeline_left + 40.0F}, {"y", midi_middle}})},
       "place_at",
       {press("Escape"), call("edit.mode", {{"mode", "free_move"}}), reselect}},
      {"unsaved_changes", {press("Q", true)}, "save_changes", {press("Escape")}},
      {"rename_selected_clips", {invoke("clip.auto_rename")}, "auto_rename", {press("Escape")}},
      {"save_as_template", {invoke("session.save_template")}, "path", {press("Escape")}, {}, {"File", "Save As Template..."}},
      {"export_midi", {invoke("file.export_midi")}, "path", {press("Escape")}, {}, {"Export", "MIDI..."}},
      {"export_track", {invoke("track.bounce")}, "path", {press("Escape")}, {}, {"Track", "Export Track..."}},
      // The audio editor, its status line telling the selection on its clip (painted, not logged: the screenshot shows it).
      {"audio_editor", {reselect, call("ui.audio_editor", {{"clip", zurna_clip}})}, "", {press("Escape"), reselect},
       {"Master"}},
  };
  // Windows of the Window and Studio menus, opened and closed by their commands.
  for (const char* id : {"window.big_counter", "window.loudness", "window.marker_list", "window.undo_history",
                         "window.track_list", "window.assist", "window.automation", "window.color_palette",
                         "window.task_manager", "window.midi_keyboard", "window.audio_interface",
                         "window.stems", "window.transport", "window.workspace"}) {
    windows.push_back({id, {invoke(id)}, "", {invoke(id)}, {"Master"}});
  }
  // The NoteGrid's tool buttons read as written in every language.
  windows.push_back({"window.midi_editor", {invoke("window.midi_editor")}, "", {invoke("window.midi_editor")},
                     {"Master", "Legato", "Quantize"}});
  // Project Info's track lines name each kind and count in English ("audio · 1 clip").
  windows.push_back({"window.session_info", {invoke("window.session_info")}, "", {invoke("window.session_info")},
                     {"Master", "1 clip"}});
  for (const char* page : {"audio", "recording", "playback", "editing", "midi", "appearance", "routing",
                           "shortcuts", "controllers", "quist", "about"}) {
    // The About page names the maker, "Brask Audio"; the Shortcuts page
    // names the keys as their caps read.
    std::vector<std::string> names;
    if (std::string_view(page) == "about") names = {"Audio"};
    if (std::string_view(page) == "shortcuts") names = {"Delete", "End", "Left", "Right", "Page"};
    windows.push_back({page, {call("window.settings", {{"tab", page}, {"value", true}})}, "",
                       {call("window.settings", {{"value", false}})}, std::move(names)});
  }

  // Kept where DAVUD_SHOTS_DIR says when it is set, for a person to look at after the run.
  const char* kept = std::getenv("DAVUD_SHOTS_DIR");
  const fs::path shots = kept && *kept ? fs::path(kept) : dir_ / "shots";
  fs::create_directories(shots);
  for (const auto lang : {i18n::Lang::De, i18n::Lang::Ru}) {
    const std::string code(i18n::code(lang));
    SCOPED_TRACE(code);
    ask({call("ui.language", {{"lang", code}})});
    for (const auto& window : windows) {
      SCOPED_TRACE(std::string(window.name));
      // What the windows behind it show is theirs, not this window's.
      const auto behind = english_drawn(drawn(), lang);
      if (!window.open.empty()) ask(window.open);
      const std::string texts = drawn();
      EXPECT_FALSE(texts.empty()) << "nothing drawn";
      if (!window.dialog.empty()) {
        const json shown = inspected();
        EXPECT_EQ(shown["dialog"], window.dialog) << shown["status_line"];
      }
      for (const auto& [english, around] : english_drawn(texts, lang)) {
        const bool theirs = !window.open.empty() && behind.contains(english);
        if (theirs || std::ranges::find(window.names, english) != window.names.end()) continue;
        ADD_FAILURE() << window.name << " in " << code << " shows the English \"" << english << "\" in \"" << around
                      << "\"";
      }
      // A character cut in two is drawn as the replacement character.
      EXPECT_EQ(texts.find("\uFFFD"), std::string::npos) << window.name << " in " << code << " draws half a character";
      if (!window.title.empty()) {
        std::string label = translated(window.title[1], lang);
        while (label.ends_with("...")) label.resize(label.size() - 3);
        const std::string title = translated(window.title[0], lang) + " - " + label;
        EXPECT_NE(texts.find(title), std::string::npos) << "no title \"" << title << "\"";
      }
      if (window.name == "nothing_to_redo") {
        EXPECT_EQ(inspected()["status_line"], translated("Redo", lang) + ": " + translated("nothing to redo", lang));
      }
      if (window.name == "routing") {
        // The main output's line under its name, with its count put in, rather than nothing.
        std::string channels(i18n::table::TABLE().at("%N channels")[static_cast<std::size_t>(lang) - 1]);
        channels.replace(channels.find("%N"), 2, "2");
        EXPECT_NE(texts.find(channels), std::string::npos) << "no \"" << channels << "\" under the main output";
      }
      EXPECT_TRUE(grab(shots / (std::string(window.name) + "-" + code + ".png")));
      if (!window.close.empty()) ask(window.close);
    }
  }
  // The Recovery window, open since the start, against the same window once it is gone.
  std::map<std::string, std::map<std::string, std::string>> with_recovery;
  for (const auto lang : {i18n::Lang::De, i18n::Lang::Ru}) {
    ask({call("ui.language", {{"lang", std::string(i18n::code(lang))}})});
    const std::string texts = drawn();
    EXPECT_NE(texts.find(i18n::table::TABLE().at("Recover Unsaved Work")[static_cast<std::size_t>(lang) - 1]),
              std::string::npos) << "no Recovery window in " << i18n::code(lang);
    with_recovery[std::string(i18n::code(lang))] = english_drawn(texts, lang);
    EXPECT_TRUE(grab(shots / ("recovery-" + std::string(i18n::code(lang)) + ".png")));
  }
  ask({call("app.discard_leftover", {{"index", 0}})});
  for (const auto lang : {i18n::Lang::De, i18n::Lang::Ru}) {
    const std::string code(i18n::code(lang));
    ask({call("ui.language", {{"lang", code}})});
    const auto behind = english_drawn(drawn(), lang);
    for (const auto& [english, around] : with_recovery[code]) {
      if (!behind.contains(english)) ADD_FAILURE() << "Recovery in " << code << " shows the English \"" << english << "\" in \"" << around << "\"";
    }
  }
}

// The other windows of the Window and Studio menus, the Console and a track's
// notes and loose fader, each opened in German and in Russian over the Timeline: no text a frame draws is
// an English text the table translates, but for those shown as written in
// every language (the operation windows' labels and entries, the render
// window's parameter names, the Event List's column titles, the speaker
// view's heading, the name of the disk the system runs from, the About card's
// version line and the words on the Console's keys, read as printed on a
// desk: "EQ" beside "COMP"). The project's master keeps its English name.
TEST_F(DialogLanguagesProgram, EveryOtherWindowInGermanAndRussianDrawsNoEnglishTextThatHasARow) {
  launch({.settings = "{}"});
  ask({call("track.new", {{"name", "Kanun"}, {"kind", "midi"}}),
       call("midi.new_clip", {{"track", "Kanun"}, {"start", 0}, {"length", 96'000}}), call("edit.select_all"),
       ui("ui.text_log", {{"on", true}})});
  std::vector<Shown> windows;
  for (const char* id : {"window.ai_session", "window.audio_health", "window.beat_analysis", "window.clip_list",
                         "window.configurations", "window.metadata", "window.minimap", "window.playback_engine",
                         "window.score", "window.system_usage", "window.tempo_ops", "window.video",
                         "window.video_minimap"}) {
    windows.push_back({id, {invoke(id)}, "", {invoke(id)}, {"Master"}});
  }
  const std::vector<std::pair<const char*, std::vector<std::string>>> as_written = {
      {"window.rtp", {"Velocity", "Transpose", "Duration", "Delay"}},
      {"window.midi_ops", {"Grid", "Swing"}},
      {"window.time_ops", {}},
      {"window.clip_effects", {"EQ", "Threshold", "Release", "Output", "Mix", "Input", "Dynamics", "Clip"}},
      {"window.event_list", {"Start", "Note", "Length"}},
      {"window.renderer", {"Stereo"}},
      {"window.disk_usage", {"System"}},
      {"window.about", {"Version"}},
      {"window.mix_separate", {"EQ"}}};
  for (const auto& [id, kept_as_written] : as_written) {
    std::vector<std::string> names = kept_as_written;
    names.emplace_back("Master");
    windows.push_back({id, {invoke(id)}, "", {invoke(id)}, std::move(names)});
  }
  // The Console in the main window, left for the Timeline again.
  windows.push_back({"window.mix", {call("window.mix")}, "", {call("window.edit")}, {"Master", "EQ"}});
  // A track's notes and its loose fader, which open and close as toggles.
  for (const char* id : {"window.track_notes", "window.track_fader"}) {
    windows.push_back({id, {call(id, {{"track", "Kanun"}})}, "", {call(id, {{"track", "Kanun"}})}, {"Master"}});
  }
  for (const auto lang : {i18n::Lang::De, i18n::Lang::Ru}) {
    const std::string code(i18n::code(lang));
    SCOPED_TRACE(code);
    ask({call("ui.language", {{"lang", code}})});
    // What the Timeline behind the windows shows is its own.
    const std::string timeline = drawn();
    const auto behind = english_drawn(timeline, lang);
    // The note editor's tab under the Timeline is the one word of it named here.
    EXPECT_NE(timeline.find(lang == i18n::Lang::De ? "NOTENRASTER" : "СЕТКА НОТ"), std::string::npos) << timeline;
    for (const auto& window : windows) {
      SCOPED_TRACE(std::string(window.name));
      ask(window.open);
      const std::string texts = drawn();
      EXPECT_FALSE(texts.empty()) << "nothing drawn";
      for (const auto& [english, around] : english_drawn(texts, lang)) {
        if (behind.contains(english) || std::ranges::find(window.names, english) != window.names.end()) continue;
        ADD_FAILURE() << window.name << " in " << code << " shows the English \"" << english << "\" in \"" << around
                      << "\"";
      }
      EXPECT_EQ(texts.find("\uFFFD"), std::string::npos) << window.name << " in " << code << " draws half a character";
      ask(window.close);
    }
  }
}

// The Shortcuts page names every command, with a key or without one: each
// family of commands is looked up in the page's search field ("view.") and
// the list scrolled to its end, in German and in Russian. No label or menu
// name of a command that has a row is drawn in English.
TEST_F(DialogLanguagesProgram, TheShortcutsPageNamesEveryCommandInGermanAndRussian) {
  launch({.settings = "{}"});
  std::set<std::string> families;
  std::set<std::string> ids;
  for (const auto& command : davud_ui::shortcuts::key_commands()) {
    families.insert(command.id.substr(0, command.id.find('.') + 1));
    ids.insert(command.id);
  }
  ASSERT_GT(families.size(), 5U);
  ask({call("window.settings", {{"tab", "shortcuts"}, {"value", true}}), ui("ui.text_log", {{"on", true}})});
  const auto control = [&](std::string_view role, std::string_view label) {
    const json window = inspected()["settings_window"];
    for (const auto& c : window["controls"]) {
      if (c["role"] == role && c["label"] == label) return c;
    }
    return json();
  };
  const auto middle = [](const json& rect) {
    return std::pair{(rect[0].get<float>() + rect[2].get<float>()) / 2.0F,
                     (rect[1].get<float>() + rect[3].get<float>()) / 2.0F};
  };
  const char* kept = std::getenv("DAVUD_SHOTS_DIR");
  const fs::path shots = kept && *kept ? fs::path(kept) : dir_ / "shots";
  fs::create_directories(shots);
  // The caps of keys read as they are printed on them.
  const std::vector<std::string> caps = {"Delete", "End", "Left", "Right", "Page", "Home", "Space", "Tab"};
  for (const auto lang : {i18n::Lang::De, i18n::Lang::Ru}) {
    const std::string code(i18n::code(lang));
    SCOPED_TRACE(code);
    ask({call("window.settings", {{"value", false}}), call("ui.language", {{"lang", code}})});
    // What the main window behind the page shows is its own.
    const auto behind = english_drawn(drawn(), lang);
    ask({call("window.settings", {{"tab", "shortcuts"}, {"value", true}})});
    std::set<std::string> seen_ids;
    for (const auto& family : families) {
      SCOPED_TRACE(family);
      // Back to the top of the page, where the search field is.
      const auto [bx, by] = middle(inspected()["settings_window"]["rect"]);
      ask({ui("ui.scroll", {{"x", bx}, {"y", by}, {"dy", 400}, {"unit", "line"}})});
      const json search = control("text_field", "Find a shortcut");
      ASSERT_TRUE(search.is_object()) << inspected()["settings_window"].dump();
      const auto [sx, sy] = middle(search["rect"]);
      ask({ui("ui.click", {{"x", sx}, {"y", sy}}), press("A", true), ui("ui.text", {{"text", family}})});
      std::string before;
      // Down the list until a step changes nothing, with a generous limit.
      for (int step = 0; step < 100; ++step) {
        const std::string texts = drawn();
        if (texts == before) break;
        before = texts;
        for (const auto& [english, around] : english_drawn(texts, lang)) {
          if (behind.contains(english) || std::ranges::find(caps, english) != caps.end()) continue;
          ADD_FAILURE() << "the Shortcuts page in " << code << " shows the English \"" << english << "\" in \""
                        << around << "\"";
        }
        const json window = inspected()["settings_window"];
        for (const auto& c : window["controls"]) {
          const std::string label = c["label"].get<std::string>();
          if (label.starts_with("key:")) seen_ids.insert(label.substr(4));
        }
        if (step == 0 && family == "edit.") {
          EXPECT_TRUE(grab(shots / ("shortcuts-edit-" + code + ".png")));
        }
        ask({ui("ui.scroll", {{"x", bx}, {"y", by}, {"dy", -8}, {"unit", "line"}})});
      }
    }
    // Every command had its row drawn under one search or another.
    std::vector<std::string> unseen;
    std::ranges::set_difference(ids, seen_ids, std::back_inserter(unseen));
    EXPECT_TRUE(unseen.empty()) << unseen.size() << " commands never shown, among them " << unseen.front();
  }
}

}  // namespace dialog_languages_program_test
