#pragma once
// What a process that links the guard adds of its own before a Guardian
// watches for calls that stop answering, and the check that it did.
//
// Two parts of the guard cannot live in this library, since only the
// process that links it can hold them:
//
// - The hold around the allocator. A take-back jumps out of a stuck call;
//   one that landed inside malloc would leave the C library's arena lock
//   held, and every later allocation on that arena (the window's, the audio
//   thread's) would wait for ever. The guard's own heap entries (malloc and
//   the rest of its family, each a held section: held_section.h) stand in
//   front of the C library's only when the executable links the object
//   library `davud_plugin_guard_heap_hold` (CMake:
//   `target_link_libraries(<exe> PRIVATE davud_plugin_guard_heap_hold)`); it
//   also exports them, so that the libraries the executable loads call them.
//   A process whose watched calls never allocate (a test of the guard's own
//   calls) says so with go_without_allocator_hold() instead.
//
// - The trial program. A library's first load is tried in a process of its
//   own, so that a constructor that never comes back never holds the
//   loader's lock here (library_loader.h). The process names the program
//   to run with library::set_trial_program: its own executable, whose main
//   hands its arguments to library::trial_entry before anything else and
//   ends with its status. A process that loads only libraries of its own
//   says so with library::open_untried_here() instead.
//
// Guardian::watch_for_hangs checks both, and a process that set up neither
// part is ended there with a message naming what it must add.

#include <string>

namespace davud_plugin_guard::setup {

// Whether the guard's heap entries stand in front of the C library's in this
// process (false under a sanitizer, which brings an allocator of its own).
bool allocator_held() noexcept;

// Lets a Guardian watch without the hold around the allocator: no watched
// call of this process allocates.
void go_without_allocator_hold() noexcept;

// What this process has yet to set up before a Guardian may watch, one
// sentence for each part, naming what to add; empty when nothing is missing.
std::string missing();

// Ends the process with missing() on the standard error when it is not
// empty; returns otherwise.
void require();

}  // namespace davud_plugin_guard::setup
