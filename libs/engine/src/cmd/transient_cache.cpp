/*
 * Remembers the transient positions found by earlier analyses, so that a request with an equal key
 * can be answered from the list. insert drops the oldest records first to stay within kCapacity,
 * and find leaves the order alone, so a lookup does not extend a record's life.
 */
#include "davud/engine/cmd/transient_cache.h"

#include <algorithm>

namespace davud_engine::cmd::tab {

bool AnalysisKey::matches(const AnalysisKey& other) const {
  const auto same_audio = [](const std::weak_ptr<const davud_model::source::SourceAudio>& a,
                             const std::weak_ptr<const davud_model::source::SourceAudio>& b) {
    // Compares ownership instead of pointers, so it also works for expired sources.
    return !a.owner_before(b) && !b.owner_before(a);
  };
  // The four-iterator std::equal also rejects lists of different length.
  return track == other.track && start == other.start && end == other.end && sample_rate == other.sample_rate &&
         clips == other.clips && effect_values == other.effect_values &&
         std::equal(audio.begin(), audio.end(), other.audio.begin(), other.audio.end(), same_audio);
}

std::optional<std::vector<std::int64_t>> TransientCache::find(const AnalysisKey& key) const {
  for (const auto& record : records_) {
    if (record.key.matches(key)) return record.transients;
  }
  return std::nullopt;
}

void TransientCache::insert(AnalysisKey key, std::vector<std::int64_t> transients) {
  while (records_.size() >= kCapacity) records_.pop_front();
  records_.push_back({std::move(key), std::move(transients)});
  ++analyses_;
}

}  // namespace davud_engine::cmd::tab
