/*
 * Builds small sessions in memory and reads them back as plain values, so a test can state a
 * track's expected content as a list of pairs. Clips take their ids from the session and reach a
 * track through one shared append, while the readers look at the same session through const
 * access. Writes address a track by its index in the session's track list, so the track must have
 * been made in that same session first.
 */
#pragma once
// A small session builder for the editing algorithm tests: tracks of any
// kind with audio or MIDI clips placed directly into their active clip sets.

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "davud/model/session.h"

namespace edit_test {

using davud_model::ClipId;
using davud_model::SourceId;
using davud_model::TrackId;
using davud_model::clip::Clip;
using davud_model::session::Session;
using davud_model::track::TrackKind;

inline constexpr std::int64_t kMaxPos = std::numeric_limits<std::int64_t>::max();

// (start, length) of one clip.
using Extent = std::pair<std::int64_t, std::int64_t>;

struct EditFixture {
  Session session = Session::create("edit", 48000);

  TrackId track(TrackKind kind = TrackKind::Audio) {
    return session.add_track(kind, davud_model::mixer::ChannelFormat::stereo());
  }

  // Appends without clearing or sorting, as a loaded session may hold clips.
  ClipId put(TrackId track, Clip clip) {
    // Read before the clip is moved into the list; afterwards the moved-from object is no longer
    // relied on.
    const ClipId id = clip.id;
    auto& t = session.tracks.mut(*session.track_index(track));
    t.clipsets[t.active_clipset].clips.push_back(std::move(clip));
    return id;
  }

  // Clips made without a source all share source 900 and differ only in id, offset and extent.
  Clip audio(std::int64_t start, std::int64_t length, std::int64_t offset = 0, SourceId source = SourceId{900}) {
    return Clip::audio(session.new_clip_id(), "a", source, offset, start, length);
  }

  ClipId add(TrackId track, std::int64_t start, std::int64_t length, std::int64_t offset = 0) {
    return put(track, audio(start, length, offset));
  }

  ClipId add_locked(TrackId track, std::int64_t start, std::int64_t length) {
    Clip c = audio(start, length);
    c.edit_locked = true;
    return put(track, std::move(c));
  }

  const davud_model::CowList<Clip>& clips(TrackId track) const { return session.track(track)->clips(); }

  std::vector<Extent> extents(TrackId track) const {
    std::vector<Extent> out;
    for (const Clip& c : clips(track)) out.emplace_back(c.start, c.length);
    return out;
  }

  // The lookup is dereferenced unchecked, so the id must belong to a clip that is still in the
  // session.
  const Clip& clip(ClipId id) const { return *session.find_clip(id)->clip; }

  davud_model::automation::AutomationLane& volume(TrackId track) {
    return session.tracks.mut(*session.track_index(track)).lane_mut(davud_model::automation::AutoParam{});
  }
  std::vector<std::int64_t> volume_times(TrackId track) const {
    std::vector<std::int64_t> out;
    const auto* lane = session.track(track)->lane(davud_model::automation::AutoParam{});
    // A track without the lane reads as an empty list, just like a lane without points.
    if (lane != nullptr) {
      for (const auto& p : lane->points) out.push_back(p.at);
    }
    return out;
  }
};

// Only neighbours are compared, which is enough for a whole list. Equal starts need ascending ids,
// and a list of no or one clip counts as sorted.
inline bool sorted_by_start_id(const davud_model::CowList<Clip>& clips) {
  for (std::size_t i = 1; i < clips.size(); ++i) {
    const Clip& a = clips[i - 1];
    const Clip& b = clips[i];
    if (a.start > b.start || (a.start == b.start && b.id < a.id)) return false;
  }
  return true;
}

}  // namespace edit_test
