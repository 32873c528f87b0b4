#pragma once
// The C library's single-precision 2^x data, which its exp2f and the 2^x
// step of its powf share and which the lanes replaying them must use to the
// last bit: 2^(i/32) as double bits with i << 47 taken off (adding k << 47
// for k = 32 q + i then gives 2^(k/32)), the shift that leaves k in the low
// bits of x + shift, and the cubic for 2^r with |r| <= 1/64.

#include <cstdint>

namespace davud_dsp::exp2_table {

inline constexpr std::uint32_t kTableBits = 5;
inline constexpr std::uint64_t kTableSize = std::uint64_t{1} << kTableBits;

inline constexpr std::uint64_t kTable[kTableSize] = {
    0x3ff0000000000000, 0x3fefd9b0d3158574, 0x3fefb5586cf9890f, 0x3fef9301d0125b51, 0x3fef72b83c7d517b, 0x3fef54873168b9aa,
    0x3fef387a6e756238, 0x3fef1e9df51fdee1, 0x3fef06fe0a31b715, 0x3feef1a7373aa9cb, 0x3feedea64c123422, 0x3feece086061892d,
    0x3feebfdad5362a27, 0x3feeb42b569d4f82, 0x3feeab07dd485429, 0x3feea47eb03a5585, 0x3feea09e667f3bcd, 0x3fee9f75e8ec5f74,
    0x3feea11473eb0187, 0x3feea589994cce13, 0x3feeace5422aa0db, 0x3feeb737b0cdc5e5, 0x3feec49182a3f090, 0x3feed503b23e255d,
    0x3feee89f995ad3ad, 0x3feeff76f2fb5e47, 0x3fef199bdd85529c, 0x3fef3720dcef9069, 0x3fef5818dcfba487, 0x3fef7c97337b9b5f,
    0x3fefa4afa2a490da, 0x3fefd0765b6e4540,
};

inline constexpr double kShift = 0x1.8p+52 / kTableSize;

// 2^r ~= 1 + kPoly[2] r + kPoly[1] r^2 + kPoly[0] r^3.
inline constexpr double kPoly[3] = {0x1.c6af84b912394p-5, 0x1.ebfce50fac4f3p-3, 0x1.62e42ff0c52d6p-1};

}  // namespace davud_dsp::exp2_table
