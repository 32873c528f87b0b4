/*
 * Turns wheel, pinch and scroll bar input into changes of the edit window's view. Horizontal
 * position and zoom belong to the engine's session and change through commands, while vertical
 * scroll is kept in EditLayout and written directly. scroll_and_zoom picks one route for the
 * input: track heights with Alt, otherwise zoom, pan or row scroll. A height gesture keeps its
 * starting heights in layout.height_wheel across calls, and its commands share one merge key until
 * end_height_wheel closes it. The remaining functions place the bar thumbs and bring tracks into
 * view.
 */
#include "davud/ui/state/edit_scroll.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace davud_ui::edit_window::scroll {

namespace {

nlohmann::ordered_json number(double value) {
  if (!std::isfinite(value)) return nullptr;
  return value;
}

bool contains(const layout::Rect& r, Point p) {
  return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

void scroll_rows(layout::EditLayout& layout, float dy, float visible_height) {
  // The wheel's dy is positive towards the start: rows move down, scroll_y shrinks.
  layout.scroll_by(-dy, visible_height);
}

// Stops at the limits of the type instead of overflowing, which is undefined for signed integers.
// An overflow needs both operands to have the same sign, so the sign of b tells which limit
// applies.
std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) return b > 0 ? std::numeric_limits<std::int64_t>::max()
                                                       : std::numeric_limits<std::int64_t>::min();
  return out;
}

}  // namespace

// Moves the view by dx pixels. The session stores whole samples, so the rounding error is kept in
// pan_remainder for the next call. At 0.25 samples per pixel from 0, the first pixel gives 0.25,
// rounds to 0 and keeps 0.25; the second gives 0.5, rounds to 1 and keeps -0.5. Without the
// remainder, single-pixel moves at this zoom would go nowhere.
void pan(davud_engine::Engine& engine, layout::EditLayout& layout, double dx) {
  const auto& zoom = engine.session().edit.zoom;
  const double x = dx * zoom.samples_per_px + static_cast<double>(zoom.scroll) + layout.pan_remainder;
  if (std::isnan(x)) return;
  const double clamped = std::clamp(x, 0.0, static_cast<double>(kMaxViewPosition));
  const double p = std::round(clamped);
  // Taken from the clamped value, so movement beyond either end is dropped and does not have to be
  // undone when panning back.
  layout.pan_remainder = clamped - p;
  const auto to = static_cast<std::int64_t>(p);
  if (to != zoom.scroll) (void)engine.execute("view.scroll", {{"to", to}});
}

// Closes the engine's merge only if a gesture is open, so it can be called on every input that is
// not a height change.
void end_height_wheel(davud_engine::Engine& engine, layout::EditLayout& layout) {
  if (!layout.height_wheel) return;
  layout.height_wheel.reset();
  engine.end_merge();
}

void middle_drag(davud_engine::Engine& engine, layout::EditLayout& layout, float dx, float dy,
                 const layout::Rect& timeline) {
  if (!timeline.has_area()) return;
  // The content follows the pointer: dragging right shows earlier time, hence the minus sign.
  if (dx != 0.0F) pan(engine, layout, -static_cast<double>(dx));
  if (dy != 0.0F) scroll_rows(layout, dy, timeline.height());
}

