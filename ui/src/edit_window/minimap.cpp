/*
 * Draws the session as a strip of coloured clip runs with a frame around the visible part, and
 * scrolls the timeline when the strip is clicked or dragged. minimap is the entry point: it takes
 * the content end and the runs from the cache, derives the visible span, paints, and then handles
 * the pointer. The cache is keyed on the engine's revision, and the runs also on the strip's
 * rectangle. Runs, frame, play line and scroll target must share one total length, or they would
 * not line up.
 */
#include "davud/ui/edit_window/minimap.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "davud/kit/imgui/drawing.h"
#include "davud/kit/imgui/items.h"
#include "davud/kit/imgui/windows.h"
#include "davud/time/saturating.h"
#include "davud/ui/look/theme.h"

namespace davud_ui::edit_window::minimap {

namespace {

widgets::Rgba clip_colour(const davud_model::Rgb& rgb) {
  theme::TrackColour c{rgb[0], rgb[1], rgb[2]};
  if (theme::VIVID_LOOK) c = theme::vivid(c);
  return widgets::opaque(c.r, c.g, c.b);
}

constexpr float kFrameWidth = 1.5F;

}  // namespace

layout::Rect inner_rect(const layout::Rect& region) noexcept {
  return {region.left + 8.0F, region.top + 4.0F, region.right - 8.0F, region.bottom - 4.0F};
}

// Adds ten seconds of room after the content: at 48000 Hz that is 480000 samples, which is also
// the total of an empty session. The saturating add keeps a huge end from wrapping, and the
// minimum of 1 lets callers divide by the result.
std::int64_t total_length(std::int64_t content_end, std::uint32_t sample_rate) noexcept {
  const std::int64_t ten_seconds = davud_time::round_to_i64(static_cast<double>(sample_rate) * 10.0);
  return std::max<std::int64_t>(davud_time::sat_add(content_end, ten_seconds), 1);
}

std::vector<Run> minimap_runs(const davud_model::session::Session& session, const layout::Rect& inner,
                              std::int64_t total) {
  std::vector<const davud_model::track::Track*> rows;
  // Hidden tracks are left out before the height is divided, so they leave no empty rows.
  for (const auto& track : session.tracks) {
    if (!track.hidden) rows.push_back(&track);
  }
  // Four visible tracks in a height of 32 px get 8 px each, drawn as 7 px because half a pixel is
  // taken off at the top and bottom. The inner minimum avoids a division by zero when no track is
  // visible.
  const float row_height = std::max(inner.height() / static_cast<float>(std::max<std::size_t>(rows.size(), 1)), 1.0F);
  const double t = static_cast<double>(total);
  const double w = inner.width();
  // With a total of 480000 and a width of 384 px, position 120000 lies 96 px from the left edge.
  const auto x_at = [&](std::int64_t position) {
    return inner.left + static_cast<float>(static_cast<double>(position) / t * w);
  };
  std::vector<Run> runs;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const float top = inner.top + static_cast<float>(i) * row_height + 0.5F;
    const float bottom = inner.top + static_cast<float>(i + 1) * row_height - 0.5F;
    // The run still being extended in this row. It is pushed when a clip cannot join it, or after
    // the row's last clip.
    std::optional<Run> open;
    for (const auto& clip : rows[i]->clips()) {
      const float x0 = x_at(clip.start);
      // A clip is at least 1 px wide, so short ones stay visible at this scale.
      const float x1 = std::max(x_at(clip.end()), x0 + 1.0F);
      const widgets::Rgba colour = clip_colour(clip.color.value_or(rows[i]->color));
      // Joins a clip when it has the same colour and starts within the open run on screen, which
      // keeps the number of rectangles low. Taking the larger right edge matters for a clip that
      // ends inside the run: 10 to 50 joined by 20 to 30 stays 10 to 50. A clip that starts left
      // of the run opens a new one.
      if (open && open->colour == colour && x0 >= open->rect.left && x0 <= open->rect.right) {
        open->rect.right = std::max(open->rect.right, x1);
        continue;
      }
      if (open) runs.push_back(*open);
      open = Run{{x0, top, x1, bottom}, colour};
    }
    if (open) runs.push_back(*open);
  }
  return runs;
}

// The session is asked for its end once per revision; later calls return the stored value.
std::int64_t content_end(const davud_engine::Engine& engine, MinimapCache& cache) {
  const std::uint64_t generation = engine.revision();
  if (!cache.content_end || cache.content_end->first != generation) {
    cache.content_end = std::pair{generation, engine.session().content_end()};
  }
  return cache.content_end->second;
}

// The caller shares ownership of the list, so it stays valid even if the cache is rebuilt while
// the caller still holds it.
std::shared_ptr<const std::vector<Run>> runs_for(const davud_engine::Engine& engine, MinimapCache& cache,
                                                 const layout::Rect& inner) {
  const std::uint64_t generation = engine.revision();
  // Run rectangles are in screen coordinates, so moving the strip makes them stale just as
  // resizing it does.
  if (!cache.runs || cache.runs->generation != generation || !(cache.runs->inner == inner)) {
    const auto& session = engine.session();
    const std::int64_t total = total_length(content_end(engine, cache), session.sample_rate.hz);
    cache.runs = MinimapRuns{std::make_shared<const std::vector<Run>>(minimap_runs(session, inner, total)),
                             generation, inner};
  }
  return cache.runs->runs;
}

