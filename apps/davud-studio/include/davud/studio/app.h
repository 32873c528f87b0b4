#pragma once
// The application factory and the per-frame hooks through which the window
// loop drives the application object.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "davud/engine/engine.h"
#include "davud/engine/file_access.h"
#include "davud/engine/io/session_open.h"
#include "davud/studio/code_ahead.h"
#include "davud/studio/env.h"
#include "davud/studio/logging.h"
#include "davud/studio/owed_replies.h"
#include "davud/studio/window_loop.h"
#include "davud/ui/control.h"
#include "davud/ui/look/fonts_ahead.h"
#include "davud/ui/widgets/picture_ahead.h"
#include "davud/ui/sound_app.h"
#include "davud/ui/ui_state.h"
#include "davud/vst3_host/registry.h"

namespace davud_playback::devices {
class AudioBackend;
}

namespace davud_studio {

inline constexpr std::string_view kAppName = "DAVUD FREE";

// What the process entry prepared, moved into the factory.
struct Launch {
  davud_engine::Engine engine;
  davud_ui::UiState ui_state;
  std::vector<std::filesystem::path> files;
  env::Env env;
  std::array<float, 2> window_size{1600.0f, 1000.0f};
  logging::AppLogger* logger = nullptr;
  std::optional<std::uint16_t> control_port;
  bool no_audio = false;
  bool fresh_settings = true;  // the settings document was not read from a file
  davud_engine::file_access::SharedRoots control_roots;
  davud_vst3_host::Registry vst3;
  // The font files, read while the window opens (none: read by the first frame).
  std::unique_ptr<davud_ui::fonts::DefinitionsAhead> fonts_ahead;
  // The splash's art, decoded while the window opens (none: decoded by the first splash).
  std::shared_ptr<davud_ui::widgets::PictureAhead> splash_art_ahead;
  // The code read ahead as the process starts, listed again once the window is open.
  CodeAhead* code_ahead = nullptr;
  // The audio of the first file's project as far as its caches hold it, read
  // while the window opens (none: the project's open reads it, or the first
  // file is no project).
  std::future<std::optional<davud_engine::io::session::DecodedFiles>> project_ahead;
};

// The platform side the factory plugs in; tests replace any of it.
struct Platform {
  davud_ui::services::Services services;
  // Opens the audio side on the session with the settings' "audio" value; always gives one.
  std::function<std::unique_ptr<davud_ui::AudioSide>(const davud_engine::Engine&, const nlohmann::ordered_json&)>
      open_audio;
  // Starts the control server on a port and gives its request queue.
  std::function<davud_ui::control::ControlReceiver(std::uint16_t)> start_control;
};

// The real services: dialogs, the text fetch, the sound panel, MIDI ports, the
// audio side and the control server, which counts the replies it owes in
// `owed`.
Platform system_platform(std::shared_ptr<control_server::OwedReplies> owed);

// The player on the configured device (the silent clock when none opens).
std::unique_ptr<davud_ui::AudioSide> open_player(const davud_engine::Engine& engine,
                                                 const nlohmann::ordered_json& audio);
// The same on another device layer, whose devices the watch lists every `watch_interval`.
std::unique_ptr<davud_ui::AudioSide> open_player_with(const davud_engine::Engine& engine,
                                                      const nlohmann::ordered_json& audio,
                                                      std::unique_ptr<davud_playback::devices::AudioBackend> backend,
                                                      std::chrono::milliseconds watch_interval);

// Without an audio device: the hosted plug-ins of each session handed over
// are made and kept (nothing plays them), so that their states are saved.
std::unique_ptr<davud_ui::AudioSide> hold_instances_without_audio();

class App final : public window::AppHooks {
 public:
  App(std::unique_ptr<davud_ui::SoundApp> app, env::Env env, logging::AppLogger* logger, davud_vst3_host::Registry vst3);

  void raw_input_hook(davud_ui::Window& window, davud_ui::RawInput& input) override;
  void logic(davud_ui::Window& window) override;
  void ui(davud_ui::Window& window) override;
  std::array<float, 4> clear_color() const override;
  void on_exit() override;

  davud_ui::SoundApp& sound_app() { return *app_; }
  const davud_vst3_host::Registry& vst3() const { return vst3_; }

  // Regaining focus rescans at most once per this many seconds of regains.
  static constexpr double kReturnScanGap = 3.0;
  // How long the launch splash shows from the first frame.
  static constexpr double kSplashSeconds = 1.5;
  // How often the settings are compared with what ui.json holds.
  static constexpr double kSettingsLook = 0.5;

 private:
  void return_scan(davud_ui::Window& window);
  void keep_geometry(davud_ui::Window& window);
  // Writes ui.json once the settings differ from what was written last, so
  // that a run that is killed loses no preference.
  void keep_settings(double now);

  std::unique_ptr<davud_ui::SoundApp> app_;
  env::Env env_;
  logging::AppLogger* logger_;
  davud_vst3_host::Registry vst3_;
  // The UI thread's focus memory for the return scan.
  struct ReturnState {
    bool focused = true;
    double since = 0.0;
  } return_;
  // The settings text last written (or read at the start), and when it was last compared.
  std::string settings_written_;
  double settings_looked_ = -1.0e9;
};

// Builds the running application in the window that was just created.
std::unique_ptr<App> make_app(Launch launch, Platform platform, davud_ui::Window& window);

// Sends `title` to the window unless it is the one sent last.
void set_title(davud_ui::Window& window, const std::string& title);

// The title for a session name: "<name> — DAVUD FREE".
std::string title_for(std::string_view session_name);

// The folders control requests may reach: the home and temporary folders and
// those listed (separated by ':') in DAVUD_CONTROL_ROOTS.
davud_engine::file_access::SharedRoots control_roots(const EnvLookup& lookup);

}  // namespace davud_studio
