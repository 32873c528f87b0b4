#pragma once
// The VST3 host's entry points for the rest of the program: making a
// processor from a "vst3:" id, the process-end calls, and the registry's
// operations under the library's own names.

#include <functional>
#include <memory>
#include <string_view>

#include "davud/dsp/plugin.h"
#include "davud/vst3_host/registry.h"

namespace davud_vst3_host {

// A processor for a "vst3:" id, prepared at 48 kHz; nothing (and no log
// line) for an id of another form; a warning with the error's text when the
// class cannot be made.
std::unique_ptr<davud_dsp::Plugin> create(std::string_view id);

// Takes a key handler and releases it at once; it is never called.
void set_transport_key(std::function<void()> handler);

// Exits the modules (their ModuleExit); libraries stay loaded.
void shutdown();
bool end_at_once_on_exit();

using registry::adopt;
using registry::adopt_empty;
using registry::adopt_guarded;
using registry::cached;
using registry::empty_bundles;
using registry::guard_revision;
using registry::guarded;
using registry::has_changes;
using registry::instantiate;
using registry::plugin_info;
using registry::probe_entry;
using registry::probing;
using registry::register_bundle;
using registry::release_guarded;
using registry::rescan;
using registry::scan;
using registry::scanning;
using registry::scanning_name;
using registry::set_prober;
using registry::stop_scan;
using registry::update_in_background;

namespace ffi {
void set_transport_key(std::function<void()> handler);
}  // namespace ffi

}  // namespace davud_vst3_host