// Expresses the visible part as fractions of the total. With a total of 480000, scroll 120000 and
// 400 px at 300 samples per pixel, the span is 0.25 to 0.5. The right end can exceed 1 when the
// view reaches past the total; view_frame limits it.
ViewSpan view_span(const davud_model::session::ZoomState& zoom, float timeline_width, std::int64_t total) noexcept {
  const double t = static_cast<double>(std::max<std::int64_t>(total, 1));
  const double left = static_cast<double>(zoom.scroll) / t;
  const double width = std::max(static_cast<double>(timeline_width), 100.0);
  return {left, left + width * zoom.samples_per_px / t};
}

layout::Rect view_frame(const layout::Rect& inner, const ViewSpan& span) noexcept {
  const double w = inner.width();
  return {inner.left + static_cast<float>(span.left * w), inner.top - 2.0F,
          inner.left + static_cast<float>(std::min(span.right, 1.0) * w), inner.bottom + 2.0F};
}

// Centres the view on the pointer by subtracting half the span. Halfway along the strip with a
// span of 0.25, the fraction is 0.5 - 0.125 = 0.375, which for a total of 480000 gives 180000. The
// clamp keeps a pointer dragged off either end within 0 and the total.
std::int64_t scroll_target(const layout::Rect& inner, const ViewSpan& span, std::int64_t total,
                           float pointer_x) noexcept {
  const double fraction = static_cast<double>(pointer_x - inner.left) / static_cast<double>(inner.width()) -
                          (span.right - span.left) / 2.0;
  const double to = std::clamp(fraction, 0.0, 1.0) * static_cast<double>(total);
  return davud_time::trunc_to_i64(to);  // NaN gives 0
}

nlohmann::ordered_json scroll_params(const layout::Rect& inner, const ViewSpan& span, std::int64_t total,
                                     float pointer_x) {
  return nlohmann::ordered_json{{"to", scroll_target(inner, span, total, pointer_x)}};
}

// Later shapes cover earlier ones: runs, then the view frame, then the play line. An empty
// play_position draws no line.
void paint_minimap(ImDrawList& painter, const layout::Rect& inner, const std::vector<Run>& runs,
                   const ViewSpan& span, std::int64_t total, std::optional<std::int64_t> play_position) {
  for (const Run& run : runs) {
    painter.AddRectFilled(ImVec2(run.rect.left, run.rect.top), ImVec2(run.rect.right, run.rect.bottom),
                          widgets::packed(run.colour));
  }
  const layout::Rect frame = view_frame(inner, span);
  const float half = kFrameWidth / 2.0F;  // stroked outside the edge
  painter.AddRect(ImVec2(frame.left - half, frame.top - half), ImVec2(frame.right + half, frame.bottom + half),
                  widgets::packed(widgets::themed(widgets::opaque(40, 42, 48), widgets::opaque(170, 178, 255))), 2.0F,
                  kFrameWidth);
  if (play_position) {
    const float x = inner.left + static_cast<float>(static_cast<double>(*play_position) /
                                                    static_cast<double>(std::max<std::int64_t>(total, 1)) *
                                                    inner.width());
    painter.AddLine(ImVec2(x, inner.top), ImVec2(x, inner.bottom),
                    widgets::packed(widgets::themed(widgets::opaque(210, 48, 42), widgets::opaque(170, 178, 255))),
                    1.0F);
  }
}

void minimap(davud_engine::Engine& engine, const layout::Rect& timeline, MinimapCache& cache,
             const layout::Rect& region) {
  const layout::Rect inner = inner_rect(region);
  const std::int64_t total = total_length(content_end(engine, cache), engine.session().sample_rate.hz);
  const auto runs = runs_for(engine, cache, inner);
  const ViewSpan span = view_span(engine.session().edit.zoom, timeline.width(), total);
  const auto& transport = engine.transport();
  paint_minimap(*ImGui::GetWindowDrawList(), inner, *runs, span, total,
                transport.playing ? std::optional(transport.position) : std::nullopt);

  // One widget over the inner rectangle within the region's clip rectangle.
  const davud_kit::layout::Rect clip = davud_kit::imgui::current_clip_rect();
  // Intersects the strip with the clip rectangle, so a part that is cut off takes no clicks. The
  // scroll target is still computed from the whole inner rectangle, which keeps the pointer
  // mapping unchanged.
  const ImVec2 lo = davud_kit::imgui::greatest(ImVec2(inner.left, inner.top), ImVec2(clip.left, clip.top));
  const ImVec2 hi = davud_kit::imgui::least(ImVec2(inner.right, inner.bottom), ImVec2(clip.right, clip.bottom));
  const davud_kit::layout::Rect area{lo.x, lo.y, hi.x, hi.y};
  if (area.width() <= 0.0F || area.height() <= 0.0F) return;
  const ImGuiID id = ImGui::GetID("minimap");
  if (!davud_kit::imgui::add_item(area, id)) return;
  bool hovered = false;
  bool held = false;
  const bool clicked = davud_kit::imgui::button_behavior(area, id, &hovered, &held, davud_kit::imgui::Press::OnClick);
  // The zero threshold lets a drag follow from the first pixel. The delta test avoids sending a
  // scroll command each frame while the button is held still.
  const bool dragged = held && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0.0F) &&
                       (ImGui::GetIO().MouseDelta.x != 0.0F || ImGui::GetIO().MouseDelta.y != 0.0F);
  if (!clicked && !dragged) return;
  if (!ImGui::IsMousePosValid()) return;
  (void)engine.execute("view.scroll", scroll_params(inner, span, total, ImGui::GetIO().MousePos.x));
}

}  // namespace davud_ui::edit_window::minimap
