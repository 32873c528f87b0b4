/*
 * Checks how JSON text is read into a docking command and what that command then does to a
 * workspace. The reading tests compare parsed fields and exact error texts; the applying tests
 * send text through the same reader, then either translate the command into layout actions or
 * apply it to a small split layout under a permission function. In the test of the rules by
 * command, one workspace is carried through all steps, so the later steps depend on the state that
 * the earlier ones leave.
 */
#include "davud/kit/docking/command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_panel.h"

namespace command_test {

using kit_test::Pane;
namespace dc = davud_kit::docking::command;
using Command = dc::DockCommand<Pane>;

// Gives the refusal's message, or "(read)" when the text was accepted. No expected message equals
// that marker, so an input accepted by mistake shows up as a plain text difference. The text
// itself must be well-formed JSON, because parse throws on anything else.
std::string error_of(std::string_view text) {
  auto read = dc::read_command<Pane>(nlohmann::ordered_json::parse(text));
  return read ? std::string("(read)") : read.error().message;
}

// A refused text is recorded as a failure without stopping the test, and a default command comes
// back. A std::get on that default then throws unless it happens to hold the alternative asked
// for.
Command read(std::string_view text) {
  auto command = dc::read_command<Pane>(nlohmann::ordered_json::parse(text));
  EXPECT_TRUE(command) << text << ": " << (command ? "" : command.error().message);
  return command ? std::move(*command) : Command{};
}

TEST(DockCommandJson, Refusals) {
  // Messages are compared whole, so a new, renamed or reordered command tag has to be changed here
  // too.
  const std::string tags =
      "`window.panel.layout`, `window.panel.move`, `window.panel.float`, `window.panel.dock`, "
      "`window.panel.activate`, `window.panel.close`, `window.panel.closeGroup`, `window.panel.closeOthers`, "
      "`window.panel.minimize`, `window.panel.iconic`, `window.panel.window`, `window.workspace`, "
      "`window.workspace.new`, `window.workspace.delete`, `ui.dock.reset`, `window.workspace.reset`, "
      "`window.workspace.lock`, `ui.dock`";
  // Faults inside "ui.dock" end in this one text, whichever member was wrong. A resizeStack
  // without a height gets it here, while the direct reading of operations further down names the
  // missing field.
  const std::string untagged = "data did not match any variant of untagged enum UiDock";
  // A command may also be an array: the tag first, then the fields in order. The lengths in the
  // messages leave out the tag, so a lone "window.panel.close" has length 0 and one followed by
  // two panels has length 2. Where several members are wrong, the first in key order is reported:
  // in the move with panel "nothing" and zone 4, panel comes before zone, so the number is never
  // mentioned.
  const std::vector<std::pair<std::string, std::string>> cases{
      {R"(null)", "invalid type: null, expected internally tagged enum DockCommand"},
      {R"(5)", "invalid type: integer `5`, expected internally tagged enum DockCommand"},
      {R"({})", "missing field `command`"},
      {R"([])", "missing field `command`"},
      {R"({"command": 3})", "invalid type: integer `3`, expected variant identifier"},
      {R"([2.5, "midi"])", "invalid type: floating point `2.5`, expected variant identifier"},
      // Members are read in byte order of their keys, whatever order they came in.
      {R"({"command": "window.panel.float", "x": "a", "panel": 5})", "invalid type: integer `5`, expected string or map"},
      {R"({"command": "window.panel.move", "zone": 4, "panel": "nothing", "anchor": "canvas"})",
       "unknown variant `nothing`, expected one of `canvas`, `tracks`, `clips`, `midi`, `memory`, `history`"},
      // Only an operation inside "ui.dock" may name its tag by index.
      {R"({"command": "ui.dock", "operation": 9, "panel": "midi"})", untagged},
      {R"({"command": "ui.dock", "operation": -1, "panel": "midi"})", untagged},
      // An empty object stands for "no data" in a command, not in the action form of "ui.dock".
      {R"({"command": "window.panel.close", "panel": {"midi": []}})", "invalid type: sequence, expected unit"},
      {R"({"command": "ui.dock", "action": {"Close": {"panel": {"midi": {}}}}})", untagged},
      {R"({"command": "window.panel.layout", "action": {"Float": {"panel": "midi", "rect": [1, 2, 3, 4, 5]}}})",
       "invalid length 5, expected 4 elements in sequence"},
      {R"({"command": "window.panel.hide"})", "unknown variant `window.panel.hide`, expected one of " + tags},
      {R"({"command": "window.panel.close"})", "missing field `panel`"},
      {R"({"command": "window.panel.move", "panel": "midi"})", "missing field `anchor`"},
      {R"({"command": "window.panel.float", "panel": "midi", "group": null})", "invalid type: null, expected a boolean"},
      {R"({"command": "window.panel.move", "panel": "midi", "anchor": "clips", "zone": "LEFT"})",
       "unknown variant `LEFT`, expected one of `tab`, `Center`, `center`, `Left`, `left`, `Right`, `right`, `Top`, "
       "`top`, `Bottom`, `bottom`, `above`, `below`"},
      {R"({"command": "window.panel.move", "panel": "midi", "anchor": "clips", "zone": "Tab"})",
       "unknown variant `Tab`, expected one of `tab`, `Center`, `center`, `Left`, `left`, `Right`, `right`, `Top`, "
       "`top`, `Bottom`, `bottom`, `above`, `below`"},
      {R"(["window.panel.close"])", "invalid length 0, expected struct variant DockCommand::Close with 1 element"},
      {R"(["window.panel.close", "midi", "clips"])", "invalid length 2, expected 1 element in sequence"},
      {R"(["ui.dock.reset", 1])", "invalid length 1, expected 0 elements in sequence"},
      {R"({"command": "window.workspace"})", "missing field `name`"},
      {R"({"command": "ui.dock"})", untagged},
      {R"({"command": "ui.dock", "operation": "resizeStack", "panel": "midi"})", untagged},
      {R"({"command": "ui.dock", "operation": "float", "panel": "midi", "rect": [10, 10, 300]})", untagged},
      {R"({"command": "window.panel.layout", "action": {"Close": {}}})", "missing field `panel`"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(error_of(text), message) << text;

  // Read directly, an operation reports its exact fault. The tag has to be a string here: the
  // integer 0 is refused, although an index is accepted for an operation inside "ui.dock".
  const std::vector<std::pair<std::string, std::string>> operations{
      {R"({"operation": "resize"})",
       "unknown variant `resize`, expected one of `open`, `close`, `activate`, `float`, `moveFloating`, `move`, "
       "`setStackOpen`, `resizeStack`, `resizeSplit`"},
      {R"({"panel": "midi"})", "missing field `operation`"},
      {R"({"operation": "resizeStack", "panel": "midi"})", "missing field `height`"},
      {R"(["move", "midi"])", "invalid length 1, expected struct variant DockOperation::Move with 4 elements"},
      {R"(true)", "invalid type: boolean `true`, expected internally tagged enum DockOperation"},
      {R"({"operation": 0, "panel": "midi"})", "invalid type: integer `0`, expected variant identifier"},
      {R"({"operation": "float", "panel": "midi", "rect": [1, 2, 3, 4, 5]})",
       "invalid length 5, expected 4 elements in sequence"},
  };
  for (const auto& [text, message] : operations) {
    auto read = dc::read_operation<Pane>(nlohmann::ordered_json::parse(text));
    // Has to stop on success, since the next line reads an error that would not be there.
    ASSERT_FALSE(read) << text;
    EXPECT_EQ(read.error().message, message) << text;
  }
}

TEST(DockCommandJson, AcceptedForms) {
  // Both reset tags give the same alternative, an unknown member such as "extra" is ignored, and a
  // command without fields may be an array holding just its tag.
  for (std::string_view text : {R"({"command": "ui.dock.reset", "extra": 1})", R"({"command": "window.workspace.reset"})",
                                R"(["ui.dock.reset"])"}) {
    EXPECT_TRUE(std::holds_alternative<Command::ResetWorkspace>(read(text).value)) << text;
  }
  const Command dock = read(R"({"command": "window.panel.dock", "panel": "clips"})");
  // Refers into dock, which therefore has to be a named object; a reference into a temporary
  // result of read() would dangle after this line.
  const auto& fields = std::get<Command::Dock>(dock.value);
  EXPECT_FALSE(fields.anchor);
  EXPECT_FALSE(fields.zone);
  EXPECT_FALSE(fields.before.present);
  EXPECT_FALSE(fields.group || fields.column || fields.side);
  // The field has three states: left out, null, or a panel. Null counts as present with no panel,
  // which differs from the case above, where it was left out.
  const Command before_null = read(R"({"command": "window.panel.dock", "panel": "clips", "before": null})");
  EXPECT_TRUE(std::get<Command::Dock>(before_null.value).before.present);
  EXPECT_FALSE(std::get<Command::Dock>(before_null.value).before.panel);

  // Null is accepted and leaves the value unset, unlike the "group" of a float command, where null
  // is refused because a boolean is expected.
  const Command minimize = read(R"({"command": "window.panel.minimize", "panel": "midi", "minimized": null})");
  EXPECT_FALSE(std::get<Command::Minimize>(minimize.value).minimized);

  // Both spellings give the same zone, but letter case is not ignored in general: "LEFT" is among
  // the refusals.
  for (std::string_view zone : {"Left", "left"}) {
    const std::string text =
        std::string(R"({"command": "window.panel.move", "panel": "midi", "anchor": "clips", "zone": ")") +
        std::string(zone) + "\"}";
    EXPECT_EQ(std::get<Command::Move>(read(text).value).zone, dc::ZoneName::Left) << text;
  }
  const Command close = read(R"(["window.panel.close", "midi"])");
  EXPECT_EQ(std::get<Command::Close>(close.value).panel, Pane::midi);
  // A rectangle may be given in part: the sizes are set, while the position stays empty.
  const Command floating = read(R"({"command": "window.panel.float", "panel": "midi", "width": 400, "height": 300})");
  EXPECT_EQ(std::get<Command::Float>(floating.value).width, 400.0F);
  EXPECT_FALSE(std::get<Command::Float>(floating.value).x);

  // With both members present, "action" decides the form and "operation" is not used.
  const Command action = read(R"({"command": "ui.dock", "action": {"Close": {"panel": "midi"}}, "operation": "open"})");
  EXPECT_TRUE(std::holds_alternative<dc::Action<Pane>>(std::get<dc::UiDock<Pane>>(action.value).value));
  // The height must be written but may be null. Null reads as an empty value, while leaving the
  // member out is refused.
  const Command operation =
      read(R"({"command": "ui.dock", "operation": "resizeStack", "panel": "midi", "height": null})");
  const auto& op = std::get<dc::DockOperation<Pane>>(std::get<dc::UiDock<Pane>>(operation.value).value);
  EXPECT_FALSE(std::get<dc::DockOperation<Pane>::ResizeStack>(op.value).height);
  // The index counts from 0 in the order of the operation names, open then close, so 1 means
  // close.
  const Command by_index = read(R"({"command": "ui.dock", "operation": 1, "panel": "midi"})");
  const auto& closing = std::get<dc::DockOperation<Pane>>(std::get<dc::UiDock<Pane>>(by_index.value).value);
  EXPECT_EQ(std::get<dc::DockOperation<Pane>::Close>(closing.value).panel, Pane::midi);
  // A panel may be written as an object with its name as the key and empty data.
  const Command unit_object = read(R"({"command": "window.panel.close", "panel": {"history": {}}})");
  EXPECT_EQ(std::get<Command::Close>(unit_object.value).panel, Pane::history);
  // A key the text gave twice keeps its last value.
  const Command repeated = read(R"({"command": "window.panel.close", "panel": "midi", "panel": "clips"})");
  EXPECT_EQ(std::get<Command::Close>(repeated.value).panel, Pane::clips);
  const Command moved = read(R"({"command": "ui.dock", "operation": "move", "panel": "midi", "target": "canvas", "zone": "below"})");
  const auto& move = std::get<dc::DockOperation<Pane>>(std::get<dc::UiDock<Pane>>(moved.value).value);
  EXPECT_EQ(std::get<dc::DockOperation<Pane>::Move>(move.value).zone, dc::ZoneName::Below);
}

}  // namespace

#include "davud/kit/docking/command_apply.h"

namespace command_apply_test {

using kit_test::Pane;
namespace dc = davud_kit::docking::command;
namespace dm = davud_kit::docking::model;
namespace dk = davud_kit::docking::dock_model;
namespace dw = davud_kit::docking::workspace;
using davud_kit::docking::DockError;
using davud_kit::docking::Rect;
using W = dw::Workspace<Pane>;
using A = dm::Action<Pane>;
using N = dm::Node<Pane>;

// The flags are filled in by position, so a reordered Permissions struct would silently change
// what canvas may do. Other panes get the default permissions.
dm::Permissions app_permissions(const Pane& pane) {
  if (pane == Pane::canvas) return {false, false, false, false, true};
  return {};
}
const dm::PermissionFunction<Pane> app = app_permissions;

// Canvas sits alone on one side of a 0.6 split, with tracks and clips as tabs on the other. Midi
// and history are left out, and the tests rely on that: one floats midi by itself, another expects
// history to be a missing source.
W fixture() {
  W workspace;
  workspace.layout.root = N(dm::Split<Pane>{davud_kit::layout::geometry::SplitAxis::Horizontal,
                                            davud_kit::layout::geometry::SplitSize::ratio(0.6F),
                                            N(dm::Tabs<Pane>{{Pane::canvas}, 0}),
                                            N(dm::Tabs<Pane>{{Pane::tracks, Pane::clips}, 0})});
  return workspace;
}

// Like read() above, it records a refused text as a failure and still returns a default command,
// so the caller carries on.
dc::DockCommand<Pane> command(std::string_view text) {
  auto read = dc::read_command<Pane>(nlohmann::ordered_json::parse(text));
  EXPECT_TRUE(read) << text;
  return read ? std::move(*read) : dc::DockCommand<Pane>{};
}

// Spans from the origin to (w, h). A FloatSpace that is default-constructed instead stands for an
// area not measured yet.
dc::FloatSpace<Pane> area(float w, float h) {
  dc::FloatSpace<Pane> space;
  space.min_x = 0;
  space.min_y = 0;
  space.max_x = w;
  space.max_y = h;
  return space;
}

TEST(DockCommandApply, FloatRectangles) {
  struct Case {
    std::string name;
    dc::FloatSpace<Pane> space;
    Rect rect;
  };
  // Rect holds x, y, width and height here. In a roomy area the panel gets 260 by 320 at an offset
  // of 24. In 200 by 200 both sizes are cut to 200, which leaves no room for the offset, so the
  // panel starts at 0, 0.
  const std::vector<Case> cases{
      {"roomy area", area(1000, 800), {24, 24, 260, 320}},
      {"small area", area(200, 200), {0, 0, 200, 200}},
      // No measured area yet: the default placement of a floated unit, not
      // an unusable rectangle.
      {"empty space", dc::FloatSpace<Pane>{}, {48, 48, 260, 320}},
  };
  for (const auto& c : cases) {
    // Built anew for each case, because applying the command takes clips out of the split and adds
    // a floating unit; a shared workspace would break the count of 1.
    W workspace = fixture();
    auto closed = dc::apply(command(R"({"command": "window.panel.float", "panel": "clips"})"), workspace, false, c.space, app);
    ASSERT_TRUE(closed) << c.name << ": " << davud_kit::docking::message(closed.error());
    ASSERT_EQ(workspace.layout.floating.size(), 1U) << c.name;
    EXPECT_EQ(workspace.layout.floating[0].rect, c.rect) << c.name;
  }
  // Floating a lone floating panel with only a width keeps the rest.
  W workspace = fixture();
  workspace.layout.floating.push_back(dm::single_floating<Pane>({Pane::midi}, Rect{5, 6, 70, 80}));
  ASSERT_TRUE(dc::apply(command(R"({"command": "window.panel.float", "panel": "midi", "width": 400})"), workspace,
                        false, dc::FloatSpace<Pane>{}, app));
  // Position and height come from the rectangle the panel already had, not from the default
  // placement, even though the space is unmeasured.
  EXPECT_EQ(workspace.layout.floating[0].rect, (Rect{5, 6, 400, 80}));
}

TEST(DockCommandApply, RulesByCommand) {
  W workspace = fixture();
  const dc::FloatSpace<Pane> space = area(1000, 800);
  // Translates a command without going through apply. The workspace is captured by reference, so
  // each call sees its current state.
  auto actions = [&](std::string_view text) { return dc::to_actions_with(command(text), workspace, false, space, app); };
  // The lock has no layout action to stand for it, so translating it is refused; apply handles it,
  // as the toggling further down shows.
  EXPECT_EQ(actions(R"({"command": "window.workspace.lock"})").error(), DockError::Forbidden);
  // History is nowhere in the fixture, so there is nothing to move.
  EXPECT_EQ(actions(R"({"command": "window.panel.move", "panel": "history", "anchor": "canvas"})").error(),
            DockError::MissingSource);
  // A place before a given tab cannot be combined with a zone at the side of the anchor.
  EXPECT_EQ(actions(R"({"command": "window.panel.move", "panel": "clips", "anchor": "canvas", "zone": "left", "before": "tracks"})")
                .error(),
            DockError::UnsupportedPlacement);
  auto moved = actions(R"({"command": "window.panel.move", "panel": "clips", "anchor": "canvas", "group": true})");
  ASSERT_TRUE(moved);
  EXPECT_NE((*moved)[0].as<A::MoveGroup>(), nullptr);
  // Docking a panel that is already docked, with no place named, succeeds with no actions. An
  // empty list is therefore a valid result, not a refusal.
  auto dock = actions(R"({"command": "window.panel.dock", "panel": "clips"})");
  ASSERT_TRUE(dock);
  EXPECT_TRUE(dock->empty());
  // From the docked state this takes two actions, and SetNative must come second. The size is
  // asserted first because the check indexes the list.
  auto window = actions(R"({"command": "window.panel.window", "panel": "clips"})");
  ASSERT_TRUE(window);
  ASSERT_EQ(window->size(), 2U);
  EXPECT_NE((*window)[1].as<A::SetNative>(), nullptr);

  // Minimize toggles; the lock toggles.
  auto side = dc::apply(command(R"({"command": "window.panel.dock", "panel": "clips", "side": "End"})"), workspace,
                        false, space, app);
  // The minimize steps act on the group that clips has after this docking, so they make no sense
  // if it failed.
  ASSERT_TRUE(side);
  // The command leaves out "minimized", so each run flips the current state: the first pass gives
  // true, the second false.
  for (bool expected : {true, false}) {
    ASSERT_TRUE(dc::apply(command(R"({"command": "window.panel.minimize", "panel": "clips"})"), workspace, false, space, app));
    // The place is looked up again on each pass, after the command has had its chance to change
    // the layout.
    EXPECT_EQ(dm::group(workspace.layout, *dm::place(workspace.layout, Pane::clips))->minimized, expected);
  }
  ASSERT_TRUE(dc::apply(command(R"({"command": "window.workspace.lock"})"), workspace, false, space, app));
  EXPECT_TRUE(workspace.locked);
  ASSERT_TRUE(dc::apply(command(R"({"command": "window.workspace.lock"})"), workspace, false, space, app));
  EXPECT_FALSE(workspace.locked);

  // A hidden panel comes back where it was.
  ASSERT_TRUE(dw::set_visible<Pane>(workspace, Pane::tracks, false, std::nullopt, app));
  // Activating is enough to bring the panel back; no separate call to show it is made.
  ASSERT_TRUE(dc::apply(command(R"({"command": "window.panel.activate", "panel": "tracks"})"), workspace, false, space, app));
  EXPECT_TRUE(dm::contains(workspace.layout, Pane::tracks));
  // The restored panel's entry has to leave the hidden list as well, not just reappear in the
  // layout.
  EXPECT_TRUE(workspace.hidden.empty());
}

}  // namespace command_apply_test
