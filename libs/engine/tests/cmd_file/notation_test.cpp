// The notation rows through Engine::execute: their table texts, where scores
// are written and how, the score setup with undo, the refusals, and the files
// as xmllint, musescore3 (read back by python3-mido) and rsvg-convert see them.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../cmd_track/track_fixture.h"
#include "davud/engine/io/private_temp.h"
#include "../mido_reader.h"
#include "../score/score_fixture.h"
#include "../score/score_writers_fixture.h"

namespace notation_test {

using namespace track_fixture;
namespace fs = std::filesystem;
namespace sf = score_fixture;
namespace sw = score_writers_fixture;

// "My Song": instrument track "Keys" (a C major chord, a C sharp and a note
// held over the bar line), MIDI track "Bass" (low notes), audio track "Gtr".
Session notation_session() {
  Session session = Session::create("My Song", sf::kRate);
  const TrackId keys = sf::add(session, TrackKind::Instrument, "Keys");
  const TrackId bass = sf::add(session, TrackKind::Midi, "Bass");
  sf::add(session, TrackKind::Audio, "Gtr");
  // The clips span three bars, but the last notes end at sixteenth 20, in the second bar. That is
  // why the scores below report two measures.
  sf::put_midi(session, keys, 0, 3 * sf::kBar,
               {{0, 960, 60}, {0, 960, 64}, {0, 960, 67}, {960, 480, 61}, {12 * sf::kSixteenth, 8 * sf::kSixteenth, 72}});
  sf::put_midi(session, bass, 0, 3 * sf::kBar, {{0, 1920, 36}, {sf::kBar, 960, 43}});
  return session;
}

// Points the system's temporary folder at a folder of the test's own.
class TemporaryFolder {
 public:
  TemporaryFolder() : folder_(fs::path(DAVUD_TEST_TMP) / "system-tmp") {
    // Comes before TMPDIR is changed: the program keeps one folder and reuses it, so one made by
    // an earlier test has to go before the next score can make its own in here.
    davud_engine::io::private_temp::remove();
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    // Copied into a string, because the pointer from getenv may no longer hold once setenv changes
    // the variable.
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    ::setenv("TMPDIR", folder_.c_str(), 1);
  }
  ~TemporaryFolder() {
    // Drops the program's folder while this one is still in use, so that later tests do not go on
    // writing into it.
    davud_engine::io::private_temp::remove();
    if (old_) {
      ::setenv("TMPDIR", old_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }
  const fs::path& path() const { return folder_; }
  // The names in the folder.
  std::set<std::string> names() const {
    // Lists the top level only, without going into subfolders.
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder_)) out.insert(entry.path().filename().string());
    return out;
  }

