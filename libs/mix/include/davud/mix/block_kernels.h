#pragma once
// The loops every strip runs over its block: weighted sums into a bus, a
// steady gain, the check for a broken sample, a channel's levels. Each is
// built twice, for the baseline processor and for one with AVX2, and the
// wider one is picked at run time; both do the same operations on every
// sample in the same order (no fused multiply-add), so they give the same
// bits.

#include <array>
#include <cstddef>
#include <cstdint>

namespace davud_mix::kernels {

// out[k] += in[k] * w for k < n.
void add_weighted(float* out, const float* in, float w, std::size_t n) noexcept;
// add_weighted(out_a, a, wa, n) and add_weighted(out_b, b, wb, n) in one
// pass: a stereo pair, each side into its own destination. The four spans
// of n samples lie apart (no two overlap), as the sides of two separate
// blocks do; so for store_weighted_each.
void add_weighted_each(float* out_a, const float* a, float wa, float* out_b, const float* b, float wb,
                       std::size_t n) noexcept;
// out_a[k] = a[k] * wa + 0 and out_b[k] = b[k] * wb + 0: what add_weighted_each
// leaves in zeroed outputs, to the bit (a product of -0 ends as +0 there too).
void store_weighted_each(float* out_a, const float* a, float wa, float* out_b, const float* b, float wb,
                         std::size_t n) noexcept;
// add_weighted_each and store_weighted_each of a stereo pair whose frames
// lie side by side (`frames[2k]` the left of frame k, `frames[2k + 1]` its
// right): the same products and sums, to the bit, taken apart in the pass.
void add_weighted_woven(float* out_a, float wa, float* out_b, float wb, const float* frames, std::size_t n) noexcept;
void store_weighted_woven(float* out_a, float wa, float* out_b, float wb, const float* frames, std::size_t n) noexcept;
// out[k] += a[k] * wa + b[k] * wb for k < n.
void add_weighted_pair(float* out, const float* a, const float* b, float wa, float wb, std::size_t n) noexcept;
// add_weighted_pair(left, a, b, wa_left, wb_left, n),
// add_weighted_pair(right, a, b, wa_right, wb_right, n) and
// add_weighted_each(send_a, a, sa, send_b, b, sb, n) in one pass over the
// pair: a stereo pair panned into both sides of a destination and sent,
// side to side, into a bus. The six spans lie apart.
void add_weighted_pair_both_and_each(float* left, float* right, const float* a, const float* b, float wa_left,
                                     float wb_left, float wa_right, float wb_right, float* send_a, float sa,
                                     float* send_b, float sb, std::size_t n) noexcept;
// out[k] += (g0 + step * (first + k) / span) * in[k] for k < n: a gain ramp,
// its position counted from `first`.
void add_ramped(float* out, const float* in, float g0, float step, float span, std::int32_t first,
                std::int32_t n) noexcept;
// x[k] *= float(start + delta * (k / span)) for k < n, in double: a fader's
// move over a block.
void scale_ramped(float* x, float start, float delta, double span, std::int32_t n) noexcept;
// x[k] *= float(start + delta * t[k]) for k < n, in double: the same move
// with the positions k / span taken from a table.
void scale_along(float* x, float start, float delta, const double* t, std::size_t n) noexcept;
// scale_ramped and scale_along on two channels at once (a and b apart):
// each gain is worked out once for both, with the same bits.
void scale_ramped_pair(float* a, float* b, float start, float delta, double span, std::int32_t n) noexcept;
void scale_along_pair(float* a, float* b, float start, float delta, const double* t, std::size_t n) noexcept;
// x[k] *= g for k < n.
void scale(float* x, float g, std::size_t n) noexcept;
// True when |x[k]| < limit for every k < n (a NaN never is).
bool all_below(const float* x, std::size_t n, float limit) noexcept;
// all_below(a, n, limit) && all_below(b, n, limit), read in one pass.
bool all_below_pair(const float* a, const float* b, std::size_t n, float limit) noexcept;

struct PeakCheck {
  float peak = 0.0F;   // the largest finite |x[k]|, 0 when there is none
  bool below = true;   // what all_below answers for the same samples
};
// The peak of a channel and its failure check, read in one pass.
PeakCheck peak_and_check(const float* x, std::size_t n, float limit) noexcept;

// The sum of x[k]^2 for k < n, each square in double, the sum in a fixed
// order of lanes (not sample order): the same bits for the same samples
// from every caller and on every build.
double energy(const float* x, std::size_t n) noexcept;

struct ChannelLevels {
  float peak = 0.0F;    // what peak_and_check gives
  bool below = true;    // what all_below gives
  double energy = 0.0;  // what energy gives
};
// A channel's peak, failure check and energy, read in one pass.
ChannelLevels levels(const float* x, std::size_t n, float limit) noexcept;
// levels(a, n, limit) and levels(b, n, limit), the same bits, in one pass
// over a stereo pair.
std::array<ChannelLevels, 2> levels_pair(const float* a, const float* b, std::size_t n, float limit) noexcept;

struct ScaledPairRead {
  bool input_below = true;              // all_below_pair of the samples before the gain
  std::array<ChannelLevels, 2> output;  // levels_pair of the samples after it
};
// scale_along_pair(a, b, start, delta, t, n), reading the pair as it goes:
// the check of the samples it was given and the levels of those it leaves,
// the same bits as the three passes one after another. Without `energies`
// the output's energies are left out (0).
// Both builds of the pass give the same bits: the widest the processor
// runs, or the AVX2 (else baseline) one.
enum class PassBuild { kWidest, kNarrow };
ScaledPairRead scale_along_pair_read(float* a, float* b, float start, float delta, const double* t, std::size_t n,
                                     float limit, bool energies, PassBuild build = PassBuild::kWidest) noexcept;
// The same for a steady gain: x[k] *= gain on both sides, as `scale` does,
// read as scale_along_pair_read reads (no positions taken).
ScaledPairRead scale_pair_read(float* a, float* b, float gain, std::size_t n, float limit, bool energies,
                               PassBuild build = PassBuild::kWidest) noexcept;

}  // namespace davud_mix::kernels
