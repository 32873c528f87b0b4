#pragma once
// Moving clips in time and across tracks outside Ripple mode, and keeping a
// track's automation in step with edits that shift its material.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "davud/engine/edit/clip_places.h"
#include "davud/engine/edit/placement.h"
#include "davud/model/automation.h"

namespace davud_engine::edit {

// Automation points taken out of lanes, each with the parameter of its lane.
using CarriedAutomation =
    std::vector<std::pair<davud_model::automation::AutoParam, davud_model::automation::AutomationPoint>>;

// Moves the movable listed clips (not edit- or time-locked) by the offset
// (limited so that none starts before 0) onto their destination tracks. With
// crossfade a landing audio clip clears only what lies outside the crossfades
// it forms with its new neighbours. Answers the number of clips moved.
std::size_t move_clips_with(Session& session, std::span<const ClipId> ids, std::int64_t offset,
                            std::span<const TrackPair> pairs, bool crossfade);
// Indices (ascending) of the tracks whose active clip sets hold any of the
// listed clips. Clip ids are unique within a session, so the walk over the
// tracks ends once every listed id has been seen.
std::vector<std::size_t> tracks_holding(const Session& session, std::span<const ClipId> ids);
// move_clips_with reading only the tracks at `holders` (indices, ascending)
// for listed clips: the same answer when they are every track holding one.
std::size_t move_clips_on(Session& session, std::span<const std::size_t> holders, std::span<const ClipId> ids,
                          std::int64_t offset, std::span<const TrackPair> pairs, bool crossfade);
// move_clips_with for the listed clips at `spots` (ClipPlaces::spots: every
// listed clip's track and index, ascending): the same answer, reading only
// those clips and the chunks about where they land.
std::size_t move_clips_at(Session& session, std::span<const ClipPlaces::Spot> spots, std::int64_t offset,
                          std::span<const TrackPair> pairs, bool crossfade);
// move_clips_with without crossfades.
std::size_t move_clips(Session& session, std::span<const ClipId> ids, std::int64_t offset,
                       std::span<const TrackPair> pairs);

// The destination of every track holding listed clips when the clips are
// dragged from `from` to `to`; none when any of them cannot land.
std::optional<std::vector<TrackPair>> destinations(const Session& session, std::span<const ClipId> ids,
                                                   TrackId from, TrackId to);
// The same for the tracks at `holders` (indices, ascending): every track holding listed clips.
std::optional<std::vector<TrackPair>> destinations_on(const Session& session, std::span<const std::size_t> holders,
                                                      TrackId from, TrackId to);

// The offset that puts the clip's anchor (start plus a snap point inside the
// clip) on the grid near anchor + offset; relative measures from the grid
// line at or before the anchor.
std::int64_t grid_delta(const Session& session, const Clip& clip, std::int64_t offset, bool relative,
                        std::span<const ClipId> excluded);

// The movable listed clip with the smallest start (the first listed of equal starts).
std::optional<Clip> first_movable(const Session& session, std::span<const ClipId> ids);
// The same, reading only the tracks at `holders` (as for move_clips_on).
std::optional<Clip> first_movable_on(const Session& session, std::span<const std::size_t> holders,
                                     std::span<const ClipId> ids);

// The same, reading only the clips at `spots` (as for move_clips_at).
std::optional<Clip> first_movable_at(const Session& session, std::span<const ClipPlaces::Spot> spots,
                                     std::span<const ClipId> ids);
// The entry of the ascending list nearest to the position (a tie goes to the
// smaller); none for an empty list.
std::optional<std::int64_t> nearest_slot(std::span<const std::int64_t> sorted, std::int64_t position);

// When the edit state lets automation follow edits: deletes the points that a
// negative offset cut away ([from + offset, from)) and moves the points in
// [from, limit) by the offset, keeping the first point of each position.
void follow_automation(Session& session, TrackId track, std::int64_t from, std::int64_t offset,
                       std::int64_t limit);

// Takes the points in [from, to) out of every lane, times made relative to base.
CarriedAutomation take_automation(davud_model::CowList<davud_model::automation::AutomationLane>& lanes,
                                  std::int64_t from, std::int64_t to, std::int64_t base);

}  // namespace davud_engine::edit
