#pragma once
// The start-up and brand splashes drawn: the card (artwork, the maker's logo,
// the wordmark, version, tagline, status, legal notice and progress bar), the
// start-up splash that covers the window while the program starts, and the
// brand splash shown centred for three seconds on request. Their timing is
// in splash_logic.h.

#include <array>
#include <functional>
#include <optional>

#include "davud/kit/ui/kit.h"
#include "davud/ui/brand/splash_logic.h"
#include "davud/ui/widgets/painted.h"

struct ImDrawList;

namespace davud_ui::brand {

// Paints the card into `rect`: `art` is the splash artwork or null, `t` the
// seconds since the card appeared, `opacity` 0..1, `scan` the launch scan
// (none for the brand splash).
void splash_card(davud_kit::ui::Context& kit, ImDrawList& painter, const davud_kit::layout::Rect& rect,
                 const widgets::PictureTexture* art, double t, float opacity, const std::optional<ScanState>& scan);

// The start-up splash's identity in the kit's memory.
davud_kit::ui::Id launch_key();
void request_launch_splash(davud_kit::ui::Context& kit, std::array<float, 2> window_size, std::array<float, 2> min_size);
bool launching(davud_kit::ui::Context& kit);
// Once per frame before anything is drawn: true while the splash covers the
// window. `restore` gives the window its decorations and size back; `frozen`
// holds the card still (see launch_frame); `pressed` is a press that did not
// come through the toolkit's input (a program driving the window).
bool launch_splash(davud_kit::ui::Context& kit, const ScanState& scan, const std::function<void(const Launch&)>& restore,
                   std::optional<double> frozen = std::nullopt, bool pressed = false);

// The brand splash: requested (-1 in the memory) until its first frame.
void request_splash(davud_kit::ui::Context& kit);
// Once per frame after everything else; `frozen` is DAVUD_SPLASH_AT read by frozen_at.
void splash(davud_kit::ui::Context& kit, std::optional<double> frozen);
// Whether a brand splash is up (requested or showing).
bool splash_showing(davud_kit::ui::Context& kit);

}  // namespace davud_ui::brand
