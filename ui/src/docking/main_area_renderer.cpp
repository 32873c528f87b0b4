// The docking renderer for the main window's panels, compiled once here.

#include "davud/ui/docking/panel.h"
#include "docking/render/renderer/definitions.h"

template class davud_kit::docking::render::Renderer<davud_ui::docking::Panel>;
