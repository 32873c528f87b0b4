#include "davud/dsp/libm_lanes.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include <immintrin.h>

#include "exp2_table.h"

#if __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#define DAVUD_LIBM_LANES_GLIBC_FEATURES 1
#endif

// The C library's single-precision logf, log10f and powf as glibc builds
// them from 2.28 on (this platform ships 2.36; a later log10f that rounds
// correctly would differ, which the lanes' tests would show), whose tables
// and polynomials follow: logf and powf reduce the
// argument by a 16-entry table of 1/c and log(c), evaluate a short
// polynomial in double and round once; log10f scales logf of the mantissa
// in float; powf's 2^x uses a 32-entry table of 2^(i/32). The library
// builds them twice and picks the fused multiply-add build on processors
// with FMA and AVX2, so results differ by machine; both builds are here.

namespace davud_dsp::libm_lanes {

namespace {

struct LogEntry {
  double invc, logc;
};

constexpr std::uint32_t kLogOffset = 0x3f330000u;
constexpr std::uint32_t kLogTableBits = 4;
constexpr std::uint32_t kLogTableSize = 1u << kLogTableBits;

constexpr LogEntry kLogTable[kLogTableSize] = {
    {0x1.661ec79f8f3bep+0, -0x1.57bf7808caadep-2}, {0x1.571ed4aaf883dp+0, -0x1.2bef0a7c06ddbp-2},
    {0x1.49539f0f010bp+0, -0x1.01eae7f513a67p-2},  {0x1.3c995b0b80385p+0, -0x1.b31d8a68224e9p-3},
    {0x1.30d190c8864a5p+0, -0x1.6574f0ac07758p-3}, {0x1.25e227b0b8eap+0, -0x1.1aa2bc79c81p-3},
    {0x1.1bb4a4a1a343fp+0, -0x1.a4e76ce8c0e5ep-4}, {0x1.12358f08ae5bap+0, -0x1.1973c5a611cccp-4},
    {0x1.0953f419900a7p+0, -0x1.252f438e10c1ep-5}, {0x1p+0, 0x0p+0},
    {0x1.e608cfd9a47acp-1, 0x1.aa5aa5df25984p-5},  {0x1.ca4b31f026aap-1, 0x1.c5e53aa362eb4p-4},
    {0x1.b2036576afce6p-1, 0x1.526e57720db08p-3},  {0x1.9c2d163a1aa2dp-1, 0x1.bc2860d22477p-3},
    {0x1.886e6037841edp-1, 0x1.1058bc8a07ee1p-2},  {0x1.767dcf5534862p-1, 0x1.4043057b6ee09p-2},
};
constexpr double kLn2 = 0x1.62e42fefa39efp-1;
constexpr double kLogPoly[3] = {-0x1.00ea348b88334p-2, 0x1.5575b0be00b6ap-2, -0x1.ffffef20a4123p-2};

constexpr float kInvLn10 = 4.3429449201e-01f;       // 0x3ede5bd9
constexpr float kLog10Of2High = 3.0102920532e-01f;  // 0x3e9a2080
constexpr float kLog10Of2Low = 7.9034151668e-07f;   // 0x355427db

// The power's own log2 table entry for 10 (= 2^3 * 1.25) and its polynomial.
constexpr LogEntry kPowLog2Entry = {0x1.9c2d163a1aa2dp-1, 0x1.40645f0c6651cp-2};
constexpr double kPowLog2Poly[5] = {0x1.27616c9496e0bp-2, -0x1.71969a075c67ap-2, 0x1.ec70a6ca7baddp-2,
                                    -0x1.7154748bef6c8p-1, 0x1.71547652ab82bp0};

// powf's 2^x step uses the data of the library's exp2f.
constexpr std::uint32_t kExp2TableBits = exp2_table::kTableBits;
constexpr std::uint64_t kExp2TableSize = exp2_table::kTableSize;
constexpr const auto& kExp2Table = exp2_table::kTable;
constexpr double kExp2Shift = exp2_table::kShift;
constexpr const auto& kExp2Poly = exp2_table::kPoly;
// The top 16 bits (after the sign) of 126.0: at or over it |y log2 x| >= 126.
constexpr std::uint64_t kExp2LargeTop = 0x405f800000000000ull >> 47;

}  // namespace

namespace plain_build {
namespace {

inline double mul_add1(double a, double b, double c) { return a * b + c; }

template <class V>
inline V mul_add(V a, V b, V c) {
  return a * b + c;
}

#include "libm_lanes_body.inc"

}  // namespace
}  // namespace plain_build

#pragma GCC push_options
#pragma GCC target("avx2,fma")
namespace fused_build {
namespace {

inline double mul_add1(double a, double b, double c) { return std::fma(a, b, c); }

template <class V>
inline V mul_add(V a, V b, V c) {
  __m256d r = _mm256_fmadd_pd(reinterpret_cast<__m256d&>(a), reinterpret_cast<__m256d&>(b), reinterpret_cast<__m256d&>(c));
  V v;
  std::memcpy(&v, &r, sizeof v);
  return v;
}

#include "libm_lanes_body.inc"

}  // namespace
}  // namespace fused_build
#pragma GCC pop_options

namespace {

bool library_picks_fused() noexcept {
#ifdef DAVUD_LIBM_LANES_GLIBC_FEATURES
  // The library's own view of the processor, the one its choice reads.
  return CPU_FEATURE_ACTIVE(FMA) && CPU_FEATURE_ACTIVE(AVX2);
#else
  return __builtin_cpu_supports("fma") && __builtin_cpu_supports("avx2");
#endif
}

}  // namespace

// Asked once: the library makes its choice when the process starts, and the
// lanes' callers ask on every block.
bool fused() noexcept {
  static const bool picks_fused = library_picks_fused();
  return picks_fused;
}

void log10_each_plain(const float* x, float* out, std::size_t count) noexcept { plain_build::log10_each(x, out, count); }
void exp10_each_plain(const float* y, float* out, std::size_t count) noexcept { plain_build::exp10_each(y, out, count); }
void log10_each_fused(const float* x, float* out, std::size_t count) noexcept { fused_build::log10_each(x, out, count); }
void exp10_each_fused(const float* y, float* out, std::size_t count) noexcept { fused_build::exp10_each(y, out, count); }

void log10_each(const float* x, float* out, std::size_t count) noexcept {
  if (fused()) {
    fused_build::log10_each(x, out, count);
  } else {
    plain_build::log10_each(x, out, count);
  }
}

void exp10_each(const float* y, float* out, std::size_t count) noexcept {
  if (fused()) {
    fused_build::exp10_each(y, out, count);
  } else {
    plain_build::exp10_each(y, out, count);
  }
}

}  // namespace davud_dsp::libm_lanes
