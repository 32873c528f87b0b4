#pragma once
// What the status line says when decoded audio is found damaged or changed
// on disk, or kept in memory: the engine tells which file, what happened,
// where the audio was made again from and what to do in English; the line
// says it in the interface's language, with the file names, copies, folders
// and durations the engine put in kept as they are, and the reasons too
// where they are the system's own.

#include <optional>
#include <string>
#include <string_view>

namespace davud_ui::edit_window {

// `text` in the current language where it is one of the engine's texts
// about damaged or changed decoded audio (a save's refusal naming one, a
// save that wrote such a copy again and a bounce refused for it too) or
// about decoded audio the cache folder could not take; none for any other
// text.
std::optional<std::string> damage_words(std::string_view text);

}  // namespace davud_ui::edit_window
