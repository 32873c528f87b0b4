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
  struct Writer {
    std::string id;
    bool folder;          // the path names a folder to write into
    std::string visible;  // a plain name for the same write
    std::function<json(const std::string&)> request;
  };
  const auto command = [](std::string id, std::string key, json more = json::object()) {
    return [id, key, more](const std::string& path) {
      json params = more;
      params[key] = path;
      return call(id, params);
    };
  };
  const json replace{{"replace", true}};
  const std::vector<Writer> writers = {
      {"session.save", false, "saved.kelx", command("session.save", "path", replace)},
      {"session.save_as", false, "saved as.kelx", command("session.save_as", "path", replace)},
      {"session.save_copy", false, "copy.kelx", command("session.save_copy", "path", replace)},
      {"session.save_template", false, "template.kelx", command("session.save_template", "path", replace)},
      {"file.export_session_text", false, "info.txt", command("file.export_session_text", "path", replace)},
      {"file.export_selected_tracks_as_session", false, "tracks.kelx",
       command("file.export_selected_tracks_as_session", "path", json{{"replace", true}, {"tracks", {audio_track}}})},
      {"file.export_midi", false, "song.mid", command("file.export_midi", "path")},
      {"file.export_notation", false, "score.musicxml", command("file.export_notation", "path")},
      {"file.send_to_notation", false, "sent.musicxml", command("file.send_to_notation", "path")},
      {"file.print_score", false, "score.svg", command("file.print_score", "path")},
      {"file.export_clip_groups", false, "group.scgrp",
       command("file.export_clip_groups", "path", json{{"clips", {clip}}})},
      {"file.bounce_mix", false, "mix.wav", command("file.bounce_mix", "path", json{{"format", "wav"}})},
      {"track.save_preset", false, "preset.json", command("track.save_preset", "path", json{{"track", audio_track}})},
      {"ui.screenshot", false, "shot.png", [](const std::string& path) { return ui("ui.screenshot", {{"path", path}}); }},
      {"file.bounce_stems", true, "stems", command("file.bounce_stems", "dir")},
      {"file.export_clips", true, "clips", command("file.export_clips", "dir", json{{"clips", {clip}}})},
      {"track.bounce", true, "tracks", command("track.bounce", "dir", json{{"tracks", {audio_track}}})},
      {"setup.disk_allocation", true, "takes", command("setup.disk_allocation", "path")},
      // Last: a new project replaces the one the others write.
      {"session.new", false, "new.kelx", command("session.new", "path", replace)},
  };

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
