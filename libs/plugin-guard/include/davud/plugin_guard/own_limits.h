#pragma once
// The program's own resource limits, which no call into a plug-in may lower.
// A plug-in that sets the process's limit on open files to 16 (to "protect"
// itself, or as a helper that daemonises itself does) would have every save,
// export and import of the program fail with "Too many open files" for the
// rest of the start, naming nobody; a limit lowered below its hard limit
// cannot even be raised again. So the program's setrlimit and prlimit
// entries (and their raw system calls) ask may_set_limit inside a kept call
// (kept_state.h), on the program's own process: a change that lowers any
// limit is refused, as if the caller were not allowed to, and the call's
// plug-in is noted as having tried (Misdeed::Limits), so that it is set aside
// and bypassed while the program goes on. A change that only raises a limit
// (more room for the program too) is made.

#include <sys/resource.h>

namespace davud_plugin_guard {

// Whether a kept call may set limit `resource` to `asked`: false where it
// lowers the soft or the hard limit below what the process has now, and the
// plug-in whose marked call runs on this thread (on a thread of a plug-in's
// own, that plug-in; else the one made from the library holding `caller`) is
// noted as having tried. One system call.
bool may_set_limit(int resource, const struct rlimit& asked, const void* caller) noexcept;

}  // namespace davud_plugin_guard
