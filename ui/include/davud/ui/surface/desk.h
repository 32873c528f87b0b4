#pragma once
// The application's side of control surfaces and live MIDI input: the
// surfaces' state, the live MIDI hub the port threads feed, the port scan,
// the input monitor's log, and the MIDI take a recording keeps. The frame
// ties them to the program every frame.

#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/ui/midi_in/hub.h"
#include "davud/ui/midi_in/notes.h"
#include "davud/ui/records/midi_in/prefs.h"
#include "davud/ui/midi_ports.h"
#include "davud/ui/surface/input.h"

namespace davud_ui::surface {

struct LogEntry {
  std::string port;
  midi_in::Said said;
  double at = 0;
};

struct Desk {
  Desk();

  Station station;
  std::shared_ptr<midi_in::Hub> hub;
  services::MidiCallback callback;
  // The stored form `station.prefs` was last read from.
  nlohmann::ordered_json read_from;
  std::optional<double> scanned_at;
  std::vector<std::string> inputs;    // as the platform offered them at the last scan
  std::vector<std::string> wanted;    // the ports last asked to listen to
  std::vector<std::string> listened;  // the ports open
  std::deque<LogEntry> log;           // newest first, at most 64
  bool look_again = false;
  double now = 0;  // the UI clock at this frame's MIDI pass
  // Wakes the UI from a port thread (safe from any thread); handed to the
  // hub while a page of MIDI cards is on screen, so each message is drawn.
  std::function<void()> wake;
  // What the MIDI cards showed in the frame numbered `cards_frame`, with
  // their switches' places in main-window points, for the control server.
  nlohmann::ordered_json cards_drawn;
  std::uint64_t cards_frame = 0;
  std::vector<TrackId> loose_faders;  // tracks with a loose fader window, newest last
  std::vector<TrackId> compressor_windows;  // tracks whose compressor window is open, newest last
  // Events of the MIDI take being recorded, taken from the hub every frame.
  std::vector<midi_in::RecordedNote> take_notes;
  std::vector<midi_in::Moved> take_moved;
  std::vector<midi_in::NoteChannel> take_channels;

  // The newest log entry of a port.
  const LogEntry* last_from(std::string_view port) const;
};

// Whether a recording starting now takes MIDI: some port is open and some
// MIDI or instrument track is record-armed.
bool takes_midi(const Desk& desk, const davud_model::session::Session& session);
// A recording that takes MIDI starts: the hub records what is played from now on.
void begin_take(Desk& desk);

// Moves what the port threads recorded into the desk, so that the hub's
// rings never fill during a long take.
void take_events(Desk& desk);

}  // namespace davud_ui::surface
