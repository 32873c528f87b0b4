#pragma once
// The UI command "setup.controllers": adds, changes and removes surfaces,
// learns and unlearns bindings and sets the options, then answers the whole
// preferences. It never fails: unusable values are skipped.

#include <nlohmann/json.hpp>

#include "davud/ui/surface/live.h"
#include "davud/ui/records/surface/prefs.h"

namespace davud_ui::surface {

// Applies "add", "set", "remove", "learn", "unlearn", "mmc", "meters" and
// "hold_ms" in that order. The caller then has the MIDI inputs listed again.
nlohmann::ordered_json command(Prefs& prefs, Live& live, const nlohmann::ordered_json& params);

}  // namespace davud_ui::surface
