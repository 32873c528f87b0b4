// Copying or moving the edit range into another version (clip set) of the
// same track. The material is placed into the destination by making it the
// active version for the moment, so the ordinary placement rules apply there.

#include "davud/engine/cmd/edit/clipsets.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/params.h"
#include "davud/engine/cmd/util.h"
#include "davud/engine/edit/placement.h"
#include "davud/engine/edit/range.h"
#include "davud/engine/edit/track_takes.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/time/saturating.h"

namespace davud_engine::cmd {

namespace {

using davud_model::clip::Clip;
using davud_model::track::Clipset;

// The range's material of the track, with new ids, at its places on the timeline.
std::vector<Clip> range_copies(davud_model::session::Session& session, davud_model::TrackId track,
                               davud_time::Range range) {
  auto copies = davud_engine::edit::copy_range(session, track, range.start, range.end);
  for (Clip& copy : copies) {
    // The originals stay in their version, so each copy needs an id of its own to keep ids
    // distinct.
    copy.id = session.new_clip_id();
    // copy_range answers positions counted from the range start; a piece at 50 in a range starting
    // at 1000 goes back to 1050. The saturating sum keeps extreme positions from overflowing.
    copy.start = davud_time::sat_add(range.start, copy.start);
  }
  return copies;
}

// Appends a version named for its place among the track's versions; answers its index.
std::size_t append_clipset(davud_model::track::Track& track, davud_model::CowList<Clip> clips) {
  // Read before the push, the size is the index the new version will have. Names count from 1: on
  // a track "Bass" with one version, the new one is "Bass.02" at index 1. Appending leaves the
  // existing indices valid, and the active version does not change here.
  const std::size_t index = track.clipsets.size();
  track.clipsets.push_back(Clipset{edit_more::clipset_name(track.name, index + 1), std::move(clips)});
  return index;
}

}  // namespace

std::string edit_more::clipset_name(std::string_view track_name, std::size_t number) {
  std::string digits = std::to_string(number);
  // Pads to two digits and leaves longer numbers whole: 7 becomes "07", 12 stays "12", 123 stays
  // "123".
  if (digits.size() < 2) digits.insert(0, 2 - digits.size(), '0');
  std::string name(track_name);
  name += '.';
  name += digits;
  return name;
}

// Unlike to_clipset, this leaves the new version active, and that version holds nothing but the
// range's copies. The source version keeps its material.
CommandResult edit::copy_to_new_clipset(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "edit.copy_to_new_clipset";
  const auto tracks = tracks_required(engine, kId, params);
  if (!tracks) return std::unexpected(tracks.error());
  const auto range = range_param(engine, kId, params);
  if (!range) return std::unexpected(range.error());

  auto& session = engine.session_mut();
  for (const auto id : *tracks) {
    const auto index = session.track_index(id);
    if (!index) continue;
    // Taken before the active version changes, while the track still plays the source.
    auto copies = range_copies(session, id, *range);
    auto& track = session.tracks.mut(*index);
    track.active_clipset = append_clipset(track, davud_model::CowList<Clip>(std::move(copies)));
  }
  return nlohmann::ordered_json{{"tracks", tracks->size()}};
}

// The shared body of the commands that copy or move into another version. For each track it finds
// or appends the destination, takes the range's pieces from the main version, activates the
// destination just long enough to place them, and clears the source range if moving. The main
// version is active again afterwards.
CommandResult edit_more::to_clipset(Engine& engine, const nlohmann::ordered_json& params,
                                    ClipsetDestination destination, bool move, std::string_view id) {
  const auto tracks = tracks_required(engine, id, params);
  if (!tracks) return std::unexpected(tracks.error());
  const auto range = range_param(engine, id, params);
  if (!range) return std::unexpected(range.error());
  if (range->end <= range->start) return std::unexpected(bad(id, "the selection is empty"));
  const bool ripple = engine.session().edit.edit_mode == davud_model::session::EditMode::Ripple;

  auto& session = engine.session_mut();
  auto answer = nlohmann::ordered_json::array();
  for (const auto track_id : *tracks) {
    const auto index = session.track_index(track_id);
    // Unknown tracks and kinds that hold no clips are skipped and do not appear in the answer.
    if (!index || !davud_engine::edit::holds_clips(session.tracks[*index].kind)) continue;
    // Kept for later: the active index is overwritten while placing and has to be put back.
    const std::size_t main = session.tracks[*index].active_clipset;

    std::size_t target = 0;
    switch (destination) {
      case ClipsetDestination::Target: {
        const auto chosen = more_util::target_clipset(session, track_id);
        if (!chosen) return std::unexpected(bad(id, "choose a target version first (Track › Set as Target Version)"));
        // Source and destination must differ, or the pieces would be placed onto themselves and a
        // move would then clear the range it had just filled.
        if (*chosen == main) return std::unexpected(bad(id, "the target version is the main version"));
        target = *chosen;
        break;
      }
      case ClipsetDestination::New:
        // Starts out empty, so it ends up with the range's pieces alone.
        target = append_clipset(session.tracks.mut(*index), {});
        break;
      case ClipsetDestination::Duplicate: {
        // The whole active version is copied, not just the range, with new ids because the
        // originals remain on the track. If there is no active version the duplicate is empty.
        davud_model::CowList<Clip> copies;
        if (const auto* active = session.tracks[*index].active()) {
          for (const Clip& clip : active->clips) {
            Clip copy = clip;
            copy.id = session.new_clip_id();
            copies.push_back(std::move(copy));
          }
        }
        target = append_clipset(session.tracks.mut(*index), std::move(copies));
        break;
      }
    }

    // Must come before the switch below, as the range has to be read from the main version and not
    // from the destination.
    auto pieces = range_copies(session, track_id, *range);
    session.tracks.mut(*index).active_clipset = target;
    for (Clip& piece : pieces) davud_engine::edit::place_clip(session, track_id, std::move(piece));
    // Restored before the clear, so that a move empties the range in the source. With main 0 and
    // target 2 the active index goes 0, 2, 0. Ripple plays a part in the clearing alone, not in
    // the placing.
    session.tracks.mut(*index).active_clipset = main;
    if (move) davud_engine::edit::clear_range(session, track_id, range->start, range->end, ripple);
    answer.push_back({{"track", track_id.value}, {"clipset", target}});
  }
  return nlohmann::ordered_json{{"tracks", std::move(answer)}};
}

CommandResult edit_more::copy_to_target_clipset(Engine& engine, const nlohmann::ordered_json& params) {
  return to_clipset(engine, params, ClipsetDestination::Target, false, "edit.copy_to_target_clipset");
}

CommandResult edit_more::copy_to_duplicate_clipset(Engine& engine, const nlohmann::ordered_json& params) {
  return to_clipset(engine, params, ClipsetDestination::Duplicate, false, "edit.copy_to_duplicate_clipset");
}

CommandResult edit_more::move_to_target_clipset(Engine& engine, const nlohmann::ordered_json& params) {
  // The target version has to be chosen beforehand; without one, or when it is the main version,
  // to_clipset refuses.
  return to_clipset(engine, params, ClipsetDestination::Target, true, "edit.move_to_target_clipset");
}

CommandResult edit_more::move_to_new_clipset(Engine& engine, const nlohmann::ordered_json& params) {
  return to_clipset(engine, params, ClipsetDestination::New, true, "edit.move_to_new_clipset");
}

CommandResult edit_more::move_to_duplicate_clipset(Engine& engine, const nlohmann::ordered_json& params) {
  // The duplicate is made before the range is cleared, so it still has the material around the
  // range, while the main version loses the range.
  return to_clipset(engine, params, ClipsetDestination::Duplicate, true, "edit.move_to_duplicate_clipset");
}

}  // namespace davud_engine::cmd
