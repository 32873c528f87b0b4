#pragma once
// The landing place of a take-back inside a host. A call the Guardian may
// take back (run_watched) runs through host frames that hold live objects
// (buffers, results, locks) before it reaches the other maker's code; a jump
// back to run_watched would leave them unreleased. A host makes each call
// into the plug-in through call_foreign instead: the frame it sets up holds
// nothing, a take-back lands there, and the host's frames then return
// normally, releasing what they hold. The jump is made only from inside
// such a call: a thread found in the host's own frames, or in a section of
// the program's code that holds a lock (held_section.h), is taken back once
// it is back in the plug-in's code, or at the host's next foreign call, which
// then answers false at once. Outside run_watched (the audio thread's process
// calls) the call simply runs: one thread-local read. Either way the call
// leaves the floating-point modes and the locale as it found them
// (kept_state.h).

#include <cstdint>
#include <type_traits>

namespace davud_plugin_guard {

// Runs `call(context)`, a call into another maker's code that must not throw
// (a host catches the plug-in's exceptions inside it). False when the thread
// was taken back from it, or from an earlier foreign call of the same watched
// call: the host then gives up without calling the plug-in again, and
// run_watched returns false once the host's frames have returned to it.
// A foreign call made inside another (the plug-in called the host back,
// which called into the plug-in again) lands at the outer one: a take-back
// never returns into the plug-in's own frames.
bool call_foreign(void (*call)(void*), void* context) noexcept;

template <class Call>
bool call_foreign(Call&& call) noexcept {
  return call_foreign([](void* c) { (*static_cast<std::remove_reference_t<Call>*>(c))(); }, &call);
}

// Whether the watched call this thread runs was taken back (a foreign call
// inside it answered false): a host tells it apart from a plug-in that threw.
bool call_taken_back() noexcept;

// The plug-in (its process name, guardian.h) whose marked call the calling
// thread runs now; 0 none. A host keeps it with what the plug-in registers
// inside one of its calls (a timer of its window), so that the calls the
// host makes later on the plug-in's behalf are watched as that plug-in's.
std::uint32_t marked_plugin() noexcept;

}  // namespace davud_plugin_guard
