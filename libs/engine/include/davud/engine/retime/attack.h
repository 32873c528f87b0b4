#pragma once
// Attacks (note onsets) of a source's decoded audio, analysed in blocks of
// 8 seconds (with a quarter second of context on each side) and kept in one
// process-wide cache, so that repeated edits of a clip analyse nothing again.

#include <cstdint>
#include <memory>
#include <vector>

#include "davud/model/clip.h"
#include "davud/model/session.h"
#include "davud/model/source.h"

namespace davud_engine::retime {

// One cached analysis. Entries match by the identity of the audio object;
// an entry whose audio has been freed is dead.
struct Block {
  std::weak_ptr<const davud_model::source::SourceAudio> decoded;
  std::shared_ptr<const std::vector<std::int64_t>> onsets;  // source frames, ascending
  std::uint64_t index = 0;                                  // covers [index * B, (index + 1) * B)
  std::uint32_t rate = 0;
};

inline constexpr std::size_t kMaxCachedBlocks = 512;

// Every attack at a frame f with max(0, from) <= f < min(to, frame count), ascending.
std::vector<std::int64_t> attacks(const davud_model::source::SharedAudio& audio, std::uint32_t sample_rate,
                                  std::int64_t from, std::int64_t to);

// The attacks of the clip's unstretched audio that it plays within the
// timeline range [from, to), as timeline positions.
std::vector<std::int64_t> clip_attacks(const davud_model::session::Session& session,
                                       const davud_model::clip::Clip& clip, std::int64_t from, std::int64_t to);

// How many blocks have been analysed in this process (the cache's misses).
std::uint64_t attack_analyses() noexcept;

}  // namespace davud_engine::retime
