#pragma once
// Renders planar audio held in memory through a processor instance and
// writes the result back, aligned with the input: the processor's latency is
// removed and every channel keeps its length (a tail past the end of the
// longest channel is dropped). Runs on the caller's thread; the instance must
// not be in use elsewhere meanwhile.

#include <cstddef>
#include <span>
#include <vector>

#include "davud/dsp/plugin.h"

namespace davud_dsp::offline {

inline constexpr std::size_t kRenderBlock = 1024;
// Longest processor latency taken into account.
inline constexpr std::size_t kMaxRenderLatency = std::size_t{1} << 28;

// Prepares the processor (rate sanitised, blocks of kRenderBlock, one channel
// per list), resets it and renders the channels through it. Samples the
// processor leaves non-finite come back as 0.
void apply_plugin(std::span<std::vector<float>> channels, Plugin& processor, float sample_rate);

// The block loop of apply_plugin for a processor already prepared and reset:
// feeds n + latency frames (n: the longest channel) in blocks of at most
// kRenderBlock and keeps the output from `latency` on.
void render(std::span<std::vector<float>> channels, Plugin& processor, std::size_t latency);

}  // namespace davud_dsp::offline
