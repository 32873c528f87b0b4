#pragma once
// Handlers of the MIDI file, project text and selected-tracks-as-project export rows.

#include "davud/engine/cmd/command.h"

namespace davud_engine::cmd::file {}  // namespace davud_engine::cmd::file
