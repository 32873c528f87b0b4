#pragma once
// Planar audio as processors see it: one list of 32-bit float samples per
// channel, processed in place; key (side-chain) lists are only read.

#include <cstddef>
#include <span>

namespace davud_dsp {

using Channels = std::span<const std::span<float>>;
using KeyChannels = std::span<const std::span<const float>>;

// The frames that all of the first min(buffers, channels) lists hold, at most
// `frames`; `frames` when that range is empty.
std::size_t frames_in(Channels buffers, std::size_t channels, std::size_t frames);

}  // namespace davud_dsp
