/*
 * Parses docking commands from JSON and applies them to the stored panel workspace of the edit or
 * the mix view. `command` picks the view and turns the parameters into a `DockCommand`;
 * `command_for` loads the workspace, pushes the show flags of `UiState` into it, applies the
 * command, then writes flags and layout back. The work is done on copies, so a refused command
 * stores no layout. `set_visible` places single panels, both for the flag sync and for commands
 * that show an absent panel. `arrange` stands beside that path and cascades the floating windows
 * without touching the flags.
 */
#include "davud/ui/docking/commands.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "davud/kit/docking/command_apply.h"
#include "davud/ui/app_core.h"
#include "davud/ui/docking/permissions.h"

namespace davud_ui::docking {

namespace {

namespace dm = davud_kit::docking::model;
namespace dc = davud_kit::docking::command;
namespace dw = davud_kit::docking::workspace;
using Action = dm::Action<Panel>;
using Json = nlohmann::ordered_json;

const dm::PermissionFunction<Panel>& panel_permissions() {
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // while a caller holds it across several actions.
  static const dm::PermissionFunction<Panel> function = [](const Panel& panel) { return permissions(panel); };
  return function;
}

std::string text(davud_kit::docking::DockError error) { return davud_kit::docking::to_string(error); }

// Drops the value of a kit result and keeps its error as text, so results of different types can
// be returned as a `Check`.
template <class T>
Check as_check(const std::expected<T, davud_kit::docking::DockError>& done) {
  if (!done) return std::unexpected(text(done.error()));
  return {};
}

std::optional<Panel> panel_named(std::string_view name) {
  // The position in `panel_names` is cast straight to the enum, so the names must stand in the
  // order of the `Panel` values; a name moved within the list would select another panel.
  const auto found = std::find(panel_names.begin(), panel_names.end(), name);
  if (found == panel_names.end()) return std::nullopt;
  return static_cast<Panel>(found - panel_names.begin());
}

// The tests of a `panel` or `target` parameter of "ui.dock".
Check panel_parameter(const Json& params, const char* key) {
  const auto found = params.find(key);
  // An absent key passes here. Whether it is required is decided in `operation_form`, which asks
  // for `panel` but not for `target`.
  if (found == params.end()) return {};
  // The type is tested before `get_ref`, which throws on a value that is not a string.
  if (!found->is_string()) return std::unexpected(std::string(key) + " must be a panel ID");
  const auto& name = found->get_ref<const std::string&>();
  if (!panel_named(name)) return std::unexpected("Unknown panel: " + name);
  return {};
}

std::expected<DockCommand, std::string> operation_form(const Json& params) {
  const auto operation = params.find("operation");
  if (operation == params.end()) return std::unexpected("operation is required");
  if (!operation->is_string()) return std::unexpected("operation must be a string");
  // `resizeSplit` is the one operation accepted without a panel; a panel sent along with it is
  // still checked below.
  if (operation->get_ref<const std::string&>() != "resizeSplit" && !params.contains("panel")) {
    return std::unexpected("panel is required");
  }
  if (auto checked = panel_parameter(params, "panel"); !checked) return std::unexpected(checked.error());
  if (auto checked = panel_parameter(params, "target"); !checked) return std::unexpected(checked.error());
  if (const auto zone = params.find("zone"); zone != params.end()) {
    const auto& spellings = dc::zone_spellings;
    if (!zone->is_string() ||
        std::find(spellings.begin(), spellings.end(), zone->get_ref<const std::string&>()) == spellings.end()) {
      return std::unexpected("zone must be tab, center, left, right, top, bottom, above or below");
    }
  }
  auto read = dc::read_operation<Panel>(params);
  if (!read) return std::unexpected(read.error().text());
  return DockCommand{dc::UiDock<Panel>{std::move(*read)}};
}

// The panel a command shows when it is not in the layout: "activate", and
// "ui.dock" opening or activating it.
std::optional<Panel> shown_panel(const DockCommand& command) {
  if (const auto* activate = std::get_if<DockCommand::Activate>(&command.value)) return activate->panel;
  if (const auto* ui = std::get_if<dc::UiDock<Panel>>(&command.value)) {
    if (const auto* operation = std::get_if<dc::DockOperation<Panel>>(&ui->value)) {
      using Op = dc::DockOperation<Panel>;
      if (const auto* open = std::get_if<Op::Open>(&operation->value)) return open->panel;
      if (const auto* activate = std::get_if<Op::Activate>(&operation->value)) return activate->panel;
    }
  }
  return std::nullopt;
}

// Ties a panel to the `UiState` member that says whether it is shown. `sync` reads the members and
// `flags_from` writes them from the same table, so a new row takes effect in both directions.
struct FlagRow {
  Panel panel;
  bool UiState::*flag;
  // Rows with this set are skipped in the mix view, for reading and for writing, so commands given
  // there leave the clip and MIDI flags of the edit view alone.
  bool edit_only;
};

// The panel flags in the order they are pushed into a layout.
constexpr std::array<FlagRow, 5> flag_rows{{
    {Panel::tracks, &UiState::show_tracks_list, false},
    {Panel::memory, &UiState::show_marker_list, false},
    {Panel::history, &UiState::show_undo_history, false},
    {Panel::clips, &UiState::show_clip_list, true},
    {Panel::midi, &UiState::show_midi_editor, true},
}};

// Where a panel goes when it has no remembered place to return to.
std::vector<Action> default_placement(Panel panel) {
  switch (panel) {
    case Panel::tracks:
    case Panel::clips: {
      const bool tracks = panel == Panel::tracks;
      const auto side = tracks ? dm::Side::Start : dm::Side::End;
      // The order matters: the panel has to be open before it can move, and the column to resize
      // exists once the move has made the dock. The widths here and the floating rectangles below
      // repeat those of the factory layouts in layouts.cpp.
      return {Action{Action::Open{panel, std::nullopt}},
              Action{Action::MovePanel{panel, dm::Target<Panel>{dm::Target<Panel>::NewDock{side}}}},
              Action{Action::ResizeColumn{panel, tracks ? 168.0F : 230.0F}}};
    }
    case Panel::memory:
      return {Action{Action::Open{panel, std::nullopt}}, Action{Action::Float{panel, {160.0F, 120.0F, 480.0F, 280.0F}}}};
    case Panel::history:
      return {Action{Action::Open{panel, std::nullopt}}, Action{Action::Float{panel, {680.0F, 120.0F, 260.0F, 300.0F}}}};
    case Panel::midi:
    case Panel::canvas: break;
  }
  // Splits the canvas and puts the panel below it, which needs the canvas in the layout;
  // `set_visible` has validated that before it asks for this placement.
  return {Action{Action::OpenAt{panel, Panel::canvas, dm::Placement<Panel>{dm::Placement<Panel>::Split{dm::Zone::Bottom}}}}};
}

}  // namespace

// Chooses between the two stored layouts for `command`, `tracks_key` and `arrange`: true selects
// `docking`, false `mix_docking`.
bool edit_shown(const AppCore& core) { return core.state.window == state::MainWindow::Edit; }

// Finds the first panel in a dock on the given side. The first half of a split is searched by
// recursion, then the loop moves on to the second half, so earlier docks win and empty groups are
// passed over. In the factory edit layout `Start` gives `tracks` and `End` gives `clips`; without
// such a dock the result is empty.
std::optional<Panel> dock_panel(const Node& node, davud_kit::docking::dock_model::Side side) {
  namespace dm = davud_kit::docking::model;
  const Node* at = &node;
  for (std::size_t depth = 0; depth < dm::max_nodes; ++depth) {
    if (const auto* split = at->as<dm::Split<Panel>>()) {
      if (auto found = dock_panel(*split->first, side)) return found;
      at = &*split->second;
      continue;
    }
    if (const auto* dock = at->as<dm::Dock<Panel>>(); dock != nullptr && dock->side == side) {
      for (const auto& column : dock->columns) {
        for (const auto& group : column.groups) {
          if (!group.panels.empty()) return group.panels.front();
        }
      }
    }
    return std::nullopt;
  }
  return std::nullopt;
}

// Shows or hides one panel and leaves `workspace` as it was on failure. A panel to be shown is
// tried in up to three places: next to a panel already docked on its side (track list and clips),
// at its remembered place, then at its default one. When the panel is already in the wanted state
// the call succeeds before any validation.
Check set_visible(Workspace& workspace, Panel panel, bool visible) {
  if (dm::contains(workspace.layout, panel) == visible) return {};
  if (auto valid = layouts::validate(workspace); !valid) return valid;
  Workspace copy = workspace;
  const auto& allowed = panel_permissions();
  if (!visible) {
    if (auto hidden = as_check(dw::apply_all(copy, {Action{Action::Close{panel}}}, allowed)); !hidden) return hidden;
  } else {
    bool placed = false;
    if (panel == Panel::tracks || panel == Panel::clips) {
      const auto side = panel == Panel::tracks ? dm::Side::Start : dm::Side::End;
      if (copy.layout.root) {
        if (const auto anchor = dock_panel(*copy.layout.root, side)) {
          // A refusal here ends the call, unlike one at the remembered place, which falls through
          // to the default placement.
          if (auto shown = as_check(dw::set_visible(copy, panel, true, anchor, allowed)); !shown) return shown;
          placed = true;
        }
      }
    }
    if (!placed) {
      const bool remembered = std::any_of(copy.hidden.begin(), copy.hidden.end(),
                                          [&](const auto& entry) { return entry.first == panel; });
      if (remembered) {
        // The restore is rehearsed on copies of the hidden list and the layout, and
        // `dw::set_visible` is asked to work on `copy` when the rehearsal succeeds.
        auto hidden = copy.hidden;
        Layout trial = copy.layout;
        if (dw::restore_from_hidden(hidden, trial, panel)) {
          placed = dw::set_visible(copy, panel, true, std::optional<Panel>{}, allowed).has_value();
        }
      }
    }
    if (!placed) {
      if (auto opened = as_check(dw::apply_all(copy, default_placement(panel), allowed)); !opened) return opened;
      if (auto active = as_check(dw::apply_all(copy, {Action{Action::Activate{panel}}}, allowed)); !active) {
        return active;
      }
    }
  }
  // A placement the kit accepts can still break the canvas rules of `layouts::validate`, so the
  // result is checked before it replaces the caller's workspace.
  if (auto valid = layouts::validate(copy); !valid) return valid;
  workspace = std::move(copy);
  return {};
}

// Makes the layout follow the flags. It stops at the first failure with earlier rows already
// applied, so callers pass a copy they can drop.
Check sync(Workspace& workspace, const AppCore& core, bool edit) {
  for (const auto& row : flag_rows) {
    if (row.edit_only && !edit) continue;
    if (auto done = set_visible(workspace, row.panel, core.state.*row.flag); !done) return done;
  }
  return {};
}

// The reverse of `sync`, run once a command has succeeded. Closing the history panel by command,
// for example, turns `show_undo_history` off; otherwise the next `sync` would open the panel
// again.
void flags_from(AppCore& core, const Workspace& workspace, bool edit) {
  for (const auto& row : flag_rows) {
    if (row.edit_only && !edit) continue;
    core.state.*row.flag = davud_kit::docking::model::contains(workspace.layout, row.panel);
  }
}

// Flags go in ahead of the command, so a flag changed elsewhere since the last command takes
// effect even when this command concerns another panel.
Outcome command_for(AppCore& core, const DockCommand& command, bool edit) {
  auto stored = workspace_of(core.state, edit);
  if (!stored) return std::unexpected(stored.error());
  Workspace copy = std::move(*stored);
  const auto& value = command.value;
  if (std::holds_alternative<DockCommand::Workspace>(value) || std::holds_alternative<DockCommand::NewWorkspace>(value) ||
      std::holds_alternative<DockCommand::DeleteWorkspace>(value)) {
    return std::unexpected("Named panel workspaces are not supported");
  }
  if (std::holds_alternative<DockCommand::ResetWorkspace>(value)) {
    // A reset takes the factory layout, but the flags keep their say over visibility: with
    // `show_marker_list` false, the floating marker window of the factory layout is closed again
    // right away.
    copy = factory(edit);
    if (auto synced = sync(copy, core, edit); !synced) return std::unexpected(synced.error());
  } else {
    if (!edit) {
      // The mix view is checked before the sync and again after the command, so clips or MIDI
      // panels can neither come in with the stored layout nor result from the command.
      if (auto valid = layouts::validate_mix(copy); !valid) return std::unexpected(valid.error());
    }
    if (auto synced = sync(copy, core, edit); !synced) return std::unexpected(synced.error());
    const auto shown = shown_panel(command);
    // Tested after the sync, which may just have opened the panel. An absent panel is placed by
    // `set_visible`; with the panel present, or none named, the kit applies the command itself.
    if (shown && !dm::contains(copy.layout, *shown)) {
      if (auto visible = set_visible(copy, *shown, true); !visible) return std::unexpected(visible.error());
    } else {
      if (auto valid = layouts::validate(copy); !valid) return std::unexpected(valid.error());
      Workspace applied = copy;
      auto done = dc::apply(command, applied, false, davud_kit::docking::surface::FloatSpace<Panel>{},
                            panel_permissions());
      if (!done) return std::unexpected(text(done.error()));
      if (auto valid = layouts::validate(applied); !valid) return std::unexpected(valid.error());
      copy = std::move(applied);
    }
    if (!edit) {
      if (auto valid = layouts::validate_mix(copy); !valid) return std::unexpected(valid.error());
    }
  }
  // Both writes follow the last check, so an error above leaves the flags and the stored layout
  // unchanged.
  flags_from(core, copy, edit);
  store(core.state, edit, copy);
  return Json{{"docking", stored_json(copy)}};
}

Outcome command(AppCore& core, std::string_view id, const nlohmann::ordered_json& params) {
  const bool edit = edit_shown(core);
  // Refused by name before parsing, so both parameter forms give the same message in the mix view.
  // Values that are not strings pass here and are left to the parsers.
  if (!edit && params.is_object()) {
    for (const char* key : {"panel", "target"}) {
      const auto found = params.find(key);
      if (found != params.end() && found->is_string() &&
          (found->get_ref<const std::string&>() == "clips" || found->get_ref<const std::string&>() == "midi")) {
        return std::unexpected("Clips and MIDI panels belong to the Timeline");
      }
    }
  }
  if (!params.is_null() && !params.is_object()) return std::unexpected("Docking params must be an object");
  // Null counts as no parameters, which lets both parsers rely on an object.
  Json object = params.is_null() ? Json::object() : params;

  std::expected<DockCommand, std::string> parsed = std::unexpected(std::string());
  // `ui.dock` comes in two forms: with an `action` member it is read like the other commands,
  // without one it is a single operation.
  if (id == "ui.dock" && !object.contains("action")) {
    parsed = operation_form(object);
  } else {
    // Overwrites a `command` member already in the parameters, so the ID alone decides which
    // command is read.
    object["command"] = std::string(id);
    auto read = dc::read_command<Panel>(object);
    if (read) {
      parsed = std::move(*read);
    } else {
      parsed = std::unexpected(read.error().text());
    }
  }
  if (!parsed) return std::unexpected(parsed.error());

  const Json before = edit ? core.state.docking : core.state.mix_docking;
  auto result = command_for(core, *parsed, edit);
  // A drag in progress ends when the command succeeded and changed the stored JSON; a refused
  // command, or one without effect, lets it go on.
  if (result && before != (edit ? core.state.docking : core.state.mix_docking)) cancel_drag(core, edit);
  return result;
}

void show_tracks(AppCore& core, bool iconic) {
  // Set before the command because `command_for` syncs the flags first: that opens the panel, so
  // the iconic state has a column to act on. The flag stays set even if the command is refused, as
  // its result is dropped.
  core.state.show_tracks_list = true;
  (void)command(core, "window.panel.iconic", nlohmann::ordered_json{{"panel", "tracks"}, {"iconic", iconic}});
}

// Returns whether the track list counts as shown after the key press. A hidden list is shown
// expanded, one reduced to icons is expanded, and one that is already expanded is hidden.
bool tracks_key(AppCore& core) {
  if (!core.state.show_tracks_list) {
    show_tracks(core, false);
    return true;
  }
  const bool edit = edit_shown(core);
  const auto before = workspace_of(core.state, edit);
  show_tracks(core, false);
  const auto after = workspace_of(core.state, edit);
  // Equal workspaces mean that expanding changed nothing. The flag alone is cleared then; the
  // stored layout keeps the panel until a later `sync` closes it.
  if (before && after && *before == *after) {
    core.state.show_tracks_list = false;
    return false;
  }
  return core.state.show_tracks_list;
}

Check arrange(AppCore& core) {
  const bool edit = edit_shown(core);
  auto stored = workspace_of(core.state, edit);
  if (!stored) return std::unexpected(stored.error());
  const Workspace original = *stored;
  Workspace copy = std::move(*stored);
  if (auto valid = layouts::validate(copy); !valid) return valid;
  if (!edit) {
    if (auto console = layouts::console_panels(copy); !console) return console;
  }
  // Listed before the first move, which ties each step to the starting order and keeps the sizes
  // the windows had. The first panel of a window stands for it, since `MoveFloating` is addressed
  // by panel.
  std::vector<std::pair<Panel, davud_kit::docking::Rect>> windows;
  for (const auto& window : copy.layout.floating) {
    const auto members = dm::tree_panels(window.root);
    if (members.empty()) break;
    windows.emplace_back(members.front(), window.rect);
  }
  for (std::size_t i = 0; i < windows.size(); ++i) {
    if (auto valid = layouts::validate(copy); !valid) return valid;
    // Window 0 goes to (32, 80); window 2, with a step of 56, goes to (88, 136).
    const float step = 28.0F * static_cast<float>(i);
    const auto& [panel, rect] = windows[i];
    Workspace next = copy;
    const Action move{Action::MoveFloating{panel, {32.0F + step, 80.0F + step, rect[2], rect[3]}}};
    if (auto moved = as_check(dw::apply_all(next, {move}, panel_permissions())); !moved) return moved;
    if (auto valid = layouts::validate(next); !valid) return valid;
    copy = std::move(next);
  }
  if (copy != original) cancel_drag(core, edit);
  store(core.state, edit, copy);
  return {};
}

}  // namespace davud_ui::docking
