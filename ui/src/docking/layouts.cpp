/*
 * Builds the factory workspaces, checks the rules a layout must keep and moves workspaces between
 * `UiState` JSON and typed form. The central rule is that the canvas sits alone in a tab group of
 * the main tree: not floating, hidden, collapsed or docked. `layouts::validate` enforces this on
 * top of the kit's own validation, and `validate_mix` adds the limits of the mix view. The edit
 * and mix views have separate stored layouts and separate drag records, which `cancel_drag` clears
 * when a layout is replaced.
 */
#include "davud/ui/docking/layouts.h"

#include <algorithm>
#include <memory>
#include <utility>

#include <imgui.h>

#include "davud/json/value_codec.h"
#include "davud/kit/docking/area.h"
#include "davud/kit/docking/reading.h"
#include "davud/kit/docking/restore.h"
#include "davud/ui/app_core.h"

namespace davud_ui::docking {

namespace {

namespace dm = davud_kit::docking::model;
using davud_kit::layout::geometry::SplitAxis;
using davud_kit::layout::geometry::SplitSize;

Node tab_group(Panel panel) { return dm::Tabs<Panel>{{panel}, 0}; }

// A side dock of one column holding one group with the panel alone; the
// track list's column starts as icons.
Node side_dock(dm::Side side, Panel panel, float width) {
  dm::Column<Panel> column;
  column.groups.push_back(dm::Group<Panel>{{panel}, 0, false, std::nullopt});
  column.width = width;
  column.iconic = panel == Panel::tracks;
  return dm::Dock<Panel>{side, {std::move(column)}};
}

Node split(SplitAxis axis, SplitSize size, Node first, Node second) {
  return dm::Split<Panel>{axis, size, std::move(first), std::move(second)};
}

// Both factory views get the same floating windows and start with no hidden panels.
Workspace with_root(Node root) {
  Workspace workspace;
  workspace.layout.root = std::move(root);
  workspace.layout.floating = default_floating();
  return workspace;
}

bool holds(const std::vector<Panel>& panels, Panel panel) {
  return std::find(panels.begin(), panels.end(), panel) != panels.end();
}

constexpr const char* kBoundedMessage = "The panel layout must contain its document view and bounded hidden panels";
constexpr const char* kCannotFloat = "The document view cannot float";
// Six hidden entries are accepted; a seventh makes the workspace invalid.
constexpr std::size_t kMaxHidden = 6;

}  // namespace

// The IDs are set here, so each call yields the same two distinct ones. The rectangles match those
// `default_placement` uses when it opens these panels again, and should change together with them.
std::vector<Floating> default_floating() {
  namespace dm = davud_kit::docking::model;
  Floating markers = dm::new_floating<Panel>(tab_group(Panel::memory), {160.0F, 120.0F, 480.0F, 280.0F});
  markers.id = 1;
  Floating history = dm::new_floating<Panel>(tab_group(Panel::history), {680.0F, 120.0F, 260.0F, 300.0F});
  history.id = 2;
  std::vector<Floating> windows;
  windows.push_back(std::move(markers));
  windows.push_back(std::move(history));
  return windows;
}

// From left to right: the track list, then the canvas above the MIDI panel, then the clips. The
// fixed split sizes of 168 and 230 equal the widths given to the dock columns beside them, so both
// numbers of a pair have to change together.
Workspace edit_default() {
  return with_root(split(
      SplitAxis::Horizontal, SplitSize::fixed_first(168.0F), side_dock(dm::Side::Start, Panel::tracks, 168.0F),
      split(SplitAxis::Horizontal, SplitSize::fixed_second(230.0F),
            split(SplitAxis::Vertical, SplitSize::fixed_second(346.0F), tab_group(Panel::canvas),
                  tab_group(Panel::midi)),
            side_dock(dm::Side::End, Panel::clips, 230.0F))));
}

Workspace mix_default() {
  return with_root(split(SplitAxis::Horizontal, SplitSize::fixed_first(168.0F),
                         side_dock(dm::Side::Start, Panel::tracks, 168.0F), tab_group(Panel::canvas)));
}

Workspace factory(bool edit) { return edit ? edit_default() : mix_default(); }

// Walks the main tree to find the canvas and says whether its position is allowed. Found without a
// message means a valid position; found with one means a forbidden position. Not found also covers
// a walk that ended at `max_nodes`.
CanvasPlacement canvas_placement(const Node& root) {
  namespace dm = davud_kit::docking::model;
  std::vector<const Node*> pending{&root};
  std::size_t visited = 0;
  while (!pending.empty() && visited < dm::max_nodes) {
    const Node* node = pending.back();
    pending.pop_back();
    ++visited;
    if (const auto* split = node->as<dm::Split<Panel>>()) {
      // The second half is pushed first, so the first half is popped and visited first.
      pending.push_back(&*split->second);
      pending.push_back(&*split->first);
    } else if (const auto* tabs = node->as<dm::Tabs<Panel>>()) {
      if (!holds(tabs->panels, Panel::canvas)) continue;
      if (tabs->panels.size() > 1) return {true, "The document view cannot share a tab group"};
      return {true, std::nullopt};
    } else if (const auto* stack = node->as<dm::Stack<Panel>>()) {
      for (const auto& entry : stack->entries) {
        if (entry.panel == Panel::canvas) return {true, "The document view cannot be collapsed"};
      }
    } else if (const auto* dock = node->as<dm::Dock<Panel>>()) {
      for (const auto& column : dock->columns) {
        for (const auto& group : column.groups) {
          if (holds(group.panels, Panel::canvas)) {
            return {true, "The document view cannot join a dock column"};
          }
        }
      }
    }
  }
  return {};
}

// The kit's structural check runs first and the canvas rules build on it. Hidden panels come last,
// because each remembered place is tried against a layout that has already passed.
Check layouts::validate(const Workspace& workspace) {
  namespace dm = davud_kit::docking::model;
  if (auto valid = davud_kit::docking::workspace::validate(workspace); !valid) {
    return std::unexpected(davud_kit::docking::to_string(valid.error()));
  }
  const Layout& layout = workspace.layout;
  if (!dm::contains(layout, Panel::canvas) || workspace.hidden.size() > kMaxHidden) {
    return std::unexpected(kBoundedMessage);
  }
  for (const auto& window : layout.floating) {
    if (dm::contains(window, Panel::canvas)) return std::unexpected(kCannotFloat);
  }
  // The canvas is somewhere in the layout and in no floating window by now, but the root must
  // still be tested before it is dereferenced.
  if (!layout.root) return std::unexpected(kCannotFloat);
  const CanvasPlacement placed = canvas_placement(*layout.root);
  if (!placed.found) return std::unexpected(kCannotFloat);
  if (placed.message) return std::unexpected(*placed.message);
  using PL = dm::Placement<Panel>;
  for (const auto& [panel, location] : workspace.hidden) {
    if (panel == Panel::canvas) return std::unexpected("A hidden panel has an invalid or duplicate identity");
    if (location.anchor == Panel::canvas) {
      const auto* split = location.placement.as<PL::Split>();
      // A tab placement or the center zone would put the panel into the canvas's own tab group,
      // which must hold nothing else. The edges around the canvas remain allowed.
      if (location.placement.as<PL::Tab>() != nullptr || (split != nullptr && split->zone == dm::Zone::Center)) {
        return std::unexpected("A hidden panel cannot restore over the document view");
      }
    }
    // A fresh copy for each entry, so one restored panel does not affect the trial of the next.
    Layout trial = layout;
    auto restored = dm::restore(trial, panel, location);
    // A missing destination is tolerated: the anchor may itself be closed at the moment, and
    // `set_visible` then uses the default placement.
    if (!restored && restored.error() != davud_kit::docking::DockError::MissingDestination) {
      return std::unexpected(davud_kit::docking::to_string(restored.error()));
    }
  }
  return {};
}

// Looks at the visible layout, not at the hidden list, so a remembered place for clips or MIDI
// does not fail the mix view.
Check layouts::console_panels(const Workspace& workspace) {
  namespace dm = davud_kit::docking::model;
  if (dm::contains(workspace.layout, Panel::clips) || dm::contains(workspace.layout, Panel::midi)) {
    return std::unexpected("Clips and MIDI panels belong to the Timeline");
  }
  return {};
}

Check layouts::validate_mix(const Workspace& workspace) {
  if (auto valid = validate(workspace); !valid) return valid;
  return console_panels(workspace);
}

// Drops both stored layouts unless the version is an integer of at least 2. So 2 and 3 keep them,
// while 1, a missing version, the string "2" or 2.5 clear them. With the layouts gone, reading
// yields the factory ones. A value that is not an object is left alone.
void reset_old_layouts(nlohmann::ordered_json& value) {
  if (!value.is_object()) return;
  const auto found = value.find("docking_version");
  if (found != value.end()) {
    // Unsigned numbers are read as such first, since one beyond the signed range would not survive
    // a conversion to `std::int64_t`.
    const bool current = found->is_number_unsigned() ? found->get<std::uint64_t>() >= 2
                         : found->is_number_integer() ? found->get<std::int64_t>() >= 2
                                                      : false;
    if (current) return;
  }
  value.erase("docking");
  value.erase("mix_docking");
  value["docking_version"] = 2;
}

std::expected<Workspace, std::string> stored_workspace(const nlohmann::ordered_json& value, bool edit) {
  // Null means that nothing has been stored for this view yet, so it is not an error.
  if (value.is_null()) return factory(edit);
  // The kit's own reader: deep enough for the deepest layout the model
  // allows, and members taken in the order of their keys.
  auto read = davud_kit::docking::read_workspace<Panel>(value);
  if (!read) return std::unexpected(read.error().text());
  return std::move(*read);
}

nlohmann::ordered_json stored_json(const Workspace& workspace) { return davud_json::to_value(workspace); }

// Reads anew from JSON on each call; changes to the result have no effect until `store` is called
// with the same `edit`.
std::expected<Workspace, std::string> workspace_of(const UiState& state, bool edit) {
  return stored_workspace(edit ? state.docking : state.mix_docking, edit);
}

void store(UiState& state, bool edit, const Workspace& workspace) {
  (edit ? state.docking : state.mix_docking) = stored_json(workspace);
}

// The view is part of the ID, so a drag record of the edit view is not mistaken for one of the mix
// view.
davud_kit::ui::Id area_id(bool edit) { return davud_kit::ui::derive(0, "davud-docking", edit); }

void cancel_drag(AppCore& core, bool edit) {
  // Without a GUI context there is no kit memory that could hold a drag.
  if (!core.gui_context) return;
  davud_kit::ui::Context& kit = *core.gui_context;
  // The pointer drag can be stopped only in the toolkit context the area was
  // drawn in; elsewhere the area's own records are still dropped.
  if (ImGui::GetCurrentContext() == kit.imgui() && kit.imgui() != nullptr) {
    davud_kit::docking::surface::cancel_drag<Panel>(kit, area_id(edit));
    return;
  }
  const davud_kit::ui::Id area = area_id(edit);
  kit.memory().remove<davud_kit::docking::surface::Drag<Panel>>(davud_kit::ui::derive(area, "drag"));
  kit.memory().remove<davud_kit::docking::surface::GroupDrag<Panel>>(davud_kit::ui::derive(area, "group-drag"));
}

// Ends the drag in each view whose layout differs between the two states. Workspaces are compared
// in typed form, so null and a spelled-out factory layout count as equal. If either side cannot be
// read, the raw JSON decides.
void cancel_replaced_state(AppCore& core, const UiState& other) {
  for (const bool edit : {true, false}) {
    const auto mine = workspace_of(core.state, edit);
    const auto theirs = workspace_of(other, edit);
    const bool differ =
        mine && theirs ? *mine != *theirs
                       : (edit ? core.state.docking != other.docking : core.state.mix_docking != other.mix_docking);
    if (differ) cancel_drag(core, edit);
  }
}

}  // namespace davud_ui::docking
