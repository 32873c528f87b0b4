// Saves of the real program whose project, or decoded-audio cache, or both,
// lie on another file system than the home folder (a folder of the test's own
// in /dev/shm, a tmpfs any user may write, granted to the control server):
// a plain save, a Save As and a Save Copy, each after the first save of an
// import and after that project was opened again, answer, and every project
// they leave opens again with its audio sample for sample.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "program_fixture.h"

namespace save_across_disks_program_test {

using program_test::call;
using program_test::json;
namespace fs = std::filesystem;

// The samples of a sound file as 32-bit floats, read by sox.
std::string sox_float_samples(const fs::path& file, const fs::path& scratch) {
  const fs::path raw = scratch / (file.stem().string() + ".f32");
  if (std::system(("/usr/bin/sox '" + file.string() + "' -t f32 '" + raw.string() + "'").c_str()) != 0) return {};
  return program_test::read_file(raw);
}

// The audio files a project file names, as stored.
std::set<std::string> stored_audio_paths(const fs::path& project) {
  std::set<std::string> out;
  const json text = json::parse(program_test::read_file(project), nullptr, false);
  if (!text.is_object()) return out;
  for (const auto& source : text.value("sources", json::array())) out.insert(source.value("path", ""));
  return out;
}

enum class Save { Plain, As, Copy };
enum class Moment { AfterFirstSave, AfterReopen };

// Where the project and the decoded-audio cache lie: on the home folder's
// disk, or on the other one.
struct Placement {
  const char* name;
  bool project_away = false;
  bool cache_away = false;
};

class SaveAcrossDisks : public program_test::LiveProgram {
 protected:
  void SetUp() override {
    LiveProgram::SetUp();
    away_ = fs::path("/dev/shm") / ("davud-" + std::to_string(::getpid()) + "-" +
                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(away_);
    fs::create_directories(away_);
  }
  void TearDown() override {
    LiveProgram::TearDown();
    std::error_code ignored;
    fs::remove_all(away_, ignored);
  }

  // Waits up to 30 s for an autosave folder of which `holds` is true: the
  // writer runs at most once a second, and later on a loaded machine.
  bool autosaved(const std::function<bool(const fs::path&)>& holds) const {
    for (int i = 0; i < 300; ++i) {
      std::error_code error;
      for (fs::directory_iterator run(dir_ / "cfg" / "Autosave", error), end; !error && run != end; run.increment(error)) {
        if (holds(run->path())) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  bool autosave_holds_audio() const {
    return autosaved([](const fs::path& run) {
      std::error_code error;
      const fs::directory_iterator audio(run / "Audio Files", error);
      return !error && audio != fs::directory_iterator();
    });
  }
  bool autosave_names(const std::string& text) const {
    return autosaved([&](const fs::path& run) {
      return program_test::read_file(run / "session.kelx").find(text) != std::string::npos;
    });
  }

  fs::path away_;
};

TEST_F(SaveAcrossDisks, EverySaveAnswersAndReopensSampleExactWhateverDiskTheProjectAndCacheAreOn) {
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  const fs::path home = dir_ / "home";
  fs::create_directories(home / "Sounds");
  // Two imports: the save then has the copies of more than one audio to choose from.
  std::map<std::string, std::string> truth;  // each source's name, and its samples
  json paths = json::array();
  for (const auto& [name, synth] : {std::pair{"noise", "pinknoise vol -20dB"}, std::pair{"tone", "sine 330 vol -12dB"}}) {
    const fs::path source = home / "Sounds" / (std::string(name) + ".wav");
    ASSERT_EQ(std::system(("/usr/bin/sox -n -r 48000 -c 2 -b 16 '" + source.string() + "' synth 8 " + synth).c_str()), 0);
    truth[name] = sox_float_samples(source, dir_);
    ASSERT_FALSE(truth[name].empty());
    paths.push_back(source.string());
  }

  const std::vector<Placement> placements = {
      {"same disk", false, false},
      {"cache on another", false, true},
      {"project on another", true, false},
      {"both on another", true, true},
  };
  const std::vector<std::pair<Save, const char*>> saves = {
      {Save::Plain, "save"}, {Save::As, "Save As"}, {Save::Copy, "Save Copy"}};
  const std::vector<std::pair<Moment, const char*>> moments = {{Moment::AfterFirstSave, "after a first save"},
                                                               {Moment::AfterReopen, "after a reopen"}};

  std::string table = "\nproject, cache | save | when | answered | reopened sample-exact\n";
  int round = 0;
  for (const Placement& placement : placements) {
    for (const auto& [save, save_name] : saves) {
      for (const auto& [moment, moment_name] : moments) {
        SCOPED_TRACE(std::string(placement.name) + ", " + save_name + ", " + moment_name);
        const std::string tag = "r" + std::to_string(++round);
        const fs::path projects = (placement.project_away ? away_ : home) / tag;
        const fs::path caches = (placement.cache_away ? away_ : dir_) / (tag + "-cache");
        launch({.settings = "{}",
                .env = {{"XDG_CACHE_HOME", caches.string()}, {"DAVUD_CONTROL_ROOTS", away_.string()}}});
        const fs::path first = projects / "First" / "Song.kelx";
        fs::create_directories(first.parent_path());
        ask({call("file.import_audio", {{"paths", paths}, {"at", 0}})});
        // Saved once the autosave holds the import too, as a user's save a
        // moment later finds it: the save then has its copies to choose from.
        EXPECT_TRUE(autosave_holds_audio()) << "the autosave never held the imported audio";
        ask({call("session.save_as", {{"path", first.string()}})});
        if (moment == Moment::AfterReopen) ask({call("session.open", {{"path", first.string()}})});
        ask({call("track.new", {{"name", "Later"}})});
        EXPECT_TRUE(autosave_names("Later")) << "the autosave never held the change";
        const std::size_t tracks = result(call("session.inspect")).value("tracks", json::array()).size();

        fs::path kept = first;
        json request;
        if (save == Save::Plain) {
          request = call("session.save");
        } else {
          kept = projects / (save == Save::As ? "Second" : "Copy") / "Song.kelx";
          fs::create_directories(kept.parent_path());
          request = call(save == Save::As ? "session.save_as" : "session.save_copy", {{"path", kept.string()}});
        }
        const auto replies = program_test::converse(*port_, {request});
        const bool answered = replies.size() == 1 && replies[0].value("ok", false);
        EXPECT_TRUE(answered) << (replies.empty() ? std::string("no answer") : replies[0].dump());
        bool whole = false;
        if (answered) {
          // Each project the round leaves opens without a missing file and
          // holds the imported audio, sample for sample: the one saved now and
          // the first one it was made from.
          whole = true;
          for (const fs::path& project : std::set<fs::path>{first, kept}) {
            const json opened = result(call("session.open", {{"path", project.string()}}));
            EXPECT_TRUE(opened.value("missing", json::array()).empty()) << project << ": " << opened.dump();
            const std::set<std::string> named = stored_audio_paths(project);
            EXPECT_EQ(named.size(), truth.size()) << project;
            for (const std::string& stored : named) {
              // "Audio Files/<source's name>.wav", or with a number after it.
              const std::string stem = fs::path(stored).stem().string();
              const auto expected = truth.find(stem.substr(0, stem.find('_')));
              const bool same = expected != truth.end() &&
                                sox_float_samples(project.parent_path() / stored, dir_) == expected->second;
              EXPECT_TRUE(same) << project << " names " << stored << ", which is not the imported audio";
              whole = whole && same;
            }
            whole = whole && opened.value("missing", json::array()).empty() && named.size() == truth.size();
          }
          const json reopened = result(call("session.open", {{"path", kept.string()}}));
          EXPECT_EQ(reopened.value("tracks", std::size_t{0}), tracks) << "the saved project holds the change made before it";
          stop();
        } else {
          // A program that ended without an answer is not asked to quit.
          program_->finish(std::chrono::seconds(5));
          program_.reset();
        }
        table += std::string(placement.name) + " | " + save_name + " | " + moment_name + " | " +
                 (answered ? "yes" : "no") + " | " + (whole ? "yes" : "no") + "\n";
        std::error_code ignored;
        fs::remove_all(projects, ignored);
        fs::remove_all(caches, ignored);
      }
    }
  }
  std::printf("%s", table.c_str());
}

}  // namespace save_across_disks_program_test
