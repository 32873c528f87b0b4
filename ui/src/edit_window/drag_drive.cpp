/*
 * Advances the drag held in state.slot by one frame. drive_drag takes one session snapshot, hands
 * over to finish_drag once no mouse button is down, and otherwise turns the pointer into a
 * timeline sample for the branch that matches the gesture. Some branches only update the gesture's
 * own fields; range selection, point moves, curve bends and scrubbing also run engine commands or
 * playback while the pointer moves. move_delta, trim_drag_snap and pencil_range hold the snapping
 * and value rules those branches rely on. Range and clip drags finally scroll the view when the
 * pointer is outside the timeline.
 */
#include "davud/ui/edit_window/drag_drive.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>
#include <limits>
#include <span>
#include <string>
#include <variant>

#include <imgui.h>

#include "davud/engine/edit/crossfade.h"
#include "davud/engine/edit/fades.h"
#include "davud/engine/edit/move.h"
#include "davud/time/saturating.h"
#include "davud/ui/edit_window/drag_commit.h"
#include "davud/ui/edit_window/hit_test.h"
#include "davud/ui/selection/track_select.h"

namespace davud_ui::edit_window::drag {

namespace {

using davud_model::TrackId;
using davud_model::session::EditMode;
using davud_model::session::Session;
using Rows = std::vector<std::pair<TrackId, layout::Rect>>;
using Json = nlohmann::ordered_json;

constexpr std::int64_t kDriveMax = std::numeric_limits<std::int64_t>::max();

// The clip of a drag, when it still exists with a usable span.
const davud_model::clip::Clip* drivable_clip(const Session& session, davud_model::ClipId id) {
  const auto found = session.find_clip(id);
  if (!found) return nullptr;
  const auto* clip = found->clip;
  // Subtracting from the maximum tests whether start + length fits without computing the sum,
  // which could itself overflow. A length of at least 1 also leaves the fade clamps below a
  // non-empty range.
  if (clip->length < 1 || clip->start > kDriveMax - clip->length) return nullptr;
  return clip;
}

// The row whose vertical span is nearest y; the earlier row on a tie.
std::optional<TrackId> row_under(const Rows& rows, float y) {
  std::optional<TrackId> best;
  float best_distance = 0.0F;
  for (const auto& [id, rect] : rows) {
    // Distance is 0 inside a row. With rows at 0..20 and 30..50, y = 24 is 4 from the first and 6
    // from the second, so the first wins. Only an empty list gives no row.
    const float d = y < rect.top ? rect.top - y : y > rect.bottom ? y - rect.bottom : 0.0F;
    if (!best || d < best_distance) {
      best = id;
      best_distance = d;
    }
  }
  return best;
}

// The result points into rows, so it is valid only while that list stays unchanged.
const layout::Rect* row_of(const Rows& rows, TrackId id) {
  for (const auto& [row_id, rect] : rows) {
    if (row_id == id) return &rect;
  }
  return nullptr;
}

// The main lane of a drawn track.
std::optional<layout::Rect> lane_of(const Session& session, const layout::EditLayout& layout, TrackId id) {
  const auto* track = session.track(id);
  const auto* row = row_of(layout.rows, id);
  if (track == nullptr || row == nullptr) return std::nullopt;
  return layout::lane_rect(*track, *row, layout.timeline);
}

// 0..1 of the lane's drawing height, from its bottom.
float lane_fraction(const layout::Rect& lane, float y) {
  // The 4 pixel margins at top and bottom match the clamp in drive_pencil. For a lane from 100 to
  // 208, y = 154 gives (208 - 4 - 154) / (108 - 8) = 0.5.
  return std::clamp((lane.bottom - 4.0F - y) / (lane.height() - 8.0F), 0.0F, 1.0F);
}

// JSON has no NaN or infinity, so such values are sent as null.
Json finite_or_null(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

std::optional<std::size_t> index_of(const Rows& rows, TrackId id) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].first == id) return i;
  }
  return std::nullopt;
}

