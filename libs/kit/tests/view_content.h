/*
 * Answers a docking view's questions in tests from two public maps, which a test fills before the
 * view asks. A panel with no entry gets a value-initialised default, so a test lists only the
 * panels whose limits or permissions matter to it.
 */
#pragma once
// A docking content for the view tests: per-panel limits and permissions,
// bodies that fill their region with a plain colour.

#include <map>
#include <string>

#include "davud/kit/docking/content.h"
#include "davud/kit/docking/model.h"
#include "test_panel.h"

namespace kit_test {

namespace dm = davud_kit::docking::model;
namespace ds = davud_kit::docking::surface;

class LimitsContent : public ds::DockContent<Pane> {
public:
  std::map<Pane, ds::PanelLimits> limits_of;
  std::map<Pane, dm::Permissions> permissions_of;

  void body(davud_kit::ui::Region& /*region*/, const Pane& /*panel*/) override {}
  std::string logical_label(const Pane& panel) override {
    // The panel's number is the index, so pane_names must follow the order of Pane's values.
    return std::string(pane_names[static_cast<std::size_t>(panel)]);
  }
  dm::Permissions permissions(const Pane& panel) override {
    auto it = permissions_of.find(panel);
    return it == permissions_of.end() ? dm::Permissions{} : it->second;
  }
  ds::PanelLimits limits(const Pane& panel) override {
    auto it = limits_of.find(panel);
    return it == limits_of.end() ? ds::PanelLimits{} : it->second;
  }
};

inline dm::Node<Pane> tabs(std::initializer_list<Pane> panels, std::uint64_t active = 0) {
  return dm::Tabs<Pane>{std::vector<Pane>(panels), active};
}

// Taking both nodes by value lets nested calls move whole subtrees into the parent.
inline dm::Node<Pane> split(dm::SplitAxis axis, dm::SplitSize size, dm::Node<Pane> a, dm::Node<Pane> b) {
  return dm::Split<Pane>{axis, size, std::move(a), std::move(b)};
}

}  // namespace kit_test
