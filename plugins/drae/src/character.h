#pragma once
// The adaptive EQ's band constants, the five characters and the band
// interaction matrix that turns a wanted curve into peaking-filter gains.

#include <array>

namespace drae {

inline constexpr int band_count = 12;
using BandValues = std::array<float, band_count>;

inline constexpr std::array<double, band_count> band_hz{40, 63, 100, 160, 250, 400, 630, 1000, 1600, 2500, 4000, 6300};
inline constexpr std::array<double, band_count> base_target_db{-1, 0, 0, -3, -7, -11, -15, -19, -23, -28, -34, -41};
inline constexpr std::array<double, band_count> band_weight{0.6, 1, 1, 1, 1, 1, 1, 0.9, 0.7, 0.5, 0.3, 0.2};
inline constexpr std::array<double, band_count> base_boost_limit_db{6, 7, 7, 7, 7, 6, 6, 5, 4, 3, 2.5, 2};

struct CharacterProfile {
  std::array<double, band_count> offsets_db;
  double attack_ms;
  double fast_release_ms;
  double slow_release_ms;
  double ratio_offset;
  double drive;
  double bias;
  bool split;  // saturate only above the split frequency
  double high_pass_ratio;
};

inline constexpr int character_count = 5;

inline constexpr std::array<CharacterProfile, character_count> character_table{{
    {{3, 3, 1.5, -0.5, -2.5, -3, -2, -1.5, -1, -1, -1.5, -2}, 20, 70, 650, 0.0, 0.22, 0.25, false, 0.45},
    {{0.5, 1.5, 2.5, 2, 0, -1, -1.5, -2, -3, -4, -5, -6}, 26, 90, 800, -0.3, 0.3, 0.35, false, 0.5},
    {{1, 1.5, 0, -1, -2.5, -2, 0, 1.5, 2, 2.5, 2, 1}, 9, 55, 500, 0.4, 0.3, 0.1, true, 0.58},
    {{-1, 0, 0.5, 0, 0, 1.5, 3, 3.5, 2.5, 1, 0, -1.5}, 12, 60, 550, 0.8, 0.78, 0.2, true, 0.58},
    {{-2, 0, 2.5, 1.5, 0.5, 1, 2.5, 1, -1, -4, -8, -12}, 30, 110, 900, -0.2, 0.48, 0.45, false, 0.62},
}};

using BandMatrix = std::array<std::array<double, band_count>, band_count>;

// The inverse of the bands' interaction matrix (dB of response per dB of
// gain, peaks of Q 1.7 designed at 48 kHz); built once per process.
const BandMatrix& band_gain_matrix();

// Filter gains (dB, within -15..+15) whose combined response meets `curve` at the band centres.
BandValues solve_band_gains(const BandValues& curve);

}  // namespace drae
