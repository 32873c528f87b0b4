/*
 * Builds the drum part bar by bar: it picks a groove, varies its lanes, lays them out as hits
 * timed from the bar's start, edits that list, and last of all turns the hits into humanised notes
 * in song time. The edits run in a fixed order because each works on what the earlier ones left,
 * and a fill comes after them since it clears the end of the bar. All of a bar's draws except the
 * groove choice share one stream, so moving one changes those after it. A full fill is remembered
 * so that the next bar can open with a crash.
 */
#include <algorithm>
#include <cmath>

#include "davud/band/helpers.h"
#include "davud/band/parts.h"

namespace davud_band::drums {
namespace {

// Keeps the groove choice apart from the unsalted bar streams.
constexpr std::uint64_t kGrooveSalt = 0xB9A2611A7B4A4530ULL;

// The tick counts from the start of the bar, and the velocity is the value before humanising.
struct Hit {
  std::int64_t tick = 0;
  std::uint8_t note = 36;
  float velocity = 100.0F;
};

bool is_snare(std::uint8_t n) { return n == 37 || n == 38 || n == 39; }
// Counts the ride, 51, along with the closed and open hats, so all three get the same timing lean.
bool is_hat(std::uint8_t n) { return n == 42 || n == 46 || n == 51; }
// In the General MIDI drum map 57 and 59 are a second crash and ride, so they are left out of the
// percussion range.
bool is_percussion(std::uint8_t n) { return n >= 54 && n != 57 && n != 59; }

bool has(const std::vector<Hit>& hits, std::uint8_t note) {
  return std::any_of(hits.begin(), hits.end(), [&](const Hit& h) { return h.note == note; });
}
bool has_at(const std::vector<Hit>& hits, std::uint8_t note, std::int64_t tick) {
  return std::any_of(hits.begin(), hits.end(), [&](const Hit& h) { return h.note == note && h.tick == tick; });
}

// The settings that play and fill share; it refers to the song and performer and does not copy
// them.
struct Context {
  const Song& song;
  const Performer& performer;
  std::int64_t swing = 0;
  bool triplet = false;
  float c = 0.5F;

