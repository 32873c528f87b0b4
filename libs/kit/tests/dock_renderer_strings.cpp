// The docking renderer for panels named by plain strings, compiled apart from
// the test panels' so the two build side by side.

#include <string>

#include "docking/render/renderer/definitions.h"

template class davud_kit::docking::render::Renderer<std::string>;
