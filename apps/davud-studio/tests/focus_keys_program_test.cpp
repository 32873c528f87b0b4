// Keys, focus and the texts a user reads, in the running program under a
// virtual X server, driven by clicks and keys as a user would (xdotool where
// an OS window's focus and real typing are the point): a key pressed in a
// window of its own with nothing focused there is the main window's, the
// NoteGrid's Select All selects only its notes, a digit without its marker says so in words, the toolbar's tooltips
// name this system's keys, the palette runs the row under the pointer, a
// double-clicked MIDI clip opens in the NoteGrid, the user's double-click a
// while after scripted input counts, one real click on Add Key
// waits for the key under a focusing window manager, a key binding outlives a
// run that is killed, the main window moved and resized from outside is
// where the toolkit counts from, Ctrl+PageDown fits the project and does
// nothing else (also once the user has given Fit a key of their own), a
// click that comes in the same frame as a focus loss still acts, the first
// real click after a window closes or opens acts, a window of its own that
// closes with the keys hands them back to the main window, shortcuts follow a German
// or Russian keyboard layout, and a header readout takes the numeric keypad.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <csignal>

#include <chrono>
#include <cmath>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <set>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/ui/synthetic_input.h"
#include "program_fixture.h"

namespace focus_keys_program_test {

namespace fs = std::filesystem;
using program_test::call;
using program_test::json;
using program_test::read_file;
using program_test::ui;

class FocusKeys : public program_test::ScreenProgram {
 protected:
  void start() {
    ASSERT_EQ(std::system("command -v xdotool >/dev/null"), 0) << "xdotool is needed (scripts/setup)";
    start_on_screen();
    result(call("session.new"));
  }
  // The window once `frames` frames have been drawn (each pointer move is answered after one).
  json inspect(int frames = 2) {
    for (int i = 0; i < frames; ++i) result(ui("ui.move", {{"x", 1590 + i % 2}, {"y", 990}}));
    return result(ui("ui.inspect"));
  }
  json session() { return result(ui("session.inspect")); }
  void key(const std::string& name, json mods = json::object()) {
    mods["key"] = name;
    result(ui("ui.key", mods));
  }
  void click(double x, double y) { result(ui("ui.click", {{"x", x}, {"y", y}})); }
  void move(double x, double y) { result(ui("ui.move", {{"x", x}, {"y", y}})); }
  // Gives the program's OS window of that title the keyboard focus, as a
  // window manager does on a click.
  void focus(const std::string& title) {
    const auto found = on_display("/usr/bin/xdotool search --sync --name '^" + title + "$'");
    ASSERT_TRUE(found.has_value() && !found->empty()) << title << " has no OS window: " << x_windows();
    const std::string window = found->substr(0, found->find('\n'));
    ASSERT_TRUE(on_display("/usr/bin/xdotool windowfocus --sync " + window).has_value());
    (void)inspect();
  }
  // Real typing into the focused OS window.
  void type(const std::string& text) {
    ASSERT_TRUE(on_display("/usr/bin/xdotool type --delay 40 -- '" + text + "'").has_value());
    (void)inspect();
  }
  // Started under openbox, a window manager that frames each OS window and
  // gives it the keyboard focus on a click, as a desktop does.
  void start_framed() {
    ASSERT_EQ(std::system("command -v xdotool >/dev/null && command -v openbox >/dev/null"), 0)
        << "xdotool and openbox are needed (scripts/setup)";
    start_on_screen({}, false, "/usr/bin/openbox");
    result(call("session.new"));
  }
  // A real click of the pointer at a point of the main window, wherever the
  // window manager put that window on the screen.
  void real_click(double x, double y) {
    const auto found = on_display("/usr/bin/xdotool search --sync --name 'DAVUD FREE$' getwindowgeometry");
    ASSERT_TRUE(found.has_value()) << x_windows();
    std::smatch at;
    ASSERT_TRUE(std::regex_search(*found, at, std::regex(R"(Position: (-?\d+),(-?\d+))"))) << *found;
    const long sx = std::stol(at[1]) + std::lround(x);
    const long sy = std::stol(at[2]) + std::lround(y);
    ASSERT_TRUE(on_display("/usr/bin/xdotool " + pointer_move(sx, sy) + " click 1").has_value());
  }
  // The window once a few frames were drawn without scripted pointer moves.
  json settle() {
    for (int i = 0; i < 3; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      (void)result(ui("ui.inspect"));
    }
    return result(ui("ui.inspect"));
  }
  // Waits until the frames after scripted input, which keep the user's own
  // pointer out, have run: a real move or click before then does not count.
  void until_the_users_pointer_counts() {
    const auto frame = [&] { return result(ui("ui.inspect"))["frame_count"].get<std::int64_t>(); };
    const std::int64_t start = frame();
    for (int i = 0; i < 200 && frame() < start + davud_ui::synthetic::kQuietPointerFrames; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_GE(frame(), start + davud_ui::synthetic::kQuietPointerFrames) << "the program draws no frames";
  }
  // A track's header made tall enough to show its volume and pan readouts,
  // the main window holding the keyboard focus.
  struct HeaderReadouts {
    double x = 0, volume_y = 0, pan_y = 0;
  };
  void header_readouts(HeaderReadouts& out) {
    const auto track = result(call("track.new"))["tracks"][0].get<std::uint64_t>();
    for (int i = 0; i < 6; ++i) result(call("track.height_up", {{"tracks", json::array({track})}}));
    const json layout = inspect(3)["edit_layout"];
    ASSERT_EQ(layout["rows"][0][0], track);
    const double top = layout["rows"][0][1][1].get<double>();
    out = {layout["timeline"][0].get<double>() - 40.0, top + 52.0, top + 67.0};
    const auto main = on_display("/usr/bin/xdotool search --sync --name 'DAVUD FREE$'");
    ASSERT_TRUE(main.has_value() && !main->empty()) << x_windows();
    ASSERT_TRUE(on_display("/usr/bin/xdotool windowfocus --sync " + main->substr(0, main->find('\n'))).has_value());
  }
  // Opens the settings at their shortcuts and clicks into the field that
  // finds a shortcut, so what is typed next searches.
  void click_shortcut_search();
  // Starts the program with one tall track and double-clicks its volume
  // readout, so what is typed next goes into it; `before` is the session then.
  void open_volume_readout(HeaderReadouts& readouts, json& before) {
    start();
    ASSERT_NO_FATAL_FAILURE(header_readouts(readouts));
    before = session();
    ASSERT_NO_FATAL_FAILURE(real_double_click(readouts.x, readouts.volume_y));
  }
  // The session once "-6" went into the volume readout: the track at -6 dB,
  // and neither `minus` zoomed out nor `enter` started playback.
  json expect_minus_six_db_alone(const json& before, const std::string& minus, const std::string& enter) {
    json after = session();
    EXPECT_FLOAT_EQ(after["tracks"][0]["volume_db"].get<float>(), -6.0F);
    EXPECT_EQ(after["zoom"], before["zoom"]) << minus << " zoomed out";
    EXPECT_FALSE(after["transport"].value("playing", false)) << enter << " started playback";
    return after;
  }
  // A real double-click at a point of the main window, once the user's
  // pointer counts again after the scripted input before it.
  void real_double_click(double x, double y) {
    ASSERT_NO_FATAL_FAILURE(until_the_users_pointer_counts());
    ASSERT_TRUE(
        on_display("/usr/bin/xdotool " + pointer_move(std::lround(x), std::lround(y)) + " click --repeat 2 --delay 80 1")
            .has_value());
    (void)settle();
  }
  void press(const std::string& keys) {
    ASSERT_TRUE(on_display("/usr/bin/xdotool key --delay 40 " + keys).has_value());
    (void)inspect();
  }
  std::uint64_t midi_track(const std::string& name) {
    return result(call("track.new", {{"name", name}, {"kind", "midi"}}))["tracks"][0].get<std::uint64_t>();
  }
  std::uint64_t midi_clip(std::uint64_t track, std::int64_t start, std::int64_t end) {
    return result(call("midi.new_clip", {{"track", track}, {"start", start}, {"end", end}}))["clip"].get<std::uint64_t>();
  }
  // An OS window on the screen, as the X server stacks them.
  struct OsWindow {
    std::string id, name;
    double x = 0, y = 0, w = 0, h = 0;
    bool contains(double px, double py) const { return px >= x && px < x + w && py >= y && py < y + h; }
  };
  // The shown OS windows, the top one first (as xwininfo lists them).
  std::vector<OsWindow> os_windows() {
    std::vector<OsWindow> out;
    std::istringstream lines(on_display("/usr/bin/xwininfo -root -children").value_or(""));
    const std::regex child(R"re(^\s*(0x[0-9a-f]+) (?:"([^"]*)"|\(has no name\)).*?\s(\d+)x(\d+)\+(-?\d+)\+(-?\d+))re");
    for (std::string line; std::getline(lines, line);) {
      std::smatch m;
      if (!std::regex_search(line, m, child)) continue;
      const auto state = on_display("/usr/bin/xwininfo -id " + m[1].str()).value_or("");
      if (state.find("Map State: IsViewable") == std::string::npos) continue;
      out.push_back({m[1], m[2], std::stod(m[5]), std::stod(m[6]), std::stod(m[3]), std::stod(m[4])});
    }
    return out;
  }
  // The program's main OS window: the largest one shown.
  OsWindow main_os_window() {
    const auto windows = os_windows();
    OsWindow largest;
    for (const auto& window : windows) {
      if (window.w * window.h > largest.w * largest.h) largest = window;
    }
    return largest;
  }
  // The name of the OS window a person sees at a point of the main window.
  std::string seen_at(double x, double y) {
    const OsWindow main = main_os_window();
    const auto windows = os_windows();
    for (auto it = windows.begin(); it != windows.end(); ++it) {
      if (it->contains(main.x + x, main.y + y)) return it->name.empty() ? it->id : it->name;
    }
    return "";
  }
  // The middle of the lane row of the track at `index` in the edit window.
  std::pair<double, double> lane_middle(const json& layout, std::size_t index, double x_from_left) {
    const json& row = layout["rows"][index][1];
    return {layout["timeline"][0].get<double>() + x_from_left, (row[1].get<double>() + row[3].get<double>()) / 2.0};
  }
};

// The Settings window's controls as last drawn, by role and label.
std::optional<json> settings_control(const json& window, const std::string& role, const std::string& label) {
  if (!window.is_object()) return std::nullopt;
  for (const auto& control : window["controls"]) {
    if (control["role"] == role && control["label"] == label) return control;
  }
  return std::nullopt;
}

std::pair<double, double> middle(const json& rect) {
  return {(rect[0].get<double>() + rect[2].get<double>()) / 2.0, (rect[1].get<double>() + rect[3].get<double>()) / 2.0};
}

void FocusKeys::click_shortcut_search() {
  result(call("window.settings", {{"tab", "shortcuts"}}));
  (void)inspect(4);
  const auto search = settings_control(inspect()["settings_window"], "text_field", "Find a shortcut");
  ASSERT_TRUE(search.has_value()) << inspect()["settings_window"].dump();
  const auto [sx, sy] = middle((*search)["rect"]);
  click(sx, sy);
}

// A key pressed in a window of its own with nothing there holding the
// keyboard is the main window's, as if pressed there: H takes the Hand tool,
// Q the Pencil, F5 the Zoom tool, W returns to zero, Return plays, and Space
// plays and stops from there too.
TEST_F(FocusKeys, KeysPressedInAWindowOfItsOwnReachTheMainWindow) {
  start();
  struct Own {
    std::string command, title;
  };
  const std::vector<Own> windows = {
      {"window.system_usage", "Performance"},
      {"window.settings", "Settings"},
      {"window.big_counter", "Large Time Display"},
      {"window.loudness", "Loudness"},
      {"window.midi_keyboard", "MIDI Keyboard"},
      {"window.disk_usage", "Disk Space"},
      {"window.automation", "Automation"},
      {"window.color_palette", "Color Palette"},
      {"window.video", "Video"},
      {"window.about", "About DAVUD STUDIO"},
      {"window.audio_health", "Project Audio Health"},
      {"window.task_manager", "Background Tasks"},
      {"window.session_info", "Project Info"},
      {"window.metadata", "Metadata Inspector"},
      {"window.clip_effects", "Clip Chain"},
      {"window.score", "Score Editor"},
      {"window.event_list", "MIDI Event List"},
  };
  for (const auto& own : windows) {
    result(call("track.new"));
    result(call("edit.tool", {{"tool", "smart"}}));
    result(call(own.command));
    (void)inspect(4);
    focus(own.title);
    press("h");
    EXPECT_EQ(session()["tool"], "HandTool") << "H in " << own.title;
    press("q");
    EXPECT_EQ(session()["tool"], "Pencil") << "Q in " << own.title;
    press("F5");
    EXPECT_EQ(session()["tool"], "Zoom") << "F5 in " << own.title;
    result(call("transport.locate", {{"at", 96000}}));
    press("w");
    EXPECT_EQ(session()["transport"]["position"], 0) << "W in " << own.title;
    press("Return");
    EXPECT_TRUE(session()["transport"].value("playing", false)) << "Return in " << own.title;
    result(call("transport.stop"));
    press("space");
    EXPECT_TRUE(session()["transport"].value("playing", false)) << "Space in " << own.title;
    press("space");
    result(call("transport.stop"));
    result(call(own.command));
    (void)inspect(4);
  }
  // Nothing in the Performance window takes the focus: Ctrl+Z undoes from
  // there as it does from the main window.
  result(call("window.system_usage"));
  (void)inspect(4);
  const std::size_t tracks = session()["tracks"].size();
  result(call("track.new"));
  focus("Performance");
  press("ctrl+z");
  EXPECT_EQ(session()["tracks"].size(), tracks) << "Ctrl+Z in Performance";
  result(call("window.system_usage"));
  (void)inspect(4);
  // A question in an OS window of its own (beside an open Performance window)
  // keeps the keys too: it stays, and nothing runs behind it.
  result(call("window.system_usage"));
  (void)inspect(4);
  key("Q", {{"ctrl", true}});
  ASSERT_EQ(inspect(6)["dialog"], "save_changes");
  const json before = session();
  focus("Unsaved Changes");
  press("alt+1 F5 h");
  const json after = session();
  EXPECT_EQ(inspect()["dialog"], "save_changes");
  EXPECT_EQ(after["tool"], before["tool"]);
  EXPECT_EQ(after["edit_mode"], before["edit_mode"]);
  EXPECT_EQ(after["markers"], before["markers"]);
  key("Escape");
  EXPECT_TRUE(inspect()["dialog"].is_null());
}

// Chords reach the main window as soon as a window of its own closes that
// had the keyboard: the program gives the focus back to its main window, so
// that Ctrl+Z undoes with the pointer still where the closed window stood,
// beside the main window, without a click there first. Before, the focus
// went with the closed window and the keys reached no window of the program.
TEST_F(FocusKeys, ChordsReachTheMainWindowAsSoonAsAWindowOfItsOwnCloses) {
  // A screen larger than the window, which stands in its middle.
  launch({.screen = "1920x1200"});
  result(call("session.new"));
  const auto track = result(call("track.new", {{"name", "Vox"}}))["tracks"][0].get<std::uint64_t>();
  struct Own {
    std::string command, title;
    json params;
  };
  const std::vector<Own> windows = {
      {"window.system_usage", "Performance", json::object()},
      {"window.track_fader", "Vox", {{"track", track}}},
      {"window.big_counter", "Large Time Display", json::object()},
  };
  for (const auto& own : windows) {
    SCOPED_TRACE(own.title);
    result(call(own.command, own.params));
    (void)inspect(4);
    const auto found = on_display("/usr/bin/xdotool search --sync --name '^" + own.title + "$'");
    ASSERT_TRUE(found.has_value() && !found->empty()) << x_windows();
    const std::string window = found->substr(0, found->find('\n'));
    // Moved past the main window's right edge, focused as a click there
    // would, the pointer resting on it.
    ASSERT_TRUE(on_display("/usr/bin/xdotool windowmove --sync " + window + " 1780 400 windowfocus --sync " + window +
                           " mousemove 1800 420")
                    .has_value());
    (void)inspect();
    const std::size_t tracks = session()["tracks"].size();
    result(call("track.new"));
    ASSERT_EQ(session()["tracks"].size(), tracks + 1);
    result(call(own.command, own.params));
    (void)inspect(4);
    press("ctrl+z");
    EXPECT_EQ(session()["tracks"].size(), tracks) << "Ctrl+Z after " << own.title << " closed";
  }
}

// Keys go by what the user's keyboard layout prints on them where that is a
// Latin letter or a sign, and by where they sit where it is not: with a
// German layout (Z and Y change places, the minus sits right of the full
// stop) Ctrl+Z undoes, minus zooms out and W returns to zero, in the main
// window and in the Automation window with nothing focused there; with a
// Russian one the keys where Z and W stand do the same.
TEST_F(FocusKeys, ShortcutsFollowTheKeyboardLayout) {
  ASSERT_EQ(std::system("command -v setxkbmap >/dev/null"), 0) << "setxkbmap is needed (scripts/setup)";
  start();
  struct Layout {
    const char* name;
    const char* undo;  // the keys a user of that layout presses for Ctrl+Z
    const char* minus;
    const char* w;
  };
  const Layout layouts[] = {{"de", "ctrl+z", "minus", "w"}, {"ru", "ctrl+Cyrillic_ya", "minus", "Cyrillic_tse"}};
  for (const auto& layout : layouts) {
    ASSERT_TRUE(on_display(std::string("/usr/bin/setxkbmap ") + layout.name).has_value());
    for (const char* where : {"DAVUD FREE", "Automation"}) {
      SCOPED_TRACE(std::string(layout.name) + " layout, in " + where);
      const bool own = std::string_view(where) == "Automation";
      if (own) {
        result(call("window.automation"));
        (void)inspect(4);
        focus("Automation");
      } else {
        const auto main = on_display("/usr/bin/xdotool search --sync --name 'DAVUD FREE$'");
        ASSERT_TRUE(main.has_value() && !main->empty()) << x_windows();
        ASSERT_TRUE(on_display("/usr/bin/xdotool windowfocus --sync " + main->substr(0, main->find('\n'))).has_value());
        (void)inspect();
      }
      const std::size_t tracks = session()["tracks"].size();
      result(call("track.new"));
      press(layout.undo);
      EXPECT_EQ(session()["tracks"].size(), tracks) << layout.undo << " did not undo";
      result(call("view.zoom_set", {{"samples_per_px", 200}}));
      press(layout.minus);
      EXPECT_GT(session()["zoom"]["samples_per_px"].get<double>(), 200.0) << layout.minus << " did not zoom out";
      result(call("transport.locate", {{"at", 96000}}));
      press(layout.w);
      EXPECT_EQ(session()["transport"]["position"], 0) << layout.w << " did not return to zero";
      if (own) {
        result(call("window.automation"));
        (void)inspect(4);
      }
    }
  }
}

// Ctrl+A over the NoteGrid's notes selects every note of its clip and leaves
// the timeline's clip selection as it was.
TEST_F(FocusKeys, SelectAllOverTheNoteGridSelectsOnlyItsNotes) {
  start();
  const auto keys = midi_track("Keys");
  const auto other = midi_track("Bass");
  const auto clip = midi_clip(keys, 0, 192000);
  (void)midi_clip(other, 0, 192000);
  for (const int pitch : {60, 64, 67}) {
    result(call("midi.note_add",
                {{"clip", clip}, {"pitch", pitch}, {"start_ticks", 0}, {"length_ticks", 480}, {"velocity", 100}}));
  }
  result(call("edit.select", {{"clips", json::array({clip})}}));
  result(ui("ui.set", {{"show_midi_editor", true}}));
  const json grid = inspect(4)["midi_editor"];
  ASSERT_TRUE(grid["area"].is_array()) << grid.dump();
  ASSERT_EQ(grid["clip"], clip);
  const double x = (grid["area"][0].get<double>() + grid["area"][2].get<double>()) / 2.0;
  const double y = (grid["area"][1].get<double>() + grid["area"][3].get<double>()) / 2.0;
  move(x, y);
  key("A", {{"ctrl", true}});
  const json after = inspect();
  EXPECT_EQ(after["midi_editor"]["selected"], json::array({0, 1, 2}));
  EXPECT_EQ(after["midi_editor"]["clip"], clip);
  EXPECT_EQ(session()["selection"]["clips"], json::array({clip})) << "the timeline's Select All ran too";
}

// A double-clicked volume or pan readout of a track header is a field that
// takes what is typed: "-6" and Return set -6 dB, with no zoom out, no "There
// is no marker 6" and no playback; "30>" and Return set the pan.
TEST_F(FocusKeys, ADoubleClickedHeaderReadoutTakesWhatIsTyped) {
  HeaderReadouts readouts;
  json before;
  ASSERT_NO_FATAL_FAILURE(open_volume_readout(readouts, before));
  type("-6");
  press("Return");
  json after = expect_minus_six_db_alone(before, "the minus", "Return");
  EXPECT_NE(inspect()["status_line"], "There is no marker 6");
  ASSERT_NO_FATAL_FAILURE(real_double_click(readouts.x, readouts.pan_y));
  type("30>");
  press("Return");
  after = session();
  EXPECT_NEAR(after["tracks"][0]["pan"][0].get<double>(), 0.3, 1e-4);
  EXPECT_FALSE(after["transport"].value("playing", false)) << "Return started playback";
}

// The same typed on the numeric keypad, as a musician with a full keyboard
// types numbers: "-6" and its Enter set -6 dB, with no zoom and no playback;
// Escape leaves the field and the volume as they were.
TEST_F(FocusKeys, AHeaderReadoutTakesTheKeypadToo) {
  HeaderReadouts readouts;
  json before;
  ASSERT_NO_FATAL_FAILURE(open_volume_readout(readouts, before));
  press("KP_Subtract KP_6 KP_Enter");
  json after = expect_minus_six_db_alone(before, "the keypad's minus", "the keypad's Enter");
  ASSERT_NO_FATAL_FAILURE(real_double_click(readouts.x, readouts.volume_y));
  press("KP_3 Escape");
  after = session();
  EXPECT_FLOAT_EQ(after["tracks"][0]["volume_db"].get<float>(), -6.0F) << "Escape kept what was typed";
  EXPECT_FALSE(after["transport"].value("playing", false));
  result(call("transport.locate", {{"at", 96000}}));
  press("w");
  EXPECT_EQ(session()["transport"]["position"], 0) << "the keys did not come back to the window after Escape";
}

// Ctrl+PageDown, pressed on the real keyboard in every order a hand lets the
// keys go, fits the whole project and does nothing else: no track gets
// shorter, and the view holds the whole of a 40-minute clip at the window's
// own width, a MIDI clip or an audio clip (a three-second tone looped to
// 40 minutes).
TEST_F(FocusKeys, CtrlPageDownFitsTheWholeProjectAndNothingElse) {
  ASSERT_EQ(std::system("command -v sox >/dev/null"), 0) << "sox is needed";
  start();
  constexpr std::int64_t kForty = 40LL * 60 * 48000;
  const fs::path tone = dir_ / "home" / "long.wav";
  ASSERT_EQ(std::system(("/usr/bin/sox -n -r 48000 -c 1 -b 16 '" + tone.string() + "' synth 3 sine 440").c_str()), 0);
  for (const bool audio : {false, true}) {
    SCOPED_TRACE(audio ? "audio clip" : "MIDI clip");
    result(call("session.new"));
    if (audio) {
      result(call("file.import_audio", {{"path", tone.string()}}));
      const json clip = session()["tracks"][0]["clips"][0]["id"];
      result(call("clip.loop", {{"clips", json::array({clip})}, {"length", kForty}}));
      ASSERT_EQ(session()["tracks"][0]["clips"].back()["end"], kForty);
    } else {
      midi_clip(midi_track("Long"), 0, kForty);
    }
    const auto main = on_display("/usr/bin/xdotool search --sync --name 'DAVUD FREE$'");
    ASSERT_TRUE(main.has_value() && !main->empty()) << x_windows();
    ASSERT_TRUE(on_display("/usr/bin/xdotool windowfocus --sync " + main->substr(0, main->find('\n'))).has_value());
    const json layout = inspect()["edit_layout"];
    move(layout["timeline"][0].get<double>() + 200.0, layout["rows"][0][1][1].get<double>() + 10.0);
    const auto row_height = [](const json& shown) {
      const json& row = shown["edit_layout"]["rows"][0][1];
      return row[3].get<double>() - row[1].get<double>();
    };
    const double tall = row_height(inspect());
    const auto pid_text = on_display("/usr/bin/xdotool getwindowpid " + main->substr(0, main->find('\n')));
    ASSERT_TRUE(pid_text.has_value());
    const auto pid = static_cast<pid_t>(std::stol(*pid_text));
    ASSERT_GT(pid, 1);
    const struct {
      const char* name;
      const char* keys;
      bool still = false;  // sent while the program is held still, so that one frame takes them all
    } orders[] = {
        {"together", "key ctrl+Next"},
        {"Ctrl let go first", "keydown Control_L keydown Next keyup Control_L keyup Next"},
        {"held a moment", "keydown Control_L keydown Next sleep 0.7 keyup Control_L sleep 0.3 keyup Next"},
        {"together in one frame", "key ctrl+Next", true},
        {"Ctrl let go first in one frame", "keydown Control_L keydown Next keyup Control_L keyup Next", true},
    };
    for (const char* map : {"reaper", "pro_tools", "logic"}) {
      result(ui("command", {{"command", "ui.keymap"}, {"params", {{"map", map}}}}));
      for (const auto& order : orders) {
        result(call("view.zoom_set", {{"samples_per_px", 200}}));
        if (order.still) {
          ASSERT_EQ(::kill(pid, SIGSTOP), 0);
        }
        const bool sent = on_display(std::string("/usr/bin/xdotool ") + order.keys).has_value();
        if (order.still) {
          ASSERT_EQ(::kill(pid, SIGCONT), 0);
        }
        ASSERT_TRUE(sent);
        const json shown = inspect();
        EXPECT_EQ(row_height(shown), tall) << map << ", " << order.name << ": the track's height changed";
        if (std::string_view(map) != "reaper") continue;
        const json zoom = session()["zoom"];
        const json& timeline = shown["edit_layout"]["timeline"];
        const double width = timeline[2].get<double>() - timeline[0].get<double>();
        const double seen = zoom["samples_per_px"].get<double>() * width;
        EXPECT_GE(seen, static_cast<double>(kForty)) << order.name << ": the view holds " << seen / 48000.0 / 60.0
                                                     << " min of 40 (" << zoom.dump() << ", timeline " << width << " wide)";
        EXPECT_LE(seen, kForty * 1.2) << order.name;
      }
    }
  }
}

// After the user gives "Fit Project in Window" a key of their own (Add Key,
// pressed on the real keyboard), that key fits the whole project and does
// nothing else, and Ctrl+PageDown, no longer its key, does nothing at all:
// neither the fit nor "Decrease Track Height". A key of the user's given to
// "Decrease Track Height" that Fit also had by default runs that one command.
TEST_F(FocusKeys, AKeyTheUserGaveTheFitRunsOnlyTheFit) {
  start();
  constexpr std::int64_t kForty = 40LL * 60 * 48000;
  midi_clip(midi_track("Long"), 0, kForty);
  const auto rebind = [&](const std::string& id, const std::string& keys) {
    ASSERT_NO_FATAL_FAILURE(click_shortcut_search());
    key("A", {{"ctrl", true}});  // what an earlier search left there is typed over
    result(ui("ui.text", {{"text", id}}));
    const auto add = settings_control(inspect(4)["settings_window"], "button", "key:" + id);
    ASSERT_TRUE(add.has_value()) << inspect()["settings_window"].dump();
    const auto [ax, ay] = middle((*add)["rect"]);
    click(ax, ay);
    ASSERT_EQ(inspect(1)["settings_window"]["key_wanted"], id);
    focus("Settings");
    press(keys);
    ASSERT_TRUE(inspect()["settings_window"]["key_wanted"].is_null());
    result(call("window.settings"));
    (void)inspect(4);
  };
  ASSERT_NO_FATAL_FAILURE(rebind("view.zoom_fit", "ctrl+shift+Next"));
  ASSERT_EQ(inspect()["ui"]["own_keys"]["reaper"]["view.zoom_fit"], "Cmd+Shift+PageDown");

  const auto main = on_display("/usr/bin/xdotool search --sync --name 'DAVUD FREE$'");
  ASSERT_TRUE(main.has_value() && !main->empty()) << x_windows();
  const auto row_height = [&] {
    const json layout = inspect()["edit_layout"];
    EXPECT_FALSE(layout["rows"].empty()) << layout.dump();
    if (layout["rows"].empty()) return 0.0;
    const json& row = layout["rows"][0][1];
    return row[3].get<double>() - row[1].get<double>();
  };
  const auto press_in_main = [&](const std::string& keys) {
    ASSERT_TRUE(on_display("/usr/bin/xdotool windowfocus --sync " + main->substr(0, main->find('\n'))).has_value());
    const json layout = inspect()["edit_layout"];
    move(layout["timeline"][0].get<double>() + 200.0, layout["rows"][0][1][1].get<double>() + 10.0);
    press(keys);
  };
  const double tall = row_height();
  result(call("view.zoom_set", {{"samples_per_px", 200}}));
  press_in_main("ctrl+shift+Next");
  EXPECT_EQ(row_height(), tall) << "the user's key for the fit changed the track's height";
  const json timeline = inspect()["edit_layout"]["timeline"];
  const double width = timeline[2].get<double>() - timeline[0].get<double>();
  EXPECT_GE(session()["zoom"]["samples_per_px"].get<double>() * width, static_cast<double>(kForty))
      << "the user's key did not fit the project";

  result(call("view.zoom_set", {{"samples_per_px", 200}}));
  press_in_main("ctrl+Next");
  EXPECT_EQ(row_height(), tall) << "Ctrl+PageDown changed the track's height";
  EXPECT_EQ(session()["zoom"]["samples_per_px"], 200) << "Ctrl+PageDown still fits";

  // From the map's own keys again, "Decrease Track Height" given
  // Ctrl+PageDown, Fit's own key in that map.
  result(ui("command", {{"command", "ui.keys_reset"}}));
  ASSERT_FALSE(inspect()["ui"]["own_keys"].contains("reaper")) << inspect()["ui"]["own_keys"].dump();
  ASSERT_NO_FATAL_FAILURE(rebind("track.height_down", "ctrl+Next"));
  result(call("view.zoom_set", {{"samples_per_px", 200}}));
  result(call("edit.select", {{"tracks", json::array({session()["tracks"][0]["id"]})}}));
  press_in_main("ctrl+Next");
  EXPECT_LT(row_height(), tall) << "the user's key for Decrease Track Height did not run it";
  EXPECT_EQ(session()["zoom"]["samples_per_px"], 200) << "the user's key for Decrease Track Height also fit";
}

// The toolbar's Fit key shows the whole of a 40-minute project across the
// timeline as it is laid out (its headers and panels beside it), as
// Ctrl+PageDown does, not across the window's width less a fixed allowance.
TEST_F(FocusKeys, TheFitKeyShowsTheWholeProjectAcrossTheTimeline) {
  start();
  const auto track = midi_track("Long");
  constexpr std::int64_t kForty = 40LL * 60 * 48000;
  midi_clip(track, 0, kForty);
  const double top = inspect()["edit_layout"]["timeline"][1].get<double>();
  std::optional<std::pair<double, double>> fit;
  for (double y = 40.0; y < top && !fit; y += 10.0) {
    for (double x = 10.0; x < 1590.0 && !fit; x += 12.0) {
      move(x, y);
      const json tip = result(ui("ui.inspect"))["tooltip"];
      if (tip == "Fit the whole project (Ctrl+PageDown)") fit = std::pair{x, y};
    }
  }
  ASSERT_TRUE(fit.has_value()) << "no Fit key on the toolbar";
  click(fit->first, fit->second);
  const json shown = inspect();
  const json zoom = session()["zoom"];
  const json& timeline = shown["edit_layout"]["timeline"];
  const double width = timeline[2].get<double>() - timeline[0].get<double>();
  const double seen = zoom["samples_per_px"].get<double>() * width;
  EXPECT_GE(seen, static_cast<double>(kForty)) << "the view holds " << seen / 48000.0 / 60.0 << " min of 40 ("
                                               << zoom.dump() << ", timeline " << width << " wide)";
  EXPECT_LE(seen, kForty * 1.2);
}

// A click that reaches the window in the same frame as the news that the
// focus left it (a window opening or closing moves the focus while the hand
// is already on its way) still acts: the toolkit lets go of every button when
// the focus goes, and the press went with it. The program is held still
// (SIGSTOP) while the X server queues both, so that one frame takes them.
TEST_F(FocusKeys, AClickArrivingWithAFocusLossStillActs) {
  start();
  const auto main = on_display("/usr/bin/xdotool search --sync --name 'DAVUD FREE$'");
  ASSERT_TRUE(main.has_value() && !main->empty()) << x_windows();
  const std::string window = main->substr(0, main->find('\n'));
  ASSERT_TRUE(on_display("/usr/bin/xdotool windowfocus --sync " + window).has_value());
  const auto pid_text = on_display("/usr/bin/xdotool getwindowpid " + window);
  ASSERT_TRUE(pid_text.has_value()) << "the window names no process";
  const long pid = std::stol(*pid_text);
  ASSERT_GT(pid, 1);
  const auto root = on_display("/usr/bin/xwininfo -root");
  std::smatch id;
  ASSERT_TRUE(root && std::regex_search(*root, id, std::regex(R"(Window id: (0x[0-9a-f]+))")));
  const auto placed = on_display("/usr/bin/xdotool getwindowgeometry " + window);
  std::smatch corner;
  ASSERT_TRUE(placed && std::regex_search(*placed, corner, std::regex(R"(Position: (-?\d+),(-?\d+))")));
  // The menu bar's Edit button, and whether its menu is open.
  std::optional<json> edit;
  for (int attempt = 0; attempt < 20 && !edit; ++attempt) {
    const json shown = settle();
    for (const json& item : shown["menu_bar"]) {
      if (item["path"] == "Edit") edit = item["rect"];
    }
  }
  ASSERT_TRUE(edit.has_value()) << inspect()["menu_bar"].dump();
  const long edit_x = std::stol(corner[1]) + std::lround((*edit)[0].get<double>() + (*edit)[2].get<double>() / 2.0);
  const long edit_y = std::stol(corner[2]) + std::lround((*edit)[1].get<double>() + (*edit)[3].get<double>() / 2.0);
  const auto edit_menu_open = [&] {
    const json shown = settle();
    for (const json& item : shown["menu_bar"]) {
      if (item["path"].get<std::string>().starts_with("Edit > ")) return true;
    }
    return false;
  };
  ASSERT_FALSE(edit_menu_open());
  // A plain click opens the menu, and Escape closes it again.
  ASSERT_TRUE(on_display("/usr/bin/xdotool " + pointer_move(edit_x, edit_y) + " click 1").has_value());
  ASSERT_TRUE(edit_menu_open()) << "a plain click opened no menu";
  ASSERT_TRUE(on_display("/usr/bin/xdotool key Escape").has_value());
  ASSERT_FALSE(edit_menu_open());
  ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGSTOP), 0);
  const bool sent = on_display("/usr/bin/xdotool windowfocus " + id[1].str() + " click 1").has_value();
  ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGCONT), 0);
  ASSERT_TRUE(sent);
  EXPECT_TRUE(edit_menu_open()) << "the click that came with the focus loss was lost";
}

