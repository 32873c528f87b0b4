// libFuzzer entry: any bytes as the recording.json of an autosave folder. The
// reader must answer a recording or an error, never crash, hang or touch
// memory it does not own; what it reads must write back and read the same.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "davud/engine/io/record.h"

// g++ traces floating comparisons too; libFuzzer's runtime has no hooks for them.
extern "C" void __sanitizer_cov_trace_cmpf(float, float) {}
extern "C" void __sanitizer_cov_trace_cmpd(double, double) {}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using davud_engine::io::record::Recording;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto recording = Recording::from_json(text);
  if (recording) {
    const auto again = Recording::from_json(recording->to_json());
    if (!again || !(*again == *recording)) __builtin_trap();
  }
  return 0;
}
