#include "davud/ui/sound_app.h"

#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <string>

#include <spdlog/spdlog.h>
#include <utility>

#include <imgui.h>

#include "davud/engine/autosave/autosaver.h"
#include "davud/kit/imgui/drawing.h"
#include "davud/kit/ui/kit.h"
#include "davud/model/session.h"
#include "davud/plugin_guard/guardian.h"
#include "davud/ui/sound_app/audio.h"
#include "davud/ui/audio_ui/devices.h"
#include "davud/ui/frame/frame.h"
#include "davud/ui/frame/hosts_edit_window.h"
#include "davud/ui/frame/hosts_guard.h"
#include "davud/ui/frame/hosts_mix_window.h"
#include "davud/ui/app/ui_set.h"
#include "davud/ui/audio_editor/window.h"
#include "davud/ui/brand/header_bar.h"
#include "davud/ui/brand/passes.h"
#include "davud/ui/brand/splash_logic.h"
#include "davud/ui/frame/control_handle.h"
#include "davud/ui/frame/hosts.h"
#include "davud/ui/frame/hosts_autosave.h"
#include "davud/ui/frame/hosts_brand.h"
#include "davud/ui/frame/hosts_control.h"
#include "davud/ui/frame/hosts_welcome.h"
#include "davud/ui/frame/hosts_panels.h"
#include "davud/ui/guard/watch.h"
#include "davud/ui/sound_app/control_screenshots.h"
#include "davud/ui/dialogs/files.h"
#include "davud/ui/dialogs/host.h"
#include "davud/ui/dialogs/project_open.h"
#include "davud/ui/dialogs/recovery.h"
#include "davud/ui/edit_window/track_notes.h"
#include "davud/ui/docking/main_area.h"
#include "davud/ui/frame/menu_bar.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/menus/tree.h"
#include "davud/ui/menus/vst3_scan.h"
#include "davud/ui/menus/vst3_window.h"
#include "davud/ui/midi_setup/cards.h"
#include "davud/ui/midi_setup/pages.h"
#include "davud/ui/mix_window/loose_faders.h"
#include "davud/ui/mix_window/separate.h"
#include "davud/ui/outside_menu/outside_menu.h"
#include "davud/ui/frame/escape_key.h"
#include "davud/ui/palette/palette.h"
#include "davud/ui/frame/shortcut_keys.h"
#include "davud/ui/shortcuts/ui_commands.h"
#include "davud/ui/edit_window/frame.h"
#include "davud/ui/frame/floating_windows.h"
#include "davud/ui/panels/lists.h"
#include "davud/ui/panels/midi_editor/midi_editor.h"
#include "davud/ui/panels/studio_windows/window_set.h"
#include "davud/ui/panels/score_editor.h"
#include "davud/ui/panels/video_window.h"
#include "davud/ui/toolbar/dock.h"
#include "davud/ui/operations/render_fx.h"
#include "davud/ui/dialogs/dialog.h"
#include "davud/ui/edit_window/drag_drive.h"
#include "davud/ui/frame/hosts_dialogs.h"
#include "davud/ui/frame/hosts_jobs.h"
#include "davud/ui/frame/hosts_menus.h"
#include "davud/ui/jobs/long_jobs.h"
#include "davud/ui/menus/menu_state.h"
#include "davud/ui/operations/ops_windows.h"
#include "davud/ui/panels/midi_editor/state.h"
#include "davud/ui/panels/sampler_drops.h"
#include "davud/ui/panels/studio_windows/extra_windows.h"
#include "davud/ui/panels/studio_windows/keyboard_sound.h"
#include "davud/ui/plugins/frame_passes.h"
#include "davud/ui/share/links.h"
#include "davud/ui/frame/surface_desk.h"
#include "davud/ui/toolbar/strip.h"
#include "davud/ui/updates/in_app.h"
#include "davud/ui/video_track/pool.h"
#include "davud/ui/welcome.h"

