/*
 * Renders the stretch where two clips overlap into one buffer of summed, faded audio and keeps the
 * results for reuse. mixed checks that the pair can be mixed, looks it up in the MixCache, and on
 * a miss adds both clips into a zeroed buffer and inserts the outcome. The cache guards its
 * entries and byte total with one lock, which is not held during the mixing itself. A null result
 * means that there is no mix for this pair.
 */
#include "davud/ui/edit_window/crossmix.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace davud_ui::edit_window::crossmix {

namespace {

using davud_model::clip::Clip;
using davud_model::source::SharedAudio;

// Adds one clip's share of the overlap to every mixed channel.
void add_clip(std::vector<std::vector<float>>& channels, const Clip& clip, const davud_model::source::SourceAudio& audio,
              std::int64_t s0, std::int64_t n) {
  const std::size_t source_channels = audio.channel_count();
  if (source_channels == 0) return;
  const std::int64_t offset = davud_model::clip::source_offset(clip.content);
  std::vector<float> gains(static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) {
    // Gains are asked for at positions counted from the clip's start and worked out once, since
    // every channel uses the same ones.
    gains[static_cast<std::size_t>(i)] = clip.gain_at_with_fades(s0 + i - clip.start, clip.fade_in, clip.fade_out);
  }
  for (std::size_t j = 0; j < channels.size(); ++j) {
    // Channels past the source's last repeat that last one, so a mono source feeds both sides of a
    // stereo mix.
    const davud_audio_io::ChannelView input = audio.view(std::min(j, source_channels - 1));
    const auto size = static_cast<std::int64_t>(input.size());
    // Position in the source of the overlap's first sample: with a source offset of 50, a clip
    // starting at 0 and an overlap at 900, reading begins at 950. Positions outside the source add
    // nothing.
    const std::int64_t base = offset + s0 - clip.start;
    auto& out = channels[j];
    for (std::int64_t i = 0; i < n; ++i) {
      const std::int64_t at = base + i;
      if (at < 0 || at >= size) continue;
      out[static_cast<std::size_t>(i)] += input[static_cast<std::size_t>(at)] * gains[static_cast<std::size_t>(i)];
    }
  }
}

// add_clip reads one source sample per timeline sample, so a stretched clip or one without an
// audio source cannot go through it.
bool mixable(const Clip& clip) {
  return std::abs(clip.stretch - 1.0) < 1e-9 && clip.audio_source().has_value();
}

}  // namespace

std::size_t audio_bytes(const davud_model::source::SourceAudio& audio) {
  std::size_t bytes = 0;
  for (std::size_t c = 0; c < audio.channel_count(); ++c) bytes += audio.view(c).size() * sizeof(float);
  for (const auto& peaks : audio.peaks()) {
    for (const auto& level : peaks.levels) bytes += level.size() * sizeof(davud_audio_io::peaks::Block);
  }
  return bytes;
}

davud_model::source::SharedAudio MixCache::find(const davud_model::clip::Clip& outgoing,
                                                const davud_model::clip::Clip& incoming,
                                                const davud_model::source::SharedAudio& outgoing_audio,
                                                const davud_model::source::SharedAudio& incoming_audio,
                                                std::uint64_t overlap) const {
  const std::lock_guard guard(lock_);
  for (const Kept& kept : entries_) {
    if (kept.overlap != overlap) continue;
    // Audio is matched by identity, not content. The entries hold it weakly, so a cached mix does
    // not keep its sources alive.
    if (kept.outgoing_audio.lock() != outgoing_audio || kept.incoming_audio.lock() != incoming_audio) continue;
    // The clips are compared as a whole, so a clip that no longer compares equal to the kept one
    // misses the cache.
    if (kept.outgoing == outgoing && kept.incoming == incoming) return kept.mix;
  }
  return nullptr;
}

void MixCache::insert(Kept kept) {
  kept.bytes = kept.mix ? audio_bytes(*kept.mix) : 0;
  const std::lock_guard guard(lock_);
  std::erase_if(entries_, [](const Kept& entry) {
    return entry.outgoing_audio.expired() || entry.incoming_audio.expired();
  });
  bytes_ = 0;
  for (const Kept& entry : entries_) bytes_ += entry.bytes;
  std::size_t drop = 0;
  std::size_t kept_bytes = bytes_;
  // Drops from the front, where the oldest entries are, until count and bytes leave room. With a
  // limit of 100 bytes and entries of 40, 30 and 20, a new one of 35 drops the 40 and leaves 85. A
  // mix larger than the limit empties the list and is still kept.
  while (drop < entries_.size() &&
         (entries_.size() - drop >= kMaxEntries || kept_bytes + kept.bytes > max_bytes_)) {
    kept_bytes -= entries_[drop].bytes;
    ++drop;
  }
  entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(drop));
  bytes_ = kept_bytes + kept.bytes;
  entries_.push_back(std::move(kept));
}

std::size_t MixCache::size() const {
  const std::lock_guard guard(lock_);
  return entries_.size();
}

std::size_t MixCache::bytes() const {
  const std::lock_guard guard(lock_);
  return bytes_;
}

MixCache& shared_cache() {
  static MixCache cache;
  return cache;
}

davud_model::source::SharedAudio mixed(const davud_model::session::Session& session,
                                       const davud_model::track::Track& track,
                                       const davud_model::clip::Clip& outgoing,
                                       const davud_model::clip::Clip& incoming, MixCache& cache) {
  const std::int64_t s0 = incoming.start;
  // An incoming clip may end inside the outgoing one, so the earlier end counts: clips at 0 to
  // 1000 and 900 to 2000 give 100 samples from 900.
  const std::int64_t s1 = std::min(outgoing.end(), incoming.end());
  const std::int64_t n = s1 - s0;
  if (n <= 0 || !(outgoing.start < incoming.start) || n > kMaxOverlap) return nullptr;
  if (!mixable(outgoing) || !mixable(incoming)) return nullptr;
  const auto outgoing_audio = session.pool.get(*outgoing.audio_source());
  const auto incoming_audio = session.pool.get(*incoming.audio_source());
  if (!outgoing_audio || !incoming_audio) return nullptr;

  if (auto kept = cache.find(outgoing, incoming, outgoing_audio, incoming_audio, static_cast<std::uint64_t>(n))) {
    return kept;
  }

  const std::size_t channel_count = std::min<std::size_t>(track.channels(), kMaxChannels);
  davud_audio_io::AudioBuffer buffer;
  buffer.sample_rate = session.sample_rate.hz;
  // The channels start at zero because add_clip adds to what is there.
  buffer.channels.assign(channel_count, std::vector<float>(static_cast<std::size_t>(n), 0.0F));
  add_clip(buffer.channels, outgoing, *outgoing_audio, s0, n);
  add_clip(buffer.channels, incoming, *incoming_audio, s0, n);
  auto mix = std::make_shared<const davud_model::source::SourceAudio>(std::move(buffer));

  cache.insert(Kept{outgoing, incoming, outgoing_audio, incoming_audio, mix, static_cast<std::uint64_t>(n), 0});
  return mix;
}

}  // namespace davud_ui::edit_window::crossmix
