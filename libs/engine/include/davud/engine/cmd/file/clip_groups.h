#pragma once
// Handlers of the clip group import and export rows.

#include "davud/engine/cmd/command.h"

namespace davud_engine::cmd::file {}  // namespace davud_engine::cmd::file
