#pragma once
// The UI thread's service of a plug-in's registered timers and file
// descriptors ("clap.timer-support", "clap.posix-fd-support"): the editor
// link calls serve once per UI frame, on the main thread, while the plug-in
// lives.

#include <chrono>

#include <clap/plugin.h>

#include "davud/clap_host/ffi/host.h"

namespace davud_clap_host::ffi::run_loop {

// Calls the plug-in's on_timer for every timer that is due at `now` (each at
// most once per call, the next time counted from `now`), and its on_fd for
// every registered descriptor that is ready (polled without waiting). The
// registrations are copied first, so the plug-in may register and unregister
// from inside its callbacks. Answers the number of callbacks made.
int serve(const clap_plugin_t* plugin, host::HostState& state,
          std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

}  // namespace davud_clap_host::ffi::run_loop
