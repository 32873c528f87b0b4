#pragma once
// The pass that draws the main window's floating windows each frame, in a
// fixed order: the plug-in windows, the Large Time Display, the loose
// transport, About and Project Info, the Settings window, MIDI input, the
// tool windows and the updates banner.

#include "davud/kit/ui/kit.h"

namespace davud_ui {
class SoundApp;
}

namespace davud_ui::frame {

void floating_windows(SoundApp& app, davud_kit::ui::Context& kit);

}  // namespace davud_ui::frame