// Under a window manager that focuses a window on a click, the first real
// click after a window of the program closes or opens acts, also when the
// hand rests on the button first and its tooltip (an OS window of its own)
// shows: the track header's R button arms its track right after the
// Settings window was closed with a click on its Close button, and Cancel in
// the Export Mix dialog, its first click, closes the dialog.
TEST_F(FocusKeys, TheFirstRealClickAfterAWindowClosesOrOpensActs) {
  start_framed();
  const auto track = result(call("track.new", {{"kind", "audio"}, {"name", "Guitar"}}))["tracks"][0].get<std::uint64_t>();
  for (int i = 0; i < 6; ++i) result(call("track.height_up", {{"tracks", json::array({track})}}));
  // The R button: the header's first key, 17 to 42 points from the header's
  // left (14 points right of the row's, past the folder strip) and 20 to 36
  // below its top.
  const json layout = inspect(3)["edit_layout"];
  const double arm_x = layout["rows"][0][1][0].get<double>() + 14.0 + 29.5;
  const double arm_y = layout["rows"][0][1][1].get<double>() + 28.0;
  const auto armed = [&] { return session()["tracks"][0].value("record_arm", false); };
  ASSERT_FALSE(armed());
  // A real click at a point of the main window, the pointer first resting
  // there for as long as a tooltip takes to show when `rest` is set.
  const auto click_at = [&](double x, double y, bool rest) {
    if (rest) {
      const auto found = on_display("/usr/bin/xdotool search --sync --name 'DAVUD FREE$' getwindowgeometry");
      ASSERT_TRUE(found.has_value()) << x_windows();
      std::smatch corner;
      ASSERT_TRUE(std::regex_search(*found, corner, std::regex(R"(Position: (-?\d+),(-?\d+))"))) << *found;
      ASSERT_TRUE(on_display("/usr/bin/xdotool " +
                             pointer_move(std::stol(corner[1]) + std::lround(x), std::stol(corner[2]) + std::lround(y)) +
                             " sleep 1.5")
                      .has_value());
    }
    real_click(x, y);
  };
  // Straight clicks, then with the pointer resting on each button first.
  for (const bool rest : {false, true}) {
    SCOPED_TRACE(rest ? "resting first" : "straight");
    result(call("mix.record_arm", {{"tracks", json::array({track})}, {"value", false}}));
    result(call("window.settings", {{"tab", "appearance"}}));
    const auto close = settings_control(settle()["settings_window"], "button", "Close");
    ASSERT_TRUE(close.has_value()) << settle()["settings_window"].dump();
    ASSERT_NO_FATAL_FAILURE(until_the_users_pointer_counts());
    const auto [cx, cy] = middle((*close)["rect"]);
    real_click(cx, cy);
    json shown = settle();
    for (int i = 0; i < 50 && !shown["settings_window"].is_null(); ++i) shown = settle();
    ASSERT_TRUE(shown["settings_window"].is_null()) << "the Close button did not close Settings";
    ASSERT_NO_FATAL_FAILURE(click_at(arm_x, arm_y, rest));
    for (int i = 0; i < 50 && !armed(); ++i) (void)settle();
    EXPECT_TRUE(armed()) << "the first click on R after Settings closed was lost\n" << x_windows();

    EXPECT_EQ(result(ui("ui.menu.invoke", {{"path", "File > Export Mix..."}}))["dialog"], "bounce");
    shown = settle();
    ASSERT_TRUE(shown["dialog_window"].is_array()) << shown.dump();
    const json box = shown["dialog_window"];
    // Cancel stands left of the action button at the bottom right of the form.
    const double cancel_x = box[0].get<double>() + box[2].get<double>() - 140.0;
    const double cancel_y = box[1].get<double>() + box[3].get<double>() - 26.0;
    ASSERT_NO_FATAL_FAILURE(until_the_users_pointer_counts());
    ASSERT_NO_FATAL_FAILURE(click_at(cancel_x, cancel_y, rest));
    for (int i = 0; i < 50 && !shown["dialog"].is_null(); ++i) shown = settle();
    EXPECT_TRUE(shown["dialog"].is_null()) << "the first click on Cancel was lost\n" << x_windows();
  }
}

