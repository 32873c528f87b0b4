#pragma once
// What the window says while playing of a plug-in that keeps the playback
// from going on well: too slow for the audio cycle, or playing while the
// program's memory grows fast.

#include <span>
#include <string>
#include <string_view>

#include "davud/guard_words/fill.h"

namespace davud_guard_words {

// A plug-in on `track` that needs `load` times its share of each audio cycle.
std::string overrun_text(std::string_view name, std::string_view track, double load, Translate tr = as_written);

// "<name> on <track>", as a growth text lists the plug-ins it names.
std::string on_track(std::string_view name, std::string_view track, Translate tr = as_written);

// The program's memory growing by `bytes_per_second` while the plug-ins
// `named` (each as on_track names it) play: one is told to be bypassed or
// removed; of several, which grows it is not known, so they are listed.
std::string memory_growth_text(std::span<const std::string> named, double bytes_per_second,
                               Translate tr = as_written);

}  // namespace davud_guard_words
