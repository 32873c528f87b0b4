#pragma once
// Sample peaks of planar audio, ignoring samples that are not finite. Both
// run on the audio thread for the meters: one pass, no allocation.

#include <span>
#include <vector>

namespace davud_dsp::offline {

// The largest absolute value among the finite samples; 0 for an empty slice
// or one without a finite sample.
float channel_peak(std::span<const float> samples) noexcept;

// The largest channel_peak over all channels; 0 for no channels.
float peak(std::span<const std::vector<float>> channels) noexcept;

}  // namespace davud_dsp::offline
