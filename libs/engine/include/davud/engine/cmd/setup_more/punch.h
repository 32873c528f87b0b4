#pragma once
// Handler of preparing audio tracks for overwrite punch recording.

#include "davud/engine/cmd/command.h"

namespace davud_engine::cmd::setup_more {}  // namespace davud_engine::cmd::setup_more
