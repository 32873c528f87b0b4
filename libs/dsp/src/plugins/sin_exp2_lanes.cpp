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

using Lanes = float __attribute__((vector_size(16)));

// Four values a call; the last few padded with zeros.
template <Lanes (*kLanes)(Lanes)>
void block(const float* x, float* out, std::size_t n) {
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    Lanes v;
    std::memcpy(&v, x + i, sizeof v);
    v = kLanes(v);
    std::memcpy(out + i, &v, sizeof v);
  }
  if (i < n) {
    Lanes v{};
    std::memcpy(&v, x + i, (n - i) * sizeof(float));
    v = kLanes(v);
    std::memcpy(out + i, &v, (n - i) * sizeof(float));
  }
}

}  // namespace

// The C library picks its builds of sinf and exp2f by the rule it uses for
// logf and powf; one answer serves every lane family.
bool fused_build() { return libm_lanes::fused(); }

void sin_block(const float* x, float* out, std::size_t n, Build build) {
  if (build == Build::fused) {
    block<fused::sin_lanes_total>(x, out, n);
  } else {
    block<plain::sin_lanes_total>(x, out, n);
  }
}

void exp2_block(const float* x, float* out, std::size_t n, Build build) {
  if (build == Build::fused) {
    block<fused::exp2_lanes_total>(x, out, n);
  } else {
    block<plain::exp2_lanes_total>(x, out, n);
  }
}

void sin_block(const float* x, float* out, std::size_t n) { sin_block(x, out, n, fused_build() ? Build::fused : Build::plain); }

void exp2_block(const float* x, float* out, std::size_t n) { exp2_block(x, out, n, fused_build() ? Build::fused : Build::plain); }

}  // namespace davud_dsp::plugins::sin_exp2_lanes
