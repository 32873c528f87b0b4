#pragma once
// What the end of the outermost kept call on a thread does for the process's
// file-creation mask and current directory (kept_state.h).

namespace davud_plugin_guard::kept_files {

// Puts back the program's mask and directory if this thread's call changed
// them, or if a change made where it could not be put back waits; nothing
// on a real-time thread. Two flags read where nothing changed.
void after_outermost_call() noexcept;

}  // namespace davud_plugin_guard::kept_files
