#pragma once
// The tape machine's filters for up to four channels at once, one channel
// per lane of a vector: each lane does Biquad::process's and the DC
// blocker's operations in their order, so every channel's samples come out
// bit for bit as filtered alone.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <xmmintrin.h>

#include "davud/dsp/biquad.h"
#include "davud/dsp/util.h"

namespace davud_dsp::plugins::tape::lanes {

inline constexpr std::size_t kTapeLanes = 4;

using TapeQuad = float __attribute__((vector_size(16)));
using TapeQuadMask = std::int32_t __attribute__((vector_size(16)));

inline TapeQuad quad_magnitude(TapeQuad x) {
  using Bits = std::uint32_t __attribute__((vector_size(16)));
  Bits bits;
  std::memcpy(&bits, &x, sizeof bits);
  bits &= 0x7fffffffu;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

inline TapeQuadMask quad_finite(TapeQuad x) { return quad_magnitude(x) <= 3.4028235e38f; }

// flush() of every lane.
inline TapeQuad quad_flush(TapeQuad state) {
  const TapeQuad magnitude = quad_magnitude(state);
  return (magnitude > kFlushLevel && magnitude <= 3.4028235e38f) ? state : TapeQuad{};
}

// Whether a mask is set in every lane.
inline bool all_lanes(TapeQuadMask mask) {
  TapeQuad bits;
  std::memcpy(&bits, &mask, sizeof bits);
  return _mm_movemask_ps(bits) == 0xf;
}

// The lanes' copies of one biquad per channel. `spare` has every lane set
// that holds no channel: its values are of no account.
struct QuadBiquad {
  TapeQuad b0{}, b1{}, b2{}, a1{}, a2{}, s1{}, s2{};
  TapeQuadMask spare{};

  void load(const Biquad& filter, std::size_t lane) {
    const Coeffs& c = filter.coeffs();
    b0[lane] = c.b0, b1[lane] = c.b1, b2[lane] = c.b2, a1[lane] = c.a1, a2[lane] = c.a2;
    s1[lane] = filter.s1(), s2[lane] = filter.s2();
  }
  void save(Biquad& filter, std::size_t lane) const { filter.set_state(s1[lane], s2[lane]); }

  // Biquad::process: a non-finite output clears the lane's state and gives
  // 0, a state at or below the flush level becomes 0. Nearly always every
  // value is in range, and then a branch (which the processor predicts)
  // takes the values as they are, off the recursion's chain of latencies.
  TapeQuad step(TapeQuad x) {
    const TapeQuad y = b0 * x + s1;
    const TapeQuad raw1 = s2 + b1 * x - a1 * y;
    const TapeQuad raw2 = b2 * x - a2 * y;
    const TapeQuad m1 = quad_magnitude(raw1), m2 = quad_magnitude(raw2);
    const TapeQuadMask in_range = quad_finite(y) & (m1 > kFlushLevel) & (m1 <= 3.4028235e38f) & (m2 > kFlushLevel) & (m2 <= 3.4028235e38f);
    if (all_lanes(in_range | spare)) [[likely]] {
      s1 = raw1;
      s2 = raw2;
      return y;
    }
    const TapeQuadMask finite = quad_finite(y);
    const TapeQuad next1 = quad_flush(raw1);
    const TapeQuad next2 = quad_flush(raw2);
    s1 = finite ? next1 : TapeQuad{};
    s2 = finite ? next2 : TapeQuad{};
    return finite ? y : TapeQuad{};
  }
};

// DcBlocker::process in every lane, with QuadBiquad's branch for values in
// range.
struct QuadDcBlocker {
  TapeQuad r{}, x1{}, y1{};
  TapeQuadMask spare{};

  TapeQuad step(TapeQuad x) {
    x = quad_finite(x) ? x : TapeQuad{};
    TapeQuad y = r * y1 + (x - x1);
    x1 = x;
    const TapeQuad magnitude = quad_magnitude(y);
    const TapeQuadMask in_range = (magnitude <= 3.4028235e38f) & (magnitude > kFlushLevel);
    if (!all_lanes(in_range | spare)) [[unlikely]] y = in_range ? y : TapeQuad{};
    y1 = y;
    return y;
  }
};

}  // namespace davud_dsp::plugins::tape::lanes