  // Triplet styles use a 320-tick grid without swing. On the 240-tick grid only odd steps are
  // delayed, so the beats stay in place.
  std::int64_t tick(std::int64_t step) const {
    if (triplet) return step * 320;
    return step * 240 + ((step % 2 == 1 && song.swing > 50.0F) ? swing : 0);
  }
};

// Replaces the last beats of a bar with the style's fill, and mostly grows louder towards the bar
// line. The caller caps the beats at the bar's own count, which keeps the start from falling
// before the bar.
void fill(const Context& ctx, std::vector<Hit>& hits, rng::Rng& r, std::int64_t length, std::int64_t beat,
          std::int64_t beats_in_fill) {
  const std::int64_t from = length - beats_in_fill * beat;
  // Clears the space for the fill but keeps a kick exactly on its first tick as an anchor.
  std::erase_if(hits, [&](const Hit& h) { return h.tick >= from && !(h.note == 36 && h.tick == from); });
  // The lower limit keeps the division below from having a zero divisor; x then runs from 0 at the
  // start of the fill to just under 1.
  const float span = static_cast<float>(std::max<std::int64_t>(beats_in_fill * beat, 240));
  auto x_of = [&](std::int64_t t) { return static_cast<float>(t - from) / span; };
  const float c = ctx.c;
  switch (ctx.song.style->fill_kind) {
    case 0:
    case 7: {
      const std::int64_t spacing = ctx.song.style->fill_kind == 0 ? 240 : 480;
      const std::array<std::uint8_t, 4> toms = ctx.song.style->fill_kind == 0
                                                   ? std::array<std::uint8_t, 4>{38, 50, 47, 43}
                                                   : std::array<std::uint8_t, 4>{43, 41, 43, 41};
      std::vector<std::int64_t> ticks;
      for (std::int64_t t = from; t < length; t += spacing) ticks.push_back(t);
      for (std::size_t i = 0; i < ticks.size(); ++i) {
        // The first and last hits always sound and draw nothing; the inner ones drop out with a
        // chance from 0.3 at complexity 0 down to none at 1.
        if (i != 0 && i + 1 != ticks.size() && r.next_f32() < (1.0F - c) * 0.3F) continue;
        float x = x_of(ticks[i]);
        // Each quarter of the fill has its own drum. Two 960-tick beats of sixteenths hold eight
        // hits, so each drum gets two.
        std::size_t quarter = x < 0.25F ? 0 : x < 0.5F ? 1 : x < 0.75F ? 2 : 3;
        hits.push_back({ticks[i], toms[quarter], 82.0F + 36.0F * x});
      }
      hits.push_back({std::max(length - 480, from), 36, 104.0F});
      break;
    }
    case 1: {
      for (std::int64_t t = from; t < length; t += 240) {
        const float x = x_of(t);
        const bool last = t + 240 >= length;
        // One draw splits each sixteenth into an accent (32 percent), a soft snare (43 percent) or
        // a gap (25 percent). The last sixteenth is always an accent, so the fill never ends on a
        // gap.
        float first = last ? 0.0F : r.next_f32();
        if (last || first < 0.32F) {
          float w = r.next_f32();
          std::uint8_t n = 38;
          if (w >= 0.6F) n = std::array<std::uint8_t, 3>{50, 47, 43}[r.next_u64() % 3];
          hits.push_back({t, n, 96.0F + 24.0F * x});
        } else if (first < 0.75F) {
          float w = r.next_f32();
          hits.push_back({t, 38, 38.0F + 10.0F * w});
        }
      }
      break;
    }
    case 2: {
      for (std::int64_t t = from; t < length; t += 320) {
        const float x = x_of(t);
        if (r.next_f32() < 0.5F + 0.2F * c) {
          // The snare is listed twice so that it comes up half the time.
          std::uint8_t n = std::array<std::uint8_t, 4>{38, 38, 50, 43}[r.next_u64() % 4];
          hits.push_back({t, n, 62.0F + 42.0F * x + 10.0F * r.next_f32()});
        }
        // Drawn apart from the hit above, so a kick can fall in a gap or under another drum.
        if (r.next_f32() < 0.12F) hits.push_back({t, 36, 96.0F});
      }
      break;
    }
    case 3: {
      std::int64_t i = 0;
      for (std::int64_t t = from; t < length; t += 240, ++i) {
        // Only the second sixteenth of each group of four may drop out, with a chance of 1 - c.
        if (i % 4 == 1 && !(r.next_f32() < c)) continue;
        hits.push_back({t, static_cast<std::uint8_t>(i % 2 == 0 ? 50 : 47), 80.0F + 36.0F * x_of(t)});
      }
      break;
    }
    case 4: {
      std::int64_t t = from;
      while (t < length) {
        float x = x_of(t);
        hits.push_back({t, 38, 52.0F + 70.0F * x});
        // The roll tightens as it goes. Over 1920 ticks the hits fall at 0, 480, 960, 1200, 1440,
        // 1680 and 1800.
        t += x < 0.5F ? 480 : x < 0.85F ? 240 : 120;
      }
      break;
    }
    case 5: {
      std::int64_t last = std::max(length - 240, from);
      hits.push_back({last, 38, 100.0F});
      if (c > 0.4F && last - 240 >= from) hits.push_back({last - 240, 38, 64.0F});
      hits.push_back({std::max(length - 480, from), 36, 92.0F});
      break;
    }
    case 6: {
      // Drawn once, so the whole hat roll keeps one speed.
      std::int64_t spacing = r.next_f32() < 0.5F ? 120 : 160;
      for (std::int64_t t = from; t < length; t += spacing) hits.push_back({t, 42, 58.0F + 52.0F * x_of(t)});
      break;
    }
    default:
      break;
  }
}

}  // namespace

std::vector<Note> play(const Song& song, const Performer& performer) {
  std::vector<Note> out;
  if (song.bars.empty()) return out;
  const styles::Style& style = *song.style;
  const Touches& touches = performer.touches;
  Context ctx{song, performer};
  ctx.triplet = style.triplet;
  ctx.swing = round_away(std::max(2.0F * std::min(song.swing, 75.0F) / 100.0F - 1.0F, 0.0F) * 240.0F);
  ctx.c = performer.complexity;
  const float c = performer.complexity;
  const std::int64_t step = style.triplet ? 320 : 240;
  const std::size_t pattern_steps = style.triplet ? 12 : 16;
  const float amount = variation::amount(performer);
  const std::size_t phrase = std::max<std::size_t>(song.phrase, 1);
  // Set by full fills only; the one-beat fill in mid-phrase brings no crash.
  bool previous_fill = false;

  for (std::size_t k = 0; k < song.bars.size(); ++k) {
    const Bar& bar = song.bars[k];
    const std::int64_t length = bar.length;
    const std::int64_t beat = std::max<std::int64_t>(bar.beat, 1);
    const std::int64_t beats = std::max<std::int64_t>(bar.beats, 1);
    const std::int64_t steps = std::max<std::int64_t>(length / step, 1);
    const float energy = energy_of(song, performer, k);
    const std::size_t phrase_index = k / phrase;
    const std::size_t place = k % phrase;
    rng::Rng r = rng::Rng::seeded(performer.seed + k * rng::kIndexStride);
    // Seeded by phrase, so its bars make the same choice unless their energy differs.
    rng::Rng groove_rng =
        rng::Rng::seeded(performer.seed + kGrooveSalt + phrase_index * rng::kIndexStride);
    const styles::Groove* groove =
        fitting<styles::Groove>(style.grooves, energy + (c - 0.5F) * 0.3F, groove_rng);
    if (!groove) {
      // A silent bar also cancels the crash that a fill before it would have caused.
      previous_fill = false;
      continue;
    }
    std::vector<Hit> hits;
    for (const auto& [lane_note, pattern] : groove->lanes) {
      const bool percussion = is_percussion(lane_note);
      // The touch has three states. An unset one does not equal false, so the groove's own
      // percussion plays unless it was refused.
      if (percussion && touches.percussion == false) continue;
      std::uint8_t n = lane_note;
      // The swap comes before the salt and the lane tests, so the lane is varied and scaled as a
      // ride.
      if (touches.ride && (n == 42 || n == 46)) n = 51;
      std::string chars = styles::steps(pattern);
      // Mixing in the note lets two lanes with the same pattern text vary differently.
      const std::uint64_t index = variation::salt(pattern) ^ n;
      if (n == 36) {
        chars = variation::signature(performer.seed, index, chars, pattern_steps, amount, "X", "xo");
      } else if (is_snare(n)) {
        bool ghost_fill = touches.ghosts != false && (c > 0.5F || style.ghost_notes);
        chars = variation::signature(performer.seed, index, chars, pattern_steps, 0.6F * amount, "Xx",
                                     ghost_fill ? "g" : "");
      } else if (n == 42 || n == 51) {
        chars = variation::signature(performer.seed, index, chars, pattern_steps, 0.7F * amount, "", "ox");
      } else if (percussion) {
        chars = variation::signature(performer.seed, index, chars, pattern_steps, amount, "", "ox");
      }
      const std::size_t pattern_bars = std::max<std::size_t>(chars.size() / pattern_steps, 1);
      // A two-bar pattern alternates by bar number, and bars longer than the pattern bar wrap
      // within it.
      const std::size_t base = (k % pattern_bars) * pattern_steps;
      for (std::int64_t j = 0; j < steps; ++j) {
        std::size_t at = base + static_cast<std::size_t>(j) % pattern_steps;
        if (at >= chars.size()) continue;
        float velocity = 0.0F;
        switch (chars[at]) {
          case 'X': velocity = 118.0F; break;
          case 'x': velocity = 98.0F; break;
          case 'o': velocity = 76.0F; break;
          case 'g':
            // Refusing ghosts silences them on the snare, 38, only; other lanes still play theirs.
            if (n != 38 || touches.ghosts != false) velocity = 40.0F;
            break;
          case '?':
            if (r.next_f32() < 0.8F * c) velocity = 82.0F;
            break;
          default: break;
        }
        if (velocity <= 0.0F) continue;
        if (n == 42 || n == 46 || n == 51) {
          // Soft wins when both hat touches are set.
          if (touches.soft_hats) velocity *= 0.72F;
          else if (touches.loud_hats) velocity *= 1.15F;
        }
        hits.push_back({ctx.tick(j), n, velocity});
      }
    }
    if (touches.fewer_kicks) {
      std::erase_if(hits, [&](const Hit& h) {
        // Keeps kicks on every other beat from the first: beats one and three in four.
        return h.note == 36 && !(h.tick % beat == 0 && (h.tick / beat) % 2 == 0);
      });
    }
    if (touches.half_time) {
      // Removes the backbeats but leaves ghosts, which are below 50.
      std::erase_if(hits, [](const Hit& h) { return is_snare(h.note) && h.velocity >= 50.0F; });
      // Rounds the middle down to a beat: 3840 ticks with a 960-tick beat gives 1920, and 2880
      // gives 960. The kick there goes, so the snare stands alone.
      const std::int64_t middle = length / 2 - (length / 2) % beat;
      hits.push_back({middle, 38, 112.0F});
      std::erase_if(hits, [&](const Hit& h) { return h.note == 36 && h.tick == middle; });
    }
    // Percussion was asked for but the groove has none, so a steady line on note 82 fills in,
    // louder on even steps.
    if (touches.percussion == true &&
        std::none_of(hits.begin(), hits.end(), [](const Hit& h) { return is_percussion(h.note); })) {
      for (std::int64_t j = 0; j < steps; ++j) hits.push_back({ctx.tick(j), 82, j % 2 == 0 ? 70.0F : 52.0F});
    }
    // An explicit yes is enough at any complexity; left unset, the style must use ghosts and
    // complexity must exceed 0.35.
    const bool ghosts_wanted =
        touches.ghosts == true || (!touches.ghosts.has_value() && style.ghost_notes && c > 0.35F);
    if (!style.triplet && has(hits, 38) && ghosts_wanted) {
      for (std::int64_t s = 1; s < steps; s += 2) {
        const std::int64_t t = ctx.tick(s);
        // Keeps ghosts off existing snares and away from accents. Without swing, an accent at 960
        // blocks the steps at 720 and 1200.
        bool blocked = std::any_of(hits.begin(), hits.end(), [&](const Hit& h) {
          return h.note == 38 && (h.tick == t || (h.velocity > 90.0F && std::abs(h.tick - t) <= 240));
        });
        if (blocked) continue;
        if (r.next_f32() < 0.1F + 0.3F * c) hits.push_back({t, 38, 34.0F + 12.0F * r.next_f32()});
      }
    }
    // Adds syncopated kicks on steps 7 and 14, each with a chance of up to 22 percent. The step
    // numbers assume sixteenths, so triplet styles are left out, and short bars skip the steps
    // they do not have.
    if (c > 0.3F && !style.triplet && !touches.fewer_kicks && has(hits, 36) && steps >= 8) {
      const std::int64_t at7 = ctx.tick(7);
      if (!has_at(hits, 36, at7) && r.next_f32() < 0.22F * c) hits.push_back({at7, 36, 84.0F});
      if (steps >= 15) {
        const std::int64_t at14 = ctx.tick(14);
        if (!has_at(hits, 36, at14) && r.next_f32() < 0.22F * c) hits.push_back({at14, 36, 84.0F});
      }
    }
    // In every second bar of the phrase an open hat may replace the closed ones on the last two
    // steps; the final one goes too, so the open hat can ring to the bar line.
    if (!style.triplet && has(hits, 42) && place % 2 == 1 && steps >= 4) {
      if (r.next_f32() < 0.2F + 0.4F * c) {
        const std::int64_t a = ctx.tick(steps - 2);
        const std::int64_t b = ctx.tick(steps - 1);
        std::erase_if(hits, [&](const Hit& h) { return h.note == 42 && (h.tick == a || h.tick == b); });
        hits.push_back({a, 46, 88.0F});
      }
    }
    // Marks a new phrase or the end of a full fill with a crash and a kick. The song's first bar
    // gets it only above energy 0.6, and hats on the downbeat give way to it.
    if (previous_fill || (place == 0 && (k > 0 || energy > 0.6F))) {
      std::erase_if(hits, [](const Hit& h) {
        return h.tick == 0 && (h.note == 42 || h.note == 44 || h.note == 46 || h.note == 51);
      });
      hits.push_back({0, 49, 112.0F});
      if (!has_at(hits, 36, 0)) hits.push_back({0, 36, 108.0F});
    }
    std::int64_t fill_beats = 0;
    bool full = false;
    const bool last_bar = k + 1 == song.bars.size();
    // A requested bar, counted from 0, always gets its fill, even in the last bar or with fills
    // turned off.
    if (std::find(touches.fill_bars.begin(), touches.fill_bars.end(), k) != touches.fill_bars.end()) {
      fill_beats = c > 0.6F ? std::min<std::int64_t>(beats, 4) : std::min<std::int64_t>(beats, 2);
      full = true;
    } else if (touches.fills != false && song.phrase >= 4 && !last_bar) {
      if (place == song.phrase - 1) {
        // Fills at the end of a phrase come with a chance of 0.7 to 1. Above complexity 0.75 about
        // a third of them take the whole bar.
        if (r.next_f32() < 0.7F + 0.3F * c) {
          std::int64_t f = 0;
          if (c > 0.75F)
            f = r.next_f32() < 0.35F ? beats : 2;
          else
            f = c >= 0.3F ? 2 : 1;
          fill_beats = std::min(beats, f);
          full = true;
        }
      } else if (place + 1 == song.phrase / 2) {
        if (r.next_f32() < 0.15F + 0.45F * c) fill_beats = 1;
      }
    }
    if (fill_beats > 0) fill(ctx, hits, r, length, beat, fill_beats);
    previous_fill = full;
    for (const Hit& hit : hits) {
      float lean = 0.0F;
      if (is_snare(hit.note)) lean = 2.0F + 6.0F * std::max(style.feel, 0.0F);
      else if (is_hat(hit.note)) lean = -2.0F;
      // Bar ticks become song ticks here, after the last test that compares them.
      auto [tick, velocity] = humanize(r, song, performer, bar.start + hit.tick, hit.velocity, energy, lean);
      out.push_back(note(hit.note, tick, 120, velocity, 9));
    }
  }
  return out;
}

}  // namespace davud_band::drums
