// Recognising the chord of each bar and the key of a passage, and the
// listening run that puts hearing and recognition together.

#include <algorithm>
#include <cmath>
#include <limits>

#include "davud/engine/band/listen.h"
#include "davud/model/session.h"

namespace davud_engine::band_listen {
namespace {

using davud_band::theory::Chord;
using davud_band::theory::Key;
using davud_band::theory::pc;
using davud_band::theory::Quality;
using Confident = std::pair<Chord, float>;

// Both profiles are indexed by semitones above the tonic, so entry 0 weighs the tonic and entry 7
// the fifth. correlation subtracts the mean and divides by the spread, so the shape of a table
// counts and its scale does not.
constexpr std::array<float, 12> kMajorProfile = {6.35F, 2.23F, 3.48F, 2.33F, 4.38F, 4.09F,
                                                 2.52F, 5.19F, 2.39F, 3.66F, 2.29F, 2.88F};
constexpr std::array<float, 12> kMinorProfile = {6.33F, 2.68F, 3.52F, 5.38F, 2.60F, 3.53F,
                                                 2.54F, 4.75F, 3.98F, 2.69F, 3.34F, 3.17F};

float sum_of(const PitchWeights& values) {
  float sum = 0.0F;
  for (float v : values) sum += v;
  return sum;
}

// Two-way split used for thirds and key matching: a quality other than these two, Dom7 and Maj7
// included, is treated as major-like.
bool minor_like(const Chord& chord) { return chord.quality == Quality::Minor || chord.quality == Quality::Minor7; }

// pc wraps p into one octave, so callers may pass sums such as r + 7 that run past 11.
bool in_scale(Key key, int p) {
  const auto scale = Key::scale(key);
  return std::find(scale.begin(), scale.end(), pc(p)) != scale.end();
}

// Root, third and fifth in the key's scale, or, in a minor key, a major-like
// chord on the dominant.
bool diatonic(Key key, const Chord& chord) {
  // Sevenths are not looked at. E major (root 4) in A minor (tonic 9) passes at the last return
  // whatever the scale holds, because pc(9 + 7) is 4.
  const int r = chord.root;
  const int third = r + (minor_like(chord) ? 3 : 4);
  if (in_scale(key, r) && in_scale(key, third) && in_scale(key, r + 7)) return true;
  return key.minor && !minor_like(chord) && chord.root == pc(key.tonic + 7);
}

// Compares the root and the minor or major side, so a dominant seventh on the tonic of a major key
// also counts as its tonic chord.
bool tonic_chord(Key key, const Chord& chord) { return chord.root == key.tonic && minor_like(chord) == key.minor; }

// Pearson correlation, from -1 to 1, of the heard weights rotated so that the tonic meets entry 0
// of the key profile. The mean comes in from key_of because rotating the weights does not change
// it.
float correlation(const std::array<float, 12>& profile, float mean, int tonic, const std::array<float, 12>& key_profile) {
  float key_mean = 0.0F;
  for (float v : key_profile) key_mean += v;
  key_mean /= 12.0F;
  float cross = 0.0F;
  float own = 0.0F;
  float theirs = 0.0F;
  for (int j = 0; j < 12; ++j) {
    const float a = profile[static_cast<std::size_t>(pc(tonic + j))] - mean;
    const float b = key_profile[static_cast<std::size_t>(j)] - key_mean;
    cross += a * b;
    own += a * a;
    theirs += b * b;
  }
  // A flat profile, such as one of zeros, has no spread. Returning 0 avoids dividing by zero and
  // leaves the choice to the chord evidence.
  if (own <= 0.0F || theirs <= 0.0F) return 0.0F;
  return cross / std::sqrt(own * theirs);
}

// Drops the confidence once it has passed the test; a value equal to the limit is kept.
std::optional<Chord> kept(const std::optional<Confident>& found, float at_least) {
  if (!found || found->second < at_least) return std::nullopt;
  return found->first;
}

// The bass confirms a root when it holds at least 0.4 of a positive sum.
bool bass_confirms(const PitchWeights& bass, std::uint8_t root) {
  const float sum = sum_of(bass);
  return sum > 0.0F && bass[root] / sum >= 0.4F;
}

}  // namespace

// Scores the 24 major and minor triads, then widens the winner to a seventh chord if the weights
// support one. The key is optional because listen calls this before a key is known and again
// afterwards. Null means there was practically no pitch to judge.
std::optional<std::pair<Chord, float>> chord_of(const PitchWeights& pitch, const PitchWeights& bass,
                                                const std::optional<PitchWeights>& start, std::optional<Key> key) {
  const float s = sum_of(pitch);
  if (s <= 1e-6F) return std::nullopt;
  PitchWeights c{};
  // Shares of the sum rather than raw weights, so the fixed thresholds below work the same for
  // quiet and loud bars.
  for (std::size_t k = 0; k < 12; ++k) c[k] = pitch[k] / s;
  const float b = sum_of(bass);
  const float a = start ? sum_of(*start) : 0.0F;
  float best = std::numeric_limits<float>::lowest();
  float second = std::numeric_limits<float>::lowest();
  Chord chosen;
  for (int r = 0; r < 12; ++r)
    for (const bool minor : {false, true}) {
      const std::size_t root = static_cast<std::size_t>(r);
      const std::size_t t = pc(r + (minor ? 3 : 4));
      const std::size_t f = pc(r + 7);
      float others = 0.0F;
      for (std::size_t k = 0; k < 12; ++k)
        if (k != root && k != t && k != f) others += c[k];
      // With C, E and G at a third each, C major scores (1 + 0.8 + 0.9) / 3 = 0.9. The last two
      // terms punish a weak third or root: nothing from a share of 0.08 up, half at 0.04, and the
      // full 0.25 or 0.15 when the tone is absent. A missing fifth has no such penalty.
      float score = c[root] + 0.8F * c[f] + 0.9F * c[t] - 0.45F * others -
                    0.25F * std::max(0.0F, 0.08F - c[t]) / 0.08F - 0.15F * std::max(0.0F, 0.08F - c[root]) / 0.08F;
      // The sums are tested first because an empty bass or bar start would otherwise divide by
      // zero.
      if (b > 0.0F) score += 0.3F * bass[root] / b + 0.08F * bass[f] / b;
      if (start && a > 0.0F) score += 0.22F * (*start)[root] / a;
      if (key) {
        // Same test as diatonic, made on the bare tones before a Chord exists. The bonus is small,
        // so it tips close calls and does not overrule clear weights.
        const bool fits = in_scale(*key, r) && in_scale(*key, static_cast<int>(t)) && in_scale(*key, static_cast<int>(f));
        if (fits || (key->minor && !minor && pc(r) == pc(key->tonic + 7))) score += 0.06F;
      }
      // The old best drops to second, which keeps the margin right in whatever order scores
      // arrive. On a tie the earlier candidate stays, lower root first and major before minor, and
      // second rises to the same score, so the margin becomes zero.
      if (score > best) {
        second = best;
        best = score;
        chosen = Chord{pc(r), minor ? Quality::Minor : Quality::Major, std::nullopt};
      } else if (score > second) {
        second = score;
      }
    }
  const std::size_t r = chosen.root;
  const bool minor = chosen.quality == Quality::Minor;
  // The weakest triad tone is the yardstick for a seventh, which needs more than a 0.1 share and
  // more than 0.6 of m. With four tones at 0.25 each, 0.25 beats 0.15 and the seventh is added.
  const float m = std::min({c[r], c[pc(static_cast<int>(r) + (minor ? 3 : 4))], c[pc(static_cast<int>(r) + 7)]});
  const float b7 = c[pc(static_cast<int>(r) + 10)];
  const float M7 = c[pc(static_cast<int>(r) + 11)];
  // A minor triad can gain the flat seventh alone; a major one takes whichever seventh passes,
  // with the flat one required to be the stronger.
  if (minor) {
    if (b7 > 0.1F && b7 > 0.6F * m) chosen.quality = Quality::Minor7;
  } else if (b7 > M7 && b7 > 0.1F && b7 > 0.6F * m) {
    chosen.quality = Quality::Dom7;
  } else if (M7 > 0.1F && M7 > 0.6F * m) {
    chosen.quality = Quality::Maj7;
  }
  // Rates the triad by its level above 0.35 plus four times its lead. A best of 0.6 over 0.55
  // gives 0.25 + 0.2 = 0.45. Raising a negative runner-up to 0 stops it from inflating the lead.
  const float confidence = std::clamp(best - 0.35F + 4.0F * (best - std::max(second, 0.0F)), 0.0F, 1.0F);
  return std::pair{chosen, confidence};
}

// Adds chord evidence to the pitch correlation for the 24 keys. With no confident chords the
// correlation decides alone.
Key key_of(const std::vector<BarHeard>& bars, const std::vector<std::pair<Chord, float>>& confident) {
  std::array<float, 12> profile{};
  for (const auto& bar : bars)
    for (std::size_t k = 0; k < 12; ++k) profile[k] += bar.whole[k];
  const float mean = sum_of(profile) / 12.0F;
  float q = 0.0F;
  // The floor of 0.05 matches the one on w below, so d / q and t / q stay between 0 and 1, and q
  // is positive exactly when the list has entries. That also guards front() and back().
  for (const auto& [chord, confidence] : confident) q += std::max(confidence, 0.05F);
  Key best_key{};
  float best = 0.0F;
  bool taken = false;
  for (int tonic = 0; tonic < 12; ++tonic)
    for (const bool minor : {false, true}) {
      const Key key{pc(tonic), minor};
      float score = correlation(profile, mean, tonic, minor ? kMinorProfile : kMajorProfile);
      if (q > 0.0F) {
        float d = 0.0F;
        float t = 0.0F;
        float n = 0.0F;
        for (std::size_t i = 0; i < confident.size(); ++i) {
          const auto& [chord, confidence] = confident[i];
          const float w = std::max(confidence, 0.05F);
          if (diatonic(key, chord)) d += w;
          if (tonic_chord(key, chord)) {
            t += w;
            if (i % 4 == 0) n += 1.0F;
          }
        }
        const float f = tonic_chord(key, confident.front().first) ? 0.2F : 0.0F;
        const float e = tonic_chord(key, confident.back().first) ? 0.1F : 0.0F;
        // Number of list positions with i % 4 == 0, so n / m is at most 1. Five chords give (5 +
        // 3) / 4 = 2, for positions 0 and 4.
        const float m = static_cast<float>(std::max<std::size_t>((confident.size() + 3) / 4, 1));
        score += 0.6F * d / q + 0.5F * t / q + f + e + 0.25F * n / m;
      }
      // The flag lets the first candidate in even with a negative score. Ties keep the earlier
      // key, so a flat profile without chords yields tonic 0, major.
      if (!taken || score > best) {
        best = score;
        best_key = key;
        taken = true;
      }
    }
  return best_key;
}

// Hears the bars, recognises chords without a key, derives the key from them, then recognises
// again with it. The result has one entry per heard bar in chords, second_chords and own.
std::expected<Heard, std::string> listen(const Session& session, std::uint32_t bars,
                                         std::optional<davud_model::TrackId> reference) {
  const std::uint32_t count = std::clamp<std::uint32_t>(bars, 1, 512);
  const std::int64_t first = session.band.start_bar == 0 ? 1 : session.band.start_bar;
  const auto spans = bar_spans(session, first, count);
  std::vector<BarHeard> heard_bars(spans.size());
  const auto tracks = chosen(session, reference);
  const bool any_clip = std::any_of(tracks.begin(), tracks.end(), [](const auto* t) { return !t->clips().empty(); });
  if (!any_clip) {
    if (reference)
      if (auto index = session.track_index(*reference))
        return std::unexpected("There is nothing on " + session.tracks[*index].name + " to follow yet.");
    return std::unexpected(
        std::string("There is nothing to follow yet: record or import something first, and the band will play along with it."));
  }
  hear(session, tracks, spans, heard_bars);
  float pitched = 0.0F;
  for (const auto& bar : heard_bars) pitched += sum_of(bar.whole);
  if (pitched <= 1e-6F)
    return std::unexpected(std::string(
        "The band heard no notes to follow there (drums alone give no chords). Type the chords, or pick a reference that plays them."));
  const float reference_level = loud_bars(heard_bars);
  // Loudness is judged against the passage's own reference level, so a quiet recording is not
  // taken for silence as a whole.
  auto silent = [&](const BarHeard& bar) { return bar.energy < 0.004F * reference_level; };
  std::vector<std::pair<Chord, float>> confident;
  for (const auto& bar : heard_bars) {
    if (silent(bar)) continue;
    // No key is passed here, since these chords are the evidence for choosing it.
    auto found = chord_of(bar.whole, bar.bass, bar.bass_start, std::nullopt);
    if (found && found->second >= 0.12F) confident.push_back(*found);
  }
  Heard out;
  out.key = key_of(heard_bars, confident);
  std::vector<std::optional<Chord>> own_chords;
  // Silent bars still add an empty entry, which keeps own_chords aligned with heard_bars.
  for (const auto& bar : heard_bars)
    own_chords.push_back(silent(bar) ? std::nullopt : kept(chord_of(bar.whole, bar.bass, bar.bass_start, out.key), 0.12F));
  out.sure = static_cast<std::uint32_t>(std::count_if(own_chords.begin(), own_chords.end(), [](const auto& h) { return h.has_value(); }));
  auto first_found = std::find_if(own_chords.begin(), own_chords.end(), [](const auto& h) { return h.has_value(); });
  // Bars ahead of the first recognised chord borrow that chord; if there is none, the tonic chord
  // of the key fills the passage.
  Chord carried = first_found != own_chords.end()
                      ? **first_found
                      : Chord{out.key.tonic, out.key.minor ? Quality::Minor : Quality::Major, std::nullopt};
  for (std::size_t i = 0; i < heard_bars.size(); ++i) {
    const BarHeard& bar = heard_bars[i];
    if (own_chords[i]) carried = *own_chords[i];
    std::optional<Chord> a;
    std::optional<Chord> b;
    if (!silent(bar)) {
      // Halves need 0.3 instead of 0.12, as they hold less to judge by. The bass at the bar's
      // start is evidence for the first half, so the second gets none.
      a = kept(chord_of(bar.first_half, bar.bass_first_half, bar.bass_start, out.key), 0.3F);
      b = kept(chord_of(bar.second_half, bar.bass_second_half, std::nullopt, out.key), 0.3F);
    }
    // Roots must differ, so C to C minor does not split a bar.
    const bool split = a && b && a->root != b->root && bass_confirms(bar.bass_first_half, a->root) &&
                       bass_confirms(bar.bass_second_half, b->root);
    out.own.push_back(own_chords[i].has_value() || split);
    if (split) {
      out.chords.push_back(*a);
      out.second_chords.push_back(*b);
      // The later chord carries on: after a bar split into F and G, an unrecognised bar plays G.
      carried = *b;
    } else {
      out.chords.push_back(carried);
      out.second_chords.push_back(std::nullopt);
    }
  }
  out.energy = energy_curve(heard_bars, reference_level);
  return out;
}

// Bars are parted by " | " and the two chords of a split bar by a space, as in "C | F G | Am".
std::string chords_text(const Heard& heard) {
  std::string out;
  for (std::size_t i = 0; i < heard.chords.size(); ++i) {
    if (i > 0) out += " | ";
    out += Chord::name(heard.chords[i], heard.key);
    if (i < heard.second_chords.size() && heard.second_chords[i]) {
      out += ' ';  // not out += " " + name: GCC 12 warns falsely (-Wrestrict) there
      out += Chord::name(*heard.second_chords[i], heard.key);
    }
  }
  return out;
}

}  // namespace davud_engine::band_listen
