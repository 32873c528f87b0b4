// The docking renderer for the kit tests' panels.

#include "docking/render/renderer/definitions.h"
#include "test_panel.h"

template class davud_kit::docking::render::Renderer<kit_test::Pane>;
