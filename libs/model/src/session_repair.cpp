// Repair and validation of a session read from text: values out of range are
// clamped, unusable entries dropped, older names rewritten; only an exhausted
// id counter or a repeated id refuses the session. What the program itself
// made and saved comes back as it was: a clip list keeps its stored order,
// which is the clips' layering (Send to Back, Bring to Front), and a MIDI
// track stays a MIDI track.

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <unordered_set>

#include "davud/model/edit_reach.h"
#include "davud/model/session.h"

namespace davud_model::session {
namespace {

// Marks the counter as used up: sanitize stops here so that it does not wrap to 0, and validate
// refuses a session whose next_id equals it.
constexpr std::uint64_t kLastId = std::numeric_limits<std::uint64_t>::max();

void bound_position(std::int64_t& position) { clip::bound(position); }

// The search resumes after the inserted text, so a replacement that contains the sought text is
// not replaced again. The sought text must not be empty, since it would match at every step and
// the loop would never end.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// Every id in use, of every kind, before anything is dropped.
std::uint64_t largest_id(const Session& s, bool& any) {
  // A result of 0 can mean that id 0 is in use or that there are no ids at all; the flag tells the
  // two apart. Clips are visited in every clipset, not only the active one.
  std::uint64_t m = 0;
  auto see = [&](std::uint64_t id) {
    any = true;
    m = std::max(m, id);
  };
  for (const track::Track& t : s.tracks) {
    see(t.id.value);
    for (const track::Clipset& cs : t.clipsets) {
      for (const clip::Clip& c : cs.clips) see(c.id.value);
    }
  }
  for (const source::Source& src : s.sources) see(src.id.value);
  for (const auto& entry : s.auto_names) see(entry.first);
  for (const source::VideoSource& v : s.videos) see(v.id);
  for (const mixer::Bus& b : s.busses) see(b.id.value);
  for (const markers::MarkerEntry& mk : s.markers) see(mk.id);
  for (const markers::Group& g : s.groups) see(g.id);
  return m;
}

void repair_lane(automation::AutomationLane& lane) {
  const auto [low, high] = lane.param.value_range();
  // Points without a finite value go before the clamp, because clamp passes NaN through unchanged
  // and would turn an infinity into a plausible extreme.
  std::erase_if(lane.points, [](const automation::AutomationPoint& p) { return !std::isfinite(p.value); });
  for (automation::AutomationPoint& p : lane.points) {
    p.value = std::clamp(p.value, low, high);
    bound_position(p.at);
  }
  // Sorting comes after the positions are bounded, so the order holds for the final values. Points
  // at the same position keep their stored order, which matters where two of them form a jump.
  std::stable_sort(lane.points.begin(), lane.points.end(),
                   [](const automation::AutomationPoint& a, const automation::AutomationPoint& b) { return a.at < b.at; });
}

void repair_track(track::Track& t) {
  if (t.view == "regions") t.view = "notes";
  t.mixer.sanitize();
  truncate_chars(t.name, kMaxNameChars);
  truncate_chars(t.comments, kMaxCommentChars);
  // The name is cut before it is handed to the new clipset. A track leaves here with at least one
  // clipset, which is what makes index 0 a valid fallback on the next line.
  if (t.clipsets.empty()) t.clipsets.push_back(track::Clipset::create(t.name));
  if (t.active_clipset >= t.clipsets.size()) t.active_clipset = 0;
  for (track::Clipset& cs : t.clipsets) {
    truncate_chars(cs.name, kMaxNameChars);
    // Dropping clips here is why sanitize takes the largest id beforehand and prunes the entries
    // that refer to clips afterwards.
    cs.clips.retain([](const clip::Clip& c) { return c.length > 0; });
    for (std::size_t i = 0; i < cs.clips.size(); ++i) cs.clips.mut(i).sanitize();
  }
  for (std::size_t i = 0; i < t.automation.size(); ++i) repair_lane(t.automation.mut(i));
}

void repair_auto_name(AutoName& scheme) {
  truncate_chars(scheme.name, kMaxAutoNameChars);
  // The suffix gets only the room that the name leaves. The name must be cut first, or the
  // unsigned subtraction could go below zero and wrap to a huge limit. A name that fills the limit
  // leaves an empty suffix.
  truncate_chars(scheme.suffix, kMaxAutoNameChars - count_chars(scheme.name));
  scheme.zeros = std::min(scheme.zeros, kMaxAutoNameZeros);
}

}  // namespace

void Session::adopt_earlier_names() {
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    if (tracks[i].view == "clip_gain") {
      tracks.mut(i).view = "clip_level";
    } else if (tracks[i].view == "playlists") {
      tracks.mut(i).view = "clipsets";
    }
  }
  // The flags to rename are copied out first, because erasing and inserting during the walk would
  // disturb the container being walked.
  std::vector<std::string> earlier;
  for (const std::string& flag : edit.flags) {
    if (flag.find("clip.gain") != std::string::npos || flag.find("clip_gain") != std::string::npos) {
      earlier.push_back(flag);
    }
  }
  for (std::string& flag : earlier) {
    // The old spelling is the key to erase, so this has to happen before the text is rewritten. A
    // flag such as "view.clip_gain" goes back in as "view.clip_level".
    edit.flags.erase(flag);
    replace_all(flag, "clip.gain", "clip.level");
    replace_all(flag, "clip_gain", "clip_level");
    edit.flags.insert(std::move(flag));
  }
  if (edit.flags.erase("view.clip.sync_point") > 0) edit.flags.insert("view.clip.snap_point");
}

