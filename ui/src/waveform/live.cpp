/*
 * Draws a waveform from pairs of minimum and maximum, each standing for a fixed number of samples,
 * rather than from the audio itself. draw_live splits the rectangle into equal lanes, one per
 * channel, and takes each through Grid::make, live_columns, paint and add_mesh. No mesh is kept
 * here, so each call works its columns out afresh.
 */
#include "davud/ui/waveform/live.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "davud/ui/waveform/mesh.h"

namespace davud_ui::waveform {

std::vector<std::optional<Column>> live_columns(const Grid& grid, double take_start, double samples_per_entry,
                                                std::span<const std::pair<float, float>> entries,
                                                float waveform_zoom) {
  // The cap bounds the allocation; grid columns past it are left out of the result.
  const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(grid.count, 1'048'576));
  std::vector<std::optional<Column>> columns(count);
  if (!(samples_per_entry > 0.0) || entries.empty()) return columns;
  const double d = grid.samples_per_pixel;
  // Where a point spans more samples than a pixel, the window grows by the difference, half on
  // each side: at 100 samples per pixel and 200 per point, a column starting at 300 reads 250 to
  // 450.
  const double extra = std::max(grid.samples_per_point - d, 0.0);
  const auto length = static_cast<double>(entries.size());
  for (std::size_t k = 0; k < count; ++k) {
    const double w = (static_cast<double>(k) + grid.first_index) * d - extra / 2.0 - take_start;
    // Rounding outwards takes in entries partly covered: with 256 samples per entry, samples 200
    // to 300 read entries 0 and 1.
    const double i0 = std::max(std::floor(w / samples_per_entry), 0.0);
    const double i1 = std::min(std::ceil((w + d + extra) / samples_per_entry), length);
    // Skips columns off either end of the take, and NaN bounds, before the casts to an index.
    if (!(i1 > i0)) continue;
    float mn = entries[static_cast<std::size_t>(i0)].first;
    float mx = entries[static_cast<std::size_t>(i0)].second;
    for (auto i = static_cast<std::size_t>(i0) + 1; i < static_cast<std::size_t>(i1); ++i) {
      mn = std::min(mn, entries[i].first);
      mx = std::max(mx, entries[i].second);
    }
    // A NaN in the first entry read survives min and max and ends here, leaving the column empty.
    if (!(mx >= mn)) continue;
    columns[k] = Column{grid.centre - grid.half * level(mx * waveform_zoom),
                        grid.centre - grid.half * level(mn * waveform_zoom)};
  }
  return columns;
}

void draw_live(const WaveView& view, double take_start, double samples_per_entry,
               const std::vector<LiveEntries>& channels, const Rect& rect, widgets::Rgba colour) {
  // An empty channel list has to stop here, since the lane height divides by the count.
  if (view.painter == nullptr || view.session == nullptr || channels.empty()) return;
  ImDrawList& painter = *view.painter;
  const auto& zoom = view.session->edit.zoom;
  const Rect clip_area{painter.GetClipRectMin().x, painter.GetClipRectMin().y, painter.GetClipRectMax().x,
                       painter.GetClipRectMax().y};
  const float ppp = std::isfinite(view.pixels_per_point) && view.pixels_per_point > 0.0F ? view.pixels_per_point : 1.0F;
  const float lane_height = rect.height() / static_cast<float>(channels.size());
  for (std::size_t i = 0; i < channels.size(); ++i) {
    const Rect lane{rect.left, rect.top + static_cast<float>(i) * lane_height, rect.right,
                    rect.top + static_cast<float>(i + 1) * lane_height};
    const auto grid = Grid::make(lane, clip_area, view.timeline.left, zoom.samples_per_px, zoom.scroll, ppp);
    if (!grid) continue;
    const auto columns = live_columns(*grid, take_start, samples_per_entry, channels[i], zoom.waveform_zoom);
    add_mesh(painter, paint(*grid, columns, colour, false, false));
  }
}

}  // namespace davud_ui::waveform