// The user's own double-click a while after scripted input counts, where the
// program drew nothing in between: the frames that keep the user's pointer
// out while a script plays are not left over for the user's next moves.
TEST_F(FocusKeys, TheUsersDoubleClickAWhileAfterAScriptCounts) {
  start();
  HeaderReadouts readouts;
  ASSERT_NO_FATAL_FAILURE(header_readouts(readouts));
  move(1590, 990);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ASSERT_TRUE(on_display("/usr/bin/xdotool " + pointer_move(std::lround(readouts.x), std::lround(readouts.volume_y)) +
                         " click --repeat 2 --delay 80 1")
                  .has_value());
  (void)settle();
  type("-6");
  press("Return");
  EXPECT_FLOAT_EQ(session()["tracks"][0]["volume_db"].get<float>(), -6.0F);
}

// A digit with no marker of that number says so in words; no command's id or
// parameter name reaches the status line. Ctrl and a digit store the marker
// of that number.
TEST_F(FocusKeys, DigitWithoutItsMarkerSaysSoInWords) {
  start();
  result(call("track.new"));
  const json layout = inspect()["edit_layout"];
  const json& row = layout["rows"][0][1];
  move(layout["timeline"][0].get<double>() - 100.0, (row[1].get<double>() + row[3].get<double>()) / 2.0);
  key("3");
  const json shown = inspect();
  EXPECT_EQ(shown["status_line"], "There is no marker 3");
  // With a marker stored (Ctrl+1) its key goes there.
  result(call("edit.select", {{"start", 48000}, {"end", 48000}}));
  key("1", {{"ctrl", true}});
  ASSERT_EQ(session()["markers"].size(), 1U);
  result(call("edit.select", {{"start", 0}, {"end", 0}}));
  key("1");
  EXPECT_EQ(session()["selection"]["start"], 48000);
  // Ctrl+3 stores marker 3, not the next number, and 3 recalls it.
  result(call("edit.select", {{"start", 96000}, {"end", 96000}}));
  key("3", {{"ctrl", true}});
  const json markers = session()["markers"];
  ASSERT_EQ(markers.size(), 2U);
  EXPECT_EQ(markers[1]["number"], 3) << markers.dump();
  result(call("edit.select", {{"start", 0}, {"end", 0}}));
  key("3");
  EXPECT_EQ(session()["selection"]["start"], 96000);
  EXPECT_NE(inspect()["status_line"], "There is no marker 3");
}

