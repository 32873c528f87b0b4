// Stand-in ProRes decoder: it refuses every frame. The real decoder replaces
// this file behind the same interface.

#include "davud/video/prores/decode.h"

namespace davud_video::prores::decode {

std::expected<Frame, Error> decode_frame_with(std::span<const std::uint8_t>, const DecodeOptions& options) {
  if (options.output_depth && (*options.output_depth < 8 || *options.output_depth > 16)) {
    return std::unexpected(Error::invalid("output depth outside 8 to 16"));
  }
  return std::unexpected(Error::unsupported("ProRes decoding is not built in"));
}

}  // namespace davud_video::prores::decode
