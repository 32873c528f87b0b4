// Paste. The clipboard is prepared (its naming schemes adopted by the
// session) before any target is read; the engine's clipboard is replaced only
// after every track was pasted, so a failed paste leaves it as it was.

#include "davud/engine/cmd/edit/paste.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/edit/cut_copy.h"
#include "davud/engine/cmd/edit/selection.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/edit/range.h"
#include "davud/engine/edit/track_takes.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/time/saturating.h"

namespace davud_engine::cmd::edit {

namespace {

using davud_model::TrackId;
using davud_model::session::EditMode;
using davud_model::session::Session;

// Clipboard clips and automation are laid onto the target tracks, one list per track, and the
// lists are used again in turn when there are more tracks than lists. The paste command picks the
// tracks, checks that they can hold the clips and settles the position before it writes to any
// track. It then handles clips and lanes track by track and selects the pasted span. Preparing the
// clipboard and checking the targets are shared with Merge MIDI.
constexpr std::string_view kId = "edit.paste";

bool names_tracks(const nlohmann::ordered_json& params) {
  return params.is_object() && (params.contains("track") || params.contains("tracks"));
}

// Explicit tracks, else the clipboard's own tracks when there are several and
// all still exist, else the selected tracks.
std::expected<std::vector<TrackId>, EngineError> targets(const Engine& engine, const Clipboard& board,
                                                         const nlohmann::ordered_json& params) {
  // Material from a single track skips this branch and follows the track selection, so it can be
  // pasted onto another track.
  if (!names_tracks(params) && board.tracks.size() >= 2 &&
      std::all_of(board.tracks.begin(), board.tracks.end(),
                  [&](TrackId t) { return engine.session().track(t) != nullptr; })) {
    return board.tracks;
  }
  return tracks_required(engine, kId, params);
}

std::int64_t insertion(const Session& session, const Clipboard& board) {
  const davud_time::Range selection = session.edit.selection;
  if (session.edit.edit_mode != EditMode::GridRelative) return selection.start;
  // Right after a cut, with the cursor left where the cut put it, the material goes back where it came from.
  if (selection.empty() && board.cut_at == selection.start) return selection.start;
  // Keeps the material's distance from its grid line: with the line before the cursor at 48000 and
  // a grid_offset of 300, it lands at 48300.
  return davud_time::sat_add(session.grid_line_at_or_before_excluding(selection.start, {}), board.grid_offset);
}

void paste_lanes(Session& session, TrackId track, const std::vector<davud_model::automation::AutomationLane>& lanes,
                 std::int64_t position, std::int64_t length) {
  const auto index = session.track_index(track);
  if (!index) return;
  auto& owner = session.tracks.mut(*index);
  for (const auto& source : lanes) {
    auto& lane = owner.lane_mut(source.param);
    // A lane copied without points leaves the target's points in the span as they are.
    if (source.points.empty()) continue;
    // Old points in the span go first, or they would mix with the pasted ones. Point times count
    // from the paste position: 200 pasted at 1000 lands at 1200.
    lane.clear_range(position, davud_time::sat_add(position, length));
    for (const auto& p : source.points) lane.put(davud_time::sat_add(position, p.at), p.value, p.curve);
  }
}

}  // namespace

Clipboard clipboard_for_paste(Engine& engine) {
  // A copy: adopting names changes only this one until the caller stores it back in the engine.
  Clipboard board = engine.clipboard();
  const bool named = std::any_of(board.clips.begin(), board.clips.end(), [](const auto& list) {
    return std::any_of(list.begin(), list.end(), [](const auto& clip) { return clip.auto_name.has_value(); });
  });
  // The session is opened for writing only when some clip carries an automatic name.
  if (named) board.adopt_auto_names(engine.session_mut());
  return board;
}

std::optional<EngineError> unfit_target(const Engine& engine, std::string_view id,
                                        std::span<const davud_model::TrackId> tracks, const Clipboard& board) {
  const std::size_t lists = board.clips.size();
  // Testing lists here keeps the modulo below from dividing by zero when the clipboard has no clip
  // lists.
  for (std::size_t i = 0; i < tracks.size() && lists > 0; ++i) {
    const auto* track = engine.session().track(tracks[i]);
    if (track == nullptr) continue;
    if (const auto why = davud_engine::edit::refusal(track->kind, board.clips[i % lists])) {
      return bad(id, std::string(*why));
    }
  }
  return std::nullopt;
}

CommandResult paste(Engine& engine, const nlohmann::ordered_json& params) {
  Clipboard board = clipboard_for_paste(engine);
  auto tracks = targets(engine, board, params);
  if (!tracks) return std::unexpected(std::move(tracks.error()));
  if (auto unfit = unfit_target(engine, kId, *tracks, board)) return std::unexpected(std::move(*unfit));
  const auto at = position_param(engine, kId, params, "at");
  if (!at) return std::unexpected(at.error());

  const auto& edit = engine.session().edit;
  const davud_time::Range selection = edit.selection;
  const std::int64_t position = at->value_or(insertion(engine.session(), board));
  const bool ripple = edit.edit_mode == EditMode::Ripple;
  const bool clip_ripple = ripple && !board.automation_only;
  // Only a ripple paste at the selection replaces the selected range; an explicit `at` leaves that
  // range alone.
  const bool replace = clip_ripple && !at->has_value() && !selection.empty();
  const bool follows = edit.automation_follows_edit;
  const bool with_automation = board.automation_only || follows;

  auto& session = engine.session_mut();
  const std::size_t clip_lists = board.clips.size();
  const std::size_t lane_lists = board.lanes.size();
  std::size_t pasted = 0;
  for (std::size_t i = 0; i < tracks->size(); ++i) {
    const TrackId track = (*tracks)[i];
    // Two lists over five tracks are used as 0, 1, 0, 1, 0, the same pairing unfit_target checks.
    // With no lists, u is 0 and the track is skipped, lanes included, so automation needs a clip
    // list beside it, even an empty one.
    const std::size_t u = i % std::max<std::size_t>(clip_lists, 1);
    if (u >= clip_lists) continue;
    // The range goes before the paste, because a cut made afterwards would hit the new material at
    // the same position.
    if (replace) cut_track(session, track, selection.start, selection.end, true, follows);
    auto ids = davud_engine::edit::paste(session, track, position, board.clips[u], board.length, clip_ripple);
    if (!ids) return std::unexpected(bad(kId, std::string(davud_engine::edit::message(ids.error()))));
    pasted += ids->size();
    if (!with_automation) continue;
    const std::size_t a = i % std::max<std::size_t>(lane_lists, 1);
    if (a < lane_lists) paste_lanes(session, track, board.lanes[a], position, board.length);
  }
  const std::int64_t far = davud_time::sat_add(position, board.length);
  session.edit.selection = within_reach({std::min(position, far), std::max(position, far)});
  // Cut material can be pasted once; copied material stays, now with its adopted names.
  engine.clipboard() = board.cut ? Clipboard{} : std::move(board);
  return nlohmann::ordered_json{{"pasted", pasted}};
}

}  // namespace davud_engine::cmd::edit
