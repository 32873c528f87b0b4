#pragma once
// The band's music theory: pitch classes, note names, keys and chords, read
// from what users type in several languages and written back with the sharps
// or flats of the key.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace davud_band::theory {

using PitchClass = std::uint8_t;  // 0..11, C = 0

// The Euclidean remainder of n by 12: always 0..11.
PitchClass pc(std::int32_t n);

// A note name at the start of text: (pitch class, bytes read), or none.
std::optional<std::pair<PitchClass, std::size_t>> parse_note(std::string_view text);

struct Key {
  PitchClass tonic = 0;
  bool minor = false;

  static std::optional<Key> parse(std::string_view text);
  static std::string name(Key key);
  static std::array<PitchClass, 7> scale(Key key);
  // The name of p with the key's sharps or flats.
  static std::string_view spell(Key key, PitchClass p);

  friend bool operator==(const Key&, const Key&) = default;
};

// The 25 chord qualities in their fixed order.
enum class Quality : std::uint8_t {
  Power, Major, Minor, Dim, Aug, Sus2, Sus4, Six, Minor6, Dom7, Maj7, Minor7, MinorMaj7, HalfDim7, Dim7,
  Dom7Sus4, Add9, MinorAdd9, Dom9, Maj9, Minor9, Minor11, Dom13, Dom7Flat9, Dom7Sharp9,
};
inline constexpr std::size_t kQualityCount = 25;

// Semitones above the root, ascending, the first always 0.
std::vector<std::int32_t> intervals(Quality q);
// The suffix a chord symbol of this quality ends with ("" for Major).
std::string_view suffix(Quality q);
// True when the quality holds a minor third.
bool is_minor(Quality q);

struct Chord {
  PitchClass root = 0;
  Quality quality = Quality::Major;
  std::optional<PitchClass> bass;

  static std::optional<Chord> parse(std::string_view text);
  static std::string name(const Chord& chord, Key key);
  static std::vector<PitchClass> pitch_classes(const Chord& chord);
  static PitchClass above(const Chord& chord, std::int32_t semitones);
  static PitchClass third(const Chord& chord);
  static PitchClass fifth(const Chord& chord);
  static std::optional<PitchClass> seventh(const Chord& chord);
  // The scale to play over the chord: the key's mode on the root when every
  // chord tone is in the key, else the quality's own chord scale.
  static std::vector<PitchClass> scale(const Chord& chord, Key key);

  friend bool operator==(const Chord&, const Chord&) = default;
};

}  // namespace davud_band::theory