namespace davud_ui {

namespace {
// The header row's right end kept free for its Close button: 64 points, or
// the button's width and a margin where its word is longer.
float header_close_width() {
  const float button = ImGui::CalcTextSize(i18n::tr("Close").data()).x + ImGui::GetStyle().FramePadding.x * 2.0f;
  return std::max(64.0f, button + 12.0f);
}

// The frames the drawing asked for (a switch still moving, a lamp still
// fading, a readout that goes in a while), handed to the window as the frame
// ends: taken only by the next frame's logic, they would wait for input or
// the idle frame, and a motion would stop part-way on the screen meanwhile.
class FrameAsks {
 public:
  FrameAsks(SoundApp& app, Window& window) : app_(app), window_(window) {}
  ~FrameAsks() {
    const bool kit_asked = app_.gui_context && app_.gui_context->take_frame_asked();
    if (std::exchange(app_.repaint_wanted, false) || kit_asked) window_.request_repaint();
    if (const auto within = std::exchange(app_.repaint_within, std::nullopt)) window_.request_repaint_after(*within);
  }
  FrameAsks(const FrameAsks&) = delete;
  FrameAsks& operator=(const FrameAsks&) = delete;

 private:
  SoundApp& app_;
  Window& window_;
};

// Records the texts one frame draws while a control client reads them.
class TextRecording {
 public:
  explicit TextRecording(SoundApp& app) : app_(app) {
    recording_ = app_.drawn_texts.has_value() && !davud_kit::imgui::logging();
    if (recording_) davud_kit::imgui::log_to_buffer();
  }
  ~TextRecording() {
    if (!recording_) return;
    app_.drawn_texts->assign(davud_kit::imgui::logged_text());
    ImGui::LogFinish();
    app_.accessible_names.clear();
    if (!app_.gui_context) return;
    for (const auto& node : app_.gui_context->access().nodes()) app_.accessible_names += node.label + '\n';
  }
  TextRecording(const TextRecording&) = delete;
  TextRecording& operator=(const TextRecording&) = delete;

