/*
 * Paints one track lane from back to front: background, grid, clips, time selection, the other
 * versions, a take being recorded, video, the silence preview and automation. paint_lane gathers
 * the session, the pointer and the held gesture into one ClipPaint, which the clip drawing helpers
 * share. gesture_paint turns the gesture into preview values, visible_clips picks and orders what
 * shows, and selection_band gives the highlighted stretch. The grid lines are built once and
 * shared by the lanes of a frame, and all drawing happens between one push and one pop of the clip
 * rectangle.
 */
#include "davud/ui/edit_window/lane_paint.h"
#include "davud/ui/edit_window/drag_drive.h"
#include "davud/ui/edit_window/version_lanes.h"

#include <algorithm>
#include <variant>

#include <imgui.h>

#include "davud/engine/io/record.h"
#include "davud/kit/ui/ids.h"
#include "davud/ui/dialogs/silence_lanes.h"
#include "davud/ui/edit_window/automation.h"
#include "davud/ui/edit_window/coarse_clips.h"
#include "davud/ui/edit_window/frame.h"
#include "davud/ui/edit_window/retime_marks.h"
#include "davud/ui/edit_window/ruler_ticks.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/video_track/lane.h"

namespace davud_ui::edit_window::lanes {

using davud_model::clip::Clip;
using layout::Rect;

namespace {

// The bar and grid lines of one frame, shared by every lane drawn in it.
struct FrameGrid {
  // ImGui's frame count does not go below zero, so a fresh value matches no frame.
  int frame = -1;
  std::uint64_t revision = 0;
  Rect timeline;
  davud_model::session::ZoomState zoom;
  std::shared_ptr<const clips::GridLines> lines;
};

std::shared_ptr<const clips::GridLines> grid_for_frame(AppCore& core, const davud_model::session::Session& session,
                                                       const Rect& timeline) {
  // Derived from 0 and not from a lane's id, which is what lets all lanes find the same entry.
  const davud_kit::ui::Id key = davud_kit::ui::derive(0, "lane_grid_lines");
  auto& memory = id_memory(core);
  const int frame = ImGui::GetFrameCount();
  const std::uint64_t revision = core.engine.revision();
  // The kept lines serve only if frame, revision, timeline and zoom all agree; an edit or zoom
  // within the frame therefore builds them anew.
  if (auto kept = memory.get<FrameGrid>(key); kept && kept->frame == frame && kept->revision == revision &&
                                              kept->timeline == timeline && kept->zoom == session.edit.zoom) {
    return kept->lines;
  }
  // Shared ownership keeps the lines alive for a lane still drawing with them after another call
  // has replaced the entry.
  auto lines = std::make_shared<const clips::GridLines>(clips::GridLines::build(session, timeline));
  memory.insert(key, FrameGrid{frame, revision, timeline, session.edit.zoom, lines});
  return lines;
}

// Rectangles that do not meet give a reversed one: spans 0 to 100 and 150 to 200 yield left 150
// and right 100. paint_lane asks has_area before it fills a lane with the result.
Rect intersect(const Rect& a, const Rect& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

ImVec2 at(float x, float y) { return {x, y}; }

// The clips of one lane with the context shared by all of them.
void paint_clips(const clips::ClipPaint& context, const davud_model::CowList<Clip>& set, bool in_order,
                 bool automation_shown) {
  const auto shown = visible_clips(*context.session, set, context.timeline, in_order);
  // A piece is either a single clip or a coarse block; the variant holds a pointer to the clip,
  // hence the double dereference below.
  for (const clips::LanePiece& piece : clips::lane_pieces(context, shown, automation_shown)) {
    if (const auto* clip = std::get_if<const Clip*>(&piece)) {
      clips::draw_clip(context, **clip, automation_shown);
    } else {
      clips::draw_block(context, std::get<clips::CoarseBlock>(piece));
    }
  }
}

}  // namespace

// Translates the held gesture into what the painter previews. A gesture with no branch here, or
// none at all, leaves the defaults, so the lane is painted plainly.
GesturePaint gesture_paint(const std::optional<Gesture>& gesture) {
  GesturePaint paint;
  if (!gesture) return paint;
  std::visit(
      [&paint](const auto& g) {
        using G = std::decay_t<decltype(g)>;
        if constexpr (std::is_same_v<G, gesture::RangeSelect>) {
          paint.selection_drag = true;
        } else if constexpr (std::is_same_v<G, gesture::TrimStart> || std::is_same_v<G, gesture::TrimEnd>) {
          // Both trim gestures share one preview, and the last value tells which end is being
          // moved.
          paint.trim = clips::TrimPreview{g.clip, g.mates, g.edge, std::is_same_v<G, gesture::TrimStart>};
          paint.trimmed_clip = g.clip;
        } else if constexpr (std::is_same_v<G, gesture::FadeLength>) {
          paint.fade = clips::FadeDrag{g.clip, g.at, g.fade_in};
        } else if constexpr (std::is_same_v<G, gesture::FadeCurve>) {
          paint.fade = clips::FadeBend{g.clip, g.curvature, g.fade_in};
        } else if constexpr (std::is_same_v<G, gesture::CrossfadeCentre>) {
          paint.fade = clips::CrossfadeBend{g.clip, g.other, g.in_curvature, g.out_curvature};
        }
      },
      *gesture);
  return paint;
}

// Gives the stretch to highlight, or nothing for an empty range, an unselected track or a range
// out of view. With the timeline over 200 to 1000 and a selection over 150 to 600, xs stays 150
// while left becomes 200; the fill uses left and right, the edge lines xs and xe.
std::optional<SelectionBand> selection_band(const davud_model::session::Session& session, davud_model::TrackId track,
                                            const Rect& timeline, bool selection_drag) {
  const auto& edit = session.edit;
  const auto& selection = edit.selection;
  if (!(selection.start < selection.end)) return std::nullopt;
  if (std::find(edit.selected_tracks.begin(), edit.selected_tracks.end(), track) == edit.selected_tracks.end()) {
    return std::nullopt;
  }
  // Selected clips hide the band, except while a range is being dragged, when the drag has to be
  // seen.
  if (!edit.selected_clips.empty() && !selection_drag) return std::nullopt;
  SelectionBand band;
  band.xs = rulers::x_of(edit.zoom, timeline.left, selection.start);
  band.xe = rulers::x_of(edit.zoom, timeline.left, selection.end);
  band.left = std::max(band.xs, timeline.left);
  band.right = std::min(band.xe, timeline.right);
  if (!(band.right > band.left)) return std::nullopt;
  return band;
}

// Clips with equal starts count as in order, and so does an empty list.
bool in_start_order(const davud_model::CowList<Clip>& clips) {
  return std::is_sorted(clips.begin(), clips.end(), [](const Clip& a, const Clip& b) { return a.start < b.start; });
}

// Returns pointers into the given list, so they hold only as long as that list is unchanged.
std::vector<const Clip*> visible_clips(const davud_model::session::Session& session,
                                       const davud_model::CowList<Clip>& clips, const Rect& timeline, bool in_order) {
  const auto& zoom = session.edit.zoom;
  std::vector<const Clip*> shown;
  for (const Clip& clip : clips) {
    const float x0 = rulers::x_of(zoom, timeline.left, clip.start);
    // Stopping early is right only for a list in start order; in any other, a later clip may start
    // further left and still be visible.
    if (in_order && x0 > timeline.right) break;
    // A clip shorter than a point is still drawn one point wide.
    const float x1 = std::max(rulers::x_of(zoom, timeline.left, clip.end()), x0 + 1.0F);
    if (x1 < timeline.left || x0 > timeline.right) continue;
    shown.push_back(&clip);
  }
  // Drawn from the lowest layer up, so that the clip heard where clips
  // overlap is the one drawn on top (of equal layers, the later in the list).
  std::stable_sort(shown.begin(), shown.end(), [](const Clip* a, const Clip* b) { return a->layer < b->layer; });
  return shown;
}

namespace {

// The time selection over the lane's clips: in the plain look (a vivid
// track's selected stretch shows as the plain one would), under a fill, and
// between two edge lines.
void time_selection(ImDrawList& painter, const clips::ClipPaint& context, const SelectionBand& selected,
                    const davud_model::track::Track& track, bool automation_shown, const clips::GridLines& grid) {
  const Rect& lane = context.lane;
  const Rect band{selected.left, lane.top, selected.right, lane.bottom};
  if (theme::VIVID_LOOK) {
    // Takes the present look before the next line changes it, so the two lines must not change
    // places.
    const theme::LookHeld restore(theme::VIVID_LOOK);
    theme::VIVID_LOOK = false;
    painter.PushClipRect(at(band.left, band.top), at(band.right, band.bottom), true);
    // The clips are already painted in the vivid look, so background and grid cover them inside
    // the band before they are painted again.
    painter.AddRectFilled(at(band.left, band.top), at(band.right, band.bottom), widgets::packed(lane_background()));
    grid.draw(painter, lane);
    paint_clips(context, track.clips(), context.clips_in_order, automation_shown);
    painter.PopClipRect();
  }
  const widgets::Rgba fill = widgets::themed({0, 70, 34, 84}, {14, 86, 50, 46});
  painter.AddRectFilled(at(band.left, band.top), at(band.right, band.bottom),
                        widgets::packed(automation_shown ? widgets::times(fill, 0.3F) : fill));
  const ImU32 edge = widgets::packed(widgets::themed(widgets::opaque(0, 150, 84), widgets::opaque(52, 255, 140)));
  const Rect& timeline = context.timeline;
  for (const float x : {selected.xs, selected.xe}) {
    // An edge outside the timeline gets no line, so a selection running out of view does not seem
    // to end at the border.
    if (x < timeline.left || x > timeline.right) continue;
    // The half point centres a line one point wide: at 100 it runs along 100.5 and covers 100 to
    // 101.
    painter.AddLine(at(x + 0.5F, lane.top), at(x + 0.5F, lane.bottom), edge, 1.0F);
  }
}

}  // namespace

void show_remove_silence(const Host& host, std::vector<clips::TrackSilence> preview) {
  dialogs::silence_lanes::show(host.core(), std::move(preview));
}

void hide_remove_silence(AppCore& core) { dialogs::silence_lanes::hide(core); }

std::shared_ptr<const std::vector<clips::TrackSilence>> remove_silence_shown(const Host& host) {
  return dialogs::silence_lanes::shown(host.core());
}

widgets::Rgba lane_background() { return widgets::themed(widgets::opaque(210, 212, 216), widgets::opaque(17, 18, 22)); }

void paint_lane(const Host& host, ImDrawList& painter, const davud_model::track::Track& track, const Rect& row,
                const Rect& timeline, const LaneInput& input) {
  const auto& session = host.core().engine.session();
  const Rect lane = layout::lane_rect(track, row, timeline);
  const Rect shown = intersect(lane, timeline);
  if (!shown.has_area()) return;
  // Read in place: a re-time drag holds a whole map, too much to copy for every lane.
  static const std::optional<Gesture> kNoGesture;
  const std::optional<Gesture>& slot = input.gesture != nullptr ? *input.gesture : kNoGesture;
  const GesturePaint gesture = gesture_paint(slot);
  const ImGuiIO& io = ImGui::GetIO();
  const auto grid = grid_for_frame(host.core(), session, timeline);

  clips::ClipPaint context;
  context.painter = &painter;
  context.session = &session;
  context.track = &track;
  context.timeline = timeline;
  context.selection_drag = gesture.selection_drag;
  context.trim = gesture.trim;
  context.fade_gesture = gesture.fade;
  context.picked_fade = input.picked_fade;
  // Without a valid mouse position hover stays unset, so no clip is taken to be under the pointer.
  if (ImGui::IsMousePosValid(&io.MousePos)) context.hover = scroll::Point{io.MousePos.x, io.MousePos.y};
  context.alt = io.KeyAlt;
  context.pixels_per_point = io.DisplayFramebufferScale.x;
  // The held pair of a re-time drag is worked out here, once a frame, for the lane that holds its clip.
  const retime::RetimeFrame retime_view = retime::retime_frame(slot, host.gestures.retime_pick, track);
  // The context keeps only the address, so retime_view must outlive every call that paints with
  // this context or a copy of it.
  context.retime = &retime_view;

  // Everything of the lane stays inside its visible part.
  const Rect band = intersect({timeline.left, lane.top, timeline.right, row.bottom}, timeline);
  painter.PushClipRect(at(band.left, band.top), at(band.right, band.bottom), true);

  painter.AddRectFilled(at(shown.left, shown.top), at(shown.right, shown.bottom), widgets::packed(lane_background()));
  grid->draw(painter, shown);
  // Drawn before the clips, so that they cover the ghost where the two overlap.
  clips::draw_trim_ghost(painter, session, track, timeline, shown, gesture.trimmed_clip, context.pixels_per_point);

  // The track's view is kept as text; automation is shown when that text parses as an automation
  // parameter.
  const bool automation_shown = davud_model::automation::AutoParam::parse(track.view).has_value();
  context.lane = shown;
  context.clips_in_order = in_start_order(track.clips());
  paint_clips(context, track.clips(), context.clips_in_order, automation_shown);
  if (const auto selected = selection_band(session, track.id, timeline, gesture.selection_drag)) {
    time_selection(painter, context, *selected, track, automation_shown, *grid);
  }

  // The other versions, each in a lane of its own below; "in order" still
  // tells of the active set.
  for (const auto& [set, set_lane] : tracks::version_lanes(track, lane)) {
    const Rect part = intersect(set_lane, timeline);
    if (!part.has_area()) continue;
    painter.AddRectFilled(at(part.left, part.top), at(part.right, part.bottom), widgets::packed(lane_background()));
    grid->draw(painter, part);
    // A copy, so that the changes made for this version do not reach the next one. The trim
    // preview belongs to the active clips and is dropped here.
    clips::ClipPaint set_context = context;
    set_context.lane = part;
    set_context.trim.reset();
    paint_clips(set_context, track.clipsets[set].clips, in_start_order(track.clipsets[set].clips), false);
  }

  // The audio side records takes when it can; it then tells what each track's take holds so far.
  LiveTakes* live_takes = input.live != nullptr ? input.live : dynamic_cast<LiveTakes*>(host.core().player.get());
  if (live_takes != nullptr) {
    if (auto take = live_takes->live(track.id); take && take->channels != nullptr) {
      const auto& plan = host.autosave.recording_plan;
      // Without a recording plan there is no pass and the lead is 0.
      const clips::LiveInput live{take->channels, take->recorder_rate, host.live.record_start, host.live.punch,
                                  plan ? plan->pass : std::nullopt, plan ? plan->lead : 0};
      clips::draw_live_take(painter, session, track, timeline, shown, live, context.pixels_per_point);
    }
  }

  video_track::draw_lane(host.video, painter, session, track, timeline.left, lane);

  if (const auto preview = remove_silence_shown(host)) {
    // The preview covers several tracks, so the part of this one is picked out by its id.
    clips::draw_remove_silence(painter, session, timeline, shown, clips::silence_of(*preview, track.id));
  }

  if (const auto param = automation::shown_automation(track)) {
    // The value mapping runs over the whole lane; the painter keeps it to what shows.
    automation::draw_automation(painter, session, track, *param, timeline.left, lane);
    automation::draw_selected_points(painter, session, track, *param, timeline.left, lane);
    // The picked point is kept together with its parameter and is drawn only while that parameter
    // is the one shown.
    if (input.picked_point && input.picked_point->first == *param) {
      automation::draw_picked_point(painter, session, track, *param, input.picked_point->second, timeline.left, lane);
    }
  }
  // Matches the push above; a return added in between would leave the clip rectangle in force for
  // whatever is drawn next.
  painter.PopClipRect();
}

}  // namespace davud_ui::edit_window::lanes
