#pragma once
// The processor slot a processor window shows: the insert as the current
// session holds it, the owning track and the slot's place. Passed by value to
// the header, the faces, the parameter cells, the curve views and the writes.

#include <cstdint>

#include "davud/model/ids.h"
#include "davud/model/insert.h"
#include "davud/ui/panels/floating.h"

namespace davud_ui::panels::plugins {

struct PluginSlotRef {
  const davud_model::mixer::Insert* insert = nullptr;  // borrowed from the frame's session
  davud_model::TrackId track;
  std::uint64_t slot = 0;  // insert position; kInstrumentSlot, kCurveEqSlot beyond the inserts
  bool instrument = false;

  bool curve_eq() const noexcept { return !instrument && slot == kCurveEqSlot; }
  // The slot number automation and the player use: the instrument is the all-ones slot.
  std::uint64_t automation_slot() const noexcept { return instrument ? kInstrumentSlot : slot; }
};

}  // namespace davud_ui::panels::plugins
