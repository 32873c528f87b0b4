#pragma once
// The audio heard in a crossfade overlap: the outgoing and incoming clips'
// sources, each with its gain and fades, summed, so that the overlap's
// waveform shows what plays. Mixes are kept in a small cache shared by the
// whole program, keyed by both clips as mixed and the very audio objects
// they read; its lock is never held while mixing.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "davud/model/clip.h"
#include "davud/model/session.h"
#include "davud/model/source.h"
#include "davud/model/track.h"

namespace davud_ui::edit_window::crossmix {

inline constexpr std::int64_t kMaxOverlap = 6'000'000;  // samples
inline constexpr std::size_t kMaxChannels = 8;
inline constexpr std::size_t kMaxEntries = 48;
// Besides the count, the mixes together stay within this many bytes: a
// fade drag makes one new mix per frame, and 48 of the largest would hold
// gigabytes. The largest single mix (6,000,000 samples x 8 channels) fits.
inline constexpr std::size_t kMaxBytes = std::size_t{256} << 20;

// One cached mix.
struct Kept {
  davud_model::clip::Clip outgoing;
  davud_model::clip::Clip incoming;
  std::weak_ptr<const davud_model::source::SourceAudio> outgoing_audio;
  std::weak_ptr<const davud_model::source::SourceAudio> incoming_audio;
  davud_model::source::SharedAudio mix;
  std::uint64_t overlap = 0;
  std::size_t bytes = 0;
};

// The memory a mix holds: its samples and its peak overview.
std::size_t audio_bytes(const davud_model::source::SourceAudio& audio);

class MixCache {
 public:
  explicit MixCache(std::size_t max_bytes = kMaxBytes) : max_bytes_(max_bytes) {}

  // The mix kept for exactly these clips over exactly these audio objects.
  davud_model::source::SharedAudio find(const davud_model::clip::Clip& outgoing,
                                        const davud_model::clip::Clip& incoming,
                                        const davud_model::source::SharedAudio& outgoing_audio,
                                        const davud_model::source::SharedAudio& incoming_audio,
                                        std::uint64_t overlap) const;
  // Drops entries whose audio is gone, then the oldest while 48 or more
  // remain or while the new mix would not fit in the byte budget; appends.
  void insert(Kept kept);

  std::size_t size() const;
  std::size_t bytes() const;

 private:
  std::size_t max_bytes_;
  mutable std::mutex lock_;
  std::vector<Kept> entries_;  // oldest first
  std::size_t bytes_ = 0;
};

// The cache of the running program.
MixCache& shared_cache();

// The overlap of the outgoing clip (with its previewed fades) into the
// incoming one, mixed on min(track channels, 8) channels; none when there
// is no overlap to mix (no overlap, the outgoing clip not starting first,
// longer than 6,000,000 samples, a stretched or non-audio clip, audio not
// loaded).
davud_model::source::SharedAudio mixed(const davud_model::session::Session& session,
                                       const davud_model::track::Track& track,
                                       const davud_model::clip::Clip& outgoing,
                                       const davud_model::clip::Clip& incoming, MixCache& cache);

}  // namespace davud_ui::edit_window::crossmix
