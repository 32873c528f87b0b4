// The look and history steps of the frame's logic pass.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "davud/kit/testing/imgui_state.h"
#include "davud/ui/frame/frame.h"
#include "davud/ui/brand/passes.h"
#include "davud/ui/brand/splash.h"
#include "davud/ui/dialogs/dialog.h"
#include "davud/ui/docking/main_area.h"
#include "davud/ui/i18n/lang.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/panels/studio_windows/window_set.h"
#include "davud/ui/sound_app.h"
#include "davud/ui/surface/desk.h"
#include "davud/ui/toolbar/strip.h"
#include "fake_window.h"
#include "imgui_null_frame.h"

namespace frame_logic_test {

using davud_ui::SoundApp;
using davud_ui::i18n::Lang;
using nlohmann::ordered_json;
namespace frame = davud_ui::app::frame;

TEST(UndoDepth, TheDepthIsClampedAndTheHistoryTrimmedRedoFirst) {
  struct Case {
    std::uint64_t levels;
    int undo_steps;
    int redo_steps;
    std::uint64_t expected_levels;
    std::size_t undo_left;
    std::size_t redo_left;
  };
  const std::vector<Case> cases = {
      {0, 3, 0, 1, 1, 0},
      {500, 70, 0, 64, 64, 0},
      {64, 70, 0, 64, 64, 0},      // the six oldest undo steps go
      {64, 70, 10, 64, 60, 4},     // with 60 undo and 10 redo steps: six redo steps go, the undo list stays
      {64, 75, 3, 64, 64, 0},      // an excess beyond the redo list takes the oldest undo steps too
      {10, 5, 5, 10, 0, 5},
  };
  for (const auto& c : cases) {
    SoundApp app{davud_engine::Engine{}, nullptr, {}};
    app.engine.set_history_limit(200);
    for (int i = 0; i < c.undo_steps; ++i) {
      ASSERT_TRUE(app.run("track.new", {{"name", "T" + std::to_string(i)}}).has_value());
    }
    for (int i = 0; i < c.redo_steps; ++i) ASSERT_TRUE(app.engine.undo());
    ASSERT_EQ(app.engine.undo_list().size(), static_cast<std::size_t>(c.undo_steps - c.redo_steps));
    app.state.undo_levels = c.levels;
    frame::undo_depth(app);
    EXPECT_EQ(app.state.undo_levels, c.expected_levels) << c.levels;
    EXPECT_EQ(app.engine.history_limit(), c.expected_levels);
    EXPECT_EQ(app.engine.undo_list().size(), c.undo_left) << c.levels << " " << c.undo_steps << "/" << c.redo_steps;
    EXPECT_EQ(app.engine.redo_list().size(), c.redo_left);
  }
}

struct LookSteps : ::testing::Test {
  void SetUp() override {
    setenv("DAVUD_NO_SYSTEM_FONTS", "1", 1);
    davud_ui::i18n::CURRENT = 0;
    app.system_fonts = false;
  }
  void TearDown() override { davud_ui::i18n::CURRENT = 0; }
  davud_ui::testing::NullFrames frames;
  SoundApp app{davud_engine::Engine{}, nullptr, {}};
  davud_ui::testing::FakeWindow window;
};

TEST_F(LookSteps, FontsAreHandedOverOnceAndInEffectTheFrameAfter) {
  frame::fonts(app, window);
  EXPECT_TRUE(app.fonts_requested);
  EXPECT_FALSE(app.fonts_ready);
  ASSERT_TRUE(app.pending_fonts.has_value());
  EXPECT_EQ(window.repaints, 1);
  // Installed before the next frame begins, never inside one.
  frame::install_pending_fonts(app, frames.context());
  EXPECT_FALSE(app.pending_fonts.has_value());
  frames.frame(nullptr, nullptr, [] { ImGui::TextUnformatted("drawn with the new atlas"); });
  frame::fonts(app, window);
  EXPECT_TRUE(app.fonts_ready);
  frame::fonts(app, window);
  EXPECT_FALSE(app.pending_fonts.has_value());
  EXPECT_EQ(window.repaints, 1);
}

// The drawing pass waits for the fonts: a frame drawn with the atlas about to
// be replaced would lay text out in the wrong faces.
TEST_F(LookSteps, TheDrawingPassDrawsNothingUntilTheFontsAreInEffect) {
  auto main_drawn = [] {
    const ImGuiWindow* main = ImGui::FindWindowByName("##main");
    return main != nullptr && main->LastFrameActive == ImGui::GetFrameCount();
  };
  struct Case {
    bool fonts_ready;
    bool drawn;
  };
  for (const Case c : {Case{false, false}, Case{true, true}}) {
    app.fonts_ready = c.fonts_ready;
    window.repaints = 0;
    frames.frame(nullptr, nullptr, [&] { app.ui(window); });
    EXPECT_EQ(main_drawn(), c.drawn) << c.fonts_ready;
    if (!c.drawn) { EXPECT_GE(window.repaints, 1) << "the next frame is asked for"; }
  }

  // From the start: handed over in the first frame, drawn from the second.
  SoundApp fresh{davud_engine::Engine{}, nullptr, {}};
  fresh.system_fonts = false;
  std::vector<bool> drawn;
  for (int i = 0; i < 3; ++i) {
    davud_ui::RawInput input;
    frames.frame(nullptr, [&] { fresh.raw_input_hook(window, input); }, [&] {
      fresh.logic(window);
      fresh.ui(window);
    });
    drawn.push_back(main_drawn());
  }
  EXPECT_EQ(drawn, (std::vector<bool>{false, true, true}));
}

// A switch of the Settings window that was flipped moves to its new end over
// a few frames: each frame of the motion asks for the next as it ends (with
// no input coming, the window would otherwise wait for the idle frame and
// show the switch half-way meanwhile), and a switch at rest asks for none.
TEST_F(LookSteps, AMovingSwitchAsksForTheNextFrameUntilItIsAtItsEnd) {
  app.fonts_ready = true;
  app.state.show_settings = true;
  app.state.settings_tab = "recording";
  const auto frame_after = [&](float seconds) {
    window.repaints = 0;
    frames.frame([&] { frames.io().DeltaTime = seconds; }, nullptr, [&] { app.ui(window); });
    return window.repaints > 0;
  };
  for (int i = 0; i < 3; ++i) (void)frame_after(0.5F);
  ASSERT_FALSE(app.engine.session().edit.loop_record);
  EXPECT_FALSE(frame_after(0.5F)) << "a switch at rest";
  ASSERT_TRUE(app.run("options.loop_record", {{"value", true}}).has_value());
  std::vector<bool> asked;
  for (int i = 0; i < 5; ++i) asked.push_back(frame_after(0.05F));
  // The motion takes 0.12 s: the frame that reaches the end asks for no more.
  EXPECT_EQ(asked, (std::vector<bool>{true, true, false, false, false}));
}

// What a pass asks for while drawing (here the toolbar's key flash, which
// keeps frames coming until it fades) reaches the window as that frame ends,
// not with the next frame's logic, which would wait for input or the idle frame.
TEST_F(LookSteps, AFrameAskedForWhileDrawingReachesTheWindowInTheSameFrame) {
  app.fonts_ready = true;
  const auto frame = [&] {
    window.repaints = 0;
    frames.frame(nullptr, nullptr, [&] { app.ui(window); });
    return window.repaints > 0;
  };
  for (int i = 0; i < 3; ++i) (void)frame();
  ASSERT_FALSE(frame()) << "a window at rest";
  app.toolbar->key_flash = "transport.play";
  EXPECT_TRUE(frame());
  EXPECT_FALSE(app.toolbar->key_flash.has_value()) << "the toolbar drew the flash";
  EXPECT_FALSE(app.repaint_wanted) << "handed over, not left for the next frame";
}

TEST_F(LookSteps, OnlyASwitchToOrFromChineseOrJapaneseRebuildsTheFonts) {
  struct Case {
    Lang from;
    Lang to;
    bool fonts_ready;
    bool rebuilt;
  };
  const std::vector<Case> cases = {
      {Lang::En, Lang::Ja, true, true},   {Lang::En, Lang::De, true, false}, {Lang::Zh, Lang::Ja, true, false},
      {Lang::Zh, Lang::Fr, true, true},   {Lang::En, Lang::Zh, false, false}, {Lang::Ru, Lang::Ru, true, false},
  };
  for (const auto& c : cases) {
    davud_ui::i18n::CURRENT = static_cast<std::uint8_t>(c.from);
    app.pending_fonts.reset();
    app.language_changed = false;
    app.fonts_ready = c.fonts_ready;
    app.state.language = c.to;
    frame::language(app, window);
    EXPECT_EQ(davud_ui::i18n::lang(), c.to);
    EXPECT_EQ(app.language_changed, c.from != c.to);
    EXPECT_EQ(app.pending_fonts.has_value(), c.rebuilt) << static_cast<int>(c.from) << "->" << static_cast<int>(c.to);
  }
}

TEST_F(LookSteps, TheThemeIsAppliedWhenItIsNotTheOneInEffect) {
  frames.frame(nullptr, nullptr, nullptr);
  app.state.theme = davud_ui::theme::ThemeMode::Light;
  frame::theme(app, frames.context());
  EXPECT_EQ(app.applied_light, 1);
  EXPECT_TRUE(davud_ui::theme::is_light());
  const ImVec4 light_window = frames.context().Style.Colors[ImGuiCol_WindowBg];

  // Another caller applied the dark theme: the settings' light comes back.
  davud_ui::theme::apply(frames.context(), false);
  frame::theme(app, frames.context());
  EXPECT_TRUE(davud_ui::theme::is_light());
  EXPECT_EQ(frames.context().Style.Colors[ImGuiCol_WindowBg].x, light_window.x);

  app.state.theme = davud_ui::theme::ThemeMode::Dark;
  frame::theme(app, frames.context());
  EXPECT_EQ(app.applied_light, 0);
  EXPECT_FALSE(davud_ui::theme::is_light());
  // "system" reads as dark here.
  app.state.theme = davud_ui::theme::ThemeMode::System;
  frame::theme(app, frames.context());
  EXPECT_EQ(app.applied_light, 0);
}

TEST_F(LookSteps, ACopyPutsTheMarkOnTheSystemClipboardTheNextFrame) {
  frames.frame(nullptr, nullptr, nullptr);
  ImGui::SetClipboardText("before");
  ASSERT_TRUE(app.run("track.new", {{"name", "A"}}).has_value());
  (void)app.run("edit.copy", ordered_json::object());
  app.copy_marker_due = true;  // a copy with nothing selected may refuse; the mark follows any success
  frame::clipboard_mark(app);
  EXPECT_STREQ(ImGui::GetClipboardText(), "DAVUD");
  EXPECT_FALSE(app.copy_marker_due);
  ImGui::SetClipboardText("mine");
  frame::clipboard_mark(app);
  EXPECT_STREQ(ImGui::GetClipboardText(), "mine");
}

// A start of the window behind its launch card, in frames of a twentieth of
// a second: a driving program's request about the window dismisses the card
// at `dismissed_at` seconds, or the card ends by itself, and the window is
// then drawn for half a second. The vertices of the last frame: where each
// glyph is taken from in the font atlas shows in their texture coordinates.
std::vector<ImDrawVert> settled_window(std::optional<double> dismissed_at) {
  davud_ui::testing::NullFrames frames;
  SoundApp app{davud_engine::Engine{}, nullptr, {}};
  davud_ui::testing::FakeWindow window;
  app.system_fonts = false;
  app.splash.requested = true;
  app.splash.window_size = {1600.0F, 1000.0F};
  auto& kit = davud_ui::docking::kit_context(app.core);
  const auto frame = [&] {
    davud_ui::RawInput input;
    frames.frame(
        [&] {
          frames.io().DisplaySize = ImVec2(1600.0F, 1000.0F);
          frames.io().DeltaTime = 0.05F;
        },
        [&] { app.raw_input_hook(window, input); },
        [&] {
          app.logic(window);
          app.ui(window);
        });
  };
  double seconds = 0.0;
  for (int i = 0; i < 3 || davud_ui::brand::launching(kit); ++i, seconds += 0.05) {
    if (i == 200) {
      ADD_FAILURE() << "the card never went";
      break;
    }
    if (dismissed_at && seconds >= *dismissed_at) (void)davud_ui::brand::launch_holds(app.splash, kit, "ui.screenshot");
    frame();
  }
  for (int i = 0; i < 10; ++i) frame();
  std::vector<ImDrawVert> vertices;
  for (const ImDrawList* list : ImGui::GetDrawData()->CmdLists) {
    vertices.insert(vertices.end(), list->VtxBuffer.begin(), list->VtxBuffer.end());
  }
  return vertices;
}

// The card's texts change while it shows, and the glyphs it drew were laid
// into the font atlas before the window's: the window's text was then taken
// from other places in the atlas, which software OpenGL's filtering turns
// into colours a level apart. A settled window draws the same vertices
// whenever the card went.
struct LaunchCardStarts : ::testing::Test {
  void SetUp() override {
    setenv("DAVUD_NO_SYSTEM_FONTS", "1", 1);
    davud_ui::i18n::CURRENT = 0;
  }
  void TearDown() override { davud_ui::i18n::CURRENT = 0; }
};

TEST_F(LaunchCardStarts, TheWindowDrawsTheSameWheneverTheCardWasDismissed) {
  const std::vector<ImDrawVert> waited = settled_window(std::nullopt);
  ASSERT_FALSE(waited.empty());
  for (const double at : {0.3, 0.6, 0.9, 2.0}) {
    const std::vector<ImDrawVert> dismissed = settled_window(at);
    ASSERT_EQ(dismissed.size(), waited.size()) << at;
    std::size_t differing = 0;
    std::optional<std::size_t> first;
    for (std::size_t i = 0; i < waited.size(); ++i) {
      if (std::memcmp(&waited[i], &dismissed[i], sizeof(ImDrawVert)) == 0) continue;
      ++differing;
      if (!first) first = i;
    }
    EXPECT_EQ(differing, 0u) << "dismissed at " << at << " s; the first at " << first.value_or(0) << ": uv "
                             << waited[first.value_or(0)].uv.x << "," << waited[first.value_or(0)].uv.y << " against "
                             << dismissed[first.value_or(0)].uv.x << "," << dismissed[first.value_or(0)].uv.y;
  }
}

TEST(RecentProjects, TheDocumentsFileGoesFirstOnceAndOnlyWhenItChanged) {
  SoundApp app{davud_engine::Engine{}, nullptr, {}};
  app.state.recent_sessions = {"/songs/b.kelx", "/songs/a.kelx"};
  frame::recent_projects(app);
  EXPECT_FALSE(app.prefs_save_requested);  // no file yet
  struct Step {
    std::optional<std::string> path;
    std::vector<std::string> recent;
    bool saved;
  };
  const std::vector<Step> steps = {
      {"/songs/a.kelx", {"/songs/a.kelx", "/songs/b.kelx"}, true},
      {"/songs/a.kelx", {"/songs/a.kelx", "/songs/b.kelx"}, false},
      {std::nullopt, {"/songs/a.kelx", "/songs/b.kelx"}, false},
      {"/songs/c.kelx", {"/songs/c.kelx", "/songs/a.kelx", "/songs/b.kelx"}, true},
  };
  for (const auto& step : steps) {
    app.prefs_save_requested = false;
    app.engine.set_path(step.path);
    frame::recent_projects(app);
    EXPECT_EQ(app.state.recent_sessions, step.recent) << step.path.value_or("none");
    EXPECT_EQ(app.prefs_save_requested, step.saved) << step.path.value_or("none");
  }
}

// The logic pass keeps every session on a master bus and the history inside
// the user's undo levels.
TEST(FrameLogicPass, AddsTheMasterOnceWithoutTouchingTheDocumentsStateAndKeepsTheUndoLevels) {
  const auto masters = [](const SoundApp& app) {
    const auto& tracks = app.engine.session().tracks;
    return std::count_if(tracks.begin(), tracks.end(),
                         [](const auto& t) { return t.kind == davud_model::track::TrackKind::Master; });
  };
  for (const bool edited : {false, true}) {
    SoundApp app{davud_engine::Engine{}, nullptr, {}};
    davud_ui::testing::FakeWindow window;
    app.state.undo_levels = 3;
    for (int i = 0; edited && i < 5; ++i) ASSERT_TRUE(app.run("track.new", {{"name", "T" + std::to_string(i)}}));
    ASSERT_EQ(masters(app), 0);
    app.logic(window);
    EXPECT_EQ(masters(app), 1) << edited;
    EXPECT_EQ(app.engine.session().tracks.back().kind, davud_model::track::TrackKind::Master);
    EXPECT_EQ(app.engine.is_dirty(), edited) << "the master is no change of the user's";
    EXPECT_EQ(app.engine.undo_list().size(), edited ? 3U : 0U) << "no undo step of its own; the oldest steps went";
    EXPECT_EQ(app.engine.history_limit(), 3U);
    window.now += 0.1;
    app.logic(window);
    EXPECT_EQ(masters(app), 1);
  }
}

// A space bar pressed in a plug-in editor's window reaches the transport,
// once, unless a modal question is open.
TEST(SpaceBar, ThePressTogglesTheTransportOnceUnlessAModalQuestionWaits) {
  for (const bool question : {false, true}) {
    SoundApp app{davud_engine::Engine{}, nullptr, {}};
    if (question) app.dialogs->pending = davud_ui::dialogs::SaveChanges{{"app.quit", {}}};
    frame::space_bar(app);
    EXPECT_FALSE(app.engine.transport().playing) << "nothing pressed";
    app.space_bar_pressed = true;
    frame::space_bar(app);
    EXPECT_EQ(app.engine.transport().playing, !question);
    EXPECT_FALSE(app.space_bar_pressed.load()) << "taken even when dropped";
    frame::space_bar(app);
    EXPECT_EQ(app.engine.transport().playing, !question) << "one press, one toggle";
  }
}

struct EditorsSide final : davud_ui::AudioSide {
  void stop() override {}
  void publish(const davud_engine::Engine&) override {}
  bool any_editor_open() override { return editor_open; }
  bool editor_open = false;
};

TEST(NextFrame, TheWindowSleepsAtMostASecondAndLessWhileSomethingIsLive) {
  using davud_ui::state::MainWindow;
  struct Case {
    bool editor_open;
    bool playing;
    bool armed;
    MainWindow window;
    double after;
  };
  const std::vector<Case> cases = {
      {false, false, false, MainWindow::Edit, frame::kIdleFrameSeconds},
      {true, false, false, MainWindow::Edit, frame::kEditorFrameSeconds},
      {false, true, false, MainWindow::Edit, frame::kEditLiveFrameSeconds},
      {false, true, false, MainWindow::Mix, frame::kMixerLiveFrameSeconds},
      {false, false, true, MainWindow::Mix, frame::kMixerLiveFrameSeconds},
      {true, true, false, MainWindow::Edit, frame::kEditorFrameSeconds},
  };
  for (const auto& c : cases) {
    auto side = std::make_unique<EditorsSide>();
    side->editor_open = c.editor_open;
    SoundApp app{davud_engine::Engine{}, std::move(side), {}};
    davud_ui::testing::FakeWindow window;
    ASSERT_TRUE(app.run("track.new", {{"name", "Vox"}}));
    if (c.armed) { ASSERT_TRUE(app.run("mix.record_arm", {{"tracks", {"Vox"}}})); }
    app.engine.transport().playing = c.playing;
    app.state.window = c.window;
    frame::next_frame(app, window);
    ASSERT_TRUE(window.next_frame_after.has_value());
    EXPECT_DOUBLE_EQ(*window.next_frame_after, c.after)
        << c.editor_open << c.playing << c.armed << static_cast<int>(c.window);
  }
}

// Windows that change without input ask for a timed frame, never for one at
// once (that would spin the frame loop): the MIDI cards while a message is
// fresh, so their lights go out on time, and the Disk Space window every 2 s.
TEST(NextFrame, WindowsThatChangeByThemselvesAskForATimedFrame) {
  const struct {
    const char* name;
    bool settings_open;
    const char* tab;
    bool midi_window;
    double message_age;  // negative: no message
    double after;
  } cases[] = {
      {"fresh note, MIDI page", true, "midi", false, 0.05, 0.06},
      {"fresh note, MIDI window", false, "audio", true, 0.05, 0.06},
      {"old note", true, "midi", false, 0.19, frame::kIdleFrameSeconds},
      {"nothing came", true, "midi", false, -1.0, frame::kIdleFrameSeconds},
      {"another page", true, "audio", false, 0.05, frame::kIdleFrameSeconds},
      {"settings closed", false, "midi", false, 0.05, frame::kIdleFrameSeconds},
  };
  for (const auto& c : cases) {
    SoundApp app{davud_engine::Engine{}, nullptr, {}};
    davud_ui::testing::FakeWindow window;
    window.now = 50.0;
    app.state.show_settings = c.settings_open;
    app.state.settings_tab = c.tab;
    app.state.show_midi_inputs = c.midi_window;
    // The first frame settles the look and asks for the next at once; count from the second.
    app.logic(window);
    window.repaints = 0;
    window.next_frame_after.reset();
    window.now += 1.0;
    const std::vector<std::uint8_t> note{0x90, 60, 100};
    if (c.message_age >= 0.0) {
      app.desk->log.push_front({"Keys", davud_ui::midi_in::Said::of(note), window.now - c.message_age});
    }
    app.logic(window);
    ASSERT_TRUE(window.next_frame_after.has_value()) << c.name;
    EXPECT_DOUBLE_EQ(*window.next_frame_after, c.after) << c.name;
    EXPECT_EQ(window.repaints, 0) << c.name;
  }
  davud_ui::UiState state;
  EXPECT_EQ(davud_ui::panels::studio_windows::frame_within(state), std::nullopt);
  state.show_disk_usage = true;
  EXPECT_EQ(davud_ui::panels::studio_windows::frame_within(state), 2.0);
  SoundApp app{davud_engine::Engine{}, nullptr, {}};
  davud_ui::testing::FakeWindow window;
  app.state.show_disk_usage = true;
  app.logic(window);
  window.repaints = 0;
  app.logic(window);
  EXPECT_EQ(window.repaints, 0) << "the Disk Space window never asks for a frame at once";
}

// A minimised or hidden window still delivers screenshots and scripted
// input: what waits for a frame keeps it painting, once however many wait.
TEST(PaintWhileHidden, WaitingShotsAndScriptedInputKeepTheFramePainting) {
  struct Case {
    const char* name;
    int unissued;
    int issued;
    int events;       // scripted events queued
    bool in_flight;   // the first of them handed to the toolkit
    int keep_painting;
    bool repaint;
  };
  const std::vector<Case> cases = {
      {"nothing waits", 0, 0, 0, false, 0, false},
      {"a shot to issue", 1, 0, 0, false, 1, true},
      {"two shots to issue and one issued", 2, 1, 0, false, 1, true},
      {"only a shot whose capture is out", 0, 1, 0, false, 0, false},
      {"scripted input queued", 0, 0, 2, false, 0, true},
      {"scripted input on its way", 0, 0, 1, true, 1, true},
      {"both", 1, 0, 1, true, 2, true},
  };
  for (const auto& c : cases) {
    davud_ui::testing::NullFrames frames;
    davud_ui::testing::FakeWindow window;
    SoundApp app{davud_engine::Engine{}, nullptr, {}};
    for (int i = 0; i < c.unissued + c.issued; ++i) {
      davud_ui::control::PendingShot shot;
      shot.issued = i >= c.unissued;
      app.pending_shots.push_back(std::move(shot));
    }
    for (int i = 0; i < c.events; ++i) app.synthetic.push(davud_ui::synthetic::Event{davud_ui::synthetic::PointerMoved{{4, 4}}});
    if (c.in_flight) frames.frame(nullptr, [&] { app.synthetic.before_frame(frames.context()); }, nullptr);
    ASSERT_EQ(app.synthetic.in_flight(), c.in_flight) << c.name;
    frame::paint_while_hidden(app, window);
    EXPECT_EQ(window.keep_painting, c.keep_painting) << c.name;
    EXPECT_EQ(window.repaints > 0, c.repaint) << c.name;
  }
}

}  // namespace frame_logic_test
