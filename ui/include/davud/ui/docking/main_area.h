#pragma once
// The main window's central area: one dock area a frame showing the edit or
// the console workspace. A stored layout that fails the checks is replaced
// by the factory one (the status line says why); the dock area's own edits
// run as docking commands after it is drawn.

#include "davud/kit/docking/style.h"
#include "davud/ui/docking/content.h"

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::docking {

// Draws the docked main area of the console (true) or edit (false) layout
// into the rest of the current window, `views` drawing inside the panels.
void show(AppCore& core, bool console, const PanelViews& views);
// The kit's context for the toolkit context being drawn, kept by the
// application between frames; made anew when the toolkit context changed.
davud_kit::ui::Context& kit_context(AppCore& core);

// The dock area's look in the light or dark theme.
davud_kit::docking::surface::DockStyle dock_style(bool light);

}  // namespace davud_ui::docking
