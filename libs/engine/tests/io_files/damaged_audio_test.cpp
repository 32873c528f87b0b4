// Audio read from a file of decoded audio cut short while mapped: the lost
// part reads as silence and the audio says it is damaged; a bounce that
// meets the lost part is refused and leaves nothing, one started once the
// damage is known decodes the file again and writes the true mix, a save reads it again from
// its file and writes the true audio (or, with no copy of it left, what is
// whole and the rest as silence), and the engine finds the damage, makes
// the audio again and puts it in place of the damaged audio everywhere it
// keeps it, the document as dirty as it was.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "davud/audio-io/decoded_cache.h"
#include "davud/engine/engine.h"
#include "davud/engine/io/audio_repairs.h"
#include "davud/engine/io/bounce.h"
#include "davud/engine/io/damaged_audio.h"
#include "davud/engine/io/decoded_store.h"
#include "davud/engine/io/save.h"
#include "davud/engine/io/session_open.h"
#include "davud/engine/io/target_folder.h"
#include "davud/engine/io/trusted_audio.h"
#include "davud/engine/io/whole_file.h"
#include "davud/fault-pages/fault_pages.h"
#include "davud/model/integrity.h"
#include "davud/model/clip.h"
#include "davud/model/source.h"
#include "davud/time/format.h"
#include "../io_files_fixture.h"

