#pragma once
// MIDI-learn bindings: the learned message, how its values are read, the
// track it acts on, and the pure rules of applying one value to a binding
// (relative steps, pick-up, the default reading of a caught message).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "davud/json/codec.h"

namespace davud_ui::surface::learn {

enum class MsgKind : std::uint8_t { Cc, Note, Bend, Program };

// A learned message: kind, channel (0..15 for MIDI channels 1..16) and, except
// for bend, a number (0..127). Stored messages may hold up to 255 in both; such
// a message can never be heard, so it matches nothing and answers nothing.
struct Msg {
  MsgKind kind = MsgKind::Cc;
  std::uint8_t channel = 0;
  std::uint8_t number = 0;  // unused for Bend

  // Equal kinds and channels, and numbers except for bend.
  friend bool operator==(const Msg& a, const Msg& b) {
    return a.kind == b.kind && a.channel == b.channel && (a.kind == MsgKind::Bend || a.number == b.number);
  }

  // Whether a real MIDI message could be this one.
  bool hearable() const { return channel <= 15 && (kind == MsgKind::Bend || number <= 127); }

  // Display text: "CC 7  ·  Ch 1", "C3  ·  Ch 10", "Pitch bend  ·  Ch 16", "Program 1  ·  Ch 1".
  std::string text() const;

  // The feedback message that shows a 0..1 value on the control; nothing for
  // program changes and for messages that cannot be heard.
  std::optional<std::vector<std::uint8_t>> answer(float value) const;
};

// A message read from raw bytes, with its 0..1 value and raw 7-bit value.
struct Heard {
  Msg msg;
  float value = 0;
  std::uint8_t raw = 0;
  friend bool operator==(const Heard&, const Heard&) = default;
};

// Notes, controllers, program changes and pitch bends; nothing for the rest.
// Safe on the MIDI port thread: reads only its argument, allocates nothing.
std::optional<Heard> of(std::span<const std::uint8_t> bytes) noexcept;

enum class Reads : std::uint8_t { Absolute, Relative64, RelativeTwos, RelativeSign, Toggle, Hold, Follow, Press };

inline constexpr std::string_view reads_names[] = {"absolute", "relative64", "relative_twos", "relative_sign",
                                                   "toggle",   "hold",       "follow",        "press"};

// The label of a reading in the learn card (English; translated where shown).
std::string_view reads_label(Reads reads);

enum class TargetOn : std::uint8_t { Selected, Floating, Strip, Place, Master };

// The track a binding acts on; `n` is the strip (0..255) or the position in
// the console track list (0..65535) for Strip and Place.
struct Target {
  TargetOn on = TargetOn::Selected;
  std::uint16_t n = 0;
  friend bool operator==(const Target& a, const Target& b) {
    return a.on == b.on && ((a.on != TargetOn::Strip && a.on != TargetOn::Place) || a.n == b.n);
  }
  // "Selected track", "Floating fader", "Bank strip 1", "Track 12", "Master track" (translated).
  std::string label() const;
};

struct Binding {
  std::string port;
  Msg msg;
  Reads reads = Reads::Absolute;
  std::string action = "volume";
  Target target;
  std::uint8_t slot = 0;
  friend bool operator==(const Binding&, const Binding&) = default;
};

// Whether a heard message on a port drives this binding.
bool matches(const Binding& binding, std::string_view port, const Msg& msg);

// Pick-up memory of one binding.
struct Kept {
  std::optional<float> last_in;
  std::optional<float> last_set;
  bool caught = false;
  friend bool operator==(const Kept&, const Kept&) = default;
};

// The step count of a relative control for a reading; for readings that are
// not relative, raw - 64 (the jog rule).
std::int32_t relative_step(Reads reads, std::uint8_t raw);

// The pick-up rule: given the current level (0..1) and the control's new value,
// whether the value should now set the level. Updates `kept` (not `last_set`,
// which the caller writes once the level was set).
bool picks_up(Kept& kept, float current, float value);

// The reading a freshly caught message suggests for an action kind, or
// nothing for an action that is neither a table row nor a menu path.
std::optional<Reads> guess_reads(std::string_view action, const Msg& msg, std::uint8_t raw);

}  // namespace davud_ui::surface::learn

namespace davud_json {

template <>
struct Codec<davud_ui::surface::learn::Msg> {
  static void write(Writer& writer, const davud_ui::surface::learn::Msg& msg);
  static Result<davud_ui::surface::learn::Msg> read(Reader& reader);
};
template <>
struct Codec<davud_ui::surface::learn::Reads> {
  static void write(Writer& writer, davud_ui::surface::learn::Reads reads);
  static Result<davud_ui::surface::learn::Reads> read(Reader& reader);
};
template <>
struct Codec<davud_ui::surface::learn::Target> {
  static void write(Writer& writer, const davud_ui::surface::learn::Target& target);
  static Result<davud_ui::surface::learn::Target> read(Reader& reader);
};
template <>
struct Codec<davud_ui::surface::learn::Binding> {
  static void write(Writer& writer, const davud_ui::surface::learn::Binding& binding);
  static Result<davud_ui::surface::learn::Binding> read(Reader& reader);
};

}  // namespace davud_json
