// The docking renderer for the panel types of the kit's tests: the test panels
// and plain strings.

#include <string>

#include "docking/render/renderer/definitions.h"
#include "test_panel.h"

template class davud_kit::docking::render::Renderer<kit_test::Pane>;
template class davud_kit::docking::render::Renderer<std::string>;
