#pragma once
// The virtual band of a session: the song it plays, its musicians, and its
// listening settings with what listening last heard.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "davud/json/codec.h"
#include "davud/model/ids.h"

namespace davud_model::band {

// What a band holds at most, in the program and in the project file alike:
// musicians, characters of each song text (style, key, chords, progression)
// and ranges in each musician's locked and rest lists.
inline constexpr std::size_t kMaxMusicians = 32;
inline constexpr std::size_t kMaxSongText = 400;
inline constexpr std::size_t kMaxRanges = 64;

// Inclusive bar ranges (first, last), in session bars.
using BarRange = std::pair<std::uint32_t, std::uint32_t>;

struct Musician {
  std::uint64_t id = 0;
  std::string role = "drums";
  std::string name;
  std::string sound;
  std::string playing = "style";
  TrackId track;
  std::optional<ClipId> clip;
  float complexity = 0.5F;  // 0 to 1
  float feel = 0.0F;        // -1 to 1
  float energy = 0.0F;      // -0.5 to 0.5, added to the song's energy
  std::vector<std::string> touches;
  std::uint64_t seed = 1;
  std::uint32_t takes = 0;
  std::vector<BarRange> locked;
  std::vector<BarRange> rests;
  std::uint64_t made = 0;  // fingerprint of the notes the band last wrote

  friend bool operator==(const Musician&, const Musician&) = default;
};

struct Following {
  bool on = false;
  std::optional<TrackId> reference;
  bool dynamics = true;
  bool tempo = true;
  std::string key;
  std::string chords;
  std::vector<float> energy;  // per heard bar, 0 to 1
  std::uint32_t bars = 0;
  std::uint32_t sure = 0;
  double bpm = 0.0;
  std::vector<bool> own;

  friend bool operator==(const Following&, const Following&) = default;
};

struct Band {
  std::string style = "pop";
  std::string key = "C major";
  std::string chords;
  std::string progression;
  std::uint32_t start_bar = 1;
  std::uint32_t bars = 16;
  float swing = 50.0F;
  float human = 0.35F;
  float energy = 0.5F;
  std::vector<Musician> musicians;
  std::uint64_t seed = 1;
  std::uint64_t next_id = 0;  // the last musician id handed out
  Following following;

  // True when the band holds no musicians and everything else is at its
  // default: such a band is not stored.
  bool is_unused() const;
  // Brings a loaded band's texts, numbers and lists into their limits.
  void sanitize();

  friend bool operator==(const Band&, const Band&) = default;
};

}  // namespace davud_model::band

// Floats that are not finite are written as the values the repair would give
// them, so a saved file always reads back.
template <>
struct davud_json::Codec<davud_model::band::Musician> {
  static void write(Writer& out, const davud_model::band::Musician& value);
  static Result<davud_model::band::Musician> read(Reader& in);
};

template <>
struct davud_json::Codec<davud_model::band::Following> {
  static void write(Writer& out, const davud_model::band::Following& value);
  static Result<davud_model::band::Following> read(Reader& in);
};

template <>
struct davud_json::Codec<davud_model::band::Band> {
  static void write(Writer& out, const davud_model::band::Band& value);
  static Result<davud_model::band::Band> read(Reader& in);
};