// Schemes are kept by reference from the clips, so this gives the right answer only once the
// unusable clips have been dropped.
void Session::prune_auto_names() {
  if (auto_names.empty()) return;  // nothing to prune: no walk over every clip
  std::set<std::uint64_t> used;
  for (const clip::Clip& c : all_clips()) {
    if (c.auto_name) used.insert(*c.auto_name);
  }
  std::erase_if(auto_names, [&](const auto& entry) { return !used.contains(entry.first); });
}

// The order matters. The largest id is taken before anything is dropped, so the id of a dropped
// clip is not handed out again. Tracks are repaired before midi_originals and auto_names are
// pruned, so entries for dropped clips go too. The result still has to pass validate, which
// reports what cannot be repaired.
void Session::sanitize() {
  adopt_earlier_names();

  bool any_id = false;
  const std::uint64_t largest = largest_id(*this, any_id);
  // With 41 as the largest id, a stored next_id of 10 rises to 42 and one of 100 stays. A session
  // without ids needs at least 1.
  const std::uint64_t wanted = !any_id ? 1 : largest == kLastId ? kLastId : largest + 1;
  next_id = std::max(next_id, wanted);

  truncate_chars(name, kMaxNameChars);
  truncate_chars(comments, kMaxCommentChars);

  if (mix_snapshots.size() > mixer::kMaxMixSnapshots) mix_snapshots.resize(mixer::kMaxMixSnapshots);
  for (mixer::MixSnapshot& snapshot : mix_snapshots) snapshot.sanitize();

  for (std::size_t i = 0; i < tracks.size(); ++i) repair_track(tracks.mut(i));

  for (markers::MarkerEntry& m : markers) {
    bound_position(m.start);
    bound_position(m.end);
    truncate_chars(m.name, kMaxNameChars);
    truncate_chars(m.comments, kMaxCommentChars);
  }

  for (KeySignature& key : key_signatures) {
    bound_position(key.first);
    truncate_chars(key.second, kMaxNameChars);
  }

  for (auto& entry : midi_originals) clip::bound_sequence(entry.second.mut());

  bound_edit_positions(edit);
  bound_position(timecode_start);

  for (source::VideoSource& v : videos) {
    // The finite test is needed beside the sign test, because NaN is not less than zero and would
    // slip through.
    if (!std::isfinite(v.frame_rate) || v.frame_rate < 0.0) v.frame_rate = 0.0;
    if (!std::isfinite(v.duration) || v.duration < 0.0) v.duration = 0.0;
    truncate_chars(v.name, kMaxNameChars);
  }
  for (mixer::Bus& b : busses) truncate_chars(b.name, kMaxNameChars);
  for (mixer::OutputPath& o : outputs) truncate_chars(o.name, kMaxNameChars);
  for (markers::Group& g : groups) truncate_chars(g.name, kMaxNameChars);
  for (source::Source& src : sources) truncate_chars(src.name, kMaxNameChars);

  // Runs after repair_track, so the ids gathered are those of clips that survived.
  if (!midi_originals.empty()) {
    std::unordered_set<std::uint64_t> clip_ids;
    for (const clip::Clip& c : all_clips()) clip_ids.insert(c.id.value);
    std::erase_if(midi_originals, [&](const auto& entry) { return !clip_ids.contains(entry.first); });
  }

  band.sanitize();
  // Pruning comes first so that only schemes still in use are repaired.
  prune_auto_names();
  for (auto& entry : auto_names) repair_auto_name(entry.second);

  // Zero is replaced as well as negative and non-finite values, so the zoom that remains is a
  // positive number that can be divided by.
  if (!std::isfinite(edit.zoom.samples_per_px) || edit.zoom.samples_per_px <= 0.0) {
    edit.zoom.samples_per_px = kDefaultSamplesPerPx;
  }
  // A rate outside the range is replaced by the default and not moved to the nearest limit.
  if (sample_rate.hz < davud_time::SampleRate::kMin || sample_rate.hz > davud_time::SampleRate::kMax) {
    sample_rate = davud_time::SampleRate{};
  }
  tempo.sanitize();
}

