// The decoded-audio caches of the real program, driven through its control
// server: importing a file makes its float copy and index in the user's
// cache folder (the fixture's XDG_CACHE_HOME), a save takes the copy into
// the project, an open of the saved project takes its index as it is, a
// changed source or a damaged cache is made again, and a cache folder that
// cannot be written leaves the audio in memory with a warning in the
// status line.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <atomic>
#include <fstream>
#include <iostream>
#include <iterator>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "davud/audio-io/decoded_cache.h"
#include "davud/audio-io/float_wav_index.h"
#include "other_user.h"
#include "page_cache.h"
#include "program_fixture.h"

namespace decoded_cache_program_test {

using program_test::call;
using program_test::json;
using program_test::ui;
namespace fs = std::filesystem;

static std::vector<char> bytes_of(const fs::path& path);
static std::vector<char> samples_of(const fs::path& file);
static std::size_t silenced(const std::vector<char>& written, const std::vector<char>& truth, float quiet = 0);

class DecodedCacheProgram : public program_test::LiveProgram {
 protected:
  fs::path home() const { return dir_ / "home"; }
  fs::path caches() const { return dir_ / "cache" / "DAVUD FREE" / "Decoded Audio"; }
  // A tone of `seconds` at `hz` and `db` in `channels` (the same in each),
  // written by sox. Its import writes a float copy, the channels interleaved,
  // whose samples the tests that change audio on disk find by its header.
  void tone(const fs::path& path, int seconds, int hz, int db = -12, int channels = 2) {
    ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
    const std::string make = "/usr/bin/sox -n -r 48000 -c " + std::to_string(channels) + " -b 16 '" + path.string() +
                             "' synth " + std::to_string(seconds) + " sine " + std::to_string(hz) + " vol " +
                             std::to_string(db) + "dB";
    ASSERT_EQ(std::system(make.c_str()), 0);
  }
  // The names in the cache folder that end in `extension`: ".wav" the float
  // copies an import makes, whose samples are read in place; ".pcm" their
  // indexes (and those of a project's own files), and planar caches.
  std::vector<std::string> named(const std::string& extension) const {
    std::vector<std::string> out;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(caches(), error)) {
      if (entry.path().extension() == extension) out.push_back(entry.path().filename().string());
    }
    std::ranges::sort(out);
    return out;
  }
  std::vector<std::string> float_copies() const { return named(".wav"); }
  std::vector<std::string> indexes() const { return named(".pcm"); }
  // The byte of the float WAV `wav` where the sample of `channel` in frame
  // `frame` lies: the frames interleaved after the header.
  static std::uint64_t sample_at(const fs::path& wav, std::uint64_t frame, std::size_t channel) {
    std::ifstream in(wav, std::ios::binary);
    std::vector<std::byte> head(65536);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    const auto layout = davud_audio_io::float_wav_index::layout_of(head, fs::file_size(wav));
    EXPECT_TRUE(layout.has_value()) << wav << ": " << (layout ? std::string() : layout.error());
    if (!layout) return 0;
    return layout->data_at + (frame * layout->channels + channel) * sizeof(float);
  }
  // Writes `bytes` of `value` over `file` from byte `at` in place, as another
  // program would; 0 bytes flips one bit there.
  static void change(const fs::path& file, std::uint64_t at, std::size_t bytes, char value = 0) {
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(out.is_open()) << file;
    out.seekg(static_cast<std::streamoff>(at));
    char byte = 0;
    out.get(byte);
    out.seekp(static_cast<std::streamoff>(at));
    if (bytes == 0) {
      out.put(static_cast<char>(byte ^ 0x04));
    } else {
      const std::vector<char> over(bytes, value);
      out.write(over.data(), static_cast<std::streamsize>(over.size()));
    }
    ASSERT_TRUE(out.good()) << file;
  }
  // The same change with the file's times set back after it, as a failing
  // disk changes bytes: nothing but the bytes tells that the file changed.
  static void rot(const fs::path& file, std::uint64_t at, std::size_t bytes, char value = 0) {
    struct stat was {};
    ASSERT_EQ(::stat(file.c_str(), &was), 0) << file;
    ASSERT_NO_FATAL_FAILURE(change(file, at, bytes, value));
    const timespec times[2] = {was.st_atim, was.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
  }
  // The samples planted in the audio a project plays: 4096 frames of both
  // channels, a second in.
  static constexpr std::uint64_t kPlantedFrame = 48'000;
  fs::path planted() const { return dir_ / "planted.wav"; }
  inline static const std::vector<char> kPlanted = std::vector<char>(4096 * 2 * 4, 0x3f);

  // A project of one 4 s stereo tone, saved, whose copy in "Audio Files"
  // (which its audio is read from in place) then has samples written over
  // where no time moves, played from the start in a program with audio
  // (whose settings are `settings`): opened again in a program started
  // afresh (`reopened`), or in the session that imported it, which knows the
  // file the audio was imported from.
  void play_with_planted_samples(const std::string& settings = "{}", bool reopened = true) {
    launch({.audio = !reopened, .settings = reopened ? "{}" : settings});
    const fs::path source = home() / "tone.wav";
    tone(source, 4, 440, -30);
    const fs::path project = home() / "Played.kelx";
    ask({call("session.new", {{"name", "Played"}})});
    ask({call("file.import_audio", {{"path", source.string()}, {"new_tracks", true}}),
         call("session.save_as", {{"path", project.string()}})});
    if (reopened) stop();
    ASSERT_TRUE(float_copies().empty()) << "the project's copy is the one copy of the audio";
    const fs::path copy = home() / "Audio Files" / "tone.wav";
    ASSERT_NO_FATAL_FAILURE(rot(copy, sample_at(copy, kPlantedFrame, 0), kPlanted.size(), kPlanted.front()));
    // A name of the test's own keeps the planted file, and so its inode, whatever becomes of its other names.
    fs::create_hard_link(copy, planted());
    if (reopened) {
      launch({.audio = true, .settings = settings});
      ask({call("session.open", {{"path", project.string()}})});
    }
    ask({call("transport.play", {{"from", 0}})});
  }

  std::map<std::string, ino_t> caches_now() const {
    std::map<std::string, ino_t> out;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(caches(), error)) {
      struct stat st {};
      if (::stat(entry.path().c_str(), &st) == 0) out[entry.path().filename().string()] = st.st_ino;
    }
    return out;
  }
  // The names whose file is new or written again since `before`.
  static std::vector<std::string> changed(const std::map<std::string, ino_t>& before,
                                          const std::map<std::string, ino_t>& after) {
    std::vector<std::string> out;
    for (const auto& [name, inode] : after) {
      if (auto was = before.find(name); was == before.end() || was->second != inode) out.push_back(name);
    }
    return out;
  }
  json clips() { return result(ui("session.inspect", {{"detail", "full"}})); }
  // The program's private memory now: what the kernel cannot drop (anonymous and shared pages).
  static std::uint64_t private_bytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::uint64_t total = 0;
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("RssAnon:") || line.starts_with("RssShmem:")) {
        total += std::stoull(line.substr(line.find(':') + 1)) * 1024;
      }
    }
    return total;
  }
  static bool all_loaded(const json& list) {
    return std::all_of(list.begin(), list.end(), [](const json& one) { return one.value("loaded", false); });
  }
  // How far the program's private memory rose above where it was while `work` ran
  // and until all of `sources` are loaded.
  std::uint64_t rise_while(const std::function<void()>& work, std::size_t count) {
    const pid_t pid = program_pid();
    // The window's first frames (its drawing buffers) are made before the measure starts.
    for (int i = 0; i < 10; ++i) {
      (void)status();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const std::uint64_t before = private_bytes(pid);
    std::atomic<bool> done{false};
    std::atomic<std::uint64_t> peak{before};
    std::thread sampler([&] {
      while (!done.load()) {
        peak.store(std::max(peak.load(), private_bytes(pid)));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    work();
    json sources = clips().value("sources", json::array());
    for (int i = 0; i < 600 && (sources.size() < count || !all_loaded(sources)); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      sources = clips().value("sources", json::array());
    }
    done.store(true);
    sampler.join();
    EXPECT_EQ(sources.size(), count);
    EXPECT_TRUE(all_loaded(sources)) << sources.dump();
    return peak.load() - before;
  }
  pid_t program_pid() {
    const auto pid = program_test::program_in_group(program_->pid());
    EXPECT_TRUE(pid.has_value());
    return pid.value_or(0);
  }
  // The mapped files of the program whose name starts with `prefix`, as /proc lists them.
  static std::vector<std::string> mapped_files(pid_t pid, const std::string& prefix) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::vector<std::string> out;
    for (std::string line; std::getline(maps, line);) {
      const auto at = line.find('/');
      if (at != std::string::npos && line.compare(at, prefix.size(), prefix) == 0) out.push_back(line.substr(at));
    }
    return out;
  }
  // Whether the program `of` maps the file `file`, found by its inode: a
  // copy linked into a project was mapped under its name in the cache
  // folder, which the kernel still shows.
  static bool maps_inode(pid_t of, const fs::path& file) {
    std::ifstream maps("/proc/" + std::to_string(of) + "/maps");
    const std::string inode = " " + std::to_string(stat_of(file).st_ino) + " ";
    for (std::string line; std::getline(maps, line);) {
      if (line.find(inode) != std::string::npos && line.find('/') != std::string::npos) return true;
    }
    return false;
  }
  std::string status() { return result(ui("ui.inspect")).value("status", std::string()); }
  static struct stat stat_of(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
  }
  static mode_t mode_of(const fs::path& path) { return stat_of(path).st_mode & 07777; }
  // The disk space the caches take, as the folder's trimming counts it.
  std::uint64_t cache_bytes() const {
    std::uint64_t total = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(caches(), error)) {
      struct stat st {};
      if (::lstat(entry.path().c_str(), &st) == 0) total += std::uint64_t(st.st_blocks) * 512;
    }
    return total;
  }
  // The largest sample of a sound file, by sox.
  static double peak_of(const fs::path& file) {
    FILE* pipe = ::popen(("/usr/bin/sox '" + file.string() + "' -n stat 2>&1").c_str(), "r");
    std::string text;
    char buffer[512];
    while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
    if (pipe != nullptr) ::pclose(pipe);
    const auto at = text.find("Maximum amplitude:");
    EXPECT_NE(at, std::string::npos) << text;
    return at == std::string::npos ? -1.0 : std::stod(text.substr(at + 18));
  }
  // The name of the one cache made since `before`.
  std::string made_since(const std::map<std::string, ino_t>& before) const {
    const auto names = changed(before, caches_now());
    EXPECT_EQ(names.size(), 1u);
    return names.empty() ? std::string() : names.front();
  }
};

TEST_F(DecodedCacheProgram, MadeOnceReusedAndMadeAgainWhenItNoLongerFits) {
  launch({.settings = "{}"});
  const fs::path source = home() / "tone.wav";
  const fs::path project = home() / "Cached.kelx";
  tone(source, 2, 440);
  ask({call("session.new", {{"name", "Cached"}}),
       call("file.import_audio", {{"path", source.string()}, {"new_tracks", true}})});
  const auto imported = caches_now();
  ASSERT_EQ(float_copies().size(), 1u) << "the import makes the float copy its audio is read from";
  ASSERT_EQ(imported.size(), 2u) << "and the index beside it";
  // The header, then 2 s of floats, the channels interleaved.
  const std::uintmax_t whole = fs::file_size(caches() / float_copies().front());
  EXPECT_GE(whole, 96'000u * 2 * 4);

  // Saving takes that float copy into the project as its copy, and its index
  // over to the copy's name: the project's file is the one copy.
  ask({call("session.save_as", {{"path", project.string()}})});
  const auto saved = caches_now();
  EXPECT_TRUE(float_copies().empty()) << ::testing::PrintToString(saved);
  ASSERT_EQ(indexes().size(), 1u);
  ASSERT_EQ(saved.size(), 1u);
  std::vector<fs::path> copies;
  for (const auto& entry : fs::directory_iterator(home() / "Audio Files")) copies.push_back(entry.path());
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(fs::file_size(copies[0]), whole);

  const auto open_again = [&] {
    ask({call("session.close"), call("session.open", {{"path", project.string()}})});
    return caches_now();
  };
  const auto reopened = open_again();
  EXPECT_EQ(reopened, saved) << "an unchanged file takes its cache as it is";

  tone(copies[0], 2, 660);  // the same length written again, as 16-bit samples
  const auto after_change = open_again();
  const auto rewritten = changed(reopened, after_change);
  // No longer a float WAV, the file is read through a float copy of its own again.
  ASSERT_EQ(rewritten.size(), 2u) << "a changed file makes its cache again";
  EXPECT_EQ(after_change.size(), 2u);
  ASSERT_EQ(float_copies().size(), 1u);
  std::map<std::string, std::uintmax_t> remade;
  for (const std::string& name : rewritten) remade[name] = fs::file_size(caches() / name);

  fs::resize_file(caches() / indexes().front(), 5000);
  const auto after_damage = open_again();
  EXPECT_EQ(changed(after_change, after_damage), rewritten) << "a damaged cache is made again";
  for (const auto& [name, size] : remade) EXPECT_EQ(fs::file_size(caches() / name), size) << name;
  EXPECT_EQ(after_damage.size(), 2u) << "no temporary is left beside the caches";
  EXPECT_EQ(status().find("kept in memory"), std::string::npos) << status();
}

// A Save As of audio just imported links its float copy into the project
// without reading it back, however long ago its pages left the page cache:
// nothing has touched the copy since the import wrote it. A copy an earlier
// program made (found again by this program's import of the same file) is
// read whole and checked as the save takes it. Either way the project holds
// the file's audio.
TEST_F(DecodedCacheProgram, ASaveAsReadsBackOnlyAFloatCopyThisProgramDidNotJustWrite) {
  struct Case {
    const char* name;
    bool made_earlier;
  };
  const Case cases[] = {{"just imported", false}, {"made by an earlier program", true}};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    fs::remove_all(caches());
    const fs::path folder = home() / ("Case " + std::to_string(i));
    fs::create_directories(folder);
    const fs::path source = folder / "long.wav";
    tone(source, 20, 440, -20);
    const json import = call("file.import_audio", {{"path", source.string()}, {"new_tracks", true}});
    if (c.made_earlier) {
      launch({.settings = "{}"});
      ask({call("session.new", {{"name", "Earlier"}}), import});
      stop();
    }
    launch({.settings = "{}"});
    ask({call("session.new", {{"name", "Long"}}), import});
    ASSERT_EQ(float_copies().size(), 1u);
    const fs::path copy = caches() / float_copies().front();
    const ino_t inode = stat_of(copy).st_ino;
    ASSERT_TRUE(davud_testing::drop_from_page_cache(copy));
    if (davud_testing::resident_pages(copy).most()) GTEST_SKIP() << "this file system keeps its files' pages in memory";

    const fs::path project = folder / "Saved" / "Long.kelx";
    fs::create_directories(project.parent_path());
    ask({call("session.save_as", {{"path", project.string()}})});
    const fs::path saved = project.parent_path() / "Audio Files" / "long.wav";
    ASSERT_EQ(stat_of(saved).st_ino, inode) << "the project holds the very copy";
    const davud_testing::ResidentPages after = davud_testing::resident_pages(saved);
    EXPECT_EQ(after.most(), c.made_earlier) << after.pages << " of " << after.of << " pages read back";
    EXPECT_EQ(samples_of(saved), samples_of(source));
    stop();
  }
}

// The user of a German interface reads it in German, the file, the folder and
// the system's reason as they are.
TEST_F(DecodedCacheProgram, FolderThatCannotBeWrittenKeepsTheAudioInMemoryAndSaysSo) {
  // A file where the cache folder's parent should be: nothing can be made below it.
  const fs::path blocked = dir_ / "not-a-folder";
  std::ofstream(blocked) << "x";
  launch({.settings = R"({"language": "de"})", .env = {{"XDG_CACHE_HOME", blocked.string()}}});
  const fs::path source = home() / "tone.wav";
  tone(source, 1, 440);
  const json imported = result(call("file.import_audio", {{"path", source.string()}, {"new_tracks", true}}));
  EXPECT_EQ(imported.value("imported", json::array()).size(), 1u) << imported.dump();
  // The warning shows in the status line from the next frame on.
  std::string now;
  for (int i = 0; i < 50 && now.find("kept in memory") == std::string::npos; ++i) {
    now = status();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_NE(now.find("tone.wav"), std::string::npos) << now;
  EXPECT_NE(now.find("kept in memory"), std::string::npos) << now;
  // The control server reports the engine's English; the status line says it in German.
  const std::string folder = (blocked / "DAVUD FREE" / "Decoded Audio").string();
  const std::string told = "The decoded audio of tone.wav is kept in memory: " + folder + " cannot take its cache (";
  ASSERT_TRUE(now.starts_with(told)) << now;
  const std::string why = now.substr(told.size());
  const std::string said = "Die dekodierten Audiodaten von tone.wav werden im Arbeitsspeicher gehalten: Der Ordner " +
                           folder + " kann ihren Cache nicht aufnehmen (" + why;
  json line = inspected()["status_line"];
  for (int i = 0; i < 50 && line != said; ++i) line = inspected()["status_line"];
  EXPECT_EQ(line, said);
  // Audio the program renders stays in memory as well, and loaded.
  const json tracks = clips().value("tracks", json::array());
  const auto holding = std::find_if(tracks.begin(), tracks.end(), [](const json& track) {
    return !track.value("clips", json::array()).empty();
  });
  ASSERT_NE(holding, tracks.end()) << tracks.dump();
  ask({call("track.commit", {{"tracks", json::array({holding->value("id", 0)})}})});
  const json sources = clips().value("sources", json::array());
  ASSERT_EQ(sources.size(), 2u) << sources.dump();
  for (const json& one : sources) EXPECT_TRUE(one.value("loaded", false)) << one.dump();
  // Nothing is lost: the project saves and its audio bounces in full.
  const fs::path bounce = home() / "mix.wav";
  ask({call("session.save_as", {{"path", (home() / "Memory.kelx").string()}}),
       call("file.bounce_mix", {{"path", bounce.string()}})});
  ASSERT_TRUE(fs::exists(bounce));
  EXPECT_GT(fs::file_size(bounce), 48'000u * 2u);
}

TEST_F(DecodedCacheProgram, ImportAutosaveSaveAndAFirstOpenKeepPrivateMemoryFarUnderTheDecodedAudio) {
  launch({.settings = "{}"});
  constexpr int kFiles = 4;
  constexpr int kSeconds = 150;
  std::vector<std::string> paths;
  for (int i = 0; i < kFiles; ++i) {
    const fs::path path = home() / ("long" + std::to_string(i) + ".wav");
    const std::string make = "/usr/bin/sox -n -r 48000 -c 2 -b 16 '" + path.string() + "' synth " +
                             std::to_string(kSeconds) + " sine " + std::to_string(220 + 110 * i) + " vol -12dB";
    ASSERT_EQ(std::system(make.c_str()), 0);
    paths.push_back(path.string());
  }
  // Decoded whole, the files alone would take this much private memory.
  const std::uint64_t decoded = std::uint64_t{kFiles} * kSeconds * 48'000 * 2 * sizeof(float);
  // Decoded whole in memory it rose by about twice the decoded audio; block by block by
  // about a quarter of it (overviews being built, the window, the threads).
  const std::uint64_t bound = decoded / 2;

  const fs::path project = home() / "Long.kelx";
  // The project has no folder yet: the autosave that follows the import writes every file into
  // the autosave folder, from the mapped audio, block by block.
  const auto autosaved = [&] {
    std::size_t count = 0;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(dir_ / "cfg" / "Autosave", error)) {
      count += entry.path().extension() == ".wav" ? 1 : 0;
    }
    return count;
  };
  const std::uint64_t imported = rise_while([&] {
    ask({call("session.new", {{"name", "Long"}}), call("file.import_audio", {{"paths", paths}, {"new_tracks", true}})});
    for (int i = 0; i < 300 && autosaved() < kFiles; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }, kFiles);
  EXPECT_EQ(autosaved(), static_cast<std::size_t>(kFiles));
  EXPECT_LT(imported, decoded / 4) << "importing and autosaving, private memory rose by " << imported / 1048576
                                   << " MiB while " << decoded / 1048576 << " MiB were imported";
  // The save writes a copy of every file into the project's folder: from the mapped audio, block by block.
  const std::uint64_t saved =
      rise_while([&] { ask({call("session.save_as", {{"path", project.string()}})}); }, kFiles);
  EXPECT_LT(saved, decoded / 4) << "saving, private memory rose by " << saved / 1048576 << " MiB while "
                                << decoded / 1048576 << " MiB were written";
  stop();
  fs::remove_all(caches());

  // A fresh process opens the project with nothing decoded before.
  launch({.settings = "{}"});
  const std::uint64_t opened =
      rise_while([&] { ask({call("session.open", {{"path", project.string()}})}); }, kFiles);
  EXPECT_LT(opened, bound) << "opening, private memory rose by " << opened / 1048576 << " MiB while "
                           << decoded / 1048576 << " MiB were decoded";
  EXPECT_EQ(caches_now().size(), static_cast<std::size_t>(kFiles)) << "every file's cache is made";
}

TEST_F(DecodedCacheProgram, ImportingLongCompressedFilesKeepsPrivateMemoryFarUnderTheDecodedAudio) {
  ASSERT_EQ(std::system("command -v sox >/dev/null && command -v ffmpeg >/dev/null"), 0) << "sox and ffmpeg are needed";
  struct Case {
    std::string file;
    std::string make;  // the command that writes it, "%s" for the path
  };
  // Ten minutes of stereo, the MP3 at 44.1 kHz so that it is converted on the way in.
  const std::string tones = " synth 600 sine 220 sine 330 vol -12dB";
  const std::vector<Case> cases = {
      {"long.flac", "/usr/bin/sox -n -r 48000 -c 2 -b 16 '%s'" + tones},
      {"long.mp3", "/usr/bin/sox -n -r 44100 -c 2 -b 16 -t wav -" + tones +
                       " | ffmpeg -v error -nostdin -y -i - -c:a libmp3lame -b:a 128k '%s'"},
  };
  // Decoded whole, one file alone would take this much private memory.
  const std::uint64_t decoded = std::uint64_t{600} * 48'000 * 2 * sizeof(float);
  for (const Case& c : cases) {
    const fs::path path = home() / c.file;
    fs::create_directories(home());
    std::string make = c.make;
    make.replace(make.find("%s"), 2, path.string());
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    // A fresh process each time, so that no memory freed by the one before is taken again.
    launch({.settings = "{}"});
    ask({call("session.new", {{"name", "Long"}})});
    const std::uint64_t imported = rise_while(
        [&] { ask({call("file.import_audio", {{"path", path.string()}, {"new_tracks", true}})}); }, 1);
    // Decoded whole first, the import rose by 300-460 MiB; block by block it
    // rises about as a plain WAV's does (the window, the threads, the overview).
    EXPECT_LT(imported, decoded / 2) << c.file << ": importing, private memory rose by " << imported / 1048576
                                     << " MiB while " << decoded / 1048576 << " MiB were decoded";
    const json sources = clips().value("sources", json::array());
    ASSERT_EQ(sources.size(), 1u) << sources.dump();
    EXPECT_NEAR(sources[0].value("frames", 0.0), 600.0 * 48'000, 48'000) << c.file << ": " << sources.dump();
    EXPECT_EQ(float_copies().size(), 1u) << c.file << ": its float copy is made";
    EXPECT_EQ(indexes().size(), 1u) << c.file << ": and its index";
    stop();
    fs::remove_all(caches());
  }
}

TEST_F(DecodedCacheProgram, RenderedAudioIsMappedFromTheCacheFolder) {
  launch({.settings = "{}"});
  const fs::path source = home() / "tone.wav";
  tone(source, 2, 440);
  ask({call("session.new", {{"name", "Rendered"}}),
       call("file.import_audio", {{"path", source.string()}, {"new_tracks", true}})});
  const json tracks = clips().value("tracks", json::array());
  const auto holding = std::find_if(tracks.begin(), tracks.end(), [](const json& track) {
    return !track.value("clips", json::array()).empty();
  });
  ASSERT_NE(holding, tracks.end()) << tracks.dump();
  const json committed = result(call("track.commit", {{"tracks", json::array({holding->value("id", 0)})}}));
  ASSERT_FALSE(committed.value("tracks", json::array()).empty()) << committed.dump();
  const json sources = clips().value("sources", json::array());
  ASSERT_EQ(sources.size(), 2u) << sources.dump();
  for (const json& one : sources) EXPECT_TRUE(one.value("loaded", false)) << one.dump();
  // The rendered audio is read from a cache that no longer has a name.
  const auto rendered = mapped_files(program_pid(), caches().string() + "/rendered-");
  ASSERT_FALSE(rendered.empty()) << "the rendered source is mapped from the cache folder";
  EXPECT_NE(rendered.front().find("(deleted)"), std::string::npos) << rendered.front();
  EXPECT_EQ(float_copies().size(), 1u) << "only the imported file's float copy stays in the folder";
  EXPECT_EQ(caches_now().size(), 2u) << "beside its index";
}

TEST_F(DecodedCacheProgram, CachesArePrivateWhateverTheUmaskAndNoOneElsesCacheIsUsed) {
  // Under a umask of 000 every folder and file would be open to all.
  const mode_t was = ::umask(0);
  launch({.settings = "{}"});
  ::umask(was);
  const fs::path loud = home() / "loud.wav";
  const fs::path quiet = home() / "quiet.wav";
  const fs::path project = home() / "Private.kelx";
  tone(loud, 2, 440, -30);
  tone(quiet, 2, 330, -30);
  ask({call("session.new", {{"name", "Private"}})});
  // The float copy an import makes, and its index beside it.
  const auto import_one = [&](const fs::path& file) {
    const auto before = caches_now();
    ask({call("file.import_audio", {{"path", file.string()}, {"new_tracks", true}})});
    auto made = changed(before, caches_now());
    std::ranges::sort(made);
    EXPECT_EQ(made.size(), 2u) << ::testing::PrintToString(made);
    EXPECT_TRUE(made.size() == 2 && fs::path(made[0]).stem() == fs::path(made[1]).stem() &&
                fs::path(made[1]).extension() == ".wav")
        << ::testing::PrintToString(made);
    return made.size() == 2 ? std::pair{made[1], made[0]} : std::pair<std::string, std::string>{};
  };
  const auto [loud_wav, loud_index] = import_one(loud);
  const auto [quiet_wav, quiet_index] = import_one(quiet);
  ASSERT_FALSE(loud_wav.empty() || quiet_wav.empty());
  const ino_t loud_samples = caches_now().at(loud_wav);
  const ino_t quiet_samples = caches_now().at(quiet_wav);
  auto before = caches_now();
  ask({call("session.save_as", {{"path", project.string()}})});
  const fs::path loud_copy = home() / "Audio Files" / "loud.wav";
  const fs::path quiet_copy = home() / "Audio Files" / "quiet.wav";
  const std::string loud_copy_index = davud_audio_io::decoded_cache::file_name(loud_copy, 48'000);
  const std::string quiet_copy_index = davud_audio_io::decoded_cache::file_name(quiet_copy, 48'000);
  std::vector<std::string> indexed{loud_copy_index, quiet_copy_index};
  std::ranges::sort(indexed);
  EXPECT_EQ(changed(before, caches_now()), indexed) << "the saved copies' indexes";
  EXPECT_TRUE(float_copies().empty()) << "the project's copies are the import's float copies";
  // Each saved copy is the very float copy of the file it was made from.
  EXPECT_EQ(stat_of(loud_copy).st_ino, loud_samples);
  EXPECT_EQ(stat_of(quiet_copy).st_ino, quiet_samples);
  EXPECT_EQ(mode_of(caches()), 0700u);
  EXPECT_EQ(mode_of(caches().parent_path()), 0700u);
  for (const auto& [name, inode] : caches_now()) EXPECT_EQ(mode_of(caches() / name), 0600u) << name;
  // What is read in place is the project's file, which no one else may write.
  for (const fs::path& copy : {loud_copy, quiet_copy}) EXPECT_EQ(mode_of(copy) & 022, 0u) << copy;
  stop();

  // As an older version under that umask left them: folders open to all, and
  // then another user's float copy and index planted under the names of a
  // file's (whose samples are far louder than the file's, indexed as made
  // from that very file), one of the user's indexes that anyone may write,
  // and one that anyone may read.
  fs::permissions(caches(), fs::perms::all);
  fs::permissions(caches().parent_path(), fs::perms::all);
  {
    // The project's copy, its samples written over.
    const fs::path planted = caches() / loud_wav;
    fs::copy_file(loud_copy, planted);
    {
      std::fstream file(planted, std::ios::in | std::ios::out | std::ios::binary);
      file.seekp(static_cast<std::streamoff>(sample_at(planted, 0, 0)));
      const std::vector<float> samples(96'000 * 2, 0.9f);
      file.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 4));
    }
    const auto stamp = davud_audio_io::decoded_cache::stamp_of(loud);
    ASSERT_TRUE(stamp.has_value());
    const auto indexed_planted = davud_audio_io::float_wav_index::make(caches() / loud_index, planted, *stamp, 48'000);
    ASSERT_TRUE(indexed_planted) << indexed_planted.error();
    ASSERT_TRUE(davud_audio_io::float_wav_index::open(caches() / loud_index, planted, *stamp, 48'000))
        << "as the program would take them but for their owner";
    for (const std::string& name : {loud_wav, loud_index}) {
      ASSERT_EQ(::chown((caches() / name).c_str(), other_user::kNobody, other_user::kNobody), 0) << name;
    }
  }
  const auto readable = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
  const auto writable = readable | fs::perms::group_write | fs::perms::others_write;
  fs::permissions(caches() / quiet_copy_index, writable);
  fs::permissions(caches() / loud_copy_index, readable);
  const auto planted = caches_now();

  launch({.settings = "{}"});
  EXPECT_EQ(mode_of(caches()), 0700u) << "closed again at the start";
  EXPECT_EQ(mode_of(caches().parent_path()), 0700u);
  // The project plays its copies; the files imported again take no cache another could have written.
  ask({call("session.open", {{"path", project.string()}}),
       call("file.import_audio", {{"paths", json::array({loud.string(), quiet.string()})}, {"new_tracks", true}})});
  const auto now = caches_now();
  auto remade = changed(planted, now);
  std::ranges::sort(remade);
  // Made again: another user's float copy and index, and an index anyone may
  // write; made anew: the quiet file's float copy and index, taken by the save.
  std::vector<std::string> expected{loud_wav, loud_index, quiet_copy_index, quiet_wav, quiet_index};
  std::ranges::sort(expected);
  EXPECT_EQ(remade, expected);
  EXPECT_EQ(now.at(loud_copy_index), planted.at(loud_copy_index)) << "an index others may only read is kept";
  for (const auto& [name, inode] : now) {
    EXPECT_EQ(mode_of(caches() / name), 0600u) << name;
    EXPECT_EQ(stat_of(caches() / name).st_uid, ::geteuid()) << name;
  }
  // What plays and bounces is the files' own audio: four tones at -30 dB, never the planted samples.
  const fs::path mix = home() / "mix.wav";
  ask({call("file.bounce_mix", {{"path", mix.string()}})});
  const double peak = peak_of(mix);
  EXPECT_LT(peak, 0.0317 * 4);
  EXPECT_GT(peak, 0.03);
}

TEST_F(DecodedCacheProgram, AnotherUsersCacheFolderIsRefusedAndTheStatusLineSaysSo) {
  fs::create_directories(caches());
  ASSERT_EQ(::chown(caches().parent_path().c_str(), other_user::kNobody, other_user::kNobody), 0);
  ASSERT_EQ(::chown(caches().c_str(), other_user::kNobody, other_user::kNobody), 0);
  fs::permissions(caches(), fs::perms::all);
  launch({.settings = "{}"});
  const fs::path source = home() / "tone.wav";
  tone(source, 1, 440);
  ask({call("file.import_audio", {{"path", source.string()}, {"new_tracks", true}})});
  std::string now;
  for (int i = 0; i < 50 && now.find("kept in memory") == std::string::npos; ++i) {
    now = status();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_NE(now.find("kept in memory"), std::string::npos) << now;
  EXPECT_NE(now.find("another user"), std::string::npos) << now;
  EXPECT_TRUE(caches_now().empty()) << "nothing is written into another user's folder";
}

TEST_F(DecodedCacheProgram, TheFolderStaysUnderItsLimitAndWhatKilledWritesLeftIsRemoved) {
  // What writers killed on the way left: a cache's temporary and audio rendered by a process long gone.
  fs::create_directories(caches());
  const std::vector<fs::path> leftovers = {caches() / ".0123456789abcdef.pcm.fedcba9876543210.part",
                                           caches() / "rendered-2147480000-0.pcm"};
  for (const fs::path& left : leftovers) std::ofstream(left) << std::string(1 << 20, 'x');
  constexpr std::uint64_t kLimit = 1 << 20;
  launch({.settings = "{}", .env = {{"DAVUD_CACHE_LIMIT", "1M"}}});
  for (const fs::path& left : leftovers) EXPECT_FALSE(fs::exists(left)) << left << " is removed at the start";

  // Ten projects imported, saved, closed and deleted: each leaves the index of
  // its copy, about 0.25 MB (the float copy the import made is the project's).
  fs::path kept_project;
  for (int i = 0; i < 10; ++i) {
    const fs::path folder = home() / ("Project " + std::to_string(i));
    fs::create_directories(folder);
    const fs::path source = folder / "take.wav";
    tone(source, 4, 200 + 50 * i);
    kept_project = folder / "Take.kelx";
    ask({call("session.new", {{"name", "Take"}}),
         call("file.import_audio", {{"path", source.string()}, {"new_tracks", true}}),
         call("session.save_as", {{"path", kept_project.string()}}), call("session.close")});
    EXPECT_LE(cache_bytes(), kLimit) << "after project " << i;
    EXPECT_FALSE(caches_now().empty());
    if (i < 9) fs::remove_all(folder);
  }
  stop();

  // Even with no room at all, the caches an open project maps stay while it is open.
  launch({.settings = "{}", .env = {{"DAVUD_CACHE_LIMIT", "0"}}});
  EXPECT_TRUE(caches_now().empty()) << "all are trimmed at the start";
  ask({call("session.open", {{"path", kept_project.string()}})});
  const fs::path other = home() / "other.wav";
  tone(other, 1, 500);
  ask({call("file.import_audio", {{"path", other.string()}, {"new_tracks", true}})});
  EXPECT_EQ(indexes().size(), 2u) << "the opened copy's index and the imported file's";
  EXPECT_EQ(float_copies().size(), 1u) << "the imported file's float copy";
  const json sources = clips().value("sources", json::array());
  ASSERT_EQ(sources.size(), 2u) << sources.dump();
  for (const json& one : sources) EXPECT_TRUE(one.value("loaded", false)) << one.dump();
}

static std::vector<char> bytes_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Audio changed in place where it is read from while the program was not
// running (the samples of the project's float copy written over or one bit
// of them flipped where no time moves, the overview in its index wiped) is
// found when a bounce or a save reads it: the status line names the file,
// and neither the bounce nor the saved copy holds a changed sample. The
// overview is made again from the samples, which are whole; changed
// samples, of which the project's file was the one copy, are silence.
TEST_F(DecodedCacheProgram, ACacheChangedOnDiskIsFoundMadeAgainAndNeverWritten) {
  struct Case {
    std::string name;
    bool overview;       // else the samples
    std::size_t offset;  // from the first sample or the start of the overview
    std::size_t bytes;   // written over with `value`; 0 flips one bit
    char value;
  };
  const std::vector<Case> cases = {
      {"samples written over", false, 40'000 * 2 * 4, 4'096 * 2 * 4, 0x3f},
      {"one bit flipped", false, 50'001 * 2 * 4 + 6, 0, 0},
      {"overview wiped", true, 0, 2'000 * 16, 0},
  };
  constexpr std::uint64_t kOverviewAt = 256;  // in an index, after its header
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    fs::remove_all(caches());
    launch({.settings = "{}"});
    const fs::path folder = home() / ("First " + std::to_string(i));
    fs::create_directories(folder);
    const fs::path source = folder / "tone.wav";
    tone(source, 2, 440, -30);
    ask({call("session.new", {{"name", "First"}}),
         call("file.import_audio", {{"path", source.string()}, {"new_tracks", true}}),
         call("session.save_as", {{"path", (folder / "First.kelx").string()}})});
    const fs::path copy = folder / "Audio Files" / "tone.wav";
    const fs::path index = caches() / davud_audio_io::decoded_cache::file_name(copy, 48'000);
    ASSERT_TRUE(fs::exists(index)) << "the project's copy is read in place through its index";
    ASSERT_TRUE(float_copies().empty()) << "the project's copy is the one copy";
    const std::vector<char> truth = samples_of(copy);
    stop();

    // The project's copy is read in place through this index when the project opens.
    const fs::path spoiled = c.overview ? index : copy;
    const std::uint64_t at = c.overview ? kOverviewAt + c.offset : sample_at(copy, 0, 0) + c.offset;
    ASSERT_NO_FATAL_FAILURE(rot(spoiled, at, c.bytes, c.value));
    const ino_t spoiled_inode = stat_of(spoiled).st_ino;

    launch({.settings = "{}"});
    ask({call("session.open", {{"path", (folder / "First.kelx").string()}})});
    const fs::path mix = folder / "mix.wav";
    ask({call("file.bounce_mix", {{"path", mix.string()}})});
    const double peak = peak_of(mix);
    EXPECT_LT(peak, 0.04) << "the bounce holds the file's own audio";
    EXPECT_GT(peak, 0.02);

    // The samples are checked by the bounce that reads them, and the open
    // session is told; the overview by the save, which reads the audio
    // again itself and hands the session what it read.
    if (!c.overview) {
      std::string now;
      for (int tries = 0; tries < 50 && now.find("changed on disk") == std::string::npos; ++tries) {
        now = status();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      EXPECT_NE(now.find("tone.wav"), std::string::npos) << now;
      EXPECT_NE(now.find("changed on disk"), std::string::npos) << now;
    }
    const fs::path again = home() / ("Again " + std::to_string(i));
    fs::create_directories(again);
    ask({call("session.save_as", {{"path", (again / "Again.kelx").string()}})});
    const fs::path saved = again / "Audio Files" / "tone.wav";
    const std::size_t silent = silenced(samples_of(saved), truth);
    EXPECT_LE(silent, 2u * 2 * 4096) << "only the changed stretches are silence";
    if (c.overview) {
      EXPECT_EQ(silent, 0u) << "the save writes the file's own audio";
      EXPECT_FALSE(fs::exists(index) && stat_of(index).st_ino == spoiled_inode) << "the damaged index is given up";
    }
    const fs::path saved_index = caches() / davud_audio_io::decoded_cache::file_name(saved, 48'000);
    EXPECT_TRUE(fs::exists(saved_index)) << "the saved copy is read in place through an index of its own";
    stop();
  }
}

// How many of the float samples `written` are silence (no louder than
// `quiet`: a bounce's dither) where `truth` is not; a failure where one is
// neither: a changed sample carried on.
static std::size_t silenced(const std::vector<char>& written, const std::vector<char>& truth, float quiet) {
  EXPECT_EQ(written.size(), truth.size());
  std::size_t silent = 0;
  for (std::size_t k = 0; k + 4 <= std::min(written.size(), truth.size()); k += 4) {
    if (std::memcmp(written.data() + k, truth.data() + k, 4) == 0) continue;
    float sample = 0;
    std::memcpy(&sample, written.data() + k, 4);
    if (std::abs(sample) > quiet) {
      ADD_FAILURE() << "a changed sample at " << k / 4 << ": " << sample;
      break;
    }
    ++silent;
  }
  return silent;
}

// The samples of a sound file as 32-bit floats, by sox.
static std::vector<char> samples_of(const fs::path& file) {
  const fs::path raw = file.string() + ".f32";
  EXPECT_EQ(std::system(
                ("/usr/bin/sox '" + file.string() + "' -t raw -e floating-point -b 32 '" + raw.string() + "'").c_str()),
            0);
  return bytes_of(raw);
}

// Nothing is trusted for having passed once: the float copy the audio is
// read from, changed after a first bounce read every stretch of it (one bit
// flipped, a page's worth zeroed), is found by the next bounce and the next
// save, and neither carries the changed samples. In the session that
// imported the audio they hold the file's own audio, made again from the
// file it was imported from; in the project opened again, whose file is
// the one copy of its audio, what changed is silence.
TEST_F(DecodedCacheProgram, ACacheChangedAfterAFirstBounceIsNeitherBouncedNorSaved) {
  struct Change {
    const char* what;
    std::size_t at;     // from the first sample
    std::size_t bytes;  // zeroed; 0 flips one bit
  };
  const Change flipped{"one bit flipped", 50'001 * 2 * 4 + 6, 0};
  const Change zeroed{"4 KiB zeroed", 40'000 * 2 * 4, 4096};
  launch({.settings = "{}"});
  const fs::path source = home() / "tone.wav";
  tone(source, 2, 440, -30);
  const fs::path project = home() / "First" / "First.kelx";
  fs::create_directories(project.parent_path());
  ask({call("session.new", {{"name", "First"}}),
       call("file.import_audio", {{"path", source.string()}, {"new_tracks", true}}),
       call("session.save_as", {{"path", project.string()}})});
  const std::vector<char> saved = bytes_of(project.parent_path() / "Audio Files" / "tone.wav");
  ASSERT_FALSE(saved.empty());
  // The float copy the program's audio is read from now: the open project's
  // own, or one made again in the cache folder.
  fs::path open_project = project;
  const auto read_from = [&] {
    std::vector<fs::path> candidates{open_project.parent_path() / "Audio Files" / "tone.wav"};
    for (const std::string& name : float_copies()) candidates.push_back(caches() / name);
    for (const fs::path& one : candidates) {
      if (fs::exists(one) && maps_inode(program_pid(), one)) return one;
    }
    ADD_FAILURE() << "no float copy is mapped: " << ::testing::PrintToString(candidates);
    return fs::path();
  };
  const auto bounce_change_bounce_and_save = [&](const Change& made, const std::string& tag, bool origin_known) {
    SCOPED_TRACE(tag + ", " + made.what);
    const fs::path first = home() / (tag + " first.wav");
    ask({call("file.bounce_mix", {{"path", first.string()}})});
    const std::vector<char> truth = samples_of(first);
    ASSERT_GE(truth.size(), 96'000u * 2 * 4);
    const fs::path mapped = read_from();
    ASSERT_FALSE(mapped.empty());
    // Changed as a failing disk changes it, its times as they were: a project's file whose times moved is
    // the user's new version of it, read as it is now.
    ASSERT_NO_FATAL_FAILURE(rot(mapped, sample_at(mapped, 0, 0) + made.at, made.bytes));
    const fs::path second = home() / (tag + " second.wav");
    ask({call("file.bounce_mix", {{"path", second.string()}})});
    // The open session takes the audio read again before anything else
    // changes, and says so before the save says what it did.
    const std::string told = origin_known ? "it is whole" : "changed on disk";
    std::string now;
    for (int tries = 0; tries < 100 && now.find(told) == std::string::npos; ++tries) {
      now = status();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_NE(now.find("tone.wav"), std::string::npos) << now;
    EXPECT_NE(now.find(told), std::string::npos) << now;
    const fs::path again = home() / tag / "Again.kelx";
    fs::create_directories(again.parent_path());
    ask({call("session.save_as", {{"path", again.string()}})});
    open_project = again;
    const fs::path copy = again.parent_path() / "Audio Files" / "tone.wav";
    if (origin_known) {
      EXPECT_TRUE(samples_of(second) == truth) << "the second bounce holds the file's own audio";
      EXPECT_TRUE(bytes_of(copy) == saved) << "the save writes the file's own audio";
    } else {
      constexpr float kDither = 4.0f / (1 << 23);  // of a 24-bit bounce
      EXPECT_LE(silenced(samples_of(second), truth, kDither), 2u * 2 * 4096)
          << "the second bounce holds no changed sample";
      EXPECT_LE(silenced(samples_of(copy), samples_of(source)), 2u * 2 * 4096) << "the save writes no changed sample";
    }
  };
  bounce_change_bounce_and_save(flipped, "open", true);
  bounce_change_bounce_and_save(zeroed, "open again", true);
  stop();

  // The project the last save wrote, whose file holds the whole audio.
  launch({.settings = "{}"});
  open_project = home() / "open again" / "Again.kelx";
  ask({call("session.open", {{"path", open_project.string()}})});
  bounce_change_bounce_and_save(flipped, "reopened", false);
}

// What the program wrote to disk since it started (pages it dirtied), by the kernel's count.
static std::uint64_t written_by(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  for (std::string line; std::getline(io, line);) {
    if (line.starts_with("write_bytes:")) return std::stoull(line.substr(12));
  }
  ADD_FAILURE() << "no write_bytes for " << pid;
  return 0;
}

// The disk space the files below `folder` take.
static std::uint64_t kept_below(const fs::path& folder) {
  std::uint64_t total = 0;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) total += std::uint64_t(st.st_blocks) * 512;
  }
  return total;
}

// A save writes each byte it keeps once, and keeps each audio once: the
// float copies the import wrote become the project's files, beside which
// the cache folder keeps only their small indexes.
TEST_F(DecodedCacheProgram, ASaveWritesWhatItKeepsOnce) {
  launch({.settings = "{}"});
  const fs::path project = home() / "Project" / "Once.kelx";
  fs::create_directories(project.parent_path());
  std::vector<std::string> paths;
  for (int i = 0; i < 3; ++i) {
    const fs::path path = home() / ("take" + std::to_string(i) + ".wav");
    const std::string make = "/usr/bin/sox -n -r 48000 -c 2 -b 16 '" + path.string() + "' synth 30 sine " +
                             std::to_string(220 + 110 * i) + " vol -12dB";
    ASSERT_EQ(std::system(make.c_str()), 0);
    paths.push_back(path.string());
  }
  ask({call("session.new", {{"name", "Once"}}), call("session.save_as", {{"path", project.string()}})});
  const pid_t pid = program_pid();
  const std::uint64_t at_start = written_by(pid);
  ask({call("file.import_audio", {{"paths", paths}, {"new_tracks", true}})});
  // The autosave that follows the import is left to finish first.
  std::uint64_t before = written_by(pid);
  for (int i = 0; i < 50; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::uint64_t now = written_by(pid);
    if (now == before && i > 5) break;
    before = now;
  }
  ask({call("session.save")});
  const std::uint64_t written = written_by(pid) - at_start;
  const std::uint64_t audio = 3u * 30 * 48'000 * 2 * 4;
  const std::uint64_t kept = kept_below(project.parent_path() / "Audio Files") + kept_below(caches());
  std::cout << "import + save of 3 x 30 s stereo: written " << written / 1024 << " KiB, kept " << kept / 1024
            << " KiB\n";
  EXPECT_GT(kept, audio) << "the float copies";
  EXPECT_LT(kept, audio + audio / 4) << "one copy of the samples, and their overviews and checks";
  EXPECT_TRUE(float_copies().empty()) << "the project's files are the copies";
  EXPECT_LT(written, kept * 105 / 100) << "written " << written << " bytes to keep " << kept;
}

// Audio of one channel is kept once: the import writes its float copy (and
// an index beside it) into the cache folder and reads it in place, the save
// links that very file into the project instead of writing it again, and the
// project opened again reads its own file in place. Changed after the save
// (one bit, its times put back, as a failing disk changes it), the project's
// file is found by the next bounce, which holds the file's own audio made
// again from the file it was imported from; the next save writes the
// project's copy again, in its place and under its name. So too for a second
// file whose index is stamped with the change time as well: found by the
// same bounce, and written again by the same save, which says so; the
// project opened with both sources gone is whole.
TEST_F(DecodedCacheProgram, OneChannelIsKeptOnceReadInPlaceAndStillChecked) {
  launch({.settings = "{}"});
  const fs::path source = home() / "voice.wav";
  tone(source, 20, 440, -30, 1);
  const fs::path project = home() / "Kept" / "Kept.kelx";
  fs::create_directories(project.parent_path());
  const fs::path copy = project.parent_path() / "Audio Files" / "voice.wav";
  const pid_t pid = program_pid();
  const std::uint64_t before = written_by(pid);
  ask({call("session.new", {{"name", "Kept"}}),
       call("file.import_audio", {{"path", source.string()}, {"new_tracks", true}}),
       call("session.save_as", {{"path", project.string()}})});
  const std::uint64_t written = written_by(pid) - before;
  const std::uint64_t audio = 20u * 48'000 * 4;
  const std::uint64_t kept = kept_below(project.parent_path() / "Audio Files") + kept_below(caches());
  std::cout << "import + save of 20 s mono: written " << written / 1024 << " KiB, kept " << kept / 1024 << " KiB\n";
  EXPECT_LT(kept, audio + audio / 4) << "one copy of the samples, and its overview and checks";
  EXPECT_LT(written, kept + kept / 10) << "each byte kept written once";
  EXPECT_EQ(samples_of(copy), samples_of(source));
  // The project's mode, but for others' leave to write a file read in place.
  EXPECT_EQ(stat_of(copy).st_mode & 07777, stat_of(project).st_mode & 07755)
      << "the file linked in from the cache has the mode of the project's other files";
  EXPECT_TRUE(maps_inode(pid, copy)) << "the project's file is what plays";
  const fs::path breath = home() / "breath.wav";
  tone(breath, 5, 220, -30, 1);
  ask({call("file.import_audio", {{"path", breath.string()}, {"new_tracks", true}}), call("session.save")});
  const fs::path breath_copy = project.parent_path() / "Audio Files" / "breath.wav";
  EXPECT_TRUE(maps_inode(pid, breath_copy)) << "read in place";

  const fs::path first = home() / "first.wav";
  ask({call("file.bounce_mix", {{"path", first.string()}})});
  const std::vector<char> truth = samples_of(first);
  {
    // One bit of the project's file, a second in, its times put back (a file
    // whose times moved is the user's new version of it).
    ASSERT_NO_FATAL_FAILURE(rot(copy, 4096 + 48'000 * 4, 0));
  }
  const fs::path second = home() / "second.wav";
  ask({call("file.bounce_mix", {{"path", second.string()}})});
  EXPECT_TRUE(samples_of(second) == truth) << "the bounce holds the file's own audio";
  std::string now;
  for (int tries = 0; tries < 100 && now.find("it is whole") == std::string::npos; ++tries) {
    now = status();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_NE(now.find("voice.wav"), std::string::npos) << now;
  EXPECT_NE(now.find("it is whole"), std::string::npos) << now;
  {
    // One bit of the second file, its times set back, and its index stamped
    // with the change time no program sets back: as though the disk changed it.
    const struct stat was = stat_of(breath_copy);
    {
      std::fstream file(breath_copy, std::ios::in | std::ios::out | std::ios::binary);
      const auto at = static_cast<std::streamoff>(4096 + 48'000 * 4);
      file.seekg(at);
      char byte = 0;
      file.get(byte);
      file.seekp(at);
      file.put(static_cast<char>(byte ^ 0x04));
    }
    const timespec times[2] = {was.st_atim, was.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, breath_copy.c_str(), times, 0), 0);
    const fs::path index = caches() / davud_audio_io::decoded_cache::file_name(breath_copy, 48'000);
    ASSERT_TRUE(davud_audio_io::float_wav_index::follow(index, index, breath_copy));
  }
  const fs::path rotted = home() / "rotted.wav";
  ask({call("file.bounce_mix", {{"path", rotted.string()}})});
  EXPECT_TRUE(samples_of(rotted) == truth) << "the bounce holds the second file's own audio";
  for (int tries = 0; tries < 100 && now.find("breath.wav") == std::string::npos; ++tries) {
    now = status();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_NE(now.find("it is whole"), std::string::npos) << now;
  const json saved = result(call("session.save"));
  EXPECT_EQ(saved.value("audio_files_written", -1), 2) << saved.dump();
  const std::string said = " changed on disk since it was read: the project's audio was written again";
  EXPECT_EQ(saved.value("notes", json::array()), json::array({"Audio Files/voice.wav" + said, "Audio Files/breath.wav" + said}))
      << saved.dump();
  EXPECT_NE(status().find("Audio Files/breath.wav" + said), std::string::npos) << status();
  // The project names the copies written again in place of the changed ones, which hold the files' own audio.
  const json sources = clips().value("sources", json::array());
  ASSERT_EQ(sources.size(), 2u);
  const fs::path named = project.parent_path() / sources[0].value("path", std::string());
  const fs::path breath_named = project.parent_path() / sources[1].value("path", std::string());
  EXPECT_EQ(named, copy);
  EXPECT_EQ(breath_named, breath_copy);
  EXPECT_TRUE(samples_of(named) == samples_of(source)) << named;
  EXPECT_TRUE(samples_of(breath_named) == samples_of(breath)) << breath_named;
  stop();
  fs::remove(source);
  fs::remove(breath);

  launch({.settings = "{}"});
  const pid_t again = program_pid();
  const std::uint64_t opening = written_by(again);
  ask({call("session.open", {{"path", project.string()}})});
  EXPECT_LT(written_by(again) - opening, audio / 4) << "nothing of the audio is written to open it";
  EXPECT_TRUE(maps_inode(again, named)) << "read in place";
  const fs::path third = home() / "third.wav";
  ask({call("file.bounce_mix", {{"path", third.string()}})});
  EXPECT_TRUE(samples_of(third) == truth);
}

// Stereo audio is kept once too: the import's float copy, its channels
// interleaved, is read in place and becomes the project's file, beside which
// the cache folder keeps only its small index. One sample of the second
// channel changed in the project's file is found by the next bounce, and the
// audio is made again from the file it was imported from: that bounce and
// the next save hold the file's own audio, never the changed sample.
TEST_F(DecodedCacheProgram, StereoIsKeptOnceReadInPlaceAndStillChecked) {
  launch({.settings = "{}"});
  const fs::path source = home() / "duet.wav";
  fs::create_directories(home());
  // A channel of its own in each side, so that a sample of the one is not the other's.
  ASSERT_EQ(std::system(("/usr/bin/sox -n -r 48000 -c 2 -b 16 '" + source.string() +
                         "' synth 10 sine 440 sine 660 vol -12dB")
                            .c_str()),
            0);
  const std::vector<char> imported = samples_of(source);
  const fs::path project = home() / "Duet" / "Duet.kelx";
  fs::create_directories(project.parent_path());
  const fs::path copy = project.parent_path() / "Audio Files" / "duet.wav";
  ask({call("session.new", {{"name", "Duet"}}),
       call("file.import_audio", {{"path", source.string()}, {"new_tracks", true}}),
       call("session.save_as", {{"path", project.string()}})});
  const std::uint64_t audio = 10u * 48'000 * 2 * 4;
  const std::uint64_t kept = kept_below(project.parent_path() / "Audio Files") + kept_below(caches());
  EXPECT_GT(kept, audio) << "the samples";
  EXPECT_LT(kept, audio + audio / 4) << "one copy of the samples, and its overview and checks";
  EXPECT_TRUE(float_copies().empty()) << "the project's file is the one copy";
  EXPECT_EQ(indexes().size(), 1u) << "beside its index";
  EXPECT_TRUE(samples_of(copy) == imported);
  EXPECT_TRUE(maps_inode(program_pid(), copy)) << "the project's file is what plays";
  const auto bounce = [&](const std::string& name) {
    const fs::path mix = home() / name;
    ask({call("file.bounce_mix", {{"path", mix.string()}, {"bit_depth", "32f"}})});
    return samples_of(mix);
  };
  EXPECT_TRUE(bounce("first.wav") == imported) << "the bounce holds the file's samples";

  // One sample of the second channel, three seconds in, changed as a failing disk changes it (its times as
  // they were: a project's file whose times moved is the user's new version of it).
  const std::uint64_t at = sample_at(copy, 3 * 48'000 + 17, 1);
  ASSERT_NO_FATAL_FAILURE(rot(copy, at, sizeof(float), 0x3f));
  EXPECT_TRUE(bounce("second.wav") == imported) << "the bounce holds the file's own audio";
  std::string now;
  for (int tries = 0; tries < 100 && now.find("it is whole") == std::string::npos; ++tries) {
    now = status();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_NE(now.find("duet.wav"), std::string::npos) << now;
  EXPECT_NE(now.find("changed on disk"), std::string::npos) << now;
  EXPECT_NE(now.find("the file it was imported from: it is whole"), std::string::npos) << now;
  const json saved = result(call("session.save"));
  EXPECT_EQ(saved.value("audio_files_written", -1), 1) << saved.dump();
  EXPECT_EQ(saved.value("notes", json::array()),
            json::array({"Audio Files/duet.wav changed on disk since it was read: the project's audio was written again"}))
      << saved.dump();
  const json sources = clips().value("sources", json::array());
  ASSERT_EQ(sources.size(), 1u) << sources.dump();
  const fs::path named = project.parent_path() / sources[0].value("path", std::string());
  EXPECT_TRUE(samples_of(named) == imported) << named << ": the save writes the file's own audio";
  EXPECT_TRUE(bounce("third.wav") == imported);
  EXPECT_TRUE(samples_of(source) == imported) << "the file it was imported from is left as it was";
}

// A program killed while it builds a cache leaves the cache's temporary
// behind; the next start removes it.
TEST_F(DecodedCacheProgram, ABuildKilledHalfwayLeavesNothingAfterTheNextStart) {
  const fs::path source = home() / "long.wav";
  fs::create_directories(home());
  ASSERT_EQ(std::system(("/usr/bin/sox -n -r 48000 -c 2 -b 16 '" + source.string() +
                         "' synth 300 sine 220 sine 330 vol -12dB")
                            .c_str()),
            0);
  launch({.settings = "{}"});
  const pid_t pid = program_pid();
  const int port = *port_;
  std::thread importer([&] {
    (void)program_test::converse(port, {call("file.import_audio", {{"path", source.string()}, {"new_tracks", true}})},
                                 20);
  });
  const auto building = [&] {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(caches(), error)) {
      if (entry.path().extension() == ".part") return entry.path();
    }
    return fs::path();
  };
  fs::path part;
  for (int i = 0; i < 20'000 && part.empty(); ++i) {
    part = building();
    if (part.empty()) std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  ASSERT_FALSE(part.empty()) << "the build was seen under way";
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  importer.join();
  (void)program_->finish();
  program_.reset();
  port_.reset();
  EXPECT_TRUE(fs::exists(part)) << "the killed build left its temporary";

  launch({.settings = "{}"});
  EXPECT_FALSE(fs::exists(part)) << "removed at the next start";
  EXPECT_EQ(building(), fs::path());
}

// Playing reads ahead of the playhead off the audio thread, which checks
// each stretch it brings in: a cache changed on disk is found while playing
// and the status line names the file.
TEST_F(DecodedCacheProgram, ACacheChangedOnDiskIsFoundWhilePlaying) {
  ASSERT_NO_FATAL_FAILURE(play_with_planted_samples());
  std::string now;
  for (int i = 0; i < 100 && now.find("changed on disk") == std::string::npos; ++i) {
    now = status();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_NE(now.find("tone.wav"), std::string::npos) << now;
  EXPECT_NE(now.find("changed on disk"), std::string::npos) << now;
}

// Damage found while playing is mended in the open session: a copy that holds
// the audio (the autosave's, or the file it was imported from, where the
// project's own file read in place is what changed) is read again and what
// plays from then on is mapped from a float copy made again from it, the
// planted samples let go, without reopening the project. The user of a German interface reads
// what became of the audio in German, the names as they are.
TEST_F(DecodedCacheProgram, ACacheChangedOnDiskWhilePlayingIsPlayedAgainFromTheTrueAudio) {
  ASSERT_NO_FATAL_FAILURE(play_with_planted_samples(R"({"language": "de"})", false));
  const pid_t pid = program_pid();
  const std::string folder = caches().string();
  ASSERT_FALSE(mapped_files(pid, folder).empty()) << "the audio plays from its cache";

  std::string now;
  for (int i = 0; i < 100 && now.find("is whole") == std::string::npos; ++i) {
    now = status();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_NE(now.find("tone.wav"), std::string::npos) << now;
  EXPECT_NE(now.find("changed on disk"), std::string::npos) << now;
  EXPECT_NE(now.find("read again from"), std::string::npos) << now;
  const std::string told = "The decoded audio of tone.wav changed on disk since it was made and was read again from ";
  const std::string said = "Die dekodierten Audiodaten von tone.wav haben sich seit ihrer Erstellung auf dem "
                           "Datenträger geändert und wurden erneut aus ";
  const std::map<std::string, std::string> in_german = {
      {told + "the autosave's copy of it: it is whole",
       said + "der Kopie der automatischen Sicherung gelesen: Sie sind vollständig"},
      {told + "the project's copy Audio Files/tone.wav: it is whole",
       said + "der Projektkopie Audio Files/tone.wav gelesen: Sie sind vollständig"},
      {told + "tone.wav, the file it was imported from: it is whole",
       said + "tone.wav gelesen, der Datei, aus der sie importiert wurden: Sie sind vollständig"},
  };
  ASSERT_TRUE(in_german.contains(now)) << now;
  json line = inspected()["status_line"];
  for (int i = 0; i < 50 && line != in_german.at(now); ++i) line = inspected()["status_line"];
  EXPECT_EQ(line, in_german.at(now));

  // What plays from then on is mapped from a float copy made again from the
  // file it was imported from, with the file's own samples where the
  // planted ones were.
  std::vector<std::string> copies;
  const auto made_again = [&] {
    copies.clear();
    for (const std::string& file : mapped_files(pid, folder)) {
      if (file.ends_with(".wav") && fs::exists(file)) copies.push_back(file);
    }
    return !copies.empty();
  };
  for (int i = 0; i < 50 && !made_again(); ++i) {
    (void)status();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(made_again()) << ::testing::PrintToString(mapped_files(pid, folder));
  for (const std::string& file : copies) {
    EXPECT_FALSE(fs::equivalent(file, planted())) << file;
    const std::vector<char> bytes = bytes_of(file);
    const std::uint64_t at = sample_at(file, kPlantedFrame, 0);
    ASSERT_GE(bytes.size(), at + kPlanted.size()) << file;
    EXPECT_FALSE(std::equal(kPlanted.begin(), kPlanted.end(), bytes.begin() + at)) << file;
  }
  // The state last saved holds the audio as the project's file held it when
  // saved; the next save writes the project's audio again, and then the
  // planted file is let go by all that held it.
  const json saved = result(call("session.save"));
  EXPECT_EQ(saved.value("audio_files_written", -1), 1) << saved.dump();
  for (int i = 0; i < 50 && maps_inode(pid, planted()); ++i) {
    (void)status();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_FALSE(maps_inode(pid, planted())) << "the planted file is let go";
  const json transport = result(call("transport.status"));
  EXPECT_TRUE(transport.value("playing", false)) << transport.dump();
  ask({call("transport.stop")});
}

}  // namespace decoded_cache_program_test
