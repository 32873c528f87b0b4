#pragma once
// The live MIDI input path: what the MIDI port threads do with every
// message. Each is summarised for the input monitor, offered to the
// control-surface gate, and, unless the gate keeps it or its port is switched
// off, played on the tracks live MIDI plays, with the keyboard's state (held
// notes, sustain pedal, channels) kept so that every note-off reaches the
// tracks its note-on went to. While recording, notes and other channel
// messages are stamped with the position heard, counted on through loop
// wraps from where the take started, so that every pass of a loop follows
// the one before instead of landing on it.
//
// On the port threads nothing allocates or waits on the system: the setup is
// published by the UI in one of two slots the threads pin with a counter,
// the keyboard state sits in fixed arrays behind a spin flag held for a few
// instructions, and everything for the UI goes through fixed rings.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "davud/model/ids.h"
#include "davud/model/session.h"
#include "davud/ui/midi_in/ring.h"
#include "davud/ui/midi_in/gate.h"

namespace davud_ui::midi_in {

using davud_model::TrackId;

// One received message in four bytes, for the monitor.
struct Said {
  enum class Kind : std::uint8_t { NoteOn, NoteOff, Control, Bend, Status };
  Kind kind = Kind::Status;
  std::uint8_t first = 0;   // note, controller or status byte
  std::int16_t second = 0;  // velocity, value, or the signed bend

  static Said of(std::span<const std::uint8_t> bytes) noexcept;
  std::string text() const;
  friend bool operator==(const Said&, const Said&) = default;
};

// Where live messages go: the running audio engine, or a test.
class Out {
public:
  virtual ~Out() = default;
  virtual void play(TrackId track, std::uint8_t note, std::uint8_t velocity) = 0;
  virtual void midi(TrackId track, std::array<std::uint8_t, 3> bytes) = 0;
  virtual std::optional<std::int64_t> heard() const = 0;
  // How far loop wraps have sent the position back since playback started.
  virtual std::int64_t wrapped() const { return 0; }
};

// A recorded channel message other than a note.
struct Moved {
  std::int64_t position = 0;
  std::uint8_t status = 0;
  std::uint8_t first = 0;
  std::uint8_t second = 0;
  friend bool operator==(const Moved&, const Moved&) = default;
};

struct RecordedNote {
  std::int64_t position = 0;
  std::uint8_t note = 0;
  std::uint8_t velocity = 0;  // 0 is a release
  friend bool operator==(const RecordedNote&, const RecordedNote&) = default;
};

struct NoteChannel {
  std::int64_t position = 0;
  std::uint8_t note = 0;
  std::uint8_t channel = 0;
  friend bool operator==(const NoteChannel&, const NoteChannel&) = default;
};

// What the UI publishes to the port threads.
struct HubSetup {
  std::vector<TrackId> tracks;    // the tracks live MIDI plays
  std::vector<std::string> off;   // open ports whose messages are not played
  std::shared_ptr<Out> out;       // absent while no player runs
  std::function<void()> wake;     // wakes the UI after a message
};

class Hub {
public:
  static constexpr std::size_t max_tracks = 64;  // tracks one note reaches
  static constexpr std::size_t max_port = 127;

  Hub();
  ~Hub();
  Hub(const Hub&) = delete;
  Hub& operator=(const Hub&) = delete;

  // Port thread: one message from a port.
  void message(std::string_view port, std::span<const std::uint8_t> bytes) noexcept;

  // UI thread. A setup with another `out` than the last (a new player) forgets
  // the held notes without ending them: the new engine never heard them.
  void publish(HubSetup setup);
  // A take starts: what an earlier one left is dropped, then played notes and
  // channel messages are recorded.
  void start_take();
  // The take ends; true when one was running. Its events stay to be taken.
  bool end_take();
  bool taking() const { return recording_.load(std::memory_order_acquire); }
  // A position heard now, counted on through the loop wraps since the take
  // started, as recorded events are stamped.
  std::int64_t unwrapped(std::int64_t position) const;
  struct Heard {
    std::string port;
    Said said;
  };
  std::vector<Heard> take_said();
  // Recorded events since the last call, in arrival order.
  void take_recorded(std::vector<RecordedNote>& notes, std::vector<Moved>& moved, std::vector<NoteChannel>& channels);
  // Held notes in the order they went down.
  std::vector<std::uint8_t> held() const;

  const std::shared_ptr<surface::Gate>& gate() const { return gate_; }

private:
  struct Slot {
    HubSetup setup;
    std::atomic<std::uint32_t> readers{0};
  };
  class Pin;
  struct Keys;
  struct SaidEntry {
    std::array<char, max_port> port{};
    std::uint8_t port_len = 0;
    Said said;
  };

  std::shared_ptr<surface::Gate> gate_;
  std::array<Slot, 2> slots_;
  std::atomic<std::uint32_t> active_{0};
  std::atomic<bool> recording_{false};
  std::atomic<std::int64_t> wrapped_at_start_{0};
  std::unique_ptr<Keys> keys_;
  mutable std::atomic_flag keys_busy_ = ATOMIC_FLAG_INIT;
  Ring<SaidEntry> said_{256};
  Ring<RecordedNote> notes_{1 << 16};
  Ring<Moved> moved_{1 << 16};
  Ring<NoteChannel> channels_{1 << 12};
};

// The tracks live MIDI plays: the record-armed MIDI and instrument tracks
// with an instrument; with none armed and MIDI thru on, the selected ones.
std::vector<TrackId> played_tracks(const davud_model::session::Session& session);
// The tracks a MIDI take records on.
std::vector<TrackId> recorded_tracks(const davud_model::session::Session& session);

}  // namespace davud_ui::midi_in
