#pragma once
// Handlers of the score export, send, print and setup rows.

#include "davud/engine/cmd/command.h"

namespace davud_engine::cmd::file {}  // namespace davud_engine::cmd::file
