/*
 * Draws the layer that lies over the lanes of the edit window, once per frame. Marker lines come
 * first, then exactly one of three things: marks around the selected clips, marks around a time
 * range, or the blinking edit cursor while stopped. The play cursor comes last, and its position
 * feeds the follow rule, which may ask for a scroll. That scroll command is held back until all
 * drawing is finished. What must survive from frame to frame is kept in the edit layout's follow
 * fields and in a blink record in the interface memory.
 */
#include "davud/ui/edit_window/overlay.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "davud/kit/ui/ids.h"
#include "davud/kit/ui/kit.h"
#include "davud/ui/edit_window/drag_drive.h"
#include "davud/ui/gesture.h"
#include "davud/ui/edit_window/frame.h"
#include "davud/ui/edit_window/ruler_ticks.h"
#include "davud/ui/look/moving_marks.h"
#include "davud/ui/look/theme.h"

namespace davud_ui::edit_window::overlay {

namespace {

std::uint8_t byte(double v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0)); }

// A sum of two 64-bit values can only overflow in the direction of its second term, so the sign of
// length tells which limit to return. A clip with a huge length then ends at INT64_MAX instead of
// wrapping to a negative time.
std::int64_t saturating_end(std::int64_t start, std::int64_t length) {
  std::int64_t out = 0;
  if (__builtin_add_overflow(start, length, &out)) return length > 0 ? INT64_MAX : INT64_MIN;
  return out;
}

widgets::Rgba token(bool light, widgets::Rgba light_value, widgets::Rgba dark_value) {
  return light ? light_value : dark_value;
}

void triangle(ImDrawList& painter, float x, float top, float half, float depth, widgets::Rgba colour) {
  painter.AddTriangleFilled(ImVec2(x - half, top + 2.0F), ImVec2(x + half, top + 2.0F), ImVec2(x, top + depth),
                            widgets::packed(colour));
}

}  // namespace

bool follows(std::string_view scrolling) noexcept {
  return scrolling == "continuous" || scrolling == "center" || scrolling == "page";
}

// Tells a scroll made by the user from one that following asked for. If the last call fired with
// play at 5000 and the scroll now reads 5000, it differs from last_scroll but equals
// last_follow_to, so no hold is set. Any other change of scroll with the cursor out of view sets
// the hold.
bool follow_step(layout::EditLayout& layout, bool following, bool play_inside, std::int64_t scroll,
                 std::int64_t play) noexcept {
  bool fired = false;
  // Seeing the play cursor is the one thing that lifts a hold unconditionally, and it never fires
  // by itself: a cursor in view needs no scroll.
  if (play_inside) {
    layout.follow_hold = false;
  } else if (scroll != layout.last_scroll && std::optional(scroll) != layout.last_follow_to) {
    // The user scrolled away: no following until the play cursor is seen again.
    layout.follow_hold = following;
  } else {
    fired = following && !layout.follow_hold;
  }
  // Both fields are written on every path, since the next call compares against them.
  // last_follow_to is emptied when nothing fired, so an old target can't excuse a later scroll by
  // the user.
  layout.last_scroll = scroll;
  layout.last_follow_to = fired ? std::optional(play) : std::nullopt;
  return fired;
}

// Counts the whole half periods since the start and shows the cursor in the even ones. At 2.5 half
// periods the floor is 2, so it shows; at 3.1 it is 3, so it is hidden. The count is 0 at the
// start, so a fresh record begins visible.
bool blink_shows(double since, double now) noexcept {
  double v = (now - since) / kBlinkHalf;
  if (std::isnan(v)) v = 0.0;
  return static_cast<std::int64_t>(std::floor(v)) % 2 == 0;
}

// Returns the time left until the next flip, not a clock time. At 2.25 half periods the result is
// 2 - 2.25 + 1 = 0.75 of a half period; exactly on a flip it is a full one.
double blink_next_flip(double since, double now) noexcept {
  double v = (now - since) / kBlinkHalf;
  if (std::isnan(v)) v = 0.0;
  return (std::floor(v) - v + 1.0) * kBlinkHalf;
}

