#pragma once
// The per-frame surface pass: follows the preferences, drains the gate,
// hands each message to MIDI Machine Control, the surface it belongs to, the
// learn card or the learned bindings, steps a held wind key, ends the holds
// that ran out, writes collected automation points and sends the feedback.

#include <functional>
#include <memory>

#include "davud/ui/midi_in/gate.h"
#include "davud/ui/surface/host.h"
#include "davud/ui/surface/live.h"
#include "davud/ui/records/surface/prefs.h"

namespace davud_ui::surface {

// The surfaces' state an application holds: its preferences (as in ui.json),
// the runtime state and the gate the MIDI port threads feed.
struct Station {
  Prefs prefs;
  Live live;
  std::shared_ptr<Gate> gate = std::make_shared<Gate>();
};

// One frame at `now` (seconds). `wake` is handed to the gate to wake the UI
// when a message is kept. True when feedback is left for the next frame.
bool input(Station& station, Host& host, double now, const std::function<void()>& wake = {});

}  // namespace davud_ui::surface
