// Audio is read in place from its float copy: the import writes the float
// WAV a save would write (and its index) once, the save links that very file
// into the project instead of writing it again, and the project's file is
// then read in place itself. A copy changed after the save
// is still checked as it is read, and made again only from a copy known to
// hold it, never from the changed file.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "davud/audio-io/decoded_cache.h"
#include "davud/audio-io/float_wav_index.h"
#include "davud/engine/autosave/autosaver.h"
#include "davud/engine/io/damaged_audio.h"
#include "davud/engine/engine.h"
#include "davud/engine/io/decoded_store.h"
#include "davud/engine/io/import.h"
#include "davud/engine/io/save.h"
#include "davud/engine/io/session_open.h"
#include "davud/engine/io/trusted_audio.h"
#include "davud/fault-pages/fault_pages.h"
#include "davud/model/integrity.h"
#include "davud/model/source.h"
#include "../io_files_fixture.h"
#include "page_cache.h"

namespace read_in_place_test {

using namespace io_files_test;
namespace io = davud_engine::io;
namespace cache = davud_audio_io::decoded_cache;

// What this process wrote to disk so far (pages it dirtied), by the kernel's count.
std::uint64_t bytes_written_so_far() {
  std::ifstream counts("/proc/self/io");
  for (std::string line; std::getline(counts, line);) {
    if (line.starts_with("write_bytes:")) return std::stoull(line.substr(12));
  }
  return 0;
}

std::uint64_t inode_of(const fs::path& file) {
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Flips a bit of the file's byte at `at` and puts its modification time back:
// all a failing disk or a careless program would leave but the change time.
void rot_keeping_times(const fs::path& file, off_t at) {
  struct stat was {};
  ASSERT_EQ(::stat(file.c_str(), &was), 0);
  const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  unsigned char byte = 0;
  ASSERT_EQ(::pread(fd, &byte, 1, at), 1);
  byte ^= 0x04;
  ASSERT_EQ(::pwrite(fd, &byte, 1, at), 1);
  const timespec times[] = {was.st_atim, was.st_mtim};
  ASSERT_EQ(::futimens(fd, times), 0);
  ::close(fd);
}

class ReadInPlace : public ProjectDir {
 protected:
  void SetUp() override {
    ProjectDir::SetUp();
    ASSERT_TRUE(davud_fault_pages::install());
    io::decoded_store::set_process_folder(fs::path(DAVUD_TEST_TMP) / "read_in_place_caches");
    ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
    source_ = dir_ / "voice.wav";
    tone(source_, "sine 440");
    ASSERT_TRUE(engine_.execute("session.new", nlohmann::json::object()));
    ASSERT_TRUE(engine_.execute("file.import_audio", {{"path", source_.string()}, {"new_tracks", true}}));
    ASSERT_EQ(engine_.session().sources.size(), 1u);
  }

  // Four seconds of mono 24-bit audio.
  void tone(const fs::path& file, const std::string& synth) {
    const std::string make = "sox -n -r 48000 -c 1 -b 24 '" + file.string() + "' synth 4 " + synth + " vol -12dB";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
  }

  davud_model::source::SharedAudio audio() const {
    return engine_.session().pool.get(engine_.session().sources.front().id);
  }
  static fs::path index_of(const fs::path& file) {
    return *io::decoded_store::folder() / cache::file_name(file, 48'000);
  }
  static fs::path copy_beside(const fs::path& index) { return fs::path(index).replace_extension(".wav"); }

  // The samples of `file` as floats, by sox.
  std::string samples_of(const fs::path& file) {
    const fs::path raw = dir_ / (file.filename().string() + ".f32");
    const std::string convert = "sox '" + file.string() + "' -t raw -e floating-point -b 32 '" + raw.string() + "'";
    EXPECT_EQ(std::system(convert.c_str()), 0) << convert;
    return slurp(raw);
  }

  fs::path save() {
    const fs::path project = dir_ / "project" / "Voice.kelx";
    auto saved = io::session::save_session(engine_, project, io::AutosavedCopies::Take);
    EXPECT_TRUE(saved.has_value()) << (saved ? "" : saved.error().display());
    return project.parent_path() / "Audio Files" / "voice.wav";
  }

  fs::path source_;
  davud_engine::Engine engine_;
};

TEST_F(ReadInPlace, TheImportsFloatCopyIsTheCacheTheSaveLinksInAndTheProjectReadsInPlace) {
  const fs::path index = index_of(source_);
  const fs::path copy = copy_beside(index);
  ASSERT_TRUE(audio()->mapped());
  EXPECT_EQ(audio()->integrity()->mapped_from().inode, inode_of(copy)) << "read from the float copy";
  EXPECT_EQ(samples_of(copy), samples_of(source_)) << "the copy holds the audio";
  // One copy of the samples: the index beside it holds the overview (a sixth
  // of the samples' bytes) and the checks.
  std::uintmax_t cached = 0;
  for (const auto& entry : fs::directory_iterator(index.parent_path())) {
    if (entry.path().stem() == index.stem()) cached += entry.file_size();
  }
  EXPECT_LT(cached, fs::file_size(copy) + fs::file_size(copy) / 4);

  const std::uint64_t before = bytes_written_so_far();
  const fs::path saved = save();
  const std::uint64_t wrote = bytes_written_so_far() - before;
  ASSERT_TRUE(fs::exists(saved));
  EXPECT_LT(wrote, fs::file_size(saved) / 4) << "the samples are not written again";
  EXPECT_EQ(inode_of(saved), audio()->integrity()->mapped_from().inode) << "the project holds the very copy";
  EXPECT_EQ(samples_of(saved), samples_of(source_));
  EXPECT_FALSE(fs::exists(copy)) << "the cache folder's name of it is gone once the project holds it";
  EXPECT_FALSE(fs::exists(index));
  EXPECT_TRUE(fs::exists(index_of(saved))) << "the index went over to the project's file";
  EXPECT_EQ(io::decoded_store::unchanged_since_cached(saved, 48'000), std::optional<bool>(true));

  // Opened again, the project's file is read in place, nothing written.
  const std::uint64_t opening = bytes_written_so_far();
  io::session::DecodeCache opened_files;
  auto opened = io::session::decode_file(opened_files, saved, 48'000);
  ASSERT_TRUE(opened.has_value() && *opened) << (opened ? "" : opened.error());
  EXPECT_EQ((*opened)->integrity()->mapped_from().inode, inode_of(saved));
  EXPECT_LT(bytes_written_so_far() - opening, 1u << 16);
  EXPECT_TRUE(io::trusted_audio::as_written(**opened));

  // Imported, the same file is copied: imported audio outlives what is done to the file later.
  auto imported = io::import::decode_import(saved, 48'000);
  ASSERT_TRUE(imported.has_value());
  EXPECT_NE(imported->audio->integrity()->mapped_from().inode, inode_of(saved));
  EXPECT_EQ(imported->audio->copy().channels, (*opened)->copy().channels);
}

// A saved project's audio that its index holds is read ahead of the
// project's open without a sample decoded or written; a file that would have
// to be read whole for an index is left to the open, and then nothing is
// read ahead.
TEST_F(ReadInPlace, AProjectsIndexedAudioIsReadAheadAndAFileWithoutAnIndexIsLeftToTheOpen) {
  const fs::path saved = save();
  const fs::path project = saved.parent_path().parent_path() / "Voice.kelx";
  const std::uint64_t before = bytes_written_so_far();
  auto ahead = io::session::kept_ahead(project);
  ASSERT_TRUE(ahead.has_value());
  ASSERT_EQ(ahead->outcomes.size(), 1u);
  const auto& kept = ahead->outcomes.begin()->second;
  ASSERT_TRUE(kept.has_value() && *kept);
  EXPECT_EQ((*kept)->integrity()->mapped_from().inode, inode_of(saved)) << "read in place";
  EXPECT_LT(bytes_written_so_far() - before, 1u << 16);

  ahead.reset();
  ASSERT_TRUE(fs::remove(index_of(saved)));
  EXPECT_FALSE(io::session::kept_ahead(project).has_value());
  EXPECT_FALSE(fs::exists(index_of(saved))) << "nothing is indexed ahead";
  EXPECT_FALSE(io::session::kept_ahead(dir_ / "Nothing.kelx").has_value());
}

// A save that fails once it has taken the float copy in (here the project
// file cannot be written) leaves that copy to the next save, which links it
// as the first would have: it does not write the samples again, and so needs
// no more room on the disk than the failed one did.
TEST_F(ReadInPlace, ASaveThatFailsLeavesTheFloatCopyForTheNextSaveToLink) {
  const fs::path copy = copy_beside(index_of(source_));
  const fs::path project = dir_ / "project" / "Voice.kelx";
  fs::create_directories(dir_ / "project" / "Voice.kelx.tmp" / "blocker");
  auto failed = io::session::save_session(engine_, project, io::AutosavedCopies::Take);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(inode_of(copy), audio()->integrity()->mapped_from().inode) << "the copy stays where it was";

  fs::remove_all(dir_ / "project" / "Voice.kelx.tmp");
  const std::uint64_t before = bytes_written_so_far();
  const fs::path saved = save();
  const std::uint64_t wrote = bytes_written_so_far() - before;
  ASSERT_TRUE(fs::exists(saved));
  EXPECT_LT(wrote, fs::file_size(saved) / 4) << "the samples are not written again";
  EXPECT_EQ(inode_of(saved), audio()->integrity()->mapped_from().inode) << "the project holds the very copy";
  EXPECT_EQ(samples_of(saved), samples_of(source_));
}

// Audio found changed on disk and made whole again in the open session: read
// in place from the project's own file, which another program wrote to, the
// project on disk no longer holds it, so the document is unsaved until a save
// writes it again (a quit asks; the autosave keeps the whole audio). Read
// from a float copy of its own (one the save did not take in, as when the
// cache folder was emptied before it), beside a project file that still
// holds it, the document stays as clean as it was.
TEST_F(ReadInPlace, AudioMadeWholeAgainIsUnsavedOnlyWhenTheProjectsOwnFileChanged) {
  const fs::path duo = dir_ / "duo.wav";
  ASSERT_EQ(std::system(("sox -n -r 48000 -c 2 -b 24 '" + duo.string() + "' synth 4 sine 330 vol -12dB").c_str()), 0);
  ASSERT_TRUE(engine_.execute("file.import_audio", {{"path", duo.string()}, {"new_tracks", true}}));
  ASSERT_EQ(engine_.session().sources.size(), 2u);
  const fs::path aside = dir_ / "duo aside.wav";
  ASSERT_NO_FATAL_FAILURE(keep_float_copy_aside(*engine_.session().pool.get(engine_.session().sources[1].id), aside));
  const fs::path saved = save();
  ASSERT_FALSE(engine_.is_dirty());
  struct Case {
    const char* name;
    std::size_t source;
    bool unsaved;
  };
  for (const Case c : {Case{"the float copy of its own of stereo audio changed", 1, false},
                       Case{"the project's file read in place changed", 0, true}}) {
    SCOPED_TRACE(c.name);
    const auto held = engine_.session().pool.get(engine_.session().sources[c.source].id);
    ASSERT_TRUE(held && held->integrity() != nullptr);
    const fs::path copy = dir_ / "project" / engine_.session().sources[c.source].path;
    // The file the audio is read from: the project's for the mono source, its own for the stereo one.
    const fs::path names[] = {copy, aside};
    const SampleSpot spot = where_lies(*held, 48'000, 0, names);
    ASSERT_FALSE(spot.file.empty());
    EXPECT_EQ(spot.file == copy, c.unsaved);
    // One bit a second in, turned as a failing disk turns it: the file's
    // times as they were (a file whose times moved is a new version of it).
    const int fd = ::open(spot.file.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    struct stat was {};
    ASSERT_EQ(::fstat(fd, &was), 0);
    unsigned char byte = 0;
    ASSERT_EQ(::pread(fd, &byte, 1, static_cast<off_t>(spot.at)), 1);
    byte ^= 0x04;
    ASSERT_EQ(::pwrite(fd, &byte, 1, static_cast<off_t>(spot.at)), 1);
    const timespec times[] = {was.st_atim, was.st_mtim};
    ASSERT_EQ(::futimens(fd, times), 0);
    ::close(fd);
    ASSERT_FALSE(io::trusted_audio::as_written(*held));
    const fs::path named[] = {copy};
    auto remade = io::trusted_audio::remake(*held, named);
    ASSERT_TRUE(remade.has_value()) << remade.error();
    ASSERT_TRUE(remade->whole());
    engine_.audio_made_again(io::damaged::Damaged{held, "take", copy, {copy}}, *remade);
    EXPECT_EQ(engine_.is_dirty(), c.unsaved);
  }
  // The save writes the project's copy again and leaves the document clean.
  std::vector<std::string> notes;
  auto again = io::session::save_session(engine_, dir_ / "project" / "Voice.kelx", io::AutosavedCopies::Take, &notes);
  ASSERT_TRUE(again.has_value()) << again.error().display();
  EXPECT_EQ(notes.size(), 1u);
  EXPECT_FALSE(engine_.is_dirty());
  EXPECT_EQ(samples_of(dir_ / "project" / engine_.session().sources[0].path), samples_of(source_));
  // The true audio takes the place of the damaged file: no file of the project's is left named by nothing.
  EXPECT_EQ(engine_.session().sources[0].path, "Audio Files/voice.wav");
  for (const auto& entry : fs::directory_iterator(dir_ / "project" / "Audio Files")) {
    const std::string name = "Audio Files/" + entry.path().filename().string();
    EXPECT_TRUE(std::ranges::any_of(engine_.session().sources, [&](const auto& one) { return one.path == name; }))
        << name << " is named by nothing";
  }
}

// The project's file linked in from the cache gets the mode the user's
// umask gives every other file the save writes, as the project file has,
// but for others' leave to write it: the audio goes on being read from it
// in place. The cache folder keeps nothing others may read, and no name
// outside it is left to a file of its own.
TEST_F(ReadInPlace, TheLinkedFileTakesTheModeOfTheProjectsOtherFiles) {
  const struct {
    mode_t umask;
    mode_t linked;
  } cases[] = {{022, 0644}, {002, 0644}, {077, 0600}, {027, 0640}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.umask);
    SetUp();
    const fs::path copy = copy_beside(index_of(source_));
    ASSERT_EQ(fs::status(copy).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
        << "the cache's own copy is private";
    const mode_t before = ::umask(c.umask);
    const fs::path saved = save();
    ::umask(before);
    struct stat file {};
    struct stat project {};
    ASSERT_EQ(::stat(saved.c_str(), &file), 0);
    ASSERT_EQ(::stat((dir_ / "project" / "Voice.kelx").c_str(), &project), 0);
    EXPECT_EQ(project.st_mode & 07777, 0666 & ~c.umask);
    EXPECT_EQ(file.st_mode & 07777, c.linked);
    EXPECT_EQ(file.st_nlink, 1u) << "no other name of the file is left";
    EXPECT_EQ(audio()->integrity()->mapped_from().inode, inode_of(saved)) << "what plays is read from it in place";
    for (const auto& entry : fs::directory_iterator(*io::decoded_store::folder())) {
      struct stat cached {};
      ASSERT_EQ(::lstat(entry.path().c_str(), &cached), 0);
      if (S_ISREG(cached.st_mode)) {
        EXPECT_EQ(cached.st_mode & 077, 0u) << entry.path();
      }
    }
  }
}

// The autosave names the very float copy the audio is read from, a link of
// it, and a save after it still takes that file alone into the project.
TEST_F(ReadInPlace, TheAutosaveLinksTheFloatCopyInsteadOfWritingIt) {
  const fs::path copy = copy_beside(index_of(source_));
  auto autosave = davud_engine::autosave::Autosave::create(dir_ / "autosaves", "Voice");
  ASSERT_TRUE(autosave.has_value());
  const std::uint64_t before = bytes_written_so_far();
  ASSERT_TRUE(autosave->write(engine_.session(), std::nullopt, std::nullopt).has_value());
  EXPECT_LT(bytes_written_so_far() - before, fs::file_size(copy) / 4) << "the samples are not written again";
  std::vector<fs::path> autosaved;
  for (const auto& entry : fs::directory_iterator(autosave->dir() / "Audio Files")) autosaved.push_back(entry.path());
  ASSERT_EQ(autosaved.size(), 1u);
  EXPECT_EQ(inode_of(autosaved[0]), inode_of(copy));

  const fs::path saved = save();
  EXPECT_EQ(inode_of(saved), inode_of(autosaved[0])) << "one file, under the project's name";
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_EQ(samples_of(saved), samples_of(source_));
}

// Saved again with nothing written to the project's file since, the save
// finds it unchanged, however often: also once the autosave that linked it
// has let its own name of the file go (which the file system counts as a
// change of the file's status, not of its bytes). A bit written into it with
// its times put back, which moves its status the same way, is still found
// and the audio written again, also once a pass that read the audio for use
// met the change first and its index went with it.
TEST_F(ReadInPlace, ASaveAfterASaveFindsTheProjectsFileChangedOnlyWhereItWas) {
  enum class Change { None, BitWithTimesPutBack, FoundChangedAsPlayed };
  struct Case {
    const char* name;
    Change change;
    int saves;
    bool changed;
  };
  for (const Case c : {Case{"nothing written to it", Change::None, 2, false},
                       Case{"a bit written, the times put back", Change::BitWithTimesPutBack, 1, true},
                       Case{"a bit written, found as it played", Change::FoundChangedAsPlayed, 1, true}}) {
    SCOPED_TRACE(c.name);
    SetUp();
    auto autosave = davud_engine::autosave::Autosave::create(dir_ / "autosaves", "Voice");
    ASSERT_TRUE(autosave.has_value());
    ASSERT_TRUE(autosave->write(engine_.session(), std::nullopt, std::nullopt).has_value());
    const fs::path saved = save();
    const std::uint64_t inode = inode_of(saved);
    // The autosave goes once the save left the document clean.
    autosave->close(false);
    if (c.change != Change::None) {
      struct stat was {};
      ASSERT_EQ(::stat(saved.c_str(), &was), 0);
      const fs::path names[] = {saved};
      const auto at = static_cast<off_t>(where_lies(*audio(), 48'000, 0, names).at);
      const int fd = ::open(saved.c_str(), O_RDWR);
      ASSERT_GE(fd, 0);
      unsigned char byte = 0;
      ASSERT_EQ(::pread(fd, &byte, 1, at), 1);
      byte ^= 0x04;
      ASSERT_EQ(::pwrite(fd, &byte, 1, at), 1);
      const timespec times[] = {was.st_atim, was.st_mtim};
      ASSERT_EQ(::futimens(fd, times), 0);
      ::close(fd);
    }
    if (c.change == Change::FoundChangedAsPlayed) {
      // As a pass that reads the audio for use meets the change: the audio
      // damaged, the file's index gone with what it recorded.
      EXPECT_FALSE(io::trusted_audio::as_written(*audio()));
      io::decoded_store::mark_damaged(saved, 48'000);
      ASSERT_EQ(io::decoded_store::unchanged_since_cached(saved, 48'000), std::nullopt);
    }
    for (int save = 0; save < c.saves; ++save) {
      std::vector<std::string> notes;
      auto again =
          io::session::save_session(engine_, dir_ / "project" / "Voice.kelx", io::AutosavedCopies::Take, &notes);
      ASSERT_TRUE(again.has_value()) << again.error().display();
      if (!c.changed) {
        EXPECT_TRUE(notes.empty()) << notes.front();
        EXPECT_EQ(*again, 0u) << "no audio written again";
        EXPECT_EQ(inode_of(saved), inode) << "the same file, read in place";
        EXPECT_EQ(io::decoded_store::unchanged_since_cached(saved, 48'000), std::optional<bool>(true));
      } else {
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_NE(notes[0].find("changed on disk since it was read"), std::string::npos) << notes[0];
        EXPECT_EQ(engine_.session().sources.front().path, "Audio Files/voice.wav")
            << "the audio written again takes the changed file's place and name";
        EXPECT_NE(inode_of(saved), inode) << "a file written anew";
        EXPECT_EQ(samples_of(saved), samples_of(source_));
      }
    }
  }
}

// The project's file changed in place after the save (one bit, or cut
// short), or the index beside it cut: the audio read in place fails its
// check and is made again from the file it was imported from while that is
// as imported; once that changed too, only what is still whole is kept, a
// changed stretch silent. Never from the changed file. The save sees the
// project's file changed (and writes the audio again) only where it did.
TEST_F(ReadInPlace, AProjectFileChangedAfterTheSaveIsMadeAgainOnlyFromACopyThatHoldsIt) {
  constexpr std::uint64_t kChangedFrame = 48'000;
  constexpr std::uint64_t kStretch = davud_model::source::Integrity::kStretch;
  enum class Change { BitOfTheFile, FileCutToHalf, IndexCut };
  struct Case {
    const char* name;
    Change change;
    bool rewrite_source;
    io::trusted_audio::MadeFrom made_from;
    std::uint64_t silent;
    std::optional<bool> file_unchanged;
  };
  using io::trusted_audio::MadeFrom;
  const Case cases[] = {
      {"one bit, the source as imported", Change::BitOfTheFile, false, MadeFrom::Source, 0, false},
      {"one bit, the source rewritten", Change::BitOfTheFile, true, MadeFrom::WhatWasWhole, kStretch, false},
      {"the file cut, the source as imported", Change::FileCutToHalf, false, MadeFrom::Source, 0, false},
      {"the index cut, the source rewritten", Change::IndexCut, true, MadeFrom::WhatWasWhole, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    const std::string imported = samples_of(source_);
    const fs::path saved = save();
    const auto held = audio();
    ASSERT_EQ(inode_of(saved), held->integrity()->mapped_from().inode);
    if (c.rewrite_source) tone(source_, "square 300");
    if (c.change == Change::BitOfTheFile) {
      // One bit of a sample a second in, turned as a failing disk turns it:
      // the file's times as they were (a file whose times moved is a new version).
      const fs::path names[] = {saved};
      const auto at = static_cast<off_t>(where_lies(*held, kChangedFrame, 0, names).at);
      const int fd = ::open(saved.c_str(), O_RDWR);
      ASSERT_GE(fd, 0);
      struct stat was {};
      ASSERT_EQ(::fstat(fd, &was), 0);
      unsigned char byte = 0;
      ASSERT_EQ(::pread(fd, &byte, 1, at), 1);
      byte ^= 0x04;
      ASSERT_EQ(::pwrite(fd, &byte, 1, at), 1);
      const timespec times[] = {was.st_atim, was.st_mtim};
      ASSERT_EQ(::futimens(fd, times), 0);
      ::close(fd);
    } else if (c.change == Change::FileCutToHalf) {
      fs::resize_file(saved, fs::file_size(saved) / 2);
    } else {
      fs::resize_file(index_of(saved), 300);
    }
    EXPECT_FALSE(io::trusted_audio::as_written(*held)) << "the change is found as the audio is read";
    const fs::path named[] = {saved};
    auto remade = io::trusted_audio::remake(*held, named);
    ASSERT_TRUE(remade.has_value()) << remade.error();
    EXPECT_EQ(remade->from, c.made_from);
    EXPECT_NE(remade->audio->integrity()->mapped_from().inode, inode_of(saved)) << "not the changed file";
    EXPECT_EQ(remade->silent_frames, c.silent);
    const davud_audio_io::AudioBuffer made = remade->audio->copy();
    const std::string got(reinterpret_cast<const char*>(made.channels[0].data()), made.channels[0].size() * 4);
    ASSERT_EQ(got.size(), imported.size());
    EXPECT_EQ(io::decoded_store::unchanged_since_cached(saved, 48'000), c.file_unchanged);
    if (c.silent == 0) {
      EXPECT_TRUE(got == imported) << "the audio as imported";
      continue;
    }
    // The stretch that changed is silence, the rest as imported.
    const std::size_t silent = kChangedFrame / kStretch * kStretch;
    EXPECT_EQ(got.substr(0, silent * 4), imported.substr(0, silent * 4));
    EXPECT_EQ(got.substr((silent + kStretch) * 4), imported.substr((silent + kStretch) * 4));
    EXPECT_EQ(got.substr(silent * 4, kStretch * 4), std::string(kStretch * 4, '\0'));
  }
}

// The project's file read in place rots (one bit) while its stamp stays as
// indexed, as on a failing disk: the change is found as the audio is read
// and the audio made again from the file it was imported from, and the next
// save writes the project's copy again, under a temporary and a new name,
// and says so; with the source gone the project still holds the audio
// whole. An index cut beside a whole file is found the same way, but the
// save keeps the file, which still holds the audio.
TEST_F(ReadInPlace, AProjectFileThatRotsWithItsStampUnchangedIsWrittenAgainBySave) {
  const std::string said = "Audio Files/voice.wav changed on disk since it was read: the project's audio was written again";
  struct Case {
    const char* name;
    bool rot;  // the file's bit, else the index cut
    std::uint64_t written;
    const char* named;
  };
  const Case cases[] = {
      {"the file rots", true, 1, "Audio Files/voice.wav"},
      {"the index is cut", false, 0, "Audio Files/voice.wav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    const std::string imported = samples_of(source_);
    const fs::path saved = save();
    const auto held = audio();
    ASSERT_EQ(inode_of(saved), held->integrity()->mapped_from().inode);
    if (c.rot) {
      struct stat was {};
      ASSERT_EQ(::stat(saved.c_str(), &was), 0);
      const fs::path names[] = {saved};
      const auto at = static_cast<off_t>(where_lies(*held, 48'000, 0, names).at);
      const int fd = ::open(saved.c_str(), O_RDWR);
      ASSERT_GE(fd, 0);
      unsigned char byte = 0;
      ASSERT_EQ(::pread(fd, &byte, 1, at), 1);
      byte ^= 0x04;
      ASSERT_EQ(::pwrite(fd, &byte, 1, at), 1);
      const timespec times[2] = {was.st_atim, was.st_mtim};
      ASSERT_EQ(::futimens(fd, times), 0);
      ::close(fd);
      // Only the change time a program cannot set back tells; the index is
      // stamped with it, as though the bytes changed under the file system.
      ASSERT_TRUE(davud_audio_io::float_wav_index::follow(index_of(saved), index_of(saved), saved));
      ASSERT_EQ(io::decoded_store::unchanged_since_cached(saved, 48'000), std::optional<bool>(true));
    } else {
      fs::resize_file(index_of(saved), 300);
    }
    ASSERT_FALSE(io::trusted_audio::as_written(*held)) << "the change is found as the audio is read";
    const fs::path named[] = {saved};
    auto remade = io::trusted_audio::remake(*held, named);
    ASSERT_TRUE(remade.has_value()) << remade.error();
    ASSERT_EQ(remade->from, io::trusted_audio::MadeFrom::Source);
    engine_.audio_made_again(io::damaged::Damaged{held, "voice", saved, {saved}}, *remade);

    engine_.session_mut().comments = "changed";
    std::vector<std::string> notes;
    auto again = io::session::save_session(engine_, dir_ / "project" / "Voice.kelx", io::AutosavedCopies::Take, &notes);
    ASSERT_TRUE(again.has_value()) << again.error().display();
    EXPECT_EQ(*again, c.written);
    EXPECT_EQ(notes, c.rot ? std::vector<std::string>{said} : std::vector<std::string>{});
    ASSERT_EQ(engine_.session().sources.front().path, c.named);
    const fs::path kept = dir_ / "project" / c.named;
    for (const auto& entry : fs::directory_iterator(kept.parent_path())) {
      EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << "a temporary left: " << entry.path();
    }
    fs::remove(source_);
    EXPECT_TRUE(samples_of(kept) == imported) << "the project holds the audio whole without its source";
  }
}

// The float copy the import has just written is linked as it is: nothing has
// touched it since it was written from the very samples its checks were
// made of, so the save reads none of it back (its pages, gone from the page
// cache, stay gone). A copy made before this import (another process's, say)
// is read and checked whole as it is taken, and one that changed since is
// not taken: either way the project holds the audio imported, never the
// change.
TEST_F(ReadInPlace, ASaveReadsAFloatCopyOnlyWhereItMayHaveChangedSinceItWasChecked) {
  enum class Before { Nothing, ImportedAgain, RotThenImportedAgain, RotAfterTheImport };
  struct Case {
    const char* name;
    Before before;
    bool linked;  // the project holds the very copy
    bool read;    // the save read the copy whole
  };
  const Case cases[] = {
      {"just written by the import", Before::Nothing, true, false},
      {"made by an earlier import", Before::ImportedAgain, true, true},
      {"made by an earlier import, rotted since, times put back", Before::RotThenImportedAgain, false, true},
      {"just written, rotted since, times put back", Before::RotAfterTheImport, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    const std::string imported = samples_of(source_);
    const fs::path copy = copy_beside(index_of(source_));
    const off_t sample = static_cast<off_t>(where_lies(*audio(), 48'000, 0).at);
    if (c.before == Before::ImportedAgain || c.before == Before::RotThenImportedAgain) {
      if (c.before == Before::RotThenImportedAgain) rot_keeping_times(copy, sample);
      ASSERT_TRUE(engine_.execute("session.new", nlohmann::json::object()));
      ASSERT_TRUE(engine_.execute("file.import_audio", {{"path", source_.string()}, {"new_tracks", true}}));
      ASSERT_EQ(audio()->integrity()->mapped_from().inode, inode_of(copy)) << "the copy of before is read in place";
    }
    if (c.before == Before::RotAfterTheImport) rot_keeping_times(copy, sample);
    const std::uint64_t copy_inode = inode_of(copy);
    audio()->let_go(0, audio()->frames());
    ASSERT_TRUE(davud_testing::drop_from_page_cache(copy));
    if (davud_testing::resident_pages(copy).most()) GTEST_SKIP() << "this file system keeps its files' pages in memory";

    const fs::path saved = save();
    ASSERT_TRUE(fs::exists(saved));
    EXPECT_EQ(inode_of(saved) == copy_inode, c.linked);
    if (c.linked) {
      // The header and the end of the file may be read to index it; the samples are not.
      const davud_testing::ResidentPages after = davud_testing::resident_pages(saved);
      EXPECT_EQ(after.most(), c.read) << after.pages << " of " << after.of << " pages read back";
    }
    EXPECT_TRUE(samples_of(saved) == imported) << "the project holds the audio imported";
  }
}

}  // namespace read_in_place_test
