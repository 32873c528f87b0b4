// Duplicate, Repeat and Paste to Fill Selection. Duplicate and Repeat copy
// from the session itself; Paste to Fill Selection pastes the clipboard.

#include "davud/engine/cmd/edit/duplicate.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/edit/paste.h"
#include "davud/engine/cmd/edit/selection.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/edit/range.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/time/saturating.h"

namespace davud_engine::cmd::edit {

namespace {

using davud_model::TrackId;
using davud_model::clip::Clip;
using davud_model::session::Session;

// Each command reads its tracks and range first, and takes the session for writing only once those
// are accepted. Duplicate and Repeat take the clips of the range from each track with copy_range
// and paste them back later on the same track. The fill command lays the clipboard end to end
// across the range instead. All three go through paste_on, which turns a paste failure into the
// command's own error and ends the command at once.
constexpr std::int64_t kMaxRepeats = 999;
// Bounds the fill loop, whose step can be as small as 1. A longer range stays unfilled past the
// last pass.
constexpr std::size_t kMaxFillPasses = 10000;

// What read_target hands on: start is before end here, so the length worked out from it is at
// least 1.
struct Target {
  std::vector<TrackId> tracks;
  davud_time::Range range;
};

// The target tracks and a non-empty range, or the command's error.
std::expected<Target, EngineError> read_target(const Engine& engine, std::string_view id,
                                               const nlohmann::ordered_json& params) {
  // Tracks are checked before the range, so when both are wrong the track error is the one
  // reported.
  auto tracks = tracks_required(engine, id, params);
  if (!tracks) return std::unexpected(std::move(tracks.error()));
  const auto range = range_param(engine, id, params);
  if (!range) return std::unexpected(range.error());
  if (range->start >= range->end) return std::unexpected(bad(id, "selection is empty"));
  return Target{std::move(*tracks), *range};
}

// Returns how many clips the paste produced, or the paste error's message under the command id.
std::expected<std::size_t, EngineError> paste_on(Session& session, std::string_view id, TrackId track,
                                                 std::int64_t position, const std::vector<Clip>& clips,
                                                 std::int64_t length, bool ripple) {
  auto pasted = davud_engine::edit::paste(session, track, position, clips, length, ripple);
  if (!pasted) return std::unexpected(bad(id, std::string(davud_engine::edit::message(pasted.error()))));
  return pasted->size();
}

// Copies the points of [start, end) of every lane of the track `length` later.
void duplicate_automation(Session& session, TrackId track, std::int64_t start, std::int64_t end,
                          std::int64_t length) {
  const auto index = session.track_index(track);
  if (!index) return;
  auto& owner = session.tracks.mut(*index);
  for (std::size_t i = 0; i < owner.automation.size(); ++i) {
    // The points are gathered before any is written, because put works on the same lane that this
    // loop reads.
    std::vector<davud_model::automation::AutomationPoint> taken;
    for (const auto& p : owner.automation[i].points) {
      // The end is exclusive: with [100, 200) and length 100, the point at 100 is copied to 200
      // and a point already at 200 is not taken.
      if (start <= p.at && p.at < end) taken.push_back(p);
    }
    // A lane with no points in the range is never opened for writing.
    if (taken.empty()) continue;
    auto& lane = owner.automation.mut(i);
    for (const auto& p : taken) lane.put(davud_time::sat_add(p.at, length), p.value, p.curve);
  }
}

}  // namespace

CommandResult duplicate(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "edit.duplicate";
  auto target = read_target(engine, kId, params);
  if (!target) return std::unexpected(std::move(target.error()));
  const auto [start, end] = target->range;
  const bool ripple = engine.session().edit.edit_mode == davud_model::session::EditMode::Ripple;
  const bool follow = engine.session().edit.automation_follows_edit;

  auto& session = engine.session_mut();
  const std::int64_t length = davud_time::sat_sub(end, start);
  std::size_t pasted = 0;
  for (const auto track : target->tracks) {
    // The clips are taken before this track is pasted to, so the copy holds the range as it was.
    const auto clips = davud_engine::edit::copy_range(session, track, start, end);
    // The copy starts where the range ends: [100, 200) is pasted at 200 and covers 200 to 300.
    auto count = paste_on(session, kId, track, end, clips, length, ripple);
    if (!count) return std::unexpected(std::move(count.error()));
    pasted += *count;
    if (follow) duplicate_automation(session, track, start, end, length);
  }
  // The selection moves by its own length and lands on the copy, so [100, 200) becomes [200, 300).
  const davud_time::Range moved{davud_time::sat_add(start, length), davud_time::sat_add(end, length)};
  session.edit.selection = moved;
  // The clip selection is rebuilt from the session's selected tracks, which need not be the tracks
  // the command worked on.
  session.edit.selected_clips = clips_inside(session.tracks, session.edit.selected_tracks, moved.start, moved.end);
  return nlohmann::ordered_json{{"clips", pasted}};
}

CommandResult repeat(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "edit.repeat";
  // A missing count means 1, zero or less is raised to 1, and 5000 is lowered to 999.
  const std::int64_t count = std::clamp<std::int64_t>(i64_or(params, "count", 1), 1, kMaxRepeats);
  auto target = read_target(engine, kId, params);
  if (!target) return std::unexpected(std::move(target.error()));
  const auto [start, end] = target->range;
  const bool ripple = engine.session().edit.edit_mode == davud_model::session::EditMode::Ripple;

  auto& session = engine.session_mut();
  const std::int64_t length = davud_time::sat_sub(end, start);
  for (const auto track : target->tracks) {
    // Taken once per track, before the first paste, so every repeat lays down the same clips.
    const auto clips = davud_engine::edit::copy_range(session, track, start, end);
    for (std::int64_t k = 1; k <= count; ++k) {
      // For [100, 200) and a count of 3 the copies start at 200, 300 and 400.
      const std::int64_t at = davud_time::sat_add(start, davud_time::sat_mul(k, length));
      auto pasted = paste_on(session, kId, track, at, clips, length, ripple);
      if (!pasted) return std::unexpected(std::move(pasted.error()));
    }
  }
  // Answers the count after clamping, not the number of clips. The selection stays where it was.
  return nlohmann::ordered_json{{"repeats", count}};
}

CommandResult repeat_to_fill(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "edit.paste_repeat_to_fill";
  const auto range = range_param(engine, kId, params);
  if (!range) return std::unexpected(range.error());
  // An empty clipboard can have length 0; a step of at least 1 keeps the fill loop moving forward.
  const std::int64_t step = std::max<std::int64_t>(engine.clipboard().length, 1);
  auto tracks = tracks_required(engine, kId, params);
  if (!tracks) return std::unexpected(std::move(tracks.error()));

  Clipboard board = clipboard_for_paste(engine);
  if (auto unfit = unfit_target(engine, kId, *tracks, board)) return std::unexpected(std::move(*unfit));
  auto& session = engine.session_mut();
  const std::int64_t end = range->end;
  const std::size_t lists = board.clips.size();
  std::size_t passes = 0;
  // With range 0 to 250 and step 100 the passes start at 0, 100 and 200, and the answer is 3. An
  // empty range makes no pass and answers 0.
  for (std::int64_t position = range->start; position < end && passes < kMaxFillPasses;
       position = davud_time::sat_add(position, step)) {
    const std::int64_t room = davud_time::sat_sub(end, position);
    for (std::size_t i = 0; i < tracks->size(); ++i) {
      // Clip lists are reused in turn when there are more tracks than lists: with two lists the
      // third track gets list 0. The max avoids a division by zero when there are none.
      const std::size_t list = i % std::max<std::size_t>(lists, 1);
      if (list >= lists) continue;
      std::vector<davud_model::clip::Clip> clips;
      for (const auto& clip : board.clips[list]) {
        // Clip starts are relative to the paste position. A clip that would begin at or after the
        // end is left out.
        if (davud_time::sat_add(position, clip.start) >= end) continue;
        clips.push_back(clip);
        // In the last pass of that example room is 50, so a clip from 0 to 100 is cut to end at
        // 50.
        if (clips.back().end() > room) clips.back().trim_end_to(room);
      }
      // Ripple is off whatever the edit mode, and the pasted length is cut to the room left.
      auto pasted = paste_on(session, kId, (*tracks)[i], position, clips, std::min(step, room), false);
      if (!pasted) return std::unexpected(std::move(pasted.error()));
    }
    ++passes;
  }
  // Reached only when every pass succeeded; the board used for the fill then becomes the engine's
  // clipboard.
  engine.clipboard() = std::move(board);
  return nlohmann::ordered_json{{"repeats", passes}};
}

}  // namespace davud_engine::cmd::edit
