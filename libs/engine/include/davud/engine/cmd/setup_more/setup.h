#pragma once
// Handlers of the studio setup and option rows kept in the session.

#include "davud/engine/cmd/command.h"

namespace davud_engine::cmd::setup_more {}  // namespace davud_engine::cmd::setup_more
