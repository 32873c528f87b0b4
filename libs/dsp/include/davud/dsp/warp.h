#pragma once
// The knot-based time warp: multichannel audio rendered so that its timing
// follows a piecewise-linear map of knots (source position -> output
// position), keeping its pitch. Between two knots the audio is stretched or
// compressed by overlap-add (or, for polyphonic material, a phase vocoder);
// attacks inside a stretched segment are moved as rigid blocks played at
// their own speed; segments of equal lengths are copied sample for sample.

#include <cstdint>
#include <span>
#include <vector>

#include "davud/dsp/warp/knot.h"

namespace davud_dsp::warp {

// Longest output of one call, in samples per channel.
inline constexpr std::int64_t kMaxWarpFrames = std::int64_t{1} << 28;

// The rate-dependent lengths of one call, in samples.
struct WarpLengths {
  std::int64_t grain = 0;      // target grain length; first protection length of the zones
  std::int64_t radius = 0;     // largest search radius of the overlap-add
  std::int64_t lead = 0;       // how far a zone starts before its transient
  std::int64_t merge_gap = 0;  // zones closer than this are merged
  friend bool operator==(const WarpLengths&, const WarpLengths&) = default;
};

// The rate the lengths follow: `sample_rate` when finite and at least 1000
// (at most 1,536,000), else 48000.
double working_rate(float sample_rate) noexcept;
WarpLengths warp_lengths(float sample_rate) noexcept;

// A protected stretch of one segment, played one-to-one and shifted whole.
struct Zone {
  std::uint64_t start = 0;
  std::uint64_t end = 0;     // exclusive
  std::int64_t offset = 0;   // output position minus source position
  bool anchored = false;     // tied to an end of the segment; never dropped
  friend bool operator==(const Zone&, const Zone&) = default;
};

// The knots that keep the transients (any order, duplicates allowed) of the
// stretched segment a..b one-to-one: start and end of every zone that
// survives, in order. Empty when no set of zones fits.
std::vector<Knot> kept_apart(Knot a, Knot b, std::span<const std::uint64_t> transients, const WarpLengths& lengths);

// The map the renderer walks: (0, 0), the usable knots (inside the source
// and the output, strictly increasing in both after a stable sort by source)
// with the zone knots of every stretched segment, then (source_len, out_len).
std::vector<Knot> whole_map(std::span<const Knot> knots, std::uint64_t source_len, std::uint64_t out_len,
                            std::span<const std::uint64_t> transients, const WarpLengths& lengths);

// One vector per channel of exactly min(out_len, 2^28) samples. `knots` and
// `transients` (source positions) may come in any order; `polyphonic` lets
// long stretched segments go through the phase vocoder. Never fails.
std::vector<std::vector<float>> time_warp_with(std::span<const std::vector<float>> channels,
                                               std::span<const Knot> knots, std::uint64_t out_len,
                                               std::span<const std::uint64_t> transients, float sample_rate,
                                               bool polyphonic);

std::vector<std::vector<float>> time_warp(std::span<const std::vector<float>> channels, std::span<const Knot> knots,
                                          std::uint64_t out_len, std::span<const std::uint64_t> transients,
                                          float sample_rate);

}  // namespace davud_dsp::warp
