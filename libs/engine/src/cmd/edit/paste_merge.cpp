// Merge MIDI and Merge Markers: pastes that add to what is already there.

#include "davud/engine/cmd/edit/paste_merge.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/edit/paste.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/edit/placement.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/time/saturating.h"

namespace davud_engine::cmd::edit_more {

namespace {

using davud_model::TrackId;
using davud_model::clip::Clip;
using davud_model::clip::MidiContent;
using davud_model::session::Session;

// The `at` position, else the edit selection's start; never before 0.
std::expected<std::int64_t, EngineError> paste_position(const Engine& engine, std::string_view id,
                                                        const nlohmann::ordered_json& params) {
  const auto at = position_param(engine, id, params, "at");
  if (!at) return std::unexpected(at.error());
  return std::max<std::int64_t>(at->value_or(engine.session().edit.selection.start), 0);
}

// merge_into relies on this test having passed, since std::get throws on a clip with other
// content.
bool is_midi(const Clip& clip) { return std::holds_alternative<MidiContent>(clip.content); }

void place_copy(Session& session, TrackId track, const Clip& clip, std::int64_t start) {
  Clip copy = clip;
  // A list may be pasted on several tracks, so each copy needs an id of its own.
  copy.id = session.new_clip_id();
  copy.start = start;
  davud_engine::edit::place_clip(session, track, std::move(copy));
}

// Merges the MIDI clip, placed at `at`, into the first MIDI clip of the track
// that holds `at`; false when there is none.
bool merge_into(Session& session, TrackId track, const Clip& pasted, std::int64_t at) {
  const auto index = session.track_index(track);
  // Each false return comes before anything is written, so the caller can still place the clip as
  // a copy.
  if (!index) return false;
  const auto& owner = session.tracks[*index];
  const auto* set = owner.active();
  if (set == nullptr) return false;
  std::optional<std::size_t> found;
  for (std::size_t j = 0; j < set->clips.size(); ++j) {
    const Clip& c = set->clips[j];
    // The end is outside the clip: 1000..2000 holds 1000 and 1999 but not 2000, so a paste right
    // at its end doesn't merge into it.
    if (is_midi(c) && c.start <= at && at < c.end()) {
      found = j;
      break;
    }
  }
  if (!found) return false;
  const std::int64_t target_start = set->clips[*found].start;
  std::optional<std::int64_t> next;
  for (std::size_t j = 0; j < set->clips.size(); ++j) {
    const std::int64_t s = set->clips[j].start;
    // The nearest later start among clips of any kind, found without relying on the order of the
    // list. It limits how far the target may grow below.
    if (j != *found && s > target_start && (!next || s < *next)) next = s;
  }
  const std::uint32_t rate = session.sample_rate.hz;
  // Both places are converted to ticks before subtracting, because a distance in samples has no
  // fixed length in ticks when the tempo changes. With the target at tick 960 and the paste at
  // 1920, each note moves by 960.
  const std::int64_t offset =
      davud_time::sat_sub(session.tempo.samples_to_ticks(at, rate), session.tempo.samples_to_ticks(target_start, rate));

  auto& writable = session.tracks.mut(*index);
  // The index was counted in the set active() returned, so active_clipset has to name that same
  // set.
  Clip& target = writable.clipsets[writable.active_clipset].clips.mut(*found);
  auto& sequence = std::get<MidiContent>(target.content).sequence.mut();
  const auto& source = std::get<MidiContent>(pasted.content).sequence.get();
  // Taken by value, so the shift doesn't reach the clipboard's notes, which may be merged again on
  // another track.
  for (auto note : source.notes) {
    note.start = davud_time::sat_add(note.start, offset);
    sequence.notes.push_back(note);
  }
  for (auto event : source.ctrls) {
    event.tick = davud_time::sat_add(event.tick, offset);
    sequence.ctrls.push_back(event);
  }
  // The pasted notes and events were appended after the existing ones, whatever their times.
  sequence.sort();
  // The target grows to hold the paste but stops at the next clip: a target 0..1000 with 600
  // samples pasted at 800 wants 1400, and a clip at 1200 limits it to 1200. The notes beyond that
  // are still in the sequence.
  std::int64_t wanted = davud_time::sat_add(at, pasted.length);
  if (target.end() < wanted) {
    if (next && *next < wanted) wanted = *next;
    // A clip that already overlaps the next one is never shortened by a merge.
    if (wanted > target.end()) target.trim_end_to(wanted);
  }
  return true;
}

}  // namespace

CommandResult paste_merge_midi(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "edit.paste_merge_midi";
  auto tracks = tracks_required(engine, kId, params);
  if (!tracks) return std::unexpected(std::move(tracks.error()));
  const auto position = paste_position(engine, kId, params);
  if (!position) return std::unexpected(position.error());

  // Comes after the track and position checks because it may write adopted naming schemes to the
  // session, which a refused request shouldn't do.
  Clipboard board = edit::clipboard_for_paste(engine);
  if (auto unfit = edit::unfit_target(engine, kId, *tracks, board)) return std::unexpected(std::move(*unfit));
  auto& session = engine.session_mut();
  const std::size_t lists = board.clips.size();
  std::size_t merged = 0;
  std::size_t placed = 0;
  for (std::size_t i = 0; i < tracks->size(); ++i) {
    const std::size_t u = i % std::max<std::size_t>(lists, 1);
    if (u >= lists) continue;
    for (const Clip& clip : board.clips[u]) {
      const std::int64_t at = davud_time::sat_add(clip.start, *position);
      // The session is searched again for each clip, so a clip placed earlier in this loop may
      // take in a later one. Audio clips, and MIDI clips with no target, are placed as copies.
      if (is_midi(clip) && merge_into(session, (*tracks)[i], clip, at)) {
        ++merged;
      } else {
        place_copy(session, (*tracks)[i], clip, at);
        ++placed;
      }
    }
  }
  // The prepared clipboard is kept even after a cut, where edit.paste empties it.
  engine.clipboard() = std::move(board);
  return nlohmann::ordered_json{{"merged", merged}, {"placed", placed}};
}

CommandResult paste_merge_markers(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "edit.paste_merge_markers";
  if (engine.clipboard().markers.empty()) {
    return std::unexpected(bad(kId, "no markers on the clipboard (copy a range that contains markers)"));
  }
  const auto position = paste_position(engine, kId, params);
  if (!position) return std::unexpected(position.error());

  const auto markers = engine.clipboard().markers;
  auto& session = engine.session_mut();
  std::size_t added = 0;
  for (const auto& m : markers) {
    const std::int64_t start = davud_time::sat_add(*position, m.start);
    // Same start, name and ruler count as the same marker, so pasting twice at one position adds
    // nothing the second time.
    const bool there = std::any_of(session.markers.begin(), session.markers.end(), [&](const auto& e) {
      return e.start == start && e.name == m.name && e.ruler == m.ruler;
    });
    if (there) continue;
    // The length is kept: a marker 100..400 pasted at 1000 becomes 1100..1400.
    const std::uint64_t id = session.add_marker(m.name, m.kind, start,
                                                davud_time::sat_add(start, davud_time::sat_sub(m.end, m.start)));
    // add_marker isn't given these fields, so they are filled in by id. Without the ruler the
    // duplicate test above wouldn't recognise the marker next time.
    for (auto& entry : session.markers) {
      if (entry.id != id) continue;
      entry.comments = m.comments;
      entry.color = m.color;
      entry.ruler = m.ruler;
      break;
    }
    ++added;
  }
  return nlohmann::ordered_json{{"added", added}};
}

}  // namespace davud_engine::cmd::edit_more
