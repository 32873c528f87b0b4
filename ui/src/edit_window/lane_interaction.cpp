/*
 * Runs one frame of pointer handling for a track lane, and draws the cursor, split preview and
 * level fader that go with it. lane_interaction tries the targets in a fixed order, and a helper
 * that returns true ends the frame for that lane, so moving a step changes which target wins. Hits
 * are tested against a snapshot of the session, while values that change during a drag are read
 * from the live engine. The lanes share one gesture slot in the host; drive_gestures advances the
 * drag held there, and the clip level drag is driven from its own lane.
 */
#include "davud/ui/edit_window/lane_interaction.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <variant>

#include <fmt/format.h>
#include <imgui.h>

#include "davud/engine/edit/crossfade.h"
#include "davud/engine/edit/fades.h"
#include "davud/kit/ui/ids.h"
#include "davud/kit/ui/kit.h"
#include "davud/time/saturating.h"
#include "davud/ui/docking/main_area.h"
#include "davud/ui/edit_window/app_gesture_host.h"
#include "davud/ui/edit_window/automation.h"
#include "davud/ui/edit_window/drag_drive.h"
#include "davud/ui/edit_window/insertion.h"
#include "davud/ui/edit_window/lane_drops.h"
#include "davud/ui/edit_window/lane_input.h"
#include "davud/ui/edit_window/retime_lane.h"
#include "davud/ui/edit_window/seam_handles.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/widgets/levels.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::edit_window::input {

