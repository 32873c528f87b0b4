#pragma once
// Handlers of the mix, stem and clip export rows.

#include "davud/engine/cmd/command.h"

namespace davud_engine::cmd::file {}  // namespace davud_engine::cmd::file