// The Record and Fit keys' tooltips name Ctrl here, where the command key is
// Ctrl; once the user has moved a key, a tooltip names the key that does it
// now (F8 given to Search: Move has none; Fit given Alt+F: Alt+F).
TEST_F(FocusKeys, ToolbarTooltipsNameThisSystemsKeysAndTheUsersOwn) {
  start();
  std::map<std::string, std::pair<double, double>> seen;
  const double top = inspect()["edit_layout"]["timeline"][1].get<double>();
  // The toolbar lies above the timeline: walk the pointer across it.
  for (double y = 40.0; y < top && seen.size() < 40; y += 20.0) {
    for (double x = 10.0; x < 1590.0; x += 12.0) {
      move(x, y);
      const json tip = result(ui("ui.inspect"))["tooltip"];
      if (tip.is_string()) seen.emplace(tip.get<std::string>(), std::pair{x, y});
    }
  }
  std::string listed;
  for (const auto& [text, at] : seen) listed += "\n  " + text;
  EXPECT_TRUE(seen.contains("Record (Ctrl+R) \u00b7 right-click: Loop Rec")) << listed;
  EXPECT_TRUE(seen.contains("Fit the whole project (Ctrl+PageDown)")) << listed;
  for (const auto& [text, at] : seen) EXPECT_EQ(text.find("Cmd"), std::string::npos) << text;

  ASSERT_TRUE(seen.contains("Move (F8)")) << listed;
  result(call("ui.key", {{"command", "window.search"}, {"key", "F8"}}));
  result(call("ui.key", {{"command", "view.zoom_fit"}, {"key", "Alt+F"}}));
  const auto tip_at = [&](const std::pair<double, double>& at) {
    move(at.first, top + 200.0);
    move(at.first, at.second);
    return result(ui("ui.inspect"))["tooltip"];
  };
  EXPECT_EQ(tip_at(seen.at("Move (F8)")), "Move");
  EXPECT_EQ(tip_at(seen.at("Fit the whole project (Ctrl+PageDown)")), "Fit the whole project (Alt+F)");
}

