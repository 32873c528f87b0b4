#pragma once
// The studio window set: each frame it draws the Disk Space, Automation and
// MIDI Keyboard windows whose flags are set, writes their close buttons back
// into the flags, and ends a note the keyboard left sounding once its window
// is gone.

#include "davud/ui/widgets/region.h"

namespace davud_ui {
class SoundApp;
}

namespace davud_ui::panels::studio_windows {

// The MIDI Keyboard window's content width.
inline constexpr float kKeyboardWidth = 836.0F;

void show(SoundApp& app, widgets::Kit& kit);

}  // namespace davud_ui::panels::studio_windows
