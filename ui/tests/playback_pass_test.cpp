// The transport part of the frame logic: transport requests carried out
// against a scripted audio side, the engine's transport status kept in step
// with it, recordings placed as clips, and audio trouble reported.

#include <fcntl.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <limits>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "davud/anchored/descriptor.h"
#include "davud/model/session.h"
#include "davud/ui/i18n/lang.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/sound_app/audio.h"
#include "davud/ui/app/bus_recording.h"
#include "davud/ui/sound_app/playback.h"
#include "davud/ui/sound_app.h"
#include "fake_window.h"

namespace playback_pass_test {
namespace playback_pass_test_detail {

using davud_ui::SoundApp;
using nlohmann::ordered_json;
namespace playback = davud_ui::app::playback;
namespace audio = davud_ui::app::audio;
namespace fs = std::filesystem;

// Writes `frames` of a mono 32-bit float WAV file.
void write_float_wav(const fs::path& path, const std::vector<float>& frames, std::uint32_t rate) {
  // The numbers go out in the byte order of the machine, while RIFF wants little-endian, so this
  // helper needs a little-endian host. With no frames it writes a header of 44 bytes and no
  // samples, which arm_buses uses for a take that has just begun.
  std::ofstream out(path, std::ios::binary);
  auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  const auto bytes = static_cast<std::uint32_t>(frames.size() * 4);
  out.write("RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
  // for the data chunk's header make 36. For 4800 samples the data is 19200 bytes and the size
  // 19236.
  u32(36 + bytes);
  out.write("WAVEfmt ", 8);
  u32(16);
  // Format 3 is IEEE float, followed by one channel. With 4 bytes per frame, the byte rate is rate
  // * 4 and the block size 4.
  u16(3);
  u16(1);
  u32(rate);
  u32(rate * 4);
  u16(4);
  u16(32);
  out.write("data", 4);
  u32(bytes);
  out.write(reinterpret_cast<const char*>(frames.data()), bytes);
}

// What the scripted audio side was asked and what it answers.
struct Script {
  // The calls in the order they came. Tests compare the whole list, so a new entry in any method
  // of ScriptedAudio changes what they must expect.
  std::vector<std::string> calls;
  // No time passes in the script: after a play or locate the position stays until a test moves it
  // by hand.
  std::int64_t position = 0;
  bool playing = false;
  bool has_input = false;
  bool input_opens = true;
  std::vector<davud_ui::app::ArmTake> armed;
  std::vector<float> recorded;  // the audio every armed take gets when it is finished
  std::optional<davud_ui::app::OutputTrouble> trouble;
  std::optional<davud_ui::app::InputTrouble> input_trouble;
  std::uint64_t dropped = 0;  // input samples lost, both channels counted
  std::uint64_t overruns = 0;  // times the audio system lost input
  std::string device = "USB Mic";
  // With this set, device() answers an empty name and its silent mark, as when no real device is
  // open.
  bool silent = false;
  int reopens = 0;
  bool reopen_silent = false;  // the device stays away when it is opened anew
  // Counts failed tries as well, which is how tests see whether a lost input is tried again on
  // later frames.
  int input_opens_tried = 0;
  std::vector<davud_engine::io::record::BusTake> armed_buses;
  std::vector<float> bus_recorded;  // the audio every bus take gets when it is finished
  std::optional<std::string> arm_error;      // what arming the input recorder answers
  std::optional<std::string> bus_trouble;    // what finishing the bus recording reports
  // Where the bus takes' folder is moved as their recording finishes, with a
  // link to `bus_lure` put under its name (none: it stays).
  std::optional<fs::path> bus_folder_moved_to;
  fs::path bus_lure;
};

// Plays both the audio side and the bus recorder, noting each request in a Script and answering
// from it. It does not own the Script, which must outlive it.
class ScriptedAudio : public davud_ui::AudioSide, public davud_ui::app::BusRecording {
 public:
  explicit ScriptedAudio(Script* script) : s_(script) {}
  // The position is left where it was, so the transport can still take over the place where the
  // sound stopped.
  void stop() override {
    s_->playing = false;
    s_->calls.push_back("stop");
  }
  void publish(const davud_engine::Engine&) override { s_->calls.push_back("publish"); }
  // Missing bounds are written as "-", so playing from the cursor at 1000 without a selection
  // reads "play 1000 end=- loop=-".
  void play(std::int64_t start, std::optional<std::int64_t> end, std::optional<davud_time::Range> loop) override {
    s_->playing = true;
    s_->position = start;
    s_->calls.push_back(fmt::format("play {} end={} loop={}", start, end ? std::to_string(*end) : "-",
                                    loop ? fmt::format("{}..{}", loop->start, loop->end) : "-"));
  }
  void locate(std::int64_t at) override {
    s_->position = at;
    s_->calls.push_back(fmt::format("locate {}", at));
  }
  std::int64_t position() const override { return s_->position; }
  bool is_playing() const override { return s_->playing; }
  void set_speed(std::uint32_t per_mille) override { s_->calls.push_back(fmt::format("speed {}", per_mille)); }
  void set_recording(bool on) override { s_->calls.push_back(on ? "recording on" : "recording off"); }
  void count_in(std::uint64_t total, std::uint64_t beat, std::uint32_t beats) override {
    s_->calls.push_back(fmt::format("count_in {} {} {}", total, beat, beats));
  }
  // The trouble is handed out once and then cleared. A test sets it for one frame and can check on
  // the next that nothing is told or reopened again.
  std::optional<davud_ui::app::OutputTrouble> trouble() override { return std::exchange(s_->trouble, std::nullopt); }
  davud_ui::app::OpenDevice device() const override {
    return {s_->silent ? "" : s_->device, 48000, 2, std::nullopt, s_->silent};
  }
  // Leaves playback stopped, so sound goes on after a reopening just when the caller sends a new
  // play. Whether the device is silent afterwards comes from `reopen_silent`, set by the test
  // beforehand.
  void reopen(const davud_engine::Engine&, const ordered_json&) override {
    ++s_->reopens;
    s_->silent = s_->reopen_silent;
    s_->playing = false;
    s_->calls.push_back("reopen");
  }
  std::expected<void, std::string> open_input(const ordered_json&) override {
    // Counted before the refusal, so a failed try shows up in the number too.
    ++s_->input_opens_tried;
    if (!s_->input_opens) return std::unexpected(std::string("no input here"));
    s_->has_input = true;
    return {};
  }
  bool has_input() const override { return s_->has_input; }
  void close_input() override {
    // Closing when there is no input leaves no entry, so the expected call lists need not mention
    // it.
    if (s_->has_input) s_->calls.push_back("close_input");
    s_->has_input = false;
  }
  std::uint64_t input_channels() const override { return 2; }
  std::uint32_t input_rate() const override { return 48000; }
  std::expected<void, std::string> arm(std::vector<davud_ui::app::ArmTake> takes) override {
    // The refusal comes before the takes are stored or the call noted. A failed arming therefore
    // shows as an empty `armed` and no "arm" entry.
    if (s_->arm_error) return std::unexpected(*s_->arm_error);
    s_->armed = std::move(takes);
    s_->calls.push_back(fmt::format("arm {}", s_->armed.size()));
    return {};
  }
  // Makes the folder and an empty WAV file for each take before any audio arrives. A pass that is
  // given up after this point has real files to clear away.
  std::expected<void, std::string> arm_buses(std::vector<davud_engine::io::record::BusTake> takes,
                                             std::uint32_t rate) override {
    // As the bus recorder does, the take files exist from arming on.
    for (const auto& take : takes) {
      fs::create_directories(take.path.parent_path());
      write_float_wav(take.path, {}, rate);
    }
    s_->armed_buses = std::move(takes);
    s_->calls.push_back(fmt::format("arm buses {} at {}", s_->armed_buses.size(), rate));
    return {};
  }
  void tap_buses(std::int64_t start) override {
    // Noted just when bus takes are armed, so the call lists of passes that record device inputs
    // alone stay free of it.
    if (!s_->armed_buses.empty()) s_->calls.push_back(fmt::format("tap buses from {}", start));
  }
  davud_ui::app::FinishedTakes finish_bus_takes() override {
    davud_ui::app::FinishedTakes finished;
    // With no bus armed it returns at once: no entry in the calls, and `bus_trouble` is not told
    // either.
    if (s_->armed_buses.empty()) return finished;
    // The armed list is emptied before the takes are written, so finishing a second time gives no
    // takes.
    for (const auto& take : std::exchange(s_->armed_buses, {})) {
      write_float_wav(take.path, s_->bus_recorded, 48000);
      // As the bus recorder does, each take comes with the file its writer held.
      auto file = std::make_shared<const davud_anchored::Descriptor>(::open(take.path.c_str(), O_RDONLY | O_CLOEXEC));
      finished.takes.emplace_back(take.track, take.path, std::move(file));
      // The take's file is already open here. After the rename the descriptor still leads to the
      // real file, while the take's path now goes through the link to the lure folder.
      if (s_->bus_folder_moved_to) {
        fs::rename(take.path.parent_path(), *s_->bus_folder_moved_to);
        fs::create_directory_symlink(s_->bus_lure, take.path.parent_path());
      }
    }
    finished.trouble = s_->bus_trouble;
    s_->calls.push_back("finish buses");
    return finished;
  }
  // Each armed take gets a copy of `recorded`, so a take's length in frames is the length of that
  // list. The "finish" entry is written even when nothing was armed, unlike the one for buses.
  davud_ui::app::FinishedTakes finish_takes() override {
    davud_ui::app::FinishedTakes finished;
    for (const auto& take : std::exchange(s_->armed, {})) {
      // As the recorder does, the take's folder is made when it writes.
      fs::create_directories(take.path.parent_path());
      write_float_wav(take.path, s_->recorded, 48000);
      finished.takes.emplace_back(take.track, take.path);
    }
    s_->calls.push_back("finish");
    return finished;
  }
  std::optional<davud_ui::app::InputTrouble> input_trouble() override {
    return std::exchange(s_->input_trouble, std::nullopt);
  }
  std::uint64_t input_dropped() const override { return s_->dropped; }
  std::uint64_t input_overruns() const override { return s_->overruns; }

 private:
  Script* s_;
};

// `script` must stay declared before `app`: the audio side inside the application holds a pointer
// to it, and members are destroyed in reverse order.
struct Fixture {
  Script script;
  SoundApp app{davud_engine::Engine{}, std::make_unique<ScriptedAudio>(&script), {}};

  // Goes straight to the engine, where transport commands are queued until the next frame(). A
  // refused command fails the test, but the ASSERT leaves this helper alone, so the test body runs
  // on.
  void run(const std::string& id, const ordered_json& params = ordered_json::object()) {
    auto done = app.engine.execute(id, params);
    ASSERT_TRUE(done) << id << ": " << done.error().display();
  }
  // One frame: the requests queued so far are carried out.
  void frame(double dt = 0.0) { playback::frame_step(app.stage, dt); }
  // Hands over the calls and leaves the list empty. Calling it before the step under test drops
  // what the setup caused.
  std::vector<std::string> take_calls() { return std::exchange(script.calls, {}); }
  const davud_engine::TransportStatus& transport() const { return app.engine.transport(); }
  // Written directly into the session, without a command. Equal start and end make a bare cursor,
  // which does not bound playback.
  void select(std::int64_t start, std::int64_t end) { app.engine.session_mut().edit.selection = {start, end}; }
};

struct RequestCase {
  std::string name;
  bool playing_before;
  std::vector<std::pair<std::string, ordered_json>> commands;
  std::vector<std::string> calls;
  bool playing_after;
  std::int64_t position_after;
};

// The requests of one frame, each against the state the one before left.
TEST(TransportRequests, EachRequestDrivesTheAudioSideAsItShould) {
  const ordered_json none = ordered_json::object();
  // The cursor is at 1000 and running playback at 500, so the position afterwards tells which one
  // a request used. Stop ends at 500, while half speed ends at 1000 because it restarts from the
  // cursor. Stopping also sets the speed back to 1000 per mille, before the stop itself.
  const std::vector<RequestCase> cases = {
      {"play from the cursor", false, {{"transport.play", none}}, {"publish", "play 1000 end=- loop=-"}, true, 1000},
      {"play while playing does nothing", true, {{"transport.play", none}}, {}, true, 500},
      {"play from a position while playing jumps", true, {{"transport.play", {{"from", 7000}}}},
       {"play 7000 end=- loop=-"}, true, 7000},
      {"play from a position while stopped", false, {{"transport.play", {{"from", 7000}}}},
       {"publish", "play 7000 end=- loop=-"}, true, 7000},
      {"stop", true, {{"transport.stop", none}}, {"speed 1000", "stop"}, false, 500},
      {"toggle twice in one frame starts and stops", false, {{"transport.toggle", none}, {"transport.toggle", none}},
       {"publish", "play 1000 end=- loop=-", "speed 1000", "stop"}, false, 1000},
      {"locate while stopped only moves the position", false, {{"transport.locate", {{"at", 30000}}}}, {}, false,
       30000},
      {"locate while playing moves the audio side", true, {{"transport.locate", {{"at", 30000}}}},
       {"locate 30000"}, true, 30000},
      {"half speed restarts from the cursor", true, {{"transport.half_speed", none}},
       {"speed 500", "publish", "play 1000 end=- loop=-"}, true, 1000},
      {"pause while playing stops", true, {{"transport.pause", none}}, {"speed 1000", "stop"}, false, 500},
      {"pause while stopped plays", false, {{"transport.pause", none}}, {"publish", "play 1000 end=- loop=-"}, true,
       1000},
      {"all notes off is ignored", true, {{"event.all_notes_off", none}}, {}, true, 500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.select(1000, 1000);
    // The engine and the script must agree that playback runs. If the script were stopped, the
    // frame would take it for an audio side that ended by itself and stop the transport.
    if (c.playing_before) {
      f.app.engine.transport().playing = true;
      f.app.engine.transport().position = 500;
      f.script.playing = true;
      f.script.position = 500;
    }
    // The commands of a case are queued together and then carried out by one frame. The double
    // toggle thus has to see the state its first half left, or it would start playback twice.
    for (const auto& [id, params] : c.commands) f.run(id, params);
    f.frame();
    EXPECT_EQ(f.take_calls(), c.calls);
    EXPECT_EQ(f.transport().playing, c.playing_after);
    EXPECT_EQ(f.transport().position, c.position_after);
  }
}

struct SelectionCase {
  std::string name;
  bool loop_playback;
  bool pre_post_roll;
  std::string command;
  std::string play_call;
};

TEST(TransportRequests, ASelectionBoundsOrLoopsPlayback) {
  // The roll moves both ends of the selection: 48000 - 24000 = 24000 and 96000 + 24000 = 120000.
  // Loop play takes the bare selection and sends no end, since a loop has none, and play_selection
  // keeps the bare bounds too.
  const std::vector<SelectionCase> cases = {
      {"selection ends playback", false, false, "transport.play", "play 48000 end=96000 loop=-"},
      {"pre- and post-roll widen it", false, true, "transport.play", "play 24000 end=120000 loop=-"},
      {"loop play wraps in it", true, true, "transport.play", "play 48000 end=- loop=48000..96000"},
      {"play selection ignores the roll", false, true, "transport.play_selection", "play 48000 end=96000 loop=-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.select(48000, 96000);
    auto& edit = f.app.engine.session_mut().edit;
    edit.loop_playback = c.loop_playback;
    edit.pre_post_roll = c.pre_post_roll;
    edit.pre_roll = 24000;
    edit.post_roll = 24000;
    f.run(c.command);
    f.frame();
    EXPECT_EQ(f.take_calls(), (std::vector<std::string>{"publish", c.play_call}));
  }
}

TEST(TransportRequests, PauseLeavesACollapsedSelectionWherePlaybackStopped) {
  Fixture f;
  f.select(1000, 1000);
  f.run("transport.play");
  f.frame();
  // The script moves on and one frame passes, so the transport knows 30000 before the pause is
  // asked for. The pause then puts the cursor there, and the next play starts from it rather than
  // from 1000.
  f.script.position = 30000;
  f.frame();
  f.run("transport.pause");
  f.frame();
  EXPECT_EQ(f.app.engine.session().edit.selection, (davud_time::Range{30000, 30000}));
  f.take_calls();
  f.run("transport.play");
  f.frame();
  EXPECT_EQ(f.take_calls(), (std::vector<std::string>{"publish", "play 30000 end=- loop=-"}));
}

// What transport.status answers is where the audio side is.
TEST(TransportStatus, FollowsTheAudioSideWhilePlaying) {
  Fixture f;
  f.run("transport.play");
  f.frame();
  // One frame is enough for each new position to reach the transport; the status command answers
  // from the engine, not from the audio side.
  for (std::int64_t at : {4800, 9600, 123456}) {
    f.script.position = at;
    f.frame();
    auto status = f.app.engine.execute("transport.status", ordered_json::object());
    ASSERT_TRUE(status);
    EXPECT_EQ((*status)["position"], at);
    EXPECT_EQ((*status)["playing"], true);
  }
  f.run("transport.locate", {{"at", 96000}});
  f.frame();
  EXPECT_EQ(f.script.position, 96000);
  EXPECT_EQ(f.transport().position, 96000);
}

// Commands run through the application (menus, keys, control requests) are
// carried out before the next one runs: a status asked in the same frame as a
// locate already tells the new position.
TEST(TransportStatus, AgreesWithALocateOfTheSameFrame) {
  for (const bool playing : {false, true}) {
    SCOPED_TRACE(playing ? "playing" : "stopped");
    Fixture f;
    if (playing) {
      ASSERT_TRUE(f.app.run("transport.play", ordered_json::object()));
      EXPECT_TRUE(f.script.playing);
    }
    // SoundApp::run carries out transport requests itself, unlike Fixture::run, so no frame is run
    // between the locate and the status.
    ASSERT_TRUE(f.app.run("transport.locate", {{"at", 12345}}));
    auto status = f.app.run("transport.status", ordered_json::object());
    ASSERT_TRUE(status);
    EXPECT_EQ((*status)["position"], 12345);
    EXPECT_EQ((*status)["playing"], playing);
    // While stopped, a locate changes the transport alone. The audio side hears of the place with
    // the next play, so the script still stands at 0.
    EXPECT_EQ(f.script.position, playing ? 12345 : 0);
  }
}

TEST(TransportStatus, AnAudioSideThatStoppedByItselfStopsTheTransport) {
  Fixture f;
  f.select(0, 4800);
  f.run("transport.play");
  f.frame();
  // No stop command is given here: the frame must notice that the audio side no longer plays, and
  // take over its last position before the transport counts as stopped.
  f.script.playing = false;  // it reached the end of the selection
  f.script.position = 4800;
  f.frame();
  EXPECT_FALSE(f.transport().playing);
  EXPECT_EQ(f.transport().position, 4800);
}

TEST(TransportStatus, ANewDocumentResetsTheAudioSide) {
  Fixture f;
  // An open input is set by hand so that the reset has something to close; without it no
  // "close_input" would be noted.
  f.script.has_input = true;
  f.run("transport.play");
  f.frame();
  f.take_calls();
  f.run("session.new");
  f.frame();
  // Sound stops before recording is switched off, and speed and position go back to 1000 per mille
  // and 0, so nothing of the earlier document carries over into the new one.
  EXPECT_EQ(f.take_calls(), (std::vector<std::string>{"stop", "recording off", "speed 1000", "locate 0",
                                                       "close_input"}));
  EXPECT_FALSE(f.transport().playing);
}

struct SilentCase {
  std::string name;
  bool loop_playback;
  std::vector<double> steps;
  bool playing_after;
  std::int64_t position_after;
};

// Without an audio side the frame clock moves the transport.
TEST(SilentTransport, AdvancesWithTheFrameClockAndEndsOrWraps) {
  // At 48000 frames a second a step of 0.1 is 4800 frames and one of 0.25 is 12000. Four quarter
  // steps cover the 48000 frames of the selection; the last 0.1 is then either dropped at the end,
  // 96000, or counted from the selection start, giving 52800.
  const std::vector<SilentCase> cases = {
      {"advances by the time step", false, {0.1, 0.1}, true, 48000 + 9600},
      {"a step is at most a quarter second", false, {3.0}, true, 48000 + 12000},
      {"ends at the selection end", false, {0.25, 0.25, 0.25, 0.25, 0.1}, false, 96000},
      {"wraps to the selection start in loop play", true, {0.25, 0.25, 0.25, 0.25, 0.1}, true, 48000 + 4800},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SoundApp app{davud_engine::Engine{}, nullptr, {}};
    app.engine.session_mut().edit.selection = {48000, 96000};
    app.engine.session_mut().edit.loop_playback = c.loop_playback;
    ASSERT_TRUE(app.engine.execute("transport.play", ordered_json::object()));
    // A step of 0 carries out the play request without moving, so the steps of the case are
    // counted from 48000.
    playback::frame_step(app.stage, 0.0);
    // The step is capped at 0.25 here, before the call, so the case with 3.0 reaches frame_step as
    // 0.25 and moves 12000 frames.
    for (double step : c.steps) playback::frame_step(app.stage, std::min(step, 0.25));
    EXPECT_EQ(app.engine.transport().playing, c.playing_after);
    EXPECT_EQ(app.engine.transport().position, c.position_after);
  }
}

TEST(SilentTransport, TheFrameClockTakesTheWindowsInputTime) {
  SoundApp app{davud_engine::Engine{}, nullptr, {}};
  davud_ui::testing::FakeWindow window;
  ASSERT_TRUE(app.engine.execute("transport.play", ordered_json::object()));
  // The first pass has no earlier time to compare with, so the 10.0 itself must not count: it
  // takes 1/60 s, 48000 / 60 = 800 frames. The next one is 0.125 s later, which makes 6000.
  window.now = 10.0;
  playback::frame(app.stage, window);  // the first pass counts 1/60 s
  EXPECT_EQ(app.engine.transport().position, 800);
  window.now = 10.125;
  playback::frame(app.stage, window);
  EXPECT_EQ(app.engine.transport().position, 800 + 6000);
  window.now = 9.0;  // a clock that went back counts nothing
  playback::frame(app.stage, window);
  EXPECT_EQ(app.engine.transport().position, 800 + 6000);
}

// Two refusals, one for a project without a track to record on and one for a track that is not
// armed. Neither may leave the transport playing or recording.
TEST(Record, RefusalsTellWhatIsMissing) {
  Fixture f;
  f.run("transport.record");
  f.frame();
  EXPECT_EQ(f.app.status, "Nothing to record on yet: add a track with Track \u203a New\u2026, then click its R button.");
  f.run("track.new", {{"kind", "audio"}});
  f.run("transport.record");
  f.frame();
  EXPECT_EQ(f.app.status, "No track is record-enabled: click the R button on the track to record.");
  EXPECT_FALSE(f.transport().recording);
  EXPECT_FALSE(f.transport().playing);
}

TEST(Record, WithoutAnInputNothingIsArmed) {
  Fixture f;
  f.script.input_opens = false;
  f.run("track.new", {{"kind", "audio"}});
  // Arming a track is what makes the next frame open the input, so the failure is told here,
  // before Record is pressed.
  f.run("mix.record_arm", {{"value", true}});
  f.frame();
  EXPECT_EQ(f.app.status, "No audio input: no input here");
  // The count is taken after the failed try; an unchanged count one frame later shows that the
  // failure is remembered.
  const int tried = f.script.input_opens_tried;
  f.frame();
  EXPECT_EQ(f.script.input_opens_tried, tried);  // not tried again every frame
  f.run("transport.record");
  f.frame();
  EXPECT_EQ(f.app.status, "Cannot record: no audio input device");
  EXPECT_FALSE(f.transport().recording);
}

// A take recorded from the cursor becomes a clip there, in one undo step.
TEST(Record, TheTakeBecomesAClipThatUndoRemoves) {
  Fixture f;
  const fs::path dir = fs::path(DAVUD_TEST_TMP) / "playback_pass_record";
  // Folders left by an earlier run are removed first, as the search for recording.json below goes
  // through the whole tree and could find an old plan.
  fs::remove_all(dir);
  f.app.autosave_dir = dir;
  f.run("track.new", {{"kind", "audio"}, {"name", "Voice"}});
  f.run("mix.record_arm", {{"value", true}});
  f.frame();
  ASSERT_TRUE(f.script.has_input);
  f.select(24000, 24000);
  // 4800 samples of a mono file become a clip of length 4800, whatever position the script reports
  // when it stops.
  f.script.recorded.assign(4800, 0.25F);
  f.take_calls();
  f.run("transport.record");
  f.frame();
  EXPECT_TRUE(f.transport().recording);
  EXPECT_TRUE(f.transport().playing);
  // The inputs are armed and recording is on before playback starts, so the take does not miss its
  // first frames.
  EXPECT_EQ(f.take_calls(), (std::vector<std::string>{"arm 1", "recording on", "publish", "play 24000 end=- loop=-"}));
  ASSERT_TRUE(f.app.autosave.recording_plan);
  EXPECT_EQ(f.app.autosave.recording_plan->start, 24000);
  ASSERT_EQ(f.app.autosave.recording_plan->takes.size(), 1U);
  // A take lies two folders below the project's name: "Untitled", then its audio folder, then the
  // file.
  EXPECT_EQ(fs::path(f.app.autosave.recording_plan->takes[0].path).parent_path().parent_path(), dir / "Untitled");
  // The plan went out with an autosave at once: a crash now still finds the takes.
  ASSERT_TRUE(f.app.autosave.writer);
  // The autosave goes through a writer of its own, so it is flushed before the folder is read;
  // otherwise the plan might not be on disk yet.
  ASSERT_TRUE(f.app.autosave.writer->flush());
  std::optional<davud_engine::io::record::Recording> kept;
  // The plan is searched for by file name, so the test does not depend on how autosave folders are
  // called. If none is found or it cannot be read, `kept` stays empty and the comparison fails.
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.path().filename() != "recording.json") continue;
    std::ifstream in(entry.path());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (auto read = davud_engine::io::record::Recording::from_json(text)) kept = *read;
  }
  EXPECT_EQ(kept, f.app.autosave.recording_plan);

  f.script.position = 28800;
  f.frame();
  f.run("transport.stop");
  f.frame();
  EXPECT_FALSE(f.transport().recording);
  EXPECT_EQ(f.app.status, "Recorded 1 clip(s)");
  EXPECT_FALSE(f.app.autosave.recording_plan);
  EXPECT_EQ(f.app.autosave.autosaved_revision, 0U);  // the next frame autosaves what was recorded
  const auto& track = f.app.engine.session().tracks.back();
  ASSERT_EQ(track.clips().size(), 1U);
  EXPECT_EQ(track.clips()[0].start, 24000);
  EXPECT_EQ(track.clips()[0].length, 4800);
  EXPECT_EQ(f.app.engine.undo_history().back(), "Record");
  // One undo takes the recorded clip away, which shows that placing it was a single step.
  ASSERT_TRUE(f.app.engine.undo());
  EXPECT_TRUE(f.app.engine.session().tracks.back().clips().empty());
}

// A project with a bus "Drums" fed by the track "Kit", and the track
// "Print" recording that bus; `voice` adds an armed track on a device input.
struct BusFixture : Fixture {
  // Session ids of the tracks, kept as plain numbers because the commands take them as JSON.
  // `voice` stays 0 unless that track is asked for.
  std::int64_t kit = 0;
  std::int64_t print = 0;
  std::int64_t voice = 0;

  // The order counts: the bus has to exist before a track can name it as output or input, and the
  // inputs are set before arming. The last frame opens the device input if the voice track needs
  // one. Clearing the folder lets the first take of "Print" get the number 01.
  explicit BusFixture(const std::string& name, bool with_voice = false) {
    const fs::path dir = fs::path(DAVUD_TEST_TMP) / name;
    fs::remove_all(dir);
    app.autosave_dir = dir;
    run("mix.new_bus", {{"name", "Drums"}});
    kit = add_track("Kit");
    run("track.output", {{"tracks", {kit}}, {"output", "Drums"}});
    print = add_track("Print");
    run("track.input", {{"tracks", {print}}, {"input", "Drums"}});
    // One value in braces makes a JSON array of one entry, so a second id can be pushed onto it.
    ordered_json armed = {print};
    if (with_voice) {
      voice = add_track("Voice");
      run("track.input", {{"tracks", {voice}}, {"input", "In 1"}});
      armed.push_back(voice);
    }
    run("mix.record_arm", {{"tracks", armed}, {"value", true}});
    frame();
  }
  // A new track is expected at the end of the list, which is where its id is read. It is stereo,
  // so a take recorded on it has two channels.
  std::int64_t add_track(const std::string& name) {
    run("track.new", {{"kind", "audio"}, {"name", name}, {"format", "stereo"}});
    return app.engine.session().tracks.back().id.value;
  }
  // The id must belong to a track in the session, since the result of the lookup is dereferenced
  // without a check.
  const davud_model::track::Track& track(std::int64_t id) const {
    return *app.engine.session().track(davud_model::TrackId{static_cast<std::uint64_t>(id)});
  }
};

// An armed track fed from a bus records the bus: its take is planned, tapped
// from where recording starts and placed on that track, in one undo step.
TEST(Record, ATrackFedFromABusRecordsTheBusIntoItsOwnTake) {
  BusFixture f("playback_pass_bus");
  f.select(24000, 24000);
  f.script.bus_recorded.assign(4800, 0.5F);
  f.take_calls();
  f.run("transport.record");
  f.frame();
  ASSERT_TRUE(f.transport().recording) << f.app.status;
  // No device input is armed, so there is no "arm 1". The tap is set after recording is switched
  // on and before playback starts, so it is in place for the first frame played.
  EXPECT_EQ(f.take_calls(), (std::vector<std::string>{"arm buses 1 at 48000", "recording on", "tap buses from 24000",
                                                       "publish", "play 24000 end=- loop=-"}));
  ASSERT_EQ(f.script.armed_buses.size(), 1U);
  const auto& bus = f.script.armed_buses[0];
  EXPECT_EQ(bus.track.value, static_cast<std::uint64_t>(f.print));
  EXPECT_EQ(bus.bus, f.app.engine.session().busses.front().id);
  EXPECT_EQ(bus.channels, 2U);
  // The file is named after the recording track, "Print", not after the bus or the track that
  // feeds it.
  EXPECT_EQ(bus.path, *f.app.autosave_dir / "Untitled" / "Audio Files" / "Print_01.wav");
  ASSERT_TRUE(f.app.autosave.recording_plan);
  ASSERT_EQ(f.app.autosave.recording_plan->takes.size(), 1U);
  // The plan must name the very file the recorder writes, or a recovery after a crash would look
  // for the take in the wrong place.
  EXPECT_EQ(f.app.autosave.recording_plan->takes[0].path, bus.path.string());
  EXPECT_EQ(f.app.autosave.recording_plan->takes[0].channels, 2U);

  // Counted after the setup, whose commands have left steps of their own; recording may add just
  // one to this.
  const std::size_t steps = f.app.engine.undo_history().size();
  f.script.position = 28800;
  f.frame();
  f.run("transport.stop");
  f.frame();
  EXPECT_EQ(f.app.status, "Recorded 1 clip(s)");
  ASSERT_EQ(f.track(f.print).clips().size(), 1U);
  EXPECT_EQ(f.track(f.print).clips()[0].start, 24000);
  EXPECT_EQ(f.track(f.print).clips()[0].length, 4800);
  EXPECT_TRUE(f.track(f.kit).clips().empty());
  ASSERT_EQ(f.app.engine.undo_history().size(), steps + 1);
  EXPECT_EQ(f.app.engine.undo_history().back(), "Record");
  ASSERT_TRUE(f.app.engine.undo());
  EXPECT_TRUE(f.track(f.print).clips().empty());
  // Undo also takes the "Record" entry off the history, so the count is back to where it was
  // before the pass.
  EXPECT_EQ(f.app.engine.undo_history().size(), steps);
}

// The tap goes to the engine with the position the takes begin at, however
// the pass starts.
TEST(Record, TheBusTapBeginsWhereThePassesTakesBegin) {
  struct Case {
    const char* name;
    bool playing;     // recording joins playback at 30000
    bool loop;        // loop recording over 48000..52800
    bool count_in;    // two bars of count-in before 480000
    std::vector<std::string> calls;
    std::optional<davud_time::Range> playing_loop = std::nullopt;  // the loop playback goes round
  };
  const std::vector<Case> cases = {
      {"joining playback", true, false, false, {"arm buses 1 at 48000", "recording on", "tap buses from 30000"}},
      // The passes count from the loop's start; the take itself begins where recording did.
      {"joining the loop", true, false, false, {"arm buses 1 at 48000", "recording on", "tap buses from 30000"},
       davud_time::Range{20000, 40000}},
      {"loop recording", false, true, false,
       {"arm buses 1 at 48000", "recording on", "tap buses from 48000", "publish", "play 48000 end=- loop=48000..52800"}},
      {"after a count-in", false, false, true,
       {"arm buses 1 at 48000", "recording on", "count_in 192000 24000 4", "tap buses from 288000", "publish",
        "play 480000 end=- loop=-"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BusFixture f("playback_pass_bus_tap");
    // `loop_record` and the selection 48000..52800 give both the loop that is played and the point
    // where the tap begins.
    if (c.loop) {
      f.app.engine.session_mut().edit.loop_record = true;
      f.select(48000, 52800);
    }
    // Two bars of four beats at 24000 frames are 192000, so the take starts at 480000 - 192000 =
    // 288000 while playback still starts at 480000.
    if (c.count_in) {
      f.app.engine.session_mut().edit.countoff = true;
      f.app.engine.session_mut().edit.countoff_bars = 2;
      f.select(480000, 480000);
    }
    // Playback already runs, so Record joins it where it is: the expected calls contain neither
    // "publish" nor "play". The loop that playback goes round is put in `live` directly, as no
    // play request went before.
    if (c.playing) {
      f.app.engine.transport().playing = true;
      f.app.engine.transport().position = 30000;
      f.script.playing = true;
      f.script.position = 30000;
      f.app.live.loop = c.playing_loop;
    }
    f.take_calls();
    f.run("transport.record");
    f.frame();
    EXPECT_EQ(f.take_calls(), c.calls);
    ASSERT_TRUE(f.app.autosave.recording_plan);
    // With a playing loop the plan starts at the loop's start, 20000, and the lead of 10000 leads
    // to 30000, where recording began. In the other cases the plan starts at the take itself and
    // the lead is 0.
    const std::int64_t start = c.playing_loop ? c.playing_loop->start : c.playing ? 30000 : c.loop ? 48000 : 288000;
    EXPECT_EQ(f.app.autosave.recording_plan->start, start);
    EXPECT_EQ(f.app.autosave.recording_plan->lead, c.playing_loop ? 10000 : 0);
  }
}

// A pass that records a device input and a bus at once places both takes
// as one step; the bus recording's trouble is the one told.
TEST(Record, BusAndInputTakesOfOnePassAreOneStep) {
  BusFixture f("playback_pass_bus_and_input", /*with_voice=*/true);
  ASSERT_TRUE(f.script.has_input);
  f.select(0, 0);
  // The two takes get different lengths, 2400 and 4800, so the clip lengths below show that
  // neither recording landed on the wrong track.
  f.script.recorded.assign(2400, 0.25F);
  f.script.bus_recorded.assign(4800, 0.5F);
  f.script.bus_trouble = "12 ms of a bus lost: the disk was too slow";
  f.take_calls();
  f.run("transport.record");
  f.frame();
  ASSERT_TRUE(f.transport().recording) << f.app.status;
  // The buses are armed before the device input, so a refusal of the input comes when bus files
  // already exist. The plan lists the takes the other way round, the input's first.
  EXPECT_EQ(f.take_calls(), (std::vector<std::string>{"arm buses 1 at 48000", "arm 1", "recording on",
                                                       "tap buses from 0", "publish", "play 0 end=- loop=-"}));
  ASSERT_TRUE(f.app.autosave.recording_plan);
  const auto& takes = f.app.autosave.recording_plan->takes;
  ASSERT_EQ(takes.size(), 2U);  // the device input's take first
  EXPECT_EQ(takes[0].track.value, static_cast<std::uint64_t>(f.voice));
  EXPECT_EQ(takes[1].track.value, static_cast<std::uint64_t>(f.print));

  const std::size_t steps = f.app.engine.undo_history().size();
  f.run("transport.stop");
  f.frame();
  // Trouble while finishing does not cost the takes: both are placed, and the reason follows in
  // brackets.
  EXPECT_EQ(f.app.status, "Recorded 2 clip(s) (12 ms of a bus lost: the disk was too slow)");
  ASSERT_EQ(f.track(f.print).clips().size(), 1U);
  EXPECT_EQ(f.track(f.print).clips()[0].length, 4800);
  ASSERT_EQ(f.track(f.voice).clips().size(), 1U);
  EXPECT_EQ(f.track(f.voice).clips()[0].length, 2400);
  ASSERT_EQ(f.app.engine.undo_history().size(), steps + 1);
  // A single undo has to clear both tracks, as the two clips were placed together.
  ASSERT_TRUE(f.app.engine.undo());
  EXPECT_TRUE(f.track(f.print).clips().empty());
  EXPECT_TRUE(f.track(f.voice).clips().empty());
}

// An input recorder that cannot arm takes the pass's bus takes with it.
TEST(Record, AFailedInputLeavesNoBusTakeBehind) {
  BusFixture f("playback_pass_bus_input_fails", /*with_voice=*/true);
  f.script.arm_error = "the input went away";
  f.take_calls();
  f.run("transport.record");
  f.frame();
  EXPECT_FALSE(f.transport().recording);
  EXPECT_EQ(f.app.status, "Cannot record: the input went away");
  // The buses were armed first, so they must be finished again when the input refuses. The refused
  // arming itself leaves no entry, and recording is not switched on.
  EXPECT_EQ(f.take_calls(), (std::vector<std::string>{"arm buses 1 at 48000", "finish buses"}));
  const fs::path folder = *f.app.autosave_dir / "Untitled" / "Audio Files";
  ASSERT_TRUE(fs::is_directory(folder));
  // The empty take file made by arm_buses is gone while its folder stays, so the next try starts
  // without leftovers.
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_FALSE(f.app.autosave.recording_plan);
}

// The bus takes' folder swapped for a link to a folder of the user holding
// the same names as a failed arming drops the takes: the files where the
// link leads stay, whatever their names.
TEST(Record, ABusTakeDroppedWithAFailedInputIsNeverRemovedThroughALink) {
  BusFixture f("playback_pass_bus_take_swapped", /*with_voice=*/true);
  const fs::path folder = *f.app.autosave_dir / "Untitled" / "Audio Files";
  const fs::path lure = *f.app.autosave_dir / "lure";
  fs::create_directories(lure);
  f.script.arm_error = "the input went away";
  // The swap happens inside finish_bus_takes, between writing the take and dropping it, when the
  // application already holds the path it is about to remove.
  f.script.bus_folder_moved_to = *f.app.autosave_dir / "moved";
  f.script.bus_lure = lure;
  // The user's files under every name a take of this pass may get.
  for (int n = 1; n < 10; ++n) std::ofstream(lure / fmt::format("Print_{:02}.wav", n)) << "the user's";
  const auto before = std::distance(fs::directory_iterator(lure), fs::directory_iterator());
  f.run("transport.record");
  f.frame();
  EXPECT_EQ(f.app.status, "Cannot record: the input went away");
  EXPECT_EQ(std::distance(fs::directory_iterator(lure), fs::directory_iterator()), before);
  // Checks that the swap really took place; without the link, the unchanged count would prove
  // nothing.
  EXPECT_TRUE(fs::is_symlink(folder));
}

// Without an audio engine a bus cannot be recorded; without a device, only
// the tracks that need one refuse.
TEST(Record, BusRecordingRefusalsTellWhatIsMissing) {
  struct Case {
    const char* name;
    bool engine;
    bool input;
    bool with_voice;
    std::string status;
  };
  const std::vector<Case> cases = {
      {"no audio engine", false, false, false, "Cannot record: the audio engine is off"},
      {"a device track without a device", true, false, true, "Cannot record: no audio input device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BusFixture f(std::string("playback_pass_bus_refused_") + (c.engine ? "input" : "engine"), c.with_voice);
    // Dropping the player takes the whole audio side away, bus recorder included. The Script
    // stays, so its lists can still be read at the end.
    if (!c.engine) f.app.player.reset();
    // The input is taken away after the fixture opened it, and further opening fails, as with a
    // device that was unplugged.
    f.script.has_input = c.input;
    f.script.input_opens = c.input;
    f.frame();  // the device that went is not tried again
    f.run("transport.record");
    f.frame();
    EXPECT_FALSE(f.transport().recording);
    EXPECT_EQ(f.app.status, c.status);
    // The refusal comes before the buses are armed, so no take file is made for a pass that cannot
    // start.
    EXPECT_TRUE(f.script.armed_buses.empty());
  }
}

// The takes of an armed pass and the folder an unsaved project records into.
TEST(Record, AnUnsavedProjectsTakeFolderIsMadeOrArmingStopsWithTheReason) {
  const fs::path base = fs::path(DAVUD_TEST_TMP) / "playback_pass_take_folder";
  fs::remove_all(base);
  fs::create_directories(base);
  // A plain file with the name of the wanted folder makes creating the folders fail on any system.
  std::ofstream(base / "a file") << "in the way";
  struct Case {
    const char* name;
    fs::path autosave;
    bool armed;
  };
  const std::vector<Case> cases = {
      {"missing folders are made", base / "new" / "deep", true},
      {"a file where the folder goes", base / "a file", false},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.app.autosave_dir = c.autosave;
    f.run("track.new", {{"kind", "audio"}, {"name", "Pair"}, {"format", "stereo"}});
    f.run("track.new", {{"kind", "audio"}, {"name", "One"}, {"format", "mono"}});
    ordered_json both = ordered_json::array();
    // The two tracks are picked by name, and the takes are compared from the end of the track
    // list, so other tracks in a new project do not disturb the test.
    for (const auto& track : f.app.engine.session().tracks) {
      if (track.name == "Pair" || track.name == "One") both.push_back(track.id.value);
    }
    f.run("mix.record_arm", {{"tracks", both}, {"value", true}});
    f.frame();
    ASSERT_TRUE(f.script.has_input) << c.name;
    f.run("transport.record");
    f.frame();
    const fs::path folder = c.autosave / "Untitled" / "Audio Files";
    EXPECT_EQ(f.transport().recording, c.armed) << c.name;
    if (!c.armed) {
      // rfind with position 0 tests for a prefix. The text after the folder's path is the system's
      // own reason, which differs between systems and is left open.
      EXPECT_EQ(f.app.status.rfind("Cannot record: " + folder.string() + ": ", 0), 0U) << c.name << ": " << f.app.status;
      EXPECT_TRUE(f.script.armed.empty()) << c.name << ": nothing is armed";
      EXPECT_FALSE(f.app.autosave.recording_plan) << c.name;
      // The rest of the loop checks the takes of an armed pass, which a refused one does not have.
      continue;
    }
    EXPECT_TRUE(fs::is_directory(folder)) << c.name;
    ASSERT_TRUE(f.app.autosave.recording_plan) << c.name;
    const auto& takes = f.app.autosave.recording_plan->takes;
    ASSERT_EQ(takes.size(), 2U) << c.name;
    const auto& tracks = f.app.engine.session().tracks;
    // In track order, each with as many channels as its inputs.
    EXPECT_EQ(takes[0].track, tracks[tracks.size() - 2].id);
    EXPECT_EQ(takes[0].channels, 2U);
    EXPECT_EQ(takes[1].channels, 1U);
    ASSERT_EQ(f.script.armed.size(), 2U);
    // The recorder and the plan must agree on the path of a take, as one writes the file and the
    // other is used to find it again.
    EXPECT_EQ(f.script.armed[0].path.string(), takes[0].path);
  }
}

// Loop recording: each pass of the loop becomes a clip of its own.
TEST(Record, ALoopRecordingPlacesOneClipPerPass) {
  Fixture f;
  f.app.autosave_dir = fs::path(DAVUD_TEST_TMP) / "playback_pass_loop";
  fs::remove_all(*f.app.autosave_dir);
  f.run("track.new", {{"kind", "audio"}});
  f.run("mix.record_arm", {{"value", true}});
  f.frame();
  f.app.engine.session_mut().edit.loop_record = true;
  f.select(48000, 52800);
  // 12000 / 4800 = 2.5, and the half pass at the end is long enough to be kept, which makes three
  // clips.
  f.script.recorded.assign(12000, 0.25F);  // two and a half passes
  f.take_calls();
  f.run("transport.record");
  f.frame();
  EXPECT_EQ(f.take_calls(),
            (std::vector<std::string>{"arm 1", "recording on", "publish", "play 48000 end=- loop=48000..52800"}));
  ASSERT_TRUE(f.app.autosave.recording_plan);
  // The pass length stored with the plan is the loop's length, 52800 - 48000 = 4800.
  EXPECT_EQ(f.app.autosave.recording_plan->pass, 4800);
  f.run("transport.stop");
  f.frame();
  EXPECT_EQ(f.app.status, "Loop-recorded 3 take(s)");
  std::size_t clips = 0;
  // The clips are counted over all versions of the track, because the passes are spread over its
  // clipsets and the active one holds a part of them.
  for (const auto& clipset : f.app.engine.session().tracks.back().clipsets) clips += clipset.clips.size();
  EXPECT_EQ(clips, 3U);
}

// A loop of 64 frames or fewer is not gone round: playback plays straight on,
// and a loop recording over such a selection is one straight take from its
// start, as the player plays it; one frame more and the passes are versions.
TEST(Record, ALoopTooShortToGoRoundRecordsOneStraightTake) {
  struct Case {
    std::int64_t length;
    std::string play;
    std::optional<std::int64_t> pass;
    std::string status;
    std::size_t clipsets;
  };
  // With 65 frames, 12000 holds 184 whole passes, 11960 frames, and 40 more. These are over an
  // eighth of a pass and so are kept, giving 185. With 64 there is no loop and the 12000 frames
  // stay one clip.
  const std::vector<Case> cases = {
      {64, "play 48000 end=- loop=-", std::nullopt, "Recorded 1 clip(s)", 1},
      {65, "play 48000 end=- loop=48000..48065", 65, "Loop-recorded 185 take(s)", 185},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    Fixture f;
    f.app.autosave_dir = fs::path(DAVUD_TEST_TMP) / "playback_pass_short_loop";
    fs::remove_all(*f.app.autosave_dir);
    f.run("track.new", {{"kind", "audio"}});
    f.run("mix.record_arm", {{"value", true}});
    f.frame();
    f.app.engine.session_mut().edit.loop_record = true;
    f.select(48000, 48000 + c.length);
    f.script.recorded.assign(12000, 0.25F);
    f.take_calls();
    f.run("transport.record");
    f.frame();
    EXPECT_EQ(f.take_calls(), (std::vector<std::string>{"arm 1", "recording on", "publish", c.play}));
    // The loop kept in `live` and the pass length in the plan have to agree: either both are there
    // or neither is, else the take would be cut at places where playback did not wrap.
    EXPECT_EQ(f.app.live.loop.has_value(), c.pass.has_value());
    ASSERT_TRUE(f.app.autosave.recording_plan);
    EXPECT_EQ(f.app.autosave.recording_plan->pass, c.pass);
    f.run("transport.stop");
    f.frame();
    EXPECT_EQ(f.app.status, c.status);
    const auto& track = f.app.engine.session().tracks.back();
    EXPECT_EQ(track.clipsets.size(), c.clipsets);
    if (!c.pass) {
      ASSERT_EQ(track.clips().size(), 1U);
      EXPECT_EQ(track.clips()[0].start, 48000);
      EXPECT_EQ(track.clips()[0].length, 12000) << "the whole take, in one clip";
    }
  }
}

// Record pressed while the loop plays: the passes go round the loop from
// where recording began, the first ending at the loop's end, as when the
// recording starts at the loop's start; without a loop the take runs on.
TEST(Record, ARecordPressedWhileTheLoopPlaysMakesPassesThatEndAtTheLoopEnd) {
  // What is compared of a placed clip: its place on the timeline, its length, where in the take's
  // file it begins and the index of its clipset. The defaulted comparison lets whole lists be
  // checked at once.
  struct Placed {
    std::int64_t start;
    std::int64_t length;
    std::int64_t offset;
    std::size_t lane;
    bool operator==(const Placed&) const = default;
  };
  struct Case {
    const char* name;
    bool loop;
    std::int64_t at;  // where the output plays next as Record is pressed
    // `lead` is how far into the loop the recording began: 50000 - 48000 = 2000. At 52800 playback
    // wraps to 48000, so the lead is 0 there.
    std::int64_t start, lead;
    std::string status;
    std::vector<Placed> clips;
  };
  const std::vector<Case> cases = {
      // 8000 frames from 50000 in the loop 48000..52800: 2800 to its end, then
      // a whole pass; the last 400 frames are less than an eighth of one.
      {"in the loop",
       true,
       50000,
       48000,
       2000,
       "Loop-recorded 2 take(s)",
       {{50000, 2800, 0, 0}, {48000, 4800, 2800, 1}}},
      // At the loop's end the output goes on from its start: a whole pass, then 3200 frames.
      {"at the loop's very end",
       true,
       52800,
       48000,
       0,
       "Loop-recorded 2 take(s)",
       {{48000, 4800, 0, 0}, {48000, 3200, 4800, 1}}},
      {"without a loop", false, 50000, 50000, 0, "Recorded 1 clip(s)", {{50000, 8000, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.app.autosave_dir = fs::path(DAVUD_TEST_TMP) / "playback_pass_mid_loop";
    fs::remove_all(*f.app.autosave_dir);
    f.run("track.new", {{"kind", "audio"}});
    f.run("mix.record_arm", {{"value", true}});
    f.frame();
    // Loop playback is set, not loop recording: the passes here come from the loop that is already
    // playing as Record is pressed.
    f.app.engine.session_mut().edit.loop_playback = c.loop;
    f.select(48000, 52800);
    f.run("transport.play");
    f.frame();
    // The script is moved and a frame run, so the transport stands at the case's position when
    // Record is asked for.
    f.script.position = c.at;
    f.frame();
    ASSERT_EQ(f.transport().position, c.at);
    f.script.recorded.assign(8000, 0.25F);
    f.run("transport.record");
    f.frame();
    ASSERT_TRUE(f.app.autosave.recording_plan);
    const auto& plan = *f.app.autosave.recording_plan;
    EXPECT_EQ(plan.start, c.start);
    EXPECT_EQ(plan.pass, c.loop ? std::optional<std::int64_t>(4800) : std::nullopt);
    EXPECT_EQ(plan.lead, c.lead);
    f.run("transport.stop");
    f.frame();
    EXPECT_EQ(f.app.status, c.status);
    std::vector<Placed> placed;
    const auto& track = f.app.engine.session().tracks.back();
    for (std::size_t lane = 0; lane < track.clipsets.size(); ++lane) {
      for (const auto& clip : track.clipsets[lane].clips) {
        // The offset counts from the start of the take's file. In the first case the second clip
        // begins at 2800, right after the 2800 frames of the first pass, so no recorded audio is
        // lost between them.
        placed.push_back({clip.start, clip.length,
                          std::get<davud_model::clip::AudioContent>(clip.content).offset, lane});
      }
    }
    EXPECT_EQ(placed, c.clips);
  }
}

TEST(Record, CountInStartsTheTakeEarlierAndSaysSo) {
  Fixture f;
  f.run("track.new", {{"kind", "audio"}});
  f.run("mix.record_arm", {{"value", true}});
  f.frame();
  f.app.engine.session_mut().edit.countoff = true;
  f.app.engine.session_mut().edit.countoff_bars = 2;
  f.select(480000, 480000);
  f.take_calls();
  f.run("transport.record");
  f.frame();
  // The count-in is sent before play, and play still starts at the cursor; the 192000 frames
  // counted in are added in front of the take alone.
  EXPECT_EQ(f.take_calls(), (std::vector<std::string>{"arm 1", "recording on", "count_in 192000 24000 4", "publish",
                                                       "play 480000 end=- loop=-"}));
  EXPECT_EQ(f.app.live.record_start, 480000 - 192000);
  EXPECT_EQ(f.app.status, "Count-In: 2 bar(s)");
}

struct CountInCase {
  std::string name;
  std::uint32_t numerator, denominator, bars;
  std::uint64_t total, beat;
  std::uint32_t beats;
};

TEST(CountIn, OneBeatTimesBeatsPerBarTimesBars) {
  // At 120 quarter notes a minute and 48000 frames a second a quarter is 24000 frames and an
  // eighth 12000. One bar of 6/8 is thus 6 * 12000 = 72000. The bars are held to 1..16: 0 counts
  // as one bar, 96000, and 40 counts as 16.
  const std::vector<CountInCase> cases = {
      {"4/4 at 120, two bars", 4, 4, 2, 192000, 24000, 4},
      {"no bars counts one", 4, 4, 0, 96000, 24000, 4},
      {"more than sixteen count sixteen", 4, 4, 40, 16 * 96000, 24000, 4},
      {"6/8 beats eighth notes", 6, 8, 1, 6 * 12000, 12000, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto session = davud_engine::Session::create("count", 48000);
    // The tempo map is dereferenced at once, so the case's tempo and time signature must be valid
    // ones.
    session.tempo = *davud_time::tempo::TempoMap::create(120.0, c.numerator, c.denominator);
    session.edit.countoff_bars = c.bars;
    // The result holds the total frames, the frames per beat and the beats per bar, in the order
    // in which the audio side's count_in takes them.
    EXPECT_EQ(playback::count_in_of(session, 0), std::make_tuple(c.total, c.beat, c.beats));
  }
}

struct TroubleCase {
  std::string name;
  davud_ui::app::OutputTrouble trouble;
  bool playing;
  std::string status;
};

TEST(AudioTrouble, OutputTroubleStopsTellsOnceAndFallsBackToWhatOpens) {
  using davud_ui::app::OutputTrouble;
  // The opening words depend on whether playback ran: "Playback stopped" if it did, "Audio output"
  // otherwise. In each case the device opens again, so no silent clock is mentioned.
  const std::vector<TroubleCase> cases = {
      {"unavailable while stopped", OutputTrouble::Unavailable, false,
       "Audio output: \u201cUSB Mic\u201d is unavailable. Check the audio device, then use Reconnect in Studio "
       "\u203a Settings \u203a Audio."},
      {"stopped asking while playing", OutputTrouble::StoppedAsking, true,
       "Playback stopped: \u201cUSB Mic\u201d stopped asking for audio. Use Reconnect in Studio \u203a Settings "
       "\u203a Audio."},
      {"internal error", OutputTrouble::InternalError, false,
       "Audio output: the audio engine hit an internal error (see the log). Use Reconnect in Studio \u203a Settings "
       "\u203a Audio, or restart the program."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    if (c.playing) {
      f.run("transport.play");
      f.frame();
    }
    f.script.trouble = c.trouble;
    f.frame();
    EXPECT_EQ(f.app.status, c.status);
    EXPECT_FALSE(f.transport().playing);
    EXPECT_EQ(f.script.reopens, 1);
    // The status is cleared and another frame run: a message told again or a second reopening
    // would show up here.
    f.app.status.clear();
    f.frame();
    EXPECT_EQ(f.app.status, "");
    EXPECT_EQ(f.script.reopens, 1);
  }
}

// The callback stalled inside a plug-in's code (the guardian sets it aside
// and names it): the device opened again plays on from where the sound
// stopped, with nothing said of the device; where only the silent clock
// opens, it is told as a device that stopped asking.
TEST(AudioTrouble, APluginStuckInTheCallbackPlaysOnFromWhereTheSoundStopped) {
  struct Case {
    std::string name;
    bool playing;
    bool reopen_silent;
    bool playing_after;
    std::vector<std::string> calls_after_reopen;
    std::string status;
  };
  // With playback running, the project is published again and play goes out from 4800. If the
  // transport was stopped, nothing follows the reopening. If just the silent clock opens, playback
  // stays off and the user is told.
  const std::vector<Case> cases = {
      {"while playing", true, false, true, {"publish", "play 4800 end=- loop=-"}, ""},
      {"while stopped", false, false, false, {}, ""},
      {"only the silent clock opens", true, true, false, {},
       "Playback stopped: \u201cUSB Mic\u201d stopped asking for audio. Use Reconnect in Studio \u203a Settings "
       "\u203a Audio. Now using \u201cNo audio device (silent)\u201d."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    if (c.playing) {
      f.run("transport.play");
      f.frame();
    }
    // The frame after this brings the transport to 4800 before the trouble arrives, so the place
    // to go on from differs from where play began.
    f.script.position = 4800;
    f.frame();
    f.script.reopen_silent = c.reopen_silent;
    f.script.trouble = davud_ui::app::OutputTrouble::PluginStuck;
    (void)f.take_calls();
    f.frame();
    EXPECT_EQ(f.script.reopens, 1);
    auto calls = f.take_calls();
    const auto reopened = std::find(calls.begin(), calls.end(), "reopen");
    ASSERT_NE(reopened, calls.end());
    // What came before the reopening is cut off, so the case fixes what follows it and leaves the
    // way of stopping open.
    calls.erase(calls.begin(), reopened + 1);
    EXPECT_EQ(calls, c.calls_after_reopen);
    EXPECT_EQ(f.transport().playing, c.playing_after);
    // The script is checked as well as the transport, since a transport that plays over a stopped
    // audio side would be found out a frame later.
    EXPECT_EQ(f.script.playing, c.playing_after);
    EXPECT_EQ(f.app.status, c.status);
  }
}

// The status line tells the trouble in the language shown, the device's own
// name kept as it is and the silent clock's said in that language too.
TEST(AudioTrouble, TheTroubleIsToldInTheLanguageShown) {
  using davud_ui::app::OutputTrouble;
  namespace i18n = davud_ui::i18n;
  struct Case {
    std::string name;
    i18n::Lang lang;
    OutputTrouble trouble;
    bool playing;
    bool reopen_silent;
    std::string status;
  };
  const std::vector<Case> cases = {
      {"unavailable while stopped, German", i18n::Lang::De, OutputTrouble::Unavailable, false, false,
       "Audioausgang: \u201cUSB Mic\u201d ist nicht verf\u00fcgbar. Pr\u00fcfen Sie das Audioger\u00e4t und "
       "verwenden Sie dann Neu verbinden unter Studio \u203a Einstellungen \u203a Audio."},
      {"stopped asking while playing, on the silent clock, Russian", i18n::Lang::Ru, OutputTrouble::StoppedAsking,
       true, true,
       "\u0412\u043e\u0441\u043f\u0440\u043e\u0438\u0437\u0432\u0435\u0434\u0435\u043d\u0438\u0435 "
       "\u043e\u0441\u0442\u0430\u043d\u043e\u0432\u043b\u0435\u043d\u043e: \u201cUSB Mic\u201d "
       "\u043f\u0435\u0440\u0435\u0441\u0442\u0430\u043b\u043e \u0437\u0430\u043f\u0440\u0430\u0448"
       "\u0438\u0432\u0430\u0442\u044c \u0437\u0432\u0443\u043a. \u041d\u0430\u0436\u043c\u0438\u0442"
       "\u0435 \u00ab\u041f\u0435\u0440\u0435\u043f\u043e\u0434\u043a\u043b\u044e\u0447\u0438\u0442"
       "\u044c\u00bb \u0432 \u0421\u0442\u0443\u0434\u0438\u044f \u203a \u041d\u0430\u0441\u0442\u0440"
       "\u043e\u0439\u043a\u0438 \u203a \u0410\u0443\u0434\u0438\u043e. \u0421\u0435\u0439\u0447\u0430"
       "\u0441 \u0438\u0441\u043f\u043e\u043b\u044c\u0437\u0443\u0435\u0442\u0441\u044f \u201c\u041d"
       "\u0435\u0442 \u0437\u0432\u0443\u043a\u043e\u0432\u043e\u0433\u043e \u0443\u0441\u0442\u0440"
       "\u043e\u0439\u0441\u0442\u0432\u0430 (\u0442\u0438\u0448\u0438\u043d\u0430)\u201d."},
      {"internal error, German", i18n::Lang::De, OutputTrouble::InternalError, false, false,
       "Audioausgang: die Audio-Engine hatte einen internen Fehler (siehe Protokoll). Verwenden Sie Neu verbinden "
       "unter Studio \u203a Einstellungen \u203a Audio, oder starten Sie das Programm neu."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.app.state.language = c.lang;
    // The language is set in the application state and in the process-wide value, so that both
    // agree while the frame builds the message.
    i18n::CURRENT.store(static_cast<std::uint8_t>(c.lang));
    if (c.playing) {
      f.run("transport.play");
      f.frame();
    }
    f.script.reopen_silent = c.reopen_silent;
    f.script.trouble = c.trouble;
    f.frame();
    // Put back before the checks, as the value is shared with the tests that run after this one.
    i18n::CURRENT.store(0);
    EXPECT_EQ(f.app.status, c.status);
  }
  // Recording: the take kept, said in German.
  Fixture f;
  const fs::path dir = fs::path(DAVUD_TEST_TMP) / "playback_pass_lost_german";
  fs::remove_all(dir);
  f.app.autosave_dir = dir;
  f.app.state.language = i18n::Lang::De;
  i18n::CURRENT.store(static_cast<std::uint8_t>(i18n::Lang::De));
  f.run("track.new", {{"kind", "audio"}});
  f.run("mix.record_arm", {{"value", true}});
  f.frame();
  // A take with audio in it is needed here, as the message under test says that the take is kept.
  f.script.recorded.assign(1000, 0.5F);
  f.run("transport.record");
  f.frame();
  f.script.trouble = OutputTrouble::Unavailable;
  f.frame();
  i18n::CURRENT.store(0);
  EXPECT_EQ(f.app.status,
            "Aufnahme gestoppt: \u201cUSB Mic\u201d ist nicht verf\u00fcgbar. Der Take bleibt bis dorthin erhalten. "
            "Pr\u00fcfen Sie das Audioger\u00e4t und verwenden Sie dann Neu verbinden unter Studio \u203a "
            "Einstellungen \u203a Audio.");
}

TEST(AudioTrouble, ADeviceLostWhileRecordingKeepsTheTake) {
  Fixture f;
  const fs::path dir = fs::path(DAVUD_TEST_TMP) / "playback_pass_lost";
  fs::remove_all(dir);
  f.app.autosave_dir = dir;
  f.run("track.new", {{"kind", "audio"}});
  f.run("mix.record_arm", {{"value", true}});
  f.frame();
  // The recorded audio is what makes the clip checked at the end; the trouble arrives while the
  // pass is still running.
  f.script.recorded.assign(1000, 0.5F);
  f.run("transport.record");
  f.frame();
  f.script.trouble = davud_ui::app::OutputTrouble::Unavailable;
  f.frame();
  EXPECT_EQ(f.app.status,
            "Recording stopped: \u201cUSB Mic\u201d is unavailable. The take is kept up to there. Check the audio "
            "device, then use Reconnect in Studio \u203a Settings \u203a Audio.");
  EXPECT_FALSE(f.transport().recording);
  // The pass is ended the way a stop would end it, so the take is placed as a clip although the
  // device is gone.
  EXPECT_EQ(f.app.engine.session().tracks.back().clips().size(), 1U);
}

// The device went away with its inputs: the silent clock plays on, nothing
// tries the input every frame, and the message stays until the user reconnects.
TEST(AudioTrouble, ALostDeviceLeavesTheSilentClockAndTheMessage) {
  Fixture f;
  f.run("track.new", {{"kind", "audio"}});
  f.run("mix.record_arm", {{"value", true}});
  f.frame();
  ASSERT_TRUE(f.script.has_input);
  f.run("transport.play");
  f.frame();
  // The output comes back silent and the input refuses to open, both set before the trouble
  // arrives, because the reopening happens within the same frame.
  f.script.reopen_silent = true;
  f.script.input_opens = false;
  f.script.trouble = davud_ui::app::OutputTrouble::StoppedAsking;
  f.frame();
  f.frame();
  EXPECT_EQ(f.app.status, "Playback stopped: \u201cUSB Mic\u201d stopped asking for audio. Use Reconnect in Studio "
                          "\u203a Settings \u203a Audio. Now using \u201cNo audio device (silent)\u201d.");
  EXPECT_FALSE(f.script.has_input);
  // The one try is the opening when the track was armed. After the loss the closed input is left
  // alone, so neither of the two frames counts up or replaces the message.
  EXPECT_EQ(f.script.input_opens_tried, 1);

  // The user reconnects once the device is back.
  f.script.reopen_silent = false;
  f.script.input_opens = true;
  // Choosing a device anew reopens the audio side and lets the input be tried again; the frame
  // after it opens the input for the track that is still armed.
  ASSERT_TRUE(f.app.run("ui.audio_device", {{"output", nullptr}}));
  f.frame();
  EXPECT_TRUE(f.script.has_input);
  f.run("transport.play");
  f.frame();
  EXPECT_TRUE(f.transport().playing);
  EXPECT_TRUE(f.script.playing);
}

TEST(AudioTrouble, InputTroubleByKind) {
  {
    SCOPED_TRACE("a device error drops the input until the audio side is rebuilt");
    Fixture f;
    f.run("track.new", {{"kind", "audio"}});
    f.run("mix.record_arm", {{"value", true}});
    f.frame();
    ASSERT_TRUE(f.script.has_input);
    // The flag is false for a device error, and the input is dropped. The block below passes true
    // for a disk error, where the device still works and stays open.
    f.script.input_trouble = davud_ui::app::InputTrouble{"\u201cUSB Mic\u201d is unavailable", false};
    f.frame();
    EXPECT_EQ(f.app.status, "Audio input: \u201cUSB Mic\u201d is unavailable. Reconnect it, then use Reconnect in "
                            "Studio \u203a Settings \u203a Audio.");
    EXPECT_FALSE(f.script.has_input);
    const int tried = f.script.input_opens_tried;
    f.frame();
    EXPECT_EQ(f.script.input_opens_tried, tried);
    // Reconnecting lifts the stop on opening inputs, so the next frame tries again and succeeds,
    // as the script still lets it open.
    audio::reconnect_audio(f.app.stage);
    f.frame();
    EXPECT_TRUE(f.script.has_input);
  }
  {
    SCOPED_TRACE("a disk error keeps the input");
    Fixture f;
    f.run("track.new", {{"kind", "audio"}});
    f.run("mix.record_arm", {{"value", true}});
    f.frame();
    f.script.input_trouble = davud_ui::app::InputTrouble{"cannot write take.wav", true};
    f.frame();
    EXPECT_EQ(f.app.status, "Audio input: cannot write take.wav. Check the disk, then record again.");
    EXPECT_TRUE(f.script.has_input);
  }
}

TEST(AudioTrouble, LostInputCountsMillisecondsOfAllChannelsAndSaturates) {
  struct Case {
    std::uint64_t dropped;
    std::uint32_t rate;
    std::uint64_t channels;
    std::uint64_t ms;
  };
  constexpr auto kMost = std::numeric_limits<std::uint64_t>::max();
  // The result is dropped * 1000 / (rate * channels), rounded down: 95 samples of stereo at 48000
  // are 95000 / 96000, so 0. Both products stop at the largest value instead of wrapping: kMost *
  // 1000 stays kMost and is then divided by 96000, and in the last case the divisor is held at
  // kMost, which gives 0.
  const std::vector<Case> cases = {
      {96000, 48000, 2, 1000},
      {47999, 48000, 2, 499},  // half a second is not rounded down to whole seconds
      {95, 48000, 2, 0},
      {3, 48000, 2, 0},
      {5, 0, 1, 5000},         // a rate of 0 counts as 1
      {48000, 48000, 0, 1000}, // no channels count as one
      {kMost, 48000, 2, kMost / 96000},
      {kMost / 10, 1, 1, kMost},
      {1000, 4000000000u, kMost, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(davud_ui::app::audio::lost_input_ms(c.dropped, c.rate, c.channels), c.ms)
        << c.dropped << " " << c.rate << " " << c.channels;
  }
}

TEST(AudioTrouble, LostInputIsReportedOnlyWhileRecordingAndOnlyWhenItGrows) {
  Fixture f;
  f.app.autosave_dir = fs::path(DAVUD_TEST_TMP) / "playback_pass_slow";
  f.run("track.new", {{"kind", "audio"}});
  f.run("mix.record_arm", {{"value", true}});
  f.frame();
  // 96000 samples are 48000 for each of two channels, so 1000 ms. The frame after this must stay
  // quiet, since nothing is being recorded.
  f.script.dropped = 96000;  // one second of stereo at 48 kHz
  f.frame();
  EXPECT_EQ(f.app.status, "");  // not recording
  f.run("transport.record");
  // The first frame starts the recording; the loss is looked for on the next one.
  f.frame();
  f.frame();
  EXPECT_EQ(f.app.status, "The disk is too slow: this take has lost 1000 ms of input so far.");
  // A foreign text is put in the status line: as long as it stays, no new message was written over
  // it.
  f.app.status = "other";
  f.frame();
  EXPECT_EQ(f.app.status, "other");
  f.script.dropped = 47999;  // less than before: the figure only grows
  f.frame();
  EXPECT_EQ(f.app.status, "other");
  f.script.dropped = 192000;
  // The message gives the total so far, 192000 samples or 2000 ms, not the 1000 ms added since the
  // last one.
  f.frame();
  EXPECT_EQ(f.app.status, "The disk is too slow: this take has lost 2000 ms of input so far.");
}

// Input the audio system lost itself (its driver flagged it) names the audio
// system, not the disk; told while recording, once per new loss.
TEST(AudioTrouble, InputTheAudioSystemLostIsToldAsItsOwn) {
  Fixture f;
  f.app.autosave_dir = fs::path(DAVUD_TEST_TMP) / "playback_pass_overrun";
  f.run("track.new", {{"kind", "audio"}});
  f.run("mix.record_arm", {{"value", true}});
  f.frame();
  f.script.overruns = 1;
  f.frame();
  EXPECT_EQ(f.app.status, "");  // not recording
  f.run("transport.record");
  f.frame();
  f.frame();
  EXPECT_EQ(f.app.status, "The audio system fell behind 1 time during this take: input may be missing there.");
  // An unchanged count must leave this text alone, so the loss is not told again on each frame.
  f.app.status = "other";
  f.frame();
  EXPECT_EQ(f.app.status, "other");
  // Going from 1 to 3 is told as one message with the total, not the two new ones, and with the
  // plural "times".
  f.script.overruns = 3;
  f.frame();
  EXPECT_EQ(f.app.status, "The audio system fell behind 3 times during this take: input may be missing there.");
  EXPECT_EQ(f.app.status.find("disk"), std::string::npos);
}

struct DeviceCommandCase {
  std::string name;
  ordered_json params;
  std::optional<std::string> error;
  int reopens;
};

TEST(AudioDeviceCommand, ChangesReopenTheDeviceAndBadValuesChangeNothing) {
  // The limits themselves are accepted and the next value outside is refused. 48000.0 is refused
  // because it is written as a fraction, though its value is whole. In the last case the good rate
  // must not be taken over when the buffer size fails.
  const std::vector<DeviceCommandCase> cases = {
      {"no parameters only report", ordered_json::object(), std::nullopt, 0},
      {"unknown keys only report", {{"list", false}}, std::nullopt, 0},
      {"an empty output follows the system", {{"output", ""}}, std::nullopt, 1},
      {"lowest rate", {{"sample_rate", 8000}}, std::nullopt, 1},
      {"highest rate", {{"sample_rate", 768000}}, std::nullopt, 1},
      {"rate too low", {{"sample_rate", 7999}}, "`sample_rate` must be a number in 8000..=768000 or null", 0},
      {"rate too high", {{"sample_rate", 768001}}, "`sample_rate` must be a number in 8000..=768000 or null", 0},
      {"a written fraction", {{"sample_rate", 48000.0}}, "`sample_rate` must be a number in 8000..=768000 or null", 0},
      {"buffer bounds", {{"buffer_size", 16}}, std::nullopt, 1},
      {"buffer too large", {{"buffer_size", 8193}}, "`buffer_size` must be a number in 16..=8192 or null", 0},
      {"a bad buffer stops a good rate", {{"sample_rate", 44100}, {"buffer_size", "256"}},
       "`buffer_size` must be a number in 16..=8192 or null", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    // A known setting is stored first, so that a refused command can be shown to leave it as it
    // was.
    f.app.state.audio = {{"output", "USB Mic"}};
    const auto before = f.app.state.audio;
    auto result = f.app.run("ui.audio_device", c.params);
    EXPECT_EQ(f.script.reopens, c.reopens);
    if (c.error) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), *c.error);
      EXPECT_EQ(f.app.state.audio, before);
      continue;
    }
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ((*result)["device"]["name"], "USB Mic");
    // The answer repeats the stored settings, so the caller sees what holds after the command,
    // also when it just reports.
    EXPECT_EQ((*result)["config"], f.app.state.audio);
  }
}

TEST(AudioDeviceCommand, RefusedWhileRecording) {
  Fixture f;
  // The flag alone is set, without a pass or a take: the refusal rests on the transport's state
  // and comes before the device is touched.
  f.app.engine.transport().recording = true;
  auto result = f.app.run("ui.audio_device", {{"output", "Other"}});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "stop recording before changing the audio device");
  EXPECT_EQ(f.script.reopens, 0);
}

}  // namespace playback_pass_test_detail
}  // namespace playback_pass_test
