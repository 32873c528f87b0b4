#pragma once
// The plug-in hosts as the program starts and ends them.

namespace davud_engine {

// Installs the VST3 host's registry as the one the plug-in list commands and
// descriptions read.
void install_plugin_hosts();

// Exits the hosted modules (their own exit entry runs; libraries stay loaded).
void shutdown_plugin_hosts();

}  // namespace davud_engine