// The names the toolbar's keys announce to assistive technology name the keys
// of this system, as their tooltips do: Ctrl where the command key is Ctrl,
// in the default key map and in one that gives Record another chord; no name
// the Timeline or the Console announces says "Cmd".
TEST_F(FocusKeys, AccessibleNamesNameThisSystemsKeys) {
  start();
  result(ui("ui.text_log", {{"on", true}}));
  const auto names = [&] {
    const json shown = inspect();
    return shown.value("accessible_names", json("")).get<std::string>();
  };
  const auto expect_no_cmd = [](const std::string& listed) {
    std::istringstream lines(listed);
    for (std::string line; std::getline(lines, line);) EXPECT_EQ(line.find("Cmd"), std::string::npos) << line;
  };
  const std::string timeline = names();
  EXPECT_NE(timeline.find("\nRecord (Ctrl+R) \u00b7 right-click: Loop Rec\n"), std::string::npos) << timeline;
  EXPECT_NE(timeline.find("\nFit the whole project (Ctrl+PageDown)\n"), std::string::npos) << timeline;
  expect_no_cmd(timeline);
  result(ui("command", {{"command", "ui.keymap"}, {"params", {{"map", "pro_tools"}}}}));
  const std::string pro_tools = names();
  EXPECT_NE(pro_tools.find("\nRecord (F12 or Ctrl+Space) \u00b7 right-click: Loop Rec\n"), std::string::npos) << pro_tools;
  expect_no_cmd(pro_tools);
  result(call("window.mix"));
  expect_no_cmd(names());
}

