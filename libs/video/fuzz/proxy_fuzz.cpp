// Fuzz entry for the light-copy reader: whatever the bytes, opening fails
// cleanly or every table entry lies inside the pictures, and reading each
// picture fails cleanly or gives width × height × 4 bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "davud/media/source.h"
#include "davud/video/proxy.h"

extern "C" void __sanitizer_cov_trace_cmpf(float, float) {}
extern "C" void __sanitizer_cov_trace_cmpd(double, double) {}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto source = std::make_shared<const davud_media::source::MemorySource>(std::vector<std::uint8_t>(data, data + size));
  auto proxy = davud_video::proxy::Proxy::open_source(source, "fuzz.kpxy");
  if (!proxy) return 0;
  for (const auto& [offset, length] : proxy->table()) {
    if (length != 0 && (offset < 8 || offset + length > size)) std::abort();
  }
  const std::uint64_t reads = std::min<std::uint64_t>(proxy->count(), 16);
  for (std::uint64_t n = 0; n < reads; ++n) {
    auto frame = proxy->frame(n);
    if (frame && frame->rgba.size() != std::size_t{frame->width} * frame->height * 4) std::abort();
  }
  return 0;
}
