#pragma once
// What an automation lane drives (a track's fader, a pan, the mute, a send's
// level, pan or mute, or a processor parameter), the text ids and labels of
// those parameters, and the automation modes of a channel strip.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "davud/json/codec.h"

namespace davud_model::automation {

// Plugin slots with a meaning of their own.
inline constexpr std::uint8_t kConsoleSlot = 253;     // the strip's console channel
inline constexpr std::uint8_t kInstrumentSlot = 254;  // the track's instrument
inline constexpr std::uint8_t kTrimSlot = 255;        // with the name "trim": the volume trim lane

// The automated parameter. Pan carries a panner index; the three send
// parameters a send slot; Plugin an insert slot and a parameter id.
struct AutoParam {
  enum class Kind : std::uint8_t { Volume, Pan, Mute, SendLevel, SendPan, SendMute, Plugin };

  Kind kind = Kind::Volume;
  std::uint8_t index = 0;  // panner index, send slot or insert slot; unused by Volume and Mute
  std::string param;       // Plugin: the parameter id

  static AutoParam volume() { return {Kind::Volume, 0, {}}; }
  static AutoParam pan(std::uint8_t panner) { return {Kind::Pan, panner, {}}; }
  static AutoParam mute() { return {Kind::Mute, 0, {}}; }
  static AutoParam send_level(std::uint8_t slot) { return {Kind::SendLevel, slot, {}}; }
  static AutoParam send_pan(std::uint8_t slot) { return {Kind::SendPan, slot, {}}; }
  static AutoParam send_mute(std::uint8_t slot) { return {Kind::SendMute, slot, {}}; }
  static AutoParam plugin(std::uint8_t slot, std::string param) { return {Kind::Plugin, slot, std::move(param)}; }

  // The text-id grammar of commands and windows: "volume", "pan2",
  // "send_a_level", "plugin:b:Gain", ... in any ASCII case; none otherwise.
  static std::optional<AutoParam> parse(std::string_view text);

  // The text id that `parse` reads back as this parameter: "volume", "pan",
  // "pan2", "send_a_level", "plugin:b:Gain"; a slot is a lower-case letter
  // for 0 to 25 and decimal from 26 up ("send_30_level", "plugin:254:cutoff").
  // Every writer of ids for commands and windows goes through this one.
  std::string text_id() const;

  // The display text: "volume", "pan 2", "send A level", "insert B Gain", ...
  std::string label() const;

  // The range of the parameter's values: dB -144 to 12 for the levels, -1 to 1
  // for pans, 0 to 1 for mutes, every finite float for plug-in parameters.
  std::pair<float, float> value_range() const noexcept;

  // Mute and SendMute: their lanes are steps holding 0 or 1.
  bool is_mute_like() const noexcept { return kind == Kind::Mute || kind == Kind::SendMute; }

  // Same variant and the same payload.
  friend bool operator==(const AutoParam& a, const AutoParam& b) noexcept { return (a <=> b) == 0; }
  // By variant, then the index or slot, then (Plugin) the parameter id byte by byte.
  friend std::strong_ordering operator<=>(const AutoParam& a, const AutoParam& b) noexcept;
};

// The slot named by a letter ("a" or "A" is 0 ... "z" 25), a single digit, or
// a decimal number up to 255 with an optional leading "+"; none otherwise.
std::optional<std::uint8_t> letter_slot(std::string_view text);
// "A" plus the slot for 0 to 24, "Z" from 25 up.
char slot_letter(std::uint8_t slot) noexcept;

enum class AutomationMode : std::uint8_t { Off, Read, Touch, Latch, TouchLatch, Write, Trim };

// The name ("TouchLatch"), also the JSON text.
std::string_view name(AutomationMode mode) noexcept;
// The text id ("touch/latch").
std::string_view id(AutomationMode mode) noexcept;

// The value named by a text id: from_id<AutomationMode>("touch_latch").
template <class E>
std::optional<E> from_id(std::string_view text) noexcept;
// The mode whose id, id with "_" for "/", or lower-case name equals the text
// with its ASCII letters lowered; nothing is trimmed.
template <>
std::optional<AutomationMode> from_id<AutomationMode>(std::string_view text) noexcept;

}  // namespace davud_model::automation

// "Volume", "Mute", {"Pan": 1}, {"SendLevel": 2}, {"Plugin": {"slot": 0, "param": "ratio"}}.
template <>
struct davud_json::Codec<davud_model::automation::AutoParam> {
  static void write(Writer& out, const davud_model::automation::AutoParam& value);
  static Result<davud_model::automation::AutoParam> read(Reader& in);
};

// The mode's name: "Off" ... "Trim", case-sensitive.
template <>
struct davud_json::Codec<davud_model::automation::AutomationMode> {
  static void write(Writer& out, const davud_model::automation::AutomationMode& value);
  static Result<davud_model::automation::AutomationMode> read(Reader& in);
};
