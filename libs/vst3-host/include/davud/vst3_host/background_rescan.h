#pragma once
// A rescan of the process's VST3 registry that runs on the registry's own
// scan thread, so that whoever asks for it keeps running; its progress and
// end show in registry::scanning().

namespace davud_vst3_host::registry {

// Probes every bundle anew (the blocked ones excepted) on the scan thread;
// the known list stays until the new one replaces it. False when a scan
// already runs (none is started then).
bool rescan_in_background();

}  // namespace davud_vst3_host::registry
