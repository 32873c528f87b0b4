#pragma once
// Ripple editing: a track behaves like a tape. Taking material out closes the
// gap behind it, putting material in pushes what follows later. Edit- and
// time-locked clips are fixed points: they never move, nothing at or after
// the next locked clip moves, and making room never pushes into one.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "davud/engine/edit/placement.h"

namespace davud_engine::edit {

// The timeline footprint of one clip.
struct Span {
  ClipId id;
  std::int64_t start = 0;
  std::int64_t end = 0;  // start + length, saturating
  bool locked = false;   // edit- or time-locked

  friend bool operator==(const Span&, const Span&) = default;
};

// What a ripple did: the offset applied and the start of the locked clip
// that stopped it (the largest 64-bit value when none did).
struct RippleShift {
  std::int64_t applied = 0;
  std::int64_t limit = 0;

  friend bool operator==(const RippleShift&, const RippleShift&) = default;
};

// Why room for inserted material could not be made.
enum class RoomError { InsideCrossfade, NotEnoughRoom };
// "can't make room inside a crossfade", "not enough room before a locked clip".
std::string_view message(RoomError error) noexcept;

// Where moved clips land on one destination track: the earliest start of the
// movable clips that land there.
struct RippleGroup {
  TrackId track;
  std::int64_t earliest = 0;

  friend bool operator==(const RippleGroup&, const RippleGroup&) = default;
};

std::vector<Span> spans(std::span<const Clip> clips);
std::vector<Span> spans(const davud_model::CowList<Clip>& clips);

// Moves the spans starting at or after `from` (and before the first locked
// one there) by the offset, never pushing the first of them before 0.
RippleShift ripple_spans(std::vector<Span>& spans, std::int64_t from, std::int64_t offset);
// The same on the track's clips (re-sorted); a missing track answers (0, max).
RippleShift ripple_from(Session& session, TrackId track, std::int64_t from, std::int64_t offset);

// How far the material at and after the position can move later before it
// meets a locked clip; the largest 64-bit value when nothing is in the way.
std::int64_t ripple_room(const Session& session, TrackId track, std::int64_t position);

// Opens a gap of `length` at the position by moving later material (and its
// automation, when that follows edits).
std::expected<void, RoomError> make_room(Session& session, TrackId track, std::int64_t position,
                                         std::int64_t length);

// The ascending positions where moved material may go once the listed clips
// have left the track.
std::vector<std::int64_t> ripple_slots(const Session& session, TrackId track, std::span<const ClipId> ids);
// The slot nearest to the position; 0 when there is none.
std::int64_t ripple_slot(const Session& session, TrackId track, std::int64_t position,
                         std::span<const ClipId> ids);

// The groups of the movable listed clips by destination, in first-met order.
std::vector<RippleGroup> ripple_groups(const Session& session, std::span<const ClipId> ids,
                                       std::span<const TrackPair> pairs);

// The ripple move: lifts the movable listed clips (closing their gaps) and
// inserts each destination's group at the slot nearest its earliest start +
// offset. Answers the number of clips moved. On failure the session is left
// partly changed for the caller to discard.
std::expected<std::size_t, RoomError> ripple_clips(Session& session, std::span<const ClipId> ids,
                                                   std::int64_t offset, std::span<const TrackPair> pairs);

// Adds the offset to the start of every clip starting at or after `from`
// (no locks, no automation, no re-sort).
void shift_from(Session& session, TrackId track, std::int64_t from, std::int64_t offset);

// Opens the gap [start, end) on the track, cutting a clip that straddles start.
void insert_silence(Session& session, TrackId track, std::int64_t start, std::int64_t end);

}  // namespace davud_engine::edit
