/*
 * Resolves a pointer position over one track lane into targets, and turns those targets into
 * drags, clicks and double-click results. lane_ctx gathers the inputs, lane_hits tests them once,
 * and start_gesture, lane_click and lane_double_click all read that one LaneHits, so they agree on
 * what was hit. Drags are stored as a gesture in the shared slot, while edits go out as named
 * commands through the host. The order of tests in each function is its priority: points and
 * handles come before the plain tool action.
 */
#include "davud/ui/edit_window/lane_input.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <variant>

#include "davud/engine/edit/trim.h"
#include "davud/time/saturating.h"
#include "davud/ui/edit_window/automation.h"
#include "davud/ui/edit_window/fade_curves.h"
#include "davud/ui/edit_window/insertion.h"
#include "davud/ui/widgets/levels.h"

namespace davud_ui::edit_window::input {

namespace {

using davud_model::automation::AutoParam;
using davud_model::session::EditMode;
using davud_model::session::Tool;
using davud_model::track::TrackKind;
using Json = nlohmann::ordered_json;

bool is_audio_clip(const Clip& clip) { return std::holds_alternative<davud_model::clip::AudioContent>(clip.content); }
bool is_midi(const Clip& clip) { return std::holds_alternative<davud_model::clip::MidiContent>(clip.content); }
bool is_video(const Clip& clip) { return std::holds_alternative<davud_model::clip::VideoContent>(clip.content); }

bool midi_lane(const Track& track) { return track.kind == TrackKind::Midi || track.kind == TrackKind::Instrument; }

Json id_list(const std::vector<davud_model::ClipId>& ids) {
  Json out = Json::array();
  for (const auto id : ids) out.push_back(id.value);
  return out;
}

// The segment's on-screen width: from its first point to the next one.
float segment_span(const LaneCtx& ctx, const AutoParam& param, std::int64_t at) {
  // Gives 0 when the track has no lane for the parameter, when no point sits exactly at the given
  // sample, or when that point is the last one and so has no segment after it.
  const auto* lane = ctx.track->lane(param);
  if (lane == nullptr) return 0.0F;
  const auto& points = lane->points;
  // Writing i + 1 < size() rather than i < size() - 1 matters for an empty lane, where the
  // unsigned subtraction would wrap.
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    if (points[i].at == at) {
      return x_at(*ctx.session, ctx.timeline.left, points[i + 1].at) - x_at(*ctx.session, ctx.timeline.left, at);
    }
  }
  return 0.0F;
}

// Smart tool fade handles: with a clip under the pointer, that clip and any
// clip ending where it starts; else every clip; the last one first.
std::optional<FadeSide> fade_handle_hit(const LaneCtx& ctx, const std::optional<Clip>& under) {
  const auto& clips = ctx.track->clips();
  // The test runs before the decrement, so the body sees size() - 1 down to 0 and an empty list is
  // skipped.
  for (std::size_t i = clips.size(); i-- > 0;) {
    const Clip& clip = clips[i];
    // A clip that ends exactly where the hovered one starts stays a candidate, so its fade-out
    // handle can still be caught from the neighbour's side of the seam.
    if (under && clip.id != under->id && clip.end() != under->start) continue;
    if (const auto side = fade_handle_at(*ctx.session, ctx.timeline.left, ctx.lane, clip, ctx.px, ctx.py)) {
      return FadeSide{clip, *side};
    }
  }
  return std::nullopt;
}

}  // namespace

// The context keeps bare pointers to the session and track, so both must outlive it. A view that
// parses as an automation parameter marks an automation lane; an empty ctx.view means the lane
// shows clips.
LaneCtx lane_ctx(const Session& session, const Track& track, const Rect& lane, const Rect& timeline, float px, float py,
                 const LaneMods& mods) {
  LaneCtx ctx;
  ctx.view = davud_model::automation::AutoParam::parse(track.view);
  ctx.track = &track;
  ctx.session = &session;
  ctx.lane = lane;
  ctx.timeline = timeline;
  ctx.tool = session.edit.tool;
  ctx.px = px;
  ctx.py = py;
  ctx.at = sample_at(session, timeline.left, px);
  ctx.mods = mods;
  return ctx;
}

