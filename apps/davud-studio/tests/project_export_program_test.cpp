// Export Mix, Project Format and the path dialogs of the exports in the
// running program, driven as a user would through the control server: the
// menu item opens the dialog (reported under "dialog"), typed text and Enter
// confirm it, and independent tools judge what was written: ffprobe and sox
// the mix, python3-mido the MIDI file, musescore3 the MusicXML, xmllint and
// rsvg-convert the printed score.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "picker_answer.h"
#include "program_fixture.h"
#include "program_picture.h"

namespace project_export_program_test {

using program_test::call;
using program_test::json;
using program_test::ui;
namespace fs = std::filesystem;

std::string shell(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  const int code = pclose(pipe);
  if (status != nullptr) *status = code;
  return out;
}

bool have(const std::string& tool) { return fs::exists("/usr/bin/" + tool); }

class ProjectExportProgram : public program_test::LiveProgram {
 protected:
  // The pending dialog once a frame has been drawn.
  json dialog() {
    ask({ui("ui.move", {{"x", 1590}, {"y", 990}}), ui("ui.move", {{"x", 1591}, {"y", 990}})});
    return result(ui("ui.inspect"))["dialog"];
  }
  json open(const std::string& id) { return result(ui("ui.menu.invoke", {{"id", id}}))["dialog"]; }
  void key(const std::string& name, bool ctrl = false) {
    json params{{"key", name}};
    if (ctrl) params["ctrl"] = true;
    result(ui("ui.key", params));
  }
  // Replaces the text of the field that has the keyboard.
  void retype(const std::string& text) {
    key("A", true);
    result(ui("ui.text", {{"text", text}}));
  }
  json session() { return result(ui("session.inspect")); }
  // Waits up to a minute for the file to be written and no export to run.
  bool written(const fs::path& file) {
    for (int i = 0; i < 600; ++i) {
      const json view = result(ui("ui.inspect"));
      if (fs::exists(file) && view.value("status", "").find("Exported") != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  fs::path home() const { return dir_ / "home"; }
  // The pointer in the corner, where it lights nothing up.
  void park() { ask({ui("ui.move", {{"x", 1590}, {"y", 990}})}); }

  struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
  };
  // Whether an autosaved session holds `text` (waiting up to 20 s). A copy
  // written just before is not enough: an autosave begun before the last
  // save may land after it and hold the saved document, which is no leftover.
  // Only the finished session.kelx counts: the writer's session.tmp becomes
  // an autosave only at its rename, which a kill just before never sees.
  bool autosaved_with(const std::string& text) const {
    for (int i = 0; i < 200; ++i) {
      std::error_code error;
      for (fs::recursive_directory_iterator it(dir_ / "cfg" / "Autosave", error), end; !error && it != end;
           it.increment(error)) {
        if (!it->is_regular_file(error) || it->path().filename() != "session.kelx") continue;
        std::ifstream in(it->path(), std::ios::binary);
        const std::string held((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (held.find(text) != std::string::npos) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  // Waits up to 30 s until no process holds the lock of an autosave folder:
  // a killed program may take a while to go on a loaded machine, and the
  // next start offers only what no running program writes.
  bool autosave_locks_free() const {
    for (int i = 0; i < 300; ++i) {
      bool held = false;
      std::error_code error;
      for (fs::directory_iterator it(dir_ / "cfg" / "Autosave", error), end; !error && it != end; it.increment(error)) {
        const int fd = ::open((it->path() / "lock").c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) held = true;
        ::close(fd);
      }
      if (!held) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  // The bounds of the pixels of one colour in the middle of the screen.
  static std::optional<Box> coloured_box(const fs::path& shot, std::array<int, 3> colour) {
    const auto picture = program_test::load(shot);
    std::optional<Box> box;
    for (int y = 200; y < picture.height - 200; ++y) {
      for (int x = 400; x < picture.width - 400; ++x) {
        if (program_test::distance(picture.at(x, y), colour) > 12) continue;
        if (!box) box = Box{x, y, x, y};
        box->left = std::min(box->left, x);
        box->right = std::max(box->right, x);
        box->top = std::min(box->top, y);
        box->bottom = std::max(box->bottom, y);
      }
    }
    return box;
  }
  // Where two screenshots differ: the bounds of the window that came between them.
  static std::optional<Box> changed_box(const fs::path& before, const fs::path& after) {
    const auto a = program_test::load(before);
    const auto b = program_test::load(after);
    if (a.width != b.width || a.height != b.height || a.width == 0) return std::nullopt;
    std::optional<Box> box;
    // Away from the menu bar and the status line, which may change on their own.
    for (int y = 100; y < a.height - 100; ++y) {
      for (int x = 200; x < a.width - 200; ++x) {
        if (program_test::distance(a.at(x, y), b.at(x, y)) < 24) continue;
        if (!box) box = Box{x, y, x, y};
        box->left = std::min(box->left, x);
        box->right = std::max(box->right, x);
        box->top = std::min(box->top, y);
        box->bottom = std::max(box->bottom, y);
      }
    }
    return box;
  }
};

// From a new project to a judged mix and a saved file, the way a user goes:
// New Project (its file chosen in the picker), New Tracks, an imported tone,
// Project Format, Export Mix, and Save As over an existing file, which asks
// first and replaces only on a click.
TEST_F(ProjectExportProgram, NewProjectToAJudgedMixAndASavedFile) {
  if (!have("sox") || !have("ffprobe")) GTEST_SKIP() << "sox makes the tone, ffprobe and sox judge the mix";
  ASSERT_TRUE(have("zenity")) << "the save picker (scripts/setup installs it)";
  start(true);

  EXPECT_EQ(open("session.new"), "new_session");
  EXPECT_EQ(dialog(), "new_session");
  retype("Demo Song");
  std::thread pressing([&] { (void)program_test::converse(*port_, {ui("ui.key", {{"key", "Enter"}})}); });
  const auto picker = picker_answer::find(home());
  EXPECT_TRUE(picker && picker_answer::take_proposed_file(*picker)) << "the save picker opened and was answered";
  pressing.join();
  EXPECT_EQ(dialog(), nullptr);
  const fs::path project = home() / "Demo Song.kelx";
  EXPECT_EQ(session().value("name", ""), "Demo Song");
  EXPECT_TRUE(fs::exists(project)) << "made and saved where the picker proposed";

  const auto before = session().value("tracks", json::array()).size();
  EXPECT_EQ(open("track.new"), "new_tracks");
  EXPECT_EQ(dialog(), "new_tracks");
  key("Enter");
  EXPECT_EQ(dialog(), nullptr);
  EXPECT_EQ(session().value("tracks", json::array()).size(), before + 1);

  const fs::path tone = home() / "tone.wav";
  int status = -1;
  shell("sox -n -r 48000 -c 2 -b 24 '" + tone.string() + "' synth 1 sine 440 vol 0.5 2>&1", &status);
  ASSERT_EQ(status, 0);
  result(call("file.import_audio", {{"path", tone.string()}}));
  bool imported = false;
  for (int i = 0; i < 200 && !imported; ++i) {
    for (const auto& track : session().value("tracks", json::array())) imported = imported || !track.value("clips", json::array()).empty();
    if (!imported) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(imported) << session().dump();

  // Project Format: a name typed with spaces around it arrives trimmed.
  EXPECT_EQ(open("setup.session"), "session");
  EXPECT_EQ(dialog(), "session");
  retype("  Tone Song ");
  key("Enter");
  EXPECT_EQ(dialog(), nullptr);
  EXPECT_EQ(session().value("name", ""), "Tone Song");

  // Export Mix: a typed name with a dot of its own keeps it and gets the extension.
  EXPECT_EQ(open("file.bounce_mix"), "bounce");
  EXPECT_EQ(dialog(), "bounce");
  const fs::path shot = home() / "export_mix.png";
  result(ui("ui.screenshot", {{"path", shot.string()}}));
  EXPECT_GT(fs::file_size(shot), 0U);
  retype((home() / "Take 1.5 final").string());
  key("Enter");
  EXPECT_NE(dialog(), "bounce") << "the export's progress shows instead";
  const fs::path mix = home() / "Take 1.5 final.wav";
  ASSERT_TRUE(written(mix)) << result(ui("ui.inspect")).value("status", "");
  EXPECT_FALSE(fs::exists(home() / "Take 1.wav"));
  const std::string probed = shell("ffprobe -v error -select_streams a:0 -show_entries "
                                   "stream=codec_name,sample_rate,channels,bits_per_sample -of default=nw=1 '" +
                                   mix.string() + "'");
  for (const char* line : {"codec_name=pcm_s24le", "sample_rate=48000", "channels=2", "bits_per_sample=24"}) {
    EXPECT_NE(probed.find(line), std::string::npos) << line << " in " << probed;
  }
  const std::string stats = shell("sox '" + mix.string() + "' -n stats 2>&1");
  const auto at = stats.find("Pk lev dB");
  ASSERT_NE(at, std::string::npos) << stats;
  EXPECT_GT(std::stod(stats.substr(at + 9)), -20.0) << "the tone is in the mix: " << stats;

  // Save As where a file of that name is: the question shows, Enter does not replace, a click does.
  const fs::path other = home() / "Tone Song" / "Tone Song.kelx";  // where Save As proposes to save
  result(call("session.save_copy", {{"path", other.string()}}));
  ASSERT_TRUE(fs::exists(other));
  const auto old_size = fs::file_size(other);
  result(call("track.new", {{"kind", "audio"}, {"name", "Late Track"}}));
  EXPECT_EQ(dialog(), nullptr);  // the new lane is drawn
  park();
  const fs::path without = home() / "without_dialog.png";
  result(ui("ui.screenshot", {{"path", without.string()}}));
  EXPECT_EQ(open("session.save_as"), "path");
  EXPECT_EQ(dialog(), "path");
  park();
  key("Enter");
  EXPECT_EQ(dialog(), "path") << "Enter never replaces a file";
  const fs::path with = home() / "with_question.png";
  result(ui("ui.screenshot", {{"path", with.string()}}));
  const auto box = changed_box(without, with);
  ASSERT_TRUE(box) << "the dialog was drawn";
  // The action button sits at the bottom right of the dialog window.
  ask({ui("ui.click", {{"x", box->right - 52}, {"y", box->bottom - 22}})});
  EXPECT_EQ(dialog(), nullptr);
  EXPECT_EQ(session().value("path", ""), other.string());
  EXPECT_NE(fs::file_size(other), old_size) << "the copy made before the last track was replaced";

  // Work after the save, autosaved, then the program is killed: at the next
  // start the recovery window offers it, and Recover brings it back equal.
  result(call("track.new", {{"kind", "midi"}, {"name", "Unsaved Keys"}}));
  const json before_kill = session();
  ASSERT_TRUE(autosaved_with("Unsaved Keys")) << "the autosave was written";
  program_.reset();  // SIGKILL to the program and its X server
  ASSERT_TRUE(autosave_locks_free()) << "the killed program let go of its autosave";
  start(true);
  ASSERT_EQ(result(call("app.leftovers"))["leftovers"].size(), 1U)
      << "the killed program's autosave is offered; on disk: " << shell("ls -lR '" + (dir_ / "cfg" / "Autosave").string() + "'");
  // The window may take a few frames to come up on a loaded machine.
  const fs::path offered = home() / "recovery.png";
  std::optional<Box> recover;
  for (int attempt = 0; attempt < 50 && !recover; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    park();
    result(ui("ui.screenshot", {{"path", offered.string()}}));
    recover = coloured_box(offered, {120, 126, 255});
  }
  ASSERT_TRUE(recover) << "the recovery window shows its Recover button";
  ask({ui("ui.click", {{"x", (recover->left + recover->right) / 2}, {"y", (recover->top + recover->bottom) / 2}})});
  park();
  const json recovered = session();
  EXPECT_EQ(recovered.value("name", ""), before_kill.value("name", ""));
  EXPECT_EQ(recovered.value("tracks", json::array()), before_kill.value("tracks", json::array()));
}

TEST_F(ProjectExportProgram, PathDialogExportsAreReadBackByOtherPrograms) {
  start(true);
  result(call("track.new", {{"kind", "midi"}, {"name", "Keys"}}));
  json keys;
  for (const auto& track : session().value("tracks", json::array())) {
    if (track.value("name", "") == "Keys") keys = track["id"];
  }
  ASSERT_FALSE(keys.is_null());
  const json made = result(call("midi.new_clip", {{"track", keys}}));
  result(call("edit.select_all"));
  json clip;
  for (const auto& track : session().value("tracks", json::array())) {
    for (const auto& c : track.value("clips", json::array())) clip = c["id"];
  }
  ASSERT_FALSE(clip.is_null()) << made.dump();
  for (const int pitch : {60, 64, 67}) {
    result(call("event.midi_note", {{"clip", clip}, {"pitch", pitch}, {"start_ticks", 0}, {"length_ticks", 960}}));
  }
  const std::string name = session().value("name", "");

  // Each path dialog opens with a file in the home folder; Enter writes it there.
  struct Export {
    std::string id;
    std::string extension;
  };
  for (const Export& e : {Export{"file.export_midi", ".mid"}, Export{"file.export_notation", ".musicxml"},
                          Export{"file.print_score", ".svg"}}) {
    EXPECT_EQ(open(e.id), "path") << e.id;
    EXPECT_EQ(dialog(), "path");
    key("Enter");
    EXPECT_EQ(dialog(), nullptr) << e.id;
    EXPECT_TRUE(fs::exists(home() / (name + e.extension))) << e.id << ": " << result(ui("ui.inspect")).value("status", "");
  }

  std::vector<std::string> missing;
  int status = -1;
  const fs::path midi = home() / (name + ".mid");
  if (shell("/usr/bin/python3 -c 'import mido' 2>&1 && echo yes") .find("yes") != std::string::npos) {
    const std::string notes = shell("/usr/bin/python3 -c \"import mido; f = mido.MidiFile('" + midi.string() +
                                    "'); print(sorted(m.note for t in f.tracks for m in t if m.type == 'note_on' and "
                                    "m.velocity > 0))\"");
    EXPECT_EQ(notes, "[60, 64, 67]\n");
  } else {
    missing.push_back("python3-mido");
  }
  const fs::path notation = home() / (name + ".musicxml");
  if (have("musescore3")) {
    const fs::path converted = home() / "notation.mid";
    // At most two minutes: a converter that hangs fails the check (124) instead of holding the test.
    const std::string said = shell("QT_QPA_PLATFORM=offscreen timeout 120 musescore3 -o '" + converted.string() + "' '" +
                                       notation.string() + "' 2>&1",
                                   &status);
    EXPECT_EQ(status, 0) << said;
    EXPECT_TRUE(fs::exists(converted) && fs::file_size(converted) > 0) << "musescore3 read the MusicXML";
  } else {
    missing.push_back("musescore3");
  }
  const fs::path score = home() / (name + ".svg");
  if (have("xmllint") && have("rsvg-convert")) {
    shell("xmllint --noout '" + score.string() + "' 2>&1", &status);
    EXPECT_EQ(status, 0);
    const fs::path png = home() / "score.png";
    shell("rsvg-convert -o '" + png.string() + "' '" + score.string() + "' 2>&1", &status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(fs::exists(png) && fs::file_size(png) > 0);
  } else {
    missing.push_back("xmllint or rsvg-convert");
  }
  if (!missing.empty()) {
    std::string names;
    for (const auto& tool : missing) names += (names.empty() ? "" : ", ") + tool;
    GTEST_SKIP() << "not installed, so not judged: " << names;
  }
}

}  // namespace project_export_program_test