// With the pointer moved onto a row of the palette, Return runs that row:
// of Zoom In and Zoom Out, the one not highlighted first.
TEST_F(FocusKeys, PaletteReturnRunsTheRowUnderThePointer) {
  start();
  result(call("window.search"));
  (void)inspect();
  result(ui("ui.text", {{"text", "view.zoom_"}}));
  const json rows = inspect()["palette"];
  ASSERT_GE(rows.size(), 2U) << rows.dump();
  EXPECT_EQ(rows[0]["highlighted"], true);
  std::optional<std::size_t> pointed;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    if (rows[i]["id"] == "view.zoom_in" || rows[i]["id"] == "view.zoom_out") pointed = i;
  }
  ASSERT_TRUE(pointed.has_value()) << rows.dump();
  const bool zooms_in = rows[*pointed]["id"] == "view.zoom_in";
  const auto& r = rows[*pointed]["rect"];
  const double before = session()["zoom"]["samples_per_px"].get<double>();
  move((r[0].get<double>() + r[2].get<double>()) / 2.0, (r[1].get<double>() + r[3].get<double>()) / 2.0);
  const json hovered = inspect(1)["palette"];
  ASSERT_EQ(hovered.size(), rows.size());
  EXPECT_EQ(hovered[*pointed]["highlighted"], true) << hovered.dump();
  key("Enter");
  const json after = inspect(4);
  EXPECT_TRUE(after["palette"].empty());
  const double now = session()["zoom"]["samples_per_px"].get<double>();
  if (zooms_in) {
    EXPECT_LT(now, before) << "Return ran " << rows[0]["id"] << ", not the row under the pointer";
  } else {
    EXPECT_GT(now, before) << "Return ran " << rows[0]["id"] << ", not the row under the pointer";
  }
}