namespace damaged_audio_test {

using namespace io_files_test;
namespace io = davud_engine::io;

// What the engine tells after `first` (its first step's telling), step by
// step until the making again it started is done and something was told.
std::vector<std::string> told_once_made_again(davud_engine::Engine& engine, io::damaged::Told first) {
  std::vector<std::string> later;
  for (int step = 0; step < 6000 && (first.under_way || later.empty()); ++step) {
    if (step > 0) ::usleep(5'000);
    first = engine.repair_damaged_audio();
    later.insert(later.end(), first.texts.begin(), first.texts.end());
  }
  return later;
}

class DamagedAudio : public ProjectDir {
 protected:
  void SetUp() override {
    ProjectDir::SetUp();
    ASSERT_TRUE(davud_fault_pages::install());
    io::decoded_store::set_process_folder(fs::path(DAVUD_TEST_TMP) / "damaged_audio_caches");
    ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
    source_ = dir_ / "tone.wav";
    const std::string make = "sox -n -r 48000 -c 2 -b 16 '" + source_.string() + "' synth 3 sine 440 sine 660 vol -12dB";
    ASSERT_EQ(std::system(make.c_str()), 0);
    ASSERT_TRUE(engine_.execute("file.import_audio", {{"path", source_.string()}, {"new_tracks", true}}));
    ASSERT_EQ(engine_.session().sources.size(), 1u);
  }
  davud_model::source::SharedAudio audio() const {
    return engine_.session().pool.get(engine_.session().sources.front().id);
  }
  // Cuts the file the source's audio is read from to a tenth of a second.
  void cut() { ASSERT_NO_FATAL_FAILURE(cut_to_frames(*audio(), 4'800)); }
  // Reads every sample of the audio, as a writer would.
  static double sum_of(const davud_model::source::SourceAudio& audio) {
    double sum = 0;
    for (const auto& channel : audio.copy().channels) {
      for (const float sample : channel) sum += sample * sample;
    }
    return sum;
  }
  // Reads every sample of the pool's audio, kept from being optimised away.
  void read_all() const {
    volatile double sink = sum_of(*audio());
    (void)sink;
  }
  std::string samples_of(const fs::path& file) {
    const fs::path raw = dir_ / (file.filename().string() + ".f32");
    const std::string convert = "sox '" + file.string() + "' -t raw -e floating-point -b 32 '" + raw.string() + "'";
    EXPECT_EQ(std::system(convert.c_str()), 0) << convert;
    return slurp(raw);
  }

  fs::path source_;
  davud_engine::Engine engine_;
};

TEST_F(DamagedAudio, TheLostPartReadsAsSilenceAndTheAudioSaysItIsDamaged) {
  const auto held = audio();
  ASSERT_TRUE(held->mapped());
  const double whole = sum_of(*held);
  EXPECT_FALSE(held->damaged());
  EXPECT_TRUE(io::damaged::find(engine_.session()).empty());
  cut();
  EXPECT_LT(sum_of(*held), whole / 10) << "all but a tenth of a second reads as silence";
  EXPECT_TRUE(held->damaged());
  const auto found = io::damaged::find(engine_.session());
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "tone");
  ASSERT_TRUE(found[0].file.has_value());
  EXPECT_EQ(found[0].file->filename(), "tone.wav");
}

// A bounce that meets lost pages as it renders writes none of the silence:
// it makes the audio again from its file and writes the true mix.
TEST_F(DamagedAudio, ABounceThatMeetsLostPagesWritesTheTrueMix) {
  const fs::path before = dir_ / "before.wav";
  ASSERT_TRUE(engine_.execute("file.bounce_mix", {{"path", before.string()}}));
  cut();
  ASSERT_FALSE(audio()->damaged()) << "nothing has read the lost part yet";
  const fs::path after = dir_ / "after.wav";
  const auto bounced = engine_.execute("file.bounce_mix", {{"path", after.string()}});
  ASSERT_TRUE(bounced) << bounced.error().display();
  EXPECT_EQ(samples_of(after), samples_of(before)) << "the bounce holds the true mix, not the silence";
  EXPECT_TRUE(audio()->damaged());
  for (const auto& entry : fs::directory_iterator(dir_)) {
    EXPECT_NE(entry.path().extension(), ".part") << "the render that met the lost part left " << entry.path();
  }
}

// Nothing is trusted for having passed once: decoded audio changed on disk
// after a first bounce read every stretch of it (one bit flipped, a page's
// worth zeroed) is found by the next bounce, the next save and the next
// autosave copy, and none of them carries the changed samples.
TEST_F(DamagedAudio, ACacheChangedAfterAFirstBounceNeverReachesTheNextBounceSaveOrCopy) {
  const fs::path cache = *io::decoded_store::folder() / davud_audio_io::decoded_cache::file_name(source_, 48'000);
  struct Change {
    const char* what;
    std::uint64_t frame;  // of the first channel
    std::size_t bytes;    // zeroed; 0 flips one bit of the sample's third byte
  };
  const Change changes[] = {{"one bit flipped", 70'001, 0}, {"4 KiB zeroed", 100'000, 4096}};
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    ASSERT_TRUE(engine_.execute("session.new", nlohmann::json::object()));
    fs::remove(cache);
    ASSERT_TRUE(engine_.execute("file.import_audio", {{"path", source_.string()}, {"new_tracks", true}}));
    ASSERT_TRUE(audio()->mapped());
    const fs::path folder = dir_ / change.what;
    fs::create_directories(folder);
    const fs::path first = folder / "first.wav";
    ASSERT_TRUE(engine_.execute("file.bounce_mix", {{"path", first.string()}}));
    {
      const SampleSpot spot = where_lies(*audio(), change.frame, 0);
      const std::uintmax_t at = spot.at + (change.bytes == 0 ? 2 : 0);
      std::fstream file(spot.file, std::ios::in | std::ios::out | std::ios::binary);
      ASSERT_TRUE(file.is_open()) << spot.file;
      file.seekg(static_cast<std::streamoff>(at));
      char byte = 0;
      file.get(byte);
      file.seekp(static_cast<std::streamoff>(at));
      if (change.bytes == 0) {
        file.put(static_cast<char>(byte ^ 0x08));
      } else {
        const std::string zeros(change.bytes, '\0');
        file.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
      }
    }
    ASSERT_FALSE(audio()->damaged()) << "nothing has read it since";

    const fs::path second = folder / "second.wav";
    const auto bounced = engine_.execute("file.bounce_mix", {{"path", second.string()}});
    ASSERT_TRUE(bounced) << bounced.error().display();
    EXPECT_TRUE(samples_of(second) == samples_of(first)) << "the second bounce holds the true mix";
    EXPECT_TRUE(audio()->damaged()) << "the change was found";

    const fs::path project = folder / "project" / "Changed.kelx";
    auto saved = io::write_session(engine_.session(), project);
    ASSERT_TRUE(saved) << saved.error().display();
    EXPECT_TRUE(samples_of(project.parent_path() / "Audio Files" / "tone.wav") == samples_of(source_))
        << "the project holds the file's audio";

    auto copies = io::open_folder(folder, davud_anchored::Missing::Refuse);
    ASSERT_TRUE(copies);
    ASSERT_TRUE(io::write_audio_file(*copies, "copy.wav", *audio()));
    EXPECT_TRUE(samples_of(folder / "copy.wav") == samples_of(source_)) << "the copy holds the file's audio";
  }
}

// Damage known before a bounce starts (here after every stretch passed its
// check once) is no reason to fail: the bounce decodes the file again.
TEST_F(DamagedAudio, ABounceFromAudioKnownDamagedWritesTheTrueMix) {
  const fs::path before = dir_ / "before.wav";
  ASSERT_TRUE(engine_.execute("file.bounce_mix", {{"path", before.string()}}));
  cut();
  read_all();
  ASSERT_TRUE(audio()->damaged());
  const fs::path after = dir_ / "after.wav";
  const auto bounced = engine_.execute("file.bounce_mix", {{"path", after.string()}});
  ASSERT_TRUE(bounced) << bounced.error().display();
  EXPECT_EQ(samples_of(after), samples_of(before)) << "the bounce holds the true mix, not the silence";
}

TEST_F(DamagedAudio, ASaveReadsDamagedAudioAgainAndWritesTheTrueAudio) {
  cut();
  read_all();  // the damage is found before the save
  const fs::path project = dir_ / "project" / "Cut.kelx";
  auto saved = io::write_session(engine_.session(), project);
  ASSERT_TRUE(saved) << saved.error().display();
  const fs::path copy = project.parent_path() / "Audio Files" / "tone.wav";
  ASSERT_TRUE(fs::exists(copy));
  EXPECT_EQ(samples_of(copy), samples_of(source_));
  const auto written = saved->session.pool.get(saved->session.sources.front().id);
  EXPECT_FALSE(written->damaged()) << "the saved session holds the audio read again";
}

TEST_F(DamagedAudio, ASaveFromAudioFoundDamagedWhileWrittenRemovesWhatItWroteAndWritesTheTrueAudio) {
  cut();  // nothing has read the lost part yet: the save's own writing meets it
  ASSERT_FALSE(audio()->damaged());
  const fs::path project = dir_ / "project" / "Cut.kelx";
  auto saved = io::write_session(engine_.session(), project);
  ASSERT_TRUE(saved) << saved.error().display();
  const fs::path copy = project.parent_path() / "Audio Files" / "tone.wav";
  EXPECT_EQ(samples_of(copy), samples_of(source_));
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(copy.parent_path())) ++files;
  EXPECT_EQ(files, 1u) << "the file written from the silence is gone";
}

// Decoded audio changed in place, where nothing has read it yet (its
// samples, or the checks and overview kept after them or beside them): the
// save checks what it writes as it reads it, and writes the true audio, read again.
TEST_F(DamagedAudio, ASaveFromACacheChangedInPlaceWritesTheTrueAudio) {
  const fs::path index = *io::decoded_store::folder() / davud_audio_io::decoded_cache::file_name(source_, 48'000);
  enum class Where { SamplesOfTheFirstChannel, TheLastBytesOfTheFile, TheLastBytesOfTheIndex };
  struct Change {
    const char* what;
    Where where;
  };
  const Change changes[] = {{"samples of the first channel", Where::SamplesOfTheFirstChannel},
                            {"the last bytes of the file", Where::TheLastBytesOfTheFile},
                            {"the last bytes of the index", Where::TheLastBytesOfTheIndex}};
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    // A fresh import each time: the audio of the last case was read again.
    ASSERT_TRUE(engine_.execute("session.new", nlohmann::json::object()));
    fs::remove(index);
    ASSERT_TRUE(engine_.execute("file.import_audio", {{"path", source_.string()}, {"new_tracks", true}}));
    ASSERT_TRUE(audio()->mapped());
    SampleSpot spot = where_lies(*audio(), 1'000, 0);
    if (change.where == Where::TheLastBytesOfTheIndex) spot.file = index;
    if (change.where != Where::SamplesOfTheFirstChannel) spot.at = fs::file_size(spot.file) - 64;
    {
      std::fstream file(spot.file, std::ios::in | std::ios::out | std::ios::binary);
      ASSERT_TRUE(file.is_open()) << spot.file;
      file.seekp(static_cast<std::streamoff>(spot.at));
      const std::string planted(64, '\x3f');
      file.write(planted.data(), static_cast<std::streamsize>(planted.size()));
    }
    ASSERT_FALSE(audio()->damaged());
    const fs::path project = dir_ / change.what / "Changed.kelx";
    auto saved = io::write_session(engine_.session(), project);
    ASSERT_TRUE(saved) << saved.error().display();
    EXPECT_TRUE(samples_of(project.parent_path() / "Audio Files" / "tone.wav") == samples_of(source_))
        << "the project holds the file's audio, not what was planted";
    EXPECT_TRUE(audio()->damaged()) << "the change was found";
  }
}

// With the source gone and no copy of the audio left, the save keeps what is
// whole and the rest as silence, says so, and saves the project all the same.
TEST_F(DamagedAudio, ASaveOfDamagedAudioWithNoCopyLeftWritesWhatIsWholeAndSaves) {
  const davud_audio_io::AudioBuffer imported = audio()->copy();
  cut();
  read_all();
  fs::remove(source_);
  const fs::path project = dir_ / "project" / "Cut.kelx";
  auto saved = io::write_session(engine_.session(), project);
  ASSERT_TRUE(saved) << saved.error().display();
  EXPECT_TRUE(fs::exists(project));
  ASSERT_EQ(saved->remade.size(), 1u);
  const auto& remade = saved->remade.front().remade;
  EXPECT_EQ(remade.from, io::trusted_audio::MadeFrom::WhatWasWhole);
  EXPECT_NE(remade.no_copy.find("tone.wav is gone"), std::string::npos) << remade.no_copy;
  const std::string told = io::damaged::made_again_text(saved->remade.front().found, remade);
  EXPECT_NE(told.find("tone.wav"), std::string::npos) << told;
  EXPECT_NE(told.find("play as silence"), std::string::npos) << told;
  EXPECT_NE(told.find("import the original tone.wav again"), std::string::npos) << told;
  // Where, as the clip at the timeline's start plays it: all but the first stretch.
  EXPECT_NE(told.find("2.9 s (on the timeline from 0:00.085 to 0:03.000) of it play as silence"), std::string::npos)
      << told;
  // The copy holds the stretch that was whole, and silence.
  const std::string samples = samples_of(project.parent_path() / "Audio Files" / "tone.wav");
  ASSERT_EQ(samples.size(), imported.frames() * 2 * sizeof(float));
  const auto* interleaved = reinterpret_cast<const float*>(samples.data());
  for (std::size_t frame = 0; frame < imported.frames(); ++frame) {
    const bool whole = frame < davud_model::source::Integrity::kStretch;
    ASSERT_EQ(interleaved[frame * 2], whole ? imported.channels[0][frame] : 0.0f) << frame;
    ASSERT_EQ(interleaved[frame * 2 + 1], whole ? imported.channels[1][frame] : 0.0f) << frame;
  }
}

TEST_F(DamagedAudio, AudioMadeAgainTakesThePlaceOfTheDamagedEverywhereTheDocumentAsDirtyAsItWas) {
  ASSERT_TRUE(engine_.execute("track.new", {{"name", "Extra"}}));  // a step to undo
  const bool dirty = engine_.is_dirty();
  cut();
  read_all();
  const auto found = io::damaged::find(engine_.session());
  ASSERT_EQ(found.size(), 1u);
  auto again = io::trusted_audio::remake(*found[0].audio, found[0].named);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->from, io::trusted_audio::MadeFrom::Source);
  EXPECT_FALSE(again->audio->damaged());
  EXPECT_EQ(samples_of(source_).size(), again->audio->frames() * 2 * sizeof(float));
  const std::uint64_t revision = engine_.revision();
  EXPECT_TRUE(engine_.replace_audio(found[0].audio.get(), again->audio));
  EXPECT_GT(engine_.revision(), revision) << "the player takes the session again";
  EXPECT_EQ(audio(), again->audio);
  EXPECT_EQ(engine_.is_dirty(), dirty);
  EXPECT_TRUE(io::damaged::find(engine_.session()).empty());
  ASSERT_TRUE(engine_.undo());
  EXPECT_EQ(audio(), again->audio) << "the undo history holds the audio made again";
  EXPECT_FALSE(engine_.replace_audio(found[0].audio.get(), again->audio)) << "nothing holds the damaged audio any more";
}

// The engine finds the damage and makes the audio again away from its own
// thread: told when found and when made again, and put in place. In a saved
// project audio of which only a part is whole is audio no file holds: its
// source is unsaved again and the document differs from the one saved. So
// it differs once the project's own file the audio was read from in place
// changed, though the audio made again is whole. The project's copy written
// anew by another program is the audio as it is now, told once as that.
TEST_F(DamagedAudio, TheEngineFindsDamagedAudioMakesItAgainAndTellsWhatBecameOfIt) {
  struct Case {
    const char* what;
    // The float copy the import made let go of before the save, which then
    // writes a copy of its own: the audio is read from the float copy,
    // reached through a name kept aside; else from the project's file.
    bool copy_of_its_own;
    bool copy_rewritten;  // the project's copy, and the source deleted
    const char* made_again;
    bool unsaved;
    bool dirty;
  };
  const Case cases[] = {
      {"the project's copy as saved", true, false, "the project's copy Audio Files/tone.wav: it is whole", false,
       false},
      {"the project's copy rewritten, the source deleted", true, true,
       "Audio Files/tone.wav changed on disk and is used as it is now", false, false},
      {"the project's own file read in place", false, false, "tone.wav, the file it was imported from: it is whole",
       false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(engine_.execute("session.new", nlohmann::json::object()));
    ASSERT_TRUE(engine_.execute("file.import_audio", {{"path", source_.string()}, {"new_tracks", true}}));
    const auto held = audio();
    const fs::path project = dir_ / ("project " + std::to_string(&c - cases)) / "Saved.kelx";
    const fs::path copy = project.parent_path() / "Audio Files" / "tone.wav";
    const fs::path aside = dir_ / ("aside " + std::to_string(&c - cases) + ".wav");
    if (c.copy_of_its_own) {
      ASSERT_NO_FATAL_FAILURE(keep_float_copy_aside(*held, aside));
    }
    ASSERT_TRUE(io::session::save_session(engine_, project));
    ASSERT_FALSE(engine_.session().sources.front().unsaved);
    struct stat saved {};
    ASSERT_EQ(::stat(copy.c_str(), &saved), 0);
    ASSERT_EQ(held->integrity()->mapped_from().inode == saved.st_ino, !c.copy_of_its_own)
        << "the project's copy is the very file read only where the save took it in";
    EXPECT_TRUE(engine_.repair_damaged_audio().texts.empty()) << "nothing is damaged";
    const fs::path names[] = {copy, aside};
    ASSERT_NO_FATAL_FAILURE(cut_to_frames(*held, 4'800, names));
    read_all();
    const std::string kept = slurp(source_);
    if (c.copy_rewritten) {
      const std::string make = "sox -n -r 48000 -c 2 -e floating-point -b 32 '" + copy.string() + "' synth 3 square 220";
      ASSERT_EQ(std::system(make.c_str()), 0);
      fs::remove(source_);
    }
    const auto told = engine_.repair_damaged_audio();
    if (c.copy_rewritten) {
      EXPECT_TRUE(told.texts.empty()) << "a new version is told once it is read: " << told.texts[0];
    } else {
      ASSERT_EQ(told.texts.size(), 1u);
      EXPECT_NE(told.texts[0].find("The decoded audio of tone.wav was damaged on disk"), std::string::npos)
          << told.texts[0];
    }
    const std::vector<std::string> later = told_once_made_again(engine_, told);
    ASSERT_EQ(later.size(), 1u) << "told once what became of it";
    EXPECT_NE(later[0].find(c.made_again), std::string::npos) << later[0];
    if (c.copy_rewritten) {
      EXPECT_EQ(samples_of(copy).size(), audio()->frames() * 2 * sizeof(float)) << "as it is now";
    }
    EXPECT_NE(audio(), held);
    EXPECT_FALSE(audio()->damaged());
    EXPECT_EQ(engine_.session().sources.front().unsaved, c.unsaved);
    EXPECT_EQ(engine_.is_dirty(), c.dirty);
    EXPECT_TRUE(engine_.repair_damaged_audio().texts.empty()) << "nothing more to tell";
    if (c.copy_rewritten) spit(source_, kept);
  }
}

// A project's own file in "Audio Files" that changed while the program was
// closed is the user's. Whole (its header and length agree), it is a new
// version whatever wrote it: read as it is now, told once, kept by the next
// save and opened as it is after. Cut short or cut to nothing, the file it
// was imported from gone, it is damage: told at the open, what of it is
// whole plays and the rest is silence, the
// reason naming the project's own copy rather than the file imported, and
// the save keeps the user's file as it is on disk (never a silent copy under
// another name), its reply saying so.
TEST_F(DamagedAudio, AProjectsFileChangedWhileClosedIsANewVersionWhenWholeAndDamageWhenCut) {
  enum class Change { CutShort, CutToNothing, WrittenOverAtItsEnd, Touched, RenamedOverSameLayout, HalvedInPlace };
  struct Case {
    const char* what;
    Change change;
    bool new_version;
  };
  const Case cases[] = {
      {"cut short", Change::CutShort, false},
      {"cut to nothing", Change::CutToNothing, false},
      {"written over at its end", Change::WrittenOverAtItsEnd, true},
      {"only touched", Change::Touched, true},
      {"renamed over by a float WAV of its very layout", Change::RenamedOverSameLayout, true},
      {"halved in place", Change::HalvedInPlace, true},
  };
  const fs::path other = dir_ / "other.wav";
  ASSERT_EQ(std::system(("sox -n -r 48000 -c 2 -b 16 '" + other.string() + "' synth 1 square 220 vol -12dB").c_str()), 0);
  constexpr std::uint64_t kStretch = davud_model::source::Integrity::kStretch;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path project = dir_ / ("closed " + std::to_string(&c - cases)) / "Closed.kelx";
    const fs::path audio_files = project.parent_path() / "Audio Files";
    const fs::path copy = audio_files / "tone.wav";
    davud_audio_io::AudioBuffer imported;
    std::string other_saved;
    {
      davud_engine::Engine first;
      ASSERT_TRUE(first.execute("file.import_audio", {{"path", source_.string()}, {"new_tracks", true}}));
      ASSERT_TRUE(first.execute("file.import_audio", {{"path", other.string()}, {"new_tracks", true}}));
      imported = first.session().pool.get(first.session().sources.front().id)->copy();
      ASSERT_TRUE(io::session::save_session(first, project));
      other_saved = samples_of(audio_files / "other.wav");
    }
    const std::uint64_t frames = imported.frames();
    const std::string saved_bytes = slurp(copy);
    const auto layout = davud_audio_io::float_wav_index::layout_of(
        std::as_bytes(std::span<const char>(saved_bytes.data(), std::min<std::size_t>(saved_bytes.size(), 4096))),
        saved_bytes.size());
    ASSERT_TRUE(layout) << layout.error();
    ASSERT_EQ(layout->frames, frames);
    // The same header over other samples: each float scaled by `gain`.
    const auto scaled = [&](float gain) {
      std::string bytes = saved_bytes;
      auto* samples = reinterpret_cast<float*>(bytes.data() + layout->data_at);
      for (std::uint64_t i = 0; i < frames * 2; ++i) samples[i] *= gain;
      return bytes;
    };
    // The frames that play as silence once damaged audio is made again: every stretch the change reached.
    std::uint64_t silent_from = frames;
    switch (c.change) {
      case Change::CutShort:
        fs::resize_file(copy, layout->data_at + 4'800 * 2 * sizeof(float));
        silent_from = kStretch;
        break;
      case Change::CutToNothing:
        fs::resize_file(copy, 0);
        silent_from = 0;
        break;
      case Change::WrittenOverAtItsEnd: {
        std::fstream file(copy, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(-64, std::ios::end);
        file.write(std::string(64, '\x3f').data(), 64);
        break;
      }
      case Change::Touched:
        fs::last_write_time(copy, fs::last_write_time(copy) + std::chrono::seconds(2));
        break;
      case Change::RenamedOverSameLayout: {
        const fs::path beside = audio_files / "tone.new";
        spit(beside, scaled(0.25F));
        fs::rename(beside, copy);
        break;
      }
      case Change::HalvedInPlace: {
        std::fstream file(copy, std::ios::in | std::ios::out | std::ios::binary);
        const std::string halved = scaled(0.5F);
        file.write(halved.data(), static_cast<std::streamsize>(halved.size()));
        break;
      }
    }
    const fs::path aside = dir_ / "tone aside.wav";
    fs::rename(source_, aside);
    const std::string on_disk = slurp(copy);
    const std::string changed_samples = c.new_version ? samples_of(copy) : std::string();

    davud_engine::Engine reopened;
    auto opened = io::session::open_session(reopened, project);
    ASSERT_TRUE(opened) << opened.error().display();
    EXPECT_TRUE(opened->empty()) << "nothing is missing: " << ::testing::PrintToString(*opened);
    ASSERT_EQ(reopened.session().sources.size(), 2u);
    const auto changed = reopened.session().pool.get(reopened.session().sources[0].id);
    const auto kept = reopened.session().pool.get(reopened.session().sources[1].id);
    ASSERT_TRUE(changed && kept);
    EXPECT_EQ(changed->frames(), frames) << "as long as it was imported, not as long as the file is now";
    EXPECT_FALSE(kept->damaged());
    const auto told = reopened.repair_damaged_audio();
    ASSERT_EQ(told.texts.size(), 1u) << ::testing::PrintToString(told.texts);
    std::vector<std::string> notes;

    if (c.new_version) {
      EXPECT_FALSE(changed->damaged()) << "the file as it is now is the audio";
      EXPECT_EQ(told.texts[0], "Audio Files/tone.wav changed on disk and is used as it is now");
      EXPECT_FALSE(told.under_way);
      EXPECT_TRUE(reopened.repair_damaged_audio().texts.empty()) << "told once";
      const davud_audio_io::AudioBuffer heard = changed->copy();
      std::string interleaved(frames * 2 * sizeof(float), '\0');
      auto* into = reinterpret_cast<float*>(interleaved.data());
      for (std::uint64_t frame = 0; frame < frames; ++frame) {
        into[frame * 2] = heard.channels[0][frame];
        into[frame * 2 + 1] = heard.channels[1][frame];
      }
      EXPECT_TRUE(interleaved == changed_samples) << "every sample as the file holds it now";
      ASSERT_TRUE(io::session::save_session(reopened, project, io::AutosavedCopies::Take, &notes));
      EXPECT_TRUE(notes.empty()) << ::testing::PrintToString(notes);
    } else {
      EXPECT_TRUE(changed->damaged()) << "found at the open, before anything reads it";
      EXPECT_NE(told.texts[0].find("The decoded audio of tone.wav"), std::string::npos) << told.texts[0];
      const std::vector<std::string> later = told_once_made_again(reopened, told);
      ASSERT_EQ(later.size(), 1u) << "told once what became of it";
      EXPECT_NE(later[0].find("play as silence in one channel or more in the mix and in a bounce, and a save keeps "
                              "Audio Files/tone.wav as it is on disk"),
                std::string::npos)
          << later[0];
      EXPECT_NE(later[0].find("it was read from the project's own copy Audio Files/tone.wav, which is what changed, "
                              "and no other copy of its audio is left"),
                std::string::npos)
          << later[0];
      EXPECT_EQ(later[0].find("imported with"), std::string::npos) << later[0];
      EXPECT_EQ(later[0].find("changed since it was imported"), std::string::npos) << later[0];
      EXPECT_NE(later[0].find("no other copy of its audio is left: tone.wav is gone"), std::string::npos) << later[0];
      const auto remade = reopened.session().pool.get(reopened.session().sources[0].id);
      ASSERT_TRUE(remade != changed) << "put in its place";
      // What plays and bounces: the imported audio where it was whole, silence from the change on.
      const davud_audio_io::AudioBuffer heard = remade->copy();
      for (std::uint64_t frame = 0; frame < frames; ++frame) {
        const bool lost = frame >= silent_from;
        ASSERT_EQ(heard.channels[0][frame], lost ? 0.0f : imported.channels[0][frame]) << frame;
        ASSERT_EQ(heard.channels[1][frame], lost ? 0.0f : imported.channels[1][frame]) << frame;
      }
      {
        davud_engine::Engine again;
        ASSERT_TRUE(io::session::open_session(again, project));
        EXPECT_TRUE(again.session().pool.get(again.session().sources[0].id)->damaged())
            << "found again at each open";
      }
      ASSERT_TRUE(io::session::save_session(reopened, project, io::AutosavedCopies::Take, &notes));
      ASSERT_EQ(notes.size(), 1u) << "the save's reply says what it kept";
      EXPECT_NE(notes[0].find("Audio Files/tone.wav is damaged on disk and no copy that holds its audio is left: the "
                              "project goes on naming the file as it is on disk"),
                std::string::npos)
          << notes[0];
      EXPECT_FALSE(reopened.is_dirty());
    }
    EXPECT_EQ(reopened.session().sources[0].path, "Audio Files/tone.wav") << "the user's file, never another";
    EXPECT_TRUE(slurp(copy) == on_disk) << "the save keeps the user's file as it is on disk";
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(audio_files)) left.push_back(entry.path().filename().string());
    std::ranges::sort(left);
    EXPECT_EQ(left, (std::vector<std::string>{"other.wav", "tone.wav"})) << "no file named by nothing";
    EXPECT_EQ(samples_of(audio_files / "other.wav"), other_saved);
    {
      davud_engine::Engine saved_once;
      ASSERT_TRUE(io::session::open_session(saved_once, project));
      const auto audio = saved_once.session().pool.get(saved_once.session().sources[0].id);
      ASSERT_TRUE(audio);
      EXPECT_EQ(audio->damaged(), !c.new_version) << "the saved project opens as it was saved";
      EXPECT_EQ(audio->frames(), frames);
      if (c.new_version) {
        EXPECT_TRUE(saved_once.repair_damaged_audio().texts.empty()) << "nothing more to tell";
      }
    }
    fs::rename(aside, source_);
  }
}

// The same while the project is open: another program's version of a
// project's file renamed over it, or the file written in place, is read
// again as it is now and told once, the document as clean as it was; the
// next save keeps the file as it is and names it, and it opens as it is. A
// save that comes before anything looked at the file writes nothing over it.
TEST_F(DamagedAudio, AProjectsFileWrittenAnewWhileOpenIsTakenAsItIsNow) {
  enum class Change { RenamedOverSameLayout, HalvedInPlace };
  struct Case {
    const char* what;
    Change change;
    bool saved_at_once;
  };
  const Case cases[] = {
      {"renamed over by a float WAV of its very layout", Change::RenamedOverSameLayout, false},
      {"halved in place", Change::HalvedInPlace, false},
      {"renamed over, saved at once", Change::RenamedOverSameLayout, true},
      {"halved in place, saved at once", Change::HalvedInPlace, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path project = dir_ / ("open " + std::to_string(&c - cases)) / "Open.kelx";
    const fs::path audio_files = project.parent_path() / "Audio Files";
    const fs::path copy = audio_files / "tone.wav";
    davud_engine::Engine engine;
    ASSERT_TRUE(engine.execute("file.import_audio", {{"path", source_.string()}, {"new_tracks", true}}));
    ASSERT_TRUE(io::session::save_session(engine, project));
    const auto before = engine.session().pool.get(engine.session().sources.front().id);
    volatile double sink = sum_of(*before);  // read, as playing it would
    (void)sink;
    const std::string saved_bytes = slurp(copy);
    const auto layout = davud_audio_io::float_wav_index::layout_of(
        std::as_bytes(std::span<const char>(saved_bytes.data(), std::min<std::size_t>(saved_bytes.size(), 4096))),
        saved_bytes.size());
    ASSERT_TRUE(layout) << layout.error();
    std::string changed_bytes = saved_bytes;
    auto* samples = reinterpret_cast<float*>(changed_bytes.data() + layout->data_at);
    const float gain = c.change == Change::HalvedInPlace ? 0.5F : 0.25F;
    for (std::uint64_t i = 0; i < layout->frames * 2; ++i) samples[i] *= gain;
    if (c.change == Change::RenamedOverSameLayout) {
      spit(audio_files / "tone.new", changed_bytes);
      fs::rename(audio_files / "tone.new", copy);
    } else {
      std::fstream file(copy, std::ios::in | std::ios::out | std::ios::binary);
      file.write(changed_bytes.data(), static_cast<std::streamsize>(changed_bytes.size()));
    }
    // Its time moves on as any later write's would (the clock's tick may be coarser than the test).
    fs::last_write_time(copy, fs::last_write_time(copy) + std::chrono::seconds(2));
    const std::string changed_samples = samples_of(copy);
    if (c.saved_at_once) {
      std::vector<std::string> notes;
      ASSERT_TRUE(io::session::save_session(engine, project, io::AutosavedCopies::Take, &notes));
      EXPECT_TRUE(notes.empty()) << ::testing::PrintToString(notes);
      EXPECT_EQ(engine.session().sources.front().path, "Audio Files/tone.wav");
      EXPECT_TRUE(samples_of(copy) == changed_samples) << "nothing is written over the user's file";
    }

    std::vector<std::string> told;
    for (int step = 0; step < 600 && told.empty(); ++step) {
      if (step > 0) ::usleep(10'000);
      const auto now = engine.repair_damaged_audio();
      told.insert(told.end(), now.texts.begin(), now.texts.end());
    }
    ASSERT_EQ(told, std::vector<std::string>{"Audio Files/tone.wav changed on disk and is used as it is now"});
    for (int step = 0; step < 150; ++step) {
      ::usleep(10'000);
      EXPECT_TRUE(engine.repair_damaged_audio().texts.empty()) << "told once";
    }
    const auto now = engine.session().pool.get(engine.session().sources.front().id);
    ASSERT_TRUE(now != before);
    EXPECT_FALSE(now->damaged());
    EXPECT_FALSE(engine.is_dirty()) << "the project on disk names the file that holds it";
    const davud_audio_io::AudioBuffer heard = now->copy();
    std::string interleaved(heard.frames() * 2 * sizeof(float), '\0');
    auto* into = reinterpret_cast<float*>(interleaved.data());
    for (std::uint64_t frame = 0; frame < heard.frames(); ++frame) {
      into[frame * 2] = heard.channels[0][frame];
      into[frame * 2 + 1] = heard.channels[1][frame];
    }
    EXPECT_TRUE(interleaved == changed_samples) << "every sample as the file holds it now";

    const std::string on_disk = slurp(copy);
    std::vector<std::string> notes;
    ASSERT_TRUE(io::session::save_session(engine, project, io::AutosavedCopies::Take, &notes));
    EXPECT_TRUE(notes.empty()) << ::testing::PrintToString(notes);
    EXPECT_EQ(engine.session().sources.front().path, "Audio Files/tone.wav");
    EXPECT_TRUE(slurp(copy) == on_disk) << "kept as it is";
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(audio_files)) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"tone.wav"}) << "no file named by nothing";
    davud_engine::Engine reopened;
    ASSERT_TRUE(io::session::open_session(reopened, project));
    EXPECT_FALSE(reopened.session().pool.get(reopened.session().sources.front().id)->damaged());
    EXPECT_TRUE(reopened.repair_damaged_audio().texts.empty()) << "nothing more to tell";
  }
}

// A bounce begun at once after another program renamed a new version over
// the project's own file (before the program's look at its files, about
// once a second, has come) holds the file as it is now, every sample; the
// audio the session read before stays in place until that look takes the
// new version and tells it, which it does though the bounce read it first.
TEST_F(DamagedAudio, ABounceBegunAsAProjectsFileIsRenamedOverHoldsTheFileAsItIsNow) {
  const fs::path project = dir_ / "renamed" / "Renamed.kelx";
  const fs::path copy = project.parent_path() / "Audio Files" / "tone.wav";
  ASSERT_TRUE(io::session::save_session(engine_, project));
  const auto before = audio();
  read_all();  // as playing it would
  const fs::path first = dir_ / "first.wav";
  ASSERT_TRUE(engine_.execute("file.bounce_mix", {{"path", first.string()}, {"bit_depth", "32"}}));
  ASSERT_TRUE(samples_of(first) == samples_of(copy));
  std::string bytes = slurp(copy);
  const auto layout = davud_audio_io::float_wav_index::layout_of(
      std::as_bytes(std::span<const char>(bytes.data(), std::min<std::size_t>(bytes.size(), 4096))), bytes.size());
  ASSERT_TRUE(layout) << layout.error();
  auto* samples = reinterpret_cast<float*>(bytes.data() + layout->data_at);
  for (std::uint64_t i = 0; i < layout->frames * 2; ++i) samples[i] *= 0.25F;
  spit(copy.parent_path() / "tone.new", bytes);
  fs::rename(copy.parent_path() / "tone.new", copy);
  const std::string now = samples_of(copy);
  ASSERT_FALSE(now == samples_of(first));

  const fs::path mix = dir_ / "at once.wav";
  const auto bounced = engine_.execute("file.bounce_mix", {{"path", mix.string()}, {"bit_depth", "32"}});
  ASSERT_TRUE(bounced) << bounced.error().display();
  EXPECT_TRUE(samples_of(mix) == now) << "the bounce holds the file as it is now, every sample";
  EXPECT_EQ(audio(), before) << "the session's own audio is left to the look at its files";
  for (const auto& entry : fs::directory_iterator(dir_)) {
    EXPECT_NE(entry.path().extension(), ".part") << "the render begun again left " << entry.path();
  }
  // That look still finds the file written anew, though the render indexed it as it is now.
  std::vector<std::string> told;
  for (int step = 0; step < 600 && told.empty(); ++step) {
    if (step > 0) ::usleep(10'000);
    const auto texts = engine_.repair_damaged_audio().texts;
    told.insert(told.end(), texts.begin(), texts.end());
  }
  EXPECT_EQ(told, std::vector<std::string>{"Audio Files/tone.wav changed on disk and is used as it is now"});
  EXPECT_NE(audio(), before) << "the session holds the new version too";
  const fs::path later = dir_ / "later.wav";
  ASSERT_TRUE(engine_.execute("file.bounce_mix", {{"path", later.string()}, {"bit_depth", "32"}}));
  EXPECT_TRUE(samples_of(later) == now);
}

// A project's own file written anew in place (halved, as sox would) while
// a bounce of it runs, in the session that imported it: the bounce meets
// the change as it reads on and starts again from the file as it is now,
// and the session then takes that new version too, telling it as such,
// rather than taking it for damage and reading the imported original again
// over the user's edit.
TEST_F(DamagedAudio, AProjectsFileWrittenInPlaceWhileABounceRunsIsTakenAsItIsNow) {
  const fs::path long_source = dir_ / "long.wav";
  const std::string make =
      "sox -n -r 48000 -c 2 -b 16 '" + long_source.string() + "' synth 12 sine 440 sine 660 vol -12dB";
  ASSERT_EQ(std::system(make.c_str()), 0);
  davud_engine::Engine engine;
  ASSERT_TRUE(engine.execute("file.import_audio", {{"path", long_source.string()}, {"new_tracks", true}}));
  const fs::path project = dir_ / "in place" / "InPlace.kelx";
  const fs::path copy = project.parent_path() / "Audio Files" / "long.wav";
  ASSERT_TRUE(io::session::save_session(engine, project));
  const auto before = engine.session().pool.get(engine.session().sources.front().id);

  davud_audio_io::EncodeOptions options;
  options.bit_depth = davud_audio_io::BitDepth::Float32;
  auto job = io::Bounce::make(engine.snapshot(), dir_ / "during.wav", 0, 12 * 48'000,
                              io::BounceFormat{io::BounceFormat::Pcm{options}}, io::BounceSource::main(), false,
                              false);
  ASSERT_TRUE(job) << job.error().display();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto stepped = io::Bounce::step_up_to(*job, 4'096, deadline);
  ASSERT_TRUE(stepped && !*stepped) << "a few blocks in";
  {
    std::string bytes = slurp(copy);
    const auto layout = davud_audio_io::float_wav_index::layout_of(
        std::as_bytes(std::span<const char>(bytes.data(), std::min<std::size_t>(bytes.size(), 4096))), bytes.size());
    ASSERT_TRUE(layout) << layout.error();
    auto* samples = reinterpret_cast<float*>(bytes.data() + layout->data_at);
    for (std::uint64_t i = 0; i < layout->frames * 2; ++i) samples[i] *= 0.5F;
    std::fstream file(copy, std::ios::in | std::ios::out | std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  fs::last_write_time(copy, fs::last_write_time(copy) + std::chrono::seconds(2));
  const std::string now = samples_of(copy);
  while (stepped && !*stepped) stepped = io::Bounce::step_up_to(*job, job->length(), deadline);
  ASSERT_TRUE(stepped) << stepped.error().display();
  EXPECT_TRUE(samples_of(dir_ / "during.wav") == now) << "the bounce holds the file as it is now, every sample";

  std::vector<std::string> told;
  for (int step = 0; step < 600; ++step) {
    if (step > 0) ::usleep(10'000);
    const auto texts = engine.repair_damaged_audio().texts;
    told.insert(told.end(), texts.begin(), texts.end());
    if (!told.empty() && engine.session().pool.get(engine.session().sources.front().id) != before) break;
  }
  EXPECT_EQ(told, std::vector<std::string>{"Audio Files/long.wav changed on disk and is used as it is now"});
  const auto taken = engine.session().pool.get(engine.session().sources.front().id);
  ASSERT_NE(taken, before);
  const davud_audio_io::AudioBuffer heard = taken->copy();
  std::string interleaved(heard.frames() * 2 * sizeof(float), '\0');
  auto* into = reinterpret_cast<float*>(interleaved.data());
  for (std::uint64_t frame = 0; frame < heard.frames(); ++frame) {
    into[frame * 2] = heard.channels[0][frame];
    into[frame * 2 + 1] = heard.channels[1][frame];
  }
  EXPECT_TRUE(interleaved == now) << "the session holds the user's edit, not the imported original";
}

// A project's own file that another program wrote anew at another length
// (longer or shorter, renamed over it), while the program was closed or
// while the project is open, is heard as long as it is now: a clip that
// played the whole file plays the whole new one, a clip trimmed inside it
// keeps its trim but ends where the file now ends, and one wholly past the
// new end is left as it is. The history follows as well, so an undo brings
// back no clip past the file's end; the document differs from the one saved
// until the save names the new length, which the next open keeps.
TEST_F(DamagedAudio, AProjectsFileWrittenAnewAtAnotherLengthIsPlayedAsLongAsItIsNow) {
  constexpr std::int64_t kRate = 48'000;
  enum class When { WhileClosed, WhileOpen };
  struct Case {
    const char* what;
    When when;
    int seconds;
    // The clips' lengths then: the one that played it whole, the one that
    // plays 0.5 s to 2.5 s of it, and the one that plays its last 0.8 s.
    std::int64_t whole, inside, late;
  };
  const Case cases[] = {
      {"longer, while closed", When::WhileClosed, 4, 4 * kRate, 2 * kRate, 4 * kRate / 5},
      {"shorter, while closed", When::WhileClosed, 2, 2 * kRate, 3 * kRate / 2, 4 * kRate / 5},
      {"longer, while open", When::WhileOpen, 4, 4 * kRate, 2 * kRate, 4 * kRate / 5},
      {"shorter, while open", When::WhileOpen, 2, 2 * kRate, 3 * kRate / 2, 4 * kRate / 5},
  };
  const auto lengths = [](const davud_engine::Engine& engine) {
    std::map<std::string, std::int64_t> out;
    for (const auto& track : engine.session().tracks) {
      for (const auto& clip : track.clips()) out[clip.name] = clip.length;
    }
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path project = dir_ / ("length " + std::to_string(&c - cases)) / "Length.kelx";
    const fs::path copy = project.parent_path() / "Audio Files" / "tone.wav";
    davud_engine::Engine engine;
    ASSERT_TRUE(engine.execute("file.import_audio", {{"path", source_.string()}, {"new_tracks", true}}));
    const auto track = std::ranges::find_if(engine.session().tracks, [](const auto& one) { return !one.clips().empty(); });
    ASSERT_NE(track, engine.session().tracks.end());
    const std::size_t t = static_cast<std::size_t>(track - engine.session().tracks.begin());
    {
      auto& clips = engine.session_mut().tracks.mut(t).clipsets[track->active_clipset].clips;
      const davud_model::SourceId source = engine.session().sources.front().id;
      clips.mut(0).name = "played whole";
      clips.push_back(davud_model::clip::Clip::audio(engine.session_mut().new_clip_id(), "inside", source, kRate / 2,
                                                     10 * kRate, 2 * kRate));
      clips.push_back(davud_model::clip::Clip::audio(engine.session_mut().new_clip_id(), "late", source,
                                                     3 * kRate - 4 * kRate / 5, 20 * kRate, 4 * kRate / 5));
    }
    ASSERT_EQ(lengths(engine), (std::map<std::string, std::int64_t>{
                                   {"played whole", 3 * kRate}, {"inside", 2 * kRate}, {"late", 4 * kRate / 5}}));
    // A step to undo, which the clip's length outlives.
    const auto whole_id = engine.session().tracks[t].clips()[0].id;
    ASSERT_TRUE(engine.execute("clip.rename", {{"clip", whole_id.value}, {"name", "whole"}}));
    ASSERT_TRUE(io::session::save_session(engine, project));

    const fs::path made = dir_ / "made.wav";
    const std::string write = "sox -n -r 48000 -c 2 -e floating-point -b 32 '" + made.string() + "' synth " +
                              std::to_string(c.seconds) + " sine 1000 sine 1000 vol -12dB && mv '" + made.string() +
                              "' '" + copy.string() + "'";
    ASSERT_EQ(std::system(write.c_str()), 0) << write;
    davud_engine::Engine reopened;
    davud_engine::Engine& now = c.when == When::WhileClosed ? reopened : engine;
    if (c.when == When::WhileClosed) {
      ASSERT_TRUE(io::session::open_session(reopened, project));
    } else {
      std::vector<std::string> told;
      for (int step = 0; step < 600 && told.empty(); ++step) {
        if (step > 0) ::usleep(10'000);
        const auto texts = engine.repair_damaged_audio().texts;
        told.insert(told.end(), texts.begin(), texts.end());
      }
      ASSERT_EQ(told, std::vector<std::string>{"Audio Files/tone.wav changed on disk and is used as it is now"});
    }
    const std::map<std::string, std::int64_t> followed{{"whole", c.whole}, {"inside", c.inside}, {"late", c.late}};
    EXPECT_EQ(lengths(now), followed);
    EXPECT_EQ(now.session().sources.front().frames, static_cast<std::uint64_t>(c.seconds * kRate));
    EXPECT_EQ(now.session().pool.get(now.session().sources.front().id)->frames(),
              static_cast<std::uint64_t>(c.seconds * kRate));
    EXPECT_TRUE(now.is_dirty()) << "the project on disk names the old length";
    if (c.when == When::WhileOpen) {
      ASSERT_TRUE(now.undo());
      auto before_rename = followed;
      before_rename["played whole"] = before_rename.extract("whole").mapped();
      EXPECT_EQ(lengths(now), before_rename) << "the history follows the file too";
      ASSERT_TRUE(now.redo());
    }
    std::vector<std::string> notes;
    ASSERT_TRUE(io::session::save_session(now, project, io::AutosavedCopies::Take, &notes));
    EXPECT_TRUE(notes.empty()) << ::testing::PrintToString(notes);
    EXPECT_FALSE(now.is_dirty());
    davud_engine::Engine again;
    ASSERT_TRUE(io::session::open_session(again, project));
    EXPECT_EQ(lengths(again), followed) << "the save names the new length";
    EXPECT_FALSE(again.is_dirty());
  }
}

// A project's file replaced while open by one that is no sound at all is
// told as that: the audio read before plays on, whole, nothing is said to be
// refused, and the save keeps the user's file as it is and names it.
TEST_F(DamagedAudio, AProjectsFileReplacedByNoSoundWhileOpenIsToldAndKept) {
  const fs::path project = dir_ / "no sound" / "NoSound.kelx";
  const fs::path copy = project.parent_path() / "Audio Files" / "tone.wav";
  ASSERT_TRUE(io::session::save_session(engine_, project));
  const auto before = audio();
  spit(copy.parent_path() / "tone.new", std::string(4096, 'x'));
  fs::rename(copy.parent_path() / "tone.new", copy);
  std::vector<std::string> told;
  for (int step = 0; step < 600 && told.empty(); ++step) {
    if (step > 0) ::usleep(10'000);
    const auto now = engine_.repair_damaged_audio();
    told.insert(told.end(), now.texts.begin(), now.texts.end());
  }
  ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(told);
  EXPECT_TRUE(told[0].starts_with("Audio Files/tone.wav changed on disk and could not be read as it is now (")) << told[0];
  EXPECT_NE(told[0].find("the audio read before plays on and is bounced, and a save keeps the file as it is on disk"),
            std::string::npos)
      << told[0];
  EXPECT_EQ(audio(), before);
  EXPECT_TRUE(io::trusted_audio::as_written(*audio())) << "whole, as it was read";
  std::vector<std::string> notes;
  ASSERT_TRUE(io::session::save_session(engine_, project, io::AutosavedCopies::Take, &notes));
  EXPECT_TRUE(notes.empty()) << ::testing::PrintToString(notes);
  EXPECT_EQ(engine_.session().sources.front().path, "Audio Files/tone.wav");
  EXPECT_EQ(slurp(copy), std::string(4096, 'x')) << "the user's file as it is";
}

// In the session that imported it, the audio read in place from the
// project's own file that rots (its times as they were) with the file it was
// imported from gone: no copy holds the stretch that changed, so the mix and
// a bounce hold silence there, and the save keeps the user's file as it is
// on disk and names it, saying so, never the silence written over it.
TEST_F(DamagedAudio, AProjectsFileThatRotsWithNoCopyLeftIsKeptAsItIsByTheSave) {
  const fs::path project = dir_ / "rots" / "Rots.kelx";
  const fs::path copy = project.parent_path() / "Audio Files" / "tone.wav";
  ASSERT_TRUE(io::session::save_session(engine_, project));
  struct stat saved {};
  ASSERT_EQ(::stat(copy.c_str(), &saved), 0);
  ASSERT_EQ(audio()->integrity()->mapped_from().inode, saved.st_ino) << "read in place from the project's file";
  fs::remove(source_);
  // The stretch that changes, as the timeline shows it: the clip plays the file from its start at 0.
  std::string stretch;
  {
    struct stat was {};
    ASSERT_EQ(::stat(copy.c_str(), &was), 0);
    const std::uint64_t changed_at = static_cast<std::uint64_t>(was.st_size) / 2 / 8 * 8;
    const std::uint64_t data_at = slurp(copy).substr(0, 4096).find("data") + 8;
    const std::uint64_t first = (changed_at - data_at) / 8 / 4096 * 4096;
    const auto shown = [&](std::uint64_t frame) {
      return engine_.session().format_position(static_cast<std::int64_t>(frame),
                                               davud_time::format::TimeFormat::MinSecs);
    };
    stretch = "0.1 s (on the timeline from " + shown(first) + " to " + shown(first + 4096) + ")";
    std::fstream file(copy, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(changed_at));  // a stretch in the middle
    file.write(std::string(16, '\x3f').data(), 16);
    file.close();
    const timespec times[] = {was.st_atim, was.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, copy.c_str(), times, 0), 0);
  }
  const std::string on_disk = slurp(copy);
  EXPECT_FALSE(io::trusted_audio::as_written(*audio())) << "found as the audio is read for use";
  const auto told = engine_.repair_damaged_audio();
  const std::vector<std::string> later = told_once_made_again(engine_, told);
  ASSERT_EQ(later.size(), 1u) << ::testing::PrintToString(later);
  EXPECT_NE(later[0].find("tone.wav is gone): " + stretch +
                          " of it play as silence in one channel or more in the mix and in a bounce, and a save keeps "
                          "Audio Files/tone.wav as it is on disk"),
            std::string::npos)
      << later[0];
  std::vector<std::string> notes;
  ASSERT_TRUE(io::session::save_session(engine_, project, io::AutosavedCopies::Take, &notes));
  ASSERT_EQ(notes.size(), 1u) << ::testing::PrintToString(notes);
  EXPECT_TRUE(notes[0].starts_with("Audio Files/tone.wav is damaged on disk")) << notes[0];
  EXPECT_NE(notes[0].find(", and " + stretch + " of it play as silence"), std::string::npos) << notes[0];
  EXPECT_EQ(engine_.session().sources.front().path, "Audio Files/tone.wav");
  EXPECT_TRUE(slurp(copy) == on_disk) << "the user's file as it is on disk";
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(copy.parent_path())) left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"tone.wav"}) << "no file named by nothing";
}

// Where the audio left silent with no copy holding it is heard: the status
// line and the save's note say how long and which stretches, on the
// timeline as the clips that play it lie there (moved, trimmed, stretched,
// copied), or in the file where no clip plays them; a silence shorter than
// a tenth of a second is said as it is, not as nothing.
TEST(DamageTold, TheSilenceLeftIsNamedWhereTheTimelinePlaysIt) {
  using davud_model::clip::Clip;
  using Run = io::decoded_store::FrameRun;
  constexpr std::uint32_t kRate = 48'000;
  const davud_model::SourceId source{1};
  const auto clip = [&](std::int64_t offset, std::int64_t start, std::int64_t length, double stretch = 1.0) {
    Clip one = Clip::audio(davud_model::ClipId{1}, "a", source, offset, start, length);
    one.stretch = stretch;
    return one;
  };
  const Run one_stretch{49'152, 4'096};  // 1.024 s to 1.109 s of the file
  struct Case {
    const char* what;
    std::vector<Clip> clips;
    std::vector<Run> runs;
    std::string said;
  };
  const Case cases[] = {
      {"a clip at the start, the whole file", {clip(0, 0, 3 * kRate)}, {one_stretch},
       "0.1 s (on the timeline from 0:01.024 to 0:01.109)"},
      {"moved to a minute, trimmed at its start", {clip(kRate / 2, 60 * kRate, 2 * kRate)}, {one_stretch},
       "0.1 s (on the timeline from 1:00.524 to 1:00.609)"},
      {"trimmed into the stretch", {clip(50'000, 0, kRate)}, {one_stretch},
       "0.1 s (on the timeline from 0:00.000 to 0:00.067)"},
      {"played twice, the copies in either order",
       {clip(0, 10 * kRate, 3 * kRate), clip(0, 0, 3 * kRate)},
       {one_stretch},
       "0.1 s (on the timeline from 0:01.024 to 0:01.109, from 0:11.024 to 0:11.109)"},
      {"stretched to twice its length", {clip(0, 0, 6 * kRate, 2.0)}, {one_stretch},
       "0.1 s (on the timeline from 0:02.048 to 0:02.218)"},
      {"played by no clip", {clip(0, 0, kRate)}, {one_stretch},
       "0.1 s (of the file from 0:01.024 to 0:01.109, which no clip on the timeline plays)"},
      {"no clip at all", {}, {one_stretch},
       "0.1 s (of the file from 0:01.024 to 0:01.109, which no clip on the timeline plays)"},
      {"many stretches, summed up", {clip(0, 0, 3 * kRate)},
       {{0, 4'096}, {8'192, 4'096}, {16'384, 4'096}, {24'576, 4'096}, {32'768, 8'192}},
       "0.5 s (on the timeline in 5 stretches from 0:00.000 to 0:00.853)"},
      {"shorter than a twentieth of a second", {clip(0, 0, 3 * kRate)}, {{143'900, 100}},
       "0.0021 s (on the timeline from 0:02.997 to 0:03.000)"},
  };
  const fs::path copy = "/song/Audio Files/a.wav";
  davud_audio_io::AudioBuffer three_seconds;
  three_seconds.sample_rate = kRate;
  three_seconds.channels.assign(2, std::vector<float>(3 * kRate));
  const auto kept = std::make_shared<const davud_model::source::SourceAudio>(std::move(three_seconds));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::uint64_t frames = 0;
    for (const Run& run : c.runs) frames += run.frames;
    const io::damaged::Damaged found{nullptr, "a", copy, {copy}, {}, c.clips};
    const io::trusted_audio::Remade remade{
        kept, io::trusted_audio::MadeFrom::WhatWasWhole, copy, frames, "a.wav is gone", false, true, c.runs};
    const std::string told = io::damaged::made_again_text(found, remade);
    EXPECT_NE(told.find("(a.wav is gone): " + c.said + " of it play as silence in one channel or more in the mix"),
              std::string::npos)
        << told;
    const std::string noted = io::damaged::kept_on_disk_text(copy, frames, c.runs, kRate, c.clips);
    EXPECT_NE(noted.find(", and " + c.said + " of it play as silence"), std::string::npos) << noted;
  }
}

// A project's own file damaged (cut short or to nothing while the program
// was closed, found at the open; one sample changed with the file's time put
// back, found when it is read) is read again from the file the project says
// it was imported from, while that still holds the imported audio: its
// length and time as then, the project's check of it as the audio's, and
// every stretch read from it passing. The save then holds the imported
// audio, every sample. Otherwise the user is told why the original no
// longer holds it, and what is whole is kept.
TEST_F(DamagedAudio, AProjectsDamagedFileIsReadAgainFromWhereItWasImportedWhileThatHoldsIt) {
  enum class Damage { CutShortWhileClosed, CutToNothingWhileClosed, OneSampleTimePutBack };
  enum class Original { AsImported, Touched, Gone, RewrittenSameSizeAndTime, CheckOfOtherAudio, NotKept };
  struct Case {
    const char* what;
    Damage damage;
    Original original;
    const char* told;  // in what the user is told once it is made again
    int channels = 2;
  };
  const char* const read_again = "and was read again from tone.wav, the file it was imported from: it is whole";
  const char* const own_copy =
      "(it was read from the project's own copy Audio Files/tone.wav, which is what changed, "
      "and no other copy of its audio is left";
  const Case cases[] = {
      {"cut short, the original as imported", Damage::CutShortWhileClosed, Original::AsImported, read_again},
      {"cut to nothing, the original as imported", Damage::CutToNothingWhileClosed, Original::AsImported, read_again},
      {"one sample changed, its time put back, the original as imported", Damage::OneSampleTimePutBack,
       Original::AsImported, read_again},
      {"cut short, the original touched", Damage::CutShortWhileClosed, Original::Touched,
       ": tone.wav changed since it was imported)"},
      {"cut short, the original gone", Damage::CutShortWhileClosed, Original::Gone, ": tone.wav is gone)"},
      {"one sample changed, the original gone", Damage::OneSampleTimePutBack, Original::Gone, ": tone.wav is gone)"},
      {"cut short, the original rewritten with its size and time put back", Damage::CutShortWhileClosed,
       Original::RewrittenSameSizeAndTime, ": tone.wav no longer holds the audio it was imported with)"},
      {"cut short, the project's check of the original of other audio", Damage::CutShortWhileClosed,
       Original::CheckOfOtherAudio, ": tone.wav no longer holds the audio it was imported with)"},
      {"cut short, a project written before the original was kept", Damage::CutShortWhileClosed, Original::NotKept,
       "no other copy of its audio is left)"},
      {"mono, one sample changed, the original as imported", Damage::OneSampleTimePutBack, Original::AsImported,
       read_again, 1},
      {"mono, cut short, the project's check of the original of other audio", Damage::CutShortWhileClosed,
       Original::CheckOfOtherAudio, ": tone.wav no longer holds the audio it was imported with)", 1},
  };
  const std::string stereo_bytes = slurp(source_);
  const auto imported_time = fs::last_write_time(source_);
  const fs::path mono = dir_ / "mono.wav";
  ASSERT_EQ(std::system(("sox '" + source_.string() + "' -c 1 '" + mono.string() + "' remix 1").c_str()), 0);
  const std::string mono_bytes = slurp(mono);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string& imported_bytes = c.channels == 1 ? mono_bytes : stereo_bytes;
    spit(source_, imported_bytes);
    fs::last_write_time(source_, imported_time);
    const fs::path project = dir_ / ("from the original " + std::to_string(&c - cases)) / "Kept.kelx";
    const fs::path copy = project.parent_path() / "Audio Files" / "tone.wav";
    davud_audio_io::AudioBuffer imported;
    {
      davud_engine::Engine first;
      ASSERT_TRUE(first.execute("file.import_audio", {{"path", source_.string()}, {"new_tracks", true}}));
      imported = first.session().pool.get(first.session().sources.front().id)->copy();
      ASSERT_TRUE(io::session::save_session(first, project));
    }
    auto text = nlohmann::json::parse(slurp(project));
    auto& kept = text["sources"][0];
    ASSERT_TRUE(kept.contains("imported_from")) << kept.dump();
    EXPECT_EQ(kept["imported_from"]["path"], source_.string());
    EXPECT_NE(kept["imported_from"].value("check", std::uint64_t{0}), 0u) << "a check of what was read is kept";
    if (c.original == Original::NotKept) kept.erase("imported_from");
    if (c.original == Original::CheckOfOtherAudio) kept["imported_from"]["check"] = 12345;
    spit(project, text.dump(2));

    switch (c.damage) {
      case Damage::CutShortWhileClosed:
        fs::resize_file(copy, fs::file_size(copy) / 2);
        break;
      case Damage::CutToNothingWhileClosed:
        fs::resize_file(copy, 0);
        break;
      case Damage::OneSampleTimePutBack: {
        const auto time = fs::last_write_time(copy);
        std::fstream file(copy, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(-4 * 50'001, std::ios::end);
        file.write("\x3f\x3f\x3f\x3f", 4);
        file.close();
        fs::last_write_time(copy, time);
        break;
      }
    }
    switch (c.original) {
      case Original::Touched:
        fs::last_write_time(source_, imported_time + std::chrono::seconds(2));
        break;
      case Original::Gone:
        fs::remove(source_);
        break;
      case Original::RewrittenSameSizeAndTime: {
        const fs::path other = dir_ / "other.wav";
        const std::string make = "sox -n -r 48000 -c " + std::to_string(c.channels) + " -b 16 '" + other.string() +
                                 "' synth 3 square 220 vol -12dB";
        ASSERT_EQ(std::system(make.c_str()), 0);
        ASSERT_EQ(fs::file_size(other), imported_bytes.size());
        spit(source_, slurp(other));
        fs::last_write_time(source_, imported_time);
        break;
      }
      default:
        break;
    }

    davud_engine::Engine reopened;
    auto opened = io::session::open_session(reopened, project);
    ASSERT_TRUE(opened) << opened.error().display();
    const auto audio = reopened.session().pool.get(reopened.session().sources.front().id);
    ASSERT_TRUE(audio);
    // Found when read to be played or written, where nothing told the open.
    if (!audio->damaged()) {
      EXPECT_FALSE(audio->integrity()->verify_all());
    }
    ASSERT_TRUE(audio->damaged());
    const auto told = reopened.repair_damaged_audio();
    ASSERT_EQ(told.texts.size(), 1u);
    const std::vector<std::string> later = told_once_made_again(reopened, told);
    ASSERT_EQ(later.size(), 1u) << "told once what became of it";
    EXPECT_NE(later[0].find(c.told), std::string::npos) << later[0];
    if (c.told != read_again) {
      EXPECT_NE(later[0].find(own_copy), std::string::npos) << later[0];
      EXPECT_NE(later[0].find("play as silence"), std::string::npos) << later[0];
    }

    const fs::path own = project.parent_path() / reopened.session().sources.front().path;
    const std::string on_disk = slurp(own);
    ASSERT_TRUE(io::session::save_session(reopened, project));
    const fs::path saved = project.parent_path() / reopened.session().sources.front().path;
    if (c.told != read_again) {
      // No copy holds it: the save keeps the user's file as it is on disk, and names it.
      EXPECT_EQ(saved, own);
      EXPECT_TRUE(slurp(saved) == on_disk) << "the user's file as it is on disk";
      continue;
    }
    const std::string samples = samples_of(saved);
    const std::size_t width = imported.channels.size();
    ASSERT_EQ(width, static_cast<std::size_t>(c.channels));
    ASSERT_EQ(samples.size(), imported.frames() * width * sizeof(float)) << "the whole length is saved";
    const auto* interleaved = reinterpret_cast<const float*>(samples.data());
    std::uint64_t differ = 0;
    for (std::uint64_t frame = 0; frame < imported.frames(); ++frame) {
      for (std::size_t ch = 0; ch < width; ++ch)
        differ += interleaved[frame * width + ch] != imported.channels[ch][frame];
    }
    {
      EXPECT_EQ(differ, 0u) << "the imported audio, every sample";
      davud_engine::Engine saved_once;
      ASSERT_TRUE(io::session::open_session(saved_once, project));
      const auto again = saved_once.session().pool.get(saved_once.session().sources.front().id);
      ASSERT_TRUE(again);
      EXPECT_TRUE(again->integrity() == nullptr || again->integrity()->verify_all()) << "saved whole";
      EXPECT_TRUE(saved_once.session().sources.front().imported_from.has_value()) << "still kept";
    }
  }
  spit(source_, stereo_bytes);
}

// A project put back together with its files from elsewhere (another
// version, its file of another length than the program indexed) is that
// version, taken as it is: nothing is damaged and nothing told.
TEST_F(DamagedAudio, AProjectPutBackWithItsFilesOfAnotherVersionOpensAsItIs) {
  const fs::path project = dir_ / "put back" / "Back.kelx";
  ASSERT_TRUE(io::session::save_session(engine_, project));
  ASSERT_TRUE(engine_.execute("session.new", nlohmann::json::object()));
  const fs::path copy = project.parent_path() / "Audio Files" / "tone.wav";
  fs::remove(copy);
  const std::string make = "sox -n -r 48000 -c 2 -e floating-point -b 32 '" + copy.string() + "' synth 2 square 220";
  ASSERT_EQ(std::system(make.c_str()), 0);
  auto text = nlohmann::json::parse(slurp(project));
  text["sources"][0]["frames"] = 96'000;
  spit(project, text.dump(2));

  davud_engine::Engine reopened;
  auto opened = io::session::open_session(reopened, project);
  ASSERT_TRUE(opened) << opened.error().display();
  const auto audio = reopened.session().pool.get(reopened.session().sources.front().id);
  ASSERT_TRUE(audio);
  EXPECT_EQ(audio->frames(), 96'000u);
  EXPECT_FALSE(audio->damaged());
  EXPECT_TRUE(reopened.repair_damaged_audio().texts.empty());
}

// Caches of many tracks cut at once are made again a few at a time, never a
// decode for every track together; each is told and made again in the end.
TEST_F(DamagedAudio, ManyDamagedAtOnceAreMadeAgainAFewAtATime) {
  constexpr int kFiles = 6;
  ASSERT_TRUE(engine_.execute("session.new", nlohmann::json::object()));
  for (int i = 0; i < kFiles; ++i) {
    const fs::path file = dir_ / ("many " + std::to_string(i) + ".wav");
    const std::string make = "sox -n -r 48000 -c 2 -b 16 '" + file.string() + "' synth 1 sine " +
                             std::to_string(300 + 100 * i) + " vol -12dB";
    ASSERT_EQ(std::system(make.c_str()), 0);
    ASSERT_TRUE(engine_.execute("file.import_audio", {{"path", file.string()}, {"new_tracks", true}}));
    ASSERT_NO_FATAL_FAILURE(cut_to_frames(*engine_.session().pool.get(engine_.session().sources.back().id), 0));
  }
  for (const auto& source : engine_.session().sources) {
    volatile double sink = sum_of(*engine_.session().pool.get(source.id));
    (void)sink;
  }
  ASSERT_EQ(io::damaged::find(engine_.session()).size(), static_cast<std::size_t>(kFiles));
  auto told = engine_.repair_damaged_audio();
  EXPECT_EQ(told.texts.size(), 4u) << "found, and being made again: four at a time";
  std::size_t whole = 0;
  for (int step = 0; step < 6000 && (told.under_way || !io::damaged::find(engine_.session()).empty()); ++step) {
    ::usleep(5'000);
    told = engine_.repair_damaged_audio();
    for (const std::string& text : told.texts) whole += text.ends_with("it is whole") ? 1 : 0;
  }
  EXPECT_EQ(whole, static_cast<std::size_t>(kFiles));
  EXPECT_TRUE(io::damaged::find(engine_.session()).empty());
}

// Putting a damaged cache aside removes it inside the cache folder opened as
// the program's own: with another user's link put in that folder's place,
// nothing where the link leads is removed; in the user's own folder the cache
// goes, and so it does behind the user's own link.
TEST_F(DamagedAudio, PuttingACacheAsideRemovesNothingWhereAnotherUsersLinkLeads) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  const fs::path folder = *io::decoded_store::folder();
  const std::string name = davud_audio_io::decoded_cache::file_name(source_, 48'000);
  ASSERT_TRUE(fs::is_regular_file(folder / name));
  struct Case {
    const char* what;
    uid_t link_owner;  // 0: no link, the folder itself
    bool removed;
  };
  const Case cases[] = {{"the folder itself", 0, true}, {"the user's own link", ::geteuid(), true},
                        {"another user's link", 65534, false}};
  const fs::path kept = dir_ / "the folder itself";
  fs::rename(folder, kept);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path lure = dir_ / (std::string("lure of ") + c.what);
    fs::create_directories(lure);
    std::ofstream(lure / name) << "a file of the same name";
    if (c.link_owner == 0) {
      fs::rename(kept, folder);
      std::ofstream(folder / name) << "a cache";
    } else {
      fs::create_directory_symlink(lure, folder);
      ASSERT_EQ(::lchown(folder.c_str(), c.link_owner, c.link_owner), 0);
    }
    const fs::path where = c.link_owner == 0 ? folder / name : lure / name;
    io::decoded_store::mark_damaged(source_, 48'000);
    EXPECT_EQ(fs::exists(where), !c.removed);
    if (c.link_owner == 0) {
      fs::rename(folder, kept);
    } else {
      fs::remove(folder);
    }
  }
  fs::rename(kept, folder);
}

}  // namespace damaged_audio_test
