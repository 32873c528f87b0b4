#pragma once
// The band's style catalogue: 26 constant records with their progressions,
// drum grooves and step patterns, and the look-ups of a style by id or by
// what a user typed.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace davud_band::styles {

struct Groove {
  std::vector<std::pair<std::uint8_t, std::string_view>> lanes;  // drum note, pattern
  float energy = 0.5F;
};

struct Comp {
  std::string_view pattern;
  float energy = 0.5F;
  float gate = 1.0F;  // share of the sounding span a note is held
};

struct Style {
  std::string_view id;
  std::string_view name;
  std::vector<std::string_view> aliases;
  std::vector<std::string_view> major;
  std::vector<std::string_view> minor;
  std::vector<Groove> grooves;
  std::vector<Comp> bass;
  std::vector<Comp> comp;
  std::vector<Comp> strum;
  float swing = 50.0F;
  float feel = 0.0F;
  float color = 0.0F;
  std::uint16_t tempo = 120;
  std::uint8_t fill_kind = 0;
  std::uint8_t bass_kind = 0;
  std::uint8_t keys_kind = 0;
  std::uint8_t keys_sound = 0;
  std::uint8_t guitar_kind = 0;
  std::uint8_t strings_kind = 0;
  bool triplet = false;
  bool sevenths = false;
  bool ghost_notes = false;
  bool synth_bass = false;
};

// The whole catalogue in its order; the first record is "pop".
std::span<const Style> all();
inline const Style& fallback() { return all().front(); }

// Exact id (and a few regional names), or none.
const Style* style(std::string_view id);
// The style a typed text names: its id, name or an alias, after trimming
// and lower-casing.
const Style* find(std::string_view text);
// The pattern's characters without white space, one a step.
std::string steps(std::string_view pattern);

}  // namespace davud_band::styles
