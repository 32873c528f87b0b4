#pragma once
// The assistant's and the jobs' windows in their order of drawing: the
// Loudness window, the "DAVUD Assist" window with its progress card, and
// last the stems window.

#include "davud/ui/widgets/region.h"

namespace davud_ui {
class SoundApp;
}

namespace davud_ui::assistant {

void windows(SoundApp& app, widgets::Kit& kit);

}  // namespace davud_ui::assistant
