#pragma once
// Shared choices of the part generators: a pattern that suits a bar's
// energy, the song's energy curve, phrase edges, and the variation of step
// patterns.

#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "davud/band/frame.h"

namespace davud_band {

// One draw chooses a pattern, the nearest in energy the most likely.
template <typename Pattern>
const Pattern* fitting(std::span<const Pattern> patterns, float target, rng::Rng& rng) {
  if (patterns.empty()) return nullptr;
  std::vector<std::pair<const Pattern*, float>> items;
  items.reserve(patterns.size());
  for (const Pattern& p : patterns) items.emplace_back(&p, 1.0F / (std::fabs(p.energy - target) + 0.08F));
  return rng.weighted<const Pattern*>(items)->first;
}

std::vector<float> energy_curve(std::size_t bars, std::size_t phrase, float base);

struct PhraseEdges {
  bool opens = false;
  bool closes = false;
};
PhraseEdges phrase_edges(const Song& song, std::size_t bar);

namespace variation {

float amount(const Performer& performer);
// 64-bit FNV-1a of the text's bytes.
std::uint64_t salt(std::string_view text);
// A performer's own version of a step pattern: free hits dropped or
// delayed, rests filled from `fills`; group starts never change.
std::string signature(std::uint64_t seed, std::uint64_t index, std::string_view pattern, std::size_t group,
                      float amount, std::string_view keep, std::string_view fills);

}  // namespace variation

}  // namespace davud_band
