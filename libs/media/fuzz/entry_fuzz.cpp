// Fuzz entry for sample entries: the first byte picks the handler and the
// QuickTime flag, the next four the entry code, the rest is the entry body.
// Every configuration record that parses must write back (avcC) unchanged
// when read again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "davud/media/isobmff/codec.h"

extern "C" void __sanitizer_cov_trace_cmpf(float, float) {}
extern "C" void __sanitizer_cov_trace_cmpd(double, double) {}

namespace entry_fuzz {
using davud_media::isobmff::bytes::FourCc;
constexpr FourCc handlers[] = {"vide", "soun", "tmcd", "text"};
}  // namespace entry_fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace cd = davud_media::isobmff::codec;
  if (size < 5) return 0;
  const entry_fuzz::FourCc handler = entry_fuzz::handlers[data[0] & 3];
  const bool quicktime = (data[0] & 4) != 0;
  const entry_fuzz::FourCc code(std::array<std::uint8_t, 4>{data[1], data[2], data[3], data[4]});
  const std::span<const std::uint8_t> body(data + 5, size - 5);
  auto entry = cd::parse_sample_entry(code, body, handler, quicktime);
  if (entry) {
    if (const auto* avc = std::get_if<cd::AvcConfig>(&entry->codec)) {
      const auto bytes = avc->to_bytes();
      auto again = cd::AvcConfig::parse(bytes);
      if (!again || again->to_bytes() != bytes) std::abort();
    }
  }
  cd::parse_esds(body);
  cd::parse_asc(body);
  cd::HevcConfig::parse(body);
  cd::ApvConfig::parse(body);
  cd::FlacConfig::parse(body);
  return 0;
}
