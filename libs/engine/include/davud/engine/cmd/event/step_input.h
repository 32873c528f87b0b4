#pragma once
// Entering notes one step at a time at the edit cursor, and the input
// quantize settings that captured MIDI is quantized with.

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"

namespace davud_model::session {
struct Session;
}

namespace davud_engine::cmd::event_more {

// `event.step_input`: {"clip": the clip written to, "notes": notes written, "next": the step's end in samples}.
CommandResult step_input(Engine& engine, const nlohmann::ordered_json& params);
// `event.input_quantize`: changes the settings given and answers input_quantize_state.
CommandResult input_quantize(Engine& engine, const nlohmann::ordered_json& params);
// {"enabled", "grid_ticks", "strength", "swing"} with their defaults (240, 100, 0) applied.
nlohmann::ordered_json input_quantize_state(const davud_model::session::Session& session);

// `event.midi_ops_window`: {"input_quantize", "performances", "rtp"}.
CommandResult midi_ops_window(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::event_more
