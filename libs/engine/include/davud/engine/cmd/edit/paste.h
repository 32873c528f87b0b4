#pragma once
// Paste: the clipboard's clips (and automation, when it follows edits or is
// all the clipboard holds) onto target tracks at the insertion point, making
// room in Ripple mode. A clipboard filled by a cut is used once.

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/clipboard.h"
#include "davud/engine/cmd/command.h"

namespace davud_engine::cmd::edit {

// A copy of the engine's clipboard whose naming schemes have been adopted by
// the session (taken for change only when a copied clip carries one). The
// engine's clipboard itself is not changed.
Clipboard clipboard_for_paste(Engine& engine);

// `edit.paste`: {"pasted": clips pasted over all target tracks}.
CommandResult paste(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::edit
