#pragma once
// Why the engine took a processor slot out of the signal path.

#include <cstdint>

namespace davud_mix {

enum class SlotFailure : std::uint8_t {
  None,
  InvalidOutput,  // a sample it left was not finite or too loud
  Threw,          // its processing call threw
};

}  // namespace davud_mix
