#pragma once
// The part of the process entry that needs no window and no engine: logger,
// command line, environment, log file and the settings document.

#include <array>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "davud/studio/env.h"
#include "davud/studio/launch_args.h"
#include "davud/studio/logging.h"
#include "davud/ui/ui_state.h"

namespace davud_studio::startup {

struct Startup {
  env::Env env;
  launch_args::LaunchArgs args;
  davud_ui::UiState ui_state;
  bool fresh_settings = true;  // not read from a file
  logging::AppLogger* logger = nullptr;
  std::array<float, 2> window_size{1600.0f, 1000.0f};
};

// `arguments` excludes the program path. Help, version and command-line
// errors come back for the caller to print and end with.
std::expected<Startup, launch_args::ParseError> start(std::span<const std::string> arguments,
                                                      const EnvLookup& lookup,
                                                      const std::optional<std::filesystem::path>& executable);

// The saved size when both are finite and at least 960 x 600 (each capped at
// 16384), else 1600 x 1000.
std::array<float, 2> initial_window_size(const davud_ui::UiState& state);

}  // namespace davud_studio::startup
