#pragma once
// The tool window set: every frame, each setup and utility window whose open
// flag is set is shown through the program's generic tool window, in a fixed
// order. The flags live in the settings document; a window's identity comes
// from its English title, so its place survives a change of language.

#include <array>
#include <functional>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "davud/ui/app_core.h"
#include "davud/ui/audio_ui/devices.h"
#include "davud/ui/panels/windows/browser.h"
#include "davud/ui/ui_state.h"
#include "davud/ui/widgets/window.h"

namespace davud_ui::panels::windows {

// What the tool windows use of the application besides its core, and the
// windows of other features drawn in their places among them.
struct Host {
  AppCore& core;
  // The Audio Interface window's view of the devices.
  audio_ui::Host devices;
  // The Project Audio Health window's report; none until it is checked.
  std::optional<nlohmann::ordered_json>& health_report;
  // The smoothed frame time in milliseconds, for the Performance window.
  const double& frame_ms;
  // Raised when a recalled layout is to be saved with the preferences.
  bool& prefs_save_requested;
  // What the Browser does with a file opened in it.
  OpenPath open_path;
  // The studio windows, drawn between the MIDI Event List and the Browser.
  std::function<void(widgets::Kit&)> studio_windows;
  // The assistant's and the jobs' windows, then the NoteGrid's Articulations window, after the set.
  std::function<void(widgets::Kit&)> assistant_windows;
  std::function<void(widgets::Kit&)> articulations_window;
};

using Content = void (*)(const Host& host, widgets::Kit& kit);

struct ToolWindowRow {
  std::string_view title;
  bool UiState::*flag;
  widgets::Size size;
  Content content;
};

// The rows with a flag of their own, in drawing order.
const std::array<ToolWindowRow, 10>& tool_window_rows();

// Draws the open tool windows; called once per frame after the main area.
void show(const Host& host, widgets::Kit& kit);

}  // namespace davud_ui::panels::windows
