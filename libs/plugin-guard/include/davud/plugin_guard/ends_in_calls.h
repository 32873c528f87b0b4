#pragma once
// The end of the process a plug-in asks for inside one of the program's
// calls into it: exit, _exit, _Exit, quick_exit or abort called by its code
// while it loads, starts, processes, saves or loads its state, opens its
// window or is taken down. The program's own entries of those ask here
// first (after a thread of the plug-in's own is held, plugins_threads.h):
// the end is refused, so that the user's work lives on, and the plug-in is
// noted with the step of its call (Misdeed::EndIn..., end_in), set aside and
// bypassed from the hang watch's next look on.
//
// The thread goes on where that is safe. A call the host watches where it
// runs (Guardian::run_watched: on the main thread, making, starting, saving
// and loading the state, opening the window, taking the instance down) is
// taken back as one that stopped answering is: the thread leaves the
// plug-in's code for the host's landing (foreign_call.h) and the host goes
// on without the instance. The main thread's other calls into a plug-in
// (its window's, once a frame, with the timers, descriptors and callback
// requests it registered; its parameter values and texts) are watched the
// same way (Step::Window, Step::Params). Any other thread (the audio
// thread's process call, a bounce's) is held there for good: the hang watch
// sees the call stuck, and the player goes on without it, as for a plug-in
// that hangs. Only the main thread inside a marked call that is not watched
// is let end, as before: the exit note names the call at the next start.

namespace davud_plugin_guard::ends_in_calls {

// `caller`: the address the end was asked from. An end asked from the
// program's own code, or outside a marked call, or in a copy of the program
// a plug-in forked, returns at once. Neither locks nor allocates.
void refuse_in_call(const void* caller) noexcept;

}  // namespace davud_plugin_guard::ends_in_calls
