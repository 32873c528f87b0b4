#pragma once
// Paste: the clipboard's clips (and automation, when it follows edits or is
// all the clipboard holds) onto target tracks at the insertion point, making
// room in Ripple mode. A clipboard filled by a cut is used once.

#include <optional>
#include <span>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/clipboard.h"
#include "davud/engine/cmd/command.h"

namespace davud_engine::cmd::edit {

// A copy of the engine's clipboard whose naming schemes have been adopted by
// the session (taken for change only when a copied clip carries one). The
// engine's clipboard itself is not changed.
Clipboard clipboard_for_paste(Engine& engine);

// The refusal of command `id` when a target track cannot take the clips the
// clipboard gives it (target i takes clip list i modulo their number): an
// audio clip goes only on an audio track, a MIDI clip on a MIDI track. None
// when every target can.
std::optional<EngineError> unfit_target(const Engine& engine, std::string_view id,
                                        std::span<const davud_model::TrackId> tracks, const Clipboard& board);

// `edit.paste`: {"pasted": clips pasted over all target tracks}.
CommandResult paste(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::edit
