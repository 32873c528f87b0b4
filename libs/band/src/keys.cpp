/*
 * Turns a song into a keyboard part. play() walks the bars, chooses a comping pattern, lets
 * marks() turn it into timed strokes, and voices a changed chord through chord_tones(),
 * voiced_classes() and lead(). The upper notes of one voicing feed the next search, so the hand
 * moves little, and a flag tells the next bar that its first chord was already played early.
 * Random numbers come from generators seeded by the performer's seed, so the order of draws is
 * part of the result.
 */
#include "davud/band/keys.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "davud/band/helpers.h"

namespace davud_band::keys {
namespace {

using theory::PitchClass;
using theory::Quality;

constexpr std::uint64_t kPhraseSalt = 0x2CE7234F71DECF90ULL;
constexpr std::uint64_t kRegisterSalt = 0x6F12EE136676B4EULL;

// Limits for the upper hand in one mode. low_with_bass replaces low when a bass part exists,
// widest caps the distance from lowest to highest note, and centre is where the top note is aimed.
struct ModeRange {
  std::int32_t low;
  std::int32_t low_with_bass;
  std::int32_t high;
  std::int32_t widest;
  std::int32_t centre;
};

// block, open, jazz, pad, arpeggio
constexpr std::array<ModeRange, 5> kModes = {{
    {50, 53, 79, 13, 71},
    {55, 55, 84, 19, 74},
    {50, 50, 76, 14, 67},
    {45, 50, 86, 26, 76},
    {55, 55, 84, 19, 74},
}};

std::int32_t first_interval(Quality q, std::int32_t low, std::int32_t high) {
  for (std::int32_t i : theory::intervals(q))
    if (i >= low && i <= high) return i;
  return -1;
}

PitchClass third_of(PitchClass root, Quality q) {
  return theory::Chord::third(theory::Chord{root, q, std::nullopt});
}

PitchClass fifth_of(PitchClass root, Quality q) {
  return theory::Chord::fifth(theory::Chord{root, q, std::nullopt});
}

// The touches are tested in order of precedence: pad beats arpeggio, and arpeggio beats open.
// Jazzy keeps a style's own nonzero mode and turns only mode 0 into 2.
std::uint8_t mode_of(const Song& song, const Performer& performer) {
  const Touches& t = performer.touches;
  std::uint8_t style_mode = song.style->keys_kind;
  if (t.pad) return 3;
  if (t.arpeggio) return 4;
  if (t.open) return 1;
  if (t.jazzy) return style_mode != 0 ? style_mode : 2;
  return style_mode;
}

// Delay of an off step. Swing of 50 or less gives 0 and more than 75 counts as 75: 2 * 75 / 100 -
// 1 is 0.5, and times 240 that is 120 ticks.
std::int64_t swing_ticks(float swing) {
  float amount = std::max(0.0F, 2.0F * std::min(swing, 75.0F) / 100.0F - 1.0F);
  return round_away(amount * 240.0F);
}

std::vector<PitchClass> voiced_classes(PitchClass root, Quality q, std::uint8_t mode, bool bass_plays) {
  // Mode 2 leaves out the root and uses third, seventh, ninth and fifth. Without a seventh it
  // takes the sixth (9), so C major gives E, A, D, G; a half-diminished chord swaps the ninth for
  // the eleventh (5).
  if (mode == 2) {
    std::int32_t seventh = first_interval(q, 9, 11);
    std::int32_t fifth = first_interval(q, 6, 8);
    return {third_of(root, q), theory::pc(root + (seventh >= 0 ? seventh : 9)),
            theory::pc(root + (q == Quality::HalfDim7 ? 5 : 2)), theory::pc(root + (fifth >= 0 ? fifth : 7))};
  }
  std::vector<PitchClass> classes;
  for (std::int32_t i : theory::intervals(q)) {
    PitchClass p = theory::pc(root + i);
    if (classes.empty() || classes.back() != p) classes.push_back(p);
  }
  // The root goes first, then the fifth if more than four classes remain. A five-note chord over a
  // bass therefore loses its root and keeps its fifth.
  if (classes.size() >= 4 && !(mode == 0 && !bass_plays)) std::erase(classes, root);
  if (classes.size() > 4) std::erase(classes, fifth_of(root, q));
  if (classes.size() > 5) classes.resize(5);
  return classes;
}

}  // namespace

std::vector<std::int32_t> Voicing::all() const {
  std::vector<std::int32_t> out = low;
  out.insert(out.end(), high.begin(), high.end());
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Takes the highest pitch of the class at or below the ceiling, then climbs by octaves to the
// floor, which wins a conflict. Class 7 under 57 with floor 48 gives 55; class 0 under 52 with
// floor 50 gives 60, above the ceiling.
std::int32_t near_below(PitchClass pc, std::int32_t ceiling, std::int32_t floor) {
  std::int32_t p = ceiling - theory::pc(ceiling - pc);
  while (p < floor) p += 12;
  return p;
}

// Tries every placement of the tones inside low..high and keeps the cheapest by movement, distance
// of the top note from target, and crowding in the low notes. The work grows with the product of
// the candidate counts, so extra tones or range cost quickly.
std::vector<std::int32_t> lead(std::span<const PitchClass> tones, std::span<const std::int32_t> previous,
                               std::int32_t low, std::int32_t high, std::int32_t widest, std::int32_t target) {
  std::vector<std::vector<std::int32_t>> candidates;
  for (PitchClass t : tones) {
    std::vector<std::int32_t> list;
    for (std::int32_t p = low; p <= high; ++p)
      if (theory::pc(p) == t) list.push_back(p);
    candidates.push_back(std::move(list));
  }
  bool searchable = !tones.empty() &&
                    std::all_of(candidates.begin(), candidates.end(), [](const auto& c) { return !c.empty(); });
  std::vector<std::int32_t> best;
  float best_cost = std::numeric_limits<float>::infinity();
  if (searchable) {
    std::vector<std::size_t> odometer(tones.size(), 0);
    std::vector<std::int32_t> v;
    const float top_weight = previous.empty() ? 1.0F : 0.35F;
    while (true) {
      v.clear();
      for (std::size_t i = 0; i < tones.size(); ++i) v.push_back(candidates[i][odometer[i]]);
      std::sort(v.begin(), v.end());
      v.erase(std::unique(v.begin(), v.end()), v.end());
      // Tones that landed on one pitch were merged by unique(), so a smaller size means a tone was
      // lost and the candidate is refused.
      if (v.size() == tones.size() && v.back() - v.front() <= widest) {
        float movement = 0.0F;
        if (!previous.empty()) {
          float forward = 0.0F;
          for (std::int32_t p : v) {
            std::int32_t nearest = std::numeric_limits<std::int32_t>::max();
            for (std::int32_t q : previous) nearest = std::min(nearest, std::abs(p - q));
            forward += static_cast<float>(nearest);
          }
          float backward = 0.0F;
          for (std::int32_t q : previous) {
            std::int32_t nearest = std::numeric_limits<std::int32_t>::max();
            for (std::int32_t p : v) nearest = std::min(nearest, std::abs(p - q));
            backward += static_cast<float>(nearest);
          }
          // Measuring both ways also charges for old notes that no new note is near. From 60 64 67
          // to 59 62 67, forward is 1 + 2 + 0 and backward the same, so movement is 3 + 1.5 = 4.5.
          movement = forward + 0.5F * backward;
        }
        float top = top_weight * static_cast<float>(std::abs(v.back() - target));
        int mud = 0;
        for (std::size_t i = 0; i + 1 < v.size(); ++i)
          if (v[i] < 57 && v[i + 1] - v[i] < 3) ++mud;
        float cost = movement + top + 6.0F * static_cast<float>(mud);
        if (cost < best_cost) {
          best_cost = cost;
          best = v;
        }
      }
      // Advances the indices like a counter: the first digit that does not overflow stops the
      // carry, and a carry past the last digit ends the search.
      std::size_t i = 0;
      while (i < odometer.size()) {
        if (++odometer[i] < candidates[i].size()) break;
        odometer[i] = 0;
        ++i;
      }
      if (i == odometer.size()) break;
    }
  }
  if (!best.empty()) return best;
  // Used when a tone has no pitch in range or no combination fits the width. Each tone is placed
  // on its own near the top of the range, ignoring the width limit.
  std::vector<std::int32_t> fallback;
  for (PitchClass t : tones) fallback.push_back(near_below(t, high, low));
  return fallback;
}

// Chooses the quality to voice. Simplifying returns before any draw; otherwise exactly one number
// is taken, even when the chance is 0, so the caller's stream advances equally for either outcome.
Quality chord_tones(const Song& song, const Performer& performer, const Chord& chord, rng::Rng& rng) {
  Quality q = chord.quality;
  const Touches& t = performer.touches;
  if (t.simple) {
    switch (q) {
      case Quality::Six: case Quality::Dom7: case Quality::Maj7: case Quality::Add9: case Quality::Dom9:
      case Quality::Maj9: case Quality::Dom13: case Quality::Dom7Flat9: case Quality::Dom7Sharp9:
        return Quality::Major;
      case Quality::Minor6: case Quality::Minor7: case Quality::MinorMaj7: case Quality::MinorAdd9:
      case Quality::Minor9: case Quality::Minor11:
        return Quality::Minor;
      case Quality::HalfDim7: case Quality::Dim7:
        return Quality::Dim;
      case Quality::Dom7Sus4:
        return Quality::Sus4;
      default:
        return q;
    }
  }
  // Sevenths come before colour, so both can apply: Major becomes Maj7 here and Maj9 below if the
  // draw succeeds.
  if (t.jazzy || song.style->sevenths) {
    switch (q) {
      case Quality::Major: case Quality::Add9: q = Quality::Maj7; break;
      case Quality::Minor: case Quality::MinorAdd9: q = Quality::Minor7; break;
      case Quality::Dim: q = Quality::HalfDim7; break;
      case Quality::Sus4: q = Quality::Dom7Sus4; break;
      default: break;
    }
  }
  float chance = std::clamp((performer.complexity - 0.5F) * 0.2F + song.style->color + (t.jazzy ? 0.4F : 0.0F),
                            0.0F, 0.95F);
  float r = rng.next_f32();
  if (r < chance) {
    switch (q) {
      case Quality::Major: return Quality::Add9;
      case Quality::Minor: return Quality::MinorAdd9;
      case Quality::Six: return Quality::Maj9;
      case Quality::Dom7: return Quality::Dom9;
      case Quality::Maj7: return Quality::Maj9;
      case Quality::Minor7: return Quality::Minor9;
      case Quality::Dom9: return Quality::Dom13;
      case Quality::Minor9: return Quality::Minor11;
      default: break;
    }
  }
  return q;
}

std::vector<Mark> marks(const Song& song, const Performer& performer, const styles::Comp& pattern, std::size_t bar,
                        rng::Rng& rng) {
  const std::size_t cycle = song.style->triplet ? 12 : 16;
  std::string chars = styles::steps(pattern.pattern);
  std::string_view ghosts = "c";
  if (chars.find('A') != std::string::npos) ghosts = "A";
  else if (chars.find_first_of("DU") != std::string::npos) ghosts = "du";
  else if (chars.find('x') != std::string::npos) ghosts = "x";
  else if (chars.find_first_of("pP") != std::string::npos) ghosts = "p";
  std::uint64_t salt = variation::salt(pattern.pattern);
  float amount = std::clamp(performer.complexity, 0.0F, 1.0F) * 0.24F + 0.16F;
  std::string varied = variation::signature(performer.seed, salt, chars, cycle, amount, "B", ghosts);
  // At least 1, so the modulo below is valid for a pattern shorter than a cycle. With 32
  // characters and a cycle of 16, bar 3 reads from offset 16.
  std::size_t pattern_bars = std::max<std::size_t>(varied.size() / cycle, 1);
  std::size_t offset = (bar % pattern_bars) * cycle;
  std::size_t steps = bar < song.bars.size() ? static_cast<std::size_t>(song.steps_in(bar)) : 0;
  auto char_at = [&](std::size_t s) {
    std::size_t at = offset + (s % cycle);
    return at < varied.size() ? varied[at] : '.';
  };
  std::vector<Mark> out;
  for (std::size_t s = 0; s < steps; ++s) {
    char c = char_at(s);
    if (c != '-' && c != '.') out.push_back({s, s + 1, c});
  }
  if (performer.touches.sparse && out.size() > 1) {
    std::vector<Mark> kept = {out.front()};
    for (std::size_t i = 1; i < out.size(); ++i)
      if (rng.next_f32() < 0.4F) kept.push_back(out[i]);
    out = std::move(kept);
  }
  // Ends are set after thinning. A stroke lasts through the '-' signs behind it: in "C---x-.." C
  // runs from step 0 to 4 and x from 4 to 6, end exclusive.
  for (std::size_t i = 0; i < out.size(); ++i) {
    std::size_t limit = i + 1 < out.size() ? out[i + 1].step : steps;
    std::size_t end = out[i].step + 1;
    while (end < limit && char_at(end) == '-') ++end;
    out[i].end = std::max(std::min(end, limit), out[i].step + 1);
  }
  return out;
}

std::vector<Note> play(const Song& song, const Performer& performer, const Partners& partners) {
  std::vector<Note> out;
  if (song.bars.empty()) return out;
  const styles::Style& style = *song.style;
  const std::uint8_t mode = mode_of(song, performer);
  const ModeRange& range = kModes[std::min<std::size_t>(mode, kModes.size() - 1)];
  const bool bass_plays = partners.bass && !partners.bass->empty();
  const std::int32_t low = bass_plays ? range.low_with_bass : range.low;
  const std::int64_t swing = swing_ticks(song.swing);
  const float length_factor = performer.touches.length_scale ? std::min(*performer.touches.length_scale, 1.0F) : 1.0F;
  const auto roll = static_cast<std::int64_t>(song.human * 10.0F);
  const float h = std::clamp(song.human, 0.0F, 1.0F);
  rng::Rng register_rng = rng::Rng::seeded(performer.seed + kRegisterSalt);
  // Drawn once, so the whole part shares it: -3 to 3 semitones plus the octave touch. It moves the
  // top note's target, not the range limits.
  const std::int32_t shift =
      static_cast<std::int32_t>(register_rng.next_u64() % 7) - 3 + 12 * performer.touches.octave;
  const std::size_t phrase = song.phrase == 0 ? 1 : song.phrase;
  const std::int64_t step_length = song.step();
  const float push_feel = std::clamp(0.6F * style.feel + performer.feel, -1.0F, 1.0F) * 14.0F;

  std::vector<std::int32_t> previous;
  bool pushed_in = false;
  for (std::size_t b = 0; b < song.bars.size(); ++b) {
    const Bar& bar = song.bars[b];
    const float e = energy_of(song, performer, b);
    rng::Rng phrase_rng = rng::Rng::seeded(performer.seed + kPhraseSalt + (b / phrase) * rng::kIndexStride);
    const styles::Comp* chosen =
        fitting<styles::Comp>(style.comp, (performer.complexity - 0.5F) * 0.3F + e, phrase_rng);
    // Without a fitting pattern the bar stays silent, and clearing the flag keeps the next bar
    // from skipping its downbeat.
    if (!chosen) {
      pushed_in = false;
      continue;
    }
    styles::Comp comp = *chosen;
    bool has_arpeggio = styles::steps(comp.pattern).find('A') != std::string::npos;
    if (mode == 3 && !has_arpeggio) comp = {"C---------------", comp.energy, 1.0F};
    if (mode == 4 && !has_arpeggio) comp = {"A.A.A.A.A.A.A.A.", comp.energy, 0.95F};
    rng::Rng r = rng::Rng::seeded(performer.seed + b * rng::kIndexStride);
    std::vector<Mark> bar_marks = marks(song, performer, comp, b, r);
    const std::int64_t steps = std::max<std::int64_t>(bar.length / step_length, 1);
    const float velocity_factor = 0.8F + 0.3F * e;
    std::size_t arpeggio = 0;
    std::optional<std::pair<Chord, Voicing>> cache;
    bool last_pushed = false;
    // Step to tick within the bar. Swing delays odd sixteenths only: step 3 at swing 75 is 3 * 240
    // + 120 = 840.
    auto tick_of = [&](std::int64_t s) {
      if (style.triplet) return s * 320;
      return s * 240 + ((s % 2 == 1 && song.swing > 50.0F) ? swing : 0);
    };
    for (std::size_t m = 0; m < bar_marks.size(); ++m) {
      const Mark& mark = bar_marks[m];
      const bool is_last = m + 1 == bar_marks.size();
      if (is_last) last_pushed = false;
      // The previous bar's last stroke already sounded this chord and rings over the barline, so a
      // stroke on step 0 would repeat it.
      if (pushed_in && mark.step == 0) continue;
      const auto step = static_cast<std::int64_t>(mark.step);
      const std::int64_t offset = tick_of(step);
      std::optional<Chord> chord = song.chord_at(b, offset);
      bool pushes = false;
      // A push plays the next bar's chord early. It needs the bar's last stroke to lie in the
      // final four steps, such as step 12 or later of 16, and a different chord that starts
      // exactly on the barline.
      if (step + 4 >= steps && is_last && step != 0 && mode != 3 && !style.triplet) {
        float draw = r.next_f32();
        if (draw < 0.35F * performer.complexity) {
          auto next = song.next_change(b, offset);
          bool last_bar = b + 1 == song.bars.size();
          if (next && next->second == bar.start + bar.length && !last_bar && (!chord || !(next->first == *chord))) {
            pushes = true;
            chord = next->first;
          }
        }
      }
      if (is_last) last_pushed = pushes;
      if (!chord) continue;
      // A repeated chord within the bar reuses its voicing and takes no new draws for it; the next
      // bar starts with an empty cache.
      if (!cache || !(cache->first == *chord)) {
        theory::Quality q = chord_tones(song, performer, *chord, r);
        std::vector<PitchClass> classes = voiced_classes(chord->root, q, mode, bass_plays);
        Voicing voicing;
        voicing.high = lead(classes, previous, low, range.high, range.widest, range.centre + shift);
        previous = voicing.high;
        const bool has_upper = !voicing.high.empty();
        const std::int32_t reference = has_upper ? voicing.high.front() : 0;
        // With a bass, only mode 1 adds a low note, at least 3 semitones under the upper hand
        // unless the floor of 48 lifts it. Without one, modes other than 2 supply the slash bass
        // or root themselves.
        if (bass_plays) {
          if (mode == 1) voicing.low = {near_below(chord->root, has_upper ? reference - 3 : 57, 48)};
        } else if (mode != 2) {
          std::int32_t x = near_below(chord->bass.value_or(chord->root), has_upper ? reference - 5 : 55, 36);
          auto two = [&] {
            float draw = r.next_f32();
            voicing.low = {x, draw >= 0.5F ? x + 12 : x + 7};
          };
          if (mode == 1 || mode == 3) {
            two();
          } else {
            float first = r.next_f32();
            if (first < 0.5F)
              two();
            else
              voicing.low = {x};
          }
        }
        cache = std::pair{*chord, std::move(voicing)};
      }
      const Voicing& voicing = cache->second;
      std::vector<std::int32_t> pitches;
      if (mark.ch == 'A') {
        std::vector<std::int32_t> all = voicing.all();
        // Adds the way back without repeating either end: 48 55 60 64 becomes 48 55 60 64 60 55.
        if (performer.complexity > 0.5F && all.size() > 2) {
          std::vector<std::int32_t> back(all.rbegin() + 1, all.rend());
          back.resize(all.size() - 2);
          all.insert(all.end(), back.begin(), back.end());
        }
        if (!all.empty()) pitches = {all[arpeggio % all.size()]};
        ++arpeggio;
      } else if (mark.ch == 'l') {
        if (!voicing.low.empty())
          pitches = voicing.low;
        else if (!voicing.high.empty())
          pitches = {voicing.high.front()};
      } else if (mark.ch == 'h') {
        pitches = voicing.high;
      } else {
        pitches = voicing.all();
      }
      const std::int64_t end = pushes ? steps + 2 : static_cast<std::int64_t>(mark.end);
      const std::int64_t end_offset = tick_of(std::min(end, steps));
      std::int64_t span = std::max<std::int64_t>(end_offset - offset, 120);
      // A pushed stroke rings past the bar. From step 14 of a 3840-tick bar the span is 480 up to
      // the barline plus 3840 / 8 = 480.
      if (end > steps) span += bar.length / 8;
      auto length = static_cast<std::int64_t>(
          std::max(static_cast<float>(span) * comp.gate * length_factor, 96.0F));
      length = std::max<std::int64_t>(length, 1);
      const float base = (mark.ch == 'c' || mark.ch == 'A') ? 66.0F : 82.0F;
      const std::int32_t top = pitches.empty() ? 0 : *std::max_element(pitches.begin(), pitches.end());
      const auto n = static_cast<std::int64_t>(pitches.size());
      for (std::int64_t i = 0; i < n; ++i) {
        const std::int32_t pitch = pitches[static_cast<std::size_t>(i)];
        const float bonus = (n > 1 && pitch == top) ? 6.0F : 0.0F;
        const float base_velocity = (base + bonus) * velocity_factor;
        const std::int64_t nominal = bar.start + offset + (i * roll) / n;
        const float r1 = r.next_f32();
        const float r2 = r.next_f32();
        // Two draws less 1 centre on 0 and favour small values; at h = 1 the shift stays within 22
        // ticks either way.
        const float jitter = (r1 + r2 - 1.0F) * h * 22.0F;
        std::int64_t start = nominal + round_away(push_feel + 1.5F * h + jitter);
        if (start <= 0) start = 0;
        const float r3 = r.next_f32();
        const float r4 = r.next_f32();
        const auto velocity = static_cast<std::int32_t>(
            std::clamp<std::int64_t>(round_away(base_velocity + (r3 + r4 - 1.0F) * h * 10.0F), 1, 127));
        out.push_back(note(std::clamp(pitch, 21, 108), start, length, velocity, 0));
      }
    }
    pushed_in = last_pushed;
  }
  return out;
}

}  // namespace davud_band::keys
