#pragma once
// The tape machine's playback filters after the saturator (de-emphasis, DC
// blocker, head bump, bump dip, roll-off). With AVX2 they run as a
// wavefront: each channel's five filters sit in the lanes of one vector and
// each filter runs one sample behind the one before it, so that one vector
// step advances all five; the baseline build runs them one after another
// with the channels in lanes. Every lane does Biquad::process's or
// DcBlocker::process's operations in their order, so the samples come out
// bit for bit as the filters give them one after another.

#include <cstddef>

#include "davud/dsp/plugins/tape.h"
#include "davud/dsp/plugins/tape_saturation.h"

namespace davud_dsp::plugins::tape::chain {

// Filters samples[c][0, count) in place through channels[c]'s playback
// filters (their states carried on), for up to two channels at once; the
// DC blocker has the coefficient dc_coefficient.
void run(saturation::Path path, Channel* const* channels, float* const* samples, std::size_t channel_count, std::size_t count,
         float dc_coefficient);

}  // namespace davud_dsp::plugins::tape::chain
