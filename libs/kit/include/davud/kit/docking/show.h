#pragma once
// One frame of the docking widget: validate, lay out, paint, run gestures
// and return the proposed actions. The layout it is given is never changed.

#include <functional>
#include <string>
#include <utility>

#include "davud/kit/docking/render/renderer.h"

namespace davud_kit::docking::surface {

// One frame of the docking widget over `layout` in the space left in the
// current window.
template <class P>
DockOutput<P> show_content(DockArea<P> area, ui::Context& kit, const Layout<P>& layout, const DockStyle& style,
                           DockContent<P>& content) {
  return render::Renderer<P>::show(std::move(area), kit, layout, style, content);
}

// The application's content with its label, permission and limit functions.
template <class P, class C>
DockOutput<P> show_customized(DockArea<P> area, ui::Context& kit, const Layout<P>& layout, const DockStyle& style,
                              const std::function<std::string(const P&)>& logical_label,
                              const std::function<model::Permissions(const P&)>& permissions,
                              const std::function<PanelLimits(const P&)>& limits, C& content) {
  Overrides<P, C> wrapped(logical_label, permissions, limits, content);
  return show_content(std::move(area), kit, layout, style, wrapped);
}

}  // namespace davud_kit::docking::surface
