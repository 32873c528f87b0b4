#pragma once
// A track's automation over its lane: which parameter the lane shows, the
// value range of every kind of parameter, value <-> height, the line and its
// breakpoints as drawn, the breakpoint and the segment under the pointer,
// the text of a value and the floating readout box. Draws and measures only:
// changes go through the automation commands of the lane gestures.
//
// Entry point for a lane: `draw_automation`, then `draw_selected_points`
// and `draw_picked_point` over it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "davud/model/automation_param.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/ui/state/edit_layout.h"
#include "davud/ui/state/edit_scroll.h"
#include "davud/ui/widgets/colours.h"

struct ImDrawList;

namespace davud_ui::edit_window::automation {

using davud_model::automation::AutoParam;
using Point = scroll::Point;

// The four kinds of parameter: they decide the range, the text and the drawing.
enum class ValueKind : std::uint8_t { Level, Pan, Mute, Plugin };
ValueKind value_kind(const AutoParam& param) noexcept;

// A level lane shows -60 .. +12 dB, pans -1 .. 1, mutes 0 .. 1, plug-in
// parameters their own range (always min < max).
std::pair<float, float> lane_range(const davud_model::track::Track& track, const AutoParam& param);
// The processor's (or console channel's) range of the parameter; (0, 1) when
// nothing better is known or the description gives min >= max.
std::pair<float, float> plugin_range(const davud_model::track::Track& track, const AutoParam& param);

// Value to height: the range between 4 points below the top and 4 above the
// bottom, linear in the value.
float auto_y(const layout::Rect& rect, float min, float max, float value) noexcept;
// Height to value, clamped to the range.
float auto_value(const layout::Rect& rect, float min, float max, float y) noexcept;
// Mute values drawn as 0 or 1: below 0.5 (or NaN) the range's minimum.
float shown_value(ValueKind kind, float min, float max, float value) noexcept;

// The parameter the track's lane shows: its view when that is a parameter
// id, else Volume for aux, master and VCA tracks; none otherwise.
std::optional<AutoParam> shown_automation(const davud_model::track::Track& track);

// Sample <-> x through the session's zoom; x0 is the x of the view's scroll.
float sample_x(const davud_model::session::Session& session, float x0, std::int64_t sample) noexcept;
std::int64_t x_sample(const davud_model::session::Session& session, float x0, float x) noexcept;

// The value where the lane has no points: the mixer's volume, its pan at the
// index, else 0.
float default_value(const davud_model::track::Track& track, const AutoParam& param) noexcept;

// The open polyline of the lane's automation across the rectangle.
std::vector<Point> automation_line(const davud_model::session::Session& session,
                                   const davud_model::track::Track& track, const AutoParam& param, float x0,
                                   const layout::Rect& rect);

// The line, the breakpoints and the label.
void draw_automation(ImDrawList& painter, const davud_model::session::Session& session,
                     const davud_model::track::Track& track, const AutoParam& param, float x0,
                     const layout::Rect& rect);
// A halo and a white dot on the breakpoint exactly at `position`.
void draw_picked_point(ImDrawList& painter, const davud_model::session::Session& session,
                       const davud_model::track::Track& track, const AutoParam& param, std::int64_t position,
                       float x0, const layout::Rect& rect);
// Filled dots on the breakpoints inside the edit selection.
void draw_selected_points(ImDrawList& painter, const davud_model::session::Session& session,
                          const davud_model::track::Track& track, const AutoParam& param, float x0,
                          const layout::Rect& rect);

// The `at` of the nearest breakpoint within 6 points of the pointer; the
// earlier on a tie.
std::optional<std::int64_t> breakpoint_at(const davud_model::session::Session& session, float x0,
                                          const layout::Rect& rect, const davud_model::track::Track& track,
                                          const AutoParam& param, float pointer_x, float pointer_y);

struct LineHit {
  std::int64_t at = 0;  // the segment's left point
  float curve = 0.0F;
  bool rising = false;

  friend bool operator==(const LineHit&, const LineHit&) = default;
};
// The sloped segment within 7 points of the pointer (never on mute lanes).
std::optional<LineHit> line_at(const davud_model::session::Session& session, float x0, const layout::Rect& rect,
                               const davud_model::track::Track& track, const AutoParam& param, float pointer_x,
                               float pointer_y);

// "a" .. "z" for slots 0 .. 25, decimal digits above.
std::string slot_id(std::uint8_t slot);
// The id the automation commands name a parameter by: "volume", "pan2",
// "send_b_level", "plugin:254:cutoff".
std::string automation_id(const AutoParam& param);
// "+1.5 dB", "-∞ dB", "C", "L 50%", "Muted", "0.25".
std::string readout(const AutoParam& param, float value);

// Where the readout box of a text of that size goes near (x, y), kept within
// the screen rectangle.
layout::Rect readout_box(const layout::Rect& screen, float x, float y, float text_width, float text_height) noexcept;
// Draws the readout box over everything else; returns the box.
layout::Rect readout_at(float x, float y, std::string_view text);

// The colours of the theme in force.
widgets::Rgba line_colour();
widgets::Rgba label_colour();
widgets::Rgba ink_colour();

}  // namespace davud_ui::edit_window::automation
