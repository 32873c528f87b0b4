#pragma once
// The 8x8 inverse transform of the ProRes decoder, in single precision with
// a fixed evaluation order so that every build rounds alike.

#include <cstddef>
#include <cstdint>
#include <span>

namespace davud_video::prores::dct {

// Transforms one block of coefficients (index 8 v + u) in place into
// samples (line v, column u).
void idct8x8(std::span<float, 64> block);

// From transform output to samples: × scale, then + offset, each rounded
// to single precision, truncated toward zero and held within [low, high]
// (whole numbers), NaN as low.
struct SampleScale {
  float scale = 1.0f;
  float offset = 0.0f;
  float low = 0.0f;
  float high = 0.0f;
};

// idct8x8 of `block`, left unchanged, and its samples by `scale` straight
// into 8 lines of 8 at `out`, `stride` samples apart: the samples the
// transform in place and a conversion of each of its values give.
void idct8x8_into(std::span<const float, 64> block, const SampleScale& scale, std::uint16_t* out,
                  std::size_t stride);
// The same into bytes, for scales whose samples fit one.
void idct8x8_into(std::span<const float, 64> block, const SampleScale& scale, std::uint8_t* out,
                  std::size_t stride);

}  // namespace davud_video::prores::dct