// Scales all visible tracks together, always from the heights at the start of the gesture and not
// from the current ones. Rounding and limits therefore don't add up, and tracks get their
// proportions back when the wheel is turned the other way. The spot under the pointer is then held
// in place by adjusting scroll_y.
void height_wheel_step(davud_engine::Engine& engine, layout::EditLayout& layout, float amount, float pointer_y,
                       double now, const layout::Rect& timeline) {
  // Checked before the test for a zero amount, so a call without movement can still end a gesture
  // that has timed out.
  if (layout.height_wheel && now - layout.height_wheel->at >= kHeightWheelTimeout) {
    end_height_wheel(engine, layout);
  }
  if (amount == 0.0F || !std::isfinite(amount)) return;

  const auto& session = engine.session();
  const auto tracks = layout::visible_tracks(session);
  if (tracks.empty()) return;
  std::vector<float> current;
  current.reserve(tracks.size());
  for (const auto* track : tracks) current.push_back(track->height.points());

  // Go on with the kept gesture only while nobody else changed the heights.
  bool continues = false;
  if (layout.height_wheel && layout.height_wheel->base.size() == tracks.size()) {
    continues = true;
    for (std::size_t i = 0; i < tracks.size() && continues; ++i) {
      const auto& [id, base] = layout.height_wheel->base[i];
      // The session must still show what this gesture last asked for, for the same tracks in the
      // same order. If a base of 40 was scaled to 44 and the track now has 60, the gesture starts
      // again from the present heights. The tolerance of 0.75 allows for small differences in
      // stored heights.
      continues = id == tracks[i]->id && std::abs(layout.height_wheel->height(base) - current[i]) < 0.75F;
    }
  }
  layout::HeightWheel wheel;
  if (continues) {
    wheel = *layout.height_wheel;
  } else {
    for (std::size_t i = 0; i < tracks.size(); ++i) wheel.base.emplace_back(tracks[i]->id, current[i]);
  }

  float smallest = std::numeric_limits<float>::infinity();
  float largest = 0.0F;
  for (const auto& entry : wheel.base) {
    smallest = std::min(smallest, entry.second);
    largest = std::max(largest, entry.second);
  }
  // The factor may grow until the smallest track reaches the maximum, and shrink until the largest
  // reaches the minimum. If the smallest base is half the maximum, hi is ln 2, about 0.69. The
  // inner min and max keep hi at or above 0 and lo at or below 0, so the clamp's bounds stay in
  // order. Going further would change no height, yet would have to be turned back first.
  const float hi = std::log(layout::kMaxTrackHeight / std::min(layout::kMaxTrackHeight, smallest));
  const float lo = std::log(layout::kMinTrackHeight / std::max(layout::kMinTrackHeight, largest));
  wheel.log_factor = std::clamp(wheel.log_factor + kHeightWheelRate * amount, lo, hi);

  // The row under the pointer, as laid out in the previous frame.
  std::optional<std::size_t> anchor;
  float fraction = 0.0F;
  for (const auto& [id, row] : layout.rows) {
    if (row.top <= pointer_y && pointer_y < row.bottom) {
      for (std::size_t i = 0; i < tracks.size(); ++i) {
        if (tracks[i]->id == id) anchor = i;
      }
      // How far down the row the pointer is, from 0 to 1; the floor of 1 keeps a very low row from
      // dividing by almost nothing. A pointer in a gap or below the rows gives no anchor.
      fraction = (pointer_y - row.top) / std::max(row.height(), 1.0F);
      break;
    }
  }

  std::vector<float> heights;
  heights.reserve(tracks.size());
  for (const auto& entry : wheel.base) heights.push_back(wheel.height(entry.second));

  // Tracks whose height changes, grouped by their new height.
  std::vector<std::pair<float, std::vector<davud_model::TrackId>>> groups;
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    // Wheel heights are whole points, so smaller differences are not a change worth a command.
    if (std::abs(heights[i] - current[i]) < 0.5F) continue;
    auto group = std::find_if(groups.begin(), groups.end(),
                              [&](const auto& g) { return std::abs(g.first - heights[i]) <= 0.5F; });
    if (group == groups.end()) {
      groups.push_back({heights[i], {}});
      group = std::prev(groups.end());
    }
    group->second.push_back(tracks[i]->id);
  }
  // The session's tracks are read above; commands may replace the snapshot.
  std::vector<float> extras;
  extras.reserve(tracks.size());
  // The clipset lanes do not scale with the wheel, so their share is kept apart and added back to
  // the new heights.
  for (std::size_t i = 0; i < tracks.size(); ++i) extras.push_back(layout::track_height(*tracks[i]) - current[i]);

  for (const auto& [height, ids] : groups) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto id : ids) list.push_back(id.value);
    (void)engine.execute_merged("track.height", {{"tracks", std::move(list)}, {"height", height}}, kHeightMergeKey);
  }

  // Content height and scroll are worked out here from the new heights, since layout.rows still
  // holds the old ones. Suppose the anchor row starts at 100, is 60 high and the pointer is
  // halfway down it: anchor_top is 130. With the pointer 50 below the timeline's top, scroll_y
  // becomes 80.
  float total = 0.0F;
  float anchor_top = 0.0F;
  for (std::size_t i = 0; i < heights.size(); ++i) {
    if (anchor && i == *anchor) anchor_top = total + fraction * (heights[i] + extras[i]);
    total += heights[i] + extras[i] + layout::kRowGap;
  }
  layout.content_h = total;
  if (anchor) layout.scroll_y = anchor_top - (pointer_y - timeline.top);
  layout.scroll_y = std::clamp(layout.scroll_y, 0.0F, layout.max_scroll_y(timeline.height()));

  // Each step that gets this far restarts the timeout.
  wheel.at = now;
  layout.height_wheel = std::move(wheel);
}