// Scales each channel to 0.4, and 102 is the same share of 255 for the alpha. The 0.5 rounds to
// the nearest whole value before byte cuts the fraction: 204 gives 82.1 and so 82.
widgets::Rgba marker_line_colour(const davud_model::markers::MarkerEntry& marker, bool vivid) {
  if (!marker.color) return {64, 55, 18, 70};
  theme::TrackColour c{(*marker.color)[0], (*marker.color)[1], (*marker.color)[2]};
  if (vivid) c = theme::vivid(c);
  return {byte(c.r * 0.4 + 0.5), byte(c.g * 0.4 + 0.5), byte(c.b * 0.4 + 0.5), 102};
}

// The span runs from the earliest start to the latest end over all tracks, gaps included. Selected
// ids that match no clip are passed over, so even a selection that isn't empty can give nullopt,
// and the caller has to test for it.
std::optional<std::pair<std::int64_t, std::int64_t>> selected_clips_span(const davud_model::session::Session& session) {
  const auto& selected = session.edit.selected_clips;
  if (selected.empty()) return std::nullopt;
  std::optional<std::pair<std::int64_t, std::int64_t>> span;
  for (const auto& track : session.tracks) {
    for (const auto& clip : track.clips()) {
      if (std::find(selected.begin(), selected.end(), clip.id) == selected.end()) continue;
      const std::int64_t end = saturating_end(clip.start, clip.length);
      if (!span) {
        span = std::pair{clip.start, end};
      } else {
        span->first = std::min(span->first, clip.start);
        span->second = std::max(span->second, end);
      }
    }
  }
  return span;
}

namespace {

// The pointer while a gesture runs, wherever it has gone: the crossing point
// of a crossfade is bent with the crosshair, a fade's curve up and down, and
// a fade's length from its handle and the re-time tool's points sideways.
void gesture_cursor(const Host& host) {
  using davud_kit::ui::Cursor;
  if (!host.gestures.slot) return;
  const auto& slot = *host.gestures.slot;
  // get_if gives null when another kind of gesture is held, so length is tested before from_handle
  // is read. A fade length dragged from elsewhere than its handle leaves the pointer as it was.
  const auto* length = std::get_if<gesture::FadeLength>(&slot);
  if (std::holds_alternative<gesture::CrossfadeCentre>(slot)) {
    davud_kit::ui::set_cursor(Cursor::Crosshair);
  } else if (std::holds_alternative<gesture::FadeCurve>(slot)) {
    davud_kit::ui::set_cursor(Cursor::ResizeVertical);
  } else if ((length != nullptr && length->from_handle) || std::holds_alternative<gesture::Retime>(slot)) {
    davud_kit::ui::set_cursor(Cursor::ResizeHorizontal);
  }
}

}  // namespace

