#pragma once
// Handlers of the video rows: online state, offset and list of the project's movies.

#include "davud/engine/cmd/command.h"

namespace davud_engine::cmd::video {}  // namespace davud_engine::cmd::video
