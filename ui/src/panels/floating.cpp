/*
 * Builds the cascade offset, titles and key of a plugin window from its track and slot, where two
 * slot values stand for the instrument and the curve EQ, and the others count inserts from zero.
 */
#include "davud/ui/panels/floating.h"

#include <algorithm>

namespace davud_ui::panels {

float cascade_offset(std::uint64_t slot) {
  if (slot == kInstrumentSlot) return 0.0F;
  // Slot 3 gives 66; slot 12 and anything above it give 264.
  return 22.0F * static_cast<float>(std::min<std::uint64_t>(slot, 12));
}

std::string short_title(std::string_view track_name, std::uint64_t slot) {
  std::string out(track_name);
  if (slot == kInstrumentSlot) return out + " · instrument";
  if (slot == kCurveEqSlot) return out + " · curve EQ";
  // Slots start at 0 but are shown from 1, so slot 0 reads "insert 1".
  return out + " · insert " + std::to_string(slot + 1);
}

std::string full_title(std::string_view track_name, std::uint64_t slot, std::string_view processor) {
  return short_title(track_name, slot) + " · " + std::string(processor);
}

std::string window_key(std::uint64_t track, std::uint64_t slot) {
  return "plugin-" + std::to_string(track) + "-" + std::to_string(slot);
}

bool hosted(std::string_view processor_id) {
  return processor_id.starts_with("clap:") || processor_id.starts_with("vst3:") || processor_id.starts_with("au:");
}

}  // namespace davud_ui::panels