void drive_range(GestureHost& host, const Session& session, const layout::EditLayout& layout,
                 gesture::RangeSelect& g, std::int64_t at, std::optional<TrackId> under, bool shift) {
  // Shift ignores the row under the pointer and takes every track that passes in_edit_window, in
  // session order.
  if (shift) {
    g.tracks.clear();
    for (const auto& track : session.tracks) {
      if (tracks::in_edit_window(session, track)) g.tracks.push_back(track.id);
    }
  } else if (under) {
    const auto a = index_of(layout.rows, g.anchor_track);
    const auto b = index_of(layout.rows, *under);
    // If either track has no drawn row, the previous track list stays. Taking min and max of the
    // indices lets the drag run upwards too: anchor row 3 and pointer row 1 select rows 1, 2 and
    // 3.
    if (a && b) {
      g.tracks.clear();
      for (std::size_t i = std::min(*a, *b); i <= std::max(*a, *b); ++i) g.tracks.push_back(layout.rows[i].first);
    }
  }
  const auto mode = session.edit.edit_mode;
  // Only the moving end is snapped here; the anchor is used as it was stored.
  if (mode == EditMode::Grid || mode == EditMode::GridRelative || session.edit.flag("edit.snap_to_grid")) {
    at = session.snap_to_grid_excluding(at, {});
  }
  const std::int64_t start = std::min(g.anchor_at, at);
  const std::int64_t end = std::max(g.anchor_at, at);
  // The command runs only when the result differs from the session's selection, so holding the
  // pointer still does not repeat it every frame.
  if (g.tracks != session.edit.selected_tracks || start != session.edit.selection.start ||
      end != session.edit.selection.end) {
    Json ids = Json::array();
    for (const auto id : g.tracks) ids.push_back(id.value);
    (void)host.run("edit.select", {{"tracks", std::move(ids)}, {"start", start}, {"end", end}});
  }
}

// Keeps the fade edge far enough inside the clip to leave the fade at least one sample. For a clip
// from 100 to 200, a fade-in dragged to 90 becomes 101 and a fade-out dragged to 250 becomes 199.
void drive_fade_length(GestureState& state, const Session& session, gesture::FadeLength& g, std::int64_t at) {
  const auto* clip = drivable_clip(session, g.clip);
  if (clip == nullptr) {
    // g lives inside the slot, so it must not be touched after this reset.
    state.slot.reset();
    return;
  }
  if (g.fade_in) {
    g.at = at <= clip->start ? clip->start + 1 : std::min(at, clip->end());
  } else {
    g.at = at < clip->start ? clip->start : std::min(at, clip->end() - 1);
  }
}

void drive_fade_curve(GestureState& state, const Session& session, gesture::FadeCurve& g, float py) {
  const auto* clip = drivable_clip(session, g.clip);
  const davud_model::clip::Fade* fade = clip == nullptr ? nullptr : g.fade_in ? &clip->fade_in : &clip->fade_out;
  if (fade == nullptr || fade->len < 1) {
    state.slot.reset();
    return;
  }
  // The gain is worked out from the press position each frame, so rounding does not build up. With
  // a start gain of 0.5, a scale of 100 and the pointer 20 pixels above the press, the wanted
  // midpoint gain is 0.7.
  g.curvature = fade->curvature_for_midpoint_gain(g.start_gain + (g.press_y - py) / std::max(g.scale, 1.0F));
}

