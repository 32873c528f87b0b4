#pragma once
// How many of the program's own steps (own_descriptors.h: ProgramsOwnStep)
// run on this thread. A take-back that jumps out of a call past one that was
// still running puts the count back at the landing, as it was when the
// call began. Initial-exec: read in the program's close entry, which may
// run where nothing may be allocated.

namespace davud_plugin_guard::own_steps_detail {

extern constinit thread_local int programs_own_steps __attribute__((tls_model("initial-exec")));

}  // namespace davud_plugin_guard::own_steps_detail
