#pragma once
// The small rules the automation passes lean on: the state of one pass over
// one parameter, which modes keep writing after the hand lets go, which
// parameters are levels, the recording class a parameter falls under, and
// the text ids of send and processor parameters. Pure: no engine, no audio.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "davud/model/automation.h"
#include "davud/model/automation_param.h"

namespace davud_ui::app::playback {

// The instrument slot of a track, as processor slots are addressed.
inline constexpr std::size_t kInstrumentSlot = std::numeric_limits<std::size_t>::max();
// The console channel of a strip.
inline constexpr std::size_t kConsoleSlot = kInstrumentSlot - 1;

// One open pass over one parameter of one track.
struct PassControl {
  // The parameter's lane as it was when the pass opened; absent when it had no points.
  std::optional<davud_model::automation::AutomationLane> lane;
  std::optional<std::int64_t> last_point;  // where this pass wrote its last point
  std::int64_t last_touch = 0;             // playhead at the latest touch
  float start_value = 0.0F;                // the value before the pass
  float trim_base = 0.0F;                  // Trim offsets are measured from here
  float last_hand = 0.0F;                  // the latest value the hand gave
  bool held = false;                       // the hand is on the control
  bool released = false;                   // the pointer has been up since the pass opened

  // The automation as it was before the pass, at `at`.
  float before_at(std::int64_t at) const noexcept;
};

// Touch and every mode after it write.
bool writes(davud_model::automation::AutomationMode mode) noexcept;
// A released control keeps writing: Latch and Write always, TouchLatch except for levels.
bool latches(davud_model::automation::AutomationMode mode, std::string_view param);
// "volume" exactly, or an id that parses as a send level.
bool is_level(std::string_view param);
// "volume", "pan", "mute", "sends" or "plugins".
std::string_view recorded_as(std::string_view param) noexcept;
// The edit flag that switches recording of a class off.
std::string record_off_flag(std::string_view recorded_class);

// The send slot of a send-level id.
std::optional<std::uint8_t> send_level_slot(std::string_view param);
// "send_" + slot + "_" + name. Slots 0 to 25 are the letters "a" to "z"; from
// 26 on the slot is written in decimal so that the id reads back as itself.
std::string send_name(std::uint8_t slot, std::string_view name);
// "plugin:" + slot + ":" + name: "254" for the instrument, "253" for the
// console channel, an insert as "A" to "Z" for 0 to 25 and in decimal above.
// None for an insert slot whose number would name the console, the
// instrument or beyond (253 and up).
std::optional<std::string> plugin_name(std::size_t slot, std::string_view name);

}  // namespace davud_ui::app::playback
