#pragma once
// Display names of MIDI note numbers.

#include <cstdint>
#include <string>

namespace davud_midi::names {

// Sharps only, middle C (60) is "C3": 0 is "C-2", 127 is "G8".
std::string note_name(std::uint8_t pitch);

}  // namespace davud_midi::names
