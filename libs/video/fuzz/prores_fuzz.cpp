// libFuzzer entry: any bytes through the ProRes frame decoder, both in
// sequence and in parallel; the two must agree.

#include <cstdint>
#include <cstdlib>
#include <span>

#include "davud/video/prores/decode.h"

// g++ also traces floating-point comparisons, which clang's libFuzzer runtime
// has no hooks for: they are ignored.
extern "C" void __sanitizer_cov_trace_cmpf(float, float) {}
extern "C" void __sanitizer_cov_trace_cmpd(double, double) {}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace davud_video::prores;
  const std::span<const std::uint8_t> bytes(data, size);
  decode::DecodeOptions options;
  options.output_depth = std::uint8_t(8 + (size % 9));
  options.parallel = false;
  const auto sequential = decode::decode_frame_with(bytes, options);
  options.parallel = true;
  const auto parallel = decode::decode_frame_with(bytes, options);
  if (sequential.has_value() != parallel.has_value()) std::abort();
  if (sequential) {
    if (sequential->y != parallel->y || sequential->cb != parallel->cb || sequential->cr != parallel->cr ||
        sequential->alpha != parallel->alpha)
      std::abort();
  } else if (!(sequential.error() == parallel.error())) {
    std::abort();
  }
  return 0;
}
