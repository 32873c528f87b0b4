#pragma once
// Peak level of one channel, ignoring samples that are not finite.

#include <span>

namespace davud_dsp::offline {

// The largest absolute value among the finite samples; 0 for an empty slice.
float channel_peak(std::span<const float> samples) noexcept;

}  // namespace davud_dsp::offline
