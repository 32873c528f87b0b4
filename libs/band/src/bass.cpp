/*
 * Turns the song's chords into a bass part by one of three routes: a step pattern, a walking line
 * or a boogie figure. The entry at the end picks the route and fills one shared line record with
 * the registers, swing and drum kicks; the chosen generator then goes bar by bar and sends its
 * notes through that record's emit. The pattern and walking routes carry the previous pitch across
 * bar lines, while boogie works each note out afresh. Each bar seeds its own random stream from
 * the musician's seed and the bar number, so adding, dropping or moving a draw changes the later
 * draws of that bar only.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "davud/band/helpers.h"
#include "davud/band/parts.h"

namespace davud_band::bass {
namespace {

using theory::PitchClass;

// The salts keep the register and pattern draws apart from the unsalted per-bar streams. A new
// value gives every musician different notes for the same seed.
constexpr std::uint64_t kRegisterSalt = 0x353BE4AE64D47E4BULL;
constexpr std::uint64_t kPatternSalt = 0x7344C234F6948A60ULL;

enum class Manner { Pattern, Walking, Boogie };

// Both bounds are inclusive; aim is the pitch that candidates are pulled towards.
struct Range {
  std::int32_t low;
  std::int32_t high;
  std::int32_t aim;
};

// The pitch of the class inside the range that costs least, the lower on a
// tie; the class two octaves up when the range holds none.
std::int32_t place(PitchClass pc, const Range& range, std::optional<std::int32_t> previous) {
  std::int32_t best = -1;
  float best_cost = std::numeric_limits<float>::infinity();
  for (std::int32_t p = range.low; p <= range.high; ++p) {
    if (theory::pc(p) != pc) continue;
    // Leaps from the previous note weigh more than distance from the aim. For class 0 in {28, 55,
    // 38} after 45, pitch 36 costs 0.9 + 9 = 9.9 and 48 costs 4.5 + 3 = 7.5, so 48 wins; with no
    // previous note 36 would.
    float cost = 0.45F * static_cast<float>(std::abs(p - range.aim));
    if (previous) cost += static_cast<float>(std::abs(p - *previous));
    if (cost < best_cost) {
      best_cost = cost;
      best = p;
    }
  }
  // Needed when clipping leaves less than an octave: in 48..55 class 9 has no pitch, so the result
  // is 33.
  return best >= 0 ? best : pc + 24;
}

// A slash chord puts its written bass under the line, so C/E gives E.
PitchClass bass_of(const Chord& chord) { return chord.bass.value_or(chord.root); }

// What the three generators share for one performance. It holds references, so the song and
// performer must outlive it, and they must stay the first two members because play initialises
// them by position.
struct Line {
  const Song& song;
  const Performer& performer;
  std::int32_t centre = 38;
  // Range a serves the walking line; b serves the pattern line and the walking line's approach by
  // a fifth.
  Range a{28, 55, 36};
  Range b{28, 55, 38};
  std::int64_t swing = 0;
  // Read by the walking line only; the pattern line takes the unclipped length touch and caps it
  // together with the gate.
  float length_factor = 1.0F;
  // Song ticks, not bar ticks.
  std::vector<std::int64_t> kicks;
  bool follow = false;

  // Passes the bar's stream to humanize, so the order of emit calls is part of the result. A pitch
  // outside the bounds becomes the bound itself and is not moved by octaves.
  void emit(std::vector<Note>& out, rng::Rng& r, std::size_t bar, std::int64_t tick, float velocity, float lean,
            std::int32_t pitch, std::int64_t length, std::int32_t low, std::int32_t high) const {
    auto [at, vel] = humanize(r, song, performer, tick, velocity, energy_of(song, performer, bar), lean);
    out.push_back(note(std::clamp(pitch, low, high), at, length, vel, 0));
  }
};

// Turns one bar's pattern characters into timed events in three passes: choose the steps that
// sound, thin them if asked, then measure each length up to a later step. Lengths come last
// because they depend on which steps survived.
std::vector<Event> line_events(const Line& line, std::size_t b, const std::string& chars, float gate, rng::Rng& r) {
  const Song& song = line.song;
  const Performer& performer = line.performer;
  const Bar& bar = song.bars[b];
  const std::int64_t step = song.step();
  const auto n = static_cast<std::size_t>(song.steps_in(b));
  const float c = performer.complexity;
  auto char_at = [&](std::size_t i) { return i < chars.size() ? chars[i] : '.'; };
  std::vector<std::size_t> kept;
  std::vector<char> kept_chars;
  // With no kicks to follow, the pattern is played as written.
  const bool follow = line.follow && !line.kicks.empty();
  if (follow) {
    std::vector<std::size_t> kick_steps;
    for (std::int64_t k : line.kicks) {
      // The window opens half a step early so that a kick played just ahead of the bar line counts
      // for this bar's downbeat. With a 240-tick step, a kick 50 ticks early gives -0.21 and lands
      // on step 0.
      const std::int64_t from = bar.start - step / 2;
      if (k < from || k >= from + bar.length) continue;
      std::int64_t s = round_away(static_cast<double>(k - bar.start) / static_cast<double>(step));
      if (s < 0) s = 0;
      if (static_cast<std::size_t>(s) >= n) continue;
      if (kick_steps.empty() || kick_steps.back() != static_cast<std::size_t>(s))
        kick_steps.push_back(static_cast<std::size_t>(s));
    }
    for (std::size_t i = 0; i < n; ++i) {
      char ch = char_at(i);
      bool on_kick = std::find(kick_steps.begin(), kick_steps.end(), i) != kick_steps.end();
      if (on_kick) {
        // A kick on a rest, tie or ghost still gets a full bass note; a step that already holds a
        // real note keeps its character.
        if (ch == '-' || ch == '.' || ch == 'g') {
          if (i == 0) {
            ch = 'R';
          } else {
            // Weighted choice with R at 1, r at 0.4c + 0.25, 5 at 0.3c + 0.2 and 7 at 0.15c. At c
            // = 0.5 the total is 1.875; a draw of 0.8 gives 1.5, less 1 for R and 0.45 for r
            // leaves 0.05, which is below 0.35, so the step becomes a fifth.
            const float w_r = std::max(0.4F * c + 0.25F, 0.0F);
            const float w_5 = std::max(0.3F * c + 0.2F, 0.0F);
            const float total = std::max(0.15F * c, 0.0F) + w_r + 1.0F + w_5;
            float v = r.next_f32() * total - 1.0F;
            if (v < 0.0F) {
              ch = 'R';
            } else {
              v -= 0.4F * c + 0.25F;
              if (v < 0.0F) ch = 'r';
              else if (v < 0.3F * c + 0.2F) ch = '5';
              else ch = '7';
            }
          }
        }
        kept.push_back(i);
        kept_chars.push_back(ch);
      } else if (ch == 'a' || ch == 'g' || ch == 's') {
        kept.push_back(i);
        kept_chars.push_back(ch);
      } else if (ch != '-' && ch != '.' && r.next_f32() < 0.55F * c) {
        kept.push_back(i);
        kept_chars.push_back(ch);
      }
    }
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      char ch = char_at(i);
      if (ch != '-' && ch != '.') {
        kept.push_back(i);
        kept_chars.push_back(ch);
      }
    }
  }
  const std::int64_t per_beat = std::max<std::int64_t>(bar.beat / step, 1);
  if (performer.touches.sparse) {
    std::vector<std::size_t> thinned;
    std::vector<char> thinned_chars;
    for (std::size_t j = 0; j < kept.size(); ++j) {
      // The first step of every second beat always stays, steps 0 and 8 with four steps a beat;
      // the others have a 30 percent chance.
      bool strong = static_cast<std::int64_t>(kept[j]) % (2 * per_beat) == 0;
      if (strong || r.next_f32() < 0.3F) {
        thinned.push_back(kept[j]);
        thinned_chars.push_back(kept_chars[j]);
      }
    }
    kept = std::move(thinned);
    kept_chars = std::move(thinned_chars);
  }
  // Bar tick of a step. On the straight grid odd steps are delayed by the swing: with a swing of
  // 77 ticks, step 3 falls at 720 + 77 = 797.
  auto tick = [&](std::size_t j) -> std::int64_t {
    const auto s = static_cast<std::int64_t>(j);
    if (song.style->triplet) return s * 320;
    return s * 240 + ((s % 2 == 1 && song.swing > 50.0F) ? line.swing : 0);
  };
  const float f = performer.touches.length_scale.value_or(1.0F);
  std::vector<Event> events;
  for (std::size_t j = 0; j < kept.size(); ++j) {
    const std::size_t i = kept[j];
    const std::size_t next = j + 1 < kept.size() ? kept[j + 1] : n;
    std::size_t end_step = next;
    if (!follow) {
      // As written, a note lasts its own step plus the ties after it, so "R--." ends at step 3 and
      // the rest stays silent. When following kicks the written ties no longer match the chosen
      // steps, so a note reaches to the next one instead.
      end_step = i + 1;
      while (end_step < next && end_step < n && char_at(end_step) == '-') ++end_step;
      end_step = std::min({end_step, next, n});
    }
    const std::int64_t end_tick = end_step >= n ? bar.length : tick(end_step);
    const std::int64_t span = end_tick - tick(i);
    // The share is capped at the whole span so that a long touch cannot run into the next note:
    // gate 0.9 with scale 1.5 counts as 1. Very short results are raised to 96 ticks.
    const auto length = static_cast<std::int64_t>(
        std::max(std::min(gate * f, 1.0F) * static_cast<float>(span), 96.0F));
    Event e;
    e.start = bar.start + tick(i);
    e.end = e.start + length;
    e.accent = i == 0 ? 1.12F : (static_cast<std::int64_t>(i) % per_beat == 0 ? 1.0F : 0.9F);
    e.step = kept_chars[j];
    events.push_back(e);
  }
  return events;
}

// Picks and varies a pattern for each bar, then gives every event a pitch from the chord sounding
// at its start. An event with no chord is dropped and leaves the previous pitch as it was.
void pattern_line(const Line& line, std::vector<Note>& out) {
  const Song& song = line.song;
  const Performer& performer = line.performer;
  const styles::Style& style = *song.style;
  const std::size_t phrase = std::max<std::size_t>(song.phrase, 1);
  const std::size_t group = style.triplet ? 12 : 16;
  std::optional<std::int32_t> prev;
  for (std::size_t b = 0; b < song.bars.size(); ++b) {
    const Bar& bar = song.bars[b];
    const float bar_energy = b < song.energy.size() ? song.energy[b] : 0.5F;
    // A complexity of 0 or 1 shifts the energy by 0.15 down or up after the clamp, so the value
    // used for the choice may leave 0..1.
    const float e = std::clamp(bar_energy + performer.energy, 0.0F, 1.0F) + (performer.complexity - 0.5F) * 0.3F;
    // Seeded by phrase, not by bar, so the bars of a phrase make the same draws and change pattern
    // only when their energy differs.
    rng::Rng p = rng::Rng::seeded(performer.seed + kPatternSalt + (b / phrase) * rng::kIndexStride);
    const styles::Comp* comp = fitting<styles::Comp>(style.bass, e, p);
    rng::Rng r = rng::Rng::seeded(performer.seed + b * rng::kIndexStride);
    if (!comp) continue;
    // The bar number is not passed, so bars that share a pattern also share its variation.
    std::string varied = variation::signature(performer.seed, variation::salt(comp->pattern),
                                              styles::steps(comp->pattern), group, variation::amount(performer),
                                              "", "5rR");
    // A pattern may span several bars: 32 characters in groups of 16 make two, and bar index 5
    // reads from offset 16. A bar longer than the group wraps inside that same pattern bar.
    const std::size_t pattern_bars = std::max<std::size_t>(varied.size() / group, 1);
    const std::size_t offset = (b % pattern_bars) * group;
    const auto n = static_cast<std::size_t>(song.steps_in(b));
    std::string chars(n, '.');
    for (std::size_t i = 0; i < n; ++i) {
      std::size_t at = offset + (i % group);
      if (at < varied.size()) chars[i] = varied[at];
    }
    std::vector<Event> events = line_events(line, b, chars, comp->gate, r);
    if (b >= song.bars.size() || b >= song.chords.size()) continue;
    for (const Event& ev : events) {
      const std::int64_t in_bar = ev.start - bar.start;
      std::optional<Chord> chord = song.chord_at(b, in_bar);
      if (!chord) continue;
      std::int32_t pitch = 0;
      switch (ev.step) {
        case 'r':
          pitch = place(bass_of(*chord), line.b, prev);
          // Lifts the root into the upper octave: 36 becomes 48, while 50 stays.
          if (pitch <= 48) pitch += 12;
          break;
        case '3': pitch = place(Chord::third(*chord), line.b, prev); break;
        case '5': pitch = place(Chord::fifth(*chord), line.b, prev); break;
        case '7':
          // A chord without a seventh borrows the pitch class ten semitones above its root.
          pitch = place(Chord::seventh(*chord).value_or(Chord::above(*chord, 10)), line.b, prev);
          break;
        case 'a': {
          auto next = song.next_change(b, in_bar);
          if (!next) {
            pitch = prev.value_or(line.centre);
          } else {
            std::int32_t t = place(bass_of(next->first), line.b, prev);
            // Leads into the next chord's bass by a semitone, from above when the line is falling
            // and from below otherwise. For target 38, a previous 40 gives 39 and a previous 35
            // gives 37.
            pitch = (prev && t < *prev) ? t + 1 : t - 1;
          }
          break;
        }
        case 'g': pitch = prev ? *prev : place(bass_of(*chord), line.b, prev); break;
        case 's': {
          if (!prev) {
            pitch = place(bass_of(*chord), line.b, prev);
            break;
          }
          auto next = song.next_change(b, in_bar);
          std::optional<std::int32_t> target;
          if (next) target = place(bass_of(next->first), line.b, prev);
          // Moves towards the next chord's bass, or upwards when no change follows.
          const std::int32_t dir = (target && *target < *prev) ? -1 : 1;
          auto scale = Chord::scale(*chord, song.key);
          auto in_scale = [&](std::int32_t q) {
            return std::find(scale.begin(), scale.end(), theory::pc(q)) != scale.end();
          };
          pitch = *prev;
          // Takes the nearest scale tone within three semitones: from 36 going up in C major, 37
          // fails and 38 is taken. If none fits, the pitch repeats.
          for (std::int32_t d : {1, 2, 3}) {
            if (in_scale(*prev + dir * d)) {
              pitch = *prev + dir * d;
              break;
            }
          }
          break;
        }
        default: pitch = place(bass_of(*chord), line.b, prev); break;
      }
      const bool ghost = ev.step == 'g';
      const std::int64_t length = ghost ? 48 : std::max<std::int64_t>(ev.end - ev.start, 96);
      const float velocity = ghost ? 42.0F : 94.0F * ev.accent;
      line.emit(out, r, b, ev.start, velocity, 2.0F, pitch, length, 28, 62);
      // An upper root must not become the reference, or place would keep the following notes up in
      // that octave.
      if (!ghost && ev.step != 'r') prev = pitch;
    }
  }
}

// Plays one note a beat: the chord's bass where the chord is new, a lead-in on the last beat
// before a change, and otherwise a scale tone found by a scored search.
void walking_line(const Line& line, std::vector<Note>& out) {
  const Song& song = line.song;
  const Performer& performer = line.performer;
  std::int32_t prev = line.centre - 3;
  std::int32_t prevprev = prev;
  const float pickup_chance = 0.18F * performer.complexity + 0.08F;
  for (std::size_t b = 0; b < song.bars.size(); ++b) {
    prevprev = prev;
    const Bar& bar = song.bars[b];
    const std::int64_t beat = bar.beat;
    const std::int64_t length =
        std::max<std::int64_t>(static_cast<std::int64_t>(static_cast<float>(beat) * 0.9F * line.length_factor), 120);
    rng::Rng r = rng::Rng::seeded(performer.seed + b * rng::kIndexStride);
    const std::int64_t beats = std::max<std::int64_t>(bar.beats, 1);
    for (std::int64_t k = 0; k < beats; ++k) {
      std::optional<Chord> chord = song.chord_at(b, k * beat);
      if (!chord) continue;
      // The first beat of a bar counts as new even when the chord carries over, so each bar with a
      // chord there starts on its bass.
      const bool is_new = k == 0 || !(song.chord_at(b, (k - 1) * beat) == chord);
      const std::int64_t beat_tick = bar.start + k * beat;
      std::int32_t pitch = prev;
      if (is_new) {
        pitch = place(bass_of(*chord), line.a, prev);
      } else {
        auto next = song.next_change(b, k * beat);
        if (next && next->second > beat_tick && next->second <= beat_tick + beat) {
          // Three times in four the lead-in is a semitone from the next bass; otherwise it is the
          // next chord's fifth.
          if (r.next_f32() < 0.75F) {
            std::int32_t t = place(bass_of(next->first), line.a, prev);
            pitch = t < prev ? t + 1 : t - 1;
          } else {
            pitch = place(Chord::fifth(next->first), line.b, prev);
          }
        } else {
          const std::int32_t target = next ? place(bass_of(next->first), line.a, prev) : prev;
          std::int32_t aim = 0;
          // Aims halfway to a target at least three semitones off, so 36 towards 43 aims at 39.
          // Nearer than that, it aims away across the centre to keep the line moving.
          if (std::abs(target - prev) >= 3)
            aim = prev + (target - prev) / 2;
          else
            aim = prev < line.centre ? prev + 7 : prev - 5;
          auto scale = Chord::scale(*chord, song.key);
          auto tones = Chord::pitch_classes(*chord);
          float best = std::numeric_limits<float>::infinity();
          for (std::int32_t cand = prev - 6; cand <= prev + 6; ++cand) {
            // Rejected candidates must be skipped before the draw below, since each survivor uses
            // one. If none survives, the previous pitch repeats.
            if (cand == prev || cand == prevprev || cand < 28 || cand > 55) continue;
            if (std::find(scale.begin(), scale.end(), theory::pc(cand)) == scale.end()) continue;
            const float draw = r.next_f32();
            const bool tone = std::find(tones.begin(), tones.end(), theory::pc(cand)) != tones.end();
            // A chord tone is worth 1.5 semitones of distance, and the draw adds up to 2.5, enough
            // to let a passing tone win at times.
            const float cost = static_cast<float>(std::abs(cand - aim)) - (tone ? 1.5F : 0.0F) + 2.5F * draw;
            if (cost < best) {
              best = cost;
              pitch = cand;
            }
          }
        }
      }
      // A soft pickup 320 ticks before the beat, on the coming pitch or a semitone above it. It is
      // not stored as the previous pitch, so it does not steer the line.
      if (k >= 1 && r.next_f32() < pickup_chance) {
        auto [at, vel] = humanize(r, song, performer, std::max<std::int64_t>(beat_tick - 320, 0), 58.0F,
                                  energy_of(song, performer, b), 0.0F);
        const std::int32_t pick = r.next_f32() >= 0.5F ? pitch + 1 : pitch;
        out.push_back(note(std::clamp(pick, 28, 55), at, 240, vel, 0));
      }
      // Beats two and four are slightly louder.
      const float velocity = k % 2 == 0 ? 88.32F : 95.68F;
      line.emit(out, r, b, beat_tick, velocity, 1.0F, pitch, length, 28, 55);
      prevprev = prev;
      prev = pitch;
    }
  }
}

// Two notes a beat, the second 640 ticks in, which is two thirds of a 960-tick beat. Over four
// beats of C7 the line is 36 40 43 45 46 45 43 40.
void boogie_line(const Line& line, std::vector<Note>& out) {
  const Song& song = line.song;
  const Performer& performer = line.performer;
  const Range low_roots{28, 48, 33};
  for (std::size_t b = 0; b < song.bars.size() && b < song.chords.size(); ++b) {
    const Bar& bar = song.bars[b];
    rng::Rng r = rng::Rng::seeded(performer.seed + b * rng::kIndexStride);
    const std::int64_t beats = std::max<std::int64_t>(bar.beats, 1);
    for (std::int64_t k = 0; k < beats; ++k) {
      auto interval = [&](const Chord& chord, bool second) {
        const std::int32_t t = theory::is_minor(chord.quality) ? 3 : 4;
        switch (k % 4) {
          case 0: return second ? t : 0;
          case 1: return second ? 9 : 7;
          case 2: return second ? 9 : 10;
          default: return second ? t : 7;
        }
      };
      const std::int64_t at = k * bar.beat;
      if (auto chord = song.chord_at(b, at)) {
        // No previous pitch is given, so a chord's figure sits in the same octave wherever it
        // occurs.
        std::int32_t root = place(bass_of(*chord), low_roots, std::nullopt);
        line.emit(out, r, b, bar.start + at, 96.0F, 1.0F, root + interval(*chord, false), 620, 28, 60);
      }
      // The chord is looked up again, so a change inside the beat is heard on its second note.
      if (auto chord = song.chord_at(b, at + 640)) {
        std::int32_t root = place(bass_of(*chord), low_roots, std::nullopt);
        line.emit(out, r, b, bar.start + at + 640, 80.0F, 1.0F, root + interval(*chord, true), 310, 28, 60);
      }
    }
  }
}

}  // namespace

std::vector<Note> play(const Song& song, const Performer& performer, const Partners& partners) {
  std::vector<Note> out;
  if (song.bars.empty()) return out;
  const styles::Style& style = *song.style;
  const Touches& touches = performer.touches;
  Manner manner = Manner::Pattern;
  std::int32_t base = 38;
  // The player's walking touch outranks the style's own manner.
  if (touches.walking) {
    manner = Manner::Walking;
  } else if (style.bass_kind == 2) {
    manner = Manner::Walking;
  } else if (style.bass_kind == 4) {
    manner = Manner::Boogie;
  }
  if (!touches.walking && style.bass_kind == 3)
    base = 31;
  else if (style.synth_bass && style.id == "trap")
    base = 29;
  rng::Rng register_rng = rng::Rng::seeded(performer.seed + kRegisterSalt);
  Line line{song, performer};
  // Adds 0 to 4 semitones from the seed, so musicians differ in register but each keeps their own:
  // base 38 gives a centre of 38 to 42.
  line.centre = base + 12 * touches.octave + static_cast<std::int32_t>(register_rng.next_u64() % 5);
  const std::int32_t c = line.centre;
  // A centre of 40 gives a = {28, 53, 38} and b = {28, 55, 40}.
  line.a = {std::max(c - 16, 28), std::min(c + 13, 55), c - 2};
  line.b = {std::max(c - 14, 28), std::min(c + 15, 55), c};
  // The drum part must exist before the bass is played for the line to lock to its kicks.
  if (partners.drums)
    for (const Note& n : *partners.drums)
      if (n.pitch == 35 || n.pitch == 36) line.kicks.push_back(n.start);
  line.follow = touches.follow_kick.value_or(style.bass_kind == 0);
  // Swing 50 or less gives 0 ticks, and 75 or more gives the largest delay, 120.
  line.swing = round_away(std::max(std::min(song.swing, 75.0F) / 100.0F * 2.0F - 1.0F, 0.0F) * 240.0F);
  line.length_factor = touches.length_scale ? std::min(*touches.length_scale, 1.0F) : 1.0F;
  switch (manner) {
    case Manner::Pattern: pattern_line(line, out); break;
    case Manner::Walking: walking_line(line, out); break;
    case Manner::Boogie: boogie_line(line, out); break;
  }
  return out;
}

}  // namespace davud_band::bass
