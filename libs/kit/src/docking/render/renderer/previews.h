/*
 * Turns a proposed drop into drawing on the foreground, without applying the action to the layout.
 * Zone indicators probe resolve_roomy, the resolver that tab_proposal also asks, so a shape shows
 * only where a drop would really give that zone. For splits the preview prefers the rectangle the
 * panels would occupy afterwards, which result_rect works out on a copy of the layout, and falls
 * back to the proposal's own rectangle. A group's ghost is sized by group_float_size, placed by
 * group_ghost and then handed to paint_ghost as a finished rectangle.
 */
#pragma once
// What the docking renderer paints while something is dragged: zones,
// previews, ghosts and the float hint.
// Included only where the renderer is instantiated for a panel type.

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "davud/kit/docking/chrome.h"
#include "davud/kit/docking/render/hint.h"
#include "davud/kit/docking/render/renderer.h"

namespace davud_kit::docking::render {

// Alpha is scaled together with the colour channels, so a smaller factor also gives a more
// transparent colour. A channel of 200 at factor 0.3 becomes 60; the clamp keeps factors above 1
// from wrapping past 255.
template <class P>
ui::Color Renderer<P>::accent_scaled(float factor) const {
  const auto one = [factor](std::uint8_t c) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(static_cast<float>(c) * factor), 0L, 255L));
  };
  const ui::Color c = style_.accent;
  return {one(c.r), one(c.g), one(c.b), one(c.a)};
}

// Works on the single target under the pointer and tests each zone by asking what a drop at the
// middle of its shape would do. Nothing is drawn where an extra proposal already claims the
// pointer.
template <class P>
void Renderer<P>::paint_zone_indicators(const P& panel, float x, float y, const std::optional<Proposal>& current) {
  if (!style_.fixed_zones || extra_proposal({panel}, x, y, false)) return;
  const targets::DropTarget<P>* target = nullptr;
  const auto candidates = reachable(x, y);
  // Searched from the back, so where targets overlap the one listed last wins.
  for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
    if (layout::usable(it->rect) && targets::inside(it->rect, x, y)) {
      target = &*it;
      break;
    }
  }
  if (!target) return;
  using Pl = model::Placement<P>;
  using model::Zone;
  const auto zone_of = [](const Pl& placement) -> std::optional<Zone> {
    if (placement.template as<typename Pl::Tab>()) return Zone::Center;
    if (const auto* sp = placement.template as<typename Pl::Split>()) return sp->zone;
    if (const auto* sz = placement.template as<typename Pl::SplitSized>()) return sz->zone;
    return std::nullopt;
  };
  // Joining the centre of a group that already holds the panel would bring nothing new, so that
  // zone is left out below.
  const bool holds_panel =
      std::any_of(target->tabs.begin(), target->tabs.end(), [&](const auto& t) { return t.panel == panel; });
  // Stays empty when the current proposal anchors in some other group; otherwise a zone of this
  // target would light up for a drop that goes elsewhere.
  std::optional<Zone> current_zone;
  if (current) {
    if (const auto* m = current->action.template as<typename Act::Move>();
        m &&
        std::any_of(target->tabs.begin(), target->tabs.end(), [&](const auto& t) { return t.panel == m->anchor; })) {
      current_zone = zone_of(m->placement);
    }
  }
  const float header = target->strip ? style_.header_height : 0.0F;
  const ui::Painter fg = ui::foreground(style_.font.size);
  // The probe points are resolved against this target alone, so an overlapping neighbour cannot
  // answer for it.
  const std::vector<targets::DropTarget<P>> alone{*target};
  for (const Zone z : {Zone::Center, Zone::Left, Zone::Right, Zone::Top, Zone::Bottom}) {
    const auto shape = targets::zone_shape(target->rect, header, 40.0F, z);
    if (!shape) continue;
    float cx = 0.0F;
    float cy = 0.0F;
    // The middle is the mean of the corners; dividing by 4 relies on the shape having exactly four
    // points.
    for (const auto& pt : *shape) {
      cx += pt.x / 4.0F;
      cy += pt.y / 4.0F;
    }
    // The resolver may answer with another zone than the one probed: a split without room falls
    // back to joining the group. The Left shape is then dropped, because a drop there would yield
    // Center.
    const auto drop = resolve_roomy(panel, cx, cy, alone);
    if (!drop || drop->unchanged || zone_of(drop->placement) != z) continue;
    if (z == Zone::Center && holds_panel) continue;
    if (!accepted(Act{typename Act::Move{panel, drop->anchor, drop->placement}})) continue;
    std::vector<std::pair<float, float>> points;
    for (const auto& pt : *shape) points.emplace_back(pt.x, pt.y);
    fg.polygon(points, accent_scaled(current_zone == z ? 0.6F : 0.3F));
  }
}

