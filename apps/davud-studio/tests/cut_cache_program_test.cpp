// A decoded-audio cache cut short behind the program's back (a cache
// cleaner, a sync tool restoring the folder, a failing disk) while the
// program plays from it, bounces, draws its waveform or saves: the program
// lives, the status line names the file and says its audio is read again,
// nothing is written from the silence that the lost part reads as, and the
// saved copy holds the true audio.

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "program_fixture.h"

namespace cut_cache_program_test {

using program_test::call;
using program_test::json;
using program_test::ui;
namespace fs = std::filesystem;

class CutCache : public program_test::LiveProgram {
 protected:
  fs::path home() const { return dir_ / "home"; }
  fs::path caches() const { return dir_ / "cache" / "DAVUD FREE" / "Decoded Audio"; }
  fs::path source() const { return home() / "tone.wav"; }

  // Starts the program on a new session holding `seconds` of a stereo tone, imported.
  void start_with_tone(bool audio, int seconds) {
    ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
    launch({.audio = audio, .settings = "{}"});
    fs::create_directories(home());
    const std::string make = "/usr/bin/sox -n -r 48000 -c 2 -b 16 '" + source().string() + "' synth " +
                             std::to_string(seconds) + " sine 440 sine 660 vol -12dB";
    ASSERT_EQ(std::system(make.c_str()), 0);
    ask({call("session.new", {{"name", "Cut"}}),
         call("file.import_audio", {{"path", source().string()}, {"new_tracks", true}})});
    ASSERT_EQ(samples_files().size(), 1u) << "the import makes the float copy its audio is read from";
  }
  std::vector<fs::path> cache_files() const {
    std::vector<fs::path> out;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(caches(), error)) out.push_back(entry.path());
    return out;
  }
  // The files of the cache folder the samples are read from: the float
  // copies an import makes (each beside the index it is read through).
  std::vector<fs::path> samples_files() const {
    std::vector<fs::path> out;
    for (const fs::path& file : cache_files()) {
      if (file.extension() == ".wav") out.push_back(file);
    }
    return out;
  }
  // Cuts the one float copy a little after its first second.
  void cut_the_cache() {
    const auto files = samples_files();
    ASSERT_EQ(files.size(), 1u);
    whole_ = fs::file_size(files[0]);
    cut(files[0]);
  }
  // Cuts a stereo float copy a little after its header and first second.
  static void cut(const fs::path& copy) { fs::resize_file(copy, 4096 + 48'000 * 2 * 4); }
  std::string status() { return result(ui("ui.inspect")).value("status", std::string()); }
  // Waits, drawing frames, until the status line holds `text`; the last status seen.
  std::string status_with(const std::string& text, int seconds = 30) {
    std::string now;
    for (int i = 0; i < seconds * 10 && now.find(text) == std::string::npos; ++i) {
      now = status();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return now;
  }
  // What the program's log files hold.
  std::string log() const {
    std::string all;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(dir_ / "cfg" / "logs", error)) {
      if (entry.is_regular_file()) all += program_test::read_file(entry.path());
    }
    return all;
  }
  // The program has told the damage, read the file again and said so.
  void expect_told_and_read_again() {
    const std::string told = status_with("The decoded audio of tone.wav");
    EXPECT_NE(told.find("tone.wav"), std::string::npos) << told;
    const std::string mended = status_with("is whole");
    EXPECT_NE(mended.find("tone.wav"), std::string::npos) << mended;
    EXPECT_NE(mended.find("read again"), std::string::npos) << mended;
    const json sources = result(call("session.inspect", {{"detail", "full"}})).value("sources", json::array());
    ASSERT_EQ(sources.size(), 1u) << sources.dump();
    EXPECT_TRUE(sources[0].value("loaded", false)) << sources.dump();
    // Made again whole from the file.
    const auto files = samples_files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(fs::file_size(files[0]), whole_);
    // The damage found is logged as well, for the user who asks later.
    EXPECT_NE(log().find("The decoded audio of tone.wav was damaged on disk"), std::string::npos) << log();
  }
  // The samples of a sound file as 32-bit floats, by sox: equal for the same audio
  // whether it was written in 16 bits or as floats.
  std::string samples_of(const fs::path& file) {
    const fs::path raw = dir_ / (file.filename().string() + ".f32");
    const std::string convert = "/usr/bin/sox '" + file.string() + "' -t raw -e floating-point -b 32 '" +
                                raw.string() + "'";
    EXPECT_EQ(std::system(convert.c_str()), 0) << convert;
    return program_test::read_file(raw);
  }

  std::uintmax_t whole_ = 0;
};

TEST_F(CutCache, WhilePlayingTheProgramLivesSaysSoAndReadsTheFileAgain) {
  start_with_tone(true, 20);
  ask({call("transport.play", {{"from", 0}})});
  cut_the_cache();
  // The read-ahead and the audio thread meet the lost pages within the next seconds of playing.
  expect_told_and_read_again();
  const json transport = result(call("transport.status"));
  EXPECT_TRUE(transport.value("playing", false)) << transport.dump();
  ask({call("transport.stop")});
}

// A bounce that meets the cut part writes none of the silence: it reads the
// audio again from its file and writes the true mix, and so does the next.
TEST_F(CutCache, ABounceFromTheCutCacheWritesTheTrueMix) {
  start_with_tone(false, 6);
  const fs::path before = home() / "before.wav";
  ask({call("file.bounce_mix", {{"path", before.string()}})});
  ASSERT_TRUE(fs::exists(before));
  cut_the_cache();

  const fs::path cut = home() / "cut.wav";
  ask({call("file.bounce_mix", {{"path", cut.string()}})});
  EXPECT_EQ(samples_of(cut), samples_of(before)) << "the mix holds the file's own audio, not the silence";
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(home())) left.push_back(entry.path().filename().string());
  EXPECT_EQ(left.size(), 3u) << "no part of the render that met the cut is left: " << ::testing::PrintToString(left);

  expect_told_and_read_again();
  const fs::path after = home() / "after.wav";
  ask({call("file.bounce_mix", {{"path", after.string()}})});
  ASSERT_TRUE(fs::exists(after));
  EXPECT_EQ(samples_of(after), samples_of(before)) << "the mix after the audio was read again is the true one";
}

TEST_F(CutCache, DrawingTheWaveformFromTheCutCacheTellsAndReadsTheFileAgain) {
  start_with_tone(false, 6);
  cut_the_cache();
  // Drawn close enough to read samples, and far enough out to read the overview.
  ask({call("view.zoom_set", {{"samples_per_px", 4}}), call("view.scroll", {{"to", 96'000}}),
       call("view.zoom_set", {{"samples_per_px", 2000}}), call("view.scroll", {{"to", 0}})});
  expect_told_and_read_again();
}

TEST_F(CutCache, ASaveFromTheCutCacheWritesTheTrueAudio) {
  start_with_tone(false, 6);
  cut_the_cache();
  const fs::path project = home() / "project" / "Cut.kelx";
  fs::create_directories(project.parent_path());
  ask({call("session.save_as", {{"path", project.string()}})});
  ASSERT_TRUE(fs::exists(project)) << "the project is saved";
  const fs::path copy = project.parent_path() / "Audio Files" / "tone.wav";
  ASSERT_TRUE(fs::exists(copy));
  EXPECT_EQ(samples_of(copy), samples_of(source())) << "the saved copy holds the true audio, not the silence";
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(copy.parent_path())) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"tone.wav"}) << "nothing else is left in the audio folder";
  // The project opens again with the true audio.
  ask({call("session.close"), call("session.open", {{"path", project.string()}})});
  const fs::path mix = home() / "mix.wav";
  ask({call("file.bounce_mix", {{"path", mix.string()}})});
  ASSERT_TRUE(fs::exists(mix));
}

// Whatever became of the file a clip was imported from, the clip keeps the
// audio imported: made again from the project's copy or the autosave's, from
// the file only while it is the one imported, and otherwise what of the cache
// is whole plays and the rest is silence, the status line naming the file and
// saying what to do; the project saves all the same.
class KeptAudio : public CutCache {
 protected:
  // Imports `name` (stereo, `seconds` long) onto a track of its own; the float copy its import made.
  fs::path import_one(const std::string& name, int seconds) {
    const fs::path file = home() / name;
    const std::string make = "/usr/bin/sox -n -r 48000 -c 2 -b 16 '" + file.string() + "' synth " +
                             std::to_string(seconds) + " sine 440 sine 660 vol -12dB";
    EXPECT_EQ(std::system(make.c_str()), 0);
    const auto before = samples_files();
    ask({call("file.import_audio", {{"path", file.string()}, {"new_tracks", true}})});
    std::vector<fs::path> made;
    for (const fs::path& one : samples_files()) {
      if (std::ranges::find(before, one) == before.end()) made.push_back(one);
    }
    EXPECT_EQ(made.size(), 1u) << name;
    return made.empty() ? fs::path() : made.front();
  }
  void rewrite(const fs::path& file) {
    fs::remove(file);
    const std::string make = "/usr/bin/sox -n -r 48000 -c 2 -b 16 '" + file.string() + "' synth 2 square 220 vol -12dB";
    ASSERT_EQ(std::system(make.c_str()), 0);
  }
  // Draws every clip's waveform close up and far out, reading samples and overviews.
  void draw_all() {
    ask({call("view.zoom_set", {{"samples_per_px", 4}}), call("view.scroll", {{"to", 0}}),
         call("view.zoom_set", {{"samples_per_px", 2000}})});
  }
  // The autosave's float copy of the source `stem`, once the autosave wrote it.
  fs::path autosave_copy(const std::string& stem) {
    for (int i = 0; i < 300; ++i) {
      std::error_code error;
      for (const auto& entry : fs::recursive_directory_iterator(dir_ / "cfg" / "Autosave", error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(stem + " ") && entry.path().extension() == ".wav") return entry.path();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << "no autosave copy of " << stem;
    return {};
  }
  // The names in `folder`, sorted.
  static std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename().string());
    std::ranges::sort(out);
    return out;
  }
  static std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
  }
  // Whether each sample of `got` is the one of `imported` or silence, and not all of them are silence.
  static bool imported_or_silence(const std::string& got, const std::string& imported) {
    if (got.size() != imported.size()) return false;
    const auto* a = reinterpret_cast<const float*>(got.data());
    const auto* b = reinterpret_cast<const float*>(imported.data());
    bool any = false;
    for (std::size_t i = 0; i < got.size() / sizeof(float); ++i) {
      if (a[i] != b[i] && a[i] != 0.0f) return false;
      any = any || (a[i] != 0.0f);
    }
    return any;
  }
};

