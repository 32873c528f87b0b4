// What a musician reads in the running window: the Console's captions and a
// refusal on the status line in Russian, an Assist job's summary in German,
// the status line after a failed open and an open with missing audio, after
// each save and after a recovery's save, the palette's "Humanize", "Cut
// Time..." and "Assign to VCA" doing what they name, and the Master's menus.
// Read back from the texts each frame draws (ui.text_log, ui.inspect's
// "drawn_texts") and from the window's report.

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/ui/i18n/lang.h"
#include "davud/ui/i18n/translate.h"
#include "program_fixture.h"

namespace window_words_program_test {

using program_test::call;
using program_test::json;
using program_test::ui;
namespace fs = std::filesystem;
namespace i18n = davud_ui::i18n;

class WindowWordsProgram : public program_test::LiveProgram {
 protected:
  json report() { return result(ui("ui.inspect")); }
  std::string status() { return report()["status"].get<std::string>(); }
  // `english` in `lang`, as the table has it.
  static std::string in(i18n::Lang lang, std::string_view english) {
    i18n::CURRENT.store(static_cast<std::uint8_t>(lang));
    std::string said(i18n::tr(english));
    i18n::CURRENT.store(0);
    return said;
  }
  fs::path tone(const std::string& name) {
    const fs::path path = dir_ / "home" / name;
    const std::string make = "/usr/bin/sox -n -r 48000 -c 1 -b 16 '" + path.string() + "' synth 1 sine 440";
    EXPECT_EQ(std::system(make.c_str()), 0);
    return path;
  }
  // The replies to `requests` written in one go, so that the program reads
  // them all before it answers the first.
  std::vector<json> at_once(const std::vector<json>& requests) {
    std::vector<json> replies;
    const int fd = program_test::connect_control(*port_, 30);
    if (fd < 0) return replies;
    std::string lines;
    for (const json& request : requests) lines += request.dump() + "\n";
    std::string pending;
    if (::write(fd, lines.data(), lines.size()) == static_cast<ssize_t>(lines.size())) {
      while (replies.size() < requests.size()) {
        if (const auto end = pending.find('\n'); end != std::string::npos) {
          replies.push_back(json::parse(pending.substr(0, end), nullptr, false));
          pending.erase(0, end + 1);
          continue;
        }
        char buffer[4096];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(got));
      }
    }
    ::close(fd);
    return replies;
  }
  // Types `text` into the palette and picks its first row, which must be `id`.
  void palette_pick(const std::string& text, std::string_view id) {
    const json rows = search_palette(text);
    ASSERT_FALSE(rows.empty()) << text;
    EXPECT_EQ(rows[0]["id"], id) << rows.dump();
    ask({ui("ui.key", {{"key", "Enter"}})});
  }
  // Sends a request that is refused.
  void refused(const json& request) {
    const auto replies = program_test::converse(*port_, {request});
    ASSERT_EQ(replies.size(), 1U);
    EXPECT_EQ(replies[0].value("ok", true), false) << replies[0].dump();
  }
};