// Handles one round of wheel and pinch input. The Alt and travel state is updated first, even if
// the pointer is elsewhere, so a gesture that later enters the area has its state already.
void scroll_and_zoom(davud_engine::Engine& engine, layout::EditLayout& layout, const WheelInput& input,
                     const layout::Rect& area, const layout::Rect& timeline) {
  // Alt as reported with the wheel is remembered for the rest of the gesture, so a gesture begun
  // with Alt goes on changing heights after the key is released.
  if (input.alt_at_wheel) {
    layout.wheel_alt = *input.alt_at_wheel;
  } else if (!input.gesture) {
    layout.wheel_alt = false;
  }
  auto& travel = layout.wheel_travel;
  if (!input.gesture) travel = {0.0F, 0.0F};
  // Travel adds up only until one axis reaches kAxisLockTravel. After that the totals stand still,
  // and the axis that was ahead keeps the gesture even if the fingers drift. Outside a gesture the
  // totals start from zero each time, so the current input alone decides.
  if (travel.first < kAxisLockTravel && travel.second < kAxisLockTravel) {
    travel.first += std::abs(input.dx);
    travel.second += std::abs(input.dy);
  }

  const bool reacts = input.pointer && timeline.has_area() && !input.covered &&
                      contains(area, *input.pointer);
  if (reacts && (input.alt || layout.wheel_alt)) {
    float amount = input.dx + input.dy;
    // The logarithm makes pinches add like wheel steps: factors of 2 and 0.5 cancel out. It needs
    // a positive factor.
    if (input.zoom > 0.0F) amount += kZoomAsWheel * std::log(input.zoom);
    height_wheel_step(engine, layout, amount, input.pointer->y, input.time, timeline);
    return;
  }
  // Reached by any input that is not a height change, so later height steps start a new gesture.
  end_height_wheel(engine, layout);
  if (!reacts) return;

  if (input.zoom != 1.0F) {
    // A pointer over the track headers counts as the timeline's left edge, giving x = 0.
    const float x = std::clamp(input.pointer->x, timeline.left, timeline.right) - timeline.left;
    (void)engine.execute("view.zoom_by", {{"factor", number(input.zoom)}, {"x", x}});
  }
  // With equal travel, vertical scrolling wins.
  if (travel.first > travel.second) {
    if (input.dx != 0.0F) pan(engine, layout, -static_cast<double>(input.dx));
  } else if (input.dy != 0.0F) {
    scroll_rows(layout, input.dy, timeline.height());
  }
}

HorizontalThumb horizontal_thumb(const davud_model::session::Session& session, const layout::Rect& bar,
                                 const layout::Rect& timeline) {
  return horizontal_thumb(session, session.content_end(), bar, timeline);
}

// The range runs from 0 to 30 seconds past the content, or to the right edge of the view if that
// lies further; at 48000 Hz the tail is 1440000 samples. Position and size of the thumb are shares
// of that range. The lower limits of 2 percent and 24 points keep it large enough to grab in a
// long session.
HorizontalThumb horizontal_thumb(const davud_model::session::Session& session, std::int64_t content_end,
                                 const layout::Rect& bar, const layout::Rect& timeline) {
  const auto& zoom = session.edit.zoom;
  const auto tail = static_cast<std::int64_t>(std::llround(static_cast<double>(session.sample_rate.hz) * 30.0));
  const std::int64_t end = saturating_add(content_end, tail);
  const double span = static_cast<double>(timeline.width()) * zoom.samples_per_px;
  const double range = std::max(static_cast<double>(zoom.scroll) + span,
                                static_cast<double>(std::max<std::int64_t>(end, 1)));
  const double start = std::min(std::max(static_cast<double>(zoom.scroll) / range, 0.0), 1.0);
  const double size = std::min(std::max(span / range, 0.02), 1.0);
  const float left = bar.left + static_cast<float>(start) * bar.width();
  const float length = std::max(static_cast<float>(size) * bar.width(), 24.0F);
  return {range, layout::Rect{left, bar.top + 3.0F, left + length, bar.bottom - 3.0F}};
}

void horizontal_drag(davud_engine::Engine& engine, layout::EditLayout& layout, double range, float dx,
                     float bar_width) {
  if (dx == 0.0F || !(bar_width > 0.0F)) return;
  const double spp = engine.session().edit.zoom.samples_per_px;
  // Turns bar distance into samples and then into timeline pixels, the unit pan expects. With a
  // range of 1000000 samples, 5 points on a 500 point bar are 10000 samples, or 100 pixels at 100
  // samples per pixel.
  pan(engine, layout, range * (static_cast<double>(dx) / bar_width) / spp);
}

