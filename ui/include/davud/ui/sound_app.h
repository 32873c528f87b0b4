#pragma once
// The application object: owns the document engine, the audio side, the
// settings document and the platform services, and runs the per-frame passes
// the window drives. This is the part the start-up needs; the windows and
// panels grow around it. It holds every feature's state, but names them only:
// a feature includes its own state's header, and this one shows the services
// and the UI state every feature may use.

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/autosave/recovery.h"
#include "davud/engine/engine.h"
#include "davud/engine/file_access.h"
#include "davud/mix/meter.h"
#include "davud/mix/slot_troubles.h"
#include "davud/ui/app/audio_session.h"
#include "davud/ui/app/audio_side.h"
#include "davud/ui/app/player.h"
#include "davud/ui/app_core.h"
#include "davud/ui/app/autosave.h"
#include "davud/ui/app/commands.h"
#include "davud/ui/sound_app/devices.h"
#include "davud/ui/app/input.h"
#include "davud/ui/sound_app/playback.h"
#include "davud/ui/sound_app/stage.h"
#include "davud/ui/control.h"
#include "davud/ui/sound_app/control_gestures.h"
#include "davud/ui/sound_app/control_screenshots.h"
#include "davud/ui/look/backdrop.h"
#include "davud/ui/look/fonts.h"
#include "davud/ui/look/fonts_ahead.h"
#include "davud/ui/services.h"
#include "davud/ui/state/launch_splash.h"
#include "davud/ui/state/ui_requests.h"
#include "davud/ui/synthetic_input.h"
#include "davud/ui/ui_state.h"
#include "davud/ui/window.h"

namespace davud_plugin_guard {
class Guardian;
}  // namespace davud_plugin_guard

namespace davud_ui::panels::studio_windows {
struct DiskWatch;
}

namespace davud_kit::ui {
class Context;
}

// The features' own states: the application holds them, and each feature
// reaches its own through its own header, never through this one.
namespace davud_ui {
struct MenuState;
}
namespace davud_ui::dialogs {
struct Dialogs;
}
namespace davud_ui::dialogs::ops_windows {
struct OpsState;
}
namespace davud_ui::edit_window::drag {
struct GestureState;
}
namespace davud_ui::jobs {
struct LongJobs;
}
namespace davud_ui::panels::extra_windows {
struct Applied;
}
namespace davud_ui::panels::studio_windows {
struct KeyboardState;
}
namespace davud_ui::panels::midi_editor {
struct MidiEditorState;
}
namespace davud_ui::panels::sampler_window {
struct DropTarget;
}
namespace davud_ui::app {
struct FramePasses;
}
namespace davud_ui::share {
class Shares;
}
namespace davud_ui::surface {
struct Desk;
}
namespace davud_ui::toolbar {
struct Toolbar;
}
namespace davud_ui::updates {
struct ThisRun;
}
namespace davud_ui::video_track {
class VideoPool;
}
namespace davud_ui::welcome {
struct Welcome;
}

namespace davud_ui {

// One of the application's own commands: id, label and the menu item that runs it ("" for none).
struct UiCommandRow {
  std::string_view id;
  std::string_view label;
  std::string_view menu;
};

class SoundApp {
 public:
  SoundApp(davud_engine::Engine engine, std::unique_ptr<AudioSide> player, services::Services services);
  ~SoundApp();
  SoundApp(const SoundApp&) = delete;
  SoundApp& operator=(const SoundApp&) = delete;

  // ---- frame passes ----
  void raw_input_hook(Window& window, RawInput& input);
  void logic(Window& window);
  void ui(Window& window);
  // Runs one pass; a failure inside it is caught and logged, and once per
  // document revision the unsaved work is written to a rescue autosave and
  // the status line says so. The caller goes on.
  void guarded(const std::function<void()>& pass);

  // ---- autosave and recovery (frame/sound_app_autosave.cpp) ----
  // Hands the document to the autosave writer; `folder` is used only by the first job.
  void queue_autosave(const std::filesystem::path& folder);
  // Queues the document and waits until it is written; false (and the status says why) on failure.
  bool autosave_to(const std::filesystem::path& folder);
  // The same into `autosave_dir`; false without one.
  bool write_autosave();
  // The last autosave: kept on disk when there is unsaved work the user did not
  // quit away from, otherwise the document's autosave folder is deleted.
  void close_autosave();
  // Makes a leftover of an earlier run the open document; true when it did.
  bool recover(const davud_engine::autosave::Leftover& leftover);
  // Stores the live plug-in states into the document.
  void capture_plugin_states();

