#pragma once
// The studio window set: each frame it draws the Disk Space, Automation and
// MIDI Keyboard windows whose flags are set, writes their close buttons back
// into the flags, and ends a note the keyboard left sounding once its window
// is gone.

#include <optional>

#include "davud/ui/widgets/region.h"

namespace davud_ui {
struct UiState;
}

namespace davud_ui::panels::studio_windows {

struct Host;

// The MIDI Keyboard window's content width.
inline constexpr float kKeyboardWidth = 836.0F;

void show(const Host& host, widgets::Kit& kit);

// Within how many seconds the open studio windows want a frame even when
// nothing happens: the Disk Space window keeps redrawing (and so keeps
// reading the disks) every 2 seconds. None when no open window asks.
std::optional<double> frame_within(const UiState& state);

}  // namespace davud_ui::panels::studio_windows
