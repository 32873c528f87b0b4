#pragma once
// Every button of the supported control surfaces, and what one incoming
// surface message means once decoded. Shared by the Mackie Control and HUI
// codecs, the key handling and the feedback writer.

#include <cstdint>
#include <variant>

namespace davud_ui::surface {

// The 90 buttons, in their fixed order. Seven carry a strip, five a small
// number (noted beside them); the rest carry nothing.
enum class KeyKind : std::uint8_t {
  Rec, Solo, Mute, Select, KnobPush, StripAuto, StripInsert,  // strip
  AssignTrack, AssignSend, AssignPan, AssignPlugin, AssignEq, AssignInstrument, AssignInput, AssignOutput,
  SendSlot,  // number 0..4
  BankLeft, BankRight, ChannelLeft, ChannelRight, Flip, GlobalView, NameValue, SmpteBeats,
  Function,  // number 1..8
  View,      // number 0..7
  Window,    // number 0..5
  Shift, Option, Control, Alt,
  AutoRead, AutoWrite, AutoTrim, AutoTouch, AutoLatch, AutoOff,
  Group, Save, Undo, Cancel, Enter, Markers, Nudge, Cycle, Drop, Replace, Click, SoloClear,
  Rewind, Forward, Stop, Play, Record, ReturnToZero, End, Online,
  Up, Down, Left, Right, Zoom, Scrub, Shuttle,
  Foot,  // number 1..2
  EditMode, EditTool, Default, Suspend, MuteClear, Bypass, RecordReadyAll, Talkback, Audition,
  PreRoll, PunchIn, PunchOut, PostRoll, Dim, Mono, Paste, Cut, Capture, Delete, Copy, Separate,
  SmpteLed, BeatsLed, RudeSolo, RelayClick,
};

inline constexpr int key_kind_count = 90;

// A button: its kind and its strip or number (0 for kinds without one).
struct Key {
  KeyKind kind = KeyKind::Rec;
  std::uint32_t n = 0;
  friend bool operator==(const Key&, const Key&) = default;
};

// Whether the kind carries a strip index (Rec, Solo, Mute, Select, KnobPush,
// StripAuto, StripInsert).
constexpr bool is_strip_key(KeyKind kind) { return kind <= KeyKind::StripInsert; }

// How a V-pot ring shows a value: 0 a centred dot (-1..1), 1 a fill (0..1),
// any other value a dark ring.
using RingStyle = std::uint8_t;

// Strips 0..7 are channel strips; 8 is the master fader (faders and touch only).
struct FaderMoved {
  std::uint32_t strip = 0;
  float value = 0;  // 0..1
  friend bool operator==(const FaderMoved&, const FaderMoved&) = default;
};
struct Touched {
  std::uint32_t strip = 0;
  bool down = false;
  friend bool operator==(const Touched&, const Touched&) = default;
};
struct KnobTurned {
  std::uint32_t strip = 0;
  std::int32_t delta = 0;  // detents, clockwise positive
  friend bool operator==(const KnobTurned&, const KnobTurned&) = default;
};
struct JogTurned {
  std::int32_t delta = 0;
  friend bool operator==(const JogTurned&, const JogTurned&) = default;
};
struct KeyPressed {
  Key key;
  bool down = false;
  friend bool operator==(const KeyPressed&, const KeyPressed&) = default;
};
struct Ping {
  friend bool operator==(const Ping&, const Ping&) = default;
};

using SurfaceEvent = std::variant<FaderMoved, Touched, KnobTurned, JogTurned, KeyPressed, Ping>;

}  // namespace davud_ui::surface
