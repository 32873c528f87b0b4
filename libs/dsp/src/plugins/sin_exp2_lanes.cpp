#include "sin_exp2_lanes.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "../exp2_table.h"
#include "davud/dsp/libm_lanes.h"
#include "sin_exp2_lanes_ops.h"

namespace davud_dsp::plugins::sin_exp2_lanes {
namespace {

namespace fused {
using namespace sin_exp2_lanes_ops;
using namespace sin_exp2_lanes_ops::fused;
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#include "sin_exp2_lanes.inc"

#pragma GCC pop_options
}  // namespace fused

namespace plain {
using namespace sin_exp2_lanes_ops;
using namespace sin_exp2_lanes_ops::plain;
#include "sin_exp2_lanes.inc"

}  // namespace plain

}  // namespace

// The C library picks its builds of sinf and exp2f by the rule it uses for
// logf and powf; one answer serves every lane family.
bool fused_build() { return libm_lanes::fused(); }

void sin_block(const float* x, float* out, std::size_t n, Build build) {
  if (build == Build::fused) {
    fused::lanes_block<fused::sin_lanes_total>(x, out, n);
  } else {
    plain::lanes_block<plain::sin_lanes_total>(x, out, n);
  }
}

void exp2_block(const float* x, float* out, std::size_t n, Build build) {
  if (build == Build::fused) {
    fused::lanes_block<fused::exp2_lanes_total>(x, out, n);
  } else {
    plain::lanes_block<plain::exp2_lanes_total>(x, out, n);
  }
}

void sin_block(const float* x, float* out, std::size_t n) { sin_block(x, out, n, fused_build() ? Build::fused : Build::plain); }

void exp2_block(const float* x, float* out, std::size_t n) { exp2_block(x, out, n, fused_build() ? Build::fused : Build::plain); }

}  // namespace davud_dsp::plugins::sin_exp2_lanes
