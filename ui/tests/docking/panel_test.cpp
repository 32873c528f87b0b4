/*
 * Checks how a panel is read from and written to JSON, and which layout edits its permissions
 * allow. Reading is tried both directly and inside docking commands, where an empty object is
 * treated differently. The permission tests first pin the flags per panel, then pass the same
 * function to the model's checked edits to see them enforced.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "davud/json/value_codec.h"
#include "davud/kit/docking/command.h"
#include "davud/kit/docking/view_queries.h"
#include "davud/ui/docking/panel.h"
#include "davud/ui/docking/permissions.h"

namespace ui_docking_panel_test {

using davud_ui::docking::Panel;
namespace dm = davud_kit::docking::model;
namespace dc = davud_kit::docking::command;
using Value = nlohmann::ordered_json;

// Folds both outcomes into one string, so a single table can list panel names and error texts side
// by side. Text that isn't JSON at all would throw from parse instead.
std::string read_panel(const std::string& text) {
  auto read = davud_json::from_value<Panel>(Value::parse(text));
  return read ? std::string(davud_ui::docking::name(*read)) : "error: " + read.error().text();
}

TEST(Panel, JsonForms) {
  // A panel may be a plain string or a map with one key whose value is null. Names are matched
  // with their case, and a map with no key or two keys is refused before its content matters.
  const std::vector<std::pair<std::string, std::string>> cases{
      {R"("canvas")", "canvas"},
      {R"("history")", "history"},
      {R"({"tracks": null})", "tracks"},
      {R"("Tracks")",
       "error: unknown variant `Tracks`, expected one of `canvas`, `tracks`, `clips`, `midi`, `memory`, `history`"},
      {R"({})", "error: invalid value: map, expected map with a single key"},
      {R"({"tracks": null, "midi": null})", "error: invalid value: map, expected map with a single key"},
      {R"(3)", "error: invalid type: integer `3`, expected string or map"},
      {R"(["midi"])", "error: invalid type: sequence, expected string or map"},
      {R"({"tracks": 1})", "error: invalid type: integer `1`, expected unit"},
      // Read in place (a stored layout), an empty object is no null.
      {R"({"tracks": {}})", "error: invalid type: map, expected unit"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(read_panel(text), expected) << text;
  for (std::size_t i = 0; i < davud_ui::docking::panel_names.size(); ++i) {
    // The cast relies on the enumerators running from 0 in the order of panel_names. A panel added
    // in a different place in one of them breaks this loop.
    const auto panel = static_cast<Panel>(i);
    EXPECT_EQ(davud_json::to_text(panel), "\"" + std::string(davud_ui::docking::name(panel)) + "\"");
  }
}

// The same action is sent under two command names. The layout command takes {"tracks": {}} as the
// panel, while ui.dock refuses it, as a direct read does, and reports the general message of the
// untagged enum instead of the inner type error.
TEST(Panel, AnEmptyObjectStandsForNullInsideADockingCommandButNotInsideUiDock) {
  auto layout = dc::read_command<Panel>(
      Value::parse(R"({"command": "window.panel.layout", "action": {"Close": {"panel": {"tracks": {}}}}})"));
  EXPECT_TRUE(layout.has_value()) << layout.error().text();
  auto ui_dock =
      dc::read_command<Panel>(Value::parse(R"({"command": "ui.dock", "action": {"Close": {"panel": {"tracks": {}}}}})"));
  ASSERT_FALSE(ui_dock.has_value());
  EXPECT_EQ(ui_dock.error().text(), "data did not match any variant of untagged enum UiDock");
}

TEST(Permissions, TheDocumentViewOnlyTakesSplits) {
  using davud_ui::docking::permissions;
  const dm::Permissions canvas = permissions(Panel::canvas);
  // Of the five flags the canvas has just the last one set; the other panels have them all.
  EXPECT_EQ(canvas, (dm::Permissions{false, false, false, false, true}));
  for (Panel panel : {Panel::tracks, Panel::clips, Panel::midi, Panel::memory, Panel::history}) {
    EXPECT_EQ(permissions(panel), (dm::Permissions{true, true, true, true, true})) << static_cast<int>(panel);
  }
}

TEST(Permissions, DriveTheModelsCheckedEdits) {
  // The model knows nothing of these panels' rules by itself; it asks this function about the
  // panel it is given.
  const dm::PermissionFunction<Panel> app = davud_ui::docking::permissions;
  dm::Layout<Panel> layout;
  layout.root = dm::Node<Panel>(dm::Split<Panel>{davud_kit::layout::geometry::SplitAxis::Horizontal,
                                                 davud_kit::layout::geometry::SplitSize::ratio(0.7F),
                                                 dm::Node<Panel>(dm::Tabs<Panel>{{Panel::canvas}, 0}),
                                                 dm::Node<Panel>(dm::Tabs<Panel>{{Panel::tracks, Panel::clips}, 0})});
  // Kept for two checks: that the refused edit changed nothing, and the move targets at the end,
  // which need the tracks that the second edit removes from layout.
  const dm::Layout<Panel> before = layout;
  auto refused = dm::apply_with_permissions(layout, dm::Action<Panel>{dm::Action<Panel>::Close{Panel::canvas}}, app);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), davud_kit::docking::DockError::Forbidden);
  EXPECT_EQ(layout, before);
  auto closed = dm::apply_with_permissions(layout, dm::Action<Panel>{dm::Action<Panel>::Close{Panel::tracks}}, app);
  ASSERT_TRUE(closed.has_value());
  // A successful close returns the panels it removed. The clips share the tab group with the
  // tracks and must not be listed.
  EXPECT_EQ(*closed, std::vector<Panel>{Panel::tracks});
  // The document view is never offered as a group to move into.
  EXPECT_EQ(dm::move_targets(before, Panel::history, app), (std::vector<Panel>{Panel::tracks, Panel::clips}));
}

}  // namespace ui_docking_panel_test
