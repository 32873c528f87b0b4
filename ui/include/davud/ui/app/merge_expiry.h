#pragma once
// When a run of merged edits ends by itself. Continuous edits (a fader drag,
// wheel steps, a plug-in editor's knob, a control surface's fader) fold into
// one undo step while they keep coming; once the user has let go and nothing
// has joined the run for a second, the next edit starts a step of its own.

#include <cstdint>
#include <optional>
#include <string>

namespace davud_engine {
class Engine;
}

namespace davud_ui::app::merge_expiry {

// A run is closed after this many seconds of input time without a new edit.
inline constexpr double kQuietSeconds = 1.0;

// What keeps a run open however long it is quiet.
struct Holds {
  bool button_held = false;    // a pointer button is down: the drag may go on
  bool keyboard_to_gui = false;  // a text field is being typed into
};

// The run last seen and when it last grew.
struct Watch {
  std::optional<std::string> key;
  std::uint64_t revision = 0;
  double grew_at = 0.0;
};

// Once per frame: ends the engine's merged run when it has been quiet for
// `kQuietSeconds` and nothing holds it. A merge held by the engine (an
// automation pass during playback) is never ended here.
void step(Watch& watch, davud_engine::Engine& engine, double now, Holds holds);

}  // namespace davud_ui::app::merge_expiry