void overlay(const Host& host, ImDrawList& painter, const layout::Rect& lanes, const layout::Rect& clip) {
  const auto& session = host.core().engine.session();
  const auto& zoom = session.edit.zoom;
  const bool light = theme::is_light();
  auto x_of = [&](std::int64_t p) { return rulers::x_of(zoom, lanes.left, p); };
  // Passing true intersects this with the clip rectangle already in force. It must be matched by
  // the PopClipRect below, so nothing in between may return early.
  painter.PushClipRect(ImVec2(clip.left, clip.top), ImVec2(clip.right, clip.bottom), true);

  // Marker lines.
  if (session.edit.flags.contains("view.marker.ruler_lines")) {
    for (const auto& marker : session.markers) {
      const float x = x_of(marker.start);
      // Written as a negated test so that a NaN position is skipped too. Lines exactly on the left
      // or right edge are not drawn.
      if (!(x > lanes.left && x < lanes.right)) continue;
      painter.AddLine(ImVec2(x, lanes.top), ImVec2(x, lanes.bottom),
                      widgets::packed(marker_line_colour(marker, theme::is_vivid())), 1.0F);
    }
  }

  // Selection marks, or the edit cursor.
  const auto& transport = host.core().engine.transport();
  const auto& selection = session.edit.selection;
  // Selected clips win over a time range, and a range wins over the edit cursor. If none of the
  // selected ids is found, nothing is drawn here at all, not even the cursor.
  if (!session.edit.selected_clips.empty()) {
    if (auto span = selected_clips_span(session)) {
      const widgets::Rgba colour = token(light, widgets::opaque(24, 110, 224), widgets::opaque(70, 160, 255));
      triangle(painter, x_of(span->first), clip.top, 3.5F, 7.0F, colour);
      triangle(painter, x_of(span->second), clip.top, 3.5F, 7.0F, colour);
    }
  } else if (selection.start < selection.end) {
    const widgets::Rgba colour = token(light, widgets::opaque(24, 110, 224), widgets::opaque(70, 160, 255));
    triangle(painter, x_of(selection.start), clip.top, 5.0F, 9.0F, colour);
    triangle(painter, x_of(selection.end), clip.top, 5.0F, 9.0F, colour);
  } else if (!transport.playing) {
    const double now = ImGui::GetTime();
    davud_kit::ui::Memory& memory = id_memory(host.core());
    const auto key = davud_kit::ui::derive(0, "insertion_blink");
    auto record = memory.get<BlinkRecord>(key);
    // A new position or a new track selection restarts the blink at now, so the cursor is visible
    // at once after it moves instead of landing in a hidden phase.
    if (!record || record->position != selection.start || record->tracks != session.edit.selected_tracks) {
      record = BlinkRecord{selection.start, session.edit.selected_tracks, now};
      memory.insert(key, *record);
    }
    const ImGuiIO& io = ImGui::GetIO();
    // Handled before ruler_cursor is read below, so a click in the lanes changes the shape of the
    // cursor in the same frame.
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && io.MousePos.x >= lanes.left && io.MousePos.x <= lanes.right &&
        io.MousePos.y >= lanes.top && io.MousePos.y <= lanes.bottom) {
      rulers::set_ruler_cursor(host.core(), false);
    }
    if (blink_shows(record->since, now)) {
      const float x = x_of(selection.start);
      const ImU32 colour = widgets::packed(token(light, widgets::opaque(35, 36, 40), widgets::opaque(240, 240, 246)));
      if (rulers::ruler_cursor(host.core())) {
        // Starting from the top of the lanes gives the line a sensible end when there are no rows.
        float lowest = lanes.top;
        for (const auto& [id, row] : host.edit_layout.rows) lowest = std::max(lowest, row.bottom);
        painter.AddLine(ImVec2(x, clip.top), ImVec2(x, std::min(clip.bottom, lowest)), colour, 1.0F);
      } else {
        const auto& selected = session.edit.selected_tracks;
        for (const auto& [id, row] : host.edit_layout.rows) {
          if (std::find(selected.begin(), selected.end(), id) == selected.end()) continue;
          // A row that is partly scrolled out above the lanes gets its line from the lanes' top
          // edge down.
          painter.AddLine(ImVec2(x, std::max(row.top, lanes.top)), ImVec2(x, row.bottom), colour, 1.0F);
        }
      }
    }
    // The window loop has no timed repaint yet: the blink flips with the next frame.
  }

  // The play cursor and the follow rule.
  bool fired = false;
  std::int64_t play = 0;
  if (transport.playing) {
    // The player's own position is preferred when there is one; the transport's is the fallback.
    play = host.core().player ? host.core().player->position() : transport.position;
    const float x = x_of(play);
    // It moves every frame over lanes that stay as they are.
    look::begin_moving(painter);
    painter.AddLine(ImVec2(x, clip.top), ImVec2(x, clip.bottom),
                    widgets::packed(token(light, widgets::opaque(210, 48, 42), widgets::opaque(170, 178, 255))), 1.5F);
    look::end_moving(painter);
    fired = follow_step(host.edit_layout, follows(session.edit.scrolling), x >= lanes.left && x <= lanes.right,
                        zoom.scroll, play);
  }
  painter.PopClipRect();
  // The running gestures' feedback is drawn here by the gesture code.
  gesture_cursor(host);
  // Runs last because zoom refers into the session: scrolling earlier could leave parts of one
  // frame drawn at different offsets. The result is dropped; if the scroll didn't change and the
  // cursor is still out of view, follow_step fires again on the next playing frame.
  if (fired) (void)host.core().engine.execute("view.scroll", nlohmann::ordered_json{{"to", play}});
}

}  // namespace davud_ui::edit_window::overlay
