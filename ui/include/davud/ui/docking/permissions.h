#pragma once
// What each panel of the main window allows the docking model to do with it.

#include "davud/kit/docking/apply.h"
#include "davud/ui/docking/panel.h"

namespace davud_ui::docking {

// The document view stays docked where it is and takes no tabs, though other
// panels may be split beside it; every other panel allows everything.
davud_kit::docking::model::Permissions permissions(const Panel& panel);

}  // namespace davud_ui::docking
