#pragma once
// The tool window set: every frame, each setup and utility window whose open
// flag is set is shown through the program's generic tool window, in a fixed
// order. The flags live in the settings document; a window's identity comes
// from its English title, so its place survives a change of language.

#include <array>
#include <string_view>

#include "davud/ui/ui_state.h"
#include "davud/ui/widgets/window.h"

namespace davud_ui {
class SoundApp;
}

namespace davud_ui::panels::windows {

using Content = void (*)(SoundApp& app, widgets::Kit& kit);

struct ToolWindowRow {
  std::string_view title;
  bool UiState::*flag;
  widgets::Size size;
  Content content;
};

// The rows with a flag of their own, in drawing order.
const std::array<ToolWindowRow, 10>& tool_window_rows();

// Draws the open tool windows; called once per frame after the main area.
void show(SoundApp& app, widgets::Kit& kit);

}  // namespace davud_ui::panels::windows
