#pragma once
// Typed requests to the band, in Portuguese, English, Spanish, Italian,
// French or German, read into roles, playing words, song settings and
// nudges. Reading is shallow: word lists and substrings, no grammar.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "davud/band/frame.h"

namespace davud_band::intent {

inline constexpr std::uint32_t kOpenEnd = 4294967295U;

struct Intent {
  std::vector<Role> roles;
  std::vector<Role> add;
  std::vector<std::string> touches;
  std::vector<std::string> understood;
  std::optional<std::string> chords;
  std::optional<std::uint32_t> bars;
  std::optional<std::uint32_t> fill_bar;
  std::optional<float> feel;
  std::optional<float> swing;
  std::optional<float> tempo;
  std::optional<std::uint32_t> enter_bar;
  const styles::Style* style = nullptr;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> span;
  float complexity = 0.0F;
  float energy = 0.0F;
  float human = 0.0F;
  float swing_delta = 0.0F;
  std::optional<Key> key;
  bool rest = false;
  bool new_take = false;
  std::int8_t octave = 0;
};

Intent read(std::string_view text);
// The leading ASCII digits of a word as a number 1..99999, or none.
std::optional<std::uint32_t> number(std::string_view word);
// Words split at white space and at ! ( ) , . : ; ?
std::vector<std::string> words(std::string_view text);

}  // namespace davud_band::intent
