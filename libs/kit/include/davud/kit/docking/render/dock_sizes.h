#pragma once
// Widths of side-dock columns, heights of the groups of a column, and the
// split between a side dock and its neighbour.

#include <optional>
#include <vector>

#include "davud/kit/docking/render/limits.h"

namespace davud_kit::docking::render::dock {

struct WidthEntry {
  float width = 0.0F;
  std::optional<float> least;
};

// Shrinks the shrinkable entries in proportion until they fit `available`
// or reach their least widths; the result may still exceed `available`.
std::vector<float> fit_widths(const std::vector<WidthEntry>& entries, float available);

struct GroupSize {
  std::optional<float> height;                // stored height
  std::optional<surface::DockHeights> dock;  // (preferred, least, fill), header included
  float least = 0.0F;                         // least height, header included
  bool minimized = false;
};

// Heights of a column's groups in body height `body`; `collapsed` is the
// height of a minimized group.
std::vector<float> group_heights(const std::vector<GroupSize>& sizes, float collapsed, float body);

std::vector<layout::Rect> stacked(const layout::Rect& r, const std::vector<float>& heights);

struct DockRects {
  layout::Rect dock;
  layout::Rect rest;
  float greatest = 0.0F;  // the widest the dock may be
};

template <class P>
DockRects dock_rects(model::Side side, const std::vector<model::Column<P>>& columns, const model::Node<P>& other,
                     const layout::Rect& r, const DockStyle& style, DockContent<P>& content,
                     LimitsCache<P>* cache = nullptr) {
  const float g = style.dock_gap.value_or(style.gap);
  const float w = r.width();
  float q = 0.0F;
  for (const auto& column : columns) {
    q += column.iconic ? std::clamp(column.iconic_width.value_or(style.iconic_min_width), style.iconic_min_width,
                                    style.iconic_max_width)
                       : column.width;
  }
  const float m = std::clamp(w - g - node_limits(other, style, content, cache).min_width, 0.0F, w);
  const float d = std::fmin(m, std::fmax(q, 0.0F));
  const bool mirrored = (side == model::Side::End) != style.mirrored;
  DockRects out;
  out.greatest = m;
  if (!mirrored) {
    out.dock = {r.left, r.top, r.left + d, r.bottom};
    out.rest = {std::fmin(r.left + d + g, r.right), r.top, r.right, r.bottom};
  } else {
    out.dock = {r.right - d, r.top, r.right, r.bottom};
    out.rest = {r.left, r.top, std::fmax(r.right - d - g, r.left), r.bottom};
  }
  return out;
}

}  // namespace davud_kit::docking::render::dock
