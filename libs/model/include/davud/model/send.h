#pragma once
// One of a strip's ten sends: where it goes, its level, pan and mute,
// whether it taps the signal before the fader, and its surround panning.

#include <cstddef>
#include <optional>

#include "davud/json/codec.h"
#include "davud/model/route.h"
#include "davud/model/surround.h"

namespace davud_model::mixer {

inline constexpr std::size_t kSendSlots = 10;

struct SendSlot {
  Route target;             // the send commands point it at a bus
  float level_db = 0.0F;    // -144 to +12 after repair
  float pan = 0.0F;         // -1 to +1 after repair
  bool mute = false;
  bool pre_fader = false;
  // Without a panner of its own, follow the strip's surround panner.
  bool follow_main_pan = true;
  std::optional<SurroundPan> surround;  // takes precedence over follow_main_pan

  // Setters for writers: a value that is not finite is refused (false,
  // nothing changes); any other is limited to the field's range, so a saved
  // session never holds a level or pan it cannot read back.
  bool set_level_db(float db) noexcept;
  bool set_pan(float position) noexcept;

  // The strip's repair of a send: non-finite level to -144 dB and pan to 0,
  // both into range, the surround panner repaired.
  void sanitize() noexcept;

  friend bool operator==(const SendSlot&, const SendSlot&) = default;
};

}  // namespace davud_model::mixer

// All seven keys, always ("surround" null when none). Reading requires
// "target", "level_db", "pan", "mute" and "pre_fader"; "follow_main_pan"
// defaults to true. A level or pan that is not finite is written as the value
// the repair would give it (-144 dB, centre).
template <>
struct davud_json::Codec<davud_model::mixer::SendSlot> {
  static void write(Writer& out, const davud_model::mixer::SendSlot& value);
  static Result<davud_model::mixer::SendSlot> read(Reader& in);
};
