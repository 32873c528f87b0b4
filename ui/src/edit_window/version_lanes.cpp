/*
 * Lays out a lane for each inactive clipset below a track's main lane and lets the user promote a
 * stretch of it into the track. version_lanes gives the rectangles, and clipset_lanes draws the
 * names and watches the pointer on them. A swipe keeps its starting position in the kit's memory
 * between passes and gets its range from swipe_position; a click gets its range from
 * click_promotion. Both end in track.clipset_promote, with parameters built by promote_params.
 */
#include "davud/ui/edit_window/version_lanes.h"

#include <algorithm>
#include <limits>
#include <span>

#include <imgui.h>

#include "davud/kit/ui/ids.h"
#include "davud/kit/ui/kit.h"
#include "davud/time/saturating.h"
#include "davud/ui/app_core.h"
#include "davud/ui/docking/main_area.h"
#include "davud/ui/edit_window/clips.h"
#include "davud/ui/edit_window/ruler_ticks.h"
#include "davud/ui/edit_window/track_header.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/widgets/colours.h"
#include "davud/ui/widgets/region.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::edit_window::tracks {

namespace {

using davud_model::session::Session;
using davud_model::track::Track;
using davud_model::ids::TrackId;

ImVec2 at(float x, float y) { return ImVec2(x, y); }

// The end is exclusive. The saturating sum stops at the limit of the type, so a very late clip
// does not wrap round to a negative end.
std::int64_t end_of(const davud_model::clip::Clip& clip) { return davud_time::sat_add(clip.start, clip.length); }

bool snapping(const Session& session) {
  using davud_model::session::EditMode;
  const auto mode = session.edit.edit_mode;
  // Either grid mode snaps by itself; in the other modes the separate flag decides.
  return mode == EditMode::Grid || mode == EditMode::GridRelative || session.edit.flag("edit.snap_to_grid");
}

void promote(AppCore& core, TrackId track, std::size_t clipset, std::int64_t start, std::int64_t end) {
  (void)core.run("track.clipset_promote", promote_params(core.engine.session(), track, clipset, start, end));
}

}  // namespace

std::vector<std::pair<std::size_t, layout::Rect>> version_lanes(const davud_model::track::Track& track,
                                                                const layout::Rect& main_lane) {
  std::vector<std::pair<std::size_t, layout::Rect>> out;
  // The lanes exist only while the track shows its clipsets; in other views the empty list makes
  // clipset_lanes return at once.
  if (track.view != "clipsets") return out;
  float y = main_lane.bottom;
  for (std::size_t i = 0; i < track.clipsets.size(); ++i) {
    // The active clipset is skipped without using up height, but the others keep their real index.
    // With three clipsets and number 1 active, the lanes carry 0 and 2 and lie directly below each
    // other.
    if (i == track.active_clipset) continue;
    out.emplace_back(i, layout::Rect{main_lane.left, y, main_lane.right, y + layout::kClipsetLaneHeight});
    y += layout::kClipsetLaneHeight;
  }
  return out;
}

std::int64_t swipe_position(const davud_model::session::Session& session, const layout::Rect& timeline, float x) {
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
  // not allow, should the timeline have no width.
  const float kept = std::clamp(x, timeline.left, std::max(timeline.left, timeline.right));
  // Positions before the start of the session are raised to 0, ahead of any snapping.
  const std::int64_t p = std::max<std::int64_t>(rulers::position_at(session.edit.zoom, timeline.left, kept), 0);
  if (!snapping(session)) return p;
  return session.snap_to_grid_excluding(p, std::span<const davud_model::ClipId>());
}

std::optional<std::pair<std::int64_t, std::int64_t>> click_promotion(const davud_model::session::Session& session,
                                                                     const davud_model::track::Track& track,
                                                                     std::size_t clipset, std::int64_t c) {
  const auto& selection = session.edit.selection;
  // A selection around the click wins over the clips. Its end is exclusive: with a selection from
  // 100 to 200, a click at 199 takes it, while one at 200 goes on to the clips. An empty selection
  // never matches.
  if (selection.start < selection.end && selection.start <= c && c < selection.end) {
    return std::pair{selection.start, selection.end};
  }
  // Checked only here, because the selection above is returned without looking into the clipset.
  if (clipset >= track.clipsets.size()) return std::nullopt;
  for (const auto& clip : track.clipsets[clipset].clips) {
    const std::int64_t end = end_of(clip);
    // The first clip in list order that covers the position is taken. Where one clip ends exactly
    // as the next begins, the click belongs to the next.
    if (clip.start <= c && c < end) return std::pair{clip.start, end};
  }
  return std::nullopt;
}

