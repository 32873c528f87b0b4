/*
 * Paints a clip's time map: its points, the band over a picked run, the swept range, and speed
 * labels and a reshaped waveform during a drag. `retime_frame` gathers the pick and the gesture
 * for a track as pointers into its arguments, so both must outlive the frame. The painters read
 * that frame through the context and ask `held_on` for a pair of maps, `first` as it was before
 * the drag and `second` as it is now. While a pair exists it stands in for the clip's own map,
 * which is how a drag becomes visible.
 */
#include "davud/ui/edit_window/retime_marks.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <variant>

#include "davud/kit/imgui/drawing.h"
#include "davud/time/saturating.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/waveform/draw.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::edit_window::retime {

namespace {

// Equal to `kHitReach` in retime_lane.cpp. Change both together, or a point lights up where a
// press misses it.
constexpr float kHoverReach = 6.0F;
constexpr float kLabelMinWidth = 40.0F;

bool contains(const std::vector<std::uint32_t>& ids, std::uint32_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The drag held on this clip, with its pair, or none.
const HeldPair* held_on(const clips::ClipPaint& context, const davud_model::clip::Clip& clip) {
  const RetimeFrame* frame = context.retime;
  // The pair can be absent even during a drag, because `retime_frame` fills it only when the
  // dragged clip is on its track. The pointer returned refers into the frame.
  if (frame == nullptr || frame->drag == nullptr || !frame->held || frame->drag->clip != clip.id) return nullptr;
  return &*frame->held;
}

// A zero, negative, infinite or NaN stretch counts as 1.0, so the product in `held_strips` stays
// usable; 1.25 passes unchanged.
double stretch_of(const davud_model::clip::Clip& clip) {
  return std::isfinite(clip.stretch) && clip.stretch > 0.0 ? clip.stretch : 1.0;
}

// Draws with the painter clipped to `rect` within its present clip.
template <class Body>
void clipped(ImDrawList& painter, const layout::Rect& rect, Body&& body) {
  // The overlap is worked out here and pushed without further intersection. A rect from 100 to 200
  // inside a present clip from 150 to 400 gives 150 to 200. With no overlap the body does not run
  // at all, so it must not hold work that is needed regardless of painting.
  const ImVec2 lo = davud_kit::imgui::greatest(ImVec2(rect.left, rect.top), painter.GetClipRectMin());
  const ImVec2 hi = davud_kit::imgui::least(ImVec2(rect.right, rect.bottom), painter.GetClipRectMax());
  if (hi.x <= lo.x || hi.y <= lo.y) return;
  painter.PushClipRect(lo, hi, false);
  body();
  painter.PopClipRect();
}

}  // namespace

// The slot holds one gesture at a time, so at most one of `range` and `drag` is set. An empty slot
// still yields the pick.
RetimeFrame retime_frame(const std::optional<Gesture>& slot, const std::optional<RetimePick>& pick,
                         const davud_model::track::Track& track) {
  RetimeFrame frame;
  frame.pick = pick ? &*pick : nullptr;
  if (!slot) return frame;
  frame.range = std::get_if<gesture::RetimeRange>(&*slot);
  frame.drag = std::get_if<gesture::Retime>(&*slot);
  if (frame.drag == nullptr) return frame;
  for (const auto& clip : track.clips()) {
    if (clip.id != frame.drag->clip) continue;
    // Worked out from the gesture's `base` map and its delta, so nothing from the frame before
    // carries over.
    frame.held = held(frame.drag->base, clip, frame.drag->points, frame.drag->edge, frame.drag->delta);
    break;
  }
  return frame;
}

// Picks dark marks over light ones. It takes both the vivid look and a luma above 140; exactly 140
// still counts as dark.
bool light_clip(widgets::Rgba body) { return theme::VIVID_LOOK && clips::luma(body) > 140.0F; }

std::vector<PointMark> point_marks(const clips::ClipPaint& context, const davud_model::clip::Clip& clip) {
  std::vector<PointMark> marks;
  if (!context.session->edit.flag("edit.retime") || !clip.audio_source()) return marks;
  const davud_model::retime::Retime* map = nullptr;
  // The held map goes first because a point created by the drag exists only in the gesture. With
  // the clip's own map it would not show while being dragged.
  if (const HeldPair* pair = held_on(context, clip)) {
    map = &pair->second;
  } else if (plays_retime(clip) && !clip.retime->points.empty()) {
    // Relies on `plays_retime` having ruled out a clip without a map, so that test must stay ahead
    // of the dereference.
    map = &*clip.retime;
  }
  if (map == nullptr) return marks;
  const std::int64_t end = clip.end();
  for (const auto& point : map->points) {
    const std::int64_t at = timeline_of(clip, point.at);
    // The same open interval as `lane_points` in retime_lane.cpp, so a point with no mark is also
    // one that cannot be hit.
    if (at <= clip.start || at >= end) continue;
    marks.push_back({point.id, clips::x_at(context, at), point.anchor});
  }
  return marks;
}

// Labels only the segments whose length the drag has changed. Knots of the two maps are paired by
// index, and the shorter list sets the limit.
std::vector<SpeedLabel> speed_labels(const clips::ClipPaint& context, const davud_model::clip::Clip& clip) {
  std::vector<SpeedLabel> labels;
  const HeldPair* pair = held_on(context, clip);
  if (pair == nullptr || context.retime->drag->delta == 0) return labels;
  const auto before = pair->first.knots();
  const auto after = pair->second.knots();
  const std::size_t n = std::min(before.size(), after.size());
  for (std::size_t k = 0; k + 1 < n; ++k) {
    const std::int64_t was = davud_time::sat_sub(before[k + 1].at, before[k].at);
    const std::int64_t now = davud_time::sat_sub(after[k + 1].at, after[k].at);
    const std::int64_t source = davud_time::sat_sub(after[k + 1].source, after[k].source);
    // An unchanged segment has nothing to tell, and a source length of zero would be the divisor
    // below.
    if (was == now || source == 0) continue;
    const float x0 = clips::x_at(context, timeline_of(clip, after[k].at));
    const float x1 = clips::x_at(context, timeline_of(clip, after[k + 1].at));
    // A segment from 100 to 139 is too narrow for a label, while one from 100 to 140 gets its
    // label at 120. The negated form drops NaN as well.
    if (!(x1 - x0 >= kLabelMinWidth)) continue;
    // Length on the clip over length in the source: 24000 of source spread over 36000 reads 150%,
    // so more than 100% means the segment runs longer than its source.
    const double percent = static_cast<double>(now) / static_cast<double>(source) * 100.0;
    labels.push_back({(x0 + x1) / 2.0F, fmt::format("{:.0f}%", percent)});
  }
  return labels;
}

void draw_points(const clips::ClipPaint& context, const davud_model::clip::Clip& clip, const layout::Rect& body,
                 const layout::Rect& visible, widgets::Rgba fill) {
  const auto marks = point_marks(context, clip);
  const RetimeFrame* frame = context.retime;
  const gesture::RetimeRange* range =
      frame != nullptr && frame->range != nullptr && frame->range->clip == clip.id ? frame->range : nullptr;
  const bool dragging = held_on(context, clip) != nullptr;
  // `dragging` keeps the pass going when no mark lies inside the clip, since a speed label may
  // still be due.
  if (marks.empty() && range == nullptr && !dragging) return;
  if (!context.session->edit.flag("edit.retime") || !clip.audio_source()) return;
  ImDrawList& painter = *context.painter;
  const bool light = light_clip(fill);
  const ImU32 body_colour = widgets::packed(fill);

  // Picked ids count only for points inside the clip, so a pick left outside shows no band.
  static const std::vector<std::uint32_t> kNone;
  // The empty list is static so that the reference has something lasting to bind to and the picked
  // ids need no copy.
  const std::vector<std::uint32_t>& picked =
      frame != nullptr && frame->pick != nullptr && frame->pick->clip == clip.id ? frame->pick->points : kNone;
  const bool hover_in = context.hover && context.hover->x >= visible.left && context.hover->x <= visible.right &&
                        context.hover->y >= visible.top && context.hover->y <= visible.bottom;
  const auto hovered = [&](float x) {
    return hover_in && std::abs(context.hover->x - x) <= kHoverReach;
  };

  clipped(painter, visible, [&] {
    std::optional<float> x1;
    std::optional<float> x2;
    int picked_count = 0;
    // Marks come in map order, so the first and last picked ones bound the band whatever order
    // they were clicked in.
    for (const PointMark& m : marks) {
      if (!contains(picked, m.id)) continue;
      if (!x1) x1 = m.x;
      x2 = m.x;
      ++picked_count;
    }
    // One picked point spans nothing. `run_edge` in retime_lane.cpp asks for two points as well
    // before it reports an end.
    if (picked_count >= 2) {
      painter.AddLine(ImVec2(*x1, body.top + 2.5F), ImVec2(*x2, body.top + 2.5F),
                      light ? IM_COL32(12, 12, 16, 255) : IM_COL32(230, 230, 230, 230), 2.0F);
      painter.AddRectFilled(ImVec2(*x1, body.top), ImVec2(*x2, body.bottom),
                            light ? IM_COL32(3, 3, 4, 66) : IM_COL32(26, 26, 26, 26));
    }
    for (const PointMark& m : marks) {
      const bool is_picked = contains(picked, m.id);
      const bool is_hovered = hovered(m.x);
      const ImU32 ink = theme::clip_ink(body_colour, is_picked || is_hovered ? 255 : 205);
      painter.AddLine(ImVec2(m.x, body.top), ImVec2(m.x, body.bottom), ink, is_picked ? 2.0F : 1.0F);
      if (m.anchor) {
        const float s = is_hovered ? 6.0F : 5.0F;
        painter.AddTriangleFilled(ImVec2(m.x, body.bottom - 7.0F), ImVec2(m.x + s, body.bottom),
                                  ImVec2(m.x - s, body.bottom), ink);
      } else {
        const float r = is_hovered ? 4.5F : 3.5F;
        // An unpicked handle is filled with the clip's body colour, which hides the vertical line
        // behind it and makes the ring look hollow.
        painter.AddCircleFilled(ImVec2(m.x, body.top + 8.0F), r, is_picked ? ink : body_colour);
        painter.AddCircle(ImVec2(m.x, body.top + 8.0F), r, ink, 0, 1.5F);
      }
    }
    const widgets::Rgba label_colour = light ? widgets::Rgba{12, 12, 16, 255} : widgets::Rgba{235, 235, 235, 235};
    for (const SpeedLabel& label : speed_labels(context, clip)) {
      const auto [w, h] = widgets::text_size(widgets::Family::Monospace, 10.0F, label.text);
      widgets::draw_text(painter, widgets::Family::Monospace, 10.0F, label.x - w / 2.0F, body.bottom - 4.0F - h,
                         widgets::Anchor::LeftTop, label_colour, label.text);
    }
    if (range != nullptr) {
      // A range may be swept leftwards: a start of 500 with the pointer at 200 fills from 200 to
      // 500.
      const float a = clips::x_at(context, std::min(range->start, range->at));
      const float b = clips::x_at(context, std::max(range->start, range->at));
      painter.AddRectFilled(ImVec2(a, body.top), ImVec2(b, body.bottom),
                            light ? IM_COL32(4, 4, 5, 86) : IM_COL32(46, 46, 46, 46));
    }
  });
}

// Cuts the dragged clip into one strip per segment, each with a map from the timeline back to
// where its audio stood before the drag. Segments outside `wave` are dropped.
std::vector<HeldStrip> held_strips(const clips::ClipPaint& context, const davud_model::clip::Clip& clip,
                                   const layout::Rect& wave) {
  std::vector<HeldStrip> strips;
  const HeldPair* pair = held_on(context, clip);
  if (pair == nullptr || context.retime->drag->delta == 0) return strips;
  const auto before = pair->first.knots();
  const auto after = pair->second.knots();
  const std::size_t n = std::min(before.size(), after.size());
  const double stretch = stretch_of(clip);
  for (std::size_t k = 0; k + 1 < n; ++k) {
    const std::int64_t was = davud_time::sat_sub(before[k + 1].at, before[k].at);
    const std::int64_t now = davud_time::sat_sub(after[k + 1].at, after[k].at);
    // `was` is the divisor of the ratio below, and a segment without positive length has no width
    // to paint.
    if (was <= 0 || now <= 0) continue;
    const std::int64_t from = timeline_of(clip, after[k].at);
    // Only the painted edges are clamped. The span keeps the unclamped `from`, so cutting a strip
    // at the edge of the wave does not shift its audio.
    const float left = std::clamp(clips::x_at(context, from), wave.left, wave.right);
    const float right = std::clamp(clips::x_at(context, timeline_of(clip, after[k + 1].at)), wave.left, wave.right);
    if (!(right > left)) continue;
    // The ratio is new length over old, times the clip's stretch: 1000 pulled out to 1500 at a
    // stretch of 2.0 gives 3.0.
    strips.push_back({left, right,
                      waveform::SpanMap{static_cast<double>(from), static_cast<double>(before[k].at),
                                        static_cast<double>(now) / static_cast<double>(was) * stretch}});
  }
  return strips;
}

// True means the clip has a drag that has moved, even if no strip was left to paint. A drag with a
// delta of zero gives false.
bool draw_held(const clips::ClipPaint& context, const davud_model::clip::Clip& clip,
               const davud_model::source::SourceAudio& audio, const layout::Rect& wave, widgets::Rgba colour) {
  const HeldPair* pair = held_on(context, clip);
  if (pair == nullptr || context.retime->drag->delta == 0) return false;
  ImDrawList& painter = *context.painter;
  const waveform::WaveView view{&painter, context.session, context.timeline, context.pixels_per_point};
  for (const HeldStrip& strip : held_strips(context, clip, wave)) {
    // `draw_span` is handed the whole wave rect, so this clip is what keeps one segment from
    // painting over its neighbours.
    clipped(painter, {strip.left, wave.top, strip.right, wave.bottom}, [&] {
      waveform::draw_span(view, clip, audio, context.track->channels(), wave, colour, strip.span);
    });
  }
  return true;
}

}  // namespace davud_ui::edit_window::retime