namespace {

// Both limits are included. This is the test that the storable functions share; it reports a
// position out of range and changes nothing.
bool within(std::int64_t position) { return position >= -clip::kPositionLimit && position <= clip::kPositionLimit; }

bool storable_sequence(const davud_midi::sequence::Sequence& sequence) {
  for (const auto& note : sequence.notes) {
    // A note needs a length of at least 1. Start and length are tested separately and never added,
    // so the test itself cannot overflow.
    if (!within(note.start) || note.length < 1 || note.length > clip::kPositionLimit) return false;
  }
  for (const auto& event : sequence.ctrls) {
    if (!within(event.tick)) return false;
  }
  return true;
}

bool storable_clip(const clip::Clip& c) {
  if (!within(c.start) || c.length > clip::kPositionLimit || !within(c.snap_point)) return false;
  for (const clip::GainPoint& point : c.gain_env) {
    if (!within(point.first)) return false;
  }
  if (const auto* audio = std::get_if<clip::AudioContent>(&c.content)) return within(audio->offset);
  if (const auto* video = std::get_if<clip::VideoContent>(&c.content)) return within(video->offset);
  if (const auto* midi = std::get_if<clip::MidiContent>(&c.content)) return storable_sequence(midi->sequence.get());
  // Content of any other kind has no position that is tested here, so it passes once the clip's
  // own positions have.
  return true;
}

}  // namespace

// Looks at one track alone, inactive clipsets included, so a caller can test just the track it
// changed. It stops at the first position out of range.
bool storable(const track::Track& t) {
  for (const track::Clipset& cs : t.clipsets) {
    for (const clip::Clip& c : cs.clips) {
      if (!storable_clip(c)) return false;
    }
  }
  for (const automation::AutomationLane& lane : t.automation) {
    for (const automation::AutomationPoint& p : lane.points) {
      if (!within(p.at)) return false;
    }
  }
  return true;
}

// Covers the positions that sanitize bounds outside the tracks, except those in the edit state,
// which edit_positions_storable tests.
bool Session::storable_outside_tracks() const {
  for (const markers::MarkerEntry& m : markers) {
    if (!within(m.start) || !within(m.end)) return false;
  }
  for (const KeySignature& key : key_signatures) {
    if (!within(key.first)) return false;
  }
  for (const auto& entry : midi_originals) {
    if (!storable_sequence(entry.second.get())) return false;
  }
  return within(timecode_start);
}

// Tests the same eight fields that bound_edit_positions changes. A position added to EditState
// belongs in both functions, or one would accept what the other never bounds.
bool edit_positions_storable(const EditState& edit) noexcept {
  return within(edit.selection.start) && within(edit.selection.end) && within(edit.timeline_selection.start) &&
         within(edit.timeline_selection.end) && within(edit.playhead) && within(edit.pre_roll) &&
         within(edit.post_roll) && within(edit.zoom.scroll);
}

void bound_edit_positions(EditState& edit) noexcept {
  bound_position(edit.selection.start);
  bound_position(edit.selection.end);
  bound_position(edit.timeline_selection.start);
  bound_position(edit.timeline_selection.end);
  bound_position(edit.playhead);
  bound_position(edit.pre_roll);
  bound_position(edit.post_roll);
  bound_position(edit.zoom.scroll);
}

// Names the first id that is met a second time: 3, 7, 7, 3 reports 7. The kind serves only the
// message, and an empty list passes.
std::expected<void, SessionError> distinct(std::string_view kind, std::span<const std::uint64_t> ids) {
  std::unordered_set<std::uint64_t> seen;
  seen.reserve(ids.size());
  for (std::uint64_t id : ids) {
    if (!seen.insert(id).second) {
      return std::unexpected(
          SessionError::other("duplicate " + std::string(kind) + " id " + std::to_string(id)));
    }
  }
  return {};
}

std::expected<void, SessionError> Session::validate() const {
  if (next_id == kLastId) return std::unexpected(SessionError::other("the session id space is exhausted"));

  std::vector<std::uint64_t> ids;
  // The lambda reads the shared list by reference, so the list must be cleared between kinds. Ids
  // need to differ only within a kind: a track 5 and a bus 5 may coexist, but leftover track ids
  // would make that bus look like a duplicate.
  auto check = [&](std::string_view kind) { return distinct(kind, ids); };

  for (const track::Track& t : tracks) ids.push_back(t.id.value);
  if (auto r = check("track"); !r) return r;
  ids.clear();
  for (const clip::Clip& c : all_clips()) ids.push_back(c.id.value);
  if (auto r = check("clip"); !r) return r;
  ids.clear();
  for (const source::Source& src : sources) ids.push_back(src.id.value);
  if (auto r = check("source"); !r) return r;
  ids.clear();
  for (const source::VideoSource& v : videos) ids.push_back(v.id);
  if (auto r = check("video"); !r) return r;
  ids.clear();
  for (const mixer::Bus& b : busses) ids.push_back(b.id.value);
  if (auto r = check("bus"); !r) return r;
  ids.clear();
  for (const markers::MarkerEntry& m : markers) ids.push_back(m.id);
  if (auto r = check("marker"); !r) return r;
  ids.clear();
  for (const markers::Group& g : groups) ids.push_back(g.id);
  return check("group");
}

}  // namespace davud_model::session
