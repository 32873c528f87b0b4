#pragma once
// The bodies of the Settings window's pages. Each reads the session's and the
// settings document's values afresh every frame and runs a named command for
// every change; the next frame shows the result.

#include "davud/kit/ui/kit.h"
#include "davud/ui/settings/host.h"

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::settings {

void audio(AppCore& core, const Host& host, davud_kit::ui::Context& kit, bool just_opened);
void midi(AppCore& core, const Host& host, davud_kit::ui::Context& kit);
void recording(AppCore& core, davud_kit::ui::Context& kit);
void playback(AppCore& core, davud_kit::ui::Context& kit);
void editing(AppCore& core, davud_kit::ui::Context& kit);
void appearance(AppCore& core, const Host& host, davud_kit::ui::Context& kit);
void quist(AppCore& core, const Host& host, davud_kit::ui::Context& kit);
void about(AppCore& core, const Host& host, davud_kit::ui::Context& kit);

}  // namespace davud_ui::settings
