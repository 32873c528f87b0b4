/*
 * Draws what lies under and over the clips of a lane: bar and grid lines, the take being recorded,
 * the ghost of a clip's hidden material during a trim, and the ranges marked for silence removal.
 * Sample positions become x coordinates through the session's zoom and the timeline's left edge.
 * The grid lines are computed once for a view and then drawn into a lane as often as needed, while
 * the other parts work out their rectangles on each call and cut them to the lane.
 */
#include "davud/ui/edit_window/grid_lines.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "davud/engine/edit/trim.h"
#include "davud/engine/io/record_plan.h"
#include "davud/kit/imgui/drawing.h"
#include "davud/time/grid.h"
#include "davud/time/saturating.h"
#include "davud/ui/edit_window/ruler_ticks.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/edit_window/clips.h"
#include "davud/ui/waveform/draw.h"
#include "davud/ui/waveform/live.h"

namespace davud_ui::edit_window::clips {

namespace {

float mean(widgets::Rgba c) { return (static_cast<float>(c.r) + static_cast<float>(c.g) + static_cast<float>(c.b)) / 3.0F; }

// The grey of an empty lane in the current theme, against which the line colours are worked out.
float background_grey() { return mean(widgets::themed(widgets::opaque(210, 212, 216), widgets::opaque(17, 18, 22))); }

// The floor keeps the divisions in build from dividing by zero.
double samples_per_point(const davud_model::session::Session& session) {
  return std::max(session.edit.zoom.samples_per_px, 0.01);
}

void vertical_lines(ImDrawList& painter, const std::vector<float>& xs, const layout::Rect& lane, widgets::Rgba colour) {
  const ImU32 packed = widgets::packed(colour);
  for (const float x : xs) painter.AddLine(ImVec2(x, lane.top), ImVec2(x, lane.bottom), packed, 1.0F);
}

}  // namespace

// The result holds x coordinates, not positions, so it fits only the zoom, scroll and timeline it
// was built with and has to be rebuilt when one of them changes.
GridLines GridLines::build(const davud_model::session::Session& session, const layout::Rect& timeline) {
  using davud_model::session::EditMode;
  const auto& edit = session.edit;
  const double spp = samples_per_point(session);
  const float width = timeline.width();
  std::int64_t left = std::max<std::int64_t>(edit.zoom.scroll, 0);
  std::int64_t right =
      davud_time::sat_add(edit.zoom.scroll, davud_time::round_to_i64(static_cast<double>(width) * edit.zoom.samples_per_px));
  // A view that lies wholly before zero leaves right below the clamped left; the swap keeps the
  // range in order.
  if (right < left) std::swap(left, right);

  std::vector<std::int64_t> bars;
  const davud_time::grid::GridValue bar{davud_time::grid::Note{davud_time::grid::NoteValue::Bar, false, false}};
  // Bars are left out when they would stand 6 points apart or closer. A bar of 96000 samples at
  // 20000 samples per point is 4.8 points wide and gives no lines. The width is measured at the
  // left edge only, though the tempo may change further on.
  if (static_cast<double>(bar.step_samples(left, session.sample_rate.hz, session.tempo, session.frame_rate)) / spp > 6.0) {
    bars = bar.lines(left, right, session.sample_rate.hz, session.tempo, session.frame_rate, 600);
  }
  std::vector<std::int64_t> grid;
  const bool grid_mode = edit.edit_mode == EditMode::Grid || edit.edit_mode == EditMode::GridRelative;
  if (edit.grid_lines && grid_mode) {
    const double step =
        static_cast<double>(edit.grid.step_samples(left, session.sample_rate.hz, session.tempo, session.frame_rate));
    // The spacing test keeps a dense grid from filling the lane, but grid_clips_markers lets the
    // grid through whatever its step.
    if (step / spp > 7.0 || edit.grid_clips_markers) {
      const double wanted = std::ceil(static_cast<double>(width));
      // The count follows the width in points, from 1 to 16384. A width that is not finite is
      // replaced before the cast, as converting it to an integer is undefined.
      const auto n = static_cast<std::size_t>(std::clamp(std::isfinite(wanted) ? wanted : 1.0, 1.0, 16384.0));
      grid = session.grid_lines(left, right, n);
    }
  }
  GridLines lines;
  lines.bars.reserve(bars.size());
  lines.grid.reserve(grid.size());
  for (const auto p : bars) lines.bars.push_back(rulers::x_of(edit.zoom, timeline.left, p));
  for (const auto p : grid) lines.grid.push_back(rulers::x_of(edit.zoom, timeline.left, p));
  return lines;
}

// Finds the translucent white or black that turns the background into the target grey. From 19 to
// 47.3 it gives white at 31, as 28.3 / 236 * 255 is 30.6; from 212.7 to 166.7 it gives black at
// 55. Equal greys give a fully transparent black.
widgets::Rgba overlay_for(float background_grey, float target_grey) noexcept {
  if (target_grey > background_grey) {
    const float a = std::round((target_grey - background_grey) / (255.0F - background_grey) * 255.0F);
    const auto v = static_cast<std::uint8_t>(std::clamp(a, 0.0F, 255.0F));
    return {v, v, v, v};
  }
  const float a = std::round((background_grey - target_grey) / std::max(background_grey, 1.0F) * 255.0F);
  return {0, 0, 0, static_cast<std::uint8_t>(std::clamp(a, 0.0F, 255.0F))};
}

// Being an overlay, the line has its intended grey on the empty lane and only tints whatever else
// lies beneath it.
widgets::Rgba bar_line_colour() {
  return overlay_for(background_grey(),
                     mean(widgets::themed(widgets::opaque(162, 166, 172), widgets::opaque(42, 45, 55))));
}

widgets::Rgba grid_line_colour() {
  return overlay_for(background_grey(),
                     mean(widgets::themed(widgets::opaque(188, 191, 196), widgets::opaque(28, 30, 37))));
}

// The x values are used as they are; the lane gives only top and bottom. Where a grid line falls
// on a bar line both overlays add up.
void GridLines::draw(ImDrawList& painter, const layout::Rect& lane) const {
  vertical_lines(painter, bars, lane, bar_line_colour());
  vertical_lines(painter, grid, lane, grid_line_colour());
}

// ---- the take being recorded ----

double samples_per_entry(std::uint32_t session_rate, std::uint32_t recorder_rate) noexcept {
  // At equal rates an entry spans 128 session samples; with a session at 48000 and a recorder at
  // 96000 it spans 64. A recorder rate of 0 is taken as 1 to keep the division defined.
  return static_cast<double>(session_rate) * 128.0 / static_cast<double>(std::max<std::uint32_t>(recorder_rate, 1));
}

std::optional<LiveExtent> live_extent(std::int64_t recorded, std::int64_t pass_start, std::optional<std::int64_t> pass,
                                      std::optional<davud_time::Range> punch, std::int64_t lead) {
  // A pass length that is absent, zero or negative means that the recording does not loop.
  const bool looping = pass && *pass > 0;
  const auto span = davud_engine::io::record::live_span(pass_start, looping, pass.value_or(0), punch, recorded, lead);
  if (!span) return std::nullopt;
  return LiveExtent{span->origin, span->start, span->end};
}

void draw_live_take(ImDrawList& painter, const davud_model::session::Session& session,
                    const davud_model::track::Track& track, const layout::Rect& timeline, const layout::Rect& lane,
                    const LiveInput& live, float pixels_per_point) {
  if (live.channels == nullptr) return;
  const double per_entry = samples_per_entry(session.sample_rate.hz, live.recorder_rate);
  // The first channel's length stands for all of them. At 128 samples per entry, 750 entries make
  // 96000 recorded samples.
  const std::size_t entries = live.channels->empty() ? 0 : live.channels->front().size();
  const std::int64_t recorded = davud_time::round_to_i64(static_cast<double>(entries) * per_entry);
  const auto extent = live_extent(recorded, live.pass_start, live.pass, live.punch, live.lead);
  if (!extent) return;
  const auto& zoom = session.edit.zoom;
  const layout::Rect take{rulers::x_of(zoom, timeline.left, extent->start), lane.top + 1.0F,
                          rulers::x_of(zoom, timeline.left, extent->end), lane.bottom - 1.0F};
  const theme::TrackColour red = theme::LIGHT_THEME ? theme::TrackColour{190, 42, 38} : theme::TrackColour{240, 64, 64};
  const theme::ClipColors colours = theme::clip_colors(red);
  painter.AddRectFilled(ImVec2(take.left, take.top), ImVec2(take.right, take.bottom), colours.body, 2.0F);
  painter.AddRect(ImVec2(take.left + 0.5F, take.top + 0.5F), ImVec2(take.right - 0.5F, take.bottom - 0.5F),
                  widgets::packed({10, 10, 10, 255}), 2.0F, 1.0F);
  // The box is already painted at this point, so the blocks view and a take without channels still
  // show where the recording runs.
  if (track.view == "blocks" || live.channels->empty()) return;

  // The live waveform, clipped to the take within the lane.
  const ImVec2 clip_min = davud_kit::imgui::greatest(ImVec2(take.left, take.top), davud_kit::imgui::greatest(ImVec2(lane.left, lane.top), painter.GetClipRectMin()));
  const ImVec2 clip_max =
      davud_kit::imgui::least(ImVec2(take.right, take.bottom), davud_kit::imgui::least(ImVec2(lane.right, lane.bottom), painter.GetClipRectMax()));
  if (clip_max.x <= clip_min.x || clip_max.y <= clip_min.y) return;
  painter.PushClipRect(clip_min, clip_max, false);
  const waveform::WaveView view{&painter, &session, timeline, pixels_per_point};
  // The waveform is placed from the extent's origin, while the box begins at its start. The two
  // can differ, and the clip hides what falls outside the box.
  waveform::draw_live(view, static_cast<double>(extent->origin), per_entry, *live.channels, take,
                      rgba_of(colours.wave));
  painter.PopClipRect();
}

// ---- the trim ghost ----

std::optional<GhostSpan> trim_ghost_span(const davud_model::session::Session& session,
                                         const davud_model::track::Track& track, davud_model::ClipId id) {
  // Starts from all the material the clip could reveal and, outside Ripple mode, narrows it to the
  // gap between the neighbours. For a clip from 100 to 200 with material from 0 to 400, a clip
  // before it ending at 50 and one after it starting at 260, the span is 50 to 260.
  const auto& clips = track.clips();
  const auto found = std::find_if(clips.begin(), clips.end(), [&](const auto& c) { return c.id == id; });
  if (found == clips.end()) return std::nullopt;
  const davud_model::clip::Clip& clip = *found;
  const auto material = davud_engine::edit::material_span(session, clip);
  if (!material) return std::nullopt;
  GhostSpan span{material->earliest, material->latest, true, true};
  if (session.edit.edit_mode != davud_model::session::EditMode::Ripple) {
    std::int64_t before = 0;
    std::optional<std::int64_t> after;
    for (const auto& other : clips) {
      if (other.id == clip.id) continue;
      // Clips with the same start as this one limit neither side.
      if (other.start < clip.start) before = std::max(before, other.end());
      if (other.start > clip.start) after = after ? std::min(*after, other.start) : other.start;
    }
    // An earlier clip that overlaps this one must not push the ghost's edge inside it: with a
    // start of 100, a neighbour ending at 150 counts as 100. The right side does the same through
    // the maximum with the clip's end.
    before = std::clamp<std::int64_t>(before, 0, std::max<std::int64_t>(clip.start, 0));
    span.left = std::min(std::max(before, material->earliest), clip.start);
    span.right = after ? std::min(std::max(clip.end(), *after), material->latest) : material->latest;
  }
  // Compared after the narrowing, so a side is flagged only when the material itself ends there
  // and not a neighbour. In the example above both flags are false.
  span.left_is_material = span.left == material->earliest;
  span.right_is_material = span.right == material->latest;
  return span;
}

void draw_trim_ghost(ImDrawList& painter, const davud_model::session::Session& session,
                     const davud_model::track::Track& track, const layout::Rect& timeline, const layout::Rect& lane,
                     std::optional<davud_model::ClipId> trimmed_clip, float pixels_per_point) {
  if (!trimmed_clip) return;
  const auto span = trim_ghost_span(session, track, *trimmed_clip);
  if (!span) return;
  const auto& clips = track.clips();
  // The search cannot fail here, as trim_ghost_span returned a span only after finding this id in
  // the same list.
  const auto& clip = *std::find_if(clips.begin(), clips.end(), [&](const auto& c) { return c.id == *trimmed_clip; });
  const auto& zoom = session.edit.zoom;
  const layout::Rect ghost{rulers::x_of(zoom, timeline.left, span->left), lane.top + 1.0F,
                           rulers::x_of(zoom, timeline.left, span->right), lane.bottom - 1.0F};
  // The visible part decides whether to draw at all and later clips the waveform. The body is
  // drawn from the full ghost, so its corners stay at the true ends instead of the lane's edges.
  const layout::Rect shown{std::max(ghost.left, lane.left), ghost.top, std::min(ghost.right, lane.right), ghost.bottom};
  if (!(shown.bottom > shown.top) || !(shown.right > shown.left)) return;

  const davud_model::Rgb base = clip.color.value_or(track.color);
  const theme::ClipColors colours = theme::clip_colors({base[0], base[1], base[2]});
  // A side is rounded where the material runs out and square where a neighbour cuts it off.
  ImDrawFlags corners = ImDrawFlags_RoundCornersNone;
  if (span->left_is_material) corners |= ImDrawFlags_RoundCornersLeft;
  if (span->right_is_material) corners |= ImDrawFlags_RoundCornersRight;
  painter.AddRectFilled(ImVec2(ghost.left, ghost.top), ImVec2(ghost.right, ghost.bottom),
                        widgets::packed(widgets::times(rgba_of(colours.body), 0.6F)),
                        corners == ImDrawFlags_RoundCornersNone ? 0.0F : 4.0F, corners);

  if (track.view == "blocks") return;
  const auto source = clip.audio_source();
  // The waveform is drawn only for clips at their natural speed; a stretched one shows the plain
  // body.
  if (!source || std::abs(clip.stretch - 1.0) > 1e-9) return;
  const auto audio = session.pool.get(*source);
  if (!audio) return;
  layout::Rect wave = ghost;
  // Leaves room for the clip's name, but only in a lane of 40 points or more with names switched
  // on.
  if (lane.height() >= 40.0F && session.edit.flag("view.clip.name")) wave.top += 13.0F;
  // A copy of the clip, changed to show its whole source from sample 0, without gain envelope or
  // fades. It may be wider than the ghost, so the clip rect below cuts it to size.
  davud_model::clip::Clip whole = clip;
  whole.content = davud_model::clip::AudioContent{*source, 0};
  const auto material = davud_engine::edit::material_span(session, clip);
  // The material span can be read without a check, as trim_ghost_span has already got one for this
  // clip.
  whole.start = material->earliest;
  whole.length = std::max<std::int64_t>(davud_time::sat_sub(material->latest, material->earliest), 1);
  whole.gain_env.clear();
  whole.fade_in.len = 0;
  whole.fade_out.len = 0;
  painter.PushClipRect(ImVec2(shown.left, std::max(shown.top, lane.top)), ImVec2(shown.right, std::min(shown.bottom, lane.bottom)),
                       true);
  const waveform::WaveView view{&painter, &session, timeline, pixels_per_point};
  waveform::draw(view, whole, *audio, track.channels(), wave,
                 widgets::times(rgba_of(colours.wave), 0.45F));
  painter.PopClipRect();
}

// ---- remove silence ----

std::span<const std::pair<std::int64_t, std::int64_t>> silence_of(std::span<const TrackSilence> preview,
                                                                  davud_model::TrackId track) {
  // The first record for the track wins, and a track without one gives an empty span. The result
  // refers to the preview's data rather than a copy, so that data has to outlive it.
  for (const TrackSilence& record : preview) {
    if (record.track == track) return record.ranges;
  }
  return {};
}

void draw_remove_silence(ImDrawList& painter, const davud_model::session::Session& session,
                         const layout::Rect& timeline, const layout::Rect& lane,
                         std::span<const std::pair<std::int64_t, std::int64_t>> ranges) {
  const widgets::Rgba line = widgets::themed(widgets::opaque(62, 116, 180), widgets::opaque(120, 126, 255));
  widgets::Rgba fill = widgets::rgb_times(line, 0.12F);
  // The colour is scaled by 0.12, and 31 is the matching alpha, 0.12 of 255 rounded up.
  fill.a = 31;
  const auto& zoom = session.edit.zoom;
  for (const auto& [start, end] : ranges) {
    const float x0 = std::max(rulers::x_of(zoom, timeline.left, start), lane.left);
    const float x1 = std::min(rulers::x_of(zoom, timeline.left, end), lane.right);
    // Ranges that end up outside the lane, or with no width on screen, are skipped.
    if (!(x1 > x0)) continue;
    painter.AddRectFilled(ImVec2(x0, lane.top + 1.0F), ImVec2(x1, lane.bottom - 1.0F), widgets::packed(fill));
    // The outline is inset by half its 1.5 point width, so it stays within the filled area.
    painter.AddRect(ImVec2(x0 + 0.75F, lane.top + 1.75F), ImVec2(x1 - 0.75F, lane.bottom - 1.75F),
                    widgets::packed(line), 0.0F, 1.5F);
  }
}

}  // namespace davud_ui::edit_window::clips
