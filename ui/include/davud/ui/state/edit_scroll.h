#pragma once
// Moving the edit window's view. The time view (the session's zoom and
// scroll) changes only through the "view.scroll" and "view.zoom_by"
// commands, so every change is the document's; the rows' vertical scroll is
// the layout's own. Alt with the wheel scales all visible track heights by
// one factor through merged "track.height" commands: one undo step per
// gesture. These functions take the frame's input as plain values so that
// the drawing code only gathers it from the toolkit.

#include <cstdint>
#include <optional>

#include "davud/engine/engine.h"
#include "davud/model/ids.h"
#include "davud/ui/state/edit_layout.h"

namespace davud_ui::edit_window::scroll {

inline constexpr float kAxisLockTravel = 6.0F;
inline constexpr double kHeightWheelTimeout = 1.0;  // seconds without a step that end the gesture
inline constexpr float kHeightWheelRate = 0.002F;   // ln of the factor per point of wheel
inline constexpr float kZoomAsWheel = 200.0F;       // wheel points per unit of ln(zoom factor)
inline constexpr std::int64_t kMaxViewPosition = std::int64_t{1} << 40;
inline constexpr char kHeightMergeKey[] = "track-heights:wheel";

struct Point {
  float x = 0.0F;
  float y = 0.0F;
};

// What one frame brings from the toolkit.
struct WheelInput {
  std::optional<Point> pointer;  // absent outside the window
  float dx = 0.0F;               // smoothed scroll delta; dy > 0 when the wheel turns up
  float dy = 0.0F;
  float zoom = 1.0F;             // above 1 zooms in (Ctrl-wheel, pinch)
  bool gesture = false;          // a wheel or touchpad gesture is in progress
  double time = 0.0;             // input time, seconds
  bool alt = false;              // Alt held now
  std::optional<bool> alt_at_wheel;  // Alt at the newest wheel event of the frame, if any
  bool covered = false;          // a layer above the edit area lies under the pointer
};

// Wheel, pinch and Alt-wheel input of one frame over the edit area.
void scroll_and_zoom(davud_engine::Engine& engine, layout::EditLayout& layout, const WheelInput& input,
                     const layout::Rect& area, const layout::Rect& timeline);
// A middle-button drag's movement of one frame: pans time and scrolls the rows at once.
void middle_drag(davud_engine::Engine& engine, layout::EditLayout& layout, float dx, float dy,
                 const layout::Rect& timeline);
// Moves the time view by dx points (positive: later), keeping the fraction of
// a sample for the next pan.
void pan(davud_engine::Engine& engine, layout::EditLayout& layout, double dx);
// One Alt-wheel step of `amount` points with the pointer at pointer_y.
void height_wheel_step(davud_engine::Engine& engine, layout::EditLayout& layout, float amount, float pointer_y,
                       double now, const layout::Rect& timeline);
// Ends a kept height gesture: the next wheel edit is a new undo step.
void end_height_wheel(davud_engine::Engine& engine, layout::EditLayout& layout);

// The horizontal bar: the range it covers (samples) and where its thumb lies.
struct HorizontalThumb {
  double range = 1.0;  // L: content end plus 30 s, or the view's end when further
  layout::Rect thumb;
};
HorizontalThumb horizontal_thumb(const davud_model::session::Session& session, const layout::Rect& bar,
                                 const layout::Rect& timeline);
// The same with the session's content end already known (the frame keeps it
// once per document change instead of walking every clip each frame).
HorizontalThumb horizontal_thumb(const davud_model::session::Session& session, std::int64_t content_end,
                                 const layout::Rect& bar, const layout::Rect& timeline);
// A drag of the horizontal bar by dx points moves the view across the range.
void horizontal_drag(davud_engine::Engine& engine, layout::EditLayout& layout, double range, float dx,
                     float bar_width);

// The vertical thumb in the strip right of the lanes; none when all rows fit.
std::optional<layout::Rect> vertical_thumb(const layout::EditLayout& layout, const layout::Rect& strip);
// A drag of the vertical bar by dy points.
void vertical_drag(layout::EditLayout& layout, float dy, float visible_height);

// Scrolls the rows so that the track's row is at the top; nothing for a
// track that is not shown.
void scroll_into_view(const davud_model::session::Session& session, layout::EditLayout& layout,
                      davud_model::TrackId track, float visible_height);
// Scrolls the rows as little as it takes for the track's whole row to show
// (its top first when it is taller than the view); nothing for a track that
// is not shown or already shows whole.
void reveal_track(const davud_model::session::Session& session, layout::EditLayout& layout,
                  davud_model::TrackId track, float visible_height);
// Keeps scroll_y in step with the session's zoom toggle: saved while it is on
// (the first enlarged track scrolled to the top), put back when it ends.
void follow_zoom_toggle(const davud_model::session::Session& session, layout::EditLayout& layout);

// The zoom toggle action as a command: "view.zoom_toggle_cancel" with Alt
// held, else "view.zoom_toggle" sized to the timeline.
struct CommandCall {
  const char* id;
  nlohmann::ordered_json params;
};
CommandCall zoom_toggle_command(bool alt, const layout::Rect& timeline);

}  // namespace davud_ui::edit_window::scroll
