/*
 * Builds, finds and removes fades and crossfades in a track's clips. A crossfade is not stored as
 * an object: it is read from the overlap of two clips, and its curves are the later clip's fade_in
 * and the earlier clip's fade_out. create_fades pulls butted clips over each other to make such
 * overlaps, the delete functions cut them back to a meeting point, and crossfade_landing prepares
 * a clip about to be put down. Code that pairs clips by neighbouring index sorts the set first.
 */
#include "davud/engine/edit/fades.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "davud/time/saturating.h"
#include "fade_facts.h"

namespace davud_engine::edit {

namespace dm = davud_model;
namespace td = davud_time;
namespace ff = fade_facts;

namespace {

// The crossfade at the start of clip x within one clip list.
std::optional<const Clip*> crossfade_partner_in(const dm::CowList<Clip>& clips, const Clip& x) {
  if (!ff::is_audio(x) || ff::locked(x)) return std::nullopt;
  const std::int64_t x_end = x.end();
  for (const Clip& y : clips) {
    if (y.id == x.id || !ff::is_audio(y) || ff::locked(y)) continue;
    const std::int64_t y_end = y.end();
    // The partner starts before x and ends inside it: y at 0 to 100 pairs with x at 80 to 200.
    // Equal starts, equal ends or one clip lying within the other do not count.
    if (y.start < x.start && x.start < y_end && y_end < x_end) return &y;
  }
  return std::nullopt;
}

std::int64_t overlap_middle(const Clip& earlier, const Clip& later) {
  const std::int64_t overlap = td::sat_sub(earlier.end(), later.start);
  return td::sat_add(later.start, overlap / 2);
}

}  // namespace

std::optional<Crossfade> crossfade_of(const Session& session, ClipId x) {
  const auto found = session.find_clip(x);
  if (!found) return std::nullopt;
  const dm::track::Track* track = session.track(found->track);
  if (track == nullptr) return std::nullopt;
  const auto partner = crossfade_partner_in(track->clips(), *found->clip);
  if (!partner) return std::nullopt;
  return Crossfade{found->track, (*partner)->id, found->clip->start, (*partner)->end()};
}

std::optional<CrossfadeHit> crossfade_at(const Session& session, TrackId track, std::int64_t position,
                                         std::int64_t tolerance) {
  const dm::track::Clipset* set = ff::active_set(session, track);
  if (set == nullptr) return std::nullopt;
  for (const Clip& x : set->clips) {
    const auto xf = crossfade_of(session, x.id);
    if (!xf) continue;
    if (td::sat_sub(xf->start, tolerance) <= position && position <= td::sat_add(xf->end, tolerance)) {
      return CrossfadeHit{x.id, xf->start, xf->end};
    }
  }
  return std::nullopt;
}

std::optional<CrossfadeCurves> crossfade_fades(const Session& session, ClipId x) {
  const auto xf = crossfade_of(session, x);
  if (!xf) return std::nullopt;
  const auto in = session.find_clip(x);
  const auto out = session.find_clip(xf->other);
  if (!in || !out) return std::nullopt;
  return CrossfadeCurves{in->clip->fade_in, out->clip->fade_out};
}

std::uint64_t create_fades(Session& session, TrackId track, std::int64_t from, std::int64_t to, FadeShape shape) {
  if (from >= to) return 0;
  dm::track::Clipset* set = ff::active_set_mut(session, track);
  if (set == nullptr) return 0;
  set->sort();
  auto& clips = set->clips;
  // Sorting and the moves below leave each clip's spare material after its end unchanged.
  std::vector<std::int64_t> tails;
  tails.reserve(clips.size());
  for (const Clip& c : clips) tails.push_back(ff::tail(session, c));

  std::uint64_t count = 0;
  std::unordered_set<std::uint64_t> crossfaded;
  for (std::size_t i = 0; i + 1 < clips.size(); ++i) {
    const std::int64_t b = clips[i].end();
    if (clips[i + 1].start != b || !(from < b && b < to)) continue;
    const std::int64_t e = td::sat_sub(b, std::max(from, clips[i].start));
    const std::int64_t g = td::sat_sub(std::min(clips[i + 1].end(), to), b);
    // o is how far the earlier clip reaches past the joint, l how far the later one reaches before
    // it. Clips 0 to 100 and 100 to 200 with range 80 to 130, a tail of 10 and a head of 50 give e
    // = 20, g = 30, o = 10 and l = 20.
    std::int64_t o = std::min(tails[i], g);
    std::int64_t l = std::min(ff::head(clips[i + 1]), e);
    // Without spare material (a tail may be negative) that edge stays where it is, but the fades
    // are still made.
    if (o < 1) o = 0;
    if (l < 1) l = 0;

    Clip& p = clips.mut(i);
    p.trim_end_to(td::sat_add(p.end(), o));
    // Each fade spans its clip's part of the range plus the extension. In the example the earlier
    // clip ends at 110 with a fade of 30, and the later starts at 80 with a fade of 50.
    p.fade_out = ff::made_fade(std::min(p.length, td::sat_add(e, o)), shape);
    Clip& n = clips.mut(i + 1);
    n.trim_start_to(td::sat_sub(n.start, l));
    n.fade_in = ff::made_fade(std::min(n.length, td::sat_add(l, g)), shape);
    crossfaded.insert(p.id.value);
    crossfaded.insert(n.id.value);
    ++count;
  }

  for (std::size_t i = 0; i < clips.size(); ++i) {
    const Clip& c = clips[i];
    if (crossfaded.contains(c.id.value)) continue;
    const std::int64_t s0 = c.start;
    const std::int64_t e0 = c.end();
    // The range has to cover exactly one edge. A clip at 100 to 300 gets a fade_in of 50 from
    // range 50 to 150 and a fade_out of 50 from 250 to 400; a range over the whole clip adds
    // nothing.
    if (from <= s0 && s0 < to && to < e0) {
      clips.mut(i).fade_in = ff::made_fade(td::sat_sub(to, s0), shape);
      ++count;
    } else if (s0 < from && from < e0 && e0 <= to) {
      clips.mut(i).fade_out = ff::made_fade(td::sat_sub(e0, from), shape);
      ++count;
    }
  }
  // A crossfade can move a clip's start back onto its neighbour's (two
  // one-sample clips butted at the joint); the set keeps its (start, id) order,
  // the order a saved project is read back in.
  set->sort();
  return count;
}

FadeRemoved delete_fade(Session& session, ClipId clip, bool fade_in) {
  const auto found = session.find_clip(clip);
  if (!found) return FadeRemoved::Nothing;
  dm::track::Clipset* set = ff::active_set_mut(session, found->track);
  if (set == nullptr) return FadeRemoved::Nothing;
  // The partner is taken as the direct neighbour by index, which needs the set in order.
  set->sort();
  auto& clips = set->clips;
  std::size_t at = 0;
  while (at < clips.size() && clips[at].id != clip) ++at;
  if (at == clips.size()) return FadeRemoved::Nothing;
  if ((fade_in ? clips[at].fade_in : clips[at].fade_out).len <= 0) return FadeRemoved::Nothing;

  const bool has_partner = fade_in ? at > 0 : at + 1 < clips.size();
  bool crossfade = false;
  if (has_partner) {
    const std::size_t partner = fade_in ? at - 1 : at + 1;
    const Clip& c = clips[at];
    const Clip& q = clips[partner];
    const bool overlaps = fade_in ? q.end() > c.start : q.start < c.end();
    const Fade& facing = fade_in ? q.fade_out : q.fade_in;
    // An overlap alone is not enough: without a fade on the facing edge, just the one fade is
    // cleared and both clips keep their edges.
    crossfade = overlaps && facing.len >= 1;
  }
  if (!crossfade) {
    Clip& c = clips.mut(at);
    (fade_in ? c.fade_in : c.fade_out) = ff::empty_fade();
    return FadeRemoved::Fade;
  }

  const std::size_t a = fade_in ? at - 1 : at;  // the earlier clip
  const std::size_t b = a + 1;
  clips.mut(a).fade_out = ff::empty_fade();
  clips.mut(b).fade_in = ff::empty_fade();
  if (clips[b].start < clips[a].end()) {
    // Both clips are cut to one shared point. For a pair at 0 to 110 and 80 to 200 that is 95,
    // which need not be the joint the crossfade was made from.
    const std::int64_t m = overlap_middle(clips[a], clips[b]);
    clips.mut(a).trim_end_to(m);
    clips.mut(b).trim_start_to(m);
  }
  set->sort();
  return FadeRemoved::Crossfade;
}

std::uint64_t delete_fades(Session& session, TrackId track, std::int64_t from, std::int64_t to) {
  dm::track::Clipset* set = ff::active_set_mut(session, track);
  if (set == nullptr) return 0;
  auto& clips = set->clips;
  std::uint64_t count = 0;
  std::unordered_set<std::uint64_t> noted;
  for (std::size_t i = 0; i < clips.size(); ++i) {
    const Clip& c = clips[i];
    // An empty or reversed range acts as a single position: a clip that contains from is touched,
    // its end excluded.
    const bool touched = from < to ? (c.start < to && c.end() > from) : (c.start <= from && from < c.end());
    if (!touched) continue;
    if (c.fade_in.len > 0 || c.fade_out.len > 0) ++count;
    Clip& w = clips.mut(i);
    w.fade_in = ff::empty_fade();
    w.fade_out = ff::empty_fade();
    noted.insert(w.id.value);
  }
  set->sort();
  for (std::size_t i = 0; i + 1 < clips.size(); ++i) {
    const Clip& a = clips[i];
    const Clip& b = clips[i + 1];
    // One touched clip of the pair is enough, so an untouched neighbour can be trimmed too.
    if (!noted.contains(a.id.value) && !noted.contains(b.id.value)) continue;
    if (!(b.start < a.end())) continue;
    const std::int64_t m = overlap_middle(a, b);
    clips.mut(i).trim_end_to(m);
    clips.mut(i + 1).trim_start_to(m);
  }
  set->sort();
  return count;
}

// Expects landing to carry its new start already. The returned span leaves out the overlapped
// parts, so a caller that clears just this span keeps the crossfaded ends of the neighbours.
std::pair<std::int64_t, std::int64_t> crossfade_landing(Session& session, TrackId track, Clip& landing) {
  const std::int64_t s = landing.start;
  const std::int64_t e = landing.end();
  const dm::track::Clipset* set = ff::active_set(session, track);
  if (!ff::is_audio(landing) || set == nullptr) return {s, e};

  std::optional<std::size_t> left;
  std::optional<std::size_t> right;
  for (std::size_t i = 0; i < set->clips.size(); ++i) {
    const Clip& c = set->clips[i];
    if (!ff::is_audio(c) || ff::locked(c)) continue;
    const std::int64_t ce = c.end();
    if (!left && c.start < s && s < ce && ce < e) left = i;
    if (!right && s < c.start && c.start < e && ce > e) right = i;
  }
  // With landing at 100 to 200, a left neighbour ending at 120 and a right one starting at 180, h
  // and t are both 20 and the result is 120 to 180.
  const std::int64_t h = left ? td::sat_sub(set->clips[*left].end(), s) : 0;
  const std::int64_t t = right ? td::sat_sub(e, set->clips[*right].start) : 0;
  // The two fades would run into each other, so nothing is changed and the whole span is returned.
  if (td::sat_add(h, t) > landing.length) return {s, e};

  if (left || right) {
    auto& clips = ff::active_set_mut(session, track)->clips;
    if (left) {
      Clip& y = clips.mut(*left);
      y.fade_out = ff::made_fade(std::min(y.length, h), FadeShape::EqualPower);
      landing.fade_in = ff::made_fade(h, FadeShape::EqualPower);
    }
    if (right) {
      Clip& z = clips.mut(*right);
      z.fade_in = ff::made_fade(std::min(z.length, t), FadeShape::EqualPower);
      landing.fade_out = ff::made_fade(t, FadeShape::EqualPower);
    }
  }
  const std::int64_t inner_a = td::sat_add(s, h);
  const std::int64_t inner_b = td::sat_sub(e, t);
  return {std::min(inner_a, inner_b), std::max(inner_a, inner_b)};
}

}  // namespace davud_engine::edit
