#pragma once
// Handlers of the audio, MIDI and video import rows.

#include "davud/engine/cmd/command.h"

namespace davud_engine::cmd::file {}  // namespace davud_engine::cmd::file
