#pragma once
// The overlap-add renderer of the time warp: Hann-windowed grains of the
// source laid out evenly in the output, each taken from the source position
// (to a fraction of a sample) that best continues the grain before it.
// Decisions are taken once on a mono guide; every channel is then rendered
// with the same grains so the channels stay in phase with each other.

#include <cstdint>
#include <span>
#include <vector>

#include "davud/dsp/warp/knot.h"

namespace davud_dsp::warp {

// One grain: `len` samples read from `source` + `frac` (positions before 0
// read as silence), written from output position `target` on.
struct Frame {
  std::int64_t source = 0;
  std::int64_t target = 0;
  std::uint64_t len = 0;
  float frac = 0.0F;  // [0, 1)
  friend bool operator==(const Frame&, const Frame&) = default;
};

// A splice whose two grains match badly; its loudness dip is made up for
// when the sum is normalised.
struct Seam {
  std::int64_t target = 0;   // output position where the later grain starts
  std::int64_t hop = 0;      // output distance from the earlier grain's start
  std::int64_t overlap = 0;  // samples the two grains share
  float correlation = 0.0F;  // -1 .. 1
  friend bool operator==(const Seam&, const Seam&) = default;
};

// One request to the similarity search.
struct Probe {
  bool tail = false;  // also compare with the segment's final grain
  std::int64_t tail_offset = 0;
  std::int64_t tail_source = 0;
  std::int64_t centre = 0;   // nominal source position
  std::int64_t natural = 0;  // position that continues the previous grain
  std::int64_t lower = 0;    // allowed range of the refined position
  std::int64_t upper = 0;
  std::int64_t len = 0;  // samples compared
};

struct Match {
  std::int64_t position = 0;
  float frac = 0.0F;
  float correlation = 0.0F;
  bool peak = false;  // a local maximum of the score was found
};

// The grains and seams of one time-warp call, in segment order.
struct OverlapAddPlan {
  std::vector<Frame> frames;
  std::vector<Seam> seams;
};

// Σxy / sqrt((Σx² + 1e-12)(Σy² + 1e-12)) over `len` guide samples from `x`
// and from `y`; samples outside the guide count as 0; 0 when len <= 0.
double normalised_correlation(std::span<const float> guide, std::int64_t x, std::int64_t y, std::int64_t len);

// The source position in [lo, hi] whose samples best continue `probe.natural`,
// refined to a fraction of a sample. Requires lo <= hi.
Match best_within(std::span<const float> guide, const Probe& probe, float previous_frac, std::int64_t lo,
                  std::int64_t hi);

// Appends the grains and seams of the stretched segment a..b (both lengths
// positive). `grain` and `radius` are the rate-dependent target grain length
// and largest search radius.
void plan_segment(std::span<const float> guide, Knot a, Knot b, std::int64_t grain, std::int64_t radius,
                  OverlapAddPlan& plan);

// Renders the plan from the source channels: one vector per channel of
// exactly `out_len` samples, normalised by the summed window weight.
std::vector<std::vector<float>> render_plan(const OverlapAddPlan& plan, std::span<const std::vector<float>> channels,
                                            std::uint64_t out_len);

}  // namespace davud_dsp::warp
