// Tab: moves the insertion point, or extends the edit selection, to the next
// or previous stop on the selected tracks. Stops are clip starts and ends,
// clip hit points and, with transient stepping on, MIDI note starts and ends
// and the attacks found in the audio of audio clips.
//
// Attacks are looked for only where the answer can lie: in chunks of each
// clip, nearest chunk first, between the search position and the best stop
// so far. Each analysed window is kept in the engine's transient cache.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/transient_cache.h"
#include "davud/engine/cmd/view_handlers.h"
#include "davud/engine/engine.h"
#include "davud/engine/io/strip.h"
#include "davud/model/session.h"
#include "davud/model/source.h"
#include "davud/model/track.h"
#include "davud/time/saturating.h"
#include "view_common.h"

namespace davud_engine::cmd::tab {

namespace {

using davud_model::session::Session;

struct StopSearch {
  std::int64_t from = 0;
  bool back = false;
  bool transients = false;
};

// Sample counts of the transient search at the session rate.
struct TransientLimits {
  std::int64_t tolerance = 0;  // an attack this close to a boundary or note stop is that stop
  std::int64_t chunk = 1;      // clips are analysed in chunks of this length
  std::int64_t margin = 0;     // added on each side so that attacks at chunk edges are found

  explicit TransientLimits(std::uint32_t rate)
      : tolerance(std::llround(0.01 * rate)),
        chunk(std::max<std::int64_t>(std::llround(10.0 * rate), 1)),
        margin(std::llround(0.25 * rate)) {}
};

constexpr int kMaxChunksPerClip = 65;
constexpr float kSensitivity = 0.5F;

bool selected(const Session& session, davud_model::TrackId id) {
  const auto& tracks = session.edit.selected_tracks;
  return std::find(tracks.begin(), tracks.end(), id) != tracks.end();
}

// Clip edges, hit points and (with transient stepping) note starts and ends
// of the selected tracks' active clip sets.
std::vector<std::int64_t> collect_stops(const Session& session, bool notes) {
  std::vector<std::int64_t> stops;
  const std::uint32_t rate = session.sample_rate.hz;
  for (const auto& track : session.tracks) {
    if (!selected(session, track.id)) continue;
    for (const auto& clip : track.clips()) {
      const std::int64_t end = clip.end();
      stops.push_back(clip.start);
      stops.push_back(end);
      if (clip.snap_point > 0 && clip.snap_point < clip.length)
        stops.push_back(davud_time::sat_add(clip.start, clip.snap_point));
      if (!notes) continue;
      const auto* midi = std::get_if<davud_model::clip::MidiContent>(&clip.content);
      if (midi == nullptr) continue;
      const std::int64_t clip_tick = session.tempo.samples_to_ticks(clip.start, rate);
      for (const auto& note : midi->sequence->notes) {
        const std::int64_t note_start = davud_time::sat_add(clip_tick, note.start);
        const std::int64_t note_end = davud_time::sat_add(note_start, note.length);
        for (const std::int64_t tick : {note_start, note_end}) {
          const std::int64_t at = session.tempo.tick_to_samples(tick, rate);
          if (at >= clip.start && at < end) stops.push_back(at);
        }
      }
    }
  }
  return stops;
}

// The cache key of the track's audio over [start, end).
AnalysisKey key_of(const Session& session, const davud_model::track::Track& track, std::int64_t start,
                   std::int64_t end) {
  AnalysisKey key{track.id, start, end, session.sample_rate.hz, {}, {}, {}};
  for (const auto& clip : track.clips()) {
    if (!(clip.start < end && clip.end() > start)) continue;
    key.clips.push_back(clip);
    if (const auto* audio = std::get_if<davud_model::clip::AudioContent>(&clip.content)) {
      if (auto decoded = session.pool.get(audio->source)) key.audio.emplace_back(decoded);
    }
    const std::string prefix = "clip_fx." + std::to_string(clip.id.value) + ".";
    const auto& values = session.edit.values;
    for (auto it = values.lower_bound(prefix); it != values.end() && it->first.starts_with(prefix); ++it)
      key.effect_values.emplace_back(it->first, it->second);
  }
  return key;
}

// The transients of the track over [start, end), from the cache when the same
// audio was analysed before.
std::vector<std::int64_t> analysed(const Session& session, TransientCache& cache,
                                   const davud_model::track::Track& track, std::int64_t start, std::int64_t end) {
  AnalysisKey key = key_of(session, track, start, end);
  if (auto known = cache.find(key)) return std::move(*known);
  auto found = io::strip::transients_in(session, track.id, start, end, kSensitivity);
  cache.insert(std::move(key), found);
  return found;
}

bool far_from_stops(std::int64_t x, const std::vector<std::int64_t>& stops, std::int64_t tolerance) {
  return std::all_of(stops.begin(), stops.end(), [&](std::int64_t s) {
    return davud_time::sat_sub(x, s) > tolerance || davud_time::sat_sub(s, x) > tolerance;
  });
}

// Looks for the attack nearest to the search position in the clip, inside
// the window lo .. hi (hi excluded), visiting its chunks nearest first.
std::optional<std::int64_t> clip_transient(const Session& session, TransientCache& cache,
                                           const davud_model::track::Track& track,
                                           const davud_model::clip::Clip& clip, std::int64_t lo, std::int64_t hi,
                                           bool back, const std::vector<std::int64_t>& stops,
                                           const TransientLimits& limits) {
  const std::int64_t clip_end = clip.end();
  const std::int64_t first = (back ? davud_time::sat_sub(hi, 1) - clip.start : lo - clip.start) / limits.chunk;
  for (int visited = 0; visited < kMaxChunksPerClip; ++visited) {
    const std::int64_t index = back ? first - visited : first + visited;
    if (index < 0) break;
    const std::int64_t c0 = davud_time::sat_add(clip.start, davud_time::sat_mul(index, limits.chunk));
    const std::int64_t c1 = std::min(davud_time::sat_add(c0, limits.chunk), clip_end);
    if (c0 >= clip_end || c0 >= hi || c1 <= lo) break;  // past the window: no later chunk meets it
    std::optional<std::int64_t> pick;
    for (const std::int64_t x : analysed(session, cache, track, davud_time::sat_sub(c0, limits.margin),
                                         davud_time::sat_add(c1, limits.margin))) {
      if (x < c0 || x >= c1 || x < lo || x >= hi || !far_from_stops(x, stops, limits.tolerance)) continue;
      if (!pick || (back ? x > *pick : x < *pick)) pick = x;
    }
    if (pick) return pick;
  }
  return std::nullopt;
}

// The nearest stop strictly after (or before) the search position.
std::optional<std::int64_t> stop(const Session& session, TransientCache& cache, const StopSearch& search) {
  const std::vector<std::int64_t> stops = collect_stops(session, search.transients);
  std::optional<std::int64_t> best;
  for (const std::int64_t s : stops) {
    if (!search.back && s > search.from && (!best || s < *best)) best = s;
    if (search.back && s < search.from && (!best || s > *best)) best = s;
  }
  if (!search.transients) return best;
  const TransientLimits limits(session.sample_rate.hz);
  for (const auto& track : session.tracks) {
    if (!selected(session, track.id)) continue;
    for (const auto& clip : track.clips()) {
      if (!std::holds_alternative<davud_model::clip::AudioContent>(clip.content)) continue;
      std::int64_t lo = 0;
      std::int64_t hi = 0;  // the window is lo .. hi, hi excluded
      if (!search.back) {
        lo = std::max(clip.start, davud_time::sat_add(search.from, 1));
        hi = best ? std::min(clip.end(), *best) : clip.end();
      } else {
        lo = best ? std::max(clip.start, davud_time::sat_add(*best, 1)) : clip.start;
        hi = std::min(clip.end(), search.from);
      }
      if (lo >= hi) continue;
      if (auto found = clip_transient(session, cache, track, clip, lo, hi, search.back, stops, limits)) best = found;
    }
  }
  return best;
}

// Sets the edit selection as Tab does: clip selection emptied, the timeline
// selection following when play and edit selections are linked.
davud_model::session::EditState& select(Engine& engine, std::int64_t a, std::int64_t b) {
  auto& edit = engine.session_mut().edit;
  edit.selection = {a, b};
  edit.selected_clips.clear();
  if (edit.link_play_selection) edit.timeline_selection = {a, b};
  return edit;
}

}  // namespace

}  // namespace davud_engine::cmd::tab