 private:
  fs::path folder_;
  // Empty when TMPDIR was not set at all, in which case the destructor unsets it and does not
  // leave an empty value.
  std::optional<std::string> old_;
};

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, not an error.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Starts each test from the session above. The folder from dir() is shared by the tests and is not
// emptied between them or between runs, so a test that depends on a file being absent must see to
// that itself.
class CmdNotation : public TrackTest {
 protected:
  CmdNotation() : TrackTest(notation_session()) {}
  fs::path dir() const {
    const auto out = fs::path(DAVUD_TEST_TMP) / "notation";
    fs::create_directories(out);
    return out;
  }
};

TEST(CmdNotationRows, TableTexts) {
  struct Case {
    std::string id;
    std::string label;
    std::vector<std::string> menu;
    std::string params;
    bool undoable;
  };
  const Case cases[] = {
      {"file.export_notation", "MusicXML...", {"File", "Export"}, "{path, tracks?}: MIDI tracks as MusicXML (.musicxml)", false},
      {"file.send_to_notation", "MusicXML", {"File", "Send To..."},
       "{path?, tracks?}: writes MusicXML for a notation program (to the temp folder when no `path`)", false},
      {"file.print_score", "Print Score...", {"File"}, "{path?, tracks?}: engraves the MIDI tracks as a printable SVG page", false},
      {"file.score_setup", "Score Setup...", {"File"},
       "{title?, composer?, bars_per_system?: 1..16, show_track_names?: bool}: returns the current setup", true},
  };
  // The rows are also asked whether they are enabled, and that question takes an engine; this one
  // holds tracks that can be notated.
  Engine engine(notation_session());
  for (const Case& c : cases) {
    const auto& spec = row(c.id);
    EXPECT_EQ(spec.label, c.label) << c.id;
    EXPECT_EQ(std::vector<std::string>(spec.menu.begin(), spec.menu.end()), c.menu) << c.id;
    EXPECT_EQ(spec.params, c.params) << c.id;
    EXPECT_FALSE(spec.shortcut.has_value()) << c.id;
    EXPECT_TRUE(spec.journaled) << c.id;
    EXPECT_EQ(spec.undoable, c.undoable) << c.id;
    EXPECT_FALSE(spec.view_only) << c.id;
    EXPECT_TRUE(spec.info(engine).enabled) << c.id;
  }
}

// Without a path, scores go under the title into one folder of the
// program's own in the temporary folder, the user's alone (0700, each file
// 0600), which goes with what it holds when the program ends.
TEST_F(CmdNotation, WithoutAPathScoresGoToTheProgramsOwnTemporaryFolderUnderTheTitle) {
  // Declared before the first command, so the program's folder is made inside it, and it lives
  // until the test ends.
  const TemporaryFolder temporary;
  struct Case {
    std::string id;
    std::string file;
  };
  // The first two commands write the same name, so the second replaces the file of the first.
  // Three runs therefore leave two files.
  const Case cases[] = {{"file.send_to_notation", "My Song.musicxml"},
                        {"file.export_notation", "My Song.musicxml"},
                        {"file.print_score", "My Song.svg"}};
  std::optional<fs::path> own;
  for (const Case& c : cases) {
    const Json result = run(c.id, Json::object());
    const fs::path written = result.at("path").get<std::string>();
    // The folder's full name is not known beforehand, so it is taken from the first answer and the
    // later ones must agree with it.
    if (!own) own = written.parent_path();
    EXPECT_EQ(written, *own / c.file) << c.id;
    // Two parts from three tracks: the audio track is not counted.
    EXPECT_EQ(result, (Json{{"measures", 2}, {"parts", 2}, {"path", written.string()}})) << c.id;
    EXPECT_EQ(fs::status(written).permissions(), fs::perms::owner_read | fs::perms::owner_write) << c.id;
  }
  ASSERT_TRUE(own.has_value());
  EXPECT_EQ(own->parent_path(), temporary.path());
  EXPECT_TRUE(own->filename().string().starts_with("davud-"));
  EXPECT_EQ(fs::status(*own).permissions(), fs::perms::owner_all);
  EXPECT_EQ(temporary.names(), std::set<std::string>{own->filename().string()});
  std::set<std::string> inside;
  for (const auto& entry : fs::directory_iterator(*own)) inside.insert(entry.path().filename().string());
  EXPECT_EQ(inside, (std::set<std::string>{"My Song.musicxml", "My Song.svg"})) << "no temporary siblings left";
  // Writing a score leaves no undo step, but each run is journaled.
  EXPECT_TRUE(engine.undo_history().empty());
  ASSERT_GE(engine.journal().size(), 3u);
  EXPECT_EQ(engine.journal().entries().back().id, "file.print_score");

  // The slash, the colon and the question mark each become an underscore, while the space stays.
  run("file.score_setup", {{"title", "a/b: c?"}});
  const Json sanitised = run("file.print_score", Json::object());
  EXPECT_EQ(fs::path(sanitised.at("path").get<std::string>()).filename(), "a_b_ c_.svg") << "the title made file-name safe";

  // Called directly to stand for the program's end, which a test cannot wait for.
  davud_engine::io::private_temp::remove();
  EXPECT_TRUE(temporary.names().empty()) << "the program's end takes its folder away";
}

// What another hand put at the names a score once went to (a link to a file
// of the user's, a folder) neither blocks the score nor is touched.
TEST_F(CmdNotation, WhatStandsAtThePredictableNamesIsLeftAlone) {
  const TemporaryFolder temporary;
  const fs::path victim = dir() / "victim.txt";
  std::ofstream(victim) << "precious";
  // If the score were written through this link, the text of the victim file would be lost.
  fs::create_symlink(victim, temporary.path() / "My Song.musicxml");
  fs::create_directory(temporary.path() / "My Song.svg");
  const Json sent = run("file.send_to_notation", Json::object());
  const Json printed = run("file.print_score", Json::object());
  // Checks that real scores were written, so the untouched names below do not merely come from
  // commands that did nothing.
  EXPECT_TRUE(slurp(sent.at("path").get<std::string>()).starts_with("<?xml"));
  EXPECT_TRUE(slurp(printed.at("path").get<std::string>()).starts_with("<svg"));
  EXPECT_EQ(slurp(victim), "precious") << "the link's target is untouched";
  EXPECT_TRUE(fs::is_symlink(temporary.path() / "My Song.musicxml"));
  EXPECT_TRUE(fs::is_directory(temporary.path() / "My Song.svg"));
}

TEST_F(CmdNotation, AGivenPathIsUsedUnchangedAndAnExistingFileReplaced) {
  const fs::path path = dir() / "score.xml";
  std::ofstream(path) << "old contents that are longer than nothing";
  // `track` takes a single name, where `tracks` takes a list.
  const Json result = run("file.export_notation", {{"path", path.string()}, {"track", "Bass"}});
  EXPECT_EQ(result, (Json{{"measures", 2}, {"parts", 1}, {"path", path.string()}}));
  const std::string text = slurp(path);
  EXPECT_NE(text.find("<part-name>Bass</part-name>"), std::string::npos);
  EXPECT_EQ(text.find("<part-name>Keys</part-name>"), std::string::npos);
  EXPECT_NE(text.find("<clef><sign>F</sign><line>4</line></clef>"), std::string::npos) << "low notes: bass clef";

  // An audio track among others is left out without an error. Asked for alone, it is refused, as
  // the next test shows.
  const Json listed = run("file.print_score", {{"path", (dir() / "two.svg").string()}, {"tracks", {"Bass", "Keys", "Gtr"}}});
  EXPECT_EQ(listed.at("parts"), 2) << "the audio track is not notated";
}

TEST_F(CmdNotation, RefusalsNameTheRowAndChangeNothing) {
  struct Case {
    std::string id;
    Json params;
    std::string message;
  };
  // The command does not create missing folders, so the system's own error comes back, with the
  // path in front and without the row's usual prefix.
  const std::string missing_folder = (dir() / "no" / "such" / "x.svg").string();
  const Case cases[] = {
      {"file.export_notation", {{"tracks", {"Gtr"}}}, "no MIDI or instrument tracks to notate"},
      {"file.send_to_notation", {{"tracks", {"Nope"}}}, "unknown track \"Nope\""},
      {"file.print_score", {{"track", "Nope"}}, "no track named `Nope`"},
  };
  // An unknown name is worded differently when it comes from the `tracks` list than when it comes
  // from `track`.
  for (const Case& c : cases) EXPECT_EQ(fail(c.id, c.params), bad(c.id, c.message)) << c.id;
  EXPECT_EQ(fail("file.print_score", {{"path", missing_folder}}), missing_folder + ": No such file or directory");
  EXPECT_TRUE(engine.journal().entries().empty()) << "failures are not journaled";

  // With only an audio track and a folder there is nothing to notate, even when no tracks are
  // named.
  reset(session_with({{TrackKind::Audio, "Gtr"}, {TrackKind::Folder, "F"}}));
  for (const char* id : {"file.export_notation", "file.send_to_notation", "file.print_score"}) {
    EXPECT_EQ(fail(id, {{"path", (dir() / "none").string()}}), bad(id, "no MIDI or instrument tracks to notate"));
  }
  // The refusal comes before the file is opened, so not even an empty one is left.
  EXPECT_FALSE(fs::exists(dir() / "none"));
}

TEST_F(CmdNotation, ScoreSetupClampsIgnoresWrongTypesAndIsOneUndoStep) {
  const Json fresh = run("file.score_setup", Json::object());
  EXPECT_EQ(fresh, (Json{{"bars_per_system", 4}, {"composer", ""}, {"show_track_names", true}, {"title", "My Song"}}));
  // The first call writes the defaults into the session, and that counts as a step. Later calls
  // that change nothing add none.
  EXPECT_EQ(engine.undo_history(), std::vector<std::string>{"Score Setup..."}) << "stored even when nothing changed";

  struct Case {
    Json value;
    std::uint32_t stored;
  };
  // The order matters, since an ignored value leaves the previous one: "8" keeps the 16 that 17
  // was clamped to, and null keeps 12. Fractions are cut before clamping, so 2.9 gives 2, and 0.5
  // becomes 0 and then 1.
  const Case cases[] = {{0, 1}, {17, 16}, {"8", 16}, {2.9, 2}, {0.5, 1}, {-4, 1}, {true, 1}, {12, 12}, {nullptr, 12}};
  for (const Case& c : cases) {
    const Json result = run("file.score_setup", {{"bars_per_system", c.value}});
    EXPECT_EQ(result.at("bars_per_system"), c.stored) << c.value.dump();
    // The clamped value is what the session stores, not only what the answer shows.
    EXPECT_EQ(engine.session().edit.values.at("score.bars_per_system"), c.stored) << c.value.dump();
  }

  const Json changed =
      run("file.score_setup", {{"title", "Opus <1>"}, {"composer", "Ann"}, {"show_track_names", false}});
  // The 12 bars are left over from the last cases above; fields not given keep their values.
  EXPECT_EQ(changed, (Json{{"bars_per_system", 12}, {"composer", "Ann"}, {"show_track_names", false}, {"title", "Opus <1>"}}));
  const Json ignored = run("file.score_setup", {{"title", 5}, {"composer", nullptr}, {"show_track_names", "yes"}});
  EXPECT_EQ(ignored, changed) << "values of other types are ignored";

  // 252 characters go in. The control character is dropped and the rest cut to 200, which leaves
  // the x and 199 of the 250 y.
  const std::string long_title = "x\x01" + std::string(250, 'y');
  const Json stored = run("file.score_setup", {{"title", long_title}});
  EXPECT_EQ(stored.at("title"), "x" + std::string(199, 'y')) << "the reply shows the value as kept";
  EXPECT_EQ(run("file.score_setup", Json::object()).at("title"), "x" + std::string(199, 'y')) << "the store cleans and cuts";

  // The calls that changed nothing left no step: one undo takes the long title back.
  const auto steps = engine.undo_history().size();
  ASSERT_TRUE(engine.undo());
  // An empty call serves to read the setup. It adds no step, so the count below is exactly one
  // lower.
  EXPECT_EQ(run("file.score_setup", Json::object()).at("title"), "Opus <1>");
  EXPECT_EQ(engine.undo_history().size(), steps - 1);
}

TEST_F(CmdNotation, HiddenTrackNamesLeaveThemOffThePrintedPage) {
  const fs::path shown = dir() / "shown.svg";
  const fs::path hidden = dir() / "hidden.svg";
  run("file.print_score", {{"path", shown.string()}});
  run("file.score_setup", {{"show_track_names", false}});
  run("file.print_score", {{"path", hidden.string()}});
  // Shows that the searched text does appear when names are on; without this, its absence from the
  // other page would prove little.
  EXPECT_NE(slurp(shown).find(">Keys</text>"), std::string::npos);
  EXPECT_EQ(slurp(hidden).find(">Keys</text>"), std::string::npos);
  EXPECT_EQ(slurp(hidden).find(">Bass</text>"), std::string::npos);
}

// musescore3 turns the exported MusicXML into a MIDI file; python3-mido reads
// back its notes as "pitch start end" in sixteenths, tied notes joined.
constexpr std::string_view kNotesScript = R"(import sys, mido
midi = mido.MidiFile(sys.argv[1])
sixteenth = midi.ticks_per_beat / 4
notes = []
for track in midi.tracks:
    now = 0
    held = {}
    for message in track:
        now += message.time
        if message.type == 'note_on' and message.velocity > 0:
            held[message.note] = now
        elif message.type in ('note_on', 'note_off') and message.note in held:
            start = held.pop(message.note)
            notes.append((message.note, round(start / sixteenth), round(now / sixteenth)))
for note in sorted(notes):
    print(*note)
)";

