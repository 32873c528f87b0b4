/*
 * Trims clip edges, either those of one clip or those of a track's clips against a range or a
 * point. For one clip, trimmed works on a copy and holds each requested edge within the neighbours
 * (or the room ripple has) and the source material; trim_clip then writes the copy back, sorts the
 * list and, under ripple, shifts what follows. The track-wide functions apply no such limits. They
 * first look for a clip to change and take the clip set for writing only if there is one, since
 * that copies a shared track.
 */
#include "davud/engine/edit/trim.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include "davud/engine/edit/move.h"
#include "davud/engine/edit/rejoin.h"
#include "davud/engine/edit/ripple.h"
#include "track_clips.h"

namespace davud_engine::edit {

namespace {

using davud_time::kInt64Max;
using davud_time::sat_add;
using davud_time::sat_sub;

// Video material is bounded to this many seconds before it becomes samples.
constexpr double kMaxVideoSeconds = 10'000'000.0;

// Zero, negative, infinite and NaN factors count as 1, so material_span has a usable scale.
double effective_stretch(double stretch) noexcept { return std::isfinite(stretch) && stretch > 0.0 ? stretch : 1.0; }

// Moves the start keeping the end, with the MIDI notes kept in their places.
void move_start(Clip& clip, std::int64_t at, const Session& session) {
  // Read before the trim overwrites it; the MIDI rebase needs the old start.
  const std::int64_t old_start = clip.start;
  clip.trim_start_to(at);
  rebase_midi_start(clip, old_start, session.tempo, session.sample_rate.hz);
}

struct EdgeLimits {
  std::int64_t lowest_start = 0;
  std::int64_t highest_end = kInt64Max;
};

// Neighbours are told apart by their starts, so a clip with the same start bounds neither edge. An
// overlap that is already there does not push an edge inwards: for a clip at 100 to 200 and an
// earlier one at 50 to 120, lowest_start is min(120, 100) = 100.
EdgeLimits limits(const Session& session, TrackId track, const Clip& clip, bool ripple) {
  const std::int64_t start = clip.start;
  const std::int64_t end = clip.end();
  EdgeLimits out;
  if (ripple) {
    std::int64_t room = ripple_room(session, track, end);
    // Without room both limits sit on the present edges, so the clip can shrink but not grow.
    if (room < 1) room = 0;
    return EdgeLimits{sat_sub(start, room), sat_add(end, room)};
  }
  const auto* clips = track_clips::clips_of(session, track);
  if (clips == nullptr) return out;
  std::optional<std::int64_t> latest_end;
  std::optional<std::int64_t> earliest_start;
  for (const Clip& c : *clips) {
    if (&c == &clip || c.id == clip.id) continue;
    if (c.start < start) latest_end = std::max(latest_end.value_or(c.end()), c.end());
    if (c.start > start) earliest_start = std::min(earliest_start.value_or(c.start), c.start);
  }
  if (latest_end) out.lowest_start = std::max<std::int64_t>(std::min(*latest_end, start), 0);
  if (earliest_start) out.highest_end = std::max(*earliest_start, end);
  return out;
}

}  // namespace

// No value means no known bound: MIDI clips, and audio or video whose source the session lacks,
// are held by limits() alone.
std::optional<std::int64_t> material_len(const Session& session, const Clip& clip) {
  if (const auto* audio = std::get_if<davud_model::clip::AudioContent>(&clip.content)) {
    const auto* source = session.source(audio->source);
    if (source == nullptr) return std::nullopt;
    // Clamped while still unsigned, as a larger count would not fit the signed result.
    return static_cast<std::int64_t>(std::min<std::uint64_t>(source->frames, davud_time::kInt64Max));
  }
  if (const auto* video = std::get_if<davud_model::clip::VideoContent>(&clip.content)) {
    const auto* source = session.video(video->source.value);
    if (source == nullptr) return std::nullopt;
    // NaN is caught first because std::clamp would let it through.
    const double seconds = std::isnan(source->duration) ? 0.0 : std::clamp(source->duration, 0.0, kMaxVideoSeconds);
    return davud_time::round_to_i64(seconds * static_cast<double>(session.sample_rate.hz));
  }
  return std::nullopt;
}

// Gives the timeline range the whole source would cover with the clip where it is. With start
// 1000, source offset 200, stretch 2 and 1000 samples of material, off becomes 400 and material
// 2000, so the span is 600 to 2600. It is widened to the clip's own edges, so a clip already
// reaching past its material is not shortened by this bound.
std::optional<MaterialSpan> material_span(const Session& session, const Clip& clip) {
  using davud_time::sat_add;
  const auto len = material_len(session, clip);
  if (!len) return std::nullopt;
  const double r = effective_stretch(clip.stretch);
  std::int64_t off = davud_model::clip::source_offset(clip.content);
  std::int64_t material = *len;
  // Skipped for a stretch of practically 1, which keeps the integers exact instead of passing them
  // through a double.
  if (std::abs(r - 1.0) >= 1e-9) {
    off = davud_time::round_to_i64(static_cast<double>(off) * r);
    material = davud_time::round_to_i64(static_cast<double>(material) * r);
  }
  const std::int64_t s = davud_time::sat_sub(clip.start, off);
  return MaterialSpan{std::min(clip.start, s), std::max(sat_add(s, material), clip.end())};
}

// Changes nothing in the session. Only edit_locked refuses; a clip with just time_locked set is
// still trimmed.
std::optional<Clip> trimmed(const Session& session, ClipId id, std::optional<std::int64_t> new_start,
                            std::optional<std::int64_t> new_end, bool ripple) {
  const auto found = session.find_clip(id);
  if (!found || found->clip->edit_locked) return std::nullopt;
  EdgeLimits lim = limits(session, found->track, *found->clip, ripple);
  Clip copy = *found->clip;
  if (new_start) {
    const auto span = material_span(session, copy);
    if (span && span->earliest > lim.lowest_start) lim.lowest_start = span->earliest;
    const std::int64_t old_start = copy.start;
    move_start(copy, std::max(*new_start, lim.lowest_start), session);
    // Ripple turns a start trim into a change of length: 100 to 200 with a new start of 130 is cut
    // to 70 samples, then put back at 100 and ends at 170.
    if (ripple) copy.start = old_start;
  }
  if (new_end) {
    // Measured again, because the start step may have changed the copy since the first span.
    const auto span = material_span(session, copy);
    if (span && span->latest < lim.highest_end) lim.highest_end = span->latest;
    copy.trim_end_to(std::min(*new_end, lim.highest_end));
  }
  return copy;
}

std::optional<Clip> trim_clip(Session& session, ClipId id, std::optional<std::int64_t> new_start,
                              std::optional<std::int64_t> new_end, bool ripple) {
  const auto found = session.find_clip(id);
  if (!found) return std::nullopt;
  // Held by value, as the old edges are still needed after the clip is overwritten.
  const Clip old = *found->clip;
  const TrackId track = found->track;
  std::optional<Clip> result = trimmed(session, id, new_start, new_end, ripple);
  if (!result) return std::nullopt;
  davud_model::track::Clipset& set = *track_clips::clipset_mut(session, track);
  for (std::size_t i = 0; i < set.clips.size(); ++i) {
    if (set.clips[i].id == id) {
      set.clips.mut(i) = *result;
      break;
    }
  }
  set.sort();
  if (ripple) {
    // Negative when the clip got shorter: an end going from 200 to 170 gives -30.
    const std::int64_t change = davud_time::sat_sub(result->end(), old.end());
    const RippleShift shift = ripple_from(session, track, davud_time::sat_add(old.start, 1), change);
    // Automation is given the applied shift, not the requested change, so it goes by what the
    // ripple really did.
    follow_automation(session, track, old.end(), shift.applied, shift.limit);
  }
  return result;
}

std::size_t trim_to(Session& session, TrackId track, std::int64_t from, std::int64_t to) {
  const auto* clips = track_clips::clips_of(session, track);
  if (clips == nullptr) return 0;
  auto sticks_out = [&](const Clip& c) {
    // The clip must share at least one sample with the range and pass one of its ends. For 100 to
    // 200, a clip at 50 to 150 qualifies, while one at 200 to 250 only touches and is left alone.
    return std::max(c.start, from) < std::min(c.end(), to) && (c.start < from || c.end() > to);
  };
  if (std::none_of(clips->begin(), clips->end(), sticks_out)) return 0;
  davud_model::track::Clipset& set = *track_clips::clipset_mut(session, track);
  std::size_t count = 0;
  for (std::size_t i = 0; i < set.clips.size(); ++i) {
    if (!sticks_out(set.clips[i])) continue;
    Clip& c = set.clips.mut(i);
    const std::int64_t s = std::max(c.start, from);
    const std::int64_t e = std::min(c.end(), to);
    move_start(c, s, session);
    c.trim_end_to(e);
    ++count;
  }
  // New starts can change the order; sorting waits until the loop is done so that its indices stay
  // valid.
  set.sort();
  return count;
}

std::size_t trim_start_to(Session& session, TrackId track, std::int64_t at) {
  const auto* clips = track_clips::clips_of(session, track);
  if (clips == nullptr) return 0;
  // Strict on both sides: a clip that starts or ends exactly at the point has nothing to cut.
  auto straddles = [&](const Clip& c) { return c.start < at && at < c.end(); };
  if (std::none_of(clips->begin(), clips->end(), straddles)) return 0;
  davud_model::track::Clipset& set = *track_clips::clipset_mut(session, track);
  std::size_t count = 0;
  for (std::size_t i = 0; i < set.clips.size(); ++i) {
    if (!straddles(set.clips[i])) continue;
    move_start(set.clips.mut(i), at, session);
    ++count;
  }
  return count;
}

std::size_t trim_end_to(Session& session, TrackId track, std::int64_t at) {
  const auto* clips = track_clips::clips_of(session, track);
  if (clips == nullptr) return 0;
  auto straddles = [&](const Clip& c) { return c.start < at && at < c.end(); };
  if (std::none_of(clips->begin(), clips->end(), straddles)) return 0;
  davud_model::track::Clipset& set = *track_clips::clipset_mut(session, track);
  std::size_t count = 0;
  for (std::size_t i = 0; i < set.clips.size(); ++i) {
    if (!straddles(set.clips[i])) continue;
    // Only ends move here, so the order by start holds without a sort.
    set.clips.mut(i).trim_end_to(at);
    ++count;
  }
  return count;
}

// Finds clips on the other tracks of active edit groups whose same edge lies on exactly the same
// sample; one sample off is no match.
std::vector<ClipId> trim_mates(const Session& session, ClipId id, bool at_start) {
  const auto found = session.find_clip(id);
  if (!found) return {};
  const std::int64_t edge = at_start ? found->clip->start : found->clip->end();
  std::vector<ClipId> out;
  for (const auto& group : session.groups) {
    if (!group.active || !group.edit) continue;
    if (std::find(group.members.begin(), group.members.end(), found->track) == group.members.end()) continue;
    for (TrackId member : group.members) {
      if (member == found->track) continue;
      const auto* clips = track_clips::clips_of(session, member);
      if (clips == nullptr) continue;
      for (const Clip& c : *clips) {
        if (c.edit_locked || (at_start ? c.start : c.end()) != edge) continue;
        // Two groups can share a track, which would otherwise list its clip twice.
        if (std::find(out.begin(), out.end(), c.id) == out.end()) out.push_back(c.id);
      }
    }
  }
  return out;
}

}  // namespace davud_engine::edit
