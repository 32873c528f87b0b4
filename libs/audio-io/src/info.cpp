/*
 * Rounds a bit depth up to the narrowest integer kind that holds it: 12 gives Int16, while 0 and
 * 33 give Other.
 */
#include "davud/audio-io/info.h"

namespace davud_audio_io {

SampleKind sample_kind_for_bits(std::uint64_t bits) {
  if (bits == 0 || bits > 32) return SampleKind::Other;
  if (bits <= 8) return SampleKind::Int8;
  if (bits <= 16) return SampleKind::Int16;
  if (bits <= 24) return SampleKind::Int24;
  return SampleKind::Int32;
}

}  // namespace davud_audio_io