// A shown automation view wins. Aux, Master and Vca tracks fall back to volume, so their
// breakpoints can be hit without such a view; other tracks yield nothing and skip the breakpoint
// tests.
std::optional<davud_model::automation::AutoParam> hit_param(const LaneCtx& ctx) {
  if (ctx.view) return ctx.view;
  const auto kind = ctx.track->kind;
  if (kind == TrackKind::Aux || kind == TrackKind::Master || kind == TrackKind::Vca) {
    return davud_model::automation::AutoParam::volume();
  }
  return std::nullopt;
}

// The returned numbers are a code shared with the switches in start_gesture, lane_click and
// kind_cursor: 0 zoom, 1 trim, 2 range and insertion, 3 grab, 4 scrub, 5 pencil, 7 split. Changing
// one means changing them together. A breakpoint yields grab whatever the tool.
std::uint8_t effective_kind(davud_model::session::Tool tool, bool breakpoint, bool clip_lane,
                            std::optional<ClipZone> zone) noexcept {
  if (breakpoint) return 3;
  switch (tool) {
    case Tool::Zoom:
      return 0;
    case Tool::Trim:
      return 1;
    case Tool::Selector:
      return 2;
    case Tool::HandTool:
      return 3;
    case Tool::ScrubTool:
      return 4;
    case Tool::Pencil:
      return 5;
    case Tool::Split:
      return 7;
    case Tool::Smart:
      // The Smart tool takes its meaning from the clip zone. The fade zones also end up as 2 here,
      // but start_gesture checks fade_hover before it looks at the kind, so a drag there changes
      // the fade.
      if (!clip_lane || !zone) return 2;
      switch (*zone) {
        case ClipZone::Name:
          return 3;
        case ClipZone::StartEdge:
        case ClipZone::EndEdge:
          return 1;
        default:
          return 2;
      }
    default:
      return 2;
  }
}

// The handle is a small box at the lower left of the clip's visible part. With a visible left edge
// at x 100 and a lane bottom at y 80, it spans x 104 to 113 and y 64 to 77.
std::optional<Clip> level_handle_at(const LaneCtx& ctx, float x, float y) {
  const Session& session = *ctx.session;
  const std::int64_t at = sample_at(session, ctx.timeline.left, x);
  const Clip* clip = clip_at(*ctx.track, at);
  if (clip == nullptr || ctx.view || !is_audio_clip(*clip)) return std::nullopt;
  // Clamping to the lane keeps the box reachable when the clip starts left of the visible area;
  // the 48 pixel minimum is then measured on the visible part too.
  const float left = std::max(x_at(session, ctx.timeline.left, clip->start), ctx.lane.left);
  const float right = std::min(x_at(session, ctx.timeline.left, clip->end()), ctx.lane.right);
  if (right - left < 48.0F) return std::nullopt;
  // With the flag off, the handle exists just for clips whose gain is more than 0.01 dB from zero.
  // The negated comparison also turns away a NaN gain.
  if (!session.edit.flag("view.clip.level_info") && !(std::abs(clip->gain_db) > 0.01F)) return std::nullopt;
  if (ctx.lane.height() < 30.0F) return std::nullopt;
  if (x < left + 4.0F || x > left + 13.0F || y < ctx.lane.bottom - 16.0F || y > ctx.lane.bottom - 3.0F) {
    return std::nullopt;
  }
  return *clip;
}

