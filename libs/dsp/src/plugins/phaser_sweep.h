#pragma once
// The phaser's all-pass coefficients for a chunk of frames, four frames at
// a time: the sweep's sine, its exponential swing around the centre, the
// corner's limits, and (tan(pi f / rate) - 1) / (tan(pi f / rate) + 1),
// each to the bit as the frame-by-frame rule with the C library's sinf and
// exp2f gives it.

#include <cstddef>

#include "sin_exp2_lanes.h"

namespace davud_dsp::plugins::modulation::phaser_sweep {

struct Sweep {
  const float* phase;   // the LFO phase of each frame, in [0, 1)
  const float* depth;   // 0 .. 1
  const float* centre;  // Hz
  bool quarter_ahead;   // odd channels run a quarter turn ahead
  float top;            // the highest corner, Hz
  float pi_over_rate;
};

void coefficients(const Sweep& sweep, float* out, std::size_t count);
// The same in a chosen build of the lanes (see sin_exp2_lanes.h).
void coefficients(const Sweep& sweep, float* out, std::size_t count, sin_exp2_lanes::Build build);

}  // namespace davud_dsp::plugins::modulation::phaser_sweep