namespace {

using davud_model::session::Tool;
using davud_model::track::Track;
namespace kit = davud_kit::ui;

ImVec2 v(float x, float y) { return ImVec2(x, y); }

kit::Rect kit_rect(const Rect& r) { return {r.left, r.top, r.right, r.bottom}; }
Rect layout_rect(const kit::Rect& r) { return {r.left, r.top, r.right, r.bottom}; }

bool inside(const Rect& r, float x, float y) { return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom; }

// The values are passed by position, so their order must follow the LaneMods declaration; the Ctrl
// state is passed twice.
LaneMods frame_mods() {
  const ImGuiIO& io = ImGui::GetIO();
  return LaneMods{io.KeyAlt, io.KeyCtrl, io.KeyShift, io.KeySuper, io.KeyCtrl};
}

bool primary_click(const kit::Response& response) { return response.clicked; }

bool running(const Host& host) { return host.gestures.slot.has_value(); }

// The slot is checked for a value before the variant inside it is examined; an empty slot holds no
// gesture of any type.
template <class G>
bool slot_holds(const Host& host) {
  return host.gestures.slot && std::holds_alternative<G>(*host.gestures.slot);
}

// Step 8: the crossfade under the pointer, its body, edges or crossing
// point; true when the call ends here.
bool crossfade_hover(const Host& host, const Session& session, const Track& track, const Rect& lane,
                     const Rect& timeline, const kit::Response& response, float px, float py, std::int64_t at) {
  namespace algo = davud_engine::edit;
  const double spp = std::max(session.edit.zoom.samples_per_px, 0.01);
  // Five pixels of reach expressed in samples, at least 1. At 200 samples per pixel that is 1000
  // samples; zoomed in to 0.01 it would round to 0 without the lower limit.
  const std::int64_t tol = std::max<std::int64_t>(1, std::llround(5.0 * spp));
  std::optional<std::pair<davud_model::ClipId, algo::Crossfade>> found;
  for (const auto& clip : track.clips()) {
    const auto crossfade = algo::crossfade_of(session, clip.id);
    if (!crossfade) continue;
    // The first crossfade in clip order within reach is taken. The saturating sums keep the
    // comparison right for positions near the limits of the 64-bit range.
    if (davud_time::sat_sub(crossfade->start, tol) <= at && at <= davud_time::sat_add(crossfade->end, tol)) {
      found.emplace(clip.id, *crossfade);
      break;
    }
  }
  if (!found) return false;
  const auto& [clip_id, crossfade] = *found;
  const float x0 = x_at(session, timeline.left, crossfade.start);
  const float x1 = x_at(session, timeline.left, crossfade.end);
  const float w = x1 - x0;
  std::optional<std::uint8_t> part;
  bool centre = false;
  // The crossing handle belongs to the Smart tool and needs a crossfade at least 32 pixels wide;
  // on narrower ones the spot is left to the edges and body.
  if (session.edit.tool == Tool::Smart && w >= 32.0F) {
    if (const auto fades = algo::crossfade_fades(session, clip_id)) {
      const auto cross = algo::fades_cross(fades->fade_in, fades->fade_out);
      const float bottom = lane.bottom - 1.0F;
      const float top = lane.top + 1.0F + clip_name_height(session, lane.top, lane.bottom);
      const float x = x0 + w * cross.along;
      // Gain 0 lies at the bottom of the drawing area and gain 1 at its top, under the name strip.
      // With bottom 99, top 19 and a crossing gain of 0.5, the handle is centred at y 59.
      const float y = bottom - cross.gain * (bottom - top);
      if (std::abs(px - x) <= 11.0F && std::abs(py - y) <= 11.0F) {
        centre = true;
        if (response.drag_started) {
          host.gestures.start(gesture::CrossfadeCentre{clip_id, crossfade.other, cross.along, cross.gain,
                                                       fades->fade_in.curvature, fades->fade_out.curvature});
        }
      }
    }
  }
  if (centre) {
    // The body is caught in a strip along the bottom of the lane, 30 percent of its height but at
    // most 12 pixels: 9 in a lane 30 high, 12 in one 100 high. The space above stays free for
    // other targets.
    kit::set_cursor(kit::Cursor::Crosshair);
  } else if (x0 <= px && px <= x1 && py >= lane.bottom - std::min(12.0F, lane.height() * 0.3F)) {
    part = 0;
  } else {
    // The edge grips take a fifth of the width, between 5 and 12 pixels, but no more than a third,
    // so the two cannot overlap. A width of 100 gives 12; a width of 12 gives 4 rather than 5.
    const float e = std::min(std::clamp(w * 0.2F, 5.0F, 12.0F), w / 3.0F);
    if (px < x0 + e) {
      part = 1;
    } else if (px > x1 - e) {
      part = 2;
    } else {
      // The middle above the strip is not claimed, so the later steps still see the pointer there.
      return false;
    }
  }
  if (part) {
    ImGui::SetMouseCursor(*part == 0 ? ImGuiMouseCursor_Hand : ImGuiMouseCursor_ResizeEW);
    if (response.drag_started) {
      host.gestures.start(gesture::CrossfadeSlide{clip_id, at, at, *part});
      host.core().repaint_wanted = true;
    }
  }
  // A click is passed on to lane_click even though the crossfade owns the hover and the drag, so
  // selecting or placing the insertion point still works here.
  return !primary_click(response);
}

// Step 9: a fade's end mark under the pointer; true when the call ends here.
bool fade_mark(const Host& host, const Session& session, const Track& track, const Rect& lane, const Rect& timeline,
               const kit::Response& response, float px, float py, std::int64_t at) {
  if (!inside(lane, px, py)) return false;
  const auto mark = fade_mark_at(track, session, timeline.left, 8.0F, px);
  if (!mark) return false;
  const auto found = session.find_clip(mark->clip);
  if (!found) return false;
  const auto& clip = *found->clip;
  // The level icon may lie over a fade mark. Giving way here lets lane_hits find the level handle.
  if (const auto icon = clip_level_icon(session, timeline.left, lane, clip); icon && inside(*icon, px, py)) {
    return false;
  }
  if (session.edit.tool == Tool::Smart) {
    const auto clips = lane_clips(track);
    // With the Smart tool, fade handles are also left to lane_hits, whose gesture records that the
    // drag began on a handle. The gesture started below passes false for that.
    if (fade_mark_handle(session, timeline.left, lane, clips, px, py)) return false;
  }
  ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
  if (response.drag_started) {
    if (clip.length < 1) {
      host.gestures.slot.reset();
    } else {
      const std::int64_t end = clip.end();
      // The same bounds as in start_gesture, which hold just for a clip of at least one sample;
      // hence the length check before it.
      const std::int64_t pos = mark->fade_in ? std::clamp(at, davud_time::sat_add(clip.start, 1), end)
                                             : std::clamp(at, clip.start, end - 1);
      host.gestures.start(gesture::FadeLength{clip.id, track.id, pos, mark->fade_in, false});
    }
  }
  return !primary_click(response);
}

// Step 10: a click inside a fade picks it for the Delete key; true when the
// call ends here.
bool fade_region_pick(const Host& host, const Session& session, const Track& track, const Rect& lane,
                      const Rect& timeline, const kit::Response& response, float px, float py, std::int64_t at) {
  const Tool tool = session.edit.tool;
  if (tool != Tool::Selector && tool != Tool::HandTool && tool != Tool::Smart) return false;
  if (frame_mods().any() || !inside(lane, px, py)) return false;
  std::optional<PickedFade> hit;
  const davud_model::clip::Clip* hit_clip = nullptr;
  // The first pass looks at fade-ins and the second at fade-outs, over all clips. Where the two
  // overlap, the fade-in is picked.
  for (int pass = 0; pass < 2 && !hit; ++pass) {
    for (const auto& clip : track.clips()) {
      if (!std::holds_alternative<davud_model::clip::AudioContent>(clip.content) || clip.length < 1) continue;
      const bool in = pass == 0;
      const auto& fade = in ? clip.fade_in : clip.fade_out;
      if (fade.len < 1) continue;
      // A fade may be stored longer than its clip. With a 300 sample clip and a fade of 500, just
      // those 300 samples count, so the region stays inside the clip.
      const std::int64_t len = std::min(clip.length, fade.len);
      const bool covered = in ? clip.start <= at && at < davud_time::sat_add(clip.start, len)
                              : davud_time::sat_sub(clip.end(), len) <= at && at < clip.end();
      if (covered) {
        hit = PickedFade{clip.id, in};
        hit_clip = &clip;
        break;
      }
    }
  }
  if (!hit) {
    // A click away from the fades drops the earlier pick but is not consumed, so it still acts on
    // the lane. Clicks with a modifier, or with a tool other than the three above, return earlier
    // and leave the pick as it is.
    if (primary_click(response)) host.gestures.picked_fade.reset();
    return false;
  }
  // Drags are let through, so a range, move or fade drag can begin inside a fade body.
  if (response.drag_started || response.dragged || response.drag_stopped) return false;
  if (tool == Tool::Smart && (fade_handle_at(session, timeline.left, lane, *hit_clip, px, py) ||
                              fade_curve_handle_at(session, timeline.left, lane, *hit_clip, px, py))) {
    return false;
  }
  ImGui::SetMouseCursor(ImGuiMouseCursor_Arrow);
  if (primary_click(response)) host.gestures.picked_fade = hit;
  // Also true for a mere hover, so over a fade body the frame stops before lane_hits, and a press
  // there does not place the insertion point.
  return true;
}

// Takes the code from effective_kind. Zoom, scrub and split share the arrow; for split, the line
// from split_preview shows the target.
ImGuiMouseCursor kind_cursor(std::uint8_t kind) {
  switch (kind) {
    case 1:
      return ImGuiMouseCursor_ResizeEW;
    case 2:
      return ImGuiMouseCursor_TextInput;
    case 3:
      return ImGuiMouseCursor_Hand;
    case 5:
      return kit::crosshair_cursor();
    default:
      return ImGuiMouseCursor_Arrow;
  }
}

// Step 12: the cursor over the lane.
void lane_cursor(const LaneCtx& ctx, const LaneHits& hits, const kit::Response& response) {
  // A dragged breakpoint keeps its cursor after the pointer has left the lane; otherwise a lane
  // that is not hovered leaves the cursor alone.
  if (!response.hovered && !(response.dragged && hits.breakpoint)) return;
  ImGuiMouseCursor cursor = kind_cursor(hits.kind);
  // Later assignments override earlier ones, so a fade handle or fade zone wins over the vertical
  // arrow of the curve, level and line targets.
  if (hits.breakpoint) cursor = ImGuiMouseCursor_Hand;
  if (hits.fade_curve || hits.level_clip || hits.line) cursor = ImGuiMouseCursor_ResizeNS;
  if (hits.fade_handle) cursor = ImGuiMouseCursor_ResizeEW;
  if (!hits.fade_handle && ctx.tool == Tool::Smart && (hits.zone == ClipZone::FadeIn || hits.zone == ClipZone::FadeOut)) {
    cursor = ImGuiMouseCursor_ResizeEW;
  }
  ImGui::SetMouseCursor(cursor);
}

// The clip level fader beside the pointer while its drag runs.
void paint_level_fader(const gesture::ClipLevel& g) {
  const bool light = theme::is_light();
  // The foreground list is drawn over the windows, so the panel may reach beyond its lane. The
  // clip rectangle pushed here must be popped at the end, as the list is shared.
  ImDrawList& painter = *ImGui::GetForegroundDrawList();
  const auto content = kit::screen_content_rect();
  painter.PushClipRect(v(content.left, content.top), v(content.right, content.bottom), true);
  const float x = g.x;
  const float bottom = g.bottom;
  const float panel_top = bottom - 226.0F;
  painter.AddRectFilled(v(x - 24.0F, panel_top), v(x + 24.0F, bottom + 8.0F), widgets::packed(widgets::opaque(38, 38, 40)),
                        3.0F);
  painter.AddRect(v(x - 24.0F, panel_top), v(x + 24.0F, bottom + 8.0F), widgets::packed(widgets::opaque(10, 10, 10)), 3.0F,
                  1.0F);
  painter.AddRectFilled(v(x - 2.0F, bottom - 200.0F), v(x + 2.0F, bottom),
                        widgets::packed(light ? widgets::opaque(120, 123, 129) : widgets::opaque(6, 7, 9)), 2.0F);
  painter.AddLine(v(x - 10.0F, bottom - 125.0F), v(x - 4.0F, bottom - 125.0F),
                  widgets::packed(widgets::opaque(150, 150, 150)), 1.0F);
  // The 200 pixel travel must match the one in drive_clip_level and start_gesture, or the knob
  // would drift from the pointer. At pos 0.5 it sits 100 pixels above the bottom.
  const float knob = bottom - 200.0F * g.pos;
  painter.AddRectFilled(v(x - 11.0F, knob - 4.5F), v(x + 11.0F, knob + 4.5F), widgets::packed(widgets::opaque(210, 210, 210)),
                        2.0F);
  painter.AddRect(v(x - 11.0F, knob - 4.5F), v(x + 11.0F, knob + 4.5F), widgets::packed(widgets::opaque(20, 20, 20)), 2.0F,
                  1.0F);
  const float gain = widgets::clip_level_from_pos(g.pos);
  widgets::draw_text(painter, widgets::Family::Proportional, 10.5F, x, panel_top + 12.0F, widgets::Anchor::Center,
                     light ? widgets::opaque(18, 108, 40) : widgets::opaque(232, 236, 248), fmt::format("{:+.1f}", gain));
  painter.PopClipRect();
}

// Step 13: where a Split click would cut.
void split_preview(const LaneCtx& ctx, const LaneHits& hits, const kit::Response& response) {
  if (hits.kind != 7 || ctx.view || !response.hovered || !hits.under) return;
  // Uses the same function as the click in lane_click, so the line stands where the cut will be
  // made; no line appears where a click would cut nothing.
  const auto p = split_position(*ctx.session, *hits.under, ctx.at);
  if (!p) return;
  const float x = x_at(*ctx.session, ctx.timeline.left, *p);
  ImGui::GetWindowDrawList()->AddLine(v(x, ctx.lane.top), v(x, ctx.lane.bottom),
                                      widgets::packed(widgets::opaque(255, 255, 255)), 1.0F);
}

// Carries out the result of lane_double_click by setting application state. The audio editor is
// given a clip id, whereas the MIDI and video cases just switch a flag on.
void apply_opens(AppCore& core, Opens opens, const LaneHits& hits) {
  switch (opens) {
    case Opens::MidiEditor:
      core.state.show_midi_editor = true;
      break;
    case Opens::AudioEditor:
      if (hits.under) core.state.audio_editor_clip = hits.under->id.value;
      break;
    case Opens::Video:
      core.state.show_video = true;
      break;
    case Opens::Nothing:
      break;
  }
}

}  // namespace

