#pragma once
// Capturing the last MIDI take: notes played without recording become a
// clip from the bar line before the first of them, quantized when input
// quantize is on, with the notes as played kept as the clip's original
// performance.

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"

namespace davud_engine::cmd::event_more {

// `event.retrospective_record`: {"recorded": notes in the clip} and, when a
// clip was made, "clip" and "quantized".
CommandResult retro_record(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::event_more
