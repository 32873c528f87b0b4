/*
 * Lets the canvas be split beside but not moved, floated, closed or tabbed; other panels get
 * defaults.
 */
#include "davud/ui/docking/permissions.h"

namespace davud_ui::docking {

davud_kit::docking::model::Permissions permissions(const Panel& panel) {
  if (panel == Panel::canvas) {
    return {.movable = false, .floatable = false, .closable = false, .accepts_tabs = false, .accepts_splits = true};
  }
  return {};
}

}  // namespace davud_ui::docking
