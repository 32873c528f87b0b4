/*
 * Turns the pointer over one track lane into edits of a clip's time map. `lane` finds the clip and
 * its map, lays the map's points out in screen x, takes the nearest one and hands that single
 * result to the cursor, the drag start and the click, so all three agree on what was hit. A drag
 * opens a gesture that carries its own map, while a click either runs a `clip.retime_*` command or
 * changes the pick. Drag and click share the pick in the gesture state: one clip id with a list of
 * point ids, which selects points on that clip alone.
 */
#include "davud/ui/edit_window/retime_lane.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include <imgui.h>

#include "davud/engine/retime/retime_edit.h"
#include "davud/kit/ui/kit.h"
#include "davud/model/automation_param.h"
#include "davud/ui/docking/main_area.h"
#include "davud/ui/edit_window/app_gesture_host.h"
#include "davud/ui/edit_window/drag_drive.h"
#include "davud/ui/edit_window/hit_test.h"
#include "davud/ui/edit_window/insertion.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/widgets/colours.h"

namespace davud_ui::edit_window::retime {

namespace {

using davud_model::session::Tool;
using Json = nlohmann::ordered_json;

// Largest distance in x at which a point is still hit, the limit included: for a point at 100 the
// pointer hits at 94 but not at 93.
constexpr float kHitReach = 6.0F;

// Both ends are excluded, so a clip from 100 to 200 accepts 101 to 199.
bool strictly_inside(const davud_model::clip::Clip& clip, std::int64_t t) { return clip.start < t && t < clip.end(); }

Json one_id(std::uint32_t id) { return Json::array({id}); }

// The "point" of a successful clip.retime_point: a non-negative id below 2^32.
std::optional<std::uint32_t> made_point(const Json& result) {
  // Each type is checked before `get`, which throws when the stored value has another type.
  if (!result.is_object()) return std::nullopt;
  const auto found = result.find("point");
  if (found == result.end() || !found->is_number_integer()) return std::nullopt;
  // `is_number_integer` is true for signed and unsigned storage alike, so each is read in its own
  // type and range-checked before the narrowing cast. 4294967295 passes; 4294967296 would wrap to
  // id 0 and gives none instead.
  if (found->is_number_unsigned()) {
    const auto v = found->get<std::uint64_t>();
    if (v > 0xFFFF'FFFFULL) return std::nullopt;
    return static_cast<std::uint32_t>(v);
  }
  const auto v = found->get<std::int64_t>();
  if (v < 0 || v > 0xFFFF'FFFFLL) return std::nullopt;
  return static_cast<std::uint32_t>(v);
}

// A pick on another clip reads as empty, so its ids are not matched against this clip's points.
// The result is a copy, which lets `start_drag` replace the pick and still use the old ids.
std::vector<std::uint32_t> picked_of(const std::optional<RetimePick>& pick, davud_model::ClipId clip) {
  if (pick && pick->clip == clip) return pick->points;
  return {};
}

ImGuiMouseCursor toolkit_cursor(LaneCursor cursor) {
  switch (cursor) {
    case LaneCursor::Text:
      return ImGuiMouseCursor_TextInput;
    case LaneCursor::Crosshair:
      return davud_kit::ui::crosshair_cursor();
    case LaneCursor::Hand:
      return ImGuiMouseCursor_Hand;
    case LaneCursor::NotAllowed:
      return ImGuiMouseCursor_NotAllowed;
    case LaneCursor::ResizeEW:
      return ImGuiMouseCursor_ResizeEW;
  }
  // Any value without a case above falls back to the arrow.
  return ImGuiMouseCursor_Arrow;
}

}  // namespace

// The content, lock and view checks run after the loop, on the topmost clip only. A locked clip on
// top therefore blocks the press instead of passing it to an editable clip beneath.
const davud_model::clip::Clip* clip_under(const davud_model::track::Track& track, std::int64_t at) {
  // The last clip covering `at` is the one drawn on top.
  const davud_model::clip::Clip* found = nullptr;
  for (const auto& clip : track.clips()) {
    // The start belongs to the clip and the end does not: with clips 0 to 100 and 100 to 200,
    // position 100 finds the second.
    if (clip.start <= at && at < clip.end()) found = &clip;
  }
  if (found == nullptr) return nullptr;
  if (!std::holds_alternative<davud_model::clip::AudioContent>(found->content)) return nullptr;
  if (found->edit_locked || found->time_locked) return nullptr;
  if (track.view == "blocks" || davud_model::automation::AutoParam::parse(track.view)) return nullptr;
  return found;
}

// The result keeps the order of the map, which `run_edge` needs to tell the first picked point
// from the last. Points on or beyond the clip's edges are left out and so cannot be hit.
std::vector<LanePoint> lane_points(const davud_model::session::Session& session, float origin,
                                   const davud_model::clip::Clip& clip, const davud_model::retime::Retime& map) {
  std::vector<LanePoint> out;
  for (const auto& point : map.points) {
    const std::int64_t t = timeline_of(clip, point.at);
    if (!strictly_inside(clip, t)) continue;
    out.push_back(LanePoint{point.id, input::x_at(session, origin, t), point.anchor});
  }
  return out;
}

// The strict comparison leaves a tie with the earlier point: for points at 100 and 108 and a
// pointer at 104, both are 4 away and the first is kept.
std::optional<PointHit> hit_point(const std::vector<LanePoint>& points, float x) {
  std::optional<PointHit> hit;
  float nearest = 0.0F;
  for (const auto& point : points) {
    const float distance = std::abs(point.x - x);
    // Written as a negated `<=` so that a NaN distance is skipped too; a plain `>` would be false
    // for NaN and let it through.
    if (!(distance <= kHitReach)) continue;
    if (!hit || distance < nearest) {
      hit = PointHit{point.id, point.anchor};
      nearest = distance;
    }
  }
  return hit;
}

// Gives 0 for a hit on the first picked point, 1 for the last and 2 for anything else. With 4, 7
// and 9 picked in that map order, a hit on 9 gives 1, on 4 gives 0 and on 7 gives 2. The order
// comes from `points`, because a shift-click appends to `picked` in click order.
std::uint8_t run_edge(const std::vector<LanePoint>& points, const std::vector<std::uint32_t>& picked,
                      const std::optional<PointHit>& hit) {
  if (!hit) return 2;
  std::optional<std::uint32_t> first;
  std::optional<std::uint32_t> last;
  for (const auto& point : points) {
    if (std::find(picked.begin(), picked.end(), point.id) == picked.end()) continue;
    if (!first) first = point.id;
    last = point.id;
  }
  // A run needs two different visible points; with one, both ends would be the same point.
  if (!first || *first == *last) return 2;
  if (hit->id == *last) return 1;
  if (hit->id == *first) return 0;
  return 2;
}

// The tests follow the precedence used by `click` and `start_drag`, so a change to what a press
// does there needs the same change here. `edge` matters only once alt, TimeAnchor and TimePoint
// are ruled out.
LaneCursor cursor_for(davud_model::session::Tool tool, const std::optional<PointHit>& hit, bool alt,
                      std::uint8_t edge) {
  if (!hit) return tool == Tool::TimeStretch ? LaneCursor::Text : LaneCursor::Crosshair;
  if (alt || tool == Tool::TimeAnchor) return LaneCursor::Hand;
  if (tool == Tool::TimePoint) return hit->anchor ? LaneCursor::NotAllowed : LaneCursor::ResizeEW;
  return edge == 2 ? LaneCursor::Hand : LaneCursor::ResizeEW;
}

// A returned string is a refusal to show to the user. No string means either that a gesture
// started or that the press starts nothing, as with a tool other than TimePoint and TimeStretch.
std::optional<std::string> start_drag(drag::GestureState& state, const davud_model::session::Session& session,
                                      const davud_model::clip::Clip& clip, const davud_model::retime::Retime& map,
                                      const std::vector<LanePoint>& points, const std::optional<PointHit>& hit,
                                      const LanePress& press) {
  const auto picked = picked_of(state.retime_pick, clip.id);
  if (press.tool == Tool::TimePoint) {
    if (hit && hit->anchor) return std::string(i18n::tr("An anchor holds its place"));
    if (hit) {
      std::vector<std::uint32_t> ids{hit->id};
      // Dragging a picked point takes the whole pick along, and dragging an unpicked one replaces
      // the pick. With 3 and 5 picked, a drag on 5 moves both, while a drag on 8 moves only 8.
      if (std::find(picked.begin(), picked.end(), hit->id) != picked.end()) ids = picked;
      state.retime_pick = RetimePick::only(clip.id, ids);
      state.start(gesture::Retime{std::nullopt, std::move(ids), map, clip.id, press.at, 0, 2});
      return std::nullopt;
    }
    const std::int64_t candidate = place(session, press.origin, clip, press.x, press.ctrl);
    if (!strictly_inside(clip, candidate)) return std::nullopt;
    // The new point is added to a copy that travels in the gesture, so the map passed in stays as
    // it was. The gesture also carries `candidate`; for points that already exist that field is
    // empty.
    davud_model::retime::Retime copy = map;
    const std::int64_t a = clip.audio_at(candidate);
    // `source_of(a)` is read before the add, so the point takes the source value the map already
    // has there. Without an id from `add`, neither the pick nor the gesture changes.
    const auto id = copy.add(copy.source_of(a), a, false);
    if (!id) return std::nullopt;
    state.retime_pick = RetimePick::only(clip.id, {*id});
    state.start(gesture::Retime{candidate, {*id}, std::move(copy), clip.id, press.at, 0, 2});
    return std::nullopt;
  }
  if (press.tool != Tool::TimeStretch) return std::nullopt;
  const std::uint8_t edge = run_edge(points, picked, hit);
  if (edge != 2) {
    state.start(gesture::Retime{std::nullopt, picked, map, clip.id, press.at, 0, edge});
  } else {
    // Away from the ends of a picked run the drag sweeps a range, which begins empty with both
    // ends at the press.
    state.start(gesture::RetimeRange{clip.id, press.at, press.at, press.shift});
  }
  return std::nullopt;
}

// The order of the tests is the rule: empty space first, then alt, the anchor tool, shift and last
// the plain pick. Alt comes before the tool, so an alt-click removes a point under TimeAnchor as
// well.
void click(GestureHost& host, std::optional<RetimePick>& pick, const davud_model::session::Session& session,
           const davud_model::clip::Clip& clip, const std::optional<PointHit>& hit, const LanePress& press) {
  const Json clip_id = clip.id.value;
  if (!hit) {
    if (press.tool == Tool::TimeStretch) {
      pick.reset();
      return;
    }
    const std::int64_t candidate = place(session, press.origin, clip, press.x, press.ctrl);
    const auto made = host.run("clip.retime_point", {{"clip", clip_id},
                                                     {"at", candidate},
                                                     {"anchor", press.tool == Tool::TimeAnchor}});
    if (made) {
      // The pick moves to the new point only when the command succeeded and returned a usable id;
      // otherwise the old pick stays.
      if (const auto id = made_point(*made)) pick = RetimePick::only(clip.id, {*id});
    }
    return;
  }
  if (press.alt) {
    // The command must stand first in this condition: with `pick` in front, a point could not be
    // removed while nothing is picked.
    if (host.run("clip.retime_remove", {{"clip", clip_id}, {"points", one_id(hit->id)}}) && pick) {
      std::erase(pick->points, hit->id);
    }
    return;
  }
  if (press.tool == Tool::TimeAnchor) {
    (void)host.run("clip.retime_anchor", {{"clip", clip_id}, {"points", one_id(hit->id)}});
    return;
  }
  // Shift toggles a point only within a pick on the same clip. In other cases it falls through to
  // the plain pick below, which starts a new one.
  if (press.shift && pick && pick->clip == clip.id) {
    const auto present = std::find(pick->points.begin(), pick->points.end(), hit->id);
    if (present != pick->points.end()) {
      pick->points.erase(present);
    } else {
      pick->points.push_back(hit->id);
    }
    return;
  }
  pick = RetimePick::only(clip.id, {hit->id});
}

void lane(const Host& host, const davud_model::track::Track& track, const layout::Rect& lane_rect,
          const layout::Rect& timeline, const davud_kit::ui::Response& response) {
  // 1. The pointer: the press origin on the frame a drag starts.
  const ImGuiIO& io = ImGui::GetIO();
  // ImGui marks a missing mouse with an extreme negative position, which must not reach the
  // conversion to samples.
  if (!ImGui::IsMousePosValid(&io.MousePos)) return;
  if (!response.held && !response.hovered && !response.drag_started && !response.clicked) return;
  const davud_engine::Snapshot snapshot = host.core().engine.snapshot();
  const davud_model::session::Session& session = *snapshot;
  const float current_x = io.MousePos.x;
  float px = io.MousePos.x;
  float py = io.MousePos.y;
  // A drag is reported once the pointer has already moved, so the hit test goes back to where the
  // button went down. A press at 100 that has reached 110 would otherwise miss a point at 100, as
  // the reach is 6.
  if (response.drag_started && response.press_origin) {
    px = response.press_origin->first;
    py = response.press_origin->second;
  }
  LanePress press{session.edit.tool, timeline.left, px, input::sample_at(session, timeline.left, px),
                  io.KeyAlt,         io.KeyShift,   io.KeyCtrl};
  AppGestureHost gesture_host(host);

  // 2 to 4. The clip under the pointer; a click away from any clears the pick.
  const davud_model::clip::Clip* clip = clip_under(track, press.at);
  if (clip == nullptr) {
    if (response.clicked) host.gestures.retime_pick.reset();
    return;
  }
  // 5. The name strip places the insertion point instead.
  const float strip = input::clip_name_height(session, lane_rect.top, lane_rect.bottom);
  // With a lane top of 50 and a strip of 14, y from 50 to 65 counts as the strip. Returning here
  // keeps points from being hit through the name.
  if (strip > 0.0F && !host.gestures.slot && py >= lane_rect.top && py <= lane_rect.top + strip + 1.0F) {
    if (response.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);
    if (response.clicked || response.drag_started)
      input::place_insertion(gesture_host, track.id, press.at, press.shift);
    return;
  }
  // 6 to 10. The map, its points on screen, the hit and the run's edge.
  const auto map = davud_engine::retime::map_of(session, *clip);
  if (!map) return;
  const auto points = lane_points(session, timeline.left, *clip, *map);
  const auto hit = hit_point(points, px);
  const std::uint8_t edge = run_edge(points, picked_of(host.gestures.retime_pick, clip->id), hit);

  // 11. Cursor and where a click would put a point.
  if (response.hovered && !host.gestures.slot) {
    ImGui::SetMouseCursor(toolkit_cursor(cursor_for(press.tool, hit, press.alt, edge)));
    if (!hit && press.tool != Tool::TimeStretch) {
      // Uses the same `place` and ctrl state as `click`, so the preview line stands where the new
      // point is asked for.
      const std::int64_t candidate = place(session, timeline.left, *clip, current_x, press.ctrl);
      if (clip->start < candidate && candidate < clip->end()) {
        const float x = input::x_at(session, timeline.left, candidate);
        ImDrawList& painter = *ImGui::GetWindowDrawList();
        painter.PushClipRect(ImVec2(lane_rect.left, lane_rect.top), ImVec2(lane_rect.right, lane_rect.bottom), true);
        const widgets::Rgba colour = theme::VIVID_LOOK ? widgets::Rgba{7, 7, 9, 150} : widgets::Rgba{150, 150, 150, 150};
        painter.AddLine(ImVec2(x, lane_rect.top + 1.0F + strip), ImVec2(x, lane_rect.bottom - 1.0F),
                        widgets::packed(colour), 1.0F);
        painter.PopClipRect();
      }
    }
  }
  // 12. Drag start.
  if (response.drag_started) {
    if (const auto refused = start_drag(host.gestures, session, *clip, *map, points, hit, press))
      host.core().warn(*refused);
    host.core().repaint_wanted = true;
  }
  // 13. Click.
  if (response.clicked) click(gesture_host, host.gestures.retime_pick, session, *clip, hit, press);
}

}  // namespace davud_ui::edit_window::retime
