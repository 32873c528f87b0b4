#pragma once
// The transients Tab found in windows of a track's audio, kept so that
// stepping back and forth over the same audio analyses each window once.
//
// A record answers only a search whose key matches in every part: the clips
// under the window, their clip-effect values, the very decoded audio they
// play and the sample rate. Anything changed makes a new key; old records
// leave only by eviction, oldest first.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "davud/model/clip.h"
#include "davud/model/ids.h"

namespace davud_model::source {
class SourceAudio;
}

namespace davud_engine::cmd::tab {

struct AnalysisKey {
  davud_model::TrackId track;
  std::int64_t start = 0;  // the analysis window, end excluded
  std::int64_t end = 0;
  std::uint32_t sample_rate = 0;
  std::vector<davud_model::clip::Clip> clips;  // the clips overlapping the window
  // Their decoded audio, compared by identity. A weak reference keeps the
  // identity of audio that has since been dropped from ever matching new audio
  // that happens to reuse its address.
  std::vector<std::weak_ptr<const davud_model::source::SourceAudio>> audio;
  std::vector<std::pair<std::string, double>> effect_values;  // "clip_fx.<id>." entries, clip by clip

  bool matches(const AnalysisKey& other) const;
};

class TransientCache {
 public:
  static constexpr std::size_t kCapacity = 64;

  // The transients recorded under an equal key; the record keeps its place.
  std::optional<std::vector<std::int64_t>> find(const AnalysisKey& key) const;
  // Appends a record, dropping the oldest when the cache is full.
  void insert(AnalysisKey key, std::vector<std::int64_t> transients);

  std::size_t size() const { return records_.size(); }
  // How many records were ever inserted (one per detection run).
  std::uint64_t analyses() const { return analyses_; }

 private:
  struct Record {
    AnalysisKey key;
    std::vector<std::int64_t> transients;
  };
  std::deque<Record> records_;
  std::uint64_t analyses_ = 0;
};

}  // namespace davud_engine::cmd::tab
