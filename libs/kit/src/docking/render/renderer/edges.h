/*
 * Offers drops along the outer edges of the layout, where a panel or group would span a whole
 * side. The edge areas kept in frame_ get their rectangles from note_edge, which must have run
 * before extra_proposal can hit them. extra_proposal picks the nearest enabled side, looks for an
 * anchor panel, and has edge_accepts rehearse the drop on a copy of the layout before it returns a
 * preview. Floating windows are examined first, so an edge behind one is not offered.
 */
#pragma once
// The outer edges of the docking renderer's layout and the edge drops they offer.
// Included only where the renderer is instantiated for a panel type.

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "davud/kit/docking/render/renderer.h"

namespace davud_kit::docking::render {

// Records the on-screen rectangle of a tree node for the edges that refer to it. The loop does not
// stop at the first match, since several sides can share one path.
template <class P>
void Renderer<P>::note_edge(const TreePath& path, const Rect& rect) {
  if (!frame_.edges) return;
  for (auto& e : *frame_.edges) {
    if (e.path == path) e.rect = rect;
  }
}

template <class P>
bool Renderer<P>::hidden(const P& panel) const {
  return std::find(frame_.hidden.begin(), frame_.hidden.end(), panel) != frame_.hidden.end();
}

template <class P>
bool Renderer<P>::among(const std::vector<P>& set, const P& panel) {
  return std::find(set.begin(), set.end(), panel) != set.end();
}

// Builds the action for an edge drop: a plain move for one panel, a group move led by the first
// panel for more. The list must not be empty.
template <class P>
auto Renderer<P>::edge_action(const std::vector<P>& moving, const P& anchor, model::Zone side) const -> Act {
  using Pl = model::Placement<P>;
  const Pl edge{typename Pl::Edge{side}};
  if (moving.size() == 1) return Act{typename Act::Move{moving.front(), anchor, edge}};
  return Act{typename Act::MoveGroup{moving.front(), model::Target<P>{typename model::Target<P>::At{anchor, edge}}}};
}

// Checks that a drop at this anchor would land beside the whole edge area and not beside some part
// of it. The action is applied to a copy, so layout_ stays untouched.
template <class P>
bool Renderer<P>::edge_accepts(const std::vector<P>& moving, const P& anchor, model::Zone side,
                               const EdgeAreaOf& area) const {
  if (moving.empty()) return false;
  model::Layout<P> copy = layout_;
  if (!model::apply_with_permissions(copy, edge_action(moving, anchor, side), permission_function())) return true;
  const auto at = model::place(copy, moving.front());
  const auto* root = at ? at->template as<model::Place::Root>() : nullptr;
  if (!root || root->path.empty() || !copy.root) return false;
  // Flipping the last step of the path leads to the other half of the same split: a path of true,
  // false gives true, true. An empty path has no sibling and was turned away above.
  TreePath sibling = root->path;
  sibling.back() = !sibling.back();
  const Node<P>* node = model::walk(*copy.root, sibling);
  if (!node) return false;
  // Hidden and moving panels are left out on both sides, as they do not show what the dropped
  // panels would sit next to.
  auto kept = [&](const std::vector<P>& panels) {
    std::vector<P> out;
    for (const P& p : panels) {
      if (!hidden(p) && !among(moving, p)) out.push_back(p);
    }
    return out;
  };
  const auto s = kept(model::tree_panels(*node));
  const auto t = kept(area.panels);
  // For an area of A, B and C with C moving, the sibling must hold just A and B. If it holds only
  // A, the drop would split the area and is refused.
  if (s.size() != t.size()) return false;
  return std::all_of(s.begin(), s.end(), [&](const P& p) { return among(t, p); });
}

// Returns a drop that the ordinary tab targets do not cover, or nothing. The tests run from cheap
// hit checks to the trial layouts, so most pointer positions leave early.
template <class P>
std::optional<targets::TabDrop<P>> Renderer<P>::extra_proposal(const std::vector<P>& moving, float x, float y,
                                                               bool window_drag) const {
  using Pl = model::Placement<P>;
  // Walking backwards meets the window recorded last first. A dragged window is skipped because it
  // sits under the pointer and would hide what lies below.
  for (auto it = window_hits_.rbegin(); it != window_hits_.rend(); ++it) {
    if (!targets::inside(it->rect, x, y)) continue;
    const bool holds_moving =
        std::any_of(it->panels.begin(), it->panels.end(), [&](const P& p) { return among(moving, p); });
    if (window_drag && holds_moving) continue;
    for (const auto& t : targets_) {
      if (!targets::inside(t.rect, x, y)) continue;
      // A target belonging to this window already covers the point, so nothing extra is offered.
      if (std::any_of(t.tabs.begin(), t.tabs.end(), [&](const auto& tab) { return among(it->panels, tab.panel); })) {
        return std::nullopt;
      }
    }
    if (moving.empty()) return std::nullopt;
    // Elsewhere over the window the result has an empty rectangle and names the first moving panel
    // as its anchor. Returning here also keeps the edges underneath out of play.
    return targets::TabDrop<P>{std::nullopt, Pl{typename Pl::Tab{}}, targets::empty_rect, true, moving.front()};
  }
  if (!frame_.edges || moving.empty()) return std::nullopt;
  using model::Zone;
  // This order must match the order of frame_.edges and of the enabled flags, since one index
  // serves all three.
  constexpr std::array<Zone, 4> sides{Zone::Top, Zone::Bottom, Zone::Left, Zone::Right};
  const std::array<bool, 4> enabled =
      style_.fixed_zones ? std::array<bool, 4>{true, true, true, true}
                         : std::array<bool, 4>{style_.zone_edges[2], style_.zone_edges[3], false, false};
  std::optional<std::size_t> best;
  float best_distance = 0.0F;
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& e = (*frame_.edges)[i];
    if (!enabled[i] || !e.rect || !targets::inside(*e.rect, x, y)) continue;
    const Rect& r = *e.rect;
    const float d = i == 0 ? y - r.top : i == 1 ? r.bottom - y : i == 2 ? x - r.left : r.right - x;
    // The strict comparison lets the earlier side win a tie, so a point 3 from the top and 3 from
    // the left goes to the top.
    if (!best || d < best_distance) {
      best = i;
      best_distance = d;
    }
  }
  if (!best) return std::nullopt;
  const auto& area = (*frame_.edges)[*best];
  const Rect r = *area.rect;
  const Zone side = sides[*best];
  const float w = r.width();
  const float h = r.height();
  const float reach = style_.fixed_zones ? 8.0F : style_.edge_threshold;
  // Small areas get a narrower reach: one 400 wide and 20 high with a reach of 8 uses 5, a quarter
  // of its height.
  const float threshold = std::fmin(reach, std::fmin(w / 4.0F, h / 4.0F));
  if (best_distance > threshold) return std::nullopt;
  std::optional<Rect> band;
  if (layout::usable(r)) {
    const bool across = side == Zone::Top || side == Zone::Bottom;
    // The band is at least 1 point thick but never thicker than the area: a drop line of 6 on an
    // area 4 high gives 4.
    const float t = std::fmin(std::fmax(style_.drop_line, 1.0F), across ? h : w);
    switch (side) {
      case Zone::Top:
        band = Rect{r.left, r.top, r.right, r.top + t};
        break;
      case Zone::Bottom:
        band = Rect{r.left, r.bottom - t, r.right, r.bottom};
        break;
      case Zone::Left:
        band = Rect{r.left, r.top, r.left + t, r.bottom};
        break;
      default:
        band = Rect{r.right - t, r.top, r.right, r.bottom};
        break;
    }
  }
  // In a tab strip the edge competes with tab drops, so the pointer has to be within 4 points of
  // the band itself.
  if (!style_.fixed_zones && in_tab_strip_past(x, y, moving)) {
    if (!band || !(targets::distance(*band, x, y) <= 4.0F)) return std::nullopt;
  }
  // A panel counts as fixed when it takes no tabs and can be neither moved nor closed; a locked
  // area rules out moving and closing for all panels.
  const model::PanelPredicate<P> fixed = [this](const P& p) {
    const auto pm = content_.permissions(p);
    return !pm.accepts_tabs && (area_.locked || (!pm.movable && !pm.closable));
  };
  const model::PanelPredicate<P> dragged = [&](const P& p) { return among(moving, p); };
  const auto x_anchor = model::edge_anchor(layout_, area.narrows, fixed, dragged);
  if (!x_anchor) return std::nullopt;
  std::optional<P> anchor;
  if (edge_accepts(moving, *x_anchor, side, area)) {
    // The first anchor passed the rehearsal. Otherwise the search is repeated with the opposite
    // narrowing flag, and that second anchor must also not be fixed, which the test below spells
    // out as the negation of the predicate.
    anchor = x_anchor;
  } else if (const auto y_anchor = model::edge_anchor(layout_, !area.narrows, fixed, dragged);
             y_anchor && !(*y_anchor == *x_anchor)) {
    const auto pm = content_.permissions(*y_anchor);
    const bool may = pm.accepts_tabs || ((pm.movable || pm.closable) && !area_.locked);
    if (may && edge_accepts(moving, *y_anchor, side, area)) anchor = y_anchor;
  }
  if (!anchor) return std::nullopt;
  std::optional<Rect> preview;
  // Fixed zones preview a quarter of the area, so 400 high shows 100; other styles show just the
  // thin band.
  if (style_.fixed_zones) {
    switch (side) {
      case Zone::Top:
        preview = Rect{r.left, r.top, r.right, r.top + h / 4.0F};
        break;
      case Zone::Bottom:
        preview = Rect{r.left, r.bottom - h / 4.0F, r.right, r.bottom};
        break;
      case Zone::Left:
        preview = Rect{r.left, r.top, r.left + w / 4.0F, r.bottom};
        break;
      default:
        preview = Rect{r.right - w / 4.0F, r.top, r.right, r.bottom};
        break;
    }
  } else {
    preview = band;
  }
  if (!preview) return std::nullopt;
  // The room check comes last because it needs the action with the anchor finally chosen.
  if (!leaves_room(edge_action(moving, *anchor, side))) return std::nullopt;
  return targets::TabDrop<P>{std::nullopt, Pl{typename Pl::Edge{side}}, *preview, false, *anchor};
}

}  // namespace davud_kit::docking::render