TEST_F(CmdNotation, MuseScoreReadsBackTheSameNotes) {
  // A missing tool fails the test and does not skip it.
  ASSERT_TRUE(sw::tools::have_tool("mscore3")) << "musescore3 is not installed (scripts/setup installs it)";
  const fs::path score = dir() / "roundtrip.musicxml";
  const fs::path midi = dir() / "roundtrip.mid";
  // The folder outlives a run, so an old file could otherwise pass for the result of this
  // conversion.
  fs::remove(midi);
  run("file.export_notation", {{"path", score.string()}});
  sw::expect_well_formed(score);
  // The offscreen platform lets the program run without a display, and the timeout ends it after
  // two minutes. Echoing the status puts the exit code into the captured output, next to any error
  // text.
  const auto converted = sw::tools::run("QT_QPA_PLATFORM=offscreen timeout 120 mscore3 -o '" + midi.string() + "' '" +
                                        score.string() + "' 2>&1; echo status=$?");
  ASSERT_NE(converted.out.find("status=0"), std::string::npos) << converted.out;
  ASSERT_TRUE(fs::exists(midi)) << converted.out;
  // Keys: C-E-G for a quarter, C sharp for an eighth, C5 from sixteenth 12
  // for 8 (tied over the bar line); Bass: C2 for a half, G2 in bar 2.
  const std::string expected =
      "36 0 8\n"
      "43 16 20\n"
      "60 0 4\n"
      "61 4 6\n"
      "64 0 4\n"
      "67 0 4\n"
      "72 12 20\n";
  // The script sorts the notes of all tracks together by pitch, so the order of the parts in the
  // converted file does not matter. The tied C5 must come back as one note from 12 to 20, not as
  // two split at 16.
  EXPECT_EQ(mido_reader::run(midi, kNotesScript, "score_notes.py"), expected);
}

TEST_F(CmdNotation, ThePrintedPageIsWellFormedAndDraws) {
  const fs::path page = dir() / "printed.svg";
  run("file.print_score", {{"path", page.string()}});
  sw::expect_well_formed(page);
  const sw::Raster raster = sw::rasterise(page);
  EXPECT_EQ(raster.width, 794);
  // The height is 338 for this two-part score.
  EXPECT_EQ(raster.height, 2 * 70 + 40 + 158);
  // Between 1 and 50 percent dark: the page is neither blank nor mostly filled in.
  EXPECT_GT(raster.dark_share, 0.01);
  EXPECT_LT(raster.dark_share, 0.5);
}

}  // namespace notation_test
