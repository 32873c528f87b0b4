/*
 * Turns a pitch number into a name spelled with sharps, where 60 is C3 and 0 is C-2.
 */
#include "davud/midi/names.h"

namespace davud_midi::names {

std::string note_name(std::uint8_t pitch) {
  static constexpr const char* kPitchClasses[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  return std::string(kPitchClasses[pitch % 12]) + std::to_string(pitch / 12 - 2);
}

}  // namespace davud_midi::names
