/*
 * Turns a session's MIDI into measures of written notes, the form that both score writers take.
 * layout collects each chosen track's notes on a grid of sixteenths, lets score_bars cut the time
 * line into one list of bars for all parts, and has fill place each part's chords and rests in
 * those bars. Positions and lengths after quantising count sixteenths, and split_values breaks a
 * length into note values that can be drawn. spell and staff_step serve the writers later, giving
 * a pitch its name and its place on the staff.
 */
#include "davud/engine/score/layout.h"

#include <algorithm>
#include <limits>
#include <variant>

#include "davud/time/saturating.h"

namespace davud_engine::score {

namespace {

using davud_model::track::TrackKind;

// In sixteenths, from whole note down to sixteenth, dotted values included. split_values needs the
// descending order and the closing 1; the writers' type names, dots and flags are chosen by these
// same numbers.
constexpr std::uint32_t kNoteValues[] = {16, 12, 8, 6, 4, 3, 2, 1};
// Mean pitch below which a part is written in the bass clef (A below middle C).
constexpr std::int64_t kBassMeanBelow = 57;

// Tick to sixteenth, rounding to the nearest.
std::int64_t quantise_start(std::int64_t tick) {
  // Halves round up, and a tick before zero counts as zero. The saturating add keeps a huge tick
  // from overflowing.
  return davud_time::sat_add(std::max<std::int64_t>(tick, 0), kTicksPerSixteenth / 2) / kTicksPerSixteenth;
}
std::int64_t quantise_end(std::int64_t tick) {
  if (tick < 1) return 0;
  return davud_time::sat_add(tick, kTicksPerSixteenth / 2) / kTicksPerSixteenth;
}

bool notatable(TrackKind kind) { return kind == TrackKind::Midi || kind == TrackKind::Instrument; }

// The quantised notes of the unmuted MIDI clips of a track's active clip set.
std::vector<ScoreNote> track_notes(const davud_model::session::Session& session,
                                   const davud_model::track::Track& track) {
  std::vector<ScoreNote> notes;
  const auto& tempo = session.tempo;
  const std::uint32_t rate = session.sample_rate.hz;
  for (const auto& clip : track.clips()) {
    if (clip.muted) continue;
    const auto* midi = std::get_if<davud_model::clip::MidiContent>(&clip.content);
    if (midi == nullptr) continue;
    const std::int64_t clip_start = tempo.samples_to_ticks(clip.start, rate);
    const std::int64_t clip_end = tempo.samples_to_ticks(clip.end(), rate);
    for (const auto& note : midi->sequence->notes) {
      // At the cap the notes gathered so far are returned, so later clips are left out and the
      // call does not fail.
      if (notes.size() >= kMaxNotesPerPart) return notes;
      const std::int64_t at = davud_time::sat_add(clip_start, note.start);
      // Notes have to start inside the clip, its end excluded. One that starts inside and rings on
      // is cut at the clip's end below.
      if (at < clip_start || at >= clip_end || note.length <= 0) continue;
      const std::int64_t end_tick = std::min(davud_time::sat_add(at, note.length), clip_end);
      const std::int64_t start = quantise_start(at);
      // A note that rounds to nothing still gets one sixteenth: from 2.1 to 2.3 both edges round
      // to 2, and the end is raised to 3. chords_of and fill rely on an end after its start.
      const std::int64_t end = std::max(quantise_end(end_tick), davud_time::sat_add(start, 1));
      notes.push_back({start, end, note.pitch});
    }
  }
  return notes;
}

bool is_bass(const std::vector<ScoreNote>& notes) {
  if (notes.empty()) return false;
  std::int64_t sum = 0;
  for (const auto& note : notes) sum += note.pitch;
  // Compares the sum with 57 times the count, which avoids a rounded mean. Pitches 48 and 65 sum
  // to 113, below 114, so bass; a mean of exactly 57 stays treble.
  return sum < kBassMeanBelow * static_cast<std::int64_t>(notes.size());
}

// Gathers notes with the same start into one chord, lasting as long as its longest note, with
// pitches ascending and without duplicates. The result is a single voice: notes 0-4 and 0-2 with
// another at 3-5 become chords 0-3 and 3-5.
std::vector<ScoreChord> chords_of(std::span<const ScoreNote> notes) {
  std::vector<ScoreNote> sorted(notes.begin(), notes.end());
  std::stable_sort(sorted.begin(), sorted.end(), [](const ScoreNote& a, const ScoreNote& b) { return a.start < b.start; });
  std::vector<ScoreChord> chords;
  for (const auto& note : sorted) {
    if (chords.empty() || chords.back().start != note.start) chords.push_back({note.start, note.end, {}});
    auto& chord = chords.back();
    chord.end = std::max(chord.end, note.end);
    const auto at = std::lower_bound(chord.pitches.begin(), chord.pitches.end(), note.pitch);
    if (at == chord.pitches.end() || *at != note.pitch) chord.pitches.insert(at, note.pitch);
  }
  // Cutting each chord at the next one's start removes overlaps, which the binary search in fill
  // depends on.
  for (std::size_t i = 0; i + 1 < chords.size(); ++i) chords[i].end = std::min(chords[i].end, chords[i + 1].start);
  return chords;
}

// Appends the items of a span: rests without pitches, chord pieces tied to
// each other and, as asked, into and out of the span.
void append_span(std::vector<Item>& items, std::int64_t length, const std::vector<std::uint8_t>& pitches,
                 bool tie_in, bool tie_out) {
  // A length of zero or less gives no values, so callers may pass an empty gap. Five sixteenths
  // become 4 and 1, the first tied to the second.
  const auto values = split_values(length);
  for (std::size_t i = 0; i < values.size(); ++i) {
    Item item{pitches, values[i], false, false};
    if (!pitches.empty()) {
      item.tie_stop = i > 0 || tie_in;
      item.tie_start = tie_out || i + 1 < values.size();
    }
    items.push_back(std::move(item));
  }
}

// A measure over the item limit keeps as many items as fit with rests for the
// rest of the bar.
void cut_to_limit(std::vector<Item>& items, std::int64_t bar_length) {
  if (items.size() <= kMaxItemsPerMeasure) return;
  std::size_t keep = kMaxItemsPerMeasure;
  std::vector<std::uint32_t> rest;
  for (;;) {
    std::int64_t used = 0;
    for (std::size_t i = 0; i < keep; ++i) used += items[i].duration;
    rest = split_values(used < bar_length ? bar_length - used : 0);
    // Dropping an item lengthens the remainder, which may then need more rests, so the remainder
    // is split again on each pass until both fit together.
    if (keep + rest.size() > kMaxItemsPerMeasure && keep > 0) {
      --keep;
      continue;
    }
    break;
  }
  items.resize(keep);
  for (const std::uint32_t value : rest) items.push_back(Item{{}, value, false, false});
  // Reached with too many items when the rests alone pass the limit; the bar is then filled short.
  if (items.size() > kMaxItemsPerMeasure) items.resize(kMaxItemsPerMeasure);
}

}  // namespace

// Greedy, largest value first: 21 gives 16, 4, 1 and 7 gives 6, 1. It ends because 1 fits any
// positive length; zero or a negative length gives an empty list.
std::vector<std::uint32_t> split_values(std::int64_t length) {
  std::vector<std::uint32_t> out;
  while (length > 0) {
    for (const std::uint32_t value : kNoteValues) {
      if (value <= length) {
        out.push_back(value);
        length -= value;
        break;
      }
    }
  }
  return out;
}

std::vector<ScoreBar> score_bars(const davud_time::tempo::TempoMap& tempo, std::int64_t last) {
  std::vector<ScoreBar> bars;
  for (std::int64_t k = 1; bars.size() < kMaxBars; ++k) {
    const std::int64_t start_tick = tempo.bar_start_tick(k);
    const std::int64_t end_tick = tempo.bar_start_tick(davud_time::sat_add(k, 1));
    // A bar that does not advance, as when ticks saturate, ends the list.
    if (end_tick <= start_tick) break;
    const std::int64_t start = start_tick / kTicksPerSixteenth;
    const std::int64_t end = end_tick / kTicksPerSixteenth;
    // Both edges round down, so neighbouring bars share an edge and leave no gap. Of two 1/32 bars
    // the first maps to 0-0 and is skipped, the second to 0-1 and is kept.
    if (start >= end) continue;
    const auto meter = tempo.meter_at_tick(start_tick);
    const std::int64_t numerator = meter.numerator == 0 ? 1 : meter.numerator;
    const std::int64_t denominator = meter.denominator == 0 ? 1 : meter.denominator;
    // A whole note has 3840 ticks, so 3/4 gives 960 * 3 = 2880. The lower bound of 1 covers
    // denominators above 3840.
    const std::int64_t meter_ticks = std::max<std::int64_t>(3840 / denominator, 1) * numerator;
    ScoreBar bar{start, end - start, static_cast<std::uint32_t>(numerator), static_cast<std::uint32_t>(denominator)};
    if (meter_ticks < kTicksPerSixteenth) {
      // Bars shorter than a sixteenth are shown by their length in sixteenths.
      const std::int64_t length = end - start;
      bar.beats = length <= std::numeric_limits<std::uint32_t>::max() ? static_cast<std::uint32_t>(length) : 1;
      bar.beat_type = 16;
    }
    bars.push_back(bar);
    if (end >= last) break;
  }
  return bars;
}

// Gives one measure per bar, gaps filled with rests. A chord over a bar line is split and tied:
// 14-18 with bars of 16 leaves 2 sixteenths tied out of the first bar and 2 tied into the second.
std::vector<Measure> fill(std::span<const ScoreBar> bars, std::span<const ScoreNote> notes) {
  const auto chords = chords_of(notes);
  std::vector<Measure> measures;
  measures.reserve(bars.size());
  for (const ScoreBar& bar : bars) {
    const std::int64_t s = bar.start;
    const std::int64_t e = davud_time::sat_add(bar.start, bar.length);
    Measure measure{{}, bar.beats, bar.beat_type};
    auto& items = measure.items;
    std::int64_t cursor = s;
    // Chords never overlap, so their ends ascend with their starts.
    auto chord = std::upper_bound(chords.begin(), chords.end(), s,
                                  [](std::int64_t at, const ScoreChord& c) { return at < c.end; });
    for (; chord != chords.end() && chord->start < e; ++chord) {
      // Stops once the limit is passed; cut_to_limit then trims the measure.
      if (items.size() > kMaxItemsPerMeasure) break;
      const std::int64_t a = std::max(chord->start, s);
      const std::int64_t b = std::max(a, cursor);
      const std::int64_t z = std::min(chord->end, e);
      if (b >= z) continue;
      if (a > cursor) append_span(items, b - cursor, {}, false, false);
      append_span(items, z - b, chord->pitches, chord->start < s, chord->end > e);
      cursor = z;
    }
    append_span(items, e - cursor, {}, false, false);
    cut_to_limit(items, bar.length);
    measures.push_back(std::move(measure));
  }
  return measures;
}

// An empty track list selects all MIDI and instrument tracks. Parts follow the session's order,
// not that of the list.
std::vector<Part> layout(const davud_model::session::Session& session, std::span<const davud_model::TrackId> tracks) {
  struct Collected {
    const davud_model::track::Track* track;
    std::vector<ScoreNote> notes;
  };
  std::vector<Collected> collected;
  for (const auto& track : session.tracks) {
    if (!notatable(track.kind)) continue;
    if (!tracks.empty() && std::find(tracks.begin(), tracks.end(), track.id) == tracks.end()) continue;
    collected.push_back({&track, track_notes(session, track)});
  }
  std::int64_t last = 0;
  for (const auto& part : collected) {
    for (const auto& note : part.notes) last = std::max(last, note.end);
  }
  // Without notes the score still gets its first bar, written as rests.
  if (last < 2) last = 1;
  const auto bars = score_bars(session.tempo, last);
  std::vector<Part> parts;
  parts.reserve(collected.size());
  for (const auto& part : collected) {
    parts.push_back({part.track->name, fill(bars, part.notes), is_bass(part.notes)});
  }
  return parts;
}

// Spells black keys as sharps. Pitch 60 gives C in octave 4, and 61 the same with an alter of 1.
Spelling spell(std::uint8_t pitch) noexcept {
  static constexpr char kSteps[12] = {'C', 'C', 'D', 'D', 'E', 'F', 'F', 'G', 'G', 'A', 'A', 'B'};
  static constexpr int kAlters[12] = {0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0};
  const int pitch_class = pitch % 12;
  return {kSteps[pitch_class], kAlters[pitch_class], pitch / 12 - 1};
}

// Counts lines and spaces up from the bottom line, negative below it. Treble E, pitch 64, gives 5
// * 7 + 2 - 37 = 0; bass G, pitch 43, gives 3 * 7 + 4 - 25 = 0.
std::int32_t staff_step(std::uint8_t pitch, bool bass) noexcept {
  static constexpr std::int32_t kStepIndex[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
  return (pitch / 12) * 7 + kStepIndex[pitch % 12] - (bass ? 25 : 37);
}

}  // namespace davud_engine::score