  // ---- the command runner (frame/sound_app_commands.cpp) ----
  // Runs a UI command (window.*, ui.*, app.*) or else an engine command, with
  // the follow-ups of a success; an engine error also goes to the status line.
  std::expected<nlohmann::ordered_json, std::string> run(std::string_view id, const nlohmann::ordered_json& params);
  // The application's own commands; none for an id that is not one of them.
  std::optional<std::expected<nlohmann::ordered_json, std::string>> run_ui_command(
      std::string_view id, const nlohmann::ordered_json& params);
  // The UI command rows in table order.
  static const std::vector<UiCommandRow>& ui_commands();
  // (menu path, command id) of the menu items the application runs itself.
  static std::vector<std::pair<std::string, std::string>> ui_aliases();
  // Scrolls the timeline to the session's start, or so that the end of its content shows.
  void reveal_locate(bool to_end);
  void note_opened_bundle(const nlohmann::ordered_json& params);
  // The per-document reset after the document was replaced.
  void document_replaced();

  // ---- applied effects (app/plugins.cpp) ----
  // Prints the effect of that insert into the selected audio of its track and
  // takes it off the track, as one undo step with the steps that set it up.
  void apply_effect(davud_model::TrackId track, std::uint64_t slot);
  // Joins the steps that inserted and set up the applied effect of that slot
  // into the "Apply Effect" step; steps of other processors are left alone.
  void applied_effect_is_one_undo(davud_model::TrackId track, std::uint64_t slot);

  // ---- publishing (app/publish.cpp) ----
  // The session the audio side plays: the document, or the audio editor's
  // audition, with the MIDI Keyboard window's track when it needs one.
  davud_engine::Snapshot audio_session() const;
  // Hands the session to the audio side when the document, the keyboard's
  // instrument or the audition changed since the last time.
  void publish_if_changed();
  // Hands the session over now (before playing, after a recovery).
  void publish_now();

  // ---- inspection (app/inspect.cpp) ----
  // What the window shows, as one JSON object with its keys in byte order.
  nlohmann::ordered_json inspect(ImGuiContext* context) const;

  // Sets the status text as a warning.
  void warn(std::string text);
  // Sets the status text as the result of what was just done, told again
  // on the status line even when worded as the text before.
  void post_status(std::string text);

