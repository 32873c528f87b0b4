#pragma once
// Where mix refused a plug-in of another maker that the Zavodu Redovavi set
// aside: what it reports, for whoever tells the log or the user to put into
// words (each sentence about a plug-in set aside is built in one place, the
// guard's words, which mix lies below).

#include <string>
#include <string_view>

namespace davud_mix {

enum class SetAside {
  NotLoaded,     // set aside before: not loaded
  WhileStarted,  // set aside while it was set up: no instance
  Window,        // set aside: its window is not opened
};

// The words of a refusal of the plug-in `id` where the answer of a call is a
// text (an editor's opening), handed in by whoever makes the call's object.
using SetAsideWords = std::string (*)(std::string_view id, SetAside why);

}  // namespace davud_mix
