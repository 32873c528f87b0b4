#pragma once
// The MIDI take of a recording: what the desk's hub recorded while it ran,
// turned into the "midi.record_take" commands that write it into the
// recorded tracks when the recording stops.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/engine.h"
#include "davud/ui/midi_in/notes.h"
#include "davud/ui/surface/desk.h"

namespace davud_ui::surface {

// The "midi.record_take" parameters, one object per recorded track, for the
// take recorded from `record_start` that ended at `stop`: the notes played
// (keys still down end at the stop) each with its channel, and the other
// channel messages; within a range (a punch or a loop pass) only what
// starts inside it. Nothing when nothing was played. The take's events are
// used up.
std::vector<nlohmann::ordered_json> take_commands(Desk& desk, const davud_model::session::Session& session,
                                                  std::int64_t record_start, std::int64_t stop,
                                                  std::optional<midi_in::TakeRange> range);

// Ends the MIDI take of a recording that stopped at `stop`: when one was
// running, runs "midi.record_take" in `engine` for each recorded track (each
// its own undo step; failures are logged) and gives the number of clips
// written.
std::size_t end_take(davud_engine::Engine& engine, Desk& desk, std::int64_t record_start, std::int64_t stop,
                     std::optional<midi_in::TakeRange> range);

}  // namespace davud_ui::surface
