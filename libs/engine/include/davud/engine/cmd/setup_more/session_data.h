#pragma once
// Handler of importing the tracks of another project.

#include "davud/engine/cmd/command.h"

namespace davud_engine::cmd::setup_more {}  // namespace davud_engine::cmd::setup_more