// A double click on a MIDI clip of another track opens the NoteGrid on that
// clip, whatever track was selected before, with the NoteGrid closed or
// already showing the other track's notes.
TEST_F(FocusKeys, DoubleClickedMidiClipOpensInTheNoteGrid) {
  start();
  const auto keys = midi_track("Keys");
  const auto midi = midi_track("MIDI 1");
  const auto first = midi_clip(keys, 0, 96000);
  const auto clicked = midi_clip(midi, 0, 96000);
  for (const bool grid_open : {false, true}) {
    result(call("edit.select", {{"tracks", json::array({keys})}, {"start", 0}, {"end", 0}}));
    result(ui("ui.set", {{"show_midi_editor", grid_open}}));
    if (grid_open) {
      result(call("edit.select", {{"clips", json::array({first})}}));
      result(call("edit.select", {{"tracks", json::array({keys})}, {"start", 0}, {"end", 0}}));
      ASSERT_EQ(inspect(4)["midi_editor"]["clip"], first);
    }
    const json layout = inspect(4)["edit_layout"];
    const auto [x, y] = lane_middle(layout, 1, 40.0);
    result(ui("ui.click", {{"x", x}, {"y", y}, {"count", 2}}));
    const json shown = inspect(4);
    EXPECT_EQ(shown["ui"]["show_midi_editor"], true) << "NoteGrid open before: " << grid_open;
    EXPECT_EQ(shown["midi_editor"]["clip"], clicked) << "NoteGrid open before: " << grid_open << " "
                                                     << shown["midi_editor"].dump();
  }
}