 private:
  SoundApp& app_;
  bool recording_ = false;
};
}  // namespace

SoundApp::SoundApp(davud_engine::Engine engine_in, std::unique_ptr<AudioSide> player_in, services::Services services_in)
    : engine(std::move(engine_in)),
      player(std::move(player_in)),
      services(std::move(services_in)),
      welcome(std::make_unique<welcome::Welcome>()),
      menus(std::make_unique<MenuState>()),
      dialogs(std::make_unique<dialogs::Dialogs>()),
      keyboard(std::make_unique<panels::studio_windows::KeyboardState>()),
      extra_applied(std::make_unique<panels::extra_windows::Applied>()),
      video(std::make_unique<video_track::VideoPool>()),
      long_jobs(std::make_unique<jobs::LongJobs>()),
      update_run(std::make_unique<updates::ThisRun>()),
      ops(std::make_unique<dialogs::ops_windows::OpsState>()),
      passes(std::make_unique<app::FramePasses>()),
      gestures(std::make_unique<edit_window::drag::GestureState>()),
      toolbar(std::make_unique<toolbar::Toolbar>()),
      desk(std::make_unique<surface::Desk>()),
      midi_editor(std::make_unique<panels::midi_editor::MidiEditorState>()),
      stage{engine,
            state,
            player,
            status,
            repaint_wanted,
            prefs_save_requested,
            live,
            device_following,
            published,
            autosave_dir,
            autosave,
            *desk,
            [this](const std::filesystem::path& folder) { queue_autosave(folder); },
            [this] { publish_now(); },
            [this] { return audio_ui::systems(frame::audio_ui_host(*this), docking::kit_context(core), false); },
            [this]() -> meters::MeterBoard& { return passes->meters; }} {
  // A document opened at start is where it already is, not a new recent one.
  noted_path = engine.path();
  save_steps = std::make_unique<app::autosave::SaveSteps>([this] { return frame::autosave_host(*this); });
  engine.set_autosave(save_steps.get());
  // The audio side's plug-in editors serve the preset bars and editor edits.
  if (auto* editors = dynamic_cast<app::preset_bar::EditorHost*>(player.get())) passes->editors = editors;
  // One file dialog at a time: a second one asked for is not shown, and the status line says why.
  if (services.answers) {
    services.answers->refused = [this] { status = std::string(i18n::tr("A file dialog is already open")); };
  }
}

SoundApp::~SoundApp() {
  engine.set_autosave(nullptr);
  // The answers may outlive the application on a dialog's thread; the status they would tell does not.
  if (services.answers) services.answers->refused = nullptr;
}

void SoundApp::raw_input_hook(Window&, RawInput& input) {
  for (auto& path : input.dropped_files) incoming_drops_.push_back(std::move(path));
  input.dropped_files.clear();
  control::expire_gestures(frame::gestures(*this), control::GestureClock::now());
  if (ImGuiContext* context = ImGui::GetCurrentContext()) {
    // The font atlas may change only between frames.
    app::frame::install_pending_fonts(*this, *context);
    app::input::middle_hand(middle_hand, *context, input.middle_down);
    synthetic.before_frame(*context);
  }
}

void SoundApp::logic(Window& window) {
  upgrade_console_views(state);
  shortcuts::refresh_store(core);
  app::frame::clipboard_mark(*this);
  // Every session mixes into a master bus, also one opened without it.
  engine.ensure_master();
  app::frame::space_bar(*this);
  app::frame::language(*this, window);
  app::frame::undo_depth(*this);
  app::frame::fonts(*this, window);
  app::frame::track_look(*this);
  if (ImGuiContext* context = ImGui::GetCurrentContext()) app::frame::theme(*this, *context);
  const auto holds = app::frame::focus_and_gestures(*this, window);
  control::expire_gestures(frame::gestures(*this), control::GestureClock::now());
  // What a file dialog beside the window chose goes where it was asked for.
  if (services.answers && services.answers->deliver()) repaint_wanted = true;
  control::drain(*this, window);
  app::frame::recent_projects(*this);
  app::frame::expire_merge(*this, window.input_time(), holds);
  menus::set_recent_projects(state.recent_sessions);
  app::playback::frame(stage, window);
  publish_if_changed();
  const menus::Host menus_host = frame::menus_host(*this);
  menus::finish_vst3_scan(core, menus_host, window, docking::kit_context(core));
  guard::watch_processing(core, frame::guard_host(*this), window);
  const app::autosave::Host autosave_host = frame::autosave_host(*this);
  app::autosave::schedule(autosave_host);
  app::autosave::timed(autosave_host);

  // Plug-in editors and presets, automation passes, meters and stem jobs.
  passes->frame(core, app::PassServices{services, presets_dir, autosave_dir}, window);
  // Control surfaces and live MIDI input: following the MIDI inputs present
  // (the desk alone listens to the ports), the port threads' hub, and the
  // surfaces' pass with its feedback.
  if (surface::frame(*this, *desk, window.input_time())) repaint_wanted = true;
  // A held wind key steps and surface holds run out on time, without input.
  if (const auto due = desk->station.live.next_due(desk->now)) window.request_repaint_after(*due);
  // Lights and fresh monitor texts go dim on time while the cards are shown.
  if (midi_in::cards_shown(state) && !desk->log.empty() && desk->now - desk->log.front().at < midi_in::kFreshSeconds) {
    window.request_repaint_after(0.06);
  }
  if (const auto within = panels::studio_windows::frame_within(state)) window.request_repaint_after(*within);
  jobs::logic(core, frame::jobs_host(*this), window);
  // A project opening's decode runs beside the long jobs and is looked at after them.
  if (const std::optional<double> opening = project_open::step(core, frame::dialogs_host(*this)))
    window.request_repaint_after(*opening);
  app::frame::cache_warnings(*this);
  app::frame::damaged_audio(*this, window);
  if (shares && shares->poll({})) repaint_wanted = true;
  // The helpers' lines arrive between frames: an open Share Link window looks again soon.
  if (shares && shares->open) window.request_repaint_after(0.25);
  updates::tick(core, *update_run, services.fetch_text, updates::now_seconds());
  // A released preview note ends once it has sounded long enough.
  panels::midi_editor::audition_tick(frame::midi_editor_host(*this), window);
  if (std::exchange(repaint_wanted, false)) window.request_repaint();
  app::frame::next_frame(*this, window);
  control::drain_screenshots(frame::shots(*this), window);
  app::frame::paint_while_hidden(*this, window);
}

void SoundApp::ui(Window& window) {
  const FrameAsks asks(*this, window);
  const TextRecording texts(*this);
  clear_colour = kClearColour;
  pending_backdrop.reset();
  for (auto& path : incoming_drops_) dropped_files.push_back(std::move(path));
  incoming_drops_.clear();
  // A drop lands on the places the user saw: those of the frame last drawn,
  // before this frame's lanes import what the samplers leave.
  {
    const ImGuiIO& io = ImGui::GetIO();
    std::optional<std::array<float, 2>> released;
    if (ImGui::IsMousePosValid(&io.MousePos)) released = std::array<float, 2>{io.MousePos.x, io.MousePos.y};
    panels::sampler_window::offer_drops(core, dropped_files, drop_targets, released);
    drop_targets.clear();
  }
  control::synthetic_delivered(frame::gestures(*this), synthetic.after_begin(*ImGui::GetCurrentContext()));
  // Escape closes what is in front before anything else reads it; key
  // presses become commands before anything is drawn.
  (void)shortcuts::escape_to_front(docking::kit_context(core));
  shortcuts::handle_main_window(*this);
  // The frame time, smoothed over about ten frames.
  const double frame = static_cast<double>(ImGui::GetIO().DeltaTime) * 1000.0;
  // One stalled frame (a dialog, a slow disk) moves it by at most 25 ms; the
  // first frame counts as a sixtieth of a second.
  if (std::isfinite(frame)) {
    frame_ms = std::isfinite(frame_ms) ? frame_ms * 0.9 + std::min(frame, 250.0) * 0.1 : 1000.0 / 60.0;
  }
  // Scripted input goes on a batch a frame until it is all in, and the
  // frames after it that keep the user's pointer out follow at once.
  if (synthetic.wants_frames()) window.request_repaint();
  // Nothing is drawn before the fonts handed to the toolkit are in effect.
  if (!fonts_ready) {
    window.request_repaint();
    return;
  }

  // While the start-up splash covers the window nothing else is drawn. A
  // request about the window waits until the card has gone, except under a
  // card frozen still, which is then what the window shows: a screenshot
  // takes it.
  if (brand::launch_pass(frame::launch_host(*this), docking::kit_context(core), window)) {
    if (brand::frozen_at(std::getenv("DAVUD_SPLASH_AT"))) control::issue_screenshots(frame::shots(*this), window);
    return;
  }

  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->Pos);
  ImGui::SetNextWindowSize(viewport->Size);
  constexpr ImGuiWindowFlags kMainFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                          ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoSavedSettings;
  // Its background is painted once every window is in (paint_backdrop); a
  // clear background, unlike none, keeps the window's border.
  ImGui::SetNextWindowBgAlpha(0.0F);
  const bool main_open = ImGui::Begin("##main", nullptr, kMainFlags);
  pending_backdrop = look::backdrop_of_current_window();
  if (main_open) {
    draw_header(window);
    brand::header_bar(core, docking::kit_context(core));
    ImGui::Separator();
    // The status text shows in the edit window's status line: no lines of
    // text here that would push the whole window down.

    // ---- main area: the audio editor, the edit window, or the console's docked layout ----
    if (state.audio_editor_clip) {
      audio_editor::show(core, frame::audio_editor_host(*this), window);
    } else if (state.window == state::MainWindow::Mix && !state.mix_separate) {
      docking::show(core, true, frame::program_views(*this));
    } else {
      edit_window::show(frame::edit_window_host(*this), frame::program_views(*this));
    }
  }
  ImGui::End();
  // The console in an OS window of its own, while it has one.
  mix_window::show_separate(frame::mix_window_host(*this), docking::kit_context(core), frame::program_views(*this));
  // The menu bar lies over the header row, short of its Close button; drawn
  // after the main window so that it stays in front of it.
  menus::menu_bar(*this, std::max(viewport->Size.x - header_close_width(), 0.0f));
  palette::show(frame::palette_host(*this));
  // The floating windows, in their fixed order.
  frame::floating_windows(*this, docking::kit_context(core));
  panels::score_editor::show(core, docking::kit_context(core));
  // The console's floating windows: loose faders, the send window and its dialogs.
  mix_window::floating_windows(frame::mix_window_host(*this), docking::kit_context(core));
  panels::video_window::show(frame::video_host(*this), docking::kit_context(core), window);
  dialogs::ops_windows::show(core, *ops, docking::kit_context(core));
  panels::extra_windows::show(frame::extra_windows_host(*this), docking::kit_context(core), window.input_time());
  track_notes::show(core);

