/*
 * Holds small seeded and arithmetic helpers: a per-bar energy curve, phrase boundaries, and a
 * random rewrite of a step pattern. In `variation`, `amount` gives a strength on the scale
 * `signature` uses for its thresholds, and `salt` hashes text to a number. Equal inputs give equal
 * results, because `signature` seeds a new generator on each call.
 */
#include "davud/band/helpers.h"

#include <algorithm>

namespace davud_band {

std::vector<float> energy_curve(std::size_t bars, std::size_t phrase, float base) {
  std::size_t block = phrase == 0 ? 1 : phrase;
  // With 12 bars, phrase 4 and base 0.5 the blocks come out at 0.42, 0.68 and 0.5.
  bool softer_opening = bars >= 3 * phrase;
  std::vector<float> out(bars);
  for (std::size_t i = 0; i < bars; ++i) {
    float e = base;
    if ((i / block) % 2 == 1) e += 0.18F;
    if (softer_opening && i < block) e -= 0.08F;
    out[i] = std::clamp(e, 0.0F, 1.0F);
  }
  return out;
}

PhraseEdges phrase_edges(const Song& song, std::size_t bar) {
  std::size_t length = song.phrase == 0 ? 1 : song.phrase;
  std::size_t p = bar % length;
  // The song's last bar ends a phrase even when it cuts the phrase short.
  return {p == 0, p == length - 1 || bar + 1 == song.bars.size()};
}

namespace variation {

float amount(const Performer& performer) { return 0.16F + 0.24F * std::clamp(performer.complexity, 0.0F, 1.0F); }

std::uint64_t salt(std::string_view text) {
  std::uint64_t hash = 0xCBF29CE484222325ULL;
  for (char c : text) {
    // Without the unsigned cast, a byte above 127 could sign-extend and disturb the upper hash
    // bits.
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001B3ULL;
  }
  return hash;
}

std::string signature(std::uint64_t seed, std::uint64_t index, std::string_view pattern, std::size_t group,
                      float amount, std::string_view keep, std::string_view fills) {
  std::string out(pattern);
  rng::Rng rng = rng::Rng::seeded(seed + (index ^ 90000ULL) * rng::kIndexStride);
  std::size_t g = std::max<std::size_t>(group, 1);
  std::size_t n = out.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (i % g == 0) continue;
    float t = rng.next_f32();
    char c = out[i];
    if (c == '.' || c == '-' || keep.find(c) != std::string_view::npos) {
      if (c == '.' && !fills.empty() && t < amount) out[i] = fills[rng.next_u64() % fills.size()];
      continue;
    }
    if (i + 1 == n) {
      if (t < 0.45F * amount) out[i] = '.';
    } else if (out[i + 1] != '.') {
      if (t < 0.45F * amount) {
        out[i] = '.';
        // The held steps go with their note, or a `-` would be left with nothing to hold.
        for (std::size_t j = i + 1; j < n && out[j] == '-'; ++j) out[j] = '.';
      }
    } else if (t < 0.45F * amount) {
      out[i] = '.';
    } else if (t < 0.85F * amount && (i + 1) % g != 0) {
      // The next step meets the moved note again and may drop it or move it on, but it never lands
      // on a group's first step.
      out[i + 1] = out[i];
      out[i] = '.';
    }
  }
  bool silent = std::all_of(out.begin(), out.end(), [](char c) { return c == '.' || c == '-'; });
  return silent ? std::string(pattern) : out;
}

}  // namespace variation

}  // namespace davud_band
