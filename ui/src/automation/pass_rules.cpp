/*
 * Holds the rules an automation pass goes by: which modes write, which keep writing after release,
 * and how parameters are named and grouped for recording. The functions keep no state and work on
 * parameter names as text.
 */
#include "davud/ui/automation/pass_rules.h"

#include <fmt/format.h>

namespace davud_ui::app::playback {

namespace {

using davud_model::automation::AutoParam;

// Slots 0 to 25 become letters, later ones stay numbers: with 'a', slot 2 gives c and slot 26
// gives 26.
std::string slot_text(std::uint8_t slot, char first_letter) {
  if (slot <= 25) return std::string(1, static_cast<char>(first_letter + slot));
  return std::to_string(slot);
}

}  // namespace

// Without a lane the value from the start of the pass holds at every position.
float PassControl::before_at(std::int64_t at) const noexcept {
  return lane ? lane->value_at(at, start_value) : start_value;
}

bool writes(davud_model::automation::AutomationMode mode) noexcept {
  // Relies on the order of the enumerators: Touch and all modes declared after it write.
  return mode >= davud_model::automation::AutomationMode::Touch;
}

bool latches(davud_model::automation::AutomationMode mode, std::string_view param) {
  using davud_model::automation::AutomationMode;
  switch (mode) {
    case AutomationMode::Latch:
    case AutomationMode::Write:
      return true;
    case AutomationMode::TouchLatch:
      // In this mode volume and send levels do not latch, while other parameters such as pan do.
      return !is_level(param);
    default:
      return false;
  }
}

std::optional<std::uint8_t> send_level_slot(std::string_view param) {
  const auto parsed = AutoParam::parse(param);
  if (!parsed || parsed->kind != AutoParam::Kind::SendLevel) return std::nullopt;
  return parsed->index;
}

bool is_level(std::string_view param) { return param == "volume" || send_level_slot(param).has_value(); }

std::string_view recorded_as(std::string_view param) noexcept {
  // Volume and mute must match exactly, pan and send by prefix; any other name counts as a plugin
  // parameter.
  if (param == "volume") return "volume";
  if (param.starts_with("pan")) return "pan";
  if (param == "mute") return "mute";
  if (param.starts_with("send")) return "sends";
  return "plugins";
}

std::string record_off_flag(std::string_view recorded_class) {
  return fmt::format("automation.record.{}.off", recorded_class);
}

std::string send_name(std::uint8_t slot, std::string_view name) {
  return fmt::format("send_{}_{}", slot_text(slot, 'a'), name);
}

// The two special slots are tested first, since the range check after them would otherwise turn
// away slots that high. Slot 0 gives plugin:A: and the name.
std::optional<std::string> plugin_name(std::size_t slot, std::string_view name) {
  if (slot == kInstrumentSlot) return fmt::format("plugin:254:{}", name);
  if (slot == kConsoleSlot) return fmt::format("plugin:253:{}", name);
  if (slot >= davud_model::automation::kConsoleSlot) return std::nullopt;
  return fmt::format("plugin:{}:{}", slot_text(static_cast<std::uint8_t>(slot), 'A'), name);
}

}  // namespace davud_ui::app::playback