// Not tied to a lane: it works on whatever gesture the slot holds, using the layout of the whole
// edit area. The re-time pick is checked against the current session before the drag is advanced.
void drive_gestures(const Host& host) {
  AppGestureHost gesture_host(host);
  retime::keep_pick_true(host.gestures.retime_pick, host.gestures.slot, *host.core().engine.snapshot());
  drag::drive_drag(gesture_host, host.gestures, host.edit_layout,
                   drag::pointer_state(ImGui::GetIO(), ImGui::GetTime()));
}

void lane_interaction(const Host& host, const davud_model::track::Track& row_track, const layout::Rect& lane,
                      const layout::Rect& timeline) {
  // The frame's own snapshot: commands below replace the engine's session.
  const davud_engine::Snapshot snapshot = host.core().engine.snapshot();
  const Session& session = *snapshot;
  // Looks the track up again by id, so everything below refers to the snapshot; nothing else of
  // row_track is read. A track that has gone from the session ends the frame here.
  const Track* found = session.track(row_track.id);
  if (found == nullptr) return;
  const Track& track = *found;
  AppGestureHost gesture_host(host);

  // 1. The lane's response.
  auto& context = docking::kit_context(host.core());
  const kit::Id area = ImGui::GetID("edit_lanes");
  const bool clip_lane = !davud_model::automation::AutoParam::parse(track.view);
  const bool retime_tool = davud_model::session::is_retime(session.edit.tool);
  // 4 and 5. Seam crossfade handles and time-compress edges, made before the
  // lane itself so that the toolkit gives them the pointer over it.
  if (clip_lane && !retime_tool) {
    // When either call claims the pointer, the lane makes no response of its own this frame, so
    // its menu, drops and clicks are skipped as well.
    if (seam_handles(host.core(), area, track, lane, timeline)) return;
    if (time_compress_edges(host.core(), area, track, lane, timeline)) return;
  }
  // The track id is part of the widget id, which keeps the lanes apart and lets a drag stay with
  // its track if the rows change order.
  const kit::Id id = kit::derive(area, "lane", track.id.value);
  const kit::Response response = kit::interact(context, kit_rect(lane), id, kit::Sense::clicks_and_drags());
  // 2. The lane's menu and what is dropped on it.
  lane_menu_and_drops(host, id, track, lane, response, timeline.left);

  // 3. The re-time tools have a lane of their own.
  if (retime_tool) return retime::lane(host, track, lane, timeline, response);

  // 7. The pointer: the press origin on the frame a drag starts.
  const ImGuiIO& io = ImGui::GetIO();
  // Release and click frames are let through even without a hover, since the code below must still
  // see the end of a press.
  if (!ImGui::IsMousePosValid(&io.MousePos) || (!response.held && !response.hovered && !response.drag_stopped &&
                                                 !response.clicked)) {
    return;
  }
  float px = io.MousePos.x;
  float py = io.MousePos.y;
  // A drag is recognised once the pointer has moved, so by then it may have left a small handle.
  // Testing at the press origin finds what was actually pressed; later frames use the current
  // position.
  if (response.drag_started && response.press_origin) {
    px = response.press_origin->first;
    py = response.press_origin->second;
  }
  const std::int64_t at = sample_at(session, timeline.left, px);
  // During either crossfade drag the lane does nothing further, so it cannot change the cursor or
  // start another gesture over it.
  if (slot_holds<gesture::CrossfadeSlide>(host) || slot_holds<gesture::CrossfadeCentre>(host)) return;

  const Tool tool = session.edit.tool;
  const LaneMods mods = frame_mods();

  // 8 and 9. Crossfades and fade marks.
  if (!running(host) && clip_lane && !mods.alt && (response.hovered || response.drag_started) &&
      (tool == Tool::Trim || tool == Tool::Selector || tool == Tool::HandTool || tool == Tool::Smart)) {
    // Crossfades come before fade marks, because the fades that form a crossfade have end marks in
    // the same area. Alt skips both steps, leaving the pointer to lane_hits and its Alt targets.
    if (crossfade_hover(host, session, track, lane, timeline, response, px, py, at)) return;
    if (fade_mark(host, session, track, lane, timeline, response, px, py, at)) return;
  }
  // 10. Picking a fade.
  if (clip_lane && fade_region_pick(host, session, track, lane, timeline, response, px, py, at)) return;

  // 11. The context and the hits.
  const LaneCtx ctx = lane_ctx(session, track, lane, timeline, px, py, mods);
  const LaneHits hits = lane_hits(ctx);
  // 12 and 13.
  lane_cursor(ctx, hits, response);
  split_preview(ctx, hits, response);

  // 14. The Selector places the insertion point on the press.
  const bool on_press = places_on_press(hits);
  // held stays true for the whole press, while IsMouseClicked is true just on its first frame;
  // together they place the insertion point once per press.
  if (on_press && response.held && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
    place_insertion(gesture_host, track.id, at, mods.shift);
  }

  // 15. Drag start, and the clip level drag with its fader.
  if (response.drag_started) {
    if (start_gesture(gesture_host, host.gestures, ctx, hits, layout_rect(kit::screen_content_rect()))) {
      host.core().repaint_wanted = true;
    }
  }
  if (response.dragged && host.gestures.slot) {
    // Each lane runs this code, so the track check leaves the gesture to the lane it began on.
    // drive_clip_level would otherwise run for a lane that does not own it.
    if (auto* level = std::get_if<gesture::ClipLevel>(&*host.gestures.slot); level && level->track == track.id) {
      // Takes the pointer's own y rather than py, which is still the press origin on the frame the
      // drag starts. The fader is painted afterwards and so shows this frame's position.
      drive_clip_level(gesture_host, *level, io.MousePos.y, mods.ctrl || mods.command);
      ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
      paint_level_fader(*level);
    }
  }

  // A dragged breakpoint shows its value at the pointer.
  if (response.dragged && host.gestures.slot) {
    if (const auto* move = std::get_if<gesture::PointMove>(&*host.gestures.slot); move && move->track == track.id) {
      // The snapshot still has the values from the start of the frame, so the point is read from
      // the live session. If no point is at the gesture's sample, no value is shown.
      if (const auto* live = host.core().engine.session().track(track.id)) {
        if (const auto* lane_data = live->lane(move->param)) {
          for (const auto& point : lane_data->points) {
            if (point.at != move->at) continue;
            (void)automation::readout_at(io.MousePos.x, io.MousePos.y, automation::readout(move->param, point.value));
            break;
          }
        }
      }
    }
  }

  // 16. Clicks and double clicks.
  if (primary_click(response)) lane_click(gesture_host, host.gestures, ctx, hits, on_press);
  if (response.double_clicked) {
    const bool playing = host.core().engine.transport().playing;
    // The inner call selects the clip and may stop playback before the editor state is set; hits
    // supplies the clip id for the audio editor.
    apply_opens(host.core(), lane_double_click(gesture_host, ctx, hits, playing), hits);
  }
}

}  // namespace davud_ui::edit_window::input