  welcome::show(core, frame::welcome_host(*this), window);
  dialogs::recovery::show(core, frame::leftovers(*this));
  menus::show_vst3_window(core, frame::menus_host(*this));
  // The job windows, then the pending dialog.
  dialogs::show(core, frame::dialogs_host(*this));
  brand::splash_pass(core, docking::kit_context(core), window);
  // After every window that may offer an outside menu.
  if (outside_menu::show(docking::kit_context(core))) window.request_repaint();
  // Captured once the whole frame is laid out.
  control::issue_screenshots(frame::shots(*this), window);
  paint_backdrop();
}

void SoundApp::paint_backdrop() {
  if (!pending_backdrop) return;
  clear_colour = look::paint_backdrop(*ImGui::GetMainViewport(), *pending_backdrop, kClearColour);
  pending_backdrop.reset();
}

void SoundApp::warn(std::string text) {
  status = std::move(text);
  ++warnings;
}

void SoundApp::post_status(std::string text) {
  status = std::move(text);
  ++status_posts;
}

void SoundApp::draw_header(Window& window) {
  // The window has no frame of the system's, so the header bar is ours.
  ImGui::TextUnformatted("DAVUD FREE");
  ImGui::SameLine(ImGui::GetWindowWidth() - header_close_width() + 4.0f);
  // One id whatever the language, so a click held across a change still lands.
  if (ImGui::SmallButton((std::string(i18n::tr("Close")) + "###header_close").c_str())) {
    if (!frame::ask_to_save(*this, "app.quit", nlohmann::ordered_json::object())) window.send_close();
  }
}

void SoundApp::guarded(const std::function<void()>& pass) {
  try {
    pass();
    return;
  } catch (const std::exception& failure) {
    spdlog::error("[davud_ui] a frame pass failed: {}", failure.what());
  } catch (...) {
    spdlog::error("[davud_ui] a frame pass failed");
  }
  // One message per document state: a pass that keeps failing does not bury
  // the status line, nor write the same autosave every frame.
  if (engine.revision() == failure_revision) return;
  failure_revision = engine.revision();
  // Only work that was really written is reported as saved.
  const bool saved = engine.is_dirty() && write_autosave();
  status = saved ? "DAVUD FREE hit an internal error (see the log). Your changes were autosaved: save them, then "
                   "restart DAVUD FREE."
                 : "DAVUD FREE hit an internal error (see the log). Restart DAVUD FREE to be safe.";
}

}  // namespace davud_ui