TEST_F(KeptAudio, TheClipKeepsTheImportedAudioWhateverBecameOfItsFile) {
  launch({.settings = "{}"});
  fs::create_directories(home());

  // A saved project: its copy in "Audio Files" holds the audio, whatever the
  // file is now; the audio is read in place from that copy, which the import's
  // float copy became, so a rewritten file changes nothing and nothing is told.
  ask({call("session.new", {{"name", "Kept"}})});
  const fs::path a_copy = import_one("a.wav", 2);
  const fs::path kept = home() / "Kept" / "Kept.kelx";
  ask({call("session.save_as", {{"path", kept.string()}})});
  EXPECT_FALSE(fs::exists(a_copy)) << "the project's copy is the one copy of the audio";
  const fs::path before = home() / "before.wav";
  ask({call("file.bounce_mix", {{"path", before.string()}})});
  rewrite(home() / "a.wav");
  draw_all();
  const fs::path after = home() / "after.wav";
  ask({call("file.bounce_mix", {{"path", after.string()}})});
  EXPECT_EQ(samples_of(after), samples_of(before)) << "the mix plays the imported audio, not the rewritten file";
  EXPECT_EQ(status().find("damaged"), std::string::npos) << status();

  // An unsaved project: the autosave's copies are the only ones, where they are left.
  ask({call("session.new", {{"name", "Loose"}})});
  struct Case {
    const char* file;
    enum class Then { Rewritten, CutTo60, Deleted } then;
    bool autosave_copy_left;
    const char* told;
    bool whole;
    fs::path cache;
    std::string imported;
  };
  using Then = Case::Then;
  Case cases[] = {
      {"b.wav", Then::Rewritten, false, "b.wav changed since it was imported", false, {}, {}},
      {"c.wav", Then::CutTo60, false, "c.wav changed since it was imported", false, {}, {}},
      // The autosave's copy of audio read in place is that very file, cut with it: no copy of its own.
      {"d.wav", Then::Deleted, true, "d.wav is gone", false, {}, {}},
      {"e.wav", Then::Deleted, false, "e.wav is gone", false, {}, {}},
  };
  for (Case& c : cases) {
    c.cache = import_one(c.file, 2);
    c.imported = samples_of(home() / c.file);
  }
  for (Case& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path source = home() / c.file;
    const fs::path copy = autosave_copy(source.stem().string());
    if (!c.autosave_copy_left) fs::remove(copy);
    switch (c.then) {
      case Then::Rewritten: rewrite(source); break;
      case Then::CutTo60: fs::resize_file(source, fs::file_size(source) * 6 / 10); break;
      case Then::Deleted: fs::remove(source); break;
    }
    cut(c.cache);
    draw_all();
    // Told when found, then what became of it.
    const std::string told = status_with(std::string("The decoded audio of ") + c.file + " was damaged on disk and ");
    EXPECT_NE(told.find(c.told), std::string::npos) << told;
    if (!c.whole) {
      EXPECT_EQ(told.find("whole"), std::string::npos) << told;
      EXPECT_NE(told.find(std::string("import the original ") + c.file + " again"), std::string::npos) << told;
    }
  }
  const fs::path loose = home() / "Loose" / "Loose.kelx";
  ask({call("session.save_as", {{"path", loose.string()}})});
  ASSERT_TRUE(fs::exists(loose)) << "the project saves, the files gone or changed";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path copy = loose.parent_path() / "Audio Files" / c.file;
    ASSERT_TRUE(fs::exists(copy));
    const std::string saved = samples_of(copy);
    if (c.whole) {
      EXPECT_TRUE(saved == c.imported) << "the imported audio, every sample";
    } else {
      EXPECT_TRUE(imported_or_silence(saved, c.imported))
          << "every sample is the one imported or silence, all of its length";
    }
  }
}