  // ---- members the start-up and the window set and read ----
  // Declared first, so that it is dropped after every member that holds a
  // hosted instance (the player, the engine): taking an instance down is
  // marked in it, and a crash there is noted only while it lives.
  std::unique_ptr<davud_plugin_guard::Guardian> guardian;
  davud_engine::Engine engine;
  double guard_next_look = 0.0;  // input time of the next look for a stuck plug-in
  // The plug-ins set aside at this start while the first is known by its id
  // alone (its scan was never stored), and the status text that named them:
  // named again once this start's scan lists it.
  std::vector<std::pair<std::string, std::string>> guard_found_unnamed;
  std::string guard_found_said;
  // The track each hosted plug-in was last seen on, so that one that stops
  // answering as its project closes is still told with its track.
  std::map<std::string, std::string, std::less<>> guard_seen_on;
  // The project whose set-aside plug-ins were last told as it opened.
  std::optional<std::string> guard_told_open;
  // The plug-in told as too slow for the audio cycle while this playback runs.
  std::string guard_told_overrun;
  // The status text that last told plug-ins set aside as they stopped
  // answering or misbehaved, and when: those set aside right after are told
  // after them.
  std::string guard_told_stuck;
  double guard_told_stuck_at = 0.0;
  // The plug-ins told as playing while the memory grew fast, in this playback.
  std::string guard_told_growth;
  std::unique_ptr<AudioSide> player;
  // Without an audio device: holds the hosted instances, so that their
  // states are loaded and saved with the project.
  std::unique_ptr<AudioSide> held_instances;
  // The side that holds the session's hosted instances: the player, else the holder.
  AudioSide* instance_side() const { return player ? player.get() : held_instances.get(); }
  services::Services services;
  UiState state;
  std::optional<std::filesystem::path> autosave_dir;
  std::vector<davud_engine::autosave::Leftover> autosave_leftovers;
  std::optional<std::filesystem::path> presets_dir;
  float ui_scale = 1.0f;
  bool system_fonts = true;
  std::optional<control::ControlReceiver> control;
  // A request about the window that waits for the start-up splash to go.
  std::optional<control::ControlRequest> control_waiting;
  // The folders control requests may read and write; requests never run unconfined.
  davud_engine::file_access::SharedRoots control_roots;
  std::unique_ptr<welcome::Welcome> welcome;
  std::vector<std::filesystem::path> dropped_files;
  // The places that take an audio file for a sampler, announced by the frame last drawn.
  std::vector<panels::sampler_window::DropTarget> drop_targets;
  // Where files dragged from the desktop hover over the window, when the platform tells.
  std::optional<std::array<float, 2>> file_hover;
  bool quit_requested = false;
  bool prefs_save_requested = false;
  // Set by a hosted editor's window that saw the space bar; the frame takes it.
  std::atomic<bool> space_bar_pressed{false};
  std::string status;
  // Raised by every warning; the status line flashes a warning posted again.
  std::uint64_t warnings = 0;
  // Raised by each result a command posts on the status line, so that one
  // worded as the last (a second save's "Saved ...") is told again.
  std::uint64_t status_posts = 0;
  // Failed writes of decoded-audio caches already warned about.
  std::uint64_t cache_failures_seen = 0;
  std::unique_ptr<MenuState> menus;
  // Where the items of an open lane menu lay, and in which toolkit frame:
  // the menu bar, drawn after the lanes, keeps its own list.
  struct LaneMenuDrawn {
    int frame = -1;
    std::vector<std::pair<std::string, std::array<float, 4>>> items;
  } lane_menu_drawn;
  // While a control client reads them: the texts the last frame drew through
  // the toolkit's widgets and widgets::draw_text, in drawing order (the
  // toolkit's text log: items of one line apart by a blank, lines by a line
  // feed). Empty optional: not recorded.
  std::optional<std::string> drawn_texts;
  // Recorded with them: the names the frame's widgets announce to assistive
  // technology, one a line, in the order announced.
  std::string accessible_names;
  LaunchSplash splash;
  app::autosave::State autosave;
  // The autosave's steps in the engine's saves of the document.
  std::unique_ptr<app::autosave::SaveSteps> save_steps;

  // The transport, recording and audio device state of the frame passes.
  app::playback::Live live;

  // Input scripted by control requests, fed to the toolkit a batch per frame,
  // and the requests waiting for theirs to arrive, in queue order.
  synthetic::Feed synthetic;
  std::deque<control::GestureAck> gesture_acks;

  // The pending dialog and what outlives it (dialogs/dialog.h).
  std::unique_ptr<dialogs::Dialogs> dialogs;

  // ---- command runner, publishing and the frame's look ----
  EditLayout edit_layout;
  // Raised each time the document is replaced.
  std::uint64_t document_serial = 0;
  // What was last handed to the audio side (revision 0: nothing yet).
  app::audio_session::Published published;
  // What windows lend the audio session: an audition, the keyboard's instrument.
  app::audio_session::Lent audio_lent;
  // The engine revision at which a failing pass was last reported.
  std::uint64_t failure_revision = 0;
  // After a cut or copy: the next frame puts the mark on the system clipboard.
  bool copy_marker_due = false;
  bool language_changed = false;
  // The document's file last entered in the recent projects.
  std::optional<std::string> noted_path;
  // Fonts: handed over one frame, in effect the next.
  bool fonts_requested = false;
  bool fonts_ready = false;
  std::optional<fonts::FontDefinitions> pending_fonts;
  // The definitions being read while the window opened, for the first frame.
  std::unique_ptr<fonts::DefinitionsAhead> fonts_ahead;
  // The next frame lays its glyphs into a new font atlas.
  bool glyphs_afresh = false;
  // The theme last applied: 0 dark, 1 light, 2 never.
  std::uint8_t applied_light = 2;
  // A pass asked for another frame.
  bool repaint_wanted = false;
  // A pass asked for a frame within this many seconds; taken by the frame's end.
  std::optional<double> repaint_within;
  // Smoothed frame time in milliseconds (NaN before the first frame).
  double frame_ms = std::numeric_limits<double>::quiet_NaN();
  // The colour the window is cleared to: the main window's own background
  // in frames where the clear paints it (look/backdrop.h).
  std::array<float, 4> clear_colour = kClearColour;
  static constexpr std::array<float, 4> kClearColour{2.0F / 255.0F, 3.0F / 255.0F, 6.0F / 255.0F, 1.0F};
  // The main window's background, drawn once the frame's windows are all in.
  std::optional<look::Backdrop> pending_backdrop;
  // Paints the pending background (a frame pass that failed leaves it pending).
  void paint_backdrop();
  // The middle button's hand: its pan distance in this frame.
  app::input::MiddleHand middle_hand;
  // Following the audio devices that come and go.
  app::devices::Following device_following;
  // The Disk Space window's readings, shared with the thread that reads them.
  std::shared_ptr<panels::studio_windows::DiskWatch> disk_watch;
  // The MIDI Keyboard window's sound, range, velocity, step writing and held key.
  std::unique_ptr<panels::studio_windows::KeyboardState> keyboard;
  // The layout timer and the interface scale last handed to the toolkit.
  std::unique_ptr<panels::extra_windows::Applied> extra_applied;
  // Movie thumbnails and pictures, and the video threads behind them.
  std::unique_ptr<video_track::VideoPool> video;
  // The pixel size the video window draws its picture at, once it has drawn.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> video_window_px;