// Collects the targets without changing anything. Several can be set at once, for example a level
// handle inside a fade zone; which one wins is settled by the readers.
LaneHits lane_hits(const LaneCtx& ctx) {
  const Session& session = *ctx.session;
  const float left = ctx.timeline.left;
  const bool clip_lane = !ctx.view;
  const bool smart = ctx.tool == Tool::Smart;
  LaneHits hits;
  if (const auto param = hit_param(ctx)) {
    if (const auto at = automation::breakpoint_at(session, left, ctx.lane, *ctx.track, *param, ctx.px, ctx.py)) {
      hits.breakpoint = BreakpointHit{*param, *at};
    } else if (ctx.mods.alt && (ctx.tool == Tool::HandTool || ctx.tool == Tool::Pencil || smart)) {
      if (const auto line = automation::line_at(session, left, ctx.lane, *ctx.track, *param, ctx.px, ctx.py)) {
        hits.line = SegmentHit{*param, line->at, line->curve, segment_span(ctx, *param, line->at), line->rising};
      }
    }
  }
  if (const Clip* under = clip_at(*ctx.track, ctx.at)) hits.under = *under;
  if (clip_lane) {
    if (const Clip* zc = zone_clip(session, *ctx.track, left, ctx.at, ctx.px)) {
      hits.zone_clip = *zc;
      hits.zone = clip_zone(session, left, ctx.lane.top, ctx.lane.bottom, *zc, ctx.px, ctx.py);
    }
    if (smart) {
      hits.fade_handle = fade_handle_hit(ctx, hits.under);
      if (!hits.fade_handle && hits.under) {
        hits.fade_curve = fade_curve_handle_at(session, left, ctx.lane, *hits.under, ctx.px, ctx.py);
        // Inside a crossfade the curve handle is given up unless Alt is held, which leaves the
        // spot to the fade-length targets below.
        if (hits.fade_curve && !ctx.mods.alt && clips::in_crossfade(*ctx.track, *hits.under, *hits.fade_curve)) {
          hits.fade_curve.reset();
        }
      }
      // fade_hover is the target of a length drag. A breakpoint or curve handle suppresses it, and
      // an exact handle hit beats the broader fade zone.
      if (!hits.breakpoint && !hits.fade_curve) {
        if (hits.fade_handle) {
          hits.fade_hover = hits.fade_handle;
        } else if (hits.zone_clip && hits.zone == ClipZone::FadeIn) {
          hits.fade_hover = FadeSide{*hits.zone_clip, true};
        } else if (hits.zone_clip && hits.zone == ClipZone::FadeOut) {
          hits.fade_hover = FadeSide{*hits.zone_clip, false};
        }
      }
    }
  }
  hits.level_clip = level_handle_at(ctx, ctx.px, ctx.py);
  // The kind comes last because it depends on the breakpoint and zone found above.
  hits.kind = effective_kind(ctx.tool, hits.breakpoint.has_value(), clip_lane, hits.zone);
  return hits;
}

