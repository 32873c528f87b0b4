// Fuzz entry for the probe child's output: whatever a plug-in prints, the
// reader yields only well-formed descriptors and never crashes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "davud/vst3_host/registry.h"

extern "C" void __sanitizer_cov_trace_cmpf(float, float) {}
extern "C" void __sanitizer_cov_trace_cmpd(double, double) {}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view output(reinterpret_cast<const char*>(data), size);
  const auto list = davud_vst3_host::registry::parse_probe_output(output, "/fuzz.vst3");
  for (const auto& d : list) {
    if (d.class_id.size() != 32 || d.id != "vst3:" + d.class_id) std::abort();
    for (const auto& sub : d.sub_categories) {
      if (sub.empty() || sub.find('|') != std::string::npos) std::abort();
    }
    // A written line reads back as the same descriptor.
    const auto again = davud_vst3_host::registry::parse_probe_line(davud_vst3_host::registry::probe_line(d), d.path);
    if (!again || again->id != d.id) std::abort();
  }
  return 0;
}