  // Screenshots asked for by control requests and not answered yet, in request order.
  std::vector<control::PendingShot> pending_shots;
  // The number given to the last accepted screenshot request (the first is 1).
  std::uint64_t screenshot_serial = 0;

  // ---- docked main area ----
  // The kit's side of the toolkit context the dock area was last drawn in:
  // its drags and per-id memory live here between frames.
  std::shared_ptr<davud_kit::ui::Context> gui_context;

  // ---- the mix export, MIDI-to-audio conversion and import queue (jobs/long_jobs.h) ----
  std::unique_ptr<jobs::LongJobs> long_jobs;
  // The file the last finished export wrote, for "Share Link...".
  std::optional<std::filesystem::path> last_export;
  // The share links, made on the first "Share Link..." (share/links.h).
  std::unique_ptr<share::Shares> shares;
  // This run's part of the update state and the running update check.
  std::unique_ptr<updates::ThisRun> update_run;
  // The operation windows' form values, for this run only.
  std::unique_ptr<dialogs::ops_windows::OpsState> ops;

  // ---- plug-in presets and editors, hand-written automation, meters, stem jobs ----
  std::unique_ptr<app::FramePasses> passes;

  // ---- the edit window's pointer gestures ----
  // The running gesture, the picked breakpoint and fade, and what the gestures keep between frames.
  std::unique_ptr<edit_window::drag::GestureState> gestures;

  // ---- the edit window's toolbar, between frames ----
  std::unique_ptr<toolbar::Toolbar> toolbar;

  // ---- control surfaces and live MIDI input (surface/desk.h) ----
  std::unique_ptr<surface::Desk> desk;
  // The Controllers page of the Settings window: the surface whose set-up
  // rows are open, and what the page showed in frame `controllers_frame`.
  std::optional<std::size_t> surface_set_up;
  nlohmann::ordered_json controllers_drawn;
  std::uint64_t controllers_frame = 0;

  // ---- UI-side commands and keys (ui_commands/, shortcuts/) ----
  // One-frame requests and flags the UI-side commands leave for the windows.
  ui_commands::Requests ui_requests;
  // The command palette's typed text and highlighted row, kept while it is open.
  std::string palette_query;
  std::size_t palette_index = 0;

  // ---- the NoteGrid and the other MIDI windows, reset with the document ----
  std::unique_ptr<panels::midi_editor::MidiEditorState> midi_editor;

  // The members above most features work with, the command runner and the warning.
  AppCore core{engine,
               state,
               player,
               status,
               gui_context,
               repaint_wanted,
               repaint_within,
               [this](std::string_view id, const nlohmann::ordered_json& params) { return run(id, params); },
               [this](std::string text) { warn(std::move(text)); }};
  // The members the transport, recording and device passes work on, with the
  // calls they make into the rest of the application (the constructor's).
  app::Stage stage;

 private:
  void draw_header(Window& window);
  std::vector<std::filesystem::path> incoming_drops_;
};

}  // namespace davud_ui
