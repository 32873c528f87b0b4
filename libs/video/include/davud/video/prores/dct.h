#pragma once
// The 8x8 inverse transform of the ProRes decoder, in single precision with
// a fixed evaluation order so that every build rounds alike.

#include <span>

namespace davud_video::prores::dct {

// Transforms one block of coefficients (index 8 v + u) in place into
// samples (line v, column u).
void idct8x8(std::span<float, 64> block);

}  // namespace davud_video::prores::dct