// Chooses between a full outline and a thin line. An outline stands for the area the panels will
// take; a line marks the place of insertion when that area is not known or not wanted.
template <class P>
void Renderer<P>::paint_preview(const Proposal& p, bool floating_preview, const std::vector<P>& members) {
  const ui::Painter fg = ui::foreground(style_.font.size);
  const auto outline = [&](const Rect& r) {
    if (!layout::usable(r)) return;
    fg.fill(r, accent_scaled(0.08F));
    fg.stroke_inside(r, 2.0F, style_.accent);
  };
  const auto line = [&](const Rect& r) {
    if (layout::usable(r)) fg.fill(r, style_.accent);
  };
  using Pl = model::Placement<P>;
  const model::Placement<P>* placement = nullptr;
  if (const auto* m = p.action.template as<typename Act::Move>()) placement = &m->placement;
  // Group, column and window moves carry their placement inside a target, unlike the plain tab
  // move above, so both forms have to be looked into.
  if (const auto* to = target_of(p.action)) {
    if (const auto* at = std::get_if<typename model::Target<P>::At>(&to->value)) placement = &at->placement;
  }
  // A split with zone Center counts as joining, not as an edge split, and is drawn like a tab drop
  // further down.
  const auto* split = placement ? placement->template as<typename Pl::Split>() : nullptr;
  const bool edge_split = (split && split->zone != model::Zone::Center) ||
                          (placement && placement->template as<typename Pl::SplitSized>() != nullptr);
  if (floating_preview) {
    if (layout::usable(p.preview)) fg.stroke_inside(p.preview, 2.0F, style_.accent);
  } else if (p.dock) {
    // With fixed zones the resulting rectangle is not computed for dock drops, so these show the
    // line.
    const auto rr = style_.fixed_zones ? std::nullopt : result_rect(p.action, members);
    if (rr) {
      outline(layout::shrink(*rr, 1.0F));
    } else {
      line(p.preview);
    }
  } else if (placement && placement->template as<typename Pl::Edge>()) {
    line(p.preview);
  } else if (edge_split) {
    if (const auto rr = result_rect(p.action, members)) {
      outline(layout::shrink(*rr, 1.0F));
    } else {
      line(p.preview);
    }
  } else if (style_.fixed_zones) {
    const Rect r = layout::shrink(p.preview, 1.0F);
    if (layout::usable(r)) {
      fg.fill(r, accent_scaled(0.15F));
      fg.stroke_inside(r, 2.0F, style_.accent);
    }
  } else {
    outline(layout::shrink(p.preview, 1.0F));
  }
  // Painted last so that neither the fill nor the outline covers it.
  if (p.marker) fg.fill(*p.marker, style_.accent);
}

// The index can point past the end of the measurements; such an entry counts as not remembered.
template <class P>
std::optional<float> Renderer<P>::remembered_height(const P& panel) const {
  auto it = measure_index_.find(panel);
  if (it == measure_index_.end() || it->second >= space_.measurements.size()) return std::nullopt;
  return space_.measurements[it->second].height;
}

