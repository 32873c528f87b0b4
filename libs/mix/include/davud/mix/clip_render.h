#pragma once
// Turns an audio clip into samples: its contribution to one block, with the
// clip's gain, envelope and fades ramped in 32-frame steps, its source offset
// and its stretch factor. Allocates nothing.

#include <cstddef>
#include <cstdint>
#include <span>

namespace davud_model::session {
struct Session;
}
namespace davud_model::clip {
struct Clip;
}

namespace davud_mix::clips {

// Frames over which the clip gain is ramped linearly between two evaluations.
inline constexpr std::int64_t kGainChunk = 32;

// Adds the clip's part of [position, position + frames) into the buffers
// (their count is the output channel count). Non-audio clips, clips outside
// the block and clips whose source is not loaded add nothing.
void render_clip(const davud_model::session::Session& session, const davud_model::clip::Clip& clip,
                 std::int64_t position, std::size_t frames, std::span<const std::span<float>> buffers) noexcept;

}  // namespace davud_mix::clips
