/*
 * Merges neighbouring clips into one, for audio by extending a clip over its continuation and for
 * MIDI by writing a new sequence. rejoin collects runs of clips that joins accepts, folds each run
 * into its first clip and then drops the others. consolidate_midi takes trimmed copies from
 * copy_range, which relies on rebase_midi_start to line up their events, and shifts them all onto
 * one tick axis. Clip positions are in samples and MIDI events in ticks, so offsets between the
 * two go through the tempo map.
 */
#include "davud/engine/edit/rejoin.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <variant>
#include <vector>

#include "davud/engine/edit/range.h"
#include "track_clips.h"

namespace davud_engine::edit {

namespace {

using davud_model::clip::AudioContent;
using davud_model::clip::GainPoint;
using davud_model::clip::MidiContent;
using davud_time::sat_add;
using davud_time::sat_sub;

// Level differences below this are inaudible and do not need a seam point.
constexpr float kSeamTolerance = 1e-4F;

bool clips_in_order(const davud_model::CowList<Clip>& clips) {
  return std::is_sorted(clips.begin(), clips.end(), [](const Clip& a, const Clip& b) {
    return a.start != b.start ? a.start < b.start : a.id < b.id;
  });
}

// True when `current` continues the material of `previous` (whose end, after
// earlier joins, is previous_end) and has a seam inside the window.
bool joins(const Clip& previous, std::int64_t previous_end, const Clip& current, std::int64_t from, std::int64_t to) {
  const auto* a = std::get_if<AudioContent>(&previous.content);
  const auto* b = std::get_if<AudioContent>(&current.content);
  if (a == nullptr || b == nullptr || a->source != b->source) return false;
  // An overlap is not joined, but a gap is accepted if the offsets line up; the joined clip then
  // spans the gap.
  if (current.start < previous_end) return false;
  if (previous_end < from || current.start > to) return false;
  std::int64_t distance = sat_sub(current.start, previous.start);
  const double r = previous.stretch;
  // Timeline distance is turned into source distance. If the first clip starts at 0 with offset
  // 100 and stretch 2.0, one starting at 1000 is 500 further into the source and must have offset
  // 600. A stretch that is zero, negative or not finite skips the division.
  if (std::isfinite(r) && r > 0.0 && std::abs(r - 1.0) >= 1e-9) {
    distance = davud_time::round_to_i64(static_cast<double>(distance) / r);
  }
  if (sat_add(a->offset, distance) != b->offset) return false;
  return previous.muted == current.muted && std::abs(previous.stretch - current.stretch) < 1e-9 &&
         std::abs(previous.gain_db - current.gain_db) < 1e-6F;
}

void insert_point(std::vector<GainPoint>& env, GainPoint point) {
  // A point already at the same position ends up after the new one, and the list stays in
  // ascending order.
  auto at = std::find_if(env.begin(), env.end(), [&](const GainPoint& p) { return p.first >= point.first; });
  env.insert(at, point);
}

// Joins the envelope of `current` (starting `distance` after `previous`) onto
// `previous`, so both pieces keep the levels they had.
void join_envelopes(Clip& previous, const Clip& current, std::int64_t distance) {
  if (previous.gain_env.empty() && current.gain_env.empty()) return;
  const std::int64_t last = sat_sub(previous.length, 1);
  // Both seam levels are read before the point lists change, as the steps below alter what
  // env_db_at sees.
  const float q = previous.env_db_at(last);
  const float f = current.env_db_at(0);
  // Points at or past the old end had no effect inside the clip, but would now fall among those
  // appended from the next one and break the order.
  std::erase_if(previous.gain_env, [&](const GainPoint& p) { return p.first >= previous.length; });
  for (const GainPoint& p : current.gain_env) {
    if (p.first >= 0) previous.gain_env.emplace_back(sat_add(p.first, distance), p.second);
  }
  // Pins the step at the seam where the merged envelope does not already give it. With a previous
  // length of 1000 ending at -6 and a next clip beginning at 0 directly after it, the points are
  // {999, -6} and {1000, 0}. The second check runs on the envelope with the first point in it.
  if (std::abs(previous.env_db_at(distance) - f) > kSeamTolerance) insert_point(previous.gain_env, {distance, f});
  if (std::abs(previous.env_db_at(last) - q) > kSeamTolerance) insert_point(previous.gain_env, {last, q});
}

}  // namespace

std::size_t rejoin(Session& session, TrackId track, std::int64_t from, std::int64_t to) {
  const auto* found = track_clips::clips_of(session, track);
  if (found == nullptr) return 0;
  // Runs are built from direct neighbours, so the list must be in time order first. The list is
  // fetched again afterwards, because the sort goes through clipset_mut.
  if (!clips_in_order(*found)) track_clips::clipset_mut(session, track)->sort();
  const auto& clips = *track_clips::clips_of(session, track);

  // Runs of clip indices that become one clip each.
  std::vector<std::vector<std::size_t>> runs;
  std::int64_t run_end = 0;
  for (std::size_t i = 0; i < clips.size(); ++i) {
    if (!runs.empty() && joins(clips[runs.back().front()], run_end, clips[i], from, to)) {
      runs.back().push_back(i);
    } else {
      runs.push_back({i});
    }
    // Follows the latest clip of the run, while joins compares source offsets with the first one,
    // so rounding does not add up along a long run.
    run_end = clips[i].end();
  }
  const std::size_t joined = clips.size() - runs.size();
  if (joined == 0) return 0;

  davud_model::track::Clipset& set = *track_clips::clipset_mut(session, track);
  for (const auto& run : runs) {
    if (run.size() < 2) continue;
    Clip& head = set.clips.mut(run.front());
    for (std::size_t k = 1; k < run.size(); ++k) {
      const Clip& next = set.clips[run[k]];
      // Must come before the length is changed, since join_envelopes takes head.length as the old
      // end. The head keeps its id and fade in and gets the fade out of the last clip; fades at
      // the inner seams disappear.
      join_envelopes(head, next, davud_time::sat_sub(next.start, head.start));
      head.length = davud_time::sat_sub(next.end(), head.start);
      head.fade_out = next.fade_out;
    }
  }
  // The joined clips were never written, so their objects identify them.
  std::unordered_set<const Clip*> dropped;
  // A second pass, after the last call to mut, so the addresses are those of the list as retain
  // will walk it.
  for (const auto& run : runs) {
    for (std::size_t k = 1; k < run.size(); ++k) dropped.insert(&set.clips[run[k]]);
  }
  set.clips.retain([&](const Clip& c) { return !dropped.contains(&c); });
  return joined;
}

// Replaces nothing by itself: the merged clip is handed to place_clip. It is created even when no
// notes are found, and false is returned only for a missing track or one of another kind.
bool consolidate_midi(Session& session, TrackId track, std::int64_t from, std::int64_t to) {
  using davud_time::sat_add;
  using davud_time::sat_sub;
  const auto* t = session.track(track);
  if (t == nullptr) return false;
  using davud_model::track::TrackKind;
  if (t->kind != TrackKind::Midi && t->kind != TrackKind::Instrument) return false;
  std::string name = t->name;
  const auto tick = [&](std::int64_t position) {
    return track_clips::tick_of(session.tempo, session.sample_rate.hz, position);
  };
  const std::int64_t base = tick(from);
  davud_midi::sequence::Sequence merged;
  for (const Clip& copy : copy_range(session, track, from, to)) {
    const auto* midi = std::get_if<davud_model::clip::MidiContent>(&copy.content);
    if (copy.muted || midi == nullptr) continue;
    // Both values are differences of absolute ticks, because under a changing tempo the same
    // number of samples can be a different number of ticks.
    const std::int64_t u = sat_sub(tick(sat_add(from, copy.start)), base);
    const std::int64_t f = sat_sub(sat_sub(tick(sat_add(from, copy.end())), base), u);
    for (const auto& note : midi->sequence->notes) {
      if (note.start < 0 || note.start >= f) continue;
      merged.notes.push_back(note);
      merged.notes.back().start = sat_add(note.start, u);
      // Cuts a note that rings past the end of its clip. With f = 960 and u = 480, a note at 900
      // of length 200 becomes one at 1380 of length 60.
      merged.notes.back().length = std::min(note.length, sat_sub(f, note.start));
    }
    for (const auto& ev : midi->sequence->ctrls) {
      if (ev.tick < 0 || ev.tick >= f) continue;
      merged.ctrls.push_back(ev);
      merged.ctrls.back().tick = sat_add(ev.tick, u);
    }
  }
  merged.sort();
  const std::int64_t length = std::max<std::int64_t>(sat_sub(to, from), 1);
  Clip clip = Clip::midi(session.new_clip_id(), std::move(name), from, length, std::move(merged));
  place_clip(session, track, std::move(clip));
  return true;
}

// Expects clip.start to be the new start already, with old_start the one the events still refer
// to. If the start moved by 480 ticks, a note at 240 is removed, even if it sounds past the cut,
// and one at 500 moves to 20.
void rebase_midi_start(Clip& clip, std::int64_t old_start, const davud_time::tempo::TempoMap& tempo,
                       std::uint32_t sample_rate) {
  auto* midi = std::get_if<davud_model::clip::MidiContent>(&clip.content);
  if (midi == nullptr) return;
  const std::int64_t u = davud_time::sat_sub(track_clips::tick_of(tempo, sample_rate, clip.start),
                                             track_clips::tick_of(tempo, sample_rate, old_start));
  // Returns before mut, so a sequence that needs no change is not opened for writing.
  if (u == 0) return;
  auto& seq = midi->sequence.mut();
  std::erase_if(seq.notes, [&](const auto& n) { return n.start < u; });
  std::erase_if(seq.ctrls, [&](const auto& e) { return e.tick < u; });
  for (auto& n : seq.notes) n.start = davud_time::sat_sub(n.start, u);
  for (auto& e : seq.ctrls) e.tick = davud_time::sat_sub(e.tick, u);
}

}  // namespace davud_engine::edit
