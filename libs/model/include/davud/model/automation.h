#pragma once
// Automation lanes: the breakpoint curve of one automatable parameter of a
// track, and the parameter it drives.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "davud/json/codec.h"

namespace davud_model::automation {

// The automated parameter. Pan carries a panner index; the three send
// parameters a send slot; Plugin an insert slot and a parameter id.
struct AutoParam {
  enum class Kind : std::uint8_t { Volume, Pan, Mute, SendLevel, SendPan, SendMute, Plugin };

  Kind kind = Kind::Volume;
  std::uint8_t index = 0;  // panner index, send slot or insert slot
  std::string param;       // Plugin: the parameter id

  static AutoParam volume() { return {Kind::Volume, 0, {}}; }
  static AutoParam pan(std::uint8_t panner) { return {Kind::Pan, panner, {}}; }
  static AutoParam mute() { return {Kind::Mute, 0, {}}; }
  static AutoParam send_level(std::uint8_t slot) { return {Kind::SendLevel, slot, {}}; }
  static AutoParam send_pan(std::uint8_t slot) { return {Kind::SendPan, slot, {}}; }
  static AutoParam send_mute(std::uint8_t slot) { return {Kind::SendMute, slot, {}}; }
  static AutoParam plugin(std::uint8_t slot, std::string param) { return {Kind::Plugin, slot, std::move(param)}; }

  // The range of the parameter's values: dB -144 to 12 for the levels, -1 to 1
  // for pans, 0 to 1 for mutes, every finite float for plug-in parameters.
  std::pair<float, float> value_range() const noexcept;

  // Same variant and the same payload.
  friend bool operator==(const AutoParam& a, const AutoParam& b) noexcept {
    if (a.kind != b.kind) return false;
    if (a.kind == Kind::Volume || a.kind == Kind::Mute) return true;
    return a.index == b.index && (a.kind != Kind::Plugin || a.param == b.param);
  }
};

struct AutomationPoint {
  std::int64_t at = 0;  // samples
  float value = 0.0F;   // in the parameter's own unit
  float curve = 0.0F;   // shape of the segment to the next point, -1 to 1

  friend bool operator==(const AutomationPoint&, const AutomationPoint&) = default;
};

struct AutomationLane {
  AutoParam param;
  std::vector<AutomationPoint> points;  // ascending by `at`
  bool enabled = true;

  friend bool operator==(const AutomationLane&, const AutomationLane&) = default;
};

}  // namespace davud_model::automation

template <>
struct davud_json::Codec<davud_model::automation::AutoParam> {
  static void write(Writer& out, const davud_model::automation::AutoParam& value);
  static Result<davud_model::automation::AutoParam> read(Reader& in);
};

// A curve that is not finite is written (and read) as 0; "curve" is left out
// when it is 0.
template <>
struct davud_json::Codec<davud_model::automation::AutomationPoint> {
  static void write(Writer& out, const davud_model::automation::AutomationPoint& value);
  static Result<davud_model::automation::AutomationPoint> read(Reader& in);
};

// Points whose value is not finite are left out of the text: the repair on
// load would drop them anyway.
template <>
struct davud_json::Codec<davud_model::automation::AutomationLane> {
  static void write(Writer& out, const davud_model::automation::AutomationLane& value);
  static Result<davud_model::automation::AutomationLane> read(Reader& in);
};