void drive_crossfade_centre(const Session& session, const layout::EditLayout& layout, gesture::CrossfadeCentre& g,
                            const scroll::Point& p) {
  namespace algo = davud_engine::edit;
  const auto crossfade = algo::crossfade_of(session, g.clip);
  const auto fades = algo::crossfade_fades(session, g.clip);
  // A crossfade that can't be resolved leaves the gesture with its last centre instead of ending
  // the drag.
  if (!crossfade || !fades) return;
  const auto lane = lane_of(session, layout, crossfade->track);
  if (!lane) return;
  const float left = input::x_at(session, layout.timeline.left, crossfade->start);
  const float right = input::x_at(session, layout.timeline.left, crossfade->end);
  const float top = lane->top + 1.0F + input::clip_name_height(session, lane->top, lane->bottom);
  const float bottom = lane->bottom - 1.0F;
  // The centre is a fraction of the crossfade's drawn box, with y counted upwards from the bottom.
  // A box from x = 100 to 300 with the pointer at 150 gives 0.25. The floor of 1 pixel avoids
  // dividing by zero when the box is very narrow.
  g.centre_x = std::clamp((p.x - left) / std::max(right - left, 1.0F), 0.0F, 1.0F);
  g.centre_y = std::clamp((bottom - p.y) / std::max(bottom - top, 1.0F), 0.0F, 1.0F);
  // Both curvatures come from the same centre, so they have to be updated together.
  const auto bends = algo::crossfade_bends(fades->fade_in, fades->fade_out, g.centre_x, g.centre_y);
  g.in_curvature = bends.fade_in;
  g.out_curvature = bends.fade_out;
}

void drive_pencil(GestureHost& host, const Session& session, const layout::EditLayout& layout, gesture::Pencil& g,
                  std::int64_t at, const scroll::Point& p) {
  const auto* track = session.track(g.track);
  if (track == nullptr) return;
  // The parameter is read from the track's current view on each call; a view that doesn't parse to
  // one adds no point.
  const auto param = davud_model::automation::AutoParam::parse(track->view);
  const auto lane = lane_of(session, layout, g.track);
  if (!param || !lane) return;
  const auto [low, high] = pencil_range(*param);
  const float y = std::clamp(p.y, lane->top + 4.0F, lane->bottom - 4.0F);
  if (!g.stroke.empty()) {
    const auto [lx, ly] = g.stroke.back();
    // Movement of less than one pixel since the last accepted point is dropped, so a resting
    // pointer does not make the stroke grow.
    if (std::hypot(p.x - lx, y - ly) < 1.0F) return;
  }
  davud_model::automation::AutomationPoint point;
  point.at = at;
  // Maps the lane fraction linearly onto the range: halfway up a -60..12 lane gives -24.
  point.value = low + (high - low) * lane_fraction(*lane, y);
  // points and stroke grow in step, one holding time and value, the other pixels. They follow
  // drawing order, so times need not rise.
  g.points.push_back(point);
  g.stroke.emplace_back(p.x, y);
  host.repaint();
}

