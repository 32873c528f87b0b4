// Control requests write no hidden file or folder of the home or temporary
// folder: every writer a request reaches refuses the shell's and the
// desktop's start-up files, writes the same thing under a plain name, and
// writes hidden names inside a folder granted by DAVUD_CONTROL_ROOTS.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "file_writers.h"
#include "program_fixture.h"

namespace hidden_writes_program_test {

using namespace program_test;

class HiddenWrites : public ScreenProgram {
 protected:
  fs::path home() const { return dir_ / "home"; }
  fs::path granted() const { return dir_ / "granted"; }

  // Every entry of the home folder with a hidden name on its way, with the
  // size of what is a file.
  std::set<std::string> hidden_entries() const {
    std::set<std::string> found;
    std::error_code error;
    for (fs::recursive_directory_iterator it(home(), error), end; !error && it != end; it.increment(error)) {
      const fs::path relative = it->path().lexically_relative(home());
      bool hidden = false;
      for (const auto& part : relative) hidden = hidden || part.string().starts_with('.');
      if (!hidden) continue;
      std::error_code size_error;
      const auto size = it->is_regular_file() ? fs::file_size(it->path(), size_error) : 0;
      found.insert(relative.string() + " " + std::to_string(size));
    }
    return found;
  }
};

TEST_F(HiddenWrites, EveryWriterRefusesHiddenNamesOutsideAGrantedFolder) {
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox makes the tone (scripts/setup)";
  for (const char* folder : {".config/autostart", ".ssh", ".local"}) fs::create_directories(home() / folder);
  fs::create_directories(granted());
  fs::create_directories(dir_ / "tmp");
  std::ofstream(home() / ".bashrc") << "# the user's own\n";
  const fs::path tone = home() / "tone.wav";
  ASSERT_EQ(std::system(("/usr/bin/sox -n -r 48000 -c 2 -b 16 '" + tone.string() + "' synth 1 sine 440").c_str()), 0);
  start_on_screen({{"TMPDIR", (dir_ / "tmp").string()}, {"DAVUD_CONTROL_ROOTS", granted().string()}});

  (void)result(call("session.new", {{"name", "x\ntouch /tmp/owned\n"}}));
  (void)result(call("file.import_audio", {{"path", tone.string()}, {"new_tracks", true}}));
  (void)result(call("track.new", {{"kind", "midi"}}));
  const json tracks = result(ui("session.inspect"))["tracks"];
  ASSERT_TRUE(tracks.is_array() && !tracks.empty() && !tracks[0]["clips"].empty()) << tracks.dump();
  const json audio_track = tracks[0]["id"];
  const json clip = tracks[0]["clips"][0]["id"];

  // What a hidden target is given as: a file, or a folder to write into.
  const std::vector<std::string> hidden_files = {".bashrc", ".profile", ".config/autostart/x.desktop",
                                                 ".ssh/authorized_keys", ".local/bin/tool"};
  const std::vector<std::string> hidden_folders = {".config/autostart", ".ssh", ".local/bin", ".stems"};
  const std::vector<file_writers::Writer> writers = file_writers::all(audio_track, clip);

  const std::set<std::string> before = hidden_entries();
  for (const auto& writer : writers) {
    SCOPED_TRACE(writer.id);
    for (const auto& name : writer.folder ? hidden_folders : hidden_files) {
      const fs::path target = writer.folder ? home() / name / writer.visible : home() / name;
      const json answer = reply(writer.request(target.string()));
      EXPECT_EQ(answer.value("ok", true), false) << name << ": " << answer.dump().substr(0, 300);
      EXPECT_NE(answer.value("error", "").find("automation path rejected: the hidden name ."), std::string::npos)
          << name << ": " << answer.dump().substr(0, 300);
    }
    // The same write under a plain name, and under a hidden one in the granted folder.
    for (const fs::path& target : {home() / "out" / writer.visible, granted() / ".kept" / writer.visible}) {
      fs::create_directories(target.parent_path());
      const json answer = reply(writer.request(target.string()));
      EXPECT_EQ(answer.value("ok", false), true) << target << ": " << answer.dump().substr(0, 300);
    }
  }
  // Long jobs (bounces) write on after their reply: give them the time to.
  (void)result(ui("session.inspect"));
  EXPECT_EQ(hidden_entries(), before);
  EXPECT_EQ(read_file(home() / ".bashrc"), "# the user's own\n");
}

}  // namespace hidden_writes_program_test
