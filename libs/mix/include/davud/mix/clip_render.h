#pragma once
// Turns an audio clip into samples: its contribution to one block, with the
// clip's gain, envelope and fades ramped in 32-frame steps, its source offset
// and its stretch factor. Allocates nothing.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "davud/audio-io/buffer.h"
#include "davud/audio-io/float_wav_index.h"

namespace davud_model::session {
struct Session;
}
namespace davud_model::clip {
struct Clip;
}
namespace davud_model::source {
class Residency;
}

namespace davud_mix::clips {

// Frames over which the clip gain is ramped linearly between two evaluations.
inline constexpr std::int64_t kGainChunk = 32;

// Adds the clip's part of [position, position + frames) into the buffers
// (their count is the output channel count). Non-audio clips, clips outside
// the block and clips whose source is not loaded add nothing.
void render_clip(const davud_model::session::Session& session, const davud_model::clip::Clip& clip,
                 std::int64_t position, std::size_t frames, std::span<const std::span<float>> buffers) noexcept;

// What a clip's read takes from the session and the clip whatever the
// block: its source's samples, its stretch and its level between the fades.
// It holds as long as the session and the clip stay as they are.
struct ClipRead {
  davud_audio_io::ChannelSpans source;  // planar audio; empty: interleaved audio or nothing to read
  // Interleaved audio: its frames, every channel's sample side by side
  // (no channels where the audio is planar or there is nothing to read).
  davud_audio_io::float_wav_index::Interleaved woven;
  double stretch = 1.0;   // the clip's, or 1 where it is not a positive number
  bool straight = true;   // read without stretching
  float level = 0.0F;     // the gain between the fades of a clip without an envelope
  // What of a mapped source is resident; null: the audio is in memory.
  const davud_model::source::Residency* residency = nullptr;
};
ClipRead read_of(const davud_model::session::Session& session, const davud_model::clip::Clip& clip) noexcept;

// The source frames [first, last) an audio clip reads for the timeline
// frames [from, to), interpolation neighbours included; first == last when
// it reads none there.
struct SourceFrames {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
};
SourceFrames source_frames_of(const davud_model::clip::Clip& clip, std::int64_t from, std::int64_t to) noexcept;
// Whether every source frame the clip reads for the block was made resident
// (always, for audio in memory). Makes no system call.
bool resident(const ClipRead& read, const davud_model::clip::Clip& clip, std::int64_t position,
              std::size_t frames) noexcept;

// The same as the render above, from the clip's read worked out before.
void render_clip(const ClipRead& read, const davud_model::clip::Clip& clip, std::int64_t position, std::size_t frames,
                 std::span<const std::span<float>> buffers) noexcept;
// The same, adding only the block's frames [first, last) (offsets into the
// block): over the whole block it is the render above, to the bit.
void render_clip_within(const ClipRead& read, const davud_model::clip::Clip& clip, std::int64_t position,
                        std::size_t frames, std::int64_t first, std::int64_t last,
                        std::span<const std::span<float>> buffers) noexcept;
// Where a stereo clip plays a stereo block alone over every frame at its
// steady level, from inside its source: overwrites the block with what the
// render adds onto silence, to the bit, and returns true. Otherwise writes
// nothing and returns false.
bool store_clip(const ClipRead& read, const davud_model::clip::Clip& clip, std::int64_t position, std::size_t frames,
                std::span<const std::span<float>> buffers) noexcept;

// What store_clip takes from a clip and its read whatever the block, found
// once: a strip that plays the same clip block after block stores from it
// without going back to the clip. It holds as long as the clip and its read
// do.
struct SteadyRead {
  bool usable = false;  // false: no block of the clip can be stored
  std::int64_t start = 0;
  std::int64_t length = 0;
  std::int64_t offset = 0;    // the source frame of the clip's first
  std::int64_t fade_in = 0;   // frames, at least 0
  std::int64_t fade_out = 0;  // frames, from 0 to `length`
  float level = 0.0F;
  const float* left = nullptr;
  const float* right = nullptr;
  std::int64_t source_frames = 0;  // of each side
  std::size_t stride = 1;  // floats from one frame's sample to the next: 2 where the sides are interleaved
  const davud_model::source::Residency* residency = nullptr;  // as in ClipRead
};
SteadyRead steady_read_of(const ClipRead& read, const davud_model::clip::Clip& clip) noexcept;
// store_clip from the clip's steady read.
bool store_steady(const SteadyRead& steady, std::int64_t position, std::size_t frames,
                  std::span<const std::span<float>> buffers) noexcept;
// Whether store_steady's reads for the block were made resident, as `resident` above.
bool resident(const SteadyRead& steady, std::int64_t position, std::size_t frames) noexcept;
// Asks the processor to start bringing into its cache the source samples
// that store_steady would read for this block, without waiting for them:
// asked a block ahead, they arrive while the strip's processors and the
// other strips run, instead of holding up the next block's store. Reads and
// writes nothing.
void prefetch_steady(const SteadyRead& steady, std::int64_t position, std::size_t frames) noexcept;

}  // namespace davud_mix::clips
