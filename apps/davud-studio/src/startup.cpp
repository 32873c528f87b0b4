/*
 * Builds the program's starting state from arguments, environment and saved settings. The logger
 * comes first so that later steps can report through it; the parsed environment then decides on
 * the cache folder, the log file and whether ui.json is read. Only bad arguments end the start: a
 * missing log file or unreadable settings leave a warning at most, and defaults stand in.
 */
#include "davud/studio/startup.h"

#include <algorithm>
#include <cmath>

#include "davud/automation/control_target.h"
#include "davud/engine/io/decoded_store.h"
#include "davud/studio/config.h"

namespace davud_studio::startup {

// Both sides are judged together: 1200x500 is too low, so the whole size becomes 1600x1000. The
// upper limit works on each side alone: 20000x800 becomes 16384x800. The finite test keeps
// infinity from being cut to 16384.
std::array<float, 2> initial_window_size(const davud_ui::UiState& state) {
  const auto [w, h] = state.window_size;
  if (std::isfinite(w) && std::isfinite(h) && w >= 960.0f && h >= 600.0f) {
    return {std::min(w, 16384.0f), std::min(h, 16384.0f)};
  }
  return {1600.0f, 1000.0f};
}

std::expected<Startup, launch_args::ParseError> start(std::span<const std::string> arguments,
                                                      const EnvLookup& lookup,
                                                      const std::optional<std::filesystem::path>& executable) {
  Startup s;
  const auto filter = env::log_filter(lookup);
  s.logger = logging::install(filter ? std::optional<std::string_view>(*filter) : std::nullopt);

  auto parsed = launch_args::parse(arguments, lookup);
  // Leaves before the folders and the cache are set up.
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  s.args = std::move(*parsed);
  s.env = env::Env::read_with(lookup, executable);
  config::keep_own_folders(s.env);
  if (s.env.cache_dir) davud_engine::io::decoded_store::set_process_folder(*s.env.cache_dir, s.env.cache_limit);

  logging::info("davud_studio", "DAVUD FREE " + davud_automation::long_version());

  if (s.logger) {
    if (!s.env.config_dir) {
      s.logger->no_file();
      if (s.env.prefs_on()) {
        logging::warn("davud_studio",
                      "no log file: no settings directory (profile override is empty or platform configuration is "
                      "unavailable)");
      }
    } else if (s.env.prefs_on()) {
      auto attached = s.logger->attach_dir(*s.env.config_dir / "logs");
      if (attached) {
        logging::info("davud_studio", "log file " + attached->string());
      } else {
        logging::warn("davud_studio", "no log file: " + attached.error());
      }
    } else {
      // With preferences off no log file is made, even when a settings directory is known.
      s.logger->no_file();
    }
  }

  if (s.env.prefs_on() && s.env.config_dir) {
    auto read = config::read_ui(*s.env.config_dir / "ui.json", true);
    if (auto* state = std::get_if<davud_ui::UiState>(&read)) {
      // The status is logged before the state is moved from on the next line.
      if (!state->status.empty()) logging::warn("davud_studio", state->status);
      s.ui_state = std::move(*state);
      // Cleared only when a state was really read; otherwise the default state stays.
      s.fresh_settings = false;
    } else if (auto* text = std::get_if<std::string>(&read)) {
      logging::warn("davud_studio", *text);
    }
  }
  s.window_size = initial_window_size(s.ui_state);
  return s;
}

}  // namespace davud_studio::startup