namespace davud_engine::cmd {

CommandResult edit_tab(Engine& engine, const nlohmann::ordered_json& params) {
  const auto& session = engine.session();
  const bool back = view_common::boolean(params, "back").value_or(false);
  const bool extend = view_common::boolean(params, "extend").value_or(false);
  const bool transients = view_common::boolean(params, "transients").value_or(session.edit.tab_to_attack);
  const std::int64_t s = session.edit.selection.start;
  const std::int64_t e = session.edit.selection.end;
  const auto search = [&](std::int64_t from) {
    return tab::stop(engine.session(), engine.transient_cache(), {from, back, transients});
  };

  if (!extend) {
    if (const auto found = search(s)) {
      const std::int64_t t = *found;
      tab::select(engine, t, t).playhead = t;
      engine.transport_requests().push_back({TransportRequest::Kind::Locate, t});
    }
  } else if (!back) {
    if (const auto found = search(e)) tab::select(engine, std::min(s, *found), std::max(s, *found));
  } else {
    const auto found = search(e);
    if (found && *found > s) {
      tab::select(engine, s, *found);
    } else if (const auto earlier = search(s)) {
      tab::select(engine, std::min(*earlier, e), std::max(*earlier, e));
    }
  }
  const auto& selection = engine.session().edit.selection;
  return nlohmann::ordered_json{{"selection", {{"end", selection.end}, {"start", selection.start}}}};
}

}  // namespace davud_engine::cmd
