// Clip level to volume automation and back.

#include "davud/engine/cmd/mix/clip_level.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/model/automation.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/time/saturating.h"

namespace davud_engine::cmd::mix {

// keys_ holds the running maximum of the offsets, so the binary search in db() gets a sorted
// sequence even when an envelope steps back. Offsets 0, 100, 50, 200 give the keys 0, 100, 100,
// 200, one key per point.
EnvLookup::EnvLookup(std::vector<davud_model::clip::GainPoint> env) : env_(std::move(env)) {
  keys_.reserve(env_.size());
  for (const auto& [offset, gain] : env_) keys_.push_back(keys_.empty() ? offset : std::max(keys_.back(), offset));
}

// Gain in dB at a clip offset: a straight line between the two neighbouring points, the first gain
// held before the envelope and the last one after it. With points (0, 0 dB) and (100, -10 dB),
// offset 25 gives 25 / 100 * -10 + 0 = -2.5 dB. An empty envelope changes nothing, hence 0 dB.
float EnvLookup::db(std::int64_t offset) const noexcept {
  if (env_.empty()) return 0.0F;
  const auto i = static_cast<std::size_t>(std::lower_bound(keys_.begin(), keys_.end(), offset) - keys_.begin());
  if (i >= env_.size()) return env_.back().second;
  const auto [o1, g1] = env_[i];
  if (i == 0) return g1;
  const auto [o0, g0] = env_[i - 1];
  if (!(o0 < o1)) return g1;
  const auto along = static_cast<float>(offset - o0);
  const auto span = static_cast<float>(o1 - o0);
  return along / span * (g1 - g0) + g0;
}

namespace {

using davud_model::automation::AutoParam;
using davud_model::automation::AutomationLane;
using Point = std::pair<std::int64_t, float>;

// The track's volume before the command: the lane copy's value, else the fader.
struct Volume {
  std::optional<AutomationLane> lane;
  float fader = 0.0F;
  float at(std::int64_t x) const noexcept { return lane ? lane->value_at(x, fader) : fader; }
};

// The lane is copied, not pointed to, so the readings stay those from before the command while the
// track's own lane is rewritten.
Volume volume_of(const davud_model::track::Track& track) {
  Volume out;
  out.fader = track.mixer.volume_db;
  if (const auto* lane = track.lane(AutoParam::volume())) out.lane = *lane;
  return out;
}

// Both spans are half-open: a clip that ends at 100 does not overlap a range that starts at 100.
bool overlaps(const davud_model::clip::Clip& clip, const davud_time::Range& range) {
  return clip.start < range.end && range.start < clip.end();
}

// The inside of an envelope edit: the clip's envelope over [i, j) takes the volume
// there, measured against the fader.
void bake_volume_into_clip(davud_model::clip::Clip& clip, const Volume& vol, std::int64_t c, std::int64_t d) {
  // c and d are session positions inside the clip with c < d; i and j are the same edges as clip
  // offsets. For a clip at 1000 with c = 1200 and d = 1500, i is 200 and j is 500.
  const std::int64_t start = clip.start;
  const std::int64_t i = c - start;
  const std::int64_t j = d - start;
  const bool ends_inside = d < clip.end();
  // The old points stay readable in `old` while the clip's envelope is rebuilt from nothing.
  std::vector<davud_model::clip::GainPoint> old = std::move(clip.gain_env);
  clip.gain_env.clear();
  const EnvLookup e(old);
  std::vector<davud_model::clip::GainPoint> env;
  for (const auto& point : old) {
    // Points at i - 1 and at j are left out because both edges are written anew below. When the
    // edit reaches the clip's end, nothing after j is kept.
    if (point.first < i - 1 || (ends_inside && point.first > j)) env.push_back(point);
  }
  // Pins the old level one sample before the edit. Without it the envelope would ramp towards the
  // new level all the way from the previous point.
  if (i > 0) env.emplace_back(i - 1, e.db(i - 1));
  // Only the difference from the fader goes into the clip, as the fader still applies afterwards.
  // Envelope 0 dB, volume -6 dB and fader -2 dB store -4 dB, and -4 on top of -2 is -6 again.
  env.emplace_back(i, e.db(i) + vol.at(c) - vol.fader);
  if (vol.lane) {
    for (const auto& point : vol.lane->points) {
      // Each bend of the volume inside the edit becomes an envelope point, or the straight lines
      // between envelope points would cut across it.
      if (c < point.at && point.at < d) {
        env.emplace_back(point.at - start, e.db(point.at - start) + vol.at(point.at) - vol.fader);
      }
    }
  }
  for (const auto& point : old) {
    if (i < point.first && point.first < j) {
      env.emplace_back(point.first, e.db(point.first) + vol.at(start + point.first) - vol.fader);
    }
  }
  // Skipped for an edit of one sample, where d - 1 is c and already has its point.
  if (c < d - 1) env.emplace_back(d - start - 1, e.db(d - start - 1) + vol.at(d - 1) - vol.fader);
  // The old envelope takes over again at j, one sample after the last baked point.
  if (ends_inside) env.emplace_back(j, e.db(j));
  // The sort has to be stable: points sharing an offset stay in the order they were added, and the
  // merge below depends on that order.
  std::stable_sort(env.begin(), env.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // Of the points sharing an offset the last one stands.
  std::vector<davud_model::clip::GainPoint> merged;
  for (const auto& point : env) {
    if (!merged.empty() && merged.back().first == point.first) {
      merged.back() = point;
    } else {
      merged.push_back(point);
    }
  }
  clip.gain_env = std::move(merged);
}

}  // namespace

// Clips that touch the range are converted whole, including the parts that stick out of it,
// because gain_db and the envelope are reset for the entire clip.
CommandResult clip_level_to_vol(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view id = "automation.clip_level_to_volume";
  auto tracks = tracks_required(engine, id, params);
  if (!tracks) return std::unexpected(std::move(tracks.error()));
  const auto range = range_param(engine, id, params);
  if (!range) return std::unexpected(range.error());

  auto& session = engine.session_mut();
  for (const auto track : *tracks) {
    const auto index = session.track_index(track);
    if (!index) continue;
    auto& owner = session.tracks.mut(*index);
    const Volume vol = volume_of(owner);
    // Guards hold the old volume just outside each clip, inner points the new volume within it.
    // They are collected first and written after the clip loop.
    std::vector<Point> guards;
    std::vector<Point> inner;
    if (owner.active() != nullptr) {
      auto& clips = owner.clipsets[owner.active_clipset].clips;
      for (std::size_t k = 0; k < clips.size(); ++k) {
        if (!overlaps(clips[k], *range)) continue;
        auto& clip = clips.mut(k);
        const std::int64_t start = clip.start;
        const std::int64_t end = clip.end();
        if (start > 0) guards.emplace_back(start - 1, vol.at(start - 1));
        guards.emplace_back(end, vol.at(end));
        // The first and last sample of the clip always get a point, so envelope points outside the
        // clip can be dropped below: env.db() already counts them in at these two ends.
        std::vector<std::int64_t> positions{start, end - 1};
        for (const auto& [offset, gain] : clip.gain_env) {
          const std::int64_t x = davud_time::sat_add(start, offset);
          if (start < x && x < end - 1) positions.push_back(x);
        }
        if (vol.lane) {
          for (const auto& point : vol.lane->points) {
            if (start < point.at && point.at < end - 1) positions.push_back(point.at);
          }
        }
        const EnvLookup env(clip.gain_env);
        // The three levels add up in dB: volume -3, clip gain 2 and envelope -1 give a lane value
        // of -2. The clip's own gain is cleared only after this sum is taken.
        for (const std::int64_t x : positions) inner.emplace_back(x, vol.at(x) + clip.gain_db + env.db(x - start));
        clip.gain_db = 0.0F;
        clip.gain_env.clear();
      }
    }
    auto& lane = owner.lane_mut(AutoParam::volume());
    // Guards go first so that inner values come last where clips adjoin. If one clip ends at 100
    // and the next starts there, the first one's guard and the second one's opening value share
    // position 100.
    for (const auto& [x, value] : guards) lane.set_point(x, value);
    for (const auto& [x, value] : inner) lane.set_point(x, value);
  }
  return nlohmann::ordered_json::object();
}

CommandResult vol_to_clip_level(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view id = "automation.volume_to_clip_level";
  auto tracks = tracks_required(engine, id, params);
  if (!tracks) return std::unexpected(std::move(tracks.error()));
  const auto range = range_param(engine, id, params);
  if (!range) return std::unexpected(range.error());
  const std::int64_t rs = range->start;
  const std::int64_t re = range->end;

  auto& session = engine.session_mut();
  for (const auto track : *tracks) {
    const auto index = session.track_index(track);
    if (!index) continue;
    const auto* existing = session.tracks[*index].lane(AutoParam::volume());
    // Without volume points there is nothing to move into the clips. This check also ensures that
    // vol.lane holds a value where it is dereferenced below.
    if (existing == nullptr || existing->points.empty()) continue;
    auto& owner = session.tracks.mut(*index);
    const Volume vol = volume_of(owner);
    bool clips_inside = true;
    if (owner.active() != nullptr) {
      auto& clips = owner.clipsets[owner.active_clipset].clips;
      for (std::size_t k = 0; k < clips.size(); ++k) {
        const auto& seen = clips[k];
        // One clip reaching outside the range is enough to clear the flag, even a clip that lies
        // wholly elsewhere on the track.
        if (seen.start < rs || seen.end() > re) clips_inside = false;
        const std::int64_t c = std::max(rs, seen.start);
        const std::int64_t d = std::min(seen.end(), re);
        if (seen.start < re && rs < seen.end() && c < d) bake_volume_into_clip(clips.mut(k), vol, c, d);
      }
    }
    const bool points_inside = std::all_of(vol.lane->points.begin(), vol.lane->points.end(),
                                           [&](const auto& p) { return rs <= p.at && p.at < re; });
    auto& lane = owner.lane_mut(AutoParam::volume());
    // With no clip and no volume point outside the range, no level beyond it has to be held, so
    // the lane is cleared without writing edge points.
    if (clips_inside && points_inside) {
      lane.clear_range(rs, re);
      continue;
    }
    // Both outer levels come from the copy in vol. The saturating subtraction keeps rs - 1 from
    // wrapping at the lowest position.
    const float before = vol.at(davud_time::sat_sub(rs, 1));
    const float after = vol.at(re);
    lane.clear_range(rs, re);
    // Up to four points put the lane at the fader inside the range and at its old level outside.
    // For the range 1000 to 2000 they sit at 999, 1000, 1999 and 2000, so each change takes one
    // sample. A range starting at 0 has no point before it, and a range of one sample needs a
    // single fader point.
    if (rs > 0) lane.set_point(rs - 1, before);
    lane.set_point(rs, vol.fader);
    if (rs < re - 1) lane.set_point(re - 1, vol.fader);
    lane.set_point(re, after);
  }
  return nlohmann::ordered_json::object();
}

}  // namespace davud_engine::cmd::mix