// The first match wins: breakpoint, line, level handle, fade curve, fade length, then the tool's
// kind. The two fade branches return true, which the caller takes as a request to repaint; the
// others return false. ctx must hold the press position, since the anchors are taken from it.
bool start_gesture(GestureHost& host, drag::GestureState& state, const LaneCtx& ctx, const LaneHits& hits,
                   const Rect& content) {
  const Session& session = *ctx.session;
  const auto track = ctx.track->id;
  if (hits.breakpoint) {
    state.start(gesture::PointMove{hits.breakpoint->param, track, hits.breakpoint->at});
    state.picked_point = drag::PickedPoint{hits.breakpoint->param, track, hits.breakpoint->at};
    return false;
  }
  if (hits.line) {
    state.start(gesture::CurveBend{hits.line->param, track, hits.line->at, hits.line->curve, ctx.py, hits.line->span,
                                   hits.line->rising});
    return false;
  }
  if (hits.level_clip) {
    const Clip& clip = *hits.level_clip;
    // The clip is selected just when no track or clip is selected, so adjusting a level leaves an
    // existing selection as it was.
    if (session.edit.selected_tracks.empty() && session.edit.selected_clips.empty()) {
      (void)host.engine().execute("edit.select", {{"clips", Json::array({clip.id.value})}});
    }
    const float pos = widgets::clip_level_to_pos(clip.gain_db);
    gesture::ClipLevel g;
    g.clip = clip.id;
    g.track = track;
    g.anchor_y = ctx.py;
    g.anchor_pos = pos;
    g.x = std::max(ctx.px, content.left + 26.0F);
    // Puts the fader's zero end where its knob starts under the pointer: a press at y 400 with pos
    // 0.6 gives a bottom of 520, and 520 - 0.6 * 200 is 400 again. The limits then keep the panel
    // drawn by paint_level_fader inside the content area.
    g.bottom = std::min(std::max(ctx.py + pos * 200.0F, content.top + 230.0F), content.bottom - 10.0F);
    g.pos = pos;
    g.fine = ctx.mods.ctrl || ctx.mods.command;
    state.start(g);
    return false;
  }
  if (hits.fade_curve && hits.under) {
    const Clip& clip = *hits.under;
    const auto& fade = *hits.fade_curve ? clip.fade_in : clip.fade_out;
    gesture::FadeCurve g;
    g.clip = clip.id;
    g.press_y = ctx.py;
    g.start_gain = fade.gain(0.5F);
    // The height available to the curve is the lane less two pixels and the clip name strip, held
    // to at least 1 so that a very low lane cannot make it zero or negative.
    g.scale = std::max(1.0F, ctx.lane.height() - 2.0F - clip_name_height(session, ctx.lane.top, ctx.lane.bottom));
    g.curvature = fade.curvature_for_midpoint_gain(g.start_gain);
    g.fade_in = *hits.fade_curve;
    state.start(g);
    return true;
  }
  if (hits.fade_hover) {
    const Clip& clip = hits.fade_hover->clip;
    // Must come before the clamps below: with an empty clip their lower bound would exceed the
    // upper one, which std::clamp does not allow.
    if (clip.length < 1) {
      state.slot.reset();
      return true;
    }
    const bool in = hits.fade_hover->fade_in;
    const std::int64_t end = clip.end();
    // Leaves the fade at least one sample long. For a clip from 100 to 200, a fade-in may end at
    // 101 to 200 and a fade-out may start at 100 to 199.
    const std::int64_t at = in ? std::clamp(ctx.at, davud_time::sat_add(clip.start, 1), end)
                               : std::clamp(ctx.at, clip.start, end - 1);
    state.start(gesture::FadeLength{clip.id, track, at, in, hits.fade_handle.has_value()});
    return true;
  }
  switch (hits.kind) {
    case 0:
      state.start(gesture::ZoomRange{ctx.px});
      break;
    case 1: {
      const auto edge = trim_edge_at(ctx.at, hits);
      if (!edge) {
        state.slot.reset();
        break;
      }
      const auto& clip = edge->clip;
      auto mates = davud_engine::edit::trim_mates(session, clip.id, edge->start);
      if (edge->start) {
        state.start(gesture::TrimStart{std::move(mates), clip.id, track, clip.start});
      } else {
        state.start(gesture::TrimEnd{std::move(mates), clip.id, track, clip.end()});
      }
      break;
    }
    case 2:
      // The range starts at the snapped position, unlike the scrub, move and new-clip drags, which
      // take the raw sample.
      state.start(gesture::RangeSelect{{track}, track, snap(session, ctx.at)});
      break;
    case 3: {
      if (!hits.under) {
        state.slot.reset();
        break;
      }
      const auto& selected = session.edit.selected_clips;
      const bool in_selection = std::find(selected.begin(), selected.end(), hits.under->id) != selected.end();
      // Dragging a clip that belongs to the selection moves the whole selection; dragging an
      // unselected one moves that clip alone.
      std::vector<davud_model::ClipId> clips = in_selection ? selected : std::vector{hits.under->id};
      state.start(gesture::MoveClips{std::move(clips), ctx.at, 0, track, track});
      break;
    }
    case 4:
      state.start(gesture::Scrub{ctx.at});
      break;
    case 5:
      // On automation views and non-MIDI lanes the pencil draws freely. On a MIDI or Instrument
      // lane it drags out a new clip over empty space, and over an existing clip it starts
      // nothing.
      if (ctx.view || !midi_lane(*ctx.track)) {
        state.start(gesture::Pencil{{}, {}, track});
      } else if (!hits.under) {
        state.start(gesture::NewMidiClip{track, ctx.at, ctx.at});
      } else {
        state.slot.reset();
      }
      break;
    default:
      state.slot.reset();
      break;
  }
  return false;
}