void drive_point_move(GestureHost& host, GestureState& state, const Session& session,
                      const layout::EditLayout& layout, gesture::PointMove& g, std::int64_t at, float py) {
  const auto* track = session.track(g.track);
  const auto* lane_data = track == nullptr ? nullptr : track->lane(g.param);
  const auto lane = lane_of(session, layout, g.track);
  if (lane_data == nullptr || !lane) return;
  const auto& points = lane_data->points;
  // A breakpoint is identified by its exact time, which is why g.at has to follow every move made
  // below.
  const auto it = std::find_if(points.begin(), points.end(), [&](const auto& point) { return point.at == g.at; });
  if (it == points.end()) return;
  // The point stays strictly between its neighbours, so a drag can't reorder them: neighbours at
  // 100 and 200 allow 101 to 199. The max on the upper bound keeps low <= high, which std::clamp
  // requires.
  const std::int64_t low = it == points.begin() ? 0 : davud_time::sat_add(std::prev(it)->at, 1);
  const std::int64_t high = std::next(it) == points.end() ? kDriveMax : std::max(std::next(it)->at - 1, low);
  const std::int64_t time = std::clamp(input::snap(session, at), low, high);
  const auto [vlow, vhigh] = pencil_range(g.param);
  const float t = lane_fraction(*lane, py);
  float value = vlow + (vhigh - vlow) * t;
  // Mute-like parameters have two states, switched at the middle of the lane.
  if (g.param.is_mute_like()) value = t >= 0.5F ? 1.0F : 0.0F;
  // The negated comparison also treats a NaN difference as no change.
  if (time == g.at && !(std::abs(value - it->value) > 1e-6F)) return;
  const std::string param = automation_id(g.param);
  // The key names the track and parameter but not the time, so it stays the same throughout the
  // drag and both commands share it.
  const std::string key = "breakpoint:" + std::to_string(g.track.value) + ":" + param;
  auto& engine = host.engine();
  // A new time needs the old point removed first, through a range one sample long. The iterator
  // still works for the curve afterwards because it refers to the frame's snapshot, which these
  // commands don't alter.
  if (time != g.at) {
    (void)engine.execute_merged(
        "automation.clear",
        {{"track", g.track.value}, {"param", param}, {"start", g.at}, {"end", davud_time::sat_add(g.at, 1)}}, key);
  }
  (void)engine.execute_merged("automation.set_point",
                              {{"track", g.track.value},
                               {"param", param},
                               {"at", time},
                               {"value", finite_or_null(value)},
                               {"curve", finite_or_null(it->curve)}},
                              key);
  g.at = time;
  state.picked_point = PickedPoint{g.param, g.track, time};
}

void drive_curve_bend(GestureHost& host, gesture::CurveBend& g, float py) {
  const float s = g.rising ? 1.0F : -1.0F;
  // Half the span of pointer travel changes the curve by 1, and the 24 pixel floor stops short
  // spans from reacting too sharply. With a span of 100 and a start of 0, moving 20 pixels up
  // gives 0.4 when rising and -0.4 otherwise.
  float c = g.start_curve + s * (g.press_y - py) / (std::max(g.span, 24.0F) * 0.5F);
  c = std::clamp(c, -1.0F, 1.0F);
  // Values close to zero settle on exactly 0, the rest are rounded to two decimals: 0.037 becomes
  // 0 and 0.456 becomes 0.46.
  c = std::abs(c) < 0.04F ? 0.0F : std::round(c * 100.0F) / 100.0F;
  (void)host.engine().execute_merged(
      "automation.bend", {{"track", g.track.value}, {"param", automation_id(g.param)}, {"at", g.at}, {"curve", c}},
      "bend:" + std::to_string(g.track.value));
}

void auto_scroll(GestureHost& host, layout::EditLayout& layout, const scroll::Point& p, const scroll::Point& clamped,
                 float dt) {
  // Equal points mean the pointer is within the timeline, so nothing scrolls.
  if (p.x == clamped.x && p.y == clamped.y) return;
  // Speed grows with the distance outside: 10 pixels at a 1/60 s frame scrolls 2 pixels. Capping
  // dt at 0.1 s limits the jump after a slow frame.
  const float k = std::min(dt, 0.1F) * 12.0F;
  const float dx = p.x - clamped.x;
  if (dx != 0.0F) (void)host.engine().execute("view.scroll", {{"by_px", static_cast<double>(dx * k)}});
  const float dy = p.y - clamped.y;
  // Allows 40 pixels past the content's end: content of 1000 in a 600 pixel timeline scrolls to at
  // most 440. Vertical scroll is written to the layout directly, while horizontal scroll goes
  // through an engine command.
  const float limit = std::max(layout.content_h - layout.timeline.height() + 40.0F, 0.0F);
  layout.scroll_y = std::min(limit, std::max(layout.scroll_y + dy * k, 0.0F));
  host.repaint();
}

}  // namespace