// On the Settings window's Shortcuts page one real click on "Add Key" waits
// for the new key; the key pressed then is the command's, written to the
// settings at once: a run killed next keeps it.
TEST_F(FocusKeys, AddKeyTakesOneClickAndTheKeyOutlivesAKilledRun) {
  start();
  ASSERT_NO_FATAL_FAILURE(click_shortcut_search());
  result(ui("ui.text", {{"text", "window.search"}}));
  const auto add = settings_control(inspect(4)["settings_window"], "button", "key:window.search");
  ASSERT_TRUE(add.has_value()) << inspect()["settings_window"].dump();
  ASSERT_EQ((*add)["value"], "Add Key");
  const auto [ax, ay] = middle((*add)["rect"]);
  click(ax, ay);
  EXPECT_EQ(inspect(1)["settings_window"]["key_wanted"], "window.search");
  press("alt+F12");
  EXPECT_TRUE(inspect()["settings_window"]["key_wanted"].is_null());
  const fs::path file = dir_ / "cfg" / "ui.json";
  json saved;
  for (int i = 0; i < 100; ++i) {
    saved = json::parse(read_file(file), nullptr, false);
    if (saved.is_object() && saved.value("/own_keys/reaper/window.search"_json_pointer, "") == "Alt+F12") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(saved.is_object()) << read_file(file);
  EXPECT_EQ(saved.value("/own_keys/reaper/window.search"_json_pointer, ""), "Alt+F12") << read_file(file);
  // Killed, as a crash would end it: nothing is written on the way out.
  program_.reset();
  port_.reset();
  start_on_screen();
  EXPECT_EQ(result(ui("ui.inspect"))["ui"]["own_keys"]["reaper"]["window.search"], "Alt+F12");
}

// Under a window manager that focuses every new window, one real click on
// "Add Key" in the Settings window (an OS window of its own) waits for the
// new key, and the key pressed then is the command's: the button's tooltip,
// an OS window of its own too, takes the keyboard focus from the press. Only
// real input here: scripted pointer moves would stand in for the real pointer.
TEST_F(FocusKeys, AddKeyTakesOneRealClickInAFramedWindow) {
  start_framed();
  result(call("window.settings", {{"tab", "shortcuts"}}));
  const auto search = settings_control(settle()["settings_window"], "text_field", "Find a shortcut");
  ASSERT_TRUE(search.has_value()) << settle()["settings_window"].dump();
  const auto [sx, sy] = middle((*search)["rect"]);
  real_click(sx, sy);
  ASSERT_TRUE(on_display("/usr/bin/xdotool type --delay 40 -- window.search").has_value());
  const auto add = settings_control(settle()["settings_window"], "button", "key:window.search");
  ASSERT_TRUE(add.has_value()) << settle()["settings_window"].dump();
  const auto [ax, ay] = middle((*add)["rect"]);
  real_click(ax, ay);
  ASSERT_EQ(settle()["settings_window"]["key_wanted"], "window.search") << x_windows();
  ASSERT_TRUE(on_display("/usr/bin/xdotool key alt+F12").has_value());
  const json after = settle();
  EXPECT_TRUE(after["settings_window"]["key_wanted"].is_null());
  EXPECT_EQ(after["ui"]["own_keys"]["reaper"]["window.search"], "Alt+F12");
}

// Under a window manager that raises a window on a click, each Settings list
// opens on one real click and belongs to the Settings window
// (WM_TRANSIENT_FOR), so that the manager keeps it above that window
// whichever it raised last; a click on its row chooses, also when the move
// into the list and the click reach the program in one frame.
TEST_F(FocusKeys, ASettingsListOpensOnOneRealClickAboveItsWindow) {
  start_framed();
  result(call("window.settings", {{"tab", "appearance"}}));
  const auto settings = on_display("/usr/bin/xdotool search --sync --name '^Settings$'");
  ASSERT_TRUE(settings.has_value() && !settings->empty()) << x_windows();
  const long settings_id = std::stol(settings->substr(0, settings->find('\n')));
  // The client windows of the program that belong to another one, by the id of that one.
  const auto owners = [&] {
    std::vector<long> found;
    const auto ids = on_display("/usr/bin/xdotool search --class org.davud.DavudFree");
    std::istringstream lines(ids.value_or(""));
    for (std::string id; std::getline(lines, id);) {
      const auto told = on_display("/usr/bin/xprop -id " + id + " WM_TRANSIENT_FOR").value_or("");
      std::smatch m;
      if (std::regex_search(told, m, std::regex(R"(window id # (0x[0-9a-f]+))"))) {
        found.push_back(std::stol(m[1], nullptr, 16));
      }
    }
    return found;
  };
  const auto main_text = on_display("/usr/bin/xdotool search --sync --name 'DAVUD FREE$'");
  ASSERT_TRUE(main_text.has_value() && !main_text->empty()) << x_windows();
  const auto pid_text = on_display("/usr/bin/xdotool getwindowpid " + main_text->substr(0, main_text->find('\n')));
  ASSERT_TRUE(pid_text.has_value());
  const auto pid = static_cast<pid_t>(std::stol(*pid_text));
  ASSERT_GT(pid, 1);
  const struct {
    std::string label, item, chosen;
    // The move into the list and the click on its item are made while the
    // program is held still, so that one frame takes them all, as on a
    // loaded machine or from a quick hand.
    bool still = false;
  } picks[] = {{"Theme", "Light", "light"}, {"Language", "English", "en"}, {"Theme", "Dark", "dark", true},
               {"Theme", "Light", "light", true}};
  for (const auto& [label, item, chosen, still] : picks) {
    SCOPED_TRACE(label + " > " + item + (still ? ", held still" : ""));
    const auto combo = settings_control(settle()["settings_window"], "combo_box", label);
    ASSERT_TRUE(combo.has_value()) << settle()["settings_window"].dump();
    const auto [cx, cy] = middle((*combo)["rect"]);
    real_click(cx, cy);
    json open = settle()["settings_window"];
    for (int i = 0; i < 100 && !settings_control(open, "list_item", item); ++i) open = settle()["settings_window"];
    const auto first = settings_control(open, "list_item", item);
    ASSERT_TRUE(first.has_value()) << label << ": one click did not open the list: " << open.dump();
    const auto belongs = owners();
    EXPECT_NE(std::find(belongs.begin(), belongs.end(), settings_id), belongs.end())
        << label << ": the list does not belong to the Settings window\n" << x_windows();
    const auto [lx, ly] = middle((*first)["rect"]);
    // The OS window a person sees there is the list's, as big as the list.
    json list;
    const json shown = settle()["os_windows"];
    for (const auto& window : shown) {
      if (window["list"].get<bool>()) list = window["rect"];
    }
    ASSERT_TRUE(list.is_array()) << shown.dump();
    const OsWindow main = main_os_window();
    std::optional<OsWindow> top;
    for (const auto& window : os_windows()) {
      if (window.contains(main.x + lx, main.y + ly)) {
        top = window;
        break;
      }
    }
    ASSERT_TRUE(top.has_value()) << x_windows();
    EXPECT_EQ(top->w, list[2].get<double>() - list[0].get<double>())
        << label << ": the list is under another window\n" << x_windows();
    if (still) {
      ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    }
    real_click(lx, ly);
    if (still) {
      ASSERT_EQ(::kill(pid, SIGCONT), 0);
    }
    const std::string key = label == "Theme" ? "theme" : "language";
    json after = settle();
    for (int i = 0; i < 100 && after["ui"][key] != chosen; ++i) after = settle();
    EXPECT_FALSE(settings_control(after["settings_window"], "list_item", item).has_value()) << "the list stays open";
    EXPECT_EQ(after["ui"][key], chosen) << "the click on the item chose nothing";
  }
}

// With unsaved work and the Performance window open, Ctrl+Q and File >
// Close Project ask their question where it is seen: no OS window of the
// program lies over it.
TEST_F(FocusKeys, TheQuestionIsSeenWithThePerformanceWindowOpen) {
  start();
  result(call("track.new"));
  result(call("window.system_usage"));
  (void)inspect(4);
  ASSERT_TRUE(on_display("/usr/bin/xdotool search --sync --name '^Performance$'").has_value()) << x_windows();
  const auto ask = [&](const std::string& how) {
    if (how == "Ctrl+Q") {
      key("Q", {{"ctrl", true}});
    } else {
      EXPECT_EQ(result(ui("ui.menu.invoke", {{"path", how}}))["dialog"], "save_changes") << how;
    }
  };
  for (const std::string how : {"Ctrl+Q", "File > Close Project"}) {
    ask(how);
    const json shown = inspect(6);
    ASSERT_EQ(shown["dialog"], "save_changes") << how;
    const json& r = shown["dialog_window"];
    ASSERT_TRUE(r.is_array()) << shown.dump();
    const double x = r[0].get<double>(), y = r[1].get<double>(), w = r[2].get<double>(), h = r[3].get<double>();
    for (const auto& [px, py] : std::vector<std::pair<double, double>>{
             {x + w / 2, y + h / 2}, {x + 6, y + 6}, {x + w - 6, y + 6}, {x + 6, y + h - 6}, {x + w - 6, y + h - 6}}) {
      EXPECT_NE(seen_at(px, py), "Performance") << how << ": the question lies under it at " << px << "," << py
                                                << "\n" << x_windows();
    }
    key("Escape");
    EXPECT_TRUE(inspect()["dialog"].is_null()) << how;
  }
  EXPECT_TRUE(inspect()["ui"]["show_system_usage"].get<bool>());
  EXPECT_EQ(session()["tracks"].size(), 2U) << "the work is kept";
}

// The Theme list of the Appearance page opens on a click, and a click on an
// entry of it changes the theme; the window's close button then closes it.
TEST_F(FocusKeys, SettingsThemeListOpensAndTheCloseButtonCloses) {
  start();
  result(call("window.settings", {{"tab", "appearance"}}));
  (void)inspect(4);
  const auto combo = settings_control(inspect()["settings_window"], "combo_box", "Theme");
  ASSERT_TRUE(combo.has_value()) << inspect()["settings_window"].dump();
  EXPECT_EQ((*combo)["value"], "Dark");
  const auto [cx, cy] = middle((*combo)["rect"]);
  click(cx, cy);
  const json open = inspect(4)["settings_window"];
  const auto light = settings_control(open, "list_item", "Light");
  ASSERT_TRUE(light.has_value()) << "the list did not open: " << open.dump();
  const auto [lx, ly] = middle((*light)["rect"]);
  EXPECT_NE(seen_at(lx, ly), "") << x_windows();
  // A list in an OS window of its own is kept above as the Settings window
  // is: a window manager would otherwise show it under that window.
  const json os_windows = inspect()["os_windows"];
  bool settings_above = false;
  for (const auto& window : os_windows) {
    if (!window["list"].get<bool>()) settings_above = settings_above || window["above"].get<bool>();
  }
  EXPECT_TRUE(settings_above) << os_windows.dump();
  for (const auto& window : os_windows) {
    if (window["list"].get<bool>()) {
      EXPECT_TRUE(window["above"].get<bool>()) << os_windows.dump();
    }
  }
  click(lx, ly);
  const json after = inspect(4);
  EXPECT_EQ(after["ui"]["theme"], "light");
  EXPECT_FALSE(settings_control(after["settings_window"], "list_item", "Light").has_value()) << "the list stays open";
  const auto close = settings_control(after["settings_window"], "button", "Close");
  ASSERT_TRUE(close.has_value());
  const auto [bx, by] = middle((*close)["rect"]);
  click(bx, by);
  EXPECT_FALSE(inspect(4)["ui"]["show_settings"].get<bool>());
}

// The main window moved and resized from outside the program (as a window
// manager does): the toolkit counts the pointer and the other OS windows from
// where it now is, and draws it at its new size.
TEST_F(FocusKeys, TheMainWindowMovedAndResizedFromOutsideIsWhereTheToolkitSeesIt) {
  start();
  // Frames drawn without scripted pointer moves, which would stand in for the real pointer.
  const auto settle = [&] {
    for (int i = 0; i < 3; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      (void)result(ui("ui.inspect"));
    }
    return result(ui("ui.inspect"));
  };
  result(call("window.system_usage"));
  (void)settle();
  const auto found = on_display("/usr/bin/xdotool search --sync --name 'DAVUD FREE$'");
  ASSERT_TRUE(found.has_value() && !found->empty()) << x_windows();
  const std::string id = found->substr(0, found->find('\n'));
  struct Case {
    int x, y, w, h;
  };
  for (const Case& to : {Case{40, 30, 1400, 900}, Case{0, 0, 1600, 1000}}) {
    ASSERT_TRUE(on_display("/usr/bin/xdotool windowmove --sync " + id + " " + std::to_string(to.x) + " " +
                           std::to_string(to.y) + " windowsize --sync " + id + " " + std::to_string(to.w) + " " +
                           std::to_string(to.h))
                    .has_value());
    const json view = settle();
    const OsWindow main = main_os_window();
    ASSERT_EQ(main.x, to.x) << x_windows();
    ASSERT_EQ(main.w, to.w) << x_windows();
    OsWindow performance;
    for (const auto& window : os_windows()) {
      if (window.name == "Performance") performance = window;
    }
    ASSERT_GT(performance.w, 0) << x_windows();
    // The toolkit's rectangles count from the main window's corner.
    ASSERT_EQ(view["os_windows"].size(), 1U) << view["os_windows"].dump();
    const json& rect = view["os_windows"][0]["rect"];
    EXPECT_EQ(rect[0].get<double>() + main.x, performance.x) << "main window at " << to.x << "," << to.y;
    EXPECT_EQ(rect[1].get<double>() + main.y, performance.y) << "main window at " << to.x << "," << to.y;
    const json shot = result(ui("ui.screenshot"));
    EXPECT_EQ(shot["width"], to.w);
    EXPECT_EQ(shot["height"], to.h);
  }
}

}  // namespace focus_keys_program_test
