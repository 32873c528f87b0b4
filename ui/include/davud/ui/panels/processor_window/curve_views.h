#pragma once
// The pictures of the built-in processors' faces: the dispatcher that frames
// a view and hands it to the view of its kind, the parameter lookup every
// view reads through, the shared look, and the drawing helpers shared with
// the window frame (a curve with a soft fill, the power glyph, the compact
// window's title and close cross). UI thread only.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "davud/dsp/plugin_info.h"
#include "davud/model/insert.h"
#include "davud/ui/panels/processor_window/slot_ref.h"
#include "davud/ui/widgets/colours.h"
#include "davud/ui/widgets/region.h"
#include "davud/ui/widgets/text.h"
#include "davud/ui/panels/processor_window/host.h"

struct ImDrawList;

namespace davud_ui::panels::plugins {

// The view kinds as the faces store them.
enum class ViewKind : std::uint8_t {
  Eq = 0,
  Dynamics,
  Band,
  Decay,
  Echo,
  Sweep,
  Shaper,
  Tape,
  Pitch,
  Tone,
  Level,
  Polarity,
  LowCut,
  Offset,
  Envelope,
};
// A stored byte outside 1..14 is the EQ view.
ViewKind view_kind(std::uint8_t stored) noexcept;

// The value of parameter `id`: stored in the insert, else the described
// default, else 0.
float param_value(const davud_model::mixer::Insert& insert, const davud_dsp::PluginInfo& info, std::string_view id);

// The colours of the views in the theme in force.
struct ViewLook {
  widgets::Rgba panel;
  widgets::Rgba ink;
  widgets::Rgba dim;
  widgets::Rgba label;  // dim ink scaled by 0.7 with alpha 179
};
ViewLook view_look();
// Premultiplied white hairlines, the same in both themes.
inline constexpr widgets::Rgba kFaint{12, 12, 12, 12};
inline constexpr widgets::Rgba kAxis{28, 28, 28, 28};
inline constexpr widgets::Rgba kReference{34, 34, 34, 34};
inline constexpr widgets::Rgba kMarker{70, 70, 70, 70};

// The rectangle less 12 points left and right and 14 top and bottom.
widgets::Rect inner_plot(const widgets::Rect& rect);
// The rounded panel with its 1-point border.
void view_panel(ImDrawList& painter, const widgets::Rect& rect);
// A read-out right-aligned with its top at (right - 10, top + 8), monospace 9.5, dim ink.
void view_readout(ImDrawList& painter, const widgets::Rect& rect, std::string_view text);

// Where a label's anchor point sits on the text.
enum class TextPlace : std::uint8_t { LeftTop, CentreTop, RightTop, LeftBottom, RightMiddle, Centre };
void place_text(ImDrawList& painter, widgets::Family family, float size, float x, float y, TextPlace place,
                widgets::Rgba colour, std::string_view text);

// A point list as the views build it.
using Points = std::vector<std::array<float, 2>>;
// An open polyline (nothing for fewer than two points).
void open_line(ImDrawList& painter, const Points& points, widgets::Rgba colour, float width);
// A straight hairline.
void hairline(ImDrawList& painter, float x0, float y0, float x1, float y1, widgets::Rgba colour, float width = 1.0F);

// The mesh under a curve: two vertices per point (the point, then the point
// on the baseline), two triangles between neighbouring columns.
struct FillMesh {
  struct Vertex {
    float x = 0.0F;
    float y = 0.0F;
    widgets::Rgba colour;
  };
  std::vector<Vertex> vertices;
  std::vector<std::uint32_t> indices;
};
FillMesh fill_mesh(const std::vector<std::array<float, 2>>& points, float baseline_y, widgets::Rgba top,
                   widgets::Rgba bottom);
void paint_mesh(ImDrawList& painter, const FillMesh& mesh);

// The curve with a soft fill down to the baseline and a 2-point line over it
// (no line for a fully transparent colour).
void filled_line(ImDrawList& painter, std::vector<std::array<float, 2>> points, float baseline_y, widgets::Rgba colour);

// The on/off symbol: an open ring with its gap at the top and a bar into it.
float power_stroke(float scale) noexcept;
std::vector<std::array<float, 2>> power_arc(float cx, float cy, float scale);
void power_glyph(ImDrawList& painter, float cx, float cy, float scale, widgets::Rgba colour);

// The compact window's title and close cross; true when the cross was clicked.
bool small_corners(widgets::Kit& kit, const widgets::Rect& rect, std::string_view title, davud_model::TrackId track,
                   std::uint64_t slot);

// Frames the view and draws the view of `kind` in `rect`; only the EQ view
// takes input (its band handles write through set_param).
void draw_view(const Host& host, widgets::Kit& kit, const PluginSlotRef& slot, const davud_dsp::PluginInfo& info,
               std::uint8_t kind, const widgets::Rect& rect, widgets::Rgba accent);

}  // namespace davud_ui::panels::plugins