// Called for each frame of the drag. It reads the gain from the engine's current session, because
// earlier frames have already changed it, and stops quietly if the clip is gone.
void drive_clip_level(GestureHost& host, gesture::ClipLevel& g, float py, bool fine) {
  // Switching between coarse and fine moves the anchor to the current pointer and position, so the
  // knob does not jump when the ratio changes.
  if (fine != g.fine) {
    g.fine = fine;
    g.anchor_y = py;
    g.anchor_pos = g.pos;
  }
  // 200 pixels cover the full range: 50 pixels up adds 0.25, or 0.025 in fine mode. The result is
  // clamped but the anchor is not, so a pointer that overshot an end must travel back before the
  // knob moves.
  g.pos = std::clamp(g.anchor_pos + (g.anchor_y - py) / 200.0F * (g.fine ? 0.1F : 1.0F), 0.0F, 1.0F);
  const float gain = widgets::clip_level_from_pos(g.pos);
  auto& engine = host.engine();
  const auto found = engine.session().find_clip(g.clip);
  // Changes of 0.001 dB or less send no command, so holding the pointer still does not flood the
  // engine. The merge key below contains the clip id, which keeps the drags of different clips
  // apart.
  if (!found || !(std::abs(found->clip->gain_db - gain) > 0.001F)) return;
  (void)engine.execute_merged("clip.level", {{"clips", nlohmann::ordered_json::array({g.clip.value})}, {"db", gain}},
                              "clip_level:" + std::to_string(g.clip.value));
}

// Prefers the snapped position, falls back to the raw one, and accepts neither on a clip boundary,
// as one piece would be empty. In a clip from 1000 to 5000, a click at 4900 that snaps to 5000
// cuts at 4900.
std::optional<std::int64_t> split_position(const Session& session, const Clip& clip, std::int64_t at) {
  const auto inside = [&](std::int64_t p) { return clip.start < p && p < clip.end(); };
  const std::int64_t snapped = snap(session, at);
  if (inside(snapped)) return snapped;
  if (inside(at)) return at;
  return std::nullopt;
}

// A breakpoint needs no test here because it forces kind 3. The caller hands this result back to
// lane_click so that one click does not place the insertion point twice.
bool places_on_press(const LaneHits& hits) noexcept {
  return hits.kind == 2 && !hits.fade_curve && !hits.fade_hover && !hits.level_clip && !hits.line;
}

