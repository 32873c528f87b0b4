#pragma once
// The "ZAVODU REDOVAVI" section of the VST3 window: the plug-ins and bundles
// set apart, each with the button that allows it again.

namespace davud_ui {
struct AppCore;
}  // namespace davud_ui

namespace davud_ui::menus {

struct Host;

// Draws the section into the current window.
void plugin_guard(AppCore& core, const Host& host);

}  // namespace davud_ui::menus
