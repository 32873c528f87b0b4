// Takes: a musician's part played over the song (or a span of it), merged
// with the notes that must stay, and written into its MIDI clip.

#include <algorithm>

#include "davud/band/parts.h"
#include "davud/engine/band/band.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/edit/placement.h"
#include "davud/engine/engine.h"
#include "davud/model/session.h"

namespace davud_engine::band {
namespace {

using davud_midi::sequence::Note;
using davud_model::clip::Clip;
using davud_model::clip::MidiContent;

// The clip pointer borrows from the session that was searched and does not own the clip.
struct FoundMidi {
  const Clip* clip = nullptr;
  davud_model::TrackId track;
};

// The musician's clip in an active clip set, when it holds MIDI.
std::optional<FoundMidi> midi_clip(const Session& session, const Musician& musician) {
  // A musician without a clip, a clip that is not found and a clip without MIDI content give the
  // same null, and callers treat them alike as having no part.
  if (!musician.clip) return std::nullopt;
  auto found = session.find_clip(*musician.clip);
  if (!found || !found->clip) return std::nullopt;
  if (!std::holds_alternative<MidiContent>(found->clip->content)) return std::nullopt;
  return FoundMidi{found->clip, found->track};
}

// The clip must hold MidiContent, as std::get throws otherwise; callers get it from midi_clip,
// which checks this. The reference is valid as long as that clip's sequence.
const std::vector<Note>& notes_of(const Clip& clip) {
  return std::get<MidiContent>(clip.content).sequence->notes;
}

int role_order(const Session& session, std::uint64_t id) {
  const Musician* m = find_musician(session.band, id);
  // Unknown musicians and roles get 9, which sorts them behind the roles with lower numbers.
  if (!m) return 9;
  auto role = davud_band::role_from_id(m->role);
  return role ? static_cast<int>(*role) : 9;
}

}  // namespace

// Folds pitch, velocity, start and length into one number by xor and multiply. The order of the
// notes matters, so the same notes sorted differently give another value. An empty part gives the
// non-zero starting value, which keeps it apart from the 0 in made that means no take was written.
std::uint64_t fingerprint(std::span<const Note> notes) {
  std::uint64_t h = 0xCBF29CE484222325ULL;
  constexpr std::uint64_t kPrime = 0x100000001B3ULL;
  for (const Note& n : notes) {
    h = (h ^ n.pitch) * kPrime;
    h = (h ^ n.velocity) * kPrime;
    h = (h ^ static_cast<std::uint64_t>(n.start)) * kPrime;
    h = (h ^ static_cast<std::uint64_t>(n.length)) * kPrime;
  }
  return h;
}

// Counts like spreadsheet columns: 1 is A, 26 is Z, 27 is AA. For 27, n drops to 26, gives A and
// becomes 1, then drops to 0 and gives the second A. Taking one off in each round is needed
// because there is no digit for zero.
std::string take_name(std::uint32_t take) {
  std::uint64_t n = std::max<std::uint32_t>(take, 1);
  std::string out;
  while (true) {
    n -= 1;
    out.insert(out.begin(), static_cast<char>('A' + n % 26));
    if (n < 26) break;
    n /= 26;
  }
  return out;
}

// Returns a copy with the starts moved from the clip's ticks to ticks counted from origin. Passing
// song.start makes parts comparable with the song's bars even if the clip has been moved.
std::optional<Notes> part_of(const Session& session, const Musician& musician, std::int64_t origin) {
  auto found = midi_clip(session, musician);
  if (!found) return std::nullopt;
  const std::int64_t at = session.tempo.samples_to_ticks(found->clip->start, session.sample_rate.hz);
  Notes notes = notes_of(*found->clip);
  for (Note& n : notes) n.start += at - origin;
  return notes;
}

// Compares starts relative to the clip, so moving the whole clip is not an edit. This agrees with
// play_one, which hashes starts counted from the song's start and places the clip exactly there.
bool edited(const Session& session, const Musician& musician) {
  auto found = midi_clip(session, musician);
  return found && musician.made != 0 && fingerprint(notes_of(*found->clip)) != musician.made;
}

// Turns session bar numbers into zero-based song bars, cut to the song. With start_bar 5 and 8
// bars, 3 to 6 becomes 0 to 1. Without to, the span is one bar. Null comes back when from is
// absent and also when the range misses the song, while play reads a null span as the whole song.
std::optional<Span> region(const davud_model::band::Band& band, std::optional<std::uint32_t> from,
                           std::optional<std::uint32_t> to) {
  if (!from) return std::nullopt;
  // 64-bit, so that start plus bars cannot wrap around for large values.
  const std::uint64_t f = std::max<std::uint32_t>(1, band.start_bar);
  const std::uint64_t l = band.bars == 0 ? f : f + band.bars - 1;
  const std::uint64_t last = std::min<std::uint64_t>(l, to.value_or(*from));
  const std::uint64_t first = std::max<std::uint64_t>(*from, f);
  if (last < first) return std::nullopt;
  return Span{static_cast<std::uint32_t>(first - f), static_cast<std::uint32_t>(last - f)};
}

std::size_t bar_index(std::span<const davud_band::Bar> bars, std::int64_t tick) {
  if (bars.empty()) return 0;
  // A note up to 60 ticks ahead of a bar line belongs to the bar after it, so slightly early
  // playing stays with its beat. If the first bar is 3840 long, tick 3780 is in bar 1 and 3779 in
  // bar 0. Ticks past the end count as the last bar.
  for (std::size_t i = 0; i < bars.size(); ++i)
    if (bars[i].start + bars[i].length > tick + 60) return i;
  return bars.size() - 1;
}

// Works on its own copy of the musician and stores it at the very end, so the failure return
// further down leaves the session's musician as it was.
std::expected<void, EngineError> play_one(Engine& engine, Musician musician, std::optional<Span> span,
                                          bool new_take) {
  const Session& session = engine.session();
  const davud_band::Song song = song_of(session);
  const std::uint32_t t = musician.takes;
  // The first take uses the seed the musician came with. A later new take derives another seed,
  // made odd and so never zero; without new_take, the seed and take number stay unchanged.
  if (new_take || t == 0) {
    if (t == 0) {
      musician.takes = 1;
    } else {
      musician.seed = (musician.seed * 0x5851F42D4C957F2DULL + 0x14057B7EF767814FULL + t) | 1ULL;
      musician.takes = t + 1;
    }
  }
  davud_band::Partners partners;
  // The first other drummer and bassist with a part are handed over, in song ticks. play works in
  // role order, so partners earlier in that order already have their new parts by now.
  for (const Musician& other : session.band.musicians) {
    if (other.id == musician.id) continue;
    if (!partners.drums && other.role == "drums") partners.drums = part_of(session, other, song.start);
    if (!partners.bass && other.role == "bass") partners.bass = part_of(session, other, song.start);
  }
  davud_band::Performer performer;
  performer.touches = davud_band::Touches::from_words(musician.touches);
  performer.seed = musician.seed;
  performer.complexity = musician.complexity;
  performer.feel = musician.feel;
  performer.energy = musician.energy;
  performer.role = role_of(musician);
  Notes fresh = davud_band::perform(song, performer, partners);
  std::optional<Notes> old = part_of(session, musician, song.start);

  const std::uint32_t count = static_cast<std::uint32_t>(song.bars.size());
  const Span whole = span.value_or(Span{0, count == 0 ? 0 : count - 1});
  const std::uint32_t first_bar = std::max<std::uint32_t>(1, session.band.start_bar);
  // Locks and rests are kept in session bar numbers, whereas the span and bar_index use song
  // indexes.
  auto number_of = [&](std::int64_t tick) {
    return first_bar + static_cast<std::uint32_t>(bar_index(song.bars, tick));
  };
  Notes merged;
  if (old) {
    for (const Note& n : *old) {
      const auto index = static_cast<std::uint32_t>(bar_index(song.bars, n.start));
      // Old notes stay outside the span and in locked bars. The loop over fresh notes uses the
      // opposite test, so a bar takes its notes from one source and never from both.
      if (index < whole.first || index > whole.second || is_locked(musician, number_of(n.start)))
        merged.push_back(n);
    }
  }
  for (const Note& n : fresh) {
    const auto index = static_cast<std::uint32_t>(bar_index(song.bars, n.start));
    if (index >= whole.first && index <= whole.second && !is_locked(musician, number_of(n.start)))
      merged.push_back(n);
  }
  const std::int64_t end = song.end();
  // Runs after merging, so a rest also silences old notes, even in a locked bar. Notes that start
  // outside the song are dropped as well.
  std::erase_if(merged, [&](const Note& n) { return rests_in(musician, number_of(n.start)) || n.start < 0 || n.start >= end; });
  // Has to come before the fingerprint, which depends on note order.
  std::stable_sort(merged.begin(), merged.end(), [](const Note& a, const Note& b) {
    return a.start != b.start ? a.start < b.start : a.pitch < b.pitch;
  });

  const std::uint32_t rate = session.sample_rate.hz;
  const std::int64_t clip_start = session.tempo.tick_to_samples(song.start, rate);
  const std::int64_t clip_end = session.tempo.tick_to_samples(song.start + end, rate);
  const std::int64_t length = std::max<std::int64_t>(1, clip_end - clip_start);
  // Taken before the notes are moved into the sequence, which leaves merged unusable for hashing.
  musician.made = fingerprint(merged);
  davud_midi::sequence::Sequence sequence;
  sequence.notes = std::move(merged);
  const std::string name = musician.name + " " + take_name(musician.takes);

  std::optional<FoundMidi> found = midi_clip(session, musician);
  Session& writable = engine.session_mut();
  // A clip that sits on another track is left alone, and a new one is placed on the musician's own
  // track. Reusing the clip keeps its id.
  if (found && found->track == musician.track) {
    davud_model::clip::Clip* clip = writable.find_clip_mut(*musician.clip);
    clip->start = clip_start;
    clip->length = length;
    clip->name = name;
    clip->content = MidiContent{davud_model::Cow<davud_midi::sequence::Sequence>(std::move(sequence))};
  } else {
    auto id = writable.try_new_clip_id();
    if (!id) return std::unexpected(cmd::bad("band", "no ids are left for a new clip"));
    edit::place_clip(writable, musician.track,
                     davud_model::clip::Clip::midi(*id, name, clip_start, length, std::move(sequence)));
    musician.clip = *id;
  }
  if (Musician* stored = musician_mut(writable.band, musician.id)) *stored = std::move(musician);
  return {};
}

// No ids means the whole band. Musicians played before an error keep their new takes.
std::expected<Played, EngineError> play(Engine& engine, std::span<const std::uint64_t> ids,
                                        std::optional<Span> span, bool new_take, bool replace) {
  std::vector<std::uint64_t> order(ids.begin(), ids.end());
  if (order.empty())
    for (const Musician& m : engine.session().band.musicians) order.push_back(m.id);
  // Stable, so musicians with the same role keep the order in which they were given.
  std::stable_sort(order.begin(), order.end(), [&](std::uint64_t a, std::uint64_t b) {
    return role_order(engine.session(), a) < role_order(engine.session(), b);
  });
  Played result;
  for (std::uint64_t id : order) {
    // Looked up again for each musician because the previous turn may have changed the session and
    // the list of musicians.
    const Session& session = engine.session();
    const Musician* found = find_musician(session.band, id);
    if (!found) return std::unexpected(cmd::bad("band", "no musician " + std::to_string(id)));
    Musician musician = *found;
    // A musician whose track is gone is removed from the band and listed neither as played nor as
    // kept.
    if (!session.track(musician.track)) {
      std::erase_if(engine.session_mut().band.musicians, [&](const Musician& m) { return m.id == id; });
      continue;
    }
    // Hand edits are protected when the whole song is played without replace. Naming a span counts
    // as consent to overwrite its unlocked bars.
    if (!replace && !span && edited(session, musician)) {
      result.kept.push_back(musician.name);
      continue;
    }
    // Copied first because the musician is moved into play_one.
    std::string name = musician.name;
    if (auto done = play_one(engine, std::move(musician), span, new_take); !done)
      return std::unexpected(done.error());
    result.played.push_back(std::move(name));
  }
  return result;
}

}  // namespace davud_engine::band
