#include "davud/ui/brand/passes.h"

#include <cstdlib>
#include <utility>

#include "davud/ui/app_core.h"
#include "davud/ui/brand/splash.h"
#include "davud/ui/window.h"

namespace davud_ui::brand {

namespace {
// The splashes animate at the display's pace.
constexpr double kAnimationFrame = 1.0 / 60.0;
}  // namespace

bool launch_pass(const LaunchHost& launch, davud_kit::ui::Context& kit, Window& window) {
  LaunchSplash& splash = launch.splash;
  if (std::exchange(splash.requested, false)) request_launch_splash(kit, splash.window_size, {960.0F, 600.0F});
  if (!launching(kit)) return false;
  const std::optional<double> frozen = frozen_at(std::getenv("DAVUD_SPLASH_AT"));
  // This platform's window opens with its decorations and size: nothing to give back.
  const bool covers =
      launch_splash(kit, launch.scan(), nullptr, frozen, std::exchange(splash.driven_press, false));
  if (!covers) {
    // The card's texts change as it shows, so how long it showed decides
    // which glyphs it left in the font atlas, and so where the window's own
    // are laid and sampled from: one colour level apart, here and there.
    // From the next frame on the window's glyphs are laid into an empty
    // atlas, and its picture is the same whenever the card went.
    launch.glyphs_afresh = true;
    window.request_repaint();
  } else if (!frozen) {
    window.request_repaint_after(kAnimationFrame);
  }
  return covers;
}

bool launch_holds(LaunchSplash& splash, davud_kit::ui::Context& kit, std::string_view method) {
  if (!method.starts_with("ui.")) return false;
  if (!launching(kit) || frozen_at(std::getenv("DAVUD_SPLASH_AT"))) return false;
  splash.driven_press = true;
  return true;
}

void splash_pass(AppCore& core, davud_kit::ui::Context& kit, Window& window) {
  if (std::exchange(core.state.splash_request, false)) request_splash(kit);
  const std::optional<double> frozen = frozen_at(std::getenv("DAVUD_SPLASH_AT"));
  splash(kit, frozen);
  if (splash_showing(kit) && !frozen) window.request_repaint_after(kAnimationFrame);
}

}  // namespace davud_ui::brand