// Keeps the width and picks a height for the group once it floats. A group that already sits in a
// floating window keeps its size, judged by the place of the first member alone.
template <class P>
std::array<float, 2> Renderer<P>::group_float_size(const std::vector<P>& members, float w, float h) const {
  if (members.empty()) return {w, h};
  const auto at = place(members.front());
  if (!at || at->template as<model::Place::Window>()) return {w, h};
  const bool in_dock = at->template as<model::Place::Dock>() != nullptr;
  std::optional<float> preferred;
  for (const P& p : members) {
    const auto size = content_.floating_size(p);
    // The comparisons are negated so that NaN fails them too; a member with an unusable size is
    // skipped and the others still count.
    if (!size || !std::isfinite((*size)[0]) || !((*size)[0] > 0.0F) || !std::isfinite((*size)[1]) ||
        !((*size)[1] > 0.0F)) {
      continue;
    }
    preferred = preferred ? std::fmax(*preferred, (*size)[1]) : (*size)[1];
  }
  // A docked group always gets a height to work with, 320 if no member states one. Elsewhere the
  // height stays open unless a member has a preference.
  std::optional<float> working = in_dock ? std::optional<float>{preferred.value_or(320.0F)} : preferred;
  if (working) {
    // The whole of one group, in any order: its active panel's last body.
    std::vector<P> panels;
    std::size_t active = 0;
    if (in_dock) {
      if (const auto* g = model::group(layout_, *at)) {
        panels = g->panels;
        active = g->active;
      }
    } else if (const Node<P>* n = model::node_of(layout_, *at)) {
      if (const auto* t = n->template as<model::Tabs<P>>()) {
        panels = t->panels;
        active = t->active;
      }
    }
    // The measured height belongs to a complete group, so it is used only when the dragged members
    // are exactly that group. Equal counts plus membership prove this as long as no panel is
    // listed twice.
    const bool whole = panels.size() == members.size() &&
                       std::all_of(members.begin(), members.end(), [&](const P& p) { return among(panels, p); });
    if (whole && active < panels.size()) {
      if (const auto v = remembered_height(panels[active])) {
        const float header = style_.header_height + style_.window_title_height;
        // The measurement covers the body only, so header and title are added. With 50 for both, a
        // body of 200 gives 250 and lowers a preferred 320 to 250; a body of 40 gives 90, which is
        // raised to 120.
        working = std::fmin(*working, std::fmax(*v + header, 120.0F));
      }
    }
  }
  if (in_dock) h = std::fmin(h, 320.0F);
  return {w, working.value_or(h)};
}

template <class P>
Rect Renderer<P>::group_ghost(const surface::GroupDrag<P>& drag, float x, float y) const {
  std::array<float, 2> size{drag.rect.width(), drag.rect.height()};
  if (drag.kind != surface::GroupDragKind::Window) size = group_float_size(drag.members, size[0], size[1]);
  // For a group drag the grab point is a screen position, hence the subtraction. The offset is
  // clamped to the new size: grabbed 400 down a tall group that floats at height 320, the offset
  // becomes 320 and the pointer stays on the ghost's bottom edge.
  const float ox = std::clamp(drag.grab.first - drag.rect.left, 0.0F, std::fmax(size[0], 0.0F));
  const float oy = std::clamp(drag.grab.second - drag.rect.top, 0.0F, std::fmax(size[1], 0.0F));
  Rect ghost{x - ox, y - oy, x - ox + size[0], y - oy + size[1]};
  if (layout::usable(bounds_)) ghost = clamp_float(ghost, bounds_);
  return ghost;
}

template <class P>
void Renderer<P>::paint_ghost(const surface::GroupDrag<P>& drag, const Rect& ghost) const {
  if (!layout::usable(ghost)) return;
  const ui::Painter fg = ui::foreground(style_.font.size);
  const auto scaled = [](std::uint8_t c) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(c * 0.15), 0L, 255L));
  };
  const ui::Color c = style_.accent;
  fg.fill(ghost, {scaled(c.r), scaled(c.g), scaled(c.b), scaled(c.a)});
  // The label strip never reaches below the ghost, even if the ghost is shorter than a header.
  const Rect strip{ghost.left, ghost.top, ghost.right, std::fmin(ghost.top + style_.header_height, ghost.bottom)};
  const std::string label = content_.label(drag.panel, content_.logical_label(drag.panel));
  // The 16 taken off the width is the 8 of padding on each side; the text starts after the left
  // one.
  const auto shown = chrome::truncated(label, std::fmax(strip.width() - 16.0F, 0.0F), style_.font.size);
  if (shown.text.empty() || !layout::usable(strip)) return;
  fg.push_clip(strip);
  fg.text(strip.left + 8.0F, strip.center_y() - style_.font.size / 2, shown.text, style_.text);
  fg.pop_clip();
}

template <class P>
void Renderer<P>::paint_float_hint(float x, float y) const {
  if (!style_.float_hint || style_.undock_hint.empty()) return;
  bool mac = false;
#ifdef __APPLE__
  mac = true;
#endif
  const std::string text = hint::undock_text(style_.undock_hint, mac);
  // The box is sized from the same text width that centres the text below, so both calls must use
  // the same font size.
  const Rect box = hint::box(x, y, ui::text_width(text, style_.font.size), style_.font.size, bounds_);
  const ui::Painter fg = ui::foreground(style_.font.size);
  fg.push_clip(ui::screen_content_rect());
  fg.fill(box, style_.window_fill, 4.0F);
  fg.stroke_inside(box, 1.0F, style_.accent, 4.0F);
  fg.text(box.center_x() - ui::text_width(text, style_.font.size) / 2, box.center_y() - style_.font.size / 2, text,
          style_.text);
  fg.pop_clip();
}

}  // namespace davud_kit::docking::render