// No thumb when the rows fit. With 200 visible of 800 and scroll_y at 400, the thumb starts 100
// below the strip's top and is 50 long.
std::optional<layout::Rect> vertical_thumb(const layout::EditLayout& layout, const layout::Rect& strip) {
  const float visible = strip.height();
  if (!(layout.content_h > visible)) return std::nullopt;
  const float top = strip.top + layout.scroll_y * visible / layout.content_h;
  const float length = std::max(visible * visible / layout.content_h, 20.0F);
  return layout::Rect{strip.left + 2.0F, top, strip.right - 2.0F, top + length};
}

void vertical_drag(layout::EditLayout& layout, float dy, float visible_height) {
  if (!(visible_height > 0.0F)) return;
  // The reverse of the thumb's scale: 10 points on the bar scroll 40 when 800 points of content
  // share a height of 200.
  layout.scroll_by(dy * layout.content_h / visible_height, visible_height);
}

// Puts the track at the top of the view, or as near as the scroll limit allows. Positions are
// summed from the session rather than read from layout.rows, which may date from before the latest
// change. A track that is hidden or unknown changes nothing.
void scroll_into_view(const davud_model::session::Session& session, layout::EditLayout& layout,
                      davud_model::TrackId track, float visible_height) {
  float total = 0.0F;
  std::optional<float> top;
  for (const auto* shown : layout::visible_tracks(session)) {
    if (shown->id == track && !top) top = total;
    total += layout::track_height(*shown) + layout::kRowGap;
  }
  if (!top) return;
  layout.content_h = total;
  layout.scroll_y = std::clamp(*top, 0.0F, layout.max_scroll_y(visible_height));
}

// Scrolls only as far as needed, unlike scroll_into_view. A row from 300 to 360 in a view of 200
// at scroll 0 gives 160; a row already in full view leaves the scroll where it is, within its
// limits.
void reveal_track(const davud_model::session::Session& session, layout::EditLayout& layout,
                  davud_model::TrackId track, float visible_height) {
  float total = 0.0F;
  std::optional<std::pair<float, float>> row;
  for (const auto* shown : layout::visible_tracks(session)) {
    const float height = layout::track_height(*shown);
    if (shown->id == track && !row) row = std::pair{total, total + height};
    total += height + layout::kRowGap;
  }
  if (!row) return;
  layout.content_h = total;
  float to = layout.scroll_y;
  if (row->second > to + visible_height) to = row->second - visible_height;
  // Tested after the bottom edge, so a row taller than the view ends up with its top showing.
  if (row->first < to) to = row->first;
  layout.scroll_y = std::clamp(to, 0.0F, layout.max_scroll_y(visible_height));
}

// Compares the session's zoom toggle with layout.zoom_back, which holds the earlier scroll and
// also marks that the toggle was already handled. The scroll therefore moves once when the toggle
// appears and returns once when it goes, and the user can scroll freely in between.
void follow_zoom_toggle(const davud_model::session::Session& session, layout::EditLayout& layout) {
  const auto& toggle = session.edit.zoom_toggle;
  if (!toggle) {
    if (layout.zoom_back) {
      layout.scroll_y = *layout.zoom_back;
      layout.zoom_back.reset();
    }
    return;
  }
  if (layout.zoom_back) return;
  layout.zoom_back = layout.scroll_y;
  if (layout.rows.empty()) return;
  const float first_top = layout.rows.front().second.top;
  for (const auto& [id, row] : layout.rows) {
    const bool enlarged = std::any_of(toggle->heights.begin(), toggle->heights.end(),
                                      [&](const auto& entry) { return entry.first == id; });
    if (enlarged) {
      // Both tops contain the current scroll offset, so the difference is the row's place in the
      // content: tops of 70 and 190 give 120.
      layout.scroll_y = row.top - first_top;
      return;
    }
  }
}

CommandCall zoom_toggle_command(bool alt, const layout::Rect& timeline) {
  if (alt) return {"view.zoom_toggle_cancel", nlohmann::ordered_json::object()};
  return {"view.zoom_toggle",
          {{"width_px", number(timeline.width())}, {"height_px", number(timeline.height())}}};
}

}  // namespace davud_ui::edit_window::scroll
