// Fuzz entry for the movie demuxer: whatever the bytes, open fails cleanly or
// gives a file whose every sample read stays inside the bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "davud/media/isobmff/demux.h"
#include "davud/media/source.h"

extern "C" void __sanitizer_cov_trace_cmpf(float, float) {}
extern "C" void __sanitizer_cov_trace_cmpd(double, double) {}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const davud_media::source::MemorySource source(std::vector<std::uint8_t>(data, data + size));
  auto file = davud_media::isobmff::demux::open(source);
  if (!file) return 0;
  for (std::size_t t = 0; t < file->tracks.size(); ++t) {
    const auto& track = file->tracks[t];
    if (track.presentation_order.size() != track.samples.size()) std::abort();
    const std::size_t reads = std::min<std::size_t>(track.samples.size(), 64);
    for (std::size_t s = 0; s < reads; ++s) {
      auto bytes = file->read_sample(source, t, s);
      if (bytes && bytes->size() != track.samples[s].size) std::abort();
    }
  }
  return 0;
}
