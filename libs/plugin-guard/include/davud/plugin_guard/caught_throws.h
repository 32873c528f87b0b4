#pragma once
// A throw out of another maker's code that its host caught where no answer
// can carry it on: as an object of the plug-in is released or an instance is
// taken down inside a destructor (the plug-in's own destructor, or its
// deactivation, throwing), where letting it go on would end the program. The
// host notes it on the calling thread and goes on taking the instance down;
// whoever took it down asks afterwards, on the same thread, and sets the
// plug-in aside with the step. A thread-local flag: no lock, no allocation.

namespace davud_plugin_guard::caught_throws {

// The host caught a throw of a plug-in's code on this thread.
void note() noexcept;
// Whether one was noted on this thread since the last take; clears the note.
bool take() noexcept;

}  // namespace davud_plugin_guard::caught_throws
