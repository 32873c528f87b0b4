#pragma once
// The knot-based time warp: the whole input mapped onto a target length so
// that every knot's source offset lands on its target offset, the time in
// between following straight lines.
//
// This warp reads the input at a varying rate (as tape would), so pitch
// follows the local speed; the attack offsets and the polyphonic switch are
// accepted for the pitch-keeping methods and do not change this one's output.

#include <cstdint>
#include <span>
#include <vector>

namespace davud_dsp::warp {

struct Knot {
  std::int64_t source = 0;  // frames from the start of the input
  std::int64_t target = 0;  // frames from the start of the output
  friend bool operator==(const Knot&, const Knot&) = default;
};

inline constexpr std::int64_t kMaxWarpFrames = std::int64_t{1} << 28;

// Output channels of exactly target_length frames (limited to 0 .. 2^28).
// Knots outside the input or output, or out of order, are skipped.
std::vector<std::vector<float>> time_warp_with(std::span<const std::vector<float>> input, std::span<const Knot> knots,
                                               std::int64_t target_length, std::span<const std::int64_t> attacks,
                                               float sample_rate, bool polyphonic);

}  // namespace davud_dsp::warp
