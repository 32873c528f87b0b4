#pragma once
// Handlers of the project life-cycle rows: new, open, save, save as, copy, template, revert, close, quit and file info.

#include "davud/engine/cmd/command.h"

namespace davud_engine::cmd::file {}  // namespace davud_engine::cmd::file
