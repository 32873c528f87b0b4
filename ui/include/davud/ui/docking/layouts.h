#pragma once
// The main window's two workspaces: the factory edit and console layouts,
// the rules every stored or edited workspace must keep (the document view is
// docked, alone in its group, never hidden; the console holds neither clips
// nor NoteGrid), the reset of layouts an older version wrote, and the stored
// JSON form kept in the settings document.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/kit/docking/workspace.h"
#include "davud/kit/ui/kit.h"
#include "davud/ui/docking/panel.h"

namespace davud_ui {
struct AppCore;
class SoundApp;
struct UiState;
}  // namespace davud_ui

namespace davud_ui::docking {

using Workspace = davud_kit::docking::workspace::Workspace<Panel>;
using Layout = davud_kit::docking::model::Layout<Panel>;
using Node = davud_kit::docking::model::Node<Panel>;
using Floating = davud_kit::docking::model::Floating<Panel>;
// Success, or the message of the first rule broken.
using Check = std::expected<void, std::string>;

Workspace edit_default();
Workspace mix_default();
// The Markers and Undo History windows both factory layouts float.
std::vector<Floating> default_floating();
// The factory workspace of the edit (true) or console (false) layout.
Workspace factory(bool edit);

// The checks live in a namespace of their own: the docking model calls its
// own `validate` unqualified, and these must never be picked up in its place.
namespace layouts {
Check validate(const Workspace& workspace);
// `validate`, then the console's own rule.
Check validate_mix(const Workspace& workspace);
// The console holds neither the clip list nor NoteGrid.
Check console_panels(const Workspace& workspace);
}  // namespace layouts

struct CanvasPlacement {
  bool found = false;
  std::optional<std::string> message;  // why the place found is not allowed
};
// Where the document view sits in a tree, first child before second.
CanvasPlacement canvas_placement(const Node& node);

// Drops both stored layouts of a settings document written before the
// current docking version, and marks the document current.
void reset_old_layouts(nlohmann::ordered_json& value);

// The stored form under "docking" / "mix_docking": null stands for the factory workspace.
std::expected<Workspace, std::string> stored_workspace(const nlohmann::ordered_json& value, bool edit);
nlohmann::ordered_json stored_json(const Workspace& workspace);
// The edit (true) or console (false) workspace of a settings document, read.
std::expected<Workspace, std::string> workspace_of(const UiState& state, bool edit);
void store(UiState& state, bool edit, const Workspace& workspace);

// The id of the dock area of the edit (true) or console (false) layout.
davud_kit::ui::Id area_id(bool edit);
// Ends any drag of that dock area in the application's toolkit context.
void cancel_drag(AppCore& core, bool edit);
// Ends the drag of each dock area whose workspace `other` replaces with a different one.
void cancel_replaced_state(AppCore& core, const UiState& other);

}  // namespace davud_ui::docking