void lane_click(GestureHost& host, drag::GestureState& state, const LaneCtx& ctx, const LaneHits& hits,
                bool placed_on_press) {
  const Session& session = *ctx.session;
  const auto track = ctx.track->id;
  if (hits.breakpoint) {
    const auto& bp = *hits.breakpoint;
    // Alt-click removes the point by clearing from its sample to the next one; sat_add keeps that
    // end from overflowing. A plain click picks the point instead.
    if (ctx.mods.alt) {
      (void)host.run("automation.clear", {{"track", track.value},
                                          {"param", automation::automation_id(bp.param)},
                                          {"start", bp.at},
                                          {"end", davud_time::sat_add(bp.at, 1)}});
      state.picked_point.reset();
    } else {
      state.picked_point = drag::PickedPoint{bp.param, track, bp.at};
    }
    return;
  }
  state.picked_point.reset();
  if (hits.line) {
    // Clicking a bent segment straightens it; one that is already straight sends no command.
    if (hits.line->curve != 0.0F) {
      (void)host.run("automation.bend", {{"track", track.value},
                                         {"param", automation::automation_id(hits.line->param)},
                                         {"at", hits.line->at},
                                         {"curve", 0.0}});
    }
    return;
  }
  if (hits.fade_curve) return;
  const bool place_at = session.edit.edit_mode == EditMode::PlaceAt;
  switch (hits.kind) {
    case 0:
      (void)host.run(ctx.mods.alt ? "view.zoom_out" : "view.zoom_in", Json::object());
      return;
    case 1:
      if (place_at && hits.under) {
        const Clip& clip = *hits.under;
        // The nearer edge is chosen, and a tie goes to the end. For a clip from 100 to 200, a
        // click at 140 picks the start and one at 150 the end.
        const bool start_side = davud_time::sat_sub(ctx.at, clip.start) < davud_time::sat_sub(clip.end(), ctx.at);
        host.open_place_at(TrimPlacement{clip.id, start_side, clip.start, clip.length});
        return;
      }
      break;
    case 3:
      if (hits.under) {
        std::vector<davud_model::ClipId> clips;
        // Shift adds the clicked clip to the current selection; without it the list holds that
        // clip alone. The placement opened below concerns just the clicked clip in either case.
        if (ctx.mods.shift) clips = session.edit.selected_clips;
        clips.push_back(hits.under->id);
        (void)host.run("edit.select", {{"clips", id_list(clips)}});
        if (place_at) host.open_place_at(MovePlacement{{hits.under->id}, false, track, 0});
      }
      return;
    case 5:
      if (ctx.view) {
        const auto [lo, hi] = automation::lane_range(*ctx.track, *ctx.view);
        // Maps the height to a value with a 4 pixel margin at top and bottom: in a lane from y 0
        // to 88, y 44 gives (88 - 4 - 44) / 80 = 0.5, the middle of the range.
        const float t = std::clamp((ctx.lane.bottom - 4.0F - ctx.py) / (ctx.lane.height() - 8.0F), 0.0F, 1.0F);
        // A lane exactly 8 pixels high can divide zero by zero, and clamp lets NaN through; the
        // lowest value is used then.
        const float value = lo + (hi - lo) * (std::isfinite(t) ? t : 0.0F);
        (void)host.run("automation.set_point", {{"track", track.value},
                                                {"param", automation::automation_id(*ctx.view)},
                                                {"at", ctx.at},
                                                {"value", value}});
      } else if (midi_lane(*ctx.track)) {
        if (!hits.under) {
          new_midi_clip(host, track, ctx.at, ctx.at);
        } else {
          (void)host.run("edit.select", {{"clips", Json::array({hits.under->id.value})}});
        }
      }
      return;
    case 7:
      if (hits.under && !ctx.view) {
        if (const auto p = split_position(session, *hits.under, ctx.at)) {
          (void)host.run("edit.separate", {{"tracks", Json::array({track.value})}, {"at", *p}});
        }
      }
      return;
    default:
      break;
  }
  // Reached for trim, range and scrub clicks that did not return above. A click on a fade zone or
  // level handle was not placed on the press, so it is placed here.
  if (!placed_on_press) place_insertion(host, track, ctx.at, ctx.mods.shift);
}

// Selects the clip first, then says what to open; the caller does the opening. MIDI clips need the
// grab kind or the Smart tool, while audio and video clips open with any tool but the Pencil.
// Opening audio also stops a running transport.
Opens lane_double_click(GestureHost& host, const LaneCtx& ctx, const LaneHits& hits, bool playing) {
  if (hits.kind == 5 || hits.fade_curve || hits.breakpoint || !hits.under) return Opens::Nothing;
  const Clip& clip = *hits.under;
  (void)host.run("edit.select", {{"clips", Json::array({clip.id.value})}});
  if (is_midi(clip)) return hits.kind == 3 || ctx.tool == Tool::Smart ? Opens::MidiEditor : Opens::Nothing;
  if (is_audio_clip(clip)) {
    if (playing) (void)host.run("transport.stop", Json::object());
    return Opens::AudioEditor;
  }
  if (is_video(clip)) return Opens::Video;
  return Opens::Nothing;
}

}  // namespace davud_ui::edit_window::input
