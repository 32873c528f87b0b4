#pragma once
// A waveform overview built into blocks the caller provides (a mapped file,
// say) instead of memory of its own: the same blocks `Peaks::build` makes.

#include <optional>
#include <span>

#include "davud/audio-io/peaks.h"

namespace davud_audio_io::peaks {

// The overview of `samples` built into `blocks`, which holds exactly as many
// as `Peaks::level_sizes` gives in all (level 0 first): the levels point into
// it and `storage` is left for the caller to set to what keeps it alive.
// None when the size does not match.
std::optional<Peaks> build_into(std::span<const float> samples, std::span<Block> blocks);

}  // namespace davud_audio_io::peaks