TEST_F(WindowWordsProgram, TheConsoleARefusalAndAnAssistJobAreSaidInTheLanguageShown) {
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  launch({.settings = "{}"});
  ask({call("session.new", {{"name", "Words"}}),
       call("file.import_audio", {{"path", tone("tone.wav").string()}, {"new_tracks", true}}),
       ui("ui.text_log", {{"on", true}}), call("window.mix"), call("ui.language", {{"lang", "ru"}})});

  // The strip's captions and its automation mode box, none of them in English.
  const std::string console = drawn();
  std::size_t russian = 0;
  for (const std::string_view caption : {"ROUTING", "CHANNEL", "MODULES", "SENDS", "OUTPUT STAGE", "auto off",
                                         "auto read"}) {
    EXPECT_EQ(console.find(caption), std::string::npos) << "the Console shows the English \"" << caption << "\"";
    if (console.find(in(i18n::Lang::Ru, caption)) != std::string::npos) ++russian;
  }
  EXPECT_GE(russian, 2U) << "the Console's captions in Russian:\n" << console.substr(0, 2000);

  // A refusal composed from its parts, drawn on the status line whole in Russian.
  ask({call("window.edit")});
  refused(call("mix.new_bus", json::object()));
  const std::string refused = drawn();
  const std::string needs = "\u043d\u0443\u0436\u043d\u043e \u0443\u043a\u0430\u0437\u0430\u0442\u044c " +
                            in(i18n::Lang::Ru, "the name");
  EXPECT_NE(refused.find(in(i18n::Lang::Ru, "New Bus") + ": " + needs), std::string::npos)
      << "the refusal in Russian: " << status();
  EXPECT_EQ(refused.find(" needs the name"), std::string::npos) << "the refusal in English";
  EXPECT_EQ(refused.find("they are set on"), std::string::npos) << "where the values are given, in English";

  // Smart Mix, run as the Assist window's job, leaves its summary in German.
  ask({call("ui.language", {{"lang", "de"}}), call("assist.mix")});
  std::string said;
  for (int i = 0; i < 300 && said.rfind("DAVUD: Smart Mix hat", 0) != 0; ++i) {
    said = status();
    if (said.rfind("DAVUD: Smart Mix hat", 0) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(said, "DAVUD: Smart Mix hat 1 Spuren nach ihrer Rolle ausbalanciert.");
  EXPECT_EQ(drawn().find("tracks by role"), std::string::npos) << "the Assist summary in English";
}

// Smart Master to a target with a name of its own leaves that name in the
// language shown, in the Assist window's history and on the status line.
TEST_F(WindowWordsProgram, TheSmartMasterTargetIsNamedInTheLanguageShown) {
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  launch({.settings = "{}"});
  ask({call("session.new", {{"name", "Master"}}),
       call("file.import_audio", {{"path", tone("tone.wav").string()}, {"new_tracks", true}}),
       ui("ui.text_log", {{"on", true}}), call("ui.language", {{"lang", "ru"}}), call("window.assist", {{"value", true}})});
  // The language is taken up by the next frame; the job is named as it starts.
  (void)inspected();
  ask({call("assist.master", {{"target", "club"}})});
  const std::string named = in(i18n::Lang::Ru, "Smart Master") + ": " + in(i18n::Lang::Ru, "Club");
  ASSERT_NE(named, "Smart Master: Club") << "the target's name has a Russian row";
  std::string texts;
  for (int i = 0; i < 300 && texts.find(named) == std::string::npos; ++i) {
    texts = drawn();
    if (texts.find(named) == std::string::npos) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_NE(texts.find(named), std::string::npos) << "the Assist window's history names the target in Russian: "
                                                   << status();
  EXPECT_EQ(texts.find("Club"), std::string::npos) << "the target's name in English";
  // In German the window draws its own words.
  ask({call("ui.language", {{"lang", "de"}})});
  const std::string german = drawn();
  EXPECT_NE(german.find(in(i18n::Lang::De, "Move every track with it, so the whole session stays in sync")),
            std::string::npos);
  EXPECT_EQ(german.find("Move every track with it"), std::string::npos) << "the Match Tempo switch in English";

  // A language chosen in the same breath as the job (both requests handled
  // in one frame) names it in that language.
  const auto replies = at_once({call("ui.language", {{"lang", "ja"}}), call("assist.master", {{"target", "club"}})});
  ASSERT_EQ(replies.size(), 2U);
  const std::string japanese = in(i18n::Lang::Ja, "Smart Master") + ": " + in(i18n::Lang::Ja, "Club");
  ASSERT_NE(japanese, "Smart Master: Club") << "the target's name has a Japanese row";
  for (int i = 0; i < 300 && texts.find(japanese) == std::string::npos; ++i) {
    texts = drawn();
    if (texts.find(japanese) == std::string::npos) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_NE(texts.find(japanese), std::string::npos) << "the job named in the language chosen with it: " << status();
  // Its summary names the target as the window does, not by the request's word for it.
  std::string said;
  for (int i = 0; i < 300 && said.find(in(i18n::Lang::Ja, "Club")) == std::string::npos; ++i) {
    said = status();
    if (said.find(in(i18n::Lang::Ja, "Club")) == std::string::npos) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_NE(said.find(in(i18n::Lang::Ja, "Club") + " \u5411\u3051"), std::string::npos) << said;
  EXPECT_EQ(said.find("club"), std::string::npos) << said;
}

// The Undo History names an import and a new track as the program knows
// those commands alone, not by their submenu words ("Audio...", "New..."),
// in each language; callers of the engine keep reading the commands' labels.
TEST_F(WindowWordsProgram, TheUndoHistoryNamesStepsAsTheirCommandsAreKnownAlone) {
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  launch({.settings = "{}"});
  ask({call("session.new", {{"name", "Steps"}}),
       call("file.import_audio", {{"path", tone("tone.wav").string()}, {"new_tracks", true}}),
       call("track.new", {{"name", "Keys"}, {"kind", "midi"}}), ui("ui.text_log", {{"on", true}}),
       call("window.undo_history")});
  EXPECT_EQ(result(call("engine.history"))["undo"], json::array({"Audio...", "New..."}));
  for (const auto lang : {i18n::Lang::En, i18n::Lang::De, i18n::Lang::Ru}) {
    SCOPED_TRACE(std::string(i18n::code(lang)));
    ask({call("ui.language", {{"lang", std::string(i18n::code(lang))}})});
    const std::string texts = drawn();
    EXPECT_NE(texts.find(in(lang, "Import Audio")), std::string::npos) << texts.substr(0, 1500);
    EXPECT_NE(texts.find(in(lang, "New Tracks")), std::string::npos);
    EXPECT_EQ(texts.find(in(lang, "Audio...")), std::string::npos) << "the import named by its submenu word";
    EXPECT_EQ(texts.find(in(lang, "New...")), std::string::npos) << "the new track named by its submenu word";
  }
}

TEST_F(WindowWordsProgram, AnOpenSaysWhatIsTrueNowOverAFailedOpensError) {
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  launch({.settings = "{}"});
  const fs::path tone_file = tone("tone.wav");
  const fs::path project = dir_ / "home" / "Song" / "Song.kelx";
  ask({call("session.new", {{"name", "Song"}}),
       call("file.import_audio", {{"path", tone_file.string()}, {"new_tracks", true}}),
       call("session.save", {{"path", project.string()}})});
  ASSERT_TRUE(fs::exists(project));

  // Opened whole: the line names the project.
  refused(call("session.open", {{"path", (dir_ / "home" / "Gone.kelx").string()}}));
  EXPECT_NE(status().find("Gone.kelx"), std::string::npos) << "the failed open's error: " << status();
  ask({call("session.open", {{"path", project.string()}})});
  EXPECT_EQ(status(), "Opened Song");

  // With its audio gone, after a failed open: the line says what is missing, not the old error.
  std::error_code error;
  for (const auto& file : fs::recursive_directory_iterator(project.parent_path(), error)) {
    if (file.path().extension() == ".wav") fs::remove(file.path(), error);
  }
  fs::remove(tone_file, error);
  fs::remove_all(dir_ / "cache", error);
  refused(call("session.open", {{"path", (dir_ / "home" / "Gone.kelx").string()}}));
  const json reply = ask({call("session.open", {{"path", project.string()}})})[0];
  ASSERT_TRUE(reply.contains("result")) << reply.dump();
  ASSERT_EQ(reply["result"]["missing"].size(), 1U) << reply.dump();
  EXPECT_EQ(status(), "Opened Song, but 1 audio file(s) are missing");
  ask({call("ui.language", {{"lang", "de"}}), call("session.open", {{"path", project.string()}})});
  EXPECT_EQ(status(), "Song ge\u00f6ffnet, aber 1 Audiodatei(en) fehlen");
}

// Each save tells its result on the status line, though the words are those
// of the save before: after edit, save, edit, save the line says the save,
// not the edit's step name; and an edit named as the one before the save is
// told over the save.
TEST_F(WindowWordsProgram, EverySaveIsToldOnTheStatusLineWordedAsTheLastOrNot) {
  launch({.settings = "{}"});
  const fs::path project = dir_ / "home" / "Song.kelx";
  ask({call("session.new", {{"name", "Song"}}), call("track.new", {{"name", "Drums"}}),
       call("session.save", {{"path", project.string()}})});
  const std::string saved = "Saved Song.kelx";
  ASSERT_EQ(status(), saved);
  // Three edits, the second named as the first, each followed by a save.
  for (const json& edit : {call("track.rename", {{"track", "Drums"}, {"name", "Kit"}}),
                           call("track.rename", {{"track", "Kit"}, {"name", "Kick"}}),
                           call("track.new", {{"name", "Bass"}})}) {
    SCOPED_TRACE(edit.dump());
    ask({edit});
    const json after_edit = inspected();
    ASSERT_TRUE(after_edit["status_line"].is_string()) << "the edit is told";
    ASSERT_NE(after_edit["status_line"], saved);
    ask({call("session.save")});
    EXPECT_EQ(inspected()["status_line"], saved) << "the save is told over the edit's name";
  }
}

// Work recovered at the start after a kill is saved through the window (its
// key, then the Save As form, since the work was never saved): the status
// line says the save, not the recovery's "Save it to keep the changes.". A
// second recovery in the same run, in German, says both in German.
TEST_F(WindowWordsProgram, ASaveAfterARecoveryIsWhatTheStatusLineSays) {
  // Two runs killed with unsaved work, each once its autosave holds the work.
  const fs::path autosaves = dir_ / "cfg" / "Autosave";
  for (const std::string name : {"Lost Song", "Other Song"}) {
    launch({.settings = "{}"});
    ask({call("session.new", {{"name", name}}), call("track.new", {{"name", name + " Drums"}})});
    const auto autosaved = [&] {
      std::error_code error;
      for (fs::directory_iterator it(autosaves, error), end; !error && it != end; it.increment(error)) {
        if (program_test::read_file(it->path() / "session.kelx").find(name + " Drums") != std::string::npos) return true;
      }
      return false;
    };
    for (int i = 0; i < 300 && !autosaved(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(autosaved()) << name << " was autosaved";
    program_.reset();  // killed
  }
  // The recovery reads the settings folder's autosaves, which lie outside the home folder here.
  launch({.settings = "{}", .env = {{"DAVUD_CONTROL_ROOTS", (dir_ / "cfg").string()}}});
  ASSERT_EQ(result(call("app.leftovers"))["leftovers"].size(), 2U);
  (void)inspected();  // the window drawn, with the Recovery window over it, as the user meets it
  struct Row {
    i18n::Lang lang;
    std::string name;
  };
  for (const Row& row : {Row{i18n::Lang::En, "Lost Song"}, Row{i18n::Lang::De, "Other Song"}}) {
    SCOPED_TRACE(row.name);
    ask({call("ui.language", {{"lang", std::string(i18n::code(row.lang))}})});
    const json leftovers = result(call("app.leftovers"))["leftovers"];
    json index;
    for (const auto& leftover : leftovers) {
      if (leftover["name"] == row.name) index = leftover["index"];
    }
    ASSERT_FALSE(index.is_null()) << leftovers.dump();
    ask({call("app.recover", {{"index", index}})});
    std::string recovered = in(row.lang, "Recovered %N. Save it to keep the changes.");
    recovered.replace(recovered.find("%N"), 2, "\u201C" + row.name + "\u201D");
    EXPECT_EQ(inspected()["status_line"], recovered);
    // The window's save key: the work has no file yet, so the Save As form asks where.
    ask({ui("ui.key", {{"key", "S"}, {"ctrl", true}})});
    ASSERT_EQ(inspected()["dialog"], "path");
    const fs::path file = dir_ / "home" / (row.name + ".kelx");
    ask({ui("ui.text", {{"text", file.string()}})});
    (void)inspected();
    ask({ui("ui.key", {{"key", "Enter"}})});
    const json shown = inspected();
    ASSERT_TRUE(fs::exists(file)) << shown["status"];
    std::string saved = in(row.lang, "Saved %N");
    saved.replace(saved.find("%N"), 2, file.filename().string());
    EXPECT_EQ(shown["status_line"], saved);
    EXPECT_EQ(shown["status"], saved);
  }
}

TEST_F(WindowWordsProgram, ThePalettesHumanizeAndCutTimeReachWhatTheyName) {
  launch({.settings = "{}"});
  ask({call("session.new", {{"name", "Notes"}}), call("track.new", {{"name", "Keys"}, {"kind", "midi"}}),
       call("midi.new_clip", {{"track", "Keys"}, {"start", 0}, {"length", 96'000}})});
  const json clip = result(ui("session.inspect"))["tracks"][0]["clips"][0]["id"];
  ask({call("midi.note_add", {{"clip", clip}, {"pitch", 60}, {"start_ticks", 960}, {"length_ticks", 960}}),
       call("midi.note_add", {{"clip", clip}, {"pitch", 64}, {"start_ticks", 1920}, {"length_ticks", 960}}),
       call("edit.select_all"), ui("ui.text_log", {{"on", true}})});
  const auto steps = [&] { return result(call("engine.history")).value("undo", json::array()); };
  const std::size_t before = steps().size();

  palette_pick("Humanize", "event.humanize");
  const json shown = report()["ui"];
  EXPECT_EQ(shown.value("show_midi_ops", false), false) << "Humanize opened MIDI Edits, which cannot humanize";
  const json undo = steps();
  ASSERT_EQ(undo.size(), before + 1) << undo.dump() << " status: " << status() << " dialog: " << report()["dialog"];
  EXPECT_NE(undo.back().dump().find("Humanize"), std::string::npos) << undo.dump();

  palette_pick("Cut Time", "event.cut_time");
  EXPECT_EQ(report()["ui"].value("show_time_ops", false), true);
  const std::string texts = drawn();
  // The cut form, which takes the edit selection, not the insert form's length in seconds.
  const std::size_t form = texts.find("Operation");
  ASSERT_NE(form, std::string::npos) << "Timeline Edits is drawn";
  EXPECT_NE(texts.find("Uses the edit selection.", form), std::string::npos)
      << "Timeline Edits opened on its first form, not on cut:\n" << texts.substr(form, 600);
}

// "Assign to VCA" picked in the palette with three tracks selected: with no
// VCA track it says why and assigns nothing; with the project's one VCA track
// the three go under it and the status line says so.
TEST_F(WindowWordsProgram, AssignToVcaDoesWhatItSaysOrSaysWhyNot) {
  launch({.settings = "{}"});
  ask({call("session.new", {{"name", "Faders"}}), call("track.new", {{"name", "Kick"}}),
       call("track.new", {{"name", "Snare"}}), call("track.new", {{"name", "Hats"}})});
  const auto drums = [&] {
    json ids = json::array();
    const json tracks = result(ui("session.inspect"))["tracks"];
    for (const auto& track : tracks) {
      if (track["name"] == "Kick" || track["name"] == "Snare" || track["name"] == "Hats") ids.push_back(track["id"]);
    }
    return ids;
  };
  const json three = drums();
  ASSERT_EQ(three.size(), 3U);
  const auto steps = [&] { return result(call("engine.history")).value("undo", json::array()); };
  const std::size_t before = steps().size();
  ask({call("edit.select", {{"tracks", three}})});
  palette_pick("Assign to VCA", "track.vca");
  EXPECT_EQ(inspected()["status_line"], "Assign to VCA: there is no VCA track: make one with Track \u203a New...");
  EXPECT_EQ(steps().size(), before) << "nothing assigned";

  ask({call("track.new", {{"name", "Drum VCA"}, {"kind", "vca"}})});
  ask({call("edit.select", {{"tracks", three}})});
  palette_pick("Assign to VCA", "track.vca");
  EXPECT_EQ(inspected()["status_line"], "3 track(s) assigned to Drum VCA");
  const json undo = steps();
  ASSERT_EQ(undo.size(), before + 2) << undo.dump();  // the VCA track made, then the assignment
  EXPECT_EQ(undo.back(), "Assign to VCA");
}

// The Master's menus offer only what it takes: its header's menu has no
// "Create Folder" and its output menu no buses, where an audio track's have
// both. Read from the texts drawn once each menu is open.
TEST_F(WindowWordsProgram, TheMastersMenusOfferNoFolderAndNoBus) {
  launch({.settings = "{}"});
  ask({call("session.new", {{"name", "Routes"}}), call("track.new", {{"name", "Gtr"}}),
       call("mix.new_bus", {{"name", "Verb"}}), ui("ui.text_log", {{"on", true}})});
  const json layout = inspected()["edit_layout"];
  const json tracks = result(ui("session.inspect"))["tracks"];
  const float timeline_left = layout["timeline"][0].get<float>();
  // What a click opens, as the lines drawn then that were not drawn before.
  const auto opened = [&](const json& click) {
    const std::string before = drawn();
    ask({click});
    const std::string after = drawn();
    ask({ui("ui.key", {{"key", "Escape"}})});
    std::string lines;
    std::istringstream in(after);
    for (std::string line; std::getline(in, line);) {
      if (before.find(line) == std::string::npos) lines += line + "\n";
    }
    return lines;
  };
  for (const auto& track : tracks) {
    const bool master = track["kind"] == "master";
    if (!master && track["name"] != "Gtr") continue;
    SCOPED_TRACE(track["name"].get<std::string>());
    json row;
    for (const auto& r : layout["rows"]) {
      if (r[0] == track["id"]) row = r[1];
    }
    ASSERT_FALSE(row.is_null()) << layout.dump().substr(0, 400);
    const float top = row[1].get<float>();
    // The header's menu, from a secondary click on its name; the output menu, from the I/O column's output box.
    const std::string menu =
        opened(ui("ui.click", {{"x", timeline_left - 200.0F}, {"y", top + 8.0F}, {"button", "secondary"}}));
    const std::string output = opened(ui("ui.click", {{"x", timeline_left - 48.0F}, {"y", top + 28.0F}}));
    ASSERT_NE(output.find("No output"), std::string::npos) << "the output menu opened:\n" << output;
    EXPECT_EQ(menu.find("Create Folder") != std::string::npos, !master) << menu;
    EXPECT_EQ(output.find("Bus") != std::string::npos, !master) << output;
  }
}

// A track made below a selected track that lies out of view is selected and
// scrolled into view, on the Timeline's rows.
TEST_F(WindowWordsProgram, ANewTrackIsSelectedAndScrolledIntoView) {
  launch({.settings = "{}"});
  std::vector<json> make;
  make.push_back(call("session.new", {{"name", "Many"}}));
  for (int i = 0; i < 60; ++i) make.push_back(call("track.new", {{"name", "T" + std::to_string(i + 1)}}));
  ask(make);
  const json tracks = result(ui("session.inspect"))["tracks"];
  json last;
  json first;
  for (const auto& track : tracks) {
    if (track["name"] == "T60") last = track["id"];
    if (track["name"] == "T1") first = track["id"];
  }
  ASSERT_FALSE(last.is_null()) << tracks.dump();
  // The view at the top of the rows, the last track selected far below it.
  // The wheel over the rows takes the view back to their top.
  const json area = inspected()["edit_layout"]["timeline"];
  const float middle_x = (area[0].get<float>() + area[2].get<float>()) / 2.0F;
  const float middle_y = (area[1].get<float>() + area[3].get<float>()) / 2.0F;
  ask({ui("ui.scroll", {{"x", middle_x}, {"y", middle_y}, {"dy", 100000}})});
  ask({call("edit.select", {{"tracks", {last}}})});
  const auto row_of = [&](const json& layout, const json& id) -> json {
    for (const auto& row : layout["rows"]) {
      if (row[0] == id) return row[1];
    }
    return nullptr;
  };
  const json before = inspected()["edit_layout"];
  const json far = row_of(before, last);
  ASSERT_FALSE(far.is_null()) << before.dump().substr(0, 600);
  ASSERT_GT(far[1].get<float>(), before["timeline"][3].get<float>()) << "the selected track lies below the view; T1 at " << row_of(before, first).dump() << " timeline " << before["timeline"].dump();

  const json made = result(call("track.new", {{"name", "Keys"}, {"kind", "midi"}}))["tracks"][0];
  const json shown = inspected();
  EXPECT_EQ(result(ui("session.inspect"))["selection"]["tracks"], json::array({made}));
  const json row = row_of(shown["edit_layout"], made);
  ASSERT_FALSE(row.is_null()) << shown["edit_layout"].dump().substr(0, 600);
  EXPECT_GE(row[1].get<float>(), shown["edit_layout"]["timeline"][1].get<float>()) << row.dump();
  EXPECT_LE(row[3].get<float>(), shown["edit_layout"]["timeline"][3].get<float>() + 0.5F) << row.dump();
}

// A MIDI file imported as new tracks takes its own tempo, as the song's: the
// status line says so and how to go back, and one Undo brings the song's
// tempo back. A file at the song's own tempo changes it not and says nothing of it.
TEST_F(WindowWordsProgram, AMidiImportThatTakesTheFilesTempoSaysSo) {
  const auto smf = [&](const std::string& name, int micros_per_beat) {
    const fs::path path = dir_ / "home" / name;
    const std::string make =
        "/usr/bin/python3 -c \"import mido\nm = mido.MidiFile(ticks_per_beat=480)\nt = mido.MidiTrack()\n"
        "m.tracks.append(t)\nt.append(mido.MetaMessage('set_tempo', tempo=" + std::to_string(micros_per_beat) + "))\n"
        "t.append(mido.Message('note_on', note=60, velocity=100, time=0))\n"
        "t.append(mido.Message('note_off', note=60, velocity=0, time=480))\nm.save('" + path.string() + "')\"";
    EXPECT_EQ(std::system(make.c_str()), 0) << "python3-mido is needed by this test";
    return path;
  };
  const fs::path slow = smf("slow.mid", 600'000);  // 100 BPM
  const fs::path same = smf("same.mid", 500'000);  // 120 BPM
  launch({.settings = "{}"});
  const auto bpm = [&] { return result(ui("session.inspect"))["tempo"][0]["bpm"].get<double>(); };
  ask({call("session.new", {{"name", "Song"}})});
  ASSERT_DOUBLE_EQ(bpm(), 120.0);

  ask({call("file.import_midi", {{"path", same.string()}})});
  EXPECT_EQ(status().find("tempo"), std::string::npos) << status();
  ask({call("file.import_midi", {{"path", slow.string()}})});
  EXPECT_DOUBLE_EQ(bpm(), 100.0);
  EXPECT_EQ(status(),
            "The song now plays at the MIDI file's tempo, 100 BPM (it was 120 BPM): Undo takes back the import and its "
            "tempo");
  ask({call("edit.undo")});
  EXPECT_DOUBLE_EQ(bpm(), 120.0);
}

}  // namespace window_words_program_test
