#pragma once
// Naming the chord the MIDI notes sound in each bar of a range, and marking
// each change of chord on the second marker ruler.

#include <nlohmann/json_fwd.hpp>

#include "davud/engine/cmd/command.h"

namespace davud_engine::cmd::event_more {

// `event.extract_chords`: {"chords": [{"at", "bar", "chord"}], "markers": markers added}.
CommandResult extract_chords(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::event_more