nlohmann::ordered_json promote_params(const davud_model::session::Session& session, davud_model::TrackId track,
                                      std::size_t clipset, std::int64_t start, std::int64_t end) {
  const auto& picked = session.edit.selected_tracks;
  nlohmann::ordered_json ids = nlohmann::ordered_json::array();
  // When the track is part of the selection, all selected tracks go into the command; otherwise
  // just this one does.
  if (std::find(picked.begin(), picked.end(), track) != picked.end()) {
    for (const auto id : picked) ids.push_back(id.value);
  } else {
    ids.push_back(track.value);
  }
  return {{"tracks", std::move(ids)},
          {"clipset", static_cast<std::uint64_t>(clipset)},
          {"start", start},
          {"end", end},
          {"crossfade_ms", kPromoteCrossfadeMs}};
}

void clipset_lanes(AppCore& core, const davud_model::track::Track& track, const layout::Rect& row,
                   const layout::Rect& timeline) {
  const auto lanes = version_lanes(track, layout::lane_rect(track, row, timeline));
  if (lanes.empty()) return;
  widgets::Kit& kit = docking::kit_context(core);
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const auto& zoom = core.engine.session().edit.zoom;
  for (const auto& [index, lane] : lanes) {
    // The lane and its clips are painted with the track's lanes; the name and the swipe are here.
    widgets::draw_text(painter, widgets::Family::Proportional, 10.5F, row.left + 16.0F, (lane.top + lane.bottom) / 2.0F,
                       widgets::Anchor::LeftCenter,
                       widgets::themed(widgets::opaque(68, 70, 76), widgets::opaque(138, 144, 158)),
                       track.clipsets[index].name);

    const auto region = widgets::region_id();
    const auto id = davud_kit::ui::derive(region, "pl_lane", track.id.value, index);
    // Track and clipset index are both part of the two keys, so each lane has its own identity and
    // its own swipe start.
    const auto anchor_key = davud_kit::ui::derive(region, "take_swipe", track.id.value, index);
    const auto response =
        widgets::sense(kit, header::as_kit(lane), id, davud_kit::ui::Sense::clicks_and_drags());
    const auto pointer = davud_kit::ui::pointer();
    // Stays empty when there is no pointer position; the swipe code below then neither paints nor
    // promotes.
    std::optional<std::int64_t> p;
    if (pointer) p = swipe_position(core.engine.session(), timeline, pointer->first);
    // The swipe begins where the button went down, not where the drag was first noticed.
    if (response.drag_started && response.press_origin) {
      // Stored as a position in time and not as an x, so the start stays on the same spot if the
      // zoom changes during the swipe.
      kit.memory().insert(anchor_key, swipe_position(core.engine.session(), timeline, response.press_origin->first));
    }
    // Read after the insert, so a swipe can be painted in the very pass in which it starts.
    const auto a = kit.memory().get<std::int64_t>(anchor_key);
    if (response.dragged && a && p) {
      // Sorting the two ends lets a swipe run to the left as well as to the right.
      const float x0 = rulers::x_of(zoom, timeline.left, std::min(*a, *p));
      const float x1 = rulers::x_of(zoom, timeline.left, std::max(*a, *p));
      const widgets::Rgba accent = widgets::themed(widgets::opaque(62, 116, 180), widgets::opaque(120, 126, 255));
      painter.AddRectFilled(at(x0, lane.top), at(x1, lane.bottom), widgets::packed(widgets::times(accent, 0.35F)), 2.0F);
      painter.AddRect(at(x0, lane.top), at(x1, lane.bottom), widgets::packed(accent), 2.0F);
    }
    if (response.drag_stopped) {
      // The stored start is dropped however the swipe ends; a still holds its value for the next
      // line. If both ends snap to the same position, the range is empty and nothing is promoted.
      kit.memory().remove<std::int64_t>(anchor_key);
      if (a && p && *a != *p) promote(core, track.id, index, std::min(*a, *p), std::max(*a, *p));
    } else if (response.clicked && pointer) {
      // A click uses the plain position without snapping, since a snapped one could land in the
      // neighbouring clip.
      const std::int64_t c = rulers::position_at(zoom, timeline.left, pointer->first);
      if (const auto span = click_promotion(core.engine.session(), track, index, c)) {
        promote(core, track.id, index, span->first, span->second);
      }
    }
    widgets::tooltip(response,
                     i18n::tr("Swipe along a take to let that stretch into the track; click a take to let all of it in"));
  }
}

}  // namespace davud_ui::edit_window::tracks