PointerState pointer_state(const ImGuiIO& io, double time) {
  PointerState out;
  if (ImGui::IsMousePosValid(&io.MousePos)) out.pos = scroll::Point{io.MousePos.x, io.MousePos.y};
  out.any_down = std::any_of(std::begin(io.MouseDown), std::end(io.MouseDown), [](bool down) { return down; });
  out.alt = io.KeyAlt;
  out.shift = io.KeyShift;
  out.ctrl = io.KeyCtrl;
  out.time = time;
  out.dt = io.DeltaTime;
  return out;
}

void drive_drag(GestureHost& host, GestureState& state, layout::EditLayout& layout, const PointerState& pointer) {
  if (!state.slot) return;
  // These two gestures leave before the release check, so they are neither updated nor finished
  // here.
  if (std::holds_alternative<gesture::VolumeFader>(*state.slot) ||
      std::holds_alternative<gesture::SendLevel>(*state.slot)) {
    return;
  }
  // The frame's snapshot: commands run below replace the engine's, not this one.
  const davud_engine::Snapshot snapshot = host.engine().snapshot();
  const Session& session = *snapshot;
  const layout::Rect& lanes = layout.timeline;
  // Release is tested before the position, so the drag can end even when the pointer has no valid
  // position.
  if (!pointer.any_down) {
    finish_drag(host, state, session, lanes.left, lanes.right, pointer.pos, pointer.alt);
    return;
  }
  if (!pointer.pos) return;
  const scroll::Point p = *pointer.pos;
  const std::int64_t at = input::sample_at(session, lanes.left, p.x);
  // Only row lookup and auto-scroll use the clamped point; the time above comes from the raw x and
  // may lie outside the visible range. The inner max keeps the bounds ordered if the timeline has
  // collapsed.
  const scroll::Point clamped{std::clamp(p.x, lanes.left, std::max(lanes.left, lanes.right)),
                              std::clamp(p.y, lanes.top, std::max(lanes.top, lanes.bottom))};
  const std::optional<TrackId> under = row_under(layout.rows, clamped.y);

  Gesture& slot = *state.slot;
  if (auto* g = std::get_if<gesture::RangeSelect>(&slot)) {
    drive_range(host, session, layout, *g, at, under, pointer.shift);
  } else if (auto* g = std::get_if<gesture::MoveClips>(&slot)) {
    // The target track must be set before the plan is fetched, because it is part of the cache
    // key.
    if (under) g->to_track = *under;
    const auto plan =
        state.plan_cache.get(session, host.engine().revision(), g->clips, g->from_track, g->to_track, g->press_at);
    g->delta = move_delta(*plan, session, g->from_track, davud_time::sat_sub(at, g->press_at), pointer.ctrl);
  } else if (auto* g = std::get_if<gesture::TrimStart>(&slot)) {
    g->edge = trim_drag_snap(session, g->clip, at, true, pointer.ctrl);
  } else if (auto* g = std::get_if<gesture::TrimEnd>(&slot)) {
    g->edge = trim_drag_snap(session, g->clip, at, false, pointer.ctrl);
  } else if (auto* g = std::get_if<gesture::FadeLength>(&slot)) {
    drive_fade_length(state, session, *g, at);
  } else if (auto* g = std::get_if<gesture::FadeCurve>(&slot)) {
    drive_fade_curve(state, session, *g, p.y);
  } else if (auto* g = std::get_if<gesture::CrossfadeSlide>(&slot)) {
    g->at = at;
  } else if (auto* g = std::get_if<gesture::NewMidiClip>(&slot)) {
    g->at = at;
  } else if (auto* g = std::get_if<gesture::CrossfadeCentre>(&slot)) {
    drive_crossfade_centre(session, layout, *g, p);
  } else if (auto* g = std::get_if<gesture::Retime>(&slot)) {
    retime::drive(*g, session, at, pointer.ctrl);
  } else if (auto* g = std::get_if<gesture::RetimeRange>(&slot)) {
    retime::drive(*g, at);
  } else if (auto* g = std::get_if<gesture::Scrub>(&slot)) {
    g->at = at;
    scrub_to(host, state, pointer.time, session.sample_rate.hz, at);
  } else if (auto* g = std::get_if<gesture::Pencil>(&slot)) {
    drive_pencil(host, session, layout, *g, at, p);
  } else if (auto* g = std::get_if<gesture::PointMove>(&slot)) {
    drive_point_move(host, state, session, layout, *g, at, p.y);
  } else if (auto* g = std::get_if<gesture::CurveBend>(&slot)) {
    drive_curve_bend(host, *g, p.y);
  }
  // The clip level handle and the zoom band have no per-frame step here.

  if (state.slot && (std::holds_alternative<gesture::RangeSelect>(*state.slot) ||
                     std::holds_alternative<gesture::MoveClips>(*state.slot))) {
    auto_scroll(host, layout, p, clamped, pointer.dt);
  }
}

