// Typed level and pan texts: any bytes give no value or a finite value in
// the control's range, and a parsed pan written back as its readout text
// reads again to the same whole percent.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "davud/ui/mix_window/typed_values.h"

// g++ reports float and double comparisons too, which this libFuzzer runtime
// does not take; they carry nothing it would use.
extern "C" void __sanitizer_cov_trace_cmpf(float, float) {}
extern "C" void __sanitizer_cov_trace_cmpd(double, double) {}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace sends = davud_ui::mix_window::sends;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto db = sends::parse_db(text)) {
    if (!std::isfinite(*db) || *db < -144.0F || *db > 12.0F) std::abort();
  }
  if (const auto pan = sends::parse_pan(text)) {
    if (!std::isfinite(*pan) || *pan < -1.0F || *pan > 1.0F) std::abort();
    const long percent = std::lround(*pan * 100.0F);
    const std::string back = percent == 0 ? "0" : percent < 0 ? "<" + std::to_string(-percent)
                                                               : std::to_string(percent) + ">";
    const auto again = sends::parse_pan(back);
    if (!again || std::lround(*again * 100.0F) != percent) std::abort();
  }
  return 0;
}
