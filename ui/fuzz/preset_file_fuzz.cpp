// Any bytes that read as a user preset file must be written and read back
// to the same settings, and written again to the same text.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "davud/ui/plugins/preset_file.h"

// g++ emits float and double comparison hooks that clang's libFuzzer runtime
// does not define; they carry no coverage worth having.
extern "C" void __sanitizer_cov_trace_cmpf(float, float) {}
extern "C" void __sanitizer_cov_trace_cmpd(double, double) {}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace bar = davud_ui::app::preset_bar;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto first = bar::read_preset_text(text);
  if (!first) return 0;
  const std::string written = bar::preset_text(*first);
  const auto second = bar::read_preset_text(written);
  if (!second || *second != *first) std::abort();
  if (bar::preset_text(*second) != written) std::abort();
  return 0;
}
