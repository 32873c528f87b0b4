// libFuzzer entry: any bytes as a track preset's text. The reader must answer
// a preset or an error, never crash, hang or touch memory it does not own.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "davud/engine/cmd/track/presets.h"

// g++ traces floating comparisons too; libFuzzer's runtime has no hooks for them.
extern "C" void __sanitizer_cov_trace_cmpf(float, float) {}
extern "C" void __sanitizer_cov_trace_cmpd(double, double) {}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto preset = davud_engine::cmd::track::parse_preset("fuzz.json", text);
  if (preset) {
    // A decoded strip is repaired: exactly ten insert and ten send slots.
    if (preset->mixer.inserts.size() != 10 || preset->mixer.sends.size() != 10) __builtin_trap();
  }
  return 0;
}
