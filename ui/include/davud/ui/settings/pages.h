#pragma once
// The bodies of the Settings window's pages. Each reads the session's and the
// settings document's values afresh every frame and runs a named command for
// every change; the next frame shows the result.

#include "davud/kit/ui/kit.h"

namespace davud_ui {
class SoundApp;
}

namespace davud_ui::settings {

void audio(SoundApp& app, davud_kit::ui::Context& kit, bool just_opened);
void midi(SoundApp& app, davud_kit::ui::Context& kit);
void recording(SoundApp& app, davud_kit::ui::Context& kit);
void playback(SoundApp& app, davud_kit::ui::Context& kit);
void editing(SoundApp& app, davud_kit::ui::Context& kit);
void appearance(SoundApp& app, davud_kit::ui::Context& kit);
void quist(SoundApp& app, davud_kit::ui::Context& kit);
void about(SoundApp& app, davud_kit::ui::Context& kit);

}  // namespace davud_ui::settings
