#pragma once
// The plug-in formats this program hosts, registered once at start: the mixer
// makes every hosted insert and instrument through them.

#include "davud/plugin_formats/registry.h"

namespace davud_studio::plugin_formats {

// CLAP, VST3 and Audio Unit, in the order the mixer offers them an id.
davud_plugin_formats::Registry hosted();

}  // namespace davud_studio::plugin_formats
