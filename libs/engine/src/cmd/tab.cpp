// Tab: moves the insertion point, or extends the edit selection, to the next
// or previous stop on the selected tracks. Stops are clip starts and ends,
// clip hit points and, with transient stepping on, MIDI note starts and ends.
// Audio transients need the transient detector, which the editing algorithms
// do not provide yet: a search that would have to look for them in audio
// answers Unsupported instead of quietly skipping them.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/view_handlers.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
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

// True when an audio clip of a searched track leaves room for a transient
// between `from` and the best stop so far.
bool transients_needed(const Session& session, const StopSearch& search, std::optional<std::int64_t> best) {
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
      if (lo < hi) return true;
    }
  }
  return false;
}

}  // namespace

// The nearest stop strictly after (or before) the search position.
std::expected<std::optional<std::int64_t>, EngineError> stop(const Session& session, const StopSearch& search) {
  std::optional<std::int64_t> best;
  for (const std::int64_t s : collect_stops(session, search.transients)) {
    if (!search.back && s > search.from && (!best || s < *best)) best = s;
    if (search.back && s < search.from && (!best || s > *best)) best = s;
  }
  if (search.transients && transients_needed(session, search, best)) {
    return std::unexpected(
        EngineError::unsupported("Tab to transients needs transient detection, which is not available yet; turn off "
                                 "\"Tab Jumps to Transients\" or pass {\"transients\": false}"));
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

}  // namespace davud_engine::cmd::tab

namespace davud_engine::cmd {

CommandResult edit_tab(Engine& engine, const nlohmann::ordered_json& params) {
  const auto& session = engine.session();
  const bool back = view_common::boolean(params, "back").value_or(false);
  const bool extend = view_common::boolean(params, "extend").value_or(false);
  const bool transients = view_common::boolean(params, "transients").value_or(session.edit.tab_to_attack);
  const std::int64_t s = session.edit.selection.start;
  const std::int64_t e = session.edit.selection.end;
  const auto search = [&](std::int64_t from) { return tab::stop(engine.session(), {from, back, transients}); };

  if (!extend) {
    auto found = search(s);
    if (!found) return std::unexpected(std::move(found.error()));
    if (*found) {
      const std::int64_t t = **found;
      tab::select(engine, t, t).playhead = t;
      engine.transport_requests().push_back({TransportRequest::Kind::Locate, t});
    }
  } else if (!back) {
    auto found = search(e);
    if (!found) return std::unexpected(std::move(found.error()));
    if (*found) tab::select(engine, std::min(s, **found), std::max(s, **found));
  } else {
    auto found = search(e);
    if (!found) return std::unexpected(std::move(found.error()));
    if (*found && **found > s) {
      tab::select(engine, s, **found);
    } else {
      auto earlier = search(s);
      if (!earlier) return std::unexpected(std::move(earlier.error()));
      if (*earlier) tab::select(engine, std::min(**earlier, e), std::max(**earlier, e));
    }
  }
  const auto& selection = engine.session().edit.selection;
  return nlohmann::ordered_json{{"selection", {{"end", selection.end}, {"start", selection.start}}}};
}

}  // namespace davud_engine::cmd
