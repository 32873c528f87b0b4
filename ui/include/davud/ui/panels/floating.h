#pragma once
// The pass that draws the main window's floating windows each frame, in a
// fixed order: the Large Time Display, the loose transport, About and
// Project Info.

#include "davud/kit/ui/kit.h"

namespace davud_ui {
class SoundApp;
}

namespace davud_ui::panels {

void floating(SoundApp& app, davud_kit::ui::Context& kit);

}  // namespace davud_ui::panels
