#pragma once
// The application object: owns the document engine, the audio side, the
// settings document and the platform services, and runs the per-frame passes
// the window drives. This is the part the start-up needs; the windows and
// panels grow around it.

#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/autosave/recovery.h"
#include "davud/ui/app/audio_side.h"
#include "davud/ui/app/playback.h"
#include "davud/engine/engine.h"
#include "davud/engine/file_access.h"
#include "davud/ui/app/autosave.h"
#include "davud/ui/control.h"
#include "davud/ui/control_gestures.h"
#include "davud/ui/services.h"
#include "davud/ui/synthetic_input.h"
#include "davud/ui/ui_state.h"
#include "davud/ui/welcome.h"
#include "davud/ui/window.h"

namespace davud_mix::guardian {
class Guardian;
}

namespace davud_kit::ui {
class Context;
}

namespace davud_ui {

// The audio side as the application sees it; the player implements it.
class AudioSide {
 public:
  virtual ~AudioSide() = default;
  // Stops the transport (recording included).
  virtual void stop() = 0;
  // Hands the engine's newest session to the audio side.
  virtual void publish(const davud_engine::Engine& engine) = 0;

  // ---- transport: positions in samples, speed in per mille ----
  virtual void play(std::int64_t, std::optional<std::int64_t>, std::optional<davud_time::Range>) {}
  virtual void locate(std::int64_t) {}
  virtual std::int64_t position() const { return 0; }
  virtual bool is_playing() const { return false; }
  virtual void set_speed(std::uint32_t) {}
  virtual void set_recording(bool) {}
  virtual void count_in(std::uint64_t, std::uint64_t, std::uint32_t) {}
  // ---- the output device ----
  virtual std::optional<app::OutputTrouble> trouble() { return std::nullopt; }
  virtual app::OpenDevice device() const { return {}; }
  // Opens the output anew for `audio` (the settings' device choice); the silent clock when it cannot.
  virtual void reopen(const davud_engine::Engine&, const nlohmann::ordered_json&) {}
  // ---- the input recorder ----
  virtual std::expected<void, std::string> open_input(const nlohmann::ordered_json&) {
    return std::unexpected(std::string("no audio input device"));
  }
  virtual bool has_input() const { return false; }
  virtual void close_input() {}
  virtual std::uint64_t input_channels() const { return 0; }
  virtual std::uint32_t input_rate() const { return 0; }
  virtual std::expected<void, std::string> arm(std::vector<app::ArmTake>) {
    return std::unexpected(std::string("no audio input device"));
  }
  virtual app::FinishedTakes finish_takes() { return {}; }
  virtual std::optional<app::InputTrouble> input_trouble() { return std::nullopt; }
  virtual std::uint64_t input_lost_ms() const { return 0; }
  // The states of the live plug-ins that can give one.
  virtual std::vector<app::autosave::PluginState> capture_states() { return {}; }
  // Loads hosted plug-ins and opens their editors under this guardian's watch
  // (not owned: the application's own outlives its audio side).
  virtual void set_guardian(davud_mix::guardian::Guardian*) {}
};

// What the menu layer keeps between frames: the cached effects list and
// whether the menus changed since the application last looked.
struct MenuState {
  std::optional<nlohmann::ordered_json> vst3_effects;
  bool changed = false;
  std::uint64_t launch_scans = 0;
  std::uint64_t return_scans = 0;
};

// The launch splash: shown from the frame it is asked for until `until`.
struct LaunchSplash {
  bool requested = false;
  std::optional<double> until;  // input-clock seconds, set on the first frame that shows it
  std::array<float, 2> window_size{0.0f, 0.0f};
  std::array<float, 2> size{0.0f, 0.0f};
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
  // Runs one pass; a failure inside it is caught, the unsaved work is written
  // to a rescue autosave and a warning is shown. The caller goes on.
  void guarded(const std::function<void()>& pass);

  // ---- autosave and recovery (app/autosave.cpp) ----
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

  // Runs a UI command (window.*, ui.*, app.quit) or else an engine command.
  std::expected<nlohmann::ordered_json, std::string> run(std::string_view id, const nlohmann::ordered_json& params);
  // The UI command rows (id, label) in table order.
  static const std::vector<std::pair<std::string_view, std::string_view>>& ui_commands();

  // Starts watching plug-ins of other makers with the Guardian folder.
  void start_guardian(const std::filesystem::path& folder);

  // ---- members the start-up and the window set and read ----
  davud_engine::Engine engine;
  // Declared before the player, which holds it, so that it is dropped after it.
  std::unique_ptr<davud_mix::guardian::Guardian> guardian;
  std::unique_ptr<AudioSide> player;
  services::Services services;
  UiState state;
  std::optional<std::filesystem::path> autosave_dir;
  std::vector<davud_engine::autosave::Leftover> autosave_leftovers;
  std::optional<std::filesystem::path> presets_dir;
  float ui_scale = 1.0f;
  bool system_fonts = true;
  std::optional<control::ControlReceiver> control;
  // The folders control requests may read and write; requests never run unconfined.
  davud_engine::file_access::SharedRoots control_roots;
  welcome::Welcome welcome;
  std::vector<std::filesystem::path> dropped_files;
  bool quit_requested = false;
  bool prefs_save_requested = false;
  bool clip_list_open = false;
  bool save_question_open = false;  // the save-changes question before quitting
  std::string status;
  MenuState menus;
  LaunchSplash splash;
  app::autosave::State autosave;

  // The transport, recording and audio device state of the frame passes.
  app::playback::Live live;

  // Input scripted by control requests, fed to the toolkit a batch per frame,
  // and the requests waiting for theirs to arrive, in queue order.
  synthetic::Feed synthetic;
  std::deque<control::GestureAck> gesture_acks;

  // Screenshots asked for by control requests that are still to be drawn.
  std::size_t pending_screenshots = 0;
  // The number given to the last accepted screenshot request (the first is 1).
  std::uint64_t screenshot_serial = 0;

  // ---- docked main area ----
  // The kit's side of the toolkit context the dock area was last drawn in:
  // its drags and per-id memory live here between frames.
  std::shared_ptr<davud_kit::ui::Context> gui_context;

 private:
  void draw_header(Window& window);
  void draw_save_question(Window& window);
  std::vector<std::filesystem::path> incoming_drops_;
};

}  // namespace davud_ui
