#include "libm_lanes.h"
#include "libm_lanes_ops.h"


#include <cmath>
#include <cstdint>
#include <cstring>

namespace davud_dsp::plugins::libm_lanes {
namespace {

namespace fused {
using namespace libm_lanes_ops;
using namespace libm_lanes_ops::fused;
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#include "libm_lanes.inc"

#pragma GCC pop_options
}  // namespace fused

namespace plain {
using namespace libm_lanes_ops;
using namespace libm_lanes_ops::plain;
#include "libm_lanes.inc"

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

bool fused_build() {
  // The C library's own rule for choosing its build of these functions. The
  // answer is read from the processor model libgcc records at start-up: no
  // lock and no first-call initialisation on an audio thread.
  return __builtin_cpu_supports("fma") && __builtin_cpu_supports("avx2");
}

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

}  // namespace davud_dsp::plugins::libm_lanes
