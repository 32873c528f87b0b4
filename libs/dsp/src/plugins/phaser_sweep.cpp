#include "phaser_sweep.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

#include "block_math.h"
#include "sin_exp2_lanes.h"
#include "sin_exp2_lanes_ops.h"
#include "../exp2_table.h"
#include "modulation_detail.h"

namespace davud_dsp::plugins::modulation::phaser_sweep {
namespace {

namespace fused {
using namespace sin_exp2_lanes_ops;
using namespace sin_exp2_lanes_ops::fused;
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#include "sin_exp2_lanes.inc"
#include "phaser_sweep_body.inc"
#pragma GCC pop_options
}  // namespace fused

namespace plain {
using namespace sin_exp2_lanes_ops;
using namespace sin_exp2_lanes_ops::plain;
#include "sin_exp2_lanes.inc"
#include "phaser_sweep_body.inc"
}  // namespace plain

// Whether every frame keeps the sine below 120 and the exponent below 64 in
// size, inside the library's fast rules that the lanes follow (the phaser's
// own phases and depths always do).
bool within_lane_rules(const Sweep& sweep, std::size_t count) {
  int within = 1;
  for (std::size_t i = 0; i < count; ++i) {
    within &= static_cast<int>(sweep.phase[i] >= 0.0f) & static_cast<int>(sweep.phase[i] < 2.0f) &
              static_cast<int>(std::fabs(sweep.depth[i]) < 32.0f);
  }
  return within != 0;
}

// The rule frame by frame, with the library calls themselves.
void coefficients_by_frame(const Sweep& sweep, float* out, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const float p = sweep.quarter_ahead ? modulation::detail::offset_phase(sweep.phase[i], 0.25f) : sweep.phase[i];
    const float s = std::sin(modulation::detail::kTwoPi * p);
    float f = sweep.centre[i] * std::exp2(2.0f * sweep.depth[i] * s);
    f = std::isfinite(f) ? std::clamp(f, 20.0f, sweep.top) : 20.0f;
    const float t = block_math::tan_of(f * sweep.pi_over_rate);
    out[i] = (t - 1.0f) / (t + 1.0f);
  }
}

}  // namespace

void coefficients(const Sweep& sweep, float* out, std::size_t count, sin_exp2_lanes::Build build) {
  if (!within_lane_rules(sweep, count)) {
    coefficients_by_frame(sweep, out, count);
  } else if (build == sin_exp2_lanes::Build::fused) {
    fused::coefficients(sweep, out, count);
  } else {
    plain::coefficients(sweep, out, count);
  }
}

void coefficients(const Sweep& sweep, float* out, std::size_t count) {
  coefficients(sweep, out, count, sin_exp2_lanes::fused_build() ? sin_exp2_lanes::Build::fused : sin_exp2_lanes::Build::plain);
}

}  // namespace davud_dsp::plugins::modulation::phaser_sweep