// Turns raw pointer travel into the distance the clips should move, in samples, after the edit
// mode's snapping.
std::int64_t move_delta(const DragPlan& plan, const davud_model::session::Session& session,
                        davud_model::TrackId from_track, std::int64_t raw, bool ctrl) {
  namespace algo = davud_engine::edit;
  const std::span<const algo::TrackPair> pairs =
      plan.destinations ? std::span<const algo::TrackPair>(*plan.destinations) : std::span<const algo::TrackPair>();
  bool changes_track = false;
  for (const auto& [source, destination] : pairs) {
    if (source == from_track) {
      changes_track = destination != from_track;
      break;
    }
  }
  // Without travel or a track change the answer is 0 before any snapping, so merely pressing on an
  // off-grid clip does not pull it to the grid.
  if (raw == 0 && !changes_track) return 0;

  const EditMode mode = session.edit.edit_mode;
  // Ctrl turns snapping on in the other modes and off in the grid modes.
  if (mode == EditMode::Grid || mode == EditMode::GridRelative) ctrl = !ctrl;
  if (mode == EditMode::Ripple) {
    const TrackId destination = algo::lands(pairs, from_track);
    const auto entry = std::find_if(plan.ripple.begin(), plan.ripple.end(),
                                    [&](const RippleEntry& e) { return e.track == destination; });
    if (entry == plan.ripple.end()) return raw;
    std::int64_t target = davud_time::sat_add(entry->base, raw);
    // Ripple moves land on a slot whatever ctrl says. With a base of 1000, travel of 300 and slots
    // at 0, 1200 and 2000, the target 1300 becomes 1200 and the result is 200. No slot at all
    // means position 0.
    target = algo::nearest_slot(entry->slots, target).value_or(0);
    return davud_time::sat_sub(target, entry->base);
  }
  if (!ctrl || !plan.anchor) return raw;
  const auto& anchor = *plan.anchor;
  // The snap point is the reference only when it lies within the clip, both ends included;
  // otherwise the start is.
  std::int64_t r = anchor.snap_point >= 0 && anchor.snap_point <= anchor.length
                       ? davud_time::sat_add(anchor.start, anchor.snap_point)
                       : anchor.start;
  // Moving the reference back to a grid line preserves the clip's offset from the grid. With lines
  // every 100, a reference at 130 and travel of 90, Grid gives 70 (landing on 200), while
  // GridRelative measures from 100 and gives 100 (landing on 230).
  if (mode == EditMode::GridRelative) r = session.grid_line_at_or_before_excluding(r, plan.movable);
  return davud_time::sat_sub(session.snap_to_grid_excluding(davud_time::sat_add(r, raw), plan.movable), r);
}

