// Clip level through the clipboard: copy samples the level curve (gain plus
// envelope) of the clips under a range at their edges and envelope points;
// paste writes such a curve into the envelopes of the clips under the paste
// range, holding each clip's former level just outside it.

#include "davud/engine/cmd/edit/clip_level.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/clipboard.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/cmd/util.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/time/saturating.h"

namespace davud_engine::cmd {

namespace {

using davud_model::clip::Clip;
using davud_model::clip::GainPoint;
using davud_time::sat_add;
using davud_time::sat_sub;

// The clip's level in dB at a position from its start.
float level_at(const Clip& clip, std::int64_t position) { return clip.gain_db + clip.env_db_at(position); }

// The level curve of the track's clips over [start, end), positions from start.
std::vector<GainPoint> sample_track(const davud_model::session::Session& session, davud_model::TrackId id,
                                    std::int64_t start, std::int64_t end) {
  std::vector<GainPoint> out;
  const auto* track = session.track(id);
  // A missing track, or one without an active version, yields an empty curve instead of an error,
  // so the caller still gets one list per track.
  if (track == nullptr || track->active() == nullptr) return out;
  for (const Clip& clip : track->clips()) {
    const std::int64_t lo = std::max(clip.start, start);
    const std::int64_t hi = std::min(end, clip.end());
    // Clips outside the range or merely touching it have no common sample. This also guarantees
    // that last, below, is not before lo.
    if (lo >= hi) continue;
    // The end is exclusive, so the closing sample is one before it. For a range of 100 to 200 and
    // a clip of 50 to 150, lo is 100 and last is 149, which gives points at 0 and 49, read at clip
    // positions 50 and 99.
    const std::int64_t last = hi - 1;
    out.emplace_back(sat_sub(lo, start), level_at(clip, lo - clip.start));
    for (const auto& [at, db] : clip.gain_env) {
      const std::int64_t position = sat_add(clip.start, at);
      // Strictly between the edges, because both edges are sampled on their own.
      if (position > lo && position < last) out.emplace_back(sat_sub(position, start), level_at(clip, at));
    }
    out.emplace_back(sat_sub(last, start), level_at(clip, last - clip.start));
  }
  if (out.size() >= 2) {
    // Points are gathered clip by clip, and a one-sample overlap yields the same position twice.
    // The stable sort keeps the gathering order among equals and unique keeps the first, so where
    // positions collide the clip listed earlier wins.
    std::stable_sort(out.begin(), out.end(), [](const GainPoint& a, const GainPoint& b) { return a.first < b.first; });
    out.erase(std::unique(out.begin(), out.end(),
                          [](const GainPoint& a, const GainPoint& b) { return a.first == b.first; }),
              out.end());
  }
  return out;
}

// The clip's new envelope after pasting `copied` (positions from the paste
// start `at`) over [at, end): its own level outside, the copy inside.
std::vector<GainPoint> pasted_envelope(const Clip& clip, const std::vector<GainPoint>& copied, std::int64_t at,
                                       std::int64_t end) {
  // ls and le bound the pasted part in clip positions. A clip starting at 100 with length 100,
  // pasted over 150 to 180, gives ls 50 and le 80. The caller passes overlapping clips, so ls is
  // below le.
  const std::int64_t ls = std::max(clip.start, at) - clip.start;
  const std::int64_t le = std::min(end, clip.end()) - clip.start;
  std::vector<GainPoint> before;
  before.reserve(clip.gain_env.size() + 2);
  // Gain is included because the copied curve was sampled as gain plus envelope too; both parts of
  // the new curve must be on one scale.
  for (const auto& point : clip.gain_env) before.emplace_back(point.first, level_at(clip, point.first));
  // Explicit points at both clip edges pin the former level there even if the envelope was empty
  // or began later.
  before.emplace_back(0, level_at(clip, 0));
  before.emplace_back(clip.length, level_at(clip, clip.length));

  std::vector<GainPoint> out;
  for (const auto& point : before) {
    // Drops the points from ls through le, both included. The one at le is written again below
    // when the clip goes on past the paste.
    if (point.first < ls || point.first > le) out.push_back(point);
  }
  // These two points confine the change to the pasted part. With ls 50 and le 80 the old level is
  // pinned at 49 and at 80; without them the envelope would ramp from the nearest outer point into
  // the copy. At a clip edge there is no outside to hold, so the point is left out.
  if (ls >= 1) out.emplace_back(ls - 1, level_at(clip, ls - 1));
  if (le < clip.length) out.emplace_back(le, level_at(clip, le));
  // Turns paste positions into clip positions, and is negative when the clip starts after the
  // paste does. With the paste at 100 and the clip at 130 the shift is -30: a copied point at 30
  // lands on 0, one at 10 lands on -20 and is dropped.
  const std::int64_t shift = sat_sub(at, clip.start);
  for (const auto& [p, v] : copied) {
    const std::int64_t q = sat_add(p, shift);
    if (ls <= q && q < le) out.emplace_back(q, v);
  }
  // The points are in the order they were appended (outer points, holding points, copy), not
  // sorted by position.
  return out;
}

}  // namespace

namespace edit_more {

CommandResult copy_clip_level(Engine& engine, const nlohmann::ordered_json& params) {
  return copy_clip_level(engine, params, "edit.copy_clip_level");
}

// Takes the command id so that a refusal during a cut names the cut. The clipboard is replaced
// after all checks have passed, so a refusal keeps its former content.
CommandResult copy_clip_level(Engine& engine, const nlohmann::ordered_json& params, std::string_view id) {
  const auto tracks = tracks_required(engine, id, params);
  if (!tracks) return std::unexpected(tracks.error());
  const auto range = range_param(engine, id, params);
  if (!range) return std::unexpected(range.error());
  if (range->start >= range->end) return std::unexpected(bad(id, "the selection is empty"));

  Clipboard fresh;
  fresh.length = davud_time::sat_sub(range->end, range->start);
  std::size_t points = 0;
  for (const auto track : *tracks) {
    // One list per track, empty ones included, since paste pairs lists with tracks by their order.
    fresh.points.push_back(sample_track(engine.session(), track, range->start, range->end));
    points += fresh.points.back().size();
  }
  const std::int64_t length = fresh.length;
  engine.clipboard() = std::move(fresh);
  return nlohmann::ordered_json{{"points", points}, {"length", static_cast<std::uint64_t>(length)}};
}

CommandResult paste_clip_level(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "edit.paste_clip_level";
  const auto tracks = tracks_required(engine, kId, params);
  if (!tracks) return std::unexpected(tracks.error());
  const auto at_param = position_param(engine, kId, params, "at");
  if (!at_param) return std::unexpected(at_param.error());
  // Without an "at" parameter the paste starts where the edit selection starts.
  const std::int64_t at = at_param->value_or(engine.session().edit.selection.start);
  const auto lists = engine.clipboard().points;
  // At least one sample long, so a clipboard of length 0 still gives a range that clips can
  // overlap.
  const std::int64_t end = davud_time::sat_add(at, std::max<std::int64_t>(engine.clipboard().length, 1));

  auto& session = engine.session_mut();
  std::size_t changed = 0;
  // With no copied lists the loop does not run, which also keeps the modulo below from dividing by
  // zero; the answer is then 0 clips.
  for (std::size_t i = 0; i < tracks->size() && !lists.empty(); ++i) {
    // Lists repeat when there are more tracks than lists: with two lists, the third track gets the
    // first one again.
    const auto& copied = lists[i % lists.size()];
    const auto index = session.track_index((*tracks)[i]);
    if (!index || session.tracks[*index].active() == nullptr) continue;
    const auto& clips = session.tracks[*index].clips();
    for (std::size_t c = 0; c < clips.size(); ++c) {
      // A clip that merely touches the paste range is passed over: for a paste at 100, a clip
      // ending at 100 shares no sample with it.
      if (!(clips[c].start < end && clips[c].end() > at)) continue;
      auto& owner = session.tracks.mut(*index);
      auto& clip = owner.clipsets[owner.active_clipset].clips.mut(c);
      more_util::set_clip_env(clip, pasted_envelope(clip, copied, at, end));
      ++changed;
    }
  }
  return nlohmann::ordered_json{{"clips", changed}};
}

}  // namespace edit_more

namespace edit {

CommandResult reset_clip_level(Engine& engine, const nlohmann::ordered_json& params) {
  const auto clips = clip_ids_param(engine, params);
  auto& session = engine.session_mut();
  for (const auto id : clips) {
    // Ids that match no clip are skipped. Level is the sum of gain and envelope, so both have to
    // go for the clip to become flat.
    if (auto* clip = session.find_clip_mut(id)) {
      clip->gain_db = 0.0F;
      clip->gain_env.clear();
    }
  }
  return nlohmann::ordered_json{{"clips", clips.size()}};
}

// Copying reads tracks and a range from the parameters, resetting reads clip ids and flattens
// those clips whole. The copy has to run first, while the level still exists, and its refusal ends
// the command before anything is reset.
CommandResult cut_clip_level(Engine& engine, const nlohmann::ordered_json& params) {
  if (auto copied = edit_more::copy_clip_level(engine, params, "edit.cut_clip_level"); !copied) return copied;
  return reset_clip_level(engine, params);
}

}  // namespace edit

}  // namespace davud_engine::cmd
