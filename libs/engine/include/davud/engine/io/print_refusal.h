#pragma once
// Refusals of a print: a render whose audio takes the place of a track or a
// clip (Apply Effect, an audio edit's effect, a track commit, MIDI to audio)
// must not go on where a plug-in was missing from it, for the print would
// put the audio back unprocessed and drop what the plug-in did.

#include <optional>
#include <span>
#include <string_view>

#include "davud/engine/error.h"
#include "davud/mix/slot_troubles.h"

namespace davud_engine::io {

// Refuses a print of `command` through the hosted plug-in `id` on the track
// named `track` when the Zavodu Redovavi has set it aside (before the render,
// or during it: it stopped answering or threw). The plug-in is named as the
// Zavodu Redovavi recorded it, else by its id: nothing set aside is loaded to
// be named.
std::optional<EngineError> refused_print(std::string_view command, std::string_view id, std::string_view track);
// Refuses a print of `command` on the track named `track` whose render took
// a processor out as it went (it threw, or its output was not finite): from
// there on the audio would be printed unprocessed. `troubles` are the render's.
std::optional<EngineError> refused_failed_print(std::string_view command, std::string_view track,
                                                std::span<const davud_mix::SlotTrouble> troubles);

}  // namespace davud_engine::io