std::int64_t trim_drag_snap(const davud_model::session::Session& session, davud_model::ClipId clip, std::int64_t at,
                            bool start_side, bool ctrl) {
  const auto found = session.find_clip(clip);
  if (found) {
    const std::int64_t edge = start_side ? found->clip->start : found->clip->end();
    // An edge that hasn't moved is returned as it is, so an off-grid edge isn't snapped by the
    // press alone.
    if (at == edge) return at;
  }
  const auto mode = session.edit.edit_mode;
  const bool grid = mode == davud_model::session::EditMode::Grid || mode == davud_model::session::EditMode::GridRelative;
  const bool snapping = grid ? !ctrl : ctrl;
  if (!snapping) return at;
  const davud_model::ClipId excluded[] = {clip};
  const std::int64_t snapped = session.snap_to_grid_excluding(at, excluded);
  // A grid line on or past the clip's other edge would leave it no length
  // (a short clip's end dragged a little way in snaps to the bar it starts
  // on): the edge goes where the pointer is.
  if (found) {
    // With grid lines every 100 and a clip from 130 to 180, dragging the end to 140 would snap to
    // 100, so 140 is returned.
    const bool empties = start_side ? snapped >= found->clip->end() : snapped <= found->clip->start;
    if (empties) return at;
  }
  return snapped;
}

// drive_pencil and drive_point_move both scale by this range, so drawn and dragged points agree on
// what a height means.
std::pair<float, float> pencil_range(const davud_model::automation::AutoParam& param) {
  using Kind = davud_model::automation::AutoParam::Kind;
  switch (param.kind) {
    case Kind::Volume:
    case Kind::SendLevel:
      return {-60.0F, 12.0F};
    case Kind::Pan:
    case Kind::SendPan:
      return {-1.0F, 1.0F};
    case Kind::Mute:
    case Kind::SendMute:
      return {0.0F, 1.0F};
    case Kind::Plugin:
      // A processor's parameters are drawn over their normalised range.
      return {0.0F, 1.0F};
  }
  return {0.0F, 1.0F};
}

std::string automation_id(const davud_model::automation::AutoParam& param) { return param.text_id(); }

void scrub_to(GestureHost& host, GestureState& state, double now, std::uint32_t sample_rate, std::int64_t at) {
  auto& engine = host.engine();
  if (engine.transport().recording) return;
  double speed = 1.0;
  // Speed is measured only against a stretch less than two seconds old; an older one, or a clock
  // that ran backwards, starts afresh at speed 1.
  if (state.scrub_last && now - state.scrub_last->time >= 0.0 && now - state.scrub_last->time < 2.0) {
    const double since = now - state.scrub_last->time;
    if (at == state.scrub_last->at) {
      if (!engine.transport().playing) (void)engine.execute("transport.locate", {{"at", at}});
      return;
    }
    // Waits at least 60 ms between stretches. scrub_last is left alone, so the distance and time
    // keep adding up, and the repaint requests another frame to try again.
    if (since < 0.06) {
      host.repaint();
      return;
    }
    const double moved = static_cast<double>(davud_time::magnitude(davud_time::sat_sub(state.scrub_last->at, at)));
    // Speed is seconds of audio crossed per second of dragging: 2400 samples at 48000 Hz in 0.1 s
    // gives 0.5.
    speed = std::clamp(moved / static_cast<double>(sample_rate) / std::max(since, 0.001), 0.25, 2.0);
  }
  // The host takes thousandths, so 0.5 is passed as 500.
  host.set_scrub_speed(std::isfinite(speed)
                           ? static_cast<std::uint32_t>(std::floor(std::clamp(speed, 0.1, 4.0) * 1000.0))
                           : 1000U);
  // Scaling by speed keeps each stretch near 0.12 s of listening time: 48000 Hz at 0.5 gives 2880
  // samples. The length never drops below one sample.
  std::int64_t length = davud_time::trunc_to_i64(static_cast<double>(sample_rate) * 0.12 * speed);
  if (length < 2) length = 1;
  host.start_play(at, davud_time::sat_add(at, length));
  state.scrub_last = ScrubStretch{now, at};
  host.repaint();
}

}  // namespace davud_ui::edit_window::drag
