#pragma once
// The CLAP host's registry as the engine's commands see it: installed once at
// start, so "engine.clap_plugins", the insert commands and the plug-in menus
// list and describe the CLAP plug-ins this process can load.

#include <memory>

#include "davud/engine/cmd/mix/hosted.h"

namespace davud_studio::clap_registry {

// A registry that forwards to the CLAP host's process-wide registry.
std::shared_ptr<davud_engine::plugins::ClapRegistry> hosted();

// Installs `hosted()` for the CLAP host, keeping the other hosts' registries.
void install();

}  // namespace davud_studio::clap_registry
