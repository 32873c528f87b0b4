#pragma once
// The member bodies of the docking renderer. Include this only in a file that
// instantiates the renderer for its panel type:
//   template class davud_kit::docking::render::Renderer<MyPanel>;
// every other file sees the declarations of renderer.h alone.

#include "docking/render/renderer/tree.h"
#include "docking/render/renderer/groups.h"
#include "docking/render/renderer/docks.h"
#include "docking/render/renderer/flyouts.h"
#include "docking/render/renderer/floating.h"
#include "docking/render/renderer/dock_drops.h"
#include "docking/render/renderer/edges.h"
#include "docking/render/renderer/room.h"
#include "docking/render/renderer/proposals.h"
#include "docking/render/renderer/previews.h"
#include "docking/render/renderer/drag_end.h"
#include "docking/render/renderer/show.h"
