#pragma once
// Drawing a face inside a processor window: its rows and blocks laid out
// over the face's width, views handed to the view dispatcher, and sections
// whose items become live knobs, switches, selectors and drop-downs. Every
// change goes through set_param under the parameter's merge key, so one
// gesture is one undo step. The placement rules are pure functions beside
// the drawing. UI thread only.

#include <cstddef>
#include <vector>

#include "davud/dsp/plugin_info.h"
#include "davud/ui/panels/faces/layout.h"
#include "davud/ui/panels/processor_window/slot_ref.h"
#include "davud/ui/widgets/colours.h"
#include "davud/ui/widgets/region.h"
#include "davud/ui/panels/processor_window/host.h"

namespace davud_ui::panels::faces {

using plugins::Host;
using plugins::PluginSlotRef;

// The rectangles of a row's blocks: each block's natural width plus its
// share (by natural width) of what the face's width leaves over, 8 apart,
// each the full row height.
std::vector<widgets::Rect> block_rects(const davud_dsp::PluginInfo& info, const BlockRow& row, const widgets::Rect& area);
// The rectangles of a stack's sections in its block: the block's width, each
// its natural height plus an even share of the spare height, 8 apart.
std::vector<widgets::Rect> stack_rects(const davud_dsp::PluginInfo& info, const Stack& stack, const widgets::Rect& block);

// Where a section's lines sit: each line in the middle of its share of the
// content height between the header and the bottom margin.
struct LineBox {
  float top = 0.0F;
  float height = 0.0F;
};
std::vector<LineBox> line_boxes(const davud_dsp::PluginInfo& info, const Sec& sec, const widgets::Rect& rect);

// A line's cells and its items' rectangles: from 8 points in, each cell its
// item's natural width plus a share of the slack (all of it to the line's
// selectors when it has any); each item its natural size centred in its
// cell, a selector stretched to fill its cell.
struct ItemPlace {
  widgets::Rect cell;
  widgets::Rect item;
};
std::vector<ItemPlace> item_places(const davud_dsp::PluginInfo& info, const Line& line, const widgets::Rect& rect,
                                   const LineBox& box);

// A knob's radius by kind: 32 large, 16 small, else 22.
float knob_radius(ItemKind kind);
// The value a knob gesture gives at normalised position n; an instrument's
// whole-numbered parameters round.
float knob_plain(const davud_dsp::ParamInfo& param, float n, bool whole);

// The face's colours in the theme in force.
struct FaceColours {
  widgets::Rgba label;
  widgets::Rgba value;
  widgets::Rgba dim;
};
FaceColours face_colours();
inline constexpr widgets::Rgba kSectionFill{8, 8, 8, 8};
inline constexpr widgets::Rgba kSectionBorder{10, 10, 10, 10};
inline constexpr widgets::Rgba kTrough{18, 18, 18, 18};
inline constexpr widgets::Rgba kSegmentHover{16, 16, 16, 16};
inline constexpr widgets::Rgba kSwitchOff{30, 30, 30, 30};
inline constexpr widgets::Rgba kSwitchOffHover{44, 44, 44, 44};
inline constexpr widgets::Rgba kThumb{244, 244, 248, 255};
inline constexpr widgets::Rgba kSelectedText{16, 18, 22, 255};

// Draws the face at the layout cursor and takes its natural size there.
void show(const Host& host, widgets::Kit& kit, const PluginSlotRef& slot, const davud_dsp::PluginInfo& info,
          const Face& face);
// Draws one section into `rect` and writes what its controls changed.
void section(const Host& host, widgets::Kit& kit, const PluginSlotRef& slot, const davud_dsp::PluginInfo& info,
             const Sec& sec, const widgets::Rect& rect, widgets::Rgba accent);

}  // namespace davud_ui::panels::faces
