// Fuzz entry for the stored state of a hosted VST3 processor: the reader
// either refuses a blob or gives halves that lie inside it and write back to
// the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "davud/vst3_host/state_blob.h"

extern "C" void __sanitizer_cov_trace_cmpf(float, float) {}
extern "C" void __sanitizer_cov_trace_cmpd(double, double) {}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> blob(data, size);
  const auto parts = davud_vst3_host::read_blob(blob);
  if (!parts) return 0;
  const auto inside = [&](std::span<const std::uint8_t> part) {
    return part.empty() || (part.data() >= blob.data() && part.data() + part.size() <= blob.data() + blob.size());
  };
  if (!inside(parts->component) || !inside(parts->controller)) std::abort();
  if (parts->has_controller_part) {
    const auto written = davud_vst3_host::write_blob(parts->component, parts->controller);
    if (!written || written->size() != size || std::memcmp(written->data(), data, size) != 0) std::abort();
  } else if (parts->component.size() != size) {
    std::abort();
  }
  return 0;
}
