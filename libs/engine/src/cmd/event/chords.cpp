// Chord names per bar from the MIDI notes of a range.

#include "davud/engine/cmd/event/chords.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/event/readers.h"
#include "davud/engine/cmd/params.h"
#include "davud/engine/engine.h"
#include "davud/model/markers.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/time/saturating.h"

namespace davud_engine::cmd::event_more {

namespace {

// Names the chord of each bar in a range and marks the places where the name changes. Notes from
// the chosen tracks are first flattened into one list in timeline ticks, sorted by start. A walk
// over the bars then keeps the set of notes still sounding and hands it to analyse, which scores
// every root and chord shape against the time each pitch class sounds. The set holds pointers into
// the note list, so that list must not change during the walk. Markers are written at the end,
// after the reading is done.
constexpr std::size_t kMaxChords = 2000;
constexpr std::size_t kMaxWindows = 100'000;
// Adds up the sounding notes of each analysed bar, so a note held over 50 bars counts 50 times.
// This bounds the work where long notes pile up, which the window limit alone would not.
constexpr std::uint64_t kMaxActiveTotal = 10'000'000;
// Stored in the same marker field that `markers.add` fills with 1 to 5.
constexpr std::uint8_t kChordRuler = 2;

// Indexed by MIDI pitch modulo 12, so 60 is C and 63 is Eb. Each class has one fixed spelling,
// whatever the key.
constexpr std::array<std::string_view, 12> kClassNames = {"C",  "C#", "D",  "Eb", "E",  "F",
                                                          "F#", "G",  "Ab", "A",  "Bb", "B"};

// Intervals are semitones above the root, and the suffix is appended to the root's name.
struct Template {
  std::string_view suffix;
  std::vector<int> intervals;
};

// Built once on the first call and kept, so analyse can hold a pointer to an entry. Order matters,
// since the earlier entry wins a tied score.
const std::vector<Template>& templates() {
  static const std::vector<Template> kTemplates = {
      {"", {0, 4, 7}},        {"m", {0, 3, 7}},        {"dim", {0, 3, 6}},      {"aug", {0, 4, 8}},
      {"sus2", {0, 2, 7}},    {"sus4", {0, 5, 7}},     {"7", {0, 4, 7, 10}},    {"maj7", {0, 4, 7, 11}},
      {"m7", {0, 3, 7, 10}},  {"m7b5", {0, 3, 6, 10}}, {"6", {0, 4, 7, 9}},     {"m6", {0, 3, 7, 9}},
  };
  return kTemplates;
}

struct TickNote {
  std::int64_t start = 0;
  std::int64_t end = 0;
  int pitch = 0;
};

// The chord name of the window, or empty when it holds no chord.
std::string analyse(const std::vector<const TickNote*>& active, std::int64_t from, std::int64_t to) {
  std::array<double, 12> weights{};
  int bass = std::numeric_limits<int>::max();
  for (const TickNote* note : active) {
    // Only the part inside the window counts: for a window of 0 to 3840, a note from 2880 to 4800
    // weighs 960.
    const std::int64_t overlap = std::min(to, note->end) - std::max(from, note->start);
    if (overlap <= 0) continue;
    weights[static_cast<std::size_t>(note->pitch % 12)] += static_cast<double>(overlap);
    // The lowest pitch sounding at any moment of the window is the bass, however short it is.
    bass = std::min(bass, note->pitch);
  }
  if (bass == std::numeric_limits<int>::max()) return {};
  // Octaves fall into one class, so C, E and a higher C are two classes and give no chord.
  if (std::count_if(weights.begin(), weights.end(), [](double w) { return w > 0.0; }) < 3) return {};
  const int bass_class = bass % 12;
  const double largest = *std::max_element(weights.begin(), weights.end());
  double total = 0.0;
  for (const double w : weights) total += w;

  double best = 0.0;
  int best_root = -1;
  const Template* best_template = nullptr;
  for (int root = 0; root < 12; ++root) {
    for (const Template& t : templates()) {
      double q = 0.0;
      int missing = 0;
      for (const int interval : t.intervals) {
        const double w = weights[static_cast<std::size_t>((root + interval) % 12)];
        q += w;
        if (w <= 0.0) ++missing;
      }
      // Ticks inside the shape count for it and ticks outside against it. Each absent tone costs
      // 0.6 of the heaviest class, and a small cost per tone favours simpler shapes. With C, E and
      // G at 960 ticks each and C in the bass, C scores 2880 - 28.8 + 96 = 2947.2, while C7 lacks
      // its Bb and reaches 2361.6.
      double score = q - (total - q) - 0.6 * missing * largest -
                     0.01 * static_cast<double>(t.intervals.size()) * largest;
      // Decides between shapes with the same notes: C, E, G and A in equal parts read as C6 over a
      // C bass, but as Am7 over an A bass.
      if (root == bass_class) score += 0.1 * largest;
      if (best_template == nullptr || score > best) {
        best = score;
        best_root = root;
        best_template = &t;
      }
    }
  }
  std::string name = std::string(kClassNames[static_cast<std::size_t>(best_root)]) + std::string(best_template->suffix);
  // A bass other than the root is written after a slash, as in C/G.
  if (bass_class != best_root) {
    name += '/';
    name += kClassNames[static_cast<std::size_t>(bass_class)];
  }
  return name;
}

}  // namespace

CommandResult extract_chords(Engine& engine, const nlohmann::ordered_json& params) {
  constexpr std::string_view kId = "event.extract_chords";
  const auto range = selection_ticks(engine, params, kId);
  if (!range) return std::unexpected(range.error());
  const auto listed = tracks_param(engine, kId, params);
  if (!listed) return std::unexpected(listed.error());
  const auto& session = engine.session();
  const auto is_midi = [](const davud_model::track::Track& t) {
    return t.kind == davud_model::track::TrackKind::Midi || t.kind == davud_model::track::TrackKind::Instrument;
  };
  std::vector<const davud_model::track::Track*> chosen;
  for (const auto id : *listed) {
    if (const auto* t = session.track(id); t != nullptr && is_midi(*t)) chosen.push_back(t);
  }
  // When the list yields no MIDI or instrument track, every such track in the session is used
  // instead.
  if (chosen.empty()) {
    for (const auto& t : session.tracks) {
      if (is_midi(t)) chosen.push_back(&t);
    }
  }

  const std::uint32_t rate = session.sample_rate.hz;
  const auto& tempo = session.tempo;
  std::vector<TickNote> notes;
  for (const auto* track : chosen) {
    const auto* clipset = track->active();
    if (clipset == nullptr) continue;
    for (const auto& clip : clipset->clips) {
      const auto* content = std::get_if<davud_model::clip::MidiContent>(&clip.content);
      if (content == nullptr) continue;
      const std::int64_t clip_start = tempo.samples_to_ticks(clip.start, rate);
      const std::int64_t clip_end = tempo.samples_to_ticks(clip.end(), rate);
      for (const auto& note : content->sequence.get().notes) {
        const std::int64_t start = davud_time::sat_add(clip_start, note.start);
        // Note positions are relative to the clip, whose bounds are converted from samples to
        // ticks above. A note is cut at the clip's end and dropped if it starts there or later: in
        // a clip of 0 to 3840, a note at 3600 of length 960 keeps 240 ticks.
        const std::int64_t end = std::min(davud_time::sat_add(start, note.length), clip_end);
        if (start < end) notes.push_back({start, end, note.pitch});
      }
    }
  }
  // The walk below moves `next` forward only, which relies on this order.
  std::sort(notes.begin(), notes.end(), [](const TickNote& a, const TickNote& b) { return a.start < b.start; });

  auto chords = nlohmann::ordered_json::array();
  std::vector<std::pair<std::int64_t, std::string>> due;
  std::string previous;
  std::vector<const TickNote*> active;
  std::size_t next = 0;
  std::size_t windows = 0;
  std::uint64_t active_total = 0;
  std::int64_t bar = tempo.bar_beat_at_tick(range->start_tick).bar;
  while (true) {
    // The first and last bars are trimmed to the range, so a range starting in mid-bar gets its
    // first chord placed at the range start.
    const std::int64_t from = std::max(tempo.bar_start_tick(bar), range->start_tick);
    const std::int64_t to = std::min(tempo.bar_start_tick(bar + 1), range->end_tick);
    if (from >= range->end_tick) break;
    while (next < notes.size() && notes[next].start < to) active.push_back(&notes[next++]);
    // Runs after the additions above, because notes that ended before the range began are also
    // picked up there and must go.
    std::erase_if(active, [&](const TickNote* n) { return n->end <= from; });
    if (active.empty()) {
      if (next == notes.size() || chords.size() >= kMaxChords) break;
      // Skips silent bars by jumping to the bar of the next note; the bar + 1 guarantees progress.
      bar = std::max(bar + 1, tempo.bar_beat_at_tick(notes[next].start).bar);
      continue;
    }
    const std::string name = analyse(active, from, to);
    ++windows;
    active_total += active.size();
    if (!name.empty()) {
      const std::int64_t at = tempo.tick_to_samples(from, rate);
      chords.push_back({{"at", at}, {"bar", bar}, {"chord", name}});
      // Every named bar is listed, but a marker is due only when the name changes: C, C, G gives
      // three chords and two markers. Bars without a chord leave `previous` alone, so C, nothing,
      // C gives one marker.
      if (name != previous) due.emplace_back(at, name);
      previous = name;
    }
    if (chords.size() >= kMaxChords || windows >= kMaxWindows || active_total >= kMaxActiveTotal) break;
    ++bar;
  }

  auto& writable = engine.session_mut();
  for (const auto& [at, name] : due) {
    // The ruler is set afterwards on the entry with the returned id.
    const auto id = writable.add_marker(name, davud_model::markers::MarkerKind::Marker, at, at);
    for (auto& marker : writable.markers) {
      if (marker.id == id) marker.ruler = kChordRuler;
    }
  }
  return nlohmann::ordered_json{{"chords", std::move(chords)}, {"markers", due.size()}};
}

}  // namespace davud_engine::cmd::event_more
