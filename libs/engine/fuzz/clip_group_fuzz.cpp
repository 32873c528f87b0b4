// libFuzzer entry: any bytes as a clip group document. The reader must answer
// a document or an error, never crash, hang or touch memory it does not own;
// a document it reads must be written and read back unchanged.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "davud/engine/clip_group_file.h"

// g++ traces floating comparisons too; libFuzzer's runtime has no hooks for them.
extern "C" void __sanitizer_cov_trace_cmpf(float, float) {}
extern "C" void __sanitizer_cov_trace_cmpd(double, double) {}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto file = davud_engine::clip_group_file::parse(text);
  if (file) {
    const std::string written = davud_engine::clip_group_file::to_text(*file);
    const auto again = davud_engine::clip_group_file::parse(written);
    if (!again || davud_engine::clip_group_file::to_text(*again) != written) __builtin_trap();
  }
  return 0;
}
