/*
 * Writes a guitar part by choosing a rhythm figure for each bar, finding a fretboard shape for
 * each chord and turning the figure's marks into humanized notes. play drives the work: find tries
 * the fret choices from options at each hand position and keeps the shape that judge scores
 * lowest, while power chords go straight to power. The hand position is carried from chord to
 * chord, so each choice influences the next. Separate generators seeded from the performer make
 * the result repeatable for equal input.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "davud/band/helpers.h"
#include "davud/band/keys.h"
#include "davud/band/parts.h"

namespace davud_band::guitar {
namespace {

using theory::PitchClass;

// The salts give the three random streams different seeds from one performer seed. Changing one
// changes the parts that existing seeds produce.
constexpr std::uint64_t kPositionSalt = 0x275986EBF805A7AFULL;
constexpr std::uint64_t kPatternSalt = 0xE6898469ED2914C0ULL;
constexpr std::uint64_t kBarSalt = 0xA02BE584687359F0ULL;

// The fixed figures of each manner, straight and triplet.
const std::vector<styles::Comp> kStrum = {{"D.......D.......", 0.3F, 1.0F},
                                          {"D...D.U...U.D.U.", 0.6F, 0.9F},
                                          {"D.dUD.dUD.dUD.dU", 0.85F, 0.7F}};
// Each character is one step, so triplet figures have 12 and straight ones 16, matching steps_in
// for a bar of 3840 ticks.
const std::vector<styles::Comp> kStrum3 = {{"D.....D.....", 0.4F, 1.0F}, {"D..D.uD..D.u", 0.7F, 0.8F}};
const std::vector<styles::Comp> kPick = {{"A.A.A.A.A.A.A.A.", 0.4F, 1.0F}, {"AAAAAAAAAAAAAAAA", 0.8F, 0.8F}};
const std::vector<styles::Comp> kPick3 = {{"AAAAAAAAAAAA", 0.5F, 1.0F}};
const std::vector<styles::Comp> kPower = {{"P-------P-------", 0.3F, 1.0F},
                                          {"p.p.p.p.p.p.p.p.", 0.6F, 0.45F},
                                          {"pppppppppppppppp", 0.9F, 0.4F}};
const std::vector<styles::Comp> kPower3 = {{"P-----P-----", 0.4F, 1.0F}, {"p.pp.pp.pp.p", 0.8F, 0.45F}};
const std::vector<styles::Comp> kFunk = {{"x.x.D.x.x.x.D.x.", 0.4F, 0.25F}, {"xxxDxxDxxxxDxxDx", 0.75F, 0.2F}};
const std::vector<styles::Comp> kFunk3 = {{"x.xD.xx.xD.x", 0.5F, 0.25F}};

const std::vector<styles::Comp>& figures(Stroke manner, bool triplet) {
  switch (manner) {
    case Stroke::Strum: return triplet ? kStrum3 : kStrum;
    case Stroke::Picking: return triplet ? kPick3 : kPick;
    case Stroke::Power: return triplet ? kPower3 : kPower;
    case Stroke::Scratch: return triplet ? kFunk3 : kFunk;
  }
  return kStrum;
}

// On strings tuned a fourth apart, the next string two frets up is the fifth, and the one after it
// at the same fret is the octave. power returns string 0 or 1, so string + 2 stays inside the six.
Shape power_shape(PitchClass root, std::int32_t position, bool octave, std::int32_t& fret_out) {
  auto [string, fret] = power(root, position);
  Shape shape;
  shape.frets[string] = fret;
  shape.frets[string + 1] = fret + 2;
  if (octave) shape.frets[string + 2] = fret + 2;
  fret_out = fret;
  return shape;
}

}  // namespace

std::vector<std::int32_t> Shape::notes() const { return upper_strings(0); }

// Pitches come out in string order from k upwards, with silent strings left out, so an index into
// the result is not a string number.
std::vector<std::int32_t> Shape::upper_strings(std::size_t k) const {
  std::vector<std::int32_t> out;
  for (std::size_t s = k; s < 6; ++s)
    if (frets[s]) out.push_back(kOpenStrings[s] + *frets[s]);
  return out;
}

// Silence comes first in every list, and is the only choice for a string not in use. No list is
// ever empty, which the odometer in find relies on.
std::vector<std::optional<std::int32_t>> options(std::size_t string, std::int32_t base, bool in_use,
                                                 std::span<const PitchClass> tones) {
  std::vector<std::optional<std::int32_t>> out = {std::nullopt};
  if (!in_use) return out;
  // Low positions also offer the open string: base 2 tries frets 0, 2, 3, 4 and 5, while base 5
  // tries 5 to 8 only.
  for (std::int32_t k = base < 3 ? 0 : base; k <= base + 3; ++k) {
    if (k != 0 && k < std::max(base, 1)) continue;
    PitchClass p = theory::pc(kOpenStrings[string] + k);
    if (std::find(tones.begin(), tones.end(), p) != tones.end()) out.emplace_back(k);
  }
  return out;
}

// Gives none for a shape that breaks a rule, otherwise a cost where lower is better and negative
// values are normal.
std::optional<float> judge(const Shape& shape, const Search& search, std::int32_t base) {
  const std::size_t first_string = search.scratch ? 2 : 0;
  const std::size_t minimum = search.scratch ? 3 : 4;
  std::size_t sounding = 0;
  std::optional<std::size_t> lowest, highest;
  std::uint16_t classes = 0;
  std::int32_t min_fret = std::numeric_limits<std::int32_t>::max(), max_fret = 0;
  for (std::size_t s = first_string; s < 6; ++s) {
    if (!shape.frets[s]) continue;
    ++sounding;
    if (!lowest) lowest = s;
    highest = s;
    std::int32_t fret = *shape.frets[s];
    classes |= static_cast<std::uint16_t>(1U << theory::pc(kOpenStrings[s] + fret));
    if (fret > 0) {
      min_fret = std::min(min_fret, fret);
      max_fret = std::max(max_fret, fret);
    }
  }
  // Must come before the checks below, because lowest and highest are set only when some string
  // sounds.
  if (sounding < minimum) return std::nullopt;
  // Sounding strings must be neighbours: strings 1, 2, 4 and 5 span five but count four, so the
  // shape is refused.
  if (*highest - *lowest + 1 != sounding) return std::nullopt;
  if (!search.scratch && theory::pc(kOpenStrings[*lowest] + *shape.frets[*lowest]) != search.bass) return std::nullopt;
  for (PitchClass p : search.required)
    if (!(classes & (1U << p))) return std::nullopt;
  // All strings at the lowest fret share one finger, each higher one needs its own, and open
  // strings need none. Frets 1 3 3 2 1 1 take three fingers plus the barre, just within the limit
  // of four.
  std::size_t fingers = 0;
  bool barre = false;
  for (std::size_t s = first_string; s < 6; ++s) {
    if (!shape.frets[s] || *shape.frets[s] <= 0) continue;
    if (*shape.frets[s] == min_fret)
      barre = true;
    else
      ++fingers;
  }
  if (fingers + (barre ? 1 : 0) > 4) return std::nullopt;
  const std::int32_t preferred = search.scratch ? 7 : 1;
  // With open strings only, min_fret still holds its huge start value, so the spread is set to 0
  // instead of being subtracted.
  const std::int32_t spread = max_fret >= min_fret ? max_fret - min_fret : 0;
  // Extra strings lower the cost; moving the hand and stretching raise it. At position 1 and base
  // 1, frets 1 3 3 2 1 1 score -9 for six strings plus 0.8 for a spread of 2, so -8.2.
  return 0.9F * static_cast<float>(std::abs(search.position - base)) +
         0.6F * static_cast<float>(std::abs(base - preferred)) - 1.5F * static_cast<float>(sounding) +
         0.4F * static_cast<float>(spread);
}

// Tries every combination at every base. The strict comparison keeps the first of equal scores, so
// ties go to the lower base. The number returned is that base, not necessarily the lowest fret
// used.
std::optional<std::pair<Shape, std::int32_t>> find(const Search& search) {
  std::optional<std::pair<Shape, std::int32_t>> best;
  float best_score = std::numeric_limits<float>::infinity();
  for (std::int32_t base = 0; base <= 10; ++base) {
    std::array<std::vector<std::optional<std::int32_t>>, 6> lists;
    for (std::size_t s = 0; s < 6; ++s) lists[s] = options(s, base, !search.scratch || s >= 2, search.tones);
    std::array<std::size_t, 6> odometer{};
    Shape shape;
    while (true) {
      for (std::size_t s = 0; s < 6; ++s) shape.frets[s] = lists[s][odometer[s]];
      if (auto score = judge(shape, search, base); score && *score < best_score) {
        best_score = *score;
        best = std::pair{shape, base};
      }
      // Counts like an odometer: string 0 moves on first, and a string that runs out returns to
      // its first choice and carries to the next. A carry past string 5 means all combinations
      // were seen.
      std::size_t s = 0;
      while (s < 6) {
        if (++odometer[s] < lists[s].size()) break;
        odometer[s] = 0;
        ++s;
      }
      if (s == 6) break;
    }
  }
  return best;
}

// Relies on pc wrapping negative values into 0 to 11. Frets from 10 up cost 20 extra: root 2 at
// position 8 would be nearer at fret 10 on string 0, but 22 against 3 sends it to fret 5 on string
// 1. Ties stay on string 0.
std::pair<std::size_t, std::int32_t> power(PitchClass root, std::int32_t position) {
  const std::int32_t on_e = theory::pc(root - 40);
  const std::int32_t on_a = theory::pc(root - 45);
  auto cost = [&](std::int32_t fret) { return std::abs(position - fret) + (fret >= 10 ? 20 : 0); };
  if (cost(on_a) < cost(on_e)) return {1, on_a};
  return {0, on_e};
}

std::vector<Note> play(const Song& song, const Performer& performer) {
  std::vector<Note> out;
  if (song.bars.empty()) return out;
  const styles::Style& style = *song.style;
  const Touches& touches = performer.touches;
  // The style's kind is capped at 3 before the cast. An explicit stroke overrides it, and only
  // without one do arpeggio and then pad count.
  Stroke manner = static_cast<Stroke>(std::min<std::uint8_t>(style.guitar_kind, 3));
  bool from_word = false;
  if (touches.stroke) {
    manner = *touches.stroke;
  } else if (touches.arpeggio) {
    manner = Stroke::Picking;
    from_word = true;
  } else if (touches.pad) {
    manner = Stroke::Strum;
    from_word = true;
  }
  std::int32_t base = -1;
  if (manner == Stroke::Power) base = 1;
  if (manner == Stroke::Scratch) base = 5;
  if (from_word) base = -1;
  rng::Rng position_rng = rng::Rng::seeded(performer.seed - kPositionSalt);
  // The draw adds 0 to 4, so power chords start at 1 to 5, scratches at 5 to 9 and the rest at 0
  // to 3, where 0 comes from two of the five remainders.
  std::int32_t position = std::max(base + static_cast<std::int32_t>(position_rng.next_u64() % 5), 0);
  // The style's own figures are used only while the manner is still the one it names; a changed
  // manner takes the fixed figures, whose marks suit it.
  const bool own_list = static_cast<std::uint8_t>(manner) == style.guitar_kind && !style.strum.empty();
  const std::vector<styles::Comp>& patterns = own_list ? style.strum : figures(manner, style.triplet);
  const std::size_t phrase = std::max<std::size_t>(song.phrase, 1);
  // Swing 50 or less gives no delay, 66 gives 77 ticks, and 75 or more gives the limit of 120.
  const std::int64_t swing =
      round_away(std::max(std::min(song.swing, 75.0F) / 100.0F * 2.0F - 1.0F, 0.0F) * 240.0F);
  const float f = touches.length_scale.value_or(1.0F);
  const std::int64_t roll = static_cast<std::int64_t>(10.0F * song.human + 10.0F);
  // Decided once from the first bar, so power chords do not gain or lose their octave in mid-song.
  const bool octave_power = energy_of(song, performer, 0) > 0.75F || performer.complexity > 0.7F;

  for (std::size_t b = 0; b < song.bars.size(); ++b) {
    const Bar& bar = song.bars[b];
    const float e = energy_of(song, performer, b);
    // Seeded by phrase number, so bars of one phrase choose with the same random values; with a
    // phrase of 4, bars 0 to 3 share them. Energy is still taken bar by bar and can change the
    // figure.
    rng::Rng p = rng::Rng::seeded(performer.seed + kPatternSalt + (b / phrase) * rng::kIndexStride);
    const styles::Comp* comp = fitting<styles::Comp>(patterns, e + (performer.complexity - 0.5F) * 0.3F, p);
    if (!comp) continue;
    // marks, chord_tones and humanize all draw from this one generator in turn. An added draw
    // shifts what follows in the bar, but the next bar is seeded afresh.
    rng::Rng r = rng::Rng::seeded(performer.seed + kBarSalt + b * rng::kIndexStride);
    std::vector<keys::Mark> marks = keys::marks(song, performer, *comp, b, r);
    std::size_t arpeggio = 0;
    std::size_t bass_count = 0;
    std::optional<Chord> previous;
    std::optional<Shape> shape;
    const std::int64_t steps = song.steps_in(b);
    // In straight time only the odd steps are delayed by swing; triplet steps stay even.
    auto tick = [&](std::int64_t k) -> std::int64_t {
      if (style.triplet) return k * 320;
      return k * 240 + ((k % 2 == 1 && song.swing > 50.0F) ? swing : 0);
    };
    for (const keys::Mark& mark : marks) {
      const auto i = static_cast<std::int64_t>(mark.step);
      const std::int64_t at = bar.start + tick(i);
      // A mark lasts until its end step but not beyond the bar, and counts as at least 120 ticks.
      const std::int64_t gap =
          std::max<std::int64_t>(tick(std::min(static_cast<std::int64_t>(mark.end), steps)) - tick(i), 120);
      std::optional<Chord> chord = song.chord_at(b, tick(i));
      if (!chord) continue;
      // A repeated chord keeps its shape, which saves the search and keeps the hand still.
      // previous is empty at each new bar, so the first mark there always looks for a shape again.
      if (!(previous && *previous == *chord && shape)) {
        if (manner == Stroke::Power) {
          std::int32_t fret = 0;
          shape = power_shape(chord->root, position, octave_power, fret);
          position = fret;
        } else {
          theory::Quality q = keys::chord_tones(song, performer, *chord, r);
          Search search;
          for (std::int32_t iv : theory::intervals(q)) search.tones.push_back(theory::pc(chord->root + iv));
          Chord coloured{chord->root, q, std::nullopt};
          // A scratch plays the upper strings only and needs no root.
          if (manner != Stroke::Scratch) search.required.push_back(chord->root);
          search.required.push_back(Chord::third(coloured));
          if (auto seventh = Chord::seventh(coloured)) search.required.push_back(*seventh);
          search.bass = chord->bass.value_or(chord->root);
          search.position = position;
          search.scratch = manner == Stroke::Scratch;
          if (auto found = find(search)) {
            shape = found->first;
            position = found->second;
          } else {
            // When no shape passes judge, a power chord with octave stands in, so shape is set for
            // everything below.
            std::int32_t fret = 0;
            shape = power_shape(chord->root, position, true, fret);
            position = fret;
          }
        }
        // A new chord starts the picking order again from its lowest note; bass_count runs on
        // through the bar.
        arpeggio = 0;
        previous = chord;
      }
      std::vector<std::int32_t> notes;
      float velocity = 0.0F;
      std::int64_t spread = 0;
      const float held = comp->gate * static_cast<float>(gap) * f;
      std::int64_t length = static_cast<std::int64_t>(held);
      bool capped = true;
      const std::vector<std::int32_t> all = shape->notes();
      switch (mark.ch) {
        case 'D':
        case 'C':
          notes = all;
          // Muted strokes keep the four lowest notes.
          if (touches.muted && notes.size() > 4) notes.resize(4);
          velocity = 92.0F;
          spread = roll;
          break;
        case 'd':
        case 'c':
          notes = all;
          velocity = 74.0F;
          spread = roll;
          break;
        case 'U':
          // An upstroke meets the high strings first, so the notes are reversed before the delays
          // are given out.
          notes = shape->upper_strings(2);
          std::reverse(notes.begin(), notes.end());
          velocity = 70.0F;
          spread = 3 * roll / 4;
          break;
        case 'u':
          notes = shape->upper_strings(3);
          std::reverse(notes.begin(), notes.end());
          velocity = 56.0F;
          spread = 3 * roll / 4;
          break;
        case 'P':
          notes = all;
          velocity = 96.0F;
          spread = roll / 3;
          break;
        case 'p':
          notes = all;
          velocity = 78.0F;
          spread = roll / 3;
          length = std::min<std::int64_t>(touches.muted ? 192 : 240, length);
          break;
        case 'x':
          notes = shape->upper_strings(2);
          velocity = 46.0F;
          spread = roll / 3;
          // A fixed short length that ignores gate, length_scale and the muted limit.
          length = 60;
          capped = false;
          break;
        case 'A': {
          const std::size_t n = all.size();
          std::vector<std::size_t> order;
          // With six notes the busier order is 0, 4, 1, 5 and the plain one 0, 3, 4, 5, 4, 3. Both
          // need at least four notes to keep their indexes apart and in range; smaller shapes just
          // run upwards.
          if (n > 3) {
            if (performer.complexity > 0.55F)
              order = {0, n - 2, 1, n - 1};
            else
              order = {0, n - 3, n - 2, n - 1, n - 2, n - 3};
          } else {
            for (std::size_t k = 0; k < n; ++k) order.push_back(k);
          }
          if (!order.empty()) notes = {all[order[arpeggio % order.size()]]};
          ++arpeggio;
          velocity = 72.0F;
          std::int64_t until = bar.start + bar.length;
          // A picked note rings over later marks, but stops at the next chord entry or the end of
          // the bar, and after at most three times its gated gap.
          if (auto next = song.next_change(b, tick(i)); next && next->second < until) until = next->second;
          const std::int64_t ring = std::max<std::int64_t>(until - at, 120);
          length = std::min<std::int64_t>(ring, static_cast<std::int64_t>(comp->gate * static_cast<float>(gap) * 3.0F));
          capped = false;
          break;
        }
        case 'B':
          // Alternates between the lowest and second-lowest note, starting on the lowest.
          if (!all.empty()) notes = {all.size() > 1 && bass_count % 2 == 1 ? all[1] : all[0]};
          ++bass_count;
          velocity = 84.0F;
          break;
        default:
          // Leaves this mark altogether and goes on to the next one; no note is written and
          // humanize draws nothing.
          continue;
      }
      if (touches.muted) {
        velocity -= 10.0F;
        if (capped) length = std::min<std::int64_t>(length, 192);
      }
      const auto n = static_cast<std::int64_t>(notes.size());
      for (std::int64_t m = 0; m < n; ++m) {
        // The first notes of a stroke are louder: with six notes the extra runs from 7.2 down to
        // 1.2.
        const float base_velocity = velocity + (n > 2 ? static_cast<float>(n - m) * 1.2F : 0.0F);
        const std::int64_t start = at + m * spread;
        auto [t, v] = humanize(r, song, performer, start, base_velocity, e, 0.0F);
        const std::int32_t pitch = std::clamp(notes[static_cast<std::size_t>(m)] + 12 * touches.octave, 28, 100);
        // Later notes start later and are shortened by the same delay, so before humanizing a
        // stroke ends together. The floor of 40 ticks keeps the last notes audible when the spread
        // uses up the length.
        out.push_back(note(pitch, t, std::max<std::int64_t>(length - m * spread, 40), v, 0));
      }
    }
  }
  return out;
}

}  // namespace davud_band::guitar
