/*
 * Cuts clips at a position and gives the resulting pieces their ids and names. split_clip makes
 * the two pieces of one clip without touching a session; separate finds the clips to cut on a
 * track, calls it for each and puts the pieces back in order. Both public variants go through
 * separate and differ in the filter and in whether right pieces take an automatic name. Those
 * names come from counters in the session, which are moved out during the edit and must be put
 * back at the end.
 */
#include "davud/engine/edit/split.h"

#include <algorithm>
#include <utility>
#include <variant>
#include <vector>

#include "davud/model/clip_list.h"
#include "track_clips.h"

namespace davud_engine::edit {

namespace {

namespace tc = track_clips;
using davud_midi::sequence::Sequence;
using davud_model::clip::MidiContent;

// Strict on both sides, so a position on an edge cuts nothing and neither piece can be empty.
bool straddles(const Clip& clip, std::int64_t at) noexcept { return clip.start < at && at < clip.end(); }

// Keeps the notes and events before the tick offset in the left piece and
// moves the rest, rebased to the cut, into the right piece.
void divide_midi(Clip& left, Clip& right, std::int64_t tick_offset) {
  auto* l = std::get_if<MidiContent>(&left.content);
  auto* r = std::get_if<MidiContent>(&right.content);
  if (l == nullptr || r == nullptr) return;
  // Both pieces arrive as copies of the whole clip, so the left sequence serves as the source for
  // both. It must be read to the end before the erase below changes it.
  const Sequence& whole = *l->sequence;
  Sequence after;
  for (const auto& note : whole.notes) {
    // The start alone decides. With an offset of 480, a note at 500 goes to the right piece at 20,
    // while one at 400 of length 200 stays in the left piece at full length.
    if (note.start >= tick_offset) {
      after.notes.push_back(note);
      after.notes.back().start = davud_time::sat_sub(note.start, tick_offset);
    }
  }
  for (const auto& ev : whole.ctrls) {
    if (ev.tick >= tick_offset) {
      after.ctrls.push_back(ev);
      after.ctrls.back().tick = davud_time::sat_sub(ev.tick, tick_offset);
    }
  }
  const bool left_changes = !after.notes.empty() || !after.ctrls.empty();
  r->sequence = std::move(after);
  // If nothing lies after the cut, the left sequence is not opened for writing.
  if (left_changes) {
    Sequence& before = l->sequence.mut();
    std::erase_if(before.notes, [&](const auto& n) { return n.start >= tick_offset; });
    std::erase_if(before.ctrls, [&](const auto& e) { return e.tick >= tick_offset; });
  }
}

// Cuts the accepted straddling clips of the track, naming the right pieces
// when asked; answers the number of cuts.
std::size_t separate(Session& session, TrackId track, std::int64_t at,
                     davud_json::FunctionRef<bool(const Clip&)> accept, bool name) {
  const auto* clips = tc::clips_of(session, track);
  if (clips == nullptr) return 0;
  // Only the chunks about the cut are read.
  std::vector<std::size_t> cut;
  davud_model::clip::visit_about(*clips, at, at, [&](std::size_t i, const Clip& c) {
    if (straddles(c, at) && accept(c)) cut.push_back(i);
  });
  const std::size_t cuts = cut.size();
  if (cuts == 0) return 0;

  const davud_time::tempo::TempoMap tempo = session.tempo;
  const std::uint32_t rate = session.sample_rate.hz;
  // Reserved ascending, handed out from the highest.
  std::vector<ClipId> ids;
  ids.reserve(cuts);
  for (std::size_t i = 0; i < cuts; ++i) ids.push_back(session.new_clip_id());

  auto names = std::move(session.auto_names);
  // A map that has been moved from is in an unspecified state, so it is emptied explicitly until
  // the names return.
  session.auto_names.clear();
  davud_model::track::Clipset& set = *tc::clipset_mut(session, track);
  // In a list in order each right piece goes straight to its place (where
  // sorting would put it), so a cut through a long clip moves no others.
  const bool ordered = davud_model::clip::in_order(set.clips);
  std::vector<Clip> rights;
  for (std::size_t k = 0; k < cuts; ++k) {
    // With cuts at 2 and 5 in an unordered list, the first right piece goes in at 3, so the second
    // clip is by then at 6. In an ordered list the insertions wait until all cuts are made, and
    // the indices stay valid.
    const std::size_t i = ordered ? cut[k] : cut[k] + k;  // unordered: each earlier right piece lies before
    const Clip& c = set.clips[i];
    auto pieces = split_clip(c, at, ids.back(), tempo, rate);
    ids.pop_back();
    // pieces has a value here, because only clips that passed straddles were collected, and
    // split_clip tests the same condition.
    if (name) take_auto_name(names, pieces->right);
    set.clips.mut(i) = std::move(pieces->left);
    if (ordered) {
      rights.push_back(std::move(pieces->right));
    } else {
      set.clips.insert(i + 1, std::move(pieces->right));
    }
  }
  for (Clip& right : rights) {
    const std::size_t place = davud_model::clip::upper_position(set.clips, right);
    set.clips.insert(place, std::move(right));
  }
  session.auto_names = std::move(names);
  set.sort();
  return cuts;
}

}  // namespace

// The left piece keeps the id and the fade in, the right piece gets new_id and keeps the fade out;
// the cut itself has no fades. A position on or outside the edges returns nullopt.
std::optional<SplitPieces> split_clip(const Clip& clip, std::int64_t at, ClipId new_id,
                                      const davud_time::tempo::TempoMap& tempo, std::uint32_t sample_rate) {
  if (!straddles(clip, at)) return std::nullopt;
  SplitPieces out{clip, clip};
  out.left.trim_end_to(at);
  out.left.fade_out = {};
  out.right.id = new_id;
  out.right.trim_start_to(at);
  out.right.fade_in = {};
  // Taken from absolute positions, since the ticks covered by the left piece depend on the tempo
  // between the clip start and the cut.
  const std::int64_t tick_offset = davud_time::sat_sub(track_clips::tick_of(tempo, sample_rate, at),
                                                       track_clips::tick_of(tempo, sample_rate, clip.start));
  divide_midi(out.left, out.right, tick_offset);
  return out;
}

std::size_t separate_at(Session& session, TrackId track, std::int64_t at) {
  return separate(session, track, at, [](const Clip&) { return true; }, true);
}

// Leaves names alone, so a right piece keeps the name of the clip it was cut from.
std::size_t separate_at_if(Session& session, TrackId track, std::int64_t at,
                           davud_json::FunctionRef<bool(const Clip&)> accept) {
  return separate(session, track, at, accept, false);
}

void take_auto_name(std::map<std::uint64_t, davud_model::session::AutoName>& names, Clip& clip) {
  if (!clip.auto_name) return;
  auto it = names.find(*clip.auto_name);
  if (it == names.end()) return;
  // The name is taken before the counter advances, so clips handled one after another get
  // successive names. A clip without a key, or with one missing from the map, keeps its name.
  clip.name = it->second.generated();
  it->second.advance();
}

// before holds the ids that existed ahead of an edit; a clip whose id is not in it counts as new,
// and keep can still reject it.
void auto_name_new_clips(Session& session, TrackId track, const std::unordered_set<ClipId>& before,
                         davud_json::FunctionRef<bool(const Clip&)> keep) {
  const auto* clips = track_clips::clips_of(session, track);
  if (clips == nullptr) return;
  std::vector<std::size_t> picked;
  for (std::size_t i = 0; i < clips->size(); ++i) {
    const Clip& c = (*clips)[i];
    if (!before.contains(c.id) && keep(c)) picked.push_back(i);
  }
  if (picked.empty()) return;
  // Names are handed out in time order, with the id deciding between equal starts, whatever order
  // the list has. Only the indices are sorted, so they still fit the set that is opened below.
  std::stable_sort(picked.begin(), picked.end(), [&](std::size_t a, std::size_t b) {
    const Clip& x = (*clips)[a];
    const Clip& y = (*clips)[b];
    return x.start != y.start ? x.start < y.start : x.id < y.id;
  });
  auto names = std::move(session.auto_names);
  session.auto_names.clear();
  davud_model::track::Clipset& set = *track_clips::clipset_mut(session, track);
  for (std::size_t i : picked) take_auto_name(names, set.clips.mut(i));
  session.auto_names = std::move(names);
}

}  // namespace davud_engine::edit
