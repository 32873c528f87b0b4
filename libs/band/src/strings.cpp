/*
 * Turns a song into a string part. play() settles on one bowing for the whole part, then voices
 * each chord as a bass note under guide tones placed by the keyboard part's lead(). Hold writes
 * sustained chords, sing() offers notes for a melody, and pulses and plucks are written in place.
 * The last voicing, the held-note slots and the melody pitch live across bars, which is what gives
 * smooth voice leading and ties over barlines.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "davud/band/helpers.h"
#include "davud/band/keys.h"
#include "davud/band/parts.h"

namespace davud_band::strings {
namespace {

using theory::PitchClass;

constexpr std::uint64_t kTopSalt = 0x55A43CB92672BAACULL;  // subtracted from the seed
constexpr std::uint64_t kBarSalt = 0x59CE469EE3BD9F20ULL;
constexpr std::uint64_t kHoldSalt = 0x4DC657AC7CB31F5AULL;

// Index into the part's notes of the last note written for each held voice.
using TieSlots = std::array<std::optional<std::size_t>, 4>;

// Writes one sustained chord. On spans of 1920 ticks or more, variant 1 restrikes the lowest voice
// halfway, variant 2 starts the top voice two semitones high and lets it settle halfway, and
// variant 3 staggers the entries. It keeps references, so song and performer must outlive it.
struct Hold {
  const Song& song;
  const Performer& performer;
  std::uint64_t variant = 0;

  void operator()(std::int64_t t, std::int64_t e, float v, std::span<const std::int32_t> pitches, TieSlots& slots,
                  rng::Rng& rng, std::vector<Note>& out) const {
    const float o = 48.0F + 40.0F * v;
    const bool long_span = e - t >= 1920;
    // Notes overlap the next chord by 30 ticks.
    const std::int64_t w = e + 30;
    const std::int64_t middle = t + (e - t) / 2;
    auto write = [&](std::int32_t pitch, std::int64_t at, std::int64_t until, float base) {
      auto [start, velocity] = humanize(rng, song, performer, at, base, v, 4.0F);
      out.push_back(note(pitch, start, std::max<std::int64_t>(until - start, 1), velocity, 0));
      // An index is returned because push_back may move the notes and leave a reference dangling.
      // The slots therefore hold good only for this same vector, with nothing removed or
      // reordered.
      return out.size() - 1;
    };
    const std::size_t count = pitches.size();
    for (std::size_t j = 0; j < count; ++j) {
      const std::int32_t pitch = std::clamp(pitches[j], 36, 96);
      const bool last = j + 1 == count;
      if (long_span && ((variant == 1 && j == 0) || (variant == 2 && last))) {
        const std::int32_t first_pitch = (variant == 2 && j > 0) ? std::min(pitch + 2, 96) : pitch;
        write(first_pitch, t, middle, o);
        std::size_t second = write(pitch, middle, w, o - 6.0F);
        if (j <= 3) slots[j] = second;
        continue;
      }
      if (j <= 3 && slots[j]) {
        Note& held = out[*slots[j]];
        // A voice that stays on its pitch is lengthened instead of struck again, provided its note
        // reaches to within 240 ticks of the new start. It takes no random draws in that case.
        if (held.pitch == pitch && held.start + held.length >= t - 240) {
          held.length = std::max<std::int64_t>(w - held.start, 1);
          continue;
        }
      }
      // Variant 3 brings four voices in at 0, 480, 960 and 1440 ticks, all before the 1920 that a
      // long span lasts at least.
      const std::int64_t at = t + ((variant == 3 && long_span) ? 480 * static_cast<std::int64_t>(j) : 0);
      std::size_t written = write(pitch, at, w, o);
      if (j <= 3) slots[j] = written;
    }
    // High energy doubles the top voice an octave up, for full four-note chords only. The doubling
    // gets no slot, so it is not tied, and it is left out above 96.
    if (v > 0.78F && count == 4) {
      const std::int32_t top = std::clamp(pitches[3], 36, 96) + 12;
      if (top <= 96) write(top, t, e, o - 8.0F);
    }
  }
};

// Picks third, seventh and fifth, or third, fifth and root when there is no seventh: C7 gives E,
// Bb, G and C gives E, G, C. Where two choices coincide, the root is appended instead.
std::vector<PitchClass> guide_tones(const Chord& chord) {
  const PitchClass t0 = Chord::third(chord);
  const auto seventh = Chord::seventh(chord);
  const PitchClass t1 = seventh ? *seventh : Chord::fifth(chord);
  const PitchClass t2 = seventh ? Chord::fifth(chord) : chord.root;
  if (t1 == t0) {
    std::vector<PitchClass> tones = {t0};
    if (t2 != t0) tones.push_back(t2);
    tones.push_back(chord.root);
    return tones;
  }
  if (t1 == t2) return {t0, t1, chord.root};
  return {t0, t1, t2};
}

}  // namespace

// Lists candidate pitches with weights for a random pick; strong notes are limited to chord tones,
// weak ones may also use the scale. Small steps are favoured: from 76, 79 is 3 away and weighs
// 3.0, 84 is 8 away and weighs 0.15, and repeating 76 weighs 0.6.
std::vector<std::pair<std::int32_t, float>> sing(const Chord& chord, Key key, bool strong, std::int32_t previous) {
  const auto tones = Chord::pitch_classes(chord);
  const auto scale = Chord::scale(chord, key);
  std::vector<std::pair<std::int32_t, float>> out;
  for (std::int32_t p = 67; p <= 91; ++p) {
    const PitchClass c = theory::pc(p);
    bool fits = std::find(tones.begin(), tones.end(), c) != tones.end();
    if (!strong) fits = fits || std::find(scale.begin(), scale.end(), c) != scale.end();
    if (!fits) continue;
    const std::int32_t distance = std::abs(p - previous);
    const float weight = distance == 0 ? 0.6F : distance < 5 ? 3.0F : distance <= 7 ? 1.0F : 0.15F;
    out.emplace_back(p, weight);
  }
  return out;
}

std::vector<Note> play(const Song& song, const Performer& performer, const Partners& partners) {
  std::vector<Note> out;
  if (song.bars.empty()) return out;
  const styles::Style& style = *song.style;
  const Touches& touches = performer.touches;
  Bowing manner = static_cast<Bowing>(std::min<std::uint8_t>(style.strings_kind, 3));
  if (touches.bowing)
    manner = *touches.bowing;
  else if (touches.pad)
    manner = Bowing::Sustain;
  else if (touches.length_scale && *touches.length_scale < 1.0F)
    manner = Bowing::Pizzicato;
  const std::int32_t floor = partners.bass && !partners.bass->empty() ? 43 : 36;
  rng::Rng top_rng = rng::Rng::seeded(performer.seed - kTopSalt);
  constexpr std::array<std::int32_t, 5> kTops = {70, 73, 76, 79, 82};
  const std::int32_t top = kTops[top_rng.next_u64() % 5] + 12 * touches.octave;
  rng::Rng hold_rng = rng::Rng::seeded(performer.seed + kHoldSalt);
  // The remainders 0 to 4 map to 0, 1, 2, 3 and 0, so the plain variant comes up for two of the
  // five.
  Hold hold{song, performer, (hold_rng.next_u64() % 5) & 3U};
  std::vector<std::int32_t> previous;
  TieSlots slots;
  std::int32_t melody = 76;

  for (std::size_t b = 0; b < song.bars.size() && b < song.chords.size(); ++b) {
    const Bar& bar = song.bars[b];
    rng::Rng r = rng::Rng::seeded(performer.seed + kBarSalt + b * rng::kIndexStride);
    const float u = energy_of(song, performer, b);
    const auto& entries = song.chords[b];
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const std::int64_t from =
          bar.start + static_cast<std::int64_t>(std::trunc(entries[i].first * static_cast<float>(bar.length)));
      const std::int64_t to =
          i + 1 < entries.size()
              ? bar.start + static_cast<std::int64_t>(std::trunc(entries[i + 1].first * static_cast<float>(bar.length)))
              : bar.start + bar.length;
      // Chords that start on the same tick, or out of order, leave no span and are skipped.
      if (to <= from) continue;
      const Chord& chord = entries[i].second;
      const Chord coloured{chord.root, keys::chord_tones(song, performer, chord, r), chord.bass};
      const std::vector<PitchClass> tones = guide_tones(coloured);
      std::vector<std::int32_t> voicing = keys::lead(tones, previous, 55, 88, 19, top);
      const std::int32_t ceiling = voicing.empty() ? 57 : voicing.front() - 3;
      const std::int32_t bass = keys::near_below(chord.bass.value_or(chord.root), ceiling, floor);
      // The bass goes first and the upper voices follow, so Hold sees the bass as voice 0 and the
      // top as the last one.
      std::vector<std::int32_t> held = {bass};
      held.insert(held.end(), voicing.begin(), voicing.end());
      const std::int64_t beat = std::max<std::int64_t>(bar.beat, 1);
      switch (manner) {
        case Bowing::Sustain:
          hold(from, to, u, held, slots, r, out);
          break;
        case Bowing::Pulse: {
          // Two strokes per beat, each sounding three quarters of its slot: a beat of 960 gives a
          // pulse of 480 and a length of 360.
          const std::int64_t pulse = std::max<std::int64_t>(bar.beat / 2, 1);
          const std::int64_t length = std::max<std::int64_t>(3 * pulse / 4, 1);
          for (std::int64_t t = from; t < to; t += pulse) {
            const float velocity = 56.0F + 34.0F * u + ((t - bar.start) % beat == 0 ? 10.0F : 0.0F);
            for (std::int32_t pitch : held) {
              auto [at, vel] = humanize(r, song, performer, t, velocity, u, 2.0F);
              out.push_back(note(std::clamp(pitch, 36, 96), at, length, vel, 0));
            }
          }
          break;
        }
        case Bowing::Pizzicato: {
          for (std::int64_t t = from; t < to; t += beat) {
            const std::int64_t p = (t - bar.start) / beat;
            auto pluck = [&](std::int32_t pitch, float velocity) {
              auto [at, vel] = humanize(r, song, performer, t, velocity, u, 0.0F);
              out.push_back(note(std::clamp(pitch, 36, 96), at, 192, vel, 0));
            };
            // Simple parts alternate bass on even beats with chords on odd ones. Complexity above
            // 0.4 adds chords to the even beats, and above 0.65 bass to the odd ones. Every fourth
            // beat from the third takes the fifth above the bass if that stays below 61.
            if (p % 2 == 0 || performer.complexity > 0.65F)
              pluck(p % 4 == 2 && bass + 7 < 61 ? bass + 7 : bass, 66.0F + 34.0F * u);
            if (!voicing.empty() && (p % 2 == 1 || performer.complexity > 0.4F))
              for (std::int32_t pitch : voicing) pluck(pitch, 60.0F + 34.0F * u);
          }
          break;
        }
        case Bowing::Melody: {
          // The top voice is left out to make room for the melody; with three notes at most, Hold
          // does not double it either.
          std::vector<std::int32_t> pad(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(held.size(), 3)));
          hold(from, to, u, pad, slots, r, out);
          const std::int64_t step = std::max<std::int64_t>(performer.complexity > 0.6F ? bar.beat : 2 * bar.beat, 1);
          bool strong = true;
          for (std::int64_t t = from; t < to; t += step) {
            auto candidates = sing(chord, song.key, strong, melody);
            if (candidates.empty()) break;
            const auto* chosen = r.weighted<std::int32_t>(candidates);
            // Leaves a gap of 30 ticks before the next note, but keeps at least 120.
            const std::int64_t length = std::max<std::int64_t>(std::min(step, to - t) - 30, 120);
            auto [at, vel] = humanize(r, song, performer, t, 62.0F + 34.0F * u, u, 3.0F);
            out.push_back(note(chosen->first, at, length, vel, 0));
            melody = chosen->first;
            strong = !strong;
          }
          break;
        }
      }
      previous = voicing;
    }
  }
  return out;
}

}  // namespace davud_band::strings
