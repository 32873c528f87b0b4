/*
 * Turns a finished mouse gesture into engine commands. finish_drag takes the gesture out of its
 * slot and hands it to the branch for its type, which clamps the values, drops changes that amount
 * to nothing and runs the command. Moves and trims first become a placement; in PlaceAt mode that
 * opens a dialog, otherwise placement_command turns it into a call. A pencil stroke is thinned
 * first and then sent as a merged series of commands.
 */
#include "davud/ui/edit_window/drag_commit.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <variant>

#include "davud/engine/edit/crossfade.h"
#include "davud/engine/edit/fades.h"
#include "davud/time/saturating.h"
#include "davud/ui/edit_window/hit_test.h"
#include "davud/ui/edit_window/insertion.h"

namespace davud_ui::edit_window::drag {

namespace {

using davud_model::ClipId;
using davud_model::TrackId;
using davud_model::clip::Clip;
using davud_model::session::EditMode;
using davud_model::session::Session;
using Json = nlohmann::ordered_json;

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// JSON has no NaN or infinity, so such values go out as null.
Json number_or_null(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

Json clip_ids(const std::vector<ClipId>& ids) {
  Json out = Json::array();
  for (const ClipId id : ids) out.push_back(id.value);
  return out;
}

const Clip* usable_clip(const Session& session, ClipId id) {
  const auto found = session.find_clip(id);
  if (!found) return nullptr;
  const Clip* clip = found->clip;
  // Turns away empty clips and those whose start plus length would pass the 64-bit range, such as
  // a start 5 below the maximum with a length of 10. The fade code can then do plain arithmetic on
  // the edges.
  if (clip->length < 1 || clip->start > kMax - clip->length) return nullptr;
  return clip;
}

std::string shape_name(davud_model::clip::FadeShape shape) { return std::string(davud_model::clip::label(shape)); }

void place_at_or_run(GestureHost& host, const std::optional<MovePlacement>& placement) {
  if (!placement) return;
  const Session& session = host.engine().session();
  // In this mode nothing is run here: the placement goes to the dialog instead.
  if (session.edit.edit_mode == EditMode::PlaceAt) {
    host.open_place_at(*placement);
    return;
  }
  if (const auto call = placement_command(*placement, session)) (void)host.run(call->first, call->second);
}

void place_at_or_run(GestureHost& host, const std::optional<TrimPlacement>& placement) {
  if (!placement) return;
  const Session& session = host.engine().session();
  if (session.edit.edit_mode == EditMode::PlaceAt) {
    host.open_place_at(*placement);
    return;
  }
  // placement_command compares the trim with the clip's present edge, so an edge back where it was
  // runs nothing.
  if (const auto call = placement_command(*placement, session)) (void)host.run(call->first, call->second);
}

void select_clips_left_selected(GestureHost& host) {
  const auto& selected = host.engine().session().edit.selected_clips;
  // The ids are copied into JSON before the command runs, so it does not matter if the command
  // changes the selection that the reference points at.
  if (!selected.empty()) (void)host.run("edit.select", {{"clips", clip_ids(selected)}});
}

void commit_move(GestureHost& host, const Session& session, const gesture::MoveClips& g) {
  std::vector<ClipId> sorted = g.clips;
  const auto elsewhere = [&](ClipId id) {
    const auto found = session.find_clip(id);
    return !found || found->track != g.from_track;
  };
  // Clips on the track the drag began on come first, the rest after them, each group in its old
  // order. With 3 on another track and 1 and 2 on the first, the list 3, 1, 2 becomes 1, 2, 3. A
  // clip that is not found counts as elsewhere.
  std::stable_sort(sorted.begin(), sorted.end(), [&](ClipId a, ClipId b) { return !elsewhere(a) && elsewhere(b); });
  place_at_or_run(host, move_placement(session, sorted, g.to_track != g.from_track, g.to_track, g.delta));
  // With a dialog open the move is still undecided, so the selection is not sent yet.
  if (!host.dialog_open()) select_clips_left_selected(host);
}

void commit_fade_length(GestureHost& host, const Session& session, const gesture::FadeLength& g,
                        std::optional<std::int64_t> release) {
  const Clip* clip = usable_clip(session, g.clip);
  if (clip == nullptr) return;
  // Without a pointer position the last place stored in the gesture counts.
  const std::int64_t b = release.value_or(g.at);
  const std::int64_t start = clip->start;
  const std::int64_t end = clip->end();
  std::int64_t length = 0;
  if (g.fade_in) {
    // The boundary is held between one sample after the start and the end, so the fade is never
    // empty or longer than the clip. For a clip from 100 to 200, a release at 150 gives a length
    // of 50 and one at 90 gives 1.
    const std::int64_t boundary = b <= start ? start + 1 : b >= end ? end : b;
    length = boundary - start;
  } else {
    // Mirrors the fade-in: for the same clip a release at 250 is held at 199, which gives a length
    // of 1.
    const std::int64_t boundary = b < start ? start : b >= end - 1 ? end - 1 : b;
    length = end - boundary;
  }
  const auto& existing = g.fade_in ? clip->fade_in : clip->fade_out;
  // An existing fade keeps its shape and curvature when its length changes; a new one starts as an
  // S-curve with no curvature.
  const bool keep = existing.len >= 1;
  const auto shape = keep ? existing.shape : davud_model::clip::FadeShape::SCurve;
  const float curvature = keep ? existing.curvature : 0.0F;
  (void)host.run("edit.fades_create", {{"clip", g.clip.value},
                                       {"side", g.fade_in ? "in" : "out"},
                                       {"length", length},
                                       {"shape", shape_name(shape)},
                                       {"curvature", number_or_null(curvature)}});
}

void commit_fade_curve(GestureHost& host, const Session& session, const gesture::FadeCurve& g,
                       std::optional<scroll::Point> pointer) {
  const Clip* clip = usable_clip(session, g.clip);
  if (clip == nullptr) return;
  const auto& fade = g.fade_in ? clip->fade_in : clip->fade_out;
  if (fade.len < 1) return;
  const float curvature =
      pointer ? fade.curvature_for_midpoint_gain(g.start_gain + (g.press_y - pointer->y) / std::max(g.scale, 1.0F))
              : g.curvature;
  // Changes too small to matter send no command, and the negated comparison stops a NaN curvature
  // here as well.
  if (!(std::abs(curvature - fade.curvature) > 1e-6F)) return;
  (void)host.run("edit.fades_create", {{"clip", g.clip.value},
                                       {"side", g.fade_in ? "in" : "out"},
                                       {"length", fade.len},
                                       {"shape", shape_name(fade.shape)},
                                       {"curvature", number_or_null(curvature)}});
}

void commit_crossfade_centre(GestureHost& host, const Session& session, const gesture::CrossfadeCentre& g) {
  const auto crossfade = davud_engine::edit::crossfade_of(session, g.clip);
  if (!crossfade) return;
  const auto later = session.find_clip(g.clip);
  const auto other = session.find_clip(crossfade->other);
  // The gesture's clip is the one that fades in, and the other clip found by crossfade_of carries
  // the fade-out.
  if (!later || !other || later->clip->fade_in.len < 1) return;
  const bool changed = std::abs(later->clip->fade_in.curvature - g.in_curvature) > 1e-6F ||
                       std::abs(other->clip->fade_out.curvature - g.out_curvature) > 1e-6F;
  // The curvatures serve only to tell whether anything changed; the command itself is given the
  // centre point.
  if (!changed) return;
  (void)host.run("edit.crossfade_adjust",
                 {{"clip", g.clip.value}, {"centre", Json::array({number_or_null(g.centre_x), number_or_null(g.centre_y)})}});
}

void commit_pencil(GestureHost& host, const Session& session, const gesture::Pencil& g) {
  const auto* track = session.track(g.track);
  if (track == nullptr) return;
  const auto param = davud_model::automation::AutoParam::parse(track->view);
  if (!param) return;
  std::map<std::int64_t, StrokePoint> columns;
  // The two lists are read in step, so the shorter one sets the limit.
  const std::size_t n = std::min(g.points.size(), g.stroke.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto [x, y] = g.stroke[i];
    // One point is kept per rounded x, the latest drawn there, so going back over a stretch
    // replaces it. The map also puts the points in left-to-right order whichever way the stroke
    // ran.
    columns[davud_time::round_to_i64(x)] = StrokePoint{x, y, g.points[i].at, g.points[i].value};
  }
  std::vector<StrokePoint> entries;
  entries.reserve(columns.size());
  for (const auto& [column, entry] : columns) entries.push_back(entry);
  const auto kept = simplified_stroke(entries);
  if (kept.empty()) return;

  // The clear and all the points that follow carry this same key, until end_merge closes the
  // series.
  const std::string key = "pencil:" + std::to_string(g.track.value);
  const std::string id = automation_id(*param);
  auto& engine = host.engine();
  const std::int64_t first = kept.front().first;
  const std::int64_t last = kept.back().first;
  (void)engine.execute_merged("automation.clear",
                              {{"track", g.track.value},
                               {"param", id},
                               {"start", std::min(first, last)},
                               {"end", davud_time::sat_add(std::max(first, last), 1)}},
                              key);
  for (const auto& [time, value] : kept) {
    (void)engine.execute_merged(
        "automation.set_point", {{"track", g.track.value}, {"param", id}, {"at", time}, {"value", number_or_null(value)}},
        key);
  }
  engine.end_merge();
}

void commit_zoom(GestureHost& host, const Session& session, const gesture::ZoomRange& g, float lanes_left,
                 float lanes_right, std::optional<scroll::Point> pointer) {
  if (!pointer) return;
  const float x1 = std::min(g.press_x, pointer->x);
  const float x2 = std::max(g.press_x, pointer->x);
  const double spp = session.edit.zoom.samples_per_px;
  // With 100 samples per pixel, lanes from 50 to 1050 and a drag from 250 to 450, this gives 20000
  // and 40000. The new zoom is 20000 / 1000 = 20 samples per pixel, and a scroll of 5000 becomes
  // 25000.
  const std::int64_t s = davud_time::round_to_i64(static_cast<double>(x1 - lanes_left) * spp);
  const std::int64_t e = davud_time::round_to_i64(static_cast<double>(x2 - lanes_left) * spp);
  // Copied before any command runs, because the range was drawn against the old scroll position
  // and the zoom command may move it.
  const std::int64_t scroll = session.edit.zoom.scroll;
  // Ends a drag without width, and also one where both ends saturate to the same sample.
  if (davud_time::sat_add(scroll, s) >= davud_time::sat_add(scroll, e)) return;
  const double width = static_cast<double>(lanes_right - lanes_left);
  const double zoom = std::max(static_cast<double>(davud_time::sat_sub(e, s)) / width, 0.25);
  (void)host.run("view.zoom_set", {{"samples_per_px", number_or_null(zoom)}});
  (void)host.run("view.scroll", {{"to", davud_time::sat_add(scroll, s)}});
}

}  // namespace

void finish_drag(GestureHost& host, GestureState& state, const davud_model::session::Session& session,
                 float lanes_left, float lanes_right, std::optional<scroll::Point> pointer, bool alt_held) {
  if (!state.slot) return;
  Gesture gesture = std::move(*state.slot);
  // The slot is emptied before any command runs, so code called from the branches below finds no
  // drag in progress.
  state.slot.reset();
  std::optional<std::int64_t> release;
  if (pointer) release = input::sample_at(session, lanes_left, pointer->x);

  if (std::holds_alternative<gesture::RangeSelect>(gesture)) {
    select_clips_left_selected(host);
  } else if (const auto* g = std::get_if<gesture::MoveClips>(&gesture)) {
    commit_move(host, session, *g);
  } else if (const auto* g = std::get_if<gesture::TrimStart>(&gesture)) {
    // Clips trimmed together with others keep doing so unless Alt is held at release.
    trim_clip(host, g->clip, g->edge, true, !g->mates.empty() && !alt_held);
  } else if (const auto* g = std::get_if<gesture::TrimEnd>(&gesture)) {
    trim_clip(host, g->clip, g->edge, false, !g->mates.empty() && !alt_held);
  } else if (const auto* g = std::get_if<gesture::FadeLength>(&gesture)) {
    commit_fade_length(host, session, *g, release);
  } else if (const auto* g = std::get_if<gesture::FadeCurve>(&gesture)) {
    commit_fade_curve(host, session, *g, pointer);
  } else if (const auto* g = std::get_if<gesture::CrossfadeSlide>(&gesture)) {
    // The command takes the distance moved, not a position, so a drag that returns to where it was
    // pressed sends nothing.
    if (g->at != g->press_at) {
      const char* part = g->part == 1 ? "start" : g->part == 2 ? "end" : "slide";
      (void)host.run("edit.crossfade_adjust", {{"clip", g->clip.value}, {part, davud_time::sat_sub(g->at, g->press_at)}});
    }
  } else if (const auto* g = std::get_if<gesture::CrossfadeCentre>(&gesture)) {
    commit_crossfade_centre(host, session, *g);
  } else if (const auto* g = std::get_if<gesture::Retime>(&gesture)) {
    retime::finish(host, state.retime_pick, *g);
  } else if (const auto* g = std::get_if<gesture::RetimeRange>(&gesture)) {
    retime::finish(state.retime_pick, host.engine().session(), *g);
  } else if (const auto* g = std::get_if<gesture::Scrub>(&gesture)) {
    const auto& transport = host.engine().transport();
    // Playback is stopped before the jump, but a running recording is left alone.
    if (transport.playing && !transport.recording) host.stop_play();
    (void)host.engine().execute("transport.locate", {{"at", g->at}});
  } else if (const auto* g = std::get_if<gesture::Pencil>(&gesture)) {
    commit_pencil(host, session, *g);
  } else if (const auto* g = std::get_if<gesture::NewMidiClip>(&gesture)) {
    input::new_midi_clip(host, g->track, g->start, g->at);
  } else if (const auto* g = std::get_if<gesture::ZoomRange>(&gesture)) {
    commit_zoom(host, session, *g, lanes_left, lanes_right, pointer);
  }
  // The mixer's gestures never get here; the clip level, breakpoint and bend
  // drags made their edits live.
}

std::optional<MovePlacement> move_placement(const davud_model::session::Session& session,
                                            const std::vector<davud_model::ClipId>& clips, bool to_another_track,
                                            davud_model::TrackId track, std::int64_t delta) {
  MovePlacement placement{{}, to_another_track, track, delta};
  for (const auto id : clips) {
    const auto found = session.find_clip(id);
    // Missing and locked clips are left out one by one, so the rest of the selection still moves.
    // With none left there is no placement at all.
    if (found && !found->clip->edit_locked && !found->clip->time_locked) placement.clips.push_back(id);
  }
  if (placement.clips.empty()) return std::nullopt;
  return placement;
}

std::optional<CommandCall> placement_command(const MovePlacement& placement,
                                             const davud_model::session::Session& /*session*/) {
  // A move by 0 still counts when the clips change track.
  if (placement.clips.empty() || (placement.delta == 0 && !placement.to_another_track)) return std::nullopt;
  nlohmann::ordered_json params{
      {"clips", clip_ids(placement.clips)}, {"by", placement.delta}, {"crossfade", false}};
  if (placement.to_another_track) params["track"] = placement.track.value;
  return CommandCall{"edit.move_clips", std::move(params)};
}

std::optional<CommandCall> placement_command(const TrimPlacement& placement,
                                             const davud_model::session::Session& session) {
  const auto found = session.find_clip(placement.clip);
  if (!found) return std::nullopt;
  if (placement.start_side) {
    if (placement.start == found->clip->start) return std::nullopt;
    return CommandCall{"edit.trim_clip", {{"clip", placement.clip.value}, {"start", placement.start}}};
  }
  // For an end-side trim the placement's start is the clip's own, so start plus length is the new
  // end.
  const std::int64_t end = davud_time::sat_add(placement.start, placement.length);
  if (end == found->clip->end()) return std::nullopt;
  return CommandCall{"edit.trim_clip", {{"clip", placement.clip.value}, {"end", end}}};
}

void trim_clip(GestureHost& host, davud_model::ClipId clip, std::int64_t at, bool start_side, bool grouped) {
  const auto& session = host.engine().session();
  const auto found = session.find_clip(clip);
  if (!found) return;
  const std::int64_t start = found->clip->start;
  const std::int64_t end = found->clip->end();
  TrimPlacement placement{clip, start_side, start, 1};
  if (start_side) {
    // At least one sample always remains. For a clip from 100 to 200, dragging the start to 250
    // gives 199, and dragging the end to 50 gives 101.
    placement.start = std::min(end - 1, at);
    placement.length = davud_time::sat_sub(end, placement.start);
  } else {
    placement.length = davud_time::sat_sub(std::max(at, davud_time::sat_add(start, 1)), start);
  }
  // The dialog takes a single placement without the grouped flag, so PlaceAt mode goes this way
  // even for grouped clips.
  if (!grouped || session.edit.edit_mode == davud_model::session::EditMode::PlaceAt) {
    place_at_or_run(host, std::optional<TrimPlacement>(placement));
    return;
  }
  auto call = placement_command(placement, session);
  if (!call) return;
  call->second["grouped"] = true;
  (void)host.run(call->first, call->second);
}

// Thins a stroke by the Ramer-Douglas-Peucker method, with a stack of index spans instead of
// recursion. The first and last points stay, and strokes of two points or fewer come back whole.
std::vector<std::pair<std::int64_t, float>> simplified_stroke(const std::vector<StrokePoint>& points) {
  const std::size_t m = points.size();
  std::vector<bool> kept(m, m <= 2);
  if (m > 2) {
    kept.front() = true;
    kept.back() = true;
    std::vector<std::pair<std::size_t, std::size_t>> stack = {{0, m - 1}};
    while (!stack.empty()) {
      const auto [a, b] = stack.back();
      stack.pop_back();
      if (b <= a + 1) continue;
      const double ax = points[a].x;
      const double ay = points[a].y;
      const double bx = points[b].x - ax;
      const double by = points[b].y - ay;
      // The floor keeps the division below valid when both ends of a span lie on the same spot.
      const double length = std::max(std::hypot(bx, by), 1e-6);
      std::size_t farthest = a + 1;
      double largest = -1.0;
      for (std::size_t k = a + 1; k < b; ++k) {
        const double px = points[k].x - ax;
        const double py = points[k].y - ay;
        // Distance of the point from the line through the span's ends. For ends (0,0) and (10,0),
        // the point (5,2) lies 2 away and is kept, while (5,1) lies 1 away and is dropped with the
        // rest of its span.
        const double distance = std::abs(px * by - py * bx) / length;
        if (distance > largest) {
          largest = distance;
          farthest = k;
        }
      }
      if (largest > 1.5) {
        kept[farthest] = true;
        // Both halves share the kept point and are shorter than the span they came from, so the
        // loop ends.
        stack.emplace_back(a, farthest);
        stack.emplace_back(farthest, b);
      }
    }
  }
  std::vector<std::pair<std::int64_t, float>> out;
  for (std::size_t i = 0; i < m; ++i) {
    if (kept[i]) out.emplace_back(points[i].time, points[i].value);
  }
  return out;
}

}  // namespace davud_ui::edit_window::drag