// A project's own file damaged while the program is closed (cut short, or
// one sample changed with the file's times put back): the next start on the
// project reads it again from the file it was imported from, while that
// still holds the imported audio, so that the bounce, the save and the
// project opened after hold the imported audio, every sample. With the
// original gone or changed the user is told which file changed, that no copy
// holding it is left and why (naming the project's own copy as what changed),
// and what plays as silence; the rest of the project plays and saves.
TEST_F(KeptAudio, AProjectsFileDamagedWhileClosedIsMendedFromItsOriginalElseTold) {
  enum class Damage { CutShort, OneSampleTimesPutBack };
  enum class Original { AsImported, Gone, Changed };
  struct Case {
    const char* what;
    Damage damage;
    Original original;
    const char* told;
  };
  const std::string mended = "and was read again from a.wav, the file it was imported from: it is whole";
  const Case cases[] = {
      {"cut short, the original as imported", Damage::CutShort, Original::AsImported, mended.c_str()},
      {"one sample changed, its times put back, the original as imported", Damage::OneSampleTimesPutBack,
       Original::AsImported, mended.c_str()},
      {"cut short, the original gone", Damage::CutShort, Original::Gone,
       "(it was read from the project's own copy Audio Files/a.wav, which is what changed, and no other copy of its "
       "audio is left: a.wav is gone)"},
      {"one sample changed, its times put back, the original changed", Damage::OneSampleTimesPutBack, Original::Changed,
       "(it was read from the project's own copy Audio Files/a.wav, which is what changed, and no other copy of its "
       "audio is left: a.wav changed since it was imported)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool whole = c.told == mended.c_str();
    launch({.settings = "{}"});
    fs::create_directories(home());
    const std::string name = "Closed " + std::to_string(&c - cases);
    ask({call("session.new", {{"name", name}})});
    (void)import_one("a.wav", 4);
    (void)import_one("b.wav", 2);
    const fs::path project = home() / name / (name + ".kelx");
    ask({call("session.save_as", {{"path", project.string()}})});
    const fs::path before = home() / "before.wav";
    ask({call("file.bounce_mix", {{"path", before.string()}})});
    stop();
    const fs::path audio_files = project.parent_path() / "Audio Files";
    const fs::path a_copy = audio_files / "a.wav";
    ASSERT_TRUE(fs::exists(a_copy));
    const std::string a_imported = samples_of(home() / "a.wav");
    const std::string b_saved = samples_of(audio_files / "b.wav");
    if (c.damage == Damage::CutShort) {
      cut(a_copy);
    } else {
      // As a failing disk or a careless tool leaves it: the bytes changed, the times as they were.
      const fs::path times = home() / "times";
      ASSERT_EQ(std::system(("touch -r '" + a_copy.string() + "' '" + times.string() + "'").c_str()), 0);
      {
        std::fstream file(a_copy, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(-4 * 70'001, std::ios::end);
        file.write("\x3f\x3f\x3f\x3f", 4);
      }
      ASSERT_EQ(std::system(("touch -r '" + times.string() + "' '" + a_copy.string() + "'").c_str()), 0);
    }
    const fs::path aside = home() / "a aside.wav";
    if (c.original == Original::Gone) fs::rename(home() / "a.wav", aside);
    if (c.original == Original::Changed) rewrite(home() / "a.wav");

    launch({.settings = "{}", .files = {project.string()}});
    // A change the open cannot see is found as the bounce reads it.
    const fs::path mix = home() / "mix.wav";
    ask({call("file.bounce_mix", {{"path", mix.string()}})});
    const std::string told = status_with(c.told);
    EXPECT_NE(told.find(c.told), std::string::npos) << told;
    EXPECT_NE(told.find("The decoded audio of a.wav"), std::string::npos) << told;
    if (whole) {
      EXPECT_EQ(samples_of(mix), samples_of(before)) << "the mix holds the imported audio";
      // a.wav's track alone, bounced as floats, is the file imported as sox decodes it.
      const json tracks = result(call("session.inspect", {{"detail", "full"}})).value("tracks", json::array());
      ASSERT_FALSE(tracks.empty());
      const fs::path solo = home() / "solo.wav";
      ask({call("mix.solo", {{"tracks", json::array({tracks[0].value("id", 0)})}, {"value", true}}),
           call("file.bounce_mix", {{"path", solo.string()}, {"bit_depth", "32f"}}),
           call("mix.solo", {{"tracks", json::array({tracks[0].value("id", 0)})}, {"value", false}})});
      const std::string alone = samples_of(solo);
      EXPECT_TRUE(alone == a_imported) << "the bounce holds the imported audio, every sample";
      EXPECT_FALSE(alone == samples_of(mix)) << "b.wav's track is not in it";
    } else {
      EXPECT_NE(told.find("play as silence"), std::string::npos) << told;
      EXPECT_NE(told.find("a save keeps Audio Files/a.wav as it is on disk"), std::string::npos) << told;
      EXPECT_EQ(told.find("imported with"), std::string::npos) << told;
    }
    const std::string on_disk = program_test::read_file(a_copy);
    const json saved = result(call("session.save"));
    const json sources = result(call("session.inspect", {{"detail", "full"}})).value("sources", json::array());
    ASSERT_EQ(sources.size(), 2u) << sources.dump();
    for (const json& source : sources) EXPECT_TRUE(source.value("loaded", false)) << sources.dump();
    EXPECT_EQ(samples_of(project.parent_path() / sources[1].value("path", std::string())), b_saved);
    const fs::path a_saved = project.parent_path() / sources[0].value("path", std::string());
    if (whole) {
      EXPECT_TRUE(samples_of(a_saved) == a_imported) << "the imported audio, every sample, by sox";
    } else {
      // No copy holds it: the user's file is kept as it is on disk and named, and the reply says so.
      EXPECT_EQ(a_saved, a_copy);
      EXPECT_TRUE(program_test::read_file(a_copy) == on_disk) << "the user's file as it is on disk";
      EXPECT_NE(saved.value("notes", json::array()).dump().find("Audio Files/a.wav is damaged on disk"),
                std::string::npos)
          << saved.dump();
    }
    EXPECT_EQ(names_in(audio_files), (std::vector<std::string>{"a.wav", "b.wav"})) << "no file named by nothing";
    stop();

    if (whole) {
      // Opened again, the project plays what it saved and tells nothing more.
      launch({.settings = "{}", .files = {project.string()}});
      const fs::path again = home() / "again.wav";
      ask({call("file.bounce_mix", {{"path", again.string()}})});
      EXPECT_EQ(samples_of(again), samples_of(before)) << "the mix holds the imported audio";
      EXPECT_EQ(status().find("The decoded audio of"), std::string::npos) << status();
      stop();
    }
    // The next case imports files of the same names afresh, into a cache folder of nothing but its own.
    fs::remove(home() / "a.wav");
    fs::remove(aside);
    fs::remove(home() / "b.wav");
    fs::remove_all(caches());
  }
}

// A project's own files cut while it plays, one to nothing and one to half
// its length, and a third removed: each cut one is read again from the file
// it was imported from as the player meets the cut, the save writes all
// three whole again, and the project opened after plays the imported audio,
// every sample.
TEST_F(KeptAudio, AProjectsFilesCutWhilePlayingAreMendedFromTheirOriginalsAndSavedWhole) {
  launch({.settings = "{}"});
  fs::create_directories(home());
  ask({call("session.new", {{"name", "Playing"}})});
  (void)import_one("a.wav", 20);
  (void)import_one("b.wav", 20);
  (void)import_one("c.wav", 20);
  const fs::path project = home() / "Playing" / "Playing.kelx";
  ask({call("session.save_as", {{"path", project.string()}})});
  const fs::path before = home() / "before.wav";
  ask({call("file.bounce_mix", {{"path", before.string()}})});
  stop();
  const fs::path audio_files = project.parent_path() / "Audio Files";
  const std::string a_imported = samples_of(home() / "a.wav");
  const std::string b_imported = samples_of(home() / "b.wav");
  const std::string c_imported = samples_of(home() / "c.wav");

  launch({.audio = true, .settings = "{}", .files = {project.string()}});
  ask({call("transport.play", {{"from", 0}})});
  fs::resize_file(audio_files / "a.wav", 0);
  fs::resize_file(audio_files / "b.wav", fs::file_size(audio_files / "b.wav") / 2);
  fs::remove(audio_files / "c.wav");
  const std::string a_mended = "a.wav, the file it was imported from: it is whole";
  const std::string b_mended = "b.wav, the file it was imported from: it is whole";
  // The player meets both cuts within the next seconds of playing; each is told, the status line showing the last.
  std::string told;
  for (int i = 0; i < 600 && (told.find(a_mended) == std::string::npos || told.find(b_mended) == std::string::npos);
       ++i) {
    (void)status();
    told = log();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_NE(told.find(a_mended), std::string::npos) << told;
  EXPECT_NE(told.find(b_mended), std::string::npos) << told;
  EXPECT_TRUE(result(call("transport.status")).value("playing", false)) << "it plays on";
  ask({call("transport.stop"), call("session.save")});
  const json sources = result(call("session.inspect", {{"detail", "full"}})).value("sources", json::array());
  ASSERT_EQ(sources.size(), 3u) << sources.dump();
  const std::string* imported[] = {&a_imported, &b_imported, &c_imported};
  for (std::size_t i = 0; i < 3; ++i) {
    const fs::path saved = project.parent_path() / sources[i].value("path", std::string());
    SCOPED_TRACE(saved.string());
    ASSERT_TRUE(fs::exists(saved));
    EXPECT_TRUE(samples_of(saved) == *imported[i]) << "saved whole, every sample, by sox";
  }
  stop();

  launch({.settings = "{}", .files = {project.string()}});
  const fs::path again = home() / "again.wav";
  ask({call("file.bounce_mix", {{"path", again.string()}})});
  EXPECT_EQ(samples_of(again), samples_of(before)) << "the mix holds the imported audio";
  EXPECT_EQ(status().find("The decoded audio of"), std::string::npos) << status();
}

// A project's own file that another program wrote anew while the program
// was closed (a float WAV of its very layout renamed over it, or sox
// halving it in place) is the user's new version: the next start says so
// once, the bounce holds what the file now holds, and the save keeps and
// names that very file; the start after opens it as it is, with nothing to tell.
TEST_F(KeptAudio, AProjectsFileWrittenAnewWhileClosedIsHeardAsWrittenAndKeptByTheSave) {
  enum class Change { RenamedOver, HalvedInPlace };
  struct Case {
    const char* name;
    Change change;
  };
  const Case cases[] = {{"renamed.wav", Change::RenamedOver}, {"halved.wav", Change::HalvedInPlace}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string stem = fs::path(c.name).stem().string();
    launch({.settings = "{}"});
    fs::create_directories(home());
    ask({call("session.new", {{"name", stem}})});
    (void)import_one(c.name, 4);
    const fs::path project = home() / stem / (stem + ".kelx");
    ask({call("session.save_as", {{"path", project.string()}})});
    stop();
    const fs::path audio_files = project.parent_path() / "Audio Files";
    const fs::path file = audio_files / c.name;
    const fs::path made = dir_ / ("made " + std::string(c.name));
    const std::string write =
        c.change == Change::RenamedOver
            ? "/usr/bin/sox -n -r 48000 -c 2 -e floating-point -b 32 '" + made.string() +
                  "' synth 4 sine 1000 sine 1000 vol -12dB && mv '" + made.string() + "' '" + file.string() + "'"
            : "/usr/bin/sox '" + file.string() + "' -e floating-point -b 32 '" + made.string() +
                  "' vol 0.5 && cat '" + made.string() + "' > '" + file.string() + "'";
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    ASSERT_EQ(std::system(write.c_str()), 0) << write;
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino == before.st_ino, c.change == Change::HalvedInPlace);
    const std::string written = samples_of(file);
    const std::string bytes = program_test::read_file(file);

    launch({.settings = "{}", .files = {project.string()}});
    const std::string told = std::string("Audio Files/") + c.name + " changed on disk and is used as it is now";
    EXPECT_NE(status_with(told).find(told), std::string::npos) << status();
    const fs::path mix = home() / ("mix " + stem + ".wav");
    ask({call("file.bounce_mix", {{"path", mix.string()}, {"bit_depth", "32"}})});
    EXPECT_TRUE(samples_of(mix) == written) << "the bounce holds what the file holds now, every sample";
    const json saved = result(call("session.save"));
    EXPECT_FALSE(saved.contains("notes")) << saved.dump();
    EXPECT_EQ(names_in(audio_files), std::vector<std::string>{c.name}) << "the user's file, named, and no other";
    EXPECT_TRUE(program_test::read_file(file) == bytes) << "kept as it is";
    const json sources = result(call("session.inspect", {{"detail", "full"}})).value("sources", json::array());
    ASSERT_EQ(sources.size(), 1u) << sources.dump();
    EXPECT_EQ(sources[0].value("path", std::string()), std::string("Audio Files/") + c.name);
    stop();

    launch({.settings = "{}", .files = {project.string()}});
    const fs::path again = home() / ("again " + stem + ".wav");
    ask({call("file.bounce_mix", {{"path", again.string()}, {"bit_depth", "32"}})});
    EXPECT_TRUE(samples_of(again) == written);
    EXPECT_EQ(count_of(log(), told), 1u) << "told once, at the start that found it";
    stop();
  }
}

// The same while the project is open: another program's float WAV renamed
// over the project's file is told once, heard as written and kept by the
// save, the project as clean as it was.
TEST_F(KeptAudio, AProjectsFileRenamedOverWhileOpenIsHeardAsWrittenAndKeptByTheSave) {
  launch({.settings = "{}"});
  fs::create_directories(home());
  ask({call("session.new", {{"name", "Open"}})});
  (void)import_one("open.wav", 4);
  const fs::path project = home() / "Open" / "Open.kelx";
  ask({call("session.save_as", {{"path", project.string()}})});
  const fs::path audio_files = project.parent_path() / "Audio Files";
  const fs::path file = audio_files / "open.wav";
  const fs::path made = dir_ / "made open.wav";
  const std::string write = "/usr/bin/sox -n -r 48000 -c 2 -e floating-point -b 32 '" + made.string() +
                            "' synth 4 sine 1000 sine 1000 vol -12dB && mv '" + made.string() + "' '" +
                            file.string() + "'";
  ASSERT_EQ(std::system(write.c_str()), 0) << write;
  const std::string written = samples_of(file);
  const std::string bytes = program_test::read_file(file);
  const std::string told = "Audio Files/open.wav changed on disk and is used as it is now";
  EXPECT_NE(status_with(told).find(told), std::string::npos) << status();
  EXPECT_FALSE(result(call("session.inspect")).value("dirty", true)) << "the project on disk names what plays";
  const fs::path mix = home() / "mix open.wav";
  ask({call("file.bounce_mix", {{"path", mix.string()}, {"bit_depth", "32"}})});
  EXPECT_TRUE(samples_of(mix) == written) << "the bounce holds what the file holds now, every sample";
  const json saved = result(call("session.save"));
  EXPECT_FALSE(saved.contains("notes")) << saved.dump();
  EXPECT_EQ(names_in(audio_files), std::vector<std::string>{"open.wav"});
  EXPECT_TRUE(program_test::read_file(file) == bytes) << "kept as it is";
  EXPECT_EQ(count_of(log(), told), 1u) << "told once";
  stop();
}

// A project's own file damaged with no copy of its audio left (the original
// deleted): one sample of it changed with its times put back while the
// program was closed, or the file cut to nothing while the project plays.
// The status line tells it unmended and says what the mix, a bounce and a
// save hold; the bounce holds just that (the file's audio, silence where it
// is damaged); the save keeps the user's file as it is on disk and names
// it, its reply and the status line saying so, never a plain "Saved".
TEST_F(KeptAudio, AProjectsFileDamagedWithNoCopyLeftIsToldUnmendedAndTheSaveKeepsIt) {
  enum class Change { OneSampleTimesPutBack, CutToNothingWhilePlaying };
  struct Case {
    const char* name;
    Change change;
  };
  const Case cases[] = {{"rot.wav", Change::OneSampleTimesPutBack}, {"gone.wav", Change::CutToNothingWhilePlaying}};
  constexpr std::uint64_t kStretch = 4096;
  constexpr std::uint64_t kChangedFrame = 50'000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string stem = fs::path(c.name).stem().string();
    launch({.settings = "{}"});
    fs::create_directories(home());
    ask({call("session.new", {{"name", stem}})});
    (void)import_one(c.name, 4);
    const fs::path project = home() / stem / (stem + ".kelx");
    ask({call("session.save_as", {{"path", project.string()}})});
    stop();
    fs::remove(home() / c.name);  // no copy of its audio is left
    const fs::path audio_files = project.parent_path() / "Audio Files";
    const fs::path file = audio_files / c.name;
    if (c.change == Change::OneSampleTimesPutBack) {
      std::string head(4096, '\0');
      std::ifstream(file, std::ios::binary).read(head.data(), static_cast<std::streamsize>(head.size()));
      const auto data_at = head.find("data") + 8;
      const auto time = fs::last_write_time(file);
      std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
      bytes.seekp(static_cast<std::streamoff>(data_at + kChangedFrame * 2 * sizeof(float)));
      const float loud = 0.75F;
      bytes.write(reinterpret_cast<const char*>(&loud), sizeof loud);
      bytes.close();
      fs::last_write_time(file, time);
    }
    launch({.audio = true, .settings = "{}", .files = {project.string()}});
    // Played, as the user would: the read-ahead meets the change within its first seconds.
    ask({call("transport.play", {{"from", 0}})});
    if (c.change == Change::CutToNothingWhilePlaying) fs::resize_file(file, 0);
    const std::string unmended = std::string("a save keeps Audio Files/") + c.name + " as it is on disk";
    const std::string told = status_with(unmended);
    EXPECT_NE(told.find(unmended), std::string::npos) << told;
    EXPECT_NE(told.find("no copy that holds it is left"), std::string::npos) << told;
    // Which stretch, as the timeline shows it: the clip plays the file from its start at 0.
    const std::string where = c.change == Change::OneSampleTimesPutBack
                                  ? "0.1 s (on the timeline from 0:01.024 to 0:01.109) of it play as silence"
                                  : "4.0 s (on the timeline from 0:00.000 to 0:04.000) of it play as silence";
    EXPECT_NE(told.find(where), std::string::npos) << told;
    EXPECT_NE(log().find(where), std::string::npos) << "logged as told";
    EXPECT_EQ(told.find("is whole"), std::string::npos) << told;
    ask({call("transport.stop")});
    const std::string on_disk = program_test::read_file(file);

    // The bounce holds what the status line says: the file's audio, the damaged stretch silence.
    const fs::path mix = home() / ("mix " + stem + ".wav");
    ask({call("file.bounce_mix", {{"path", mix.string()}, {"bit_depth", "32"}})});
    const std::string bounced = samples_of(mix);
    ASSERT_EQ(bounced.size(), std::size_t{4 * 48'000 * 2 * sizeof(float)});
    const auto* heard = reinterpret_cast<const float*>(bounced.data());
    if (c.change == Change::OneSampleTimesPutBack) {
      const std::string kept = samples_of(file);
      const auto* there = reinterpret_cast<const float*>(kept.data());
      const std::uint64_t silent_from = kChangedFrame / kStretch * kStretch;
      std::size_t wrong = 0;
      for (std::uint64_t i = 0; i < bounced.size() / sizeof(float); ++i) {
        const bool silent = i / 2 >= silent_from && i / 2 < silent_from + kStretch;
        if (heard[i] != (silent ? 0.0F : there[i])) ++wrong;
      }
      EXPECT_EQ(wrong, 0u) << "as the file holds it, but the stretch that changed: silence";
    } else {
      EXPECT_TRUE(std::all_of(heard, heard + bounced.size() / sizeof(float), [](float x) { return x == 0.0F; }))
          << "nothing of it is left: silence";
    }

    const json saved = result(call("session.save"));
    const std::string kept_note = std::string("Audio Files/") + c.name + " is damaged on disk";
    EXPECT_NE(saved.value("notes", json::array()).dump().find(kept_note), std::string::npos) << saved.dump();
    EXPECT_NE(saved.value("notes", json::array()).dump().find(where), std::string::npos) << saved.dump();
    EXPECT_EQ(saved.value("audio_files_written", -1), 0) << saved.dump();
    EXPECT_NE(status().find(kept_note), std::string::npos) << "not a plain \"Saved\": " << status();
    EXPECT_EQ(names_in(audio_files), std::vector<std::string>{c.name}) << "the user's file, named, and no other";
    EXPECT_TRUE(program_test::read_file(file) == on_disk) << "kept as it is on disk";
    const json sources = result(call("session.inspect", {{"detail", "full"}})).value("sources", json::array());
    ASSERT_EQ(sources.size(), 1u) << sources.dump();
    EXPECT_EQ(sources[0].value("path", std::string()), std::string("Audio Files/") + c.name);
    stop();
  }
}

// A project's own file that another program wrote anew at another length
// (renamed over it, longer while the program was closed, shorter while the
// project is open) is heard as long as it is now: the clip that played the
// whole file plays the whole new one, the bounce holds the file as it is,
// every sample, and the save names the new length, which the next start
// opens as it is.
TEST_F(KeptAudio, AProjectsFileWrittenAnewAtAnotherLengthIsHeardAsLongAsItIsNow) {
  enum class When { WhileClosed, WhileOpen };
  struct Case {
    const char* name;
    When when;
    int seconds;
  };
  const Case cases[] = {{"longer.wav", When::WhileClosed, 6}, {"shorter.wav", When::WhileOpen, 2}};
  const auto clip_length = [&] {
    const json tracks = result(call("session.inspect", {{"detail", "full"}})).value("tracks", json::array());
    for (const json& track : tracks) {
      for (const json& clip : track.value("clips", json::array())) return clip.value("length", std::int64_t{-1});
    }
    return std::int64_t{-1};
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string stem = fs::path(c.name).stem().string();
    launch({.settings = "{}"});
    fs::create_directories(home());
    ask({call("session.new", {{"name", stem}})});
    (void)import_one(c.name, 4);
    const fs::path project = home() / stem / (stem + ".kelx");
    ask({call("session.save_as", {{"path", project.string()}})});
    ASSERT_EQ(clip_length(), 4 * 48'000);
    const fs::path file = project.parent_path() / "Audio Files" / c.name;
    const fs::path made = dir_ / ("made " + std::string(c.name));
    const std::string write = "/usr/bin/sox -n -r 48000 -c 2 -e floating-point -b 32 '" + made.string() +
                              "' synth " + std::to_string(c.seconds) + " sine 1000 sine 1000 vol -12dB && mv '" +
                              made.string() + "' '" + file.string() + "'";
    if (c.when == When::WhileClosed) stop();
    ASSERT_EQ(std::system(write.c_str()), 0) << write;
    const std::string written = samples_of(file);
    if (c.when == When::WhileClosed) launch({.settings = "{}", .files = {project.string()}});
    const std::string told = std::string("Audio Files/") + c.name + " changed on disk and is used as it is now";
    EXPECT_NE(status_with(told).find(told), std::string::npos) << status();
    EXPECT_EQ(clip_length(), c.seconds * 48'000) << "the clip plays the whole new file";
    EXPECT_TRUE(result(call("session.inspect")).value("dirty", false)) << "the project on disk names the old length";
    const fs::path mix = home() / ("mix " + stem + ".wav");
    ask({call("file.bounce_mix", {{"path", mix.string()}, {"bit_depth", "32"}})});
    EXPECT_TRUE(samples_of(mix) == written) << "the bounce holds the file as it is now, every sample";
    const json saved = result(call("session.save"));
    EXPECT_FALSE(saved.contains("notes")) << saved.dump();
    EXPECT_FALSE(result(call("session.inspect")).value("dirty", true));
    stop();

    launch({.settings = "{}", .files = {project.string()}});
    EXPECT_EQ(clip_length(), c.seconds * 48'000) << "the save named the new length";
    const json sources = result(call("session.inspect", {{"detail", "full"}})).value("sources", json::array());
    ASSERT_EQ(sources.size(), 1u) << sources.dump();
    EXPECT_EQ(sources[0].value("frames", std::int64_t{0}), c.seconds * 48'000) << sources.dump();
    EXPECT_FALSE(result(call("session.inspect")).value("dirty", true));
    const fs::path again = home() / ("again " + stem + ".wav");
    ask({call("file.bounce_mix", {{"path", again.string()}, {"bit_depth", "32"}})});
    EXPECT_TRUE(samples_of(again) == written);
    stop();
  }
}

// A project's own file at another rate than the project's (a 48 kHz WAV of
// a 44.1 kHz project, as projects of earlier versions hold them) opens
// clean while it is as the project recorded it, and written anew at
// another length while the program was closed (and then while it is open)
// is heard as long as it is now: the clip plays the whole new file, the save
// records its length at the file's own rate and keeps the user's file, and
// the next open is clean.
TEST_F(KeptAudio, AProjectsFileAtAnotherRateWrittenAnewIsHeardAsLongAsItIsNow) {
  constexpr std::int64_t kProject = 44'100;
  constexpr std::int64_t kFile = 48'000;
  const auto clip_length = [&] {
    const json tracks = result(call("session.inspect", {{"detail", "full"}})).value("tracks", json::array());
    for (const json& track : tracks) {
      for (const json& clip : track.value("clips", json::array())) return clip.value("length", std::int64_t{-1});
    }
    return std::int64_t{-1};
  };
  const auto dirty = [&] { return result(call("session.inspect")).value("dirty", true); };
  // The frames of a bounce at the project's rate, stereo, as sox reads them.
  const auto frames_of = [&](const fs::path& file) {
    return static_cast<std::int64_t>(samples_of(file).size() / (2 * sizeof(float)));
  };
  launch({.settings = "{}"});
  fs::create_directories(home());
  ask({call("session.new", {{"name", "Rates"}, {"sample_rate", kProject}})});
  (void)import_one("a.wav", 4);
  const fs::path project = home() / "Rates" / "Rates.kelx";
  ask({call("session.save_as", {{"path", project.string()}})});
  stop();
  // As an earlier version left it: the 48 kHz file itself, recorded at its rate.
  const fs::path file = project.parent_path() / "Audio Files" / "a.wav";
  fs::copy_file(home() / "a.wav", file, fs::copy_options::overwrite_existing);
  json text = json::parse(program_test::read_file(project));
  ASSERT_EQ(text["sources"].size(), 1u);
  text["sources"][0]["sample_rate"] = kFile;
  text["sources"][0]["frames"] = 4 * kFile;
  std::ofstream(project, std::ios::binary | std::ios::trunc) << text.dump();

  // Unchanged (opened twice: the first open finds the file the program indexed replaced).
  for (int open = 0; open < 2; ++open) {
    launch({.settings = "{}", .files = {project.string()}});
    EXPECT_EQ(clip_length(), 4 * kProject);
    EXPECT_FALSE(dirty()) << "an unchanged file leaves nothing to save";
    stop();
  }
  EXPECT_EQ(program_test::read_file(project), text.dump()) << "nothing rewrote the project";

  const fs::path made = dir_ / "made a.wav";
  const std::string write = "/usr/bin/sox -r 48000 -c 2 -n -b 16 '" + made.string() +
                            "' synth 6 sine 1000 sine 1000 vol -12dB && mv '" + made.string() + "' '" + file.string() +
                            "'";
  ASSERT_EQ(std::system(write.c_str()), 0) << write;
  launch({.settings = "{}", .files = {project.string()}});
  EXPECT_EQ(clip_length(), 6 * kProject) << "the clip plays the whole new file";
  EXPECT_TRUE(dirty()) << "the project on disk names the old length";
  const fs::path mix = home() / "mix rates.wav";
  ask({call("file.bounce_mix", {{"path", mix.string()}, {"bit_depth", "32"}})});
  EXPECT_EQ(frames_of(mix), 6 * kProject) << "the bounce holds the whole new file";
  const json saved = result(call("session.save"));
  EXPECT_FALSE(saved.contains("notes")) << saved.dump();
  EXPECT_FALSE(dirty());
  stop();
  EXPECT_EQ(names_in(file.parent_path()), std::vector<std::string>{"a.wav"});
  EXPECT_EQ(samples_of(file).size(), 6u * kFile * 2 * sizeof(float)) << "the save kept the user's file";

  launch({.settings = "{}", .files = {project.string()}});
  EXPECT_EQ(clip_length(), 6 * kProject) << "the save named the new length";
  const json sources = result(call("session.inspect", {{"detail", "full"}})).value("sources", json::array());
  ASSERT_EQ(sources.size(), 1u) << sources.dump();
  EXPECT_EQ(sources[0].value("frames", std::int64_t{0}), 6 * kFile) << "at the file's own rate";
  EXPECT_FALSE(dirty());

  // Written anew while open: the same, once the program has looked at its files.
  const std::string shorter = "/usr/bin/sox -r 48000 -c 2 -n -b 16 '" + made.string() +
                              "' synth 3 sine 500 sine 500 vol -12dB && mv '" + made.string() + "' '" + file.string() +
                              "'";
  ASSERT_EQ(std::system(shorter.c_str()), 0) << shorter;
  const std::string told = "Audio Files/a.wav changed on disk and is used as it is now";
  EXPECT_NE(status_with(told).find(told), std::string::npos) << status();
  EXPECT_EQ(clip_length(), 3 * kProject) << "the clip plays the whole new file";
  ask({call("session.save")});
  stop();
  launch({.settings = "{}", .files = {project.string()}});
  EXPECT_EQ(clip_length(), 3 * kProject);
  EXPECT_FALSE(dirty()) << "the save recorded the file's own length";
  stop();
}

// A project's own file gone while the program was closed, the file it was
// imported from still as it was: the project opens with the audio read
// again from that file, says so, is due a save, and the save writes the
// file back into the project, holding the imported audio, every sample.
TEST_F(KeptAudio, AProjectsFileGoneWhileClosedIsReadAgainFromItsOriginalAndWrittenBack) {
  launch({.settings = "{}"});
  fs::create_directories(home());
  ask({call("session.new", {{"name", "Back"}})});
  (void)import_one("back.wav", 2);
  const std::string imported = samples_of(home() / "back.wav");
  const fs::path project = home() / "Back" / "Back.kelx";
  ask({call("session.save_as", {{"path", project.string()}})});
  stop();
  const fs::path file = project.parent_path() / "Audio Files" / "back.wav";
  fs::remove(file);

  launch({.settings = "{}", .files = {project.string()}});
  const std::string told = "Audio Files/back.wav is gone and was read again from back.wav, the file it was imported "
                           "from: it is whole, and the next save writes it back into the project";
  EXPECT_EQ(status_with(told), told);
  EXPECT_TRUE(result(call("session.inspect")).value("dirty", false)) << "the project on disk lacks the file";
  const fs::path mix = home() / "mix back.wav";
  ask({call("file.bounce_mix", {{"path", mix.string()}, {"bit_depth", "32"}})});
  EXPECT_TRUE(samples_of(mix) == imported) << "the bounce holds the imported audio, every sample";
  const json saved = result(call("session.save"));
  EXPECT_FALSE(saved.contains("notes")) << saved.dump();
  EXPECT_EQ(names_in(file.parent_path()), std::vector<std::string>{"back.wav"});
  EXPECT_TRUE(samples_of(file) == imported) << "written back, holding the imported audio";
  stop();
  launch({.settings = "{}", .files = {project.string()}});
  EXPECT_FALSE(result(call("session.inspect")).value("dirty", true));
  stop();
}

// Project files gone or emptied while the program was closed, their
// originals gone too: a save says in its reply and on the status line what
// it holds of each, never a plain "Saved": the gone one named still with no
// audio of it held, the emptied one kept as the user has it, its silence
// told; nothing else is written in their place.
TEST_F(KeptAudio, ProjectFilesGoneWithTheirOriginalsAreToldByTheSaveNeverSavedPlainly) {
  launch({.settings = "{}"});
  fs::create_directories(home());
  ask({call("session.new", {{"name", "Gone"}})});
  (void)import_one("gone.wav", 2);
  (void)import_one("emptied.wav", 2);
  const fs::path project = home() / "Gone" / "Gone.kelx";
  ask({call("session.save_as", {{"path", project.string()}})});
  stop();
  const fs::path audio = project.parent_path() / "Audio Files";
  fs::remove(audio / "gone.wav");
  fs::resize_file(audio / "emptied.wav", 0);
  fs::remove(home() / "gone.wav");
  fs::remove(home() / "emptied.wav");

  launch({.settings = "{}", .files = {project.string()}});
  // Saved once the damage is told: what the repair found is what the save then holds.
  const std::string told = status_with("To get that part back");
  EXPECT_NE(told.find("emptied.wav"), std::string::npos) << told;
  ask({call("track.new", {{"name", "Later"}})});
  const json saved = result(call("session.save"));
  const json notes = saved.value("notes", json::array());
  ASSERT_EQ(notes.size(), 2u) << saved.dump();
  EXPECT_EQ(notes[0], "Audio Files/gone.wav is missing or cannot be read, and no audio of it is held: the project "
                      "goes on naming the file, and its clips play silence in the mix and in a bounce");
  EXPECT_TRUE(notes[1].get<std::string>().starts_with(
      "Audio Files/emptied.wav is damaged on disk and no copy that holds its audio is left"))
      << notes[1];
  EXPECT_EQ(status(), notes[1]) << "the status line says what the save holds";
  EXPECT_EQ(names_in(audio), std::vector<std::string>{"emptied.wav"}) << "nothing is written in their place";
  EXPECT_EQ(fs::file_size(audio / "emptied.wav"), 0u) << "the user's file is left as it is";
  stop();
}

// A bounce asked for at once after another program renamed a new version
// over the project's own file, before the program's look at its files
// (about once a second) has come, holds the file as it is now, every
// sample, as sox reads it.
TEST_F(KeptAudio, ABounceAtOnceAfterAProjectsFileIsRenamedOverHoldsTheFileAsItIsNow) {
  launch({.settings = "{}"});
  fs::create_directories(home());
  ask({call("session.new", {{"name", "AtOnce"}})});
  (void)import_one("at once.wav", 4);
  const fs::path project = home() / "AtOnce" / "AtOnce.kelx";
  ask({call("session.save_as", {{"path", project.string()}})});
  const fs::path file = project.parent_path() / "Audio Files" / "at once.wav";
  const fs::path made = dir_ / "made at once.wav";
  const std::string write = "/usr/bin/sox -n -r 48000 -c 2 -e floating-point -b 32 '" + made.string() +
                            "' synth 4 sine 1000 sine 1000 vol -12dB";
  ASSERT_EQ(std::system(write.c_str()), 0) << write;
  const std::string written = samples_of(made);
  const fs::path mix = home() / "mix at once.wav";
  fs::rename(made, file);
  ask({call("file.bounce_mix", {{"path", mix.string()}, {"bit_depth", "32"}})});
  EXPECT_TRUE(samples_of(mix) == written) << "the bounce holds the file as it is now, every sample";
  const std::string told = "Audio Files/at once.wav changed on disk and is used as it is now";
  EXPECT_NE(status_with(told).find(told), std::string::npos) << status();
  EXPECT_EQ(count_of(log(), told), 1u) << "told once";
  stop();
}

}  // namespace cut_cache_program_test
