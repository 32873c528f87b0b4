#pragma once
// The frame every part generator plays over: the song (bars, chords, energy,
// style, key), the musician as a generator sees it, its playing words, and
// the shared note builders. Time is in ticks (960 a quarter note) from the
// start of the song's first bar.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "davud/band/progression.h"
#include "davud/band/rng.h"
#include "davud/band/styles.h"
#include "davud/midi/sequence.h"

namespace davud_band {

using davud_midi::sequence::Note;
using theory::Chord;
using theory::Key;
using theory::TimedChord;

enum class Role : std::uint8_t { Drums, Bass, Keys, Guitar, Strings };
inline constexpr std::size_t kRoleCount = 5;

std::optional<Role> role_from_id(std::string_view id);
std::string_view role_id(Role role);

struct PlayingStyle {
  std::string_view id;
  std::string_view label;
  std::vector<std::string_view> words;
};

// The role's ways of playing; the first is always "style" (no words).
std::span<const PlayingStyle> playing_of(Role role);
// The row with that id, the first row when none has it.
const PlayingStyle& playing(Role role, std::string_view id);

enum class Stroke : std::uint8_t { Strum, Picking, Power, Scratch };
enum class Bowing : std::uint8_t { Sustain, Pulse, Pizzicato, Melody };

// A musician's playing words read into switches; later words win.
struct Touches {
  std::vector<std::size_t> fill_bars;
  std::optional<float> length_scale;
  bool ride = false;
  bool fewer_kicks = false;
  bool half_time = false;
  bool soft_hats = false;
  bool loud_hats = false;
  bool walking = false;
  bool open = false;
  bool jazzy = false;
  bool simple = false;
  bool arpeggio = false;
  bool pad = false;
  bool sparse = false;
  bool muted = false;
  std::optional<bool> ghosts;
  std::optional<bool> fills;
  std::optional<bool> percussion;
  std::optional<bool> follow_kick;
  std::optional<Stroke> stroke;
  std::optional<Bowing> bowing;
  std::int8_t octave = 0;

  static Touches from_words(std::span<const std::string> words);
};

// Adds one playing word, first removing its opposites; an "octave:" word
// replaces any other, and "octave:0" only clears.
void add_touch(std::vector<std::string>& words, std::string_view word);
// Swaps the words of the old way of playing for those of the new one.
void change_playing(std::vector<std::string>& words, Role role, std::string_view old_id, std::string_view new_id);

struct Bar {
  std::int64_t start = 0;   // ticks from the song start
  std::int64_t length = 3840;
  std::int64_t beat = 960;  // 3840 / the meter's denominator
  std::int64_t beats = 4;

  friend bool operator==(const Bar&, const Bar&) = default;
};

struct Song {
  std::int64_t start = 0;  // absolute tick of the first bar
  std::vector<Bar> bars;
  std::vector<std::vector<TimedChord>> chords;
  std::vector<float> energy;
  const styles::Style* style = &styles::fallback();
  std::size_t phrase = 4;
  float swing = 50.0F;
  float human = 0.35F;
  Key key;

  std::int64_t end() const;
  std::int64_t step() const;  // 240, or 320 in a triplet style
  std::int64_t steps_in(std::size_t bar) const;
  std::size_t in_phrase(std::size_t bar) const;
  std::optional<Chord> chord_at(std::size_t bar, std::int64_t tick) const;
  std::optional<std::pair<Chord, std::int64_t>> next_change(std::size_t bar, std::int64_t tick) const;
};

struct Performer {
  Touches touches;
  std::uint64_t seed = 1;
  float complexity = 0.5F;
  float feel = 0.0F;
  float energy = 0.0F;
  Role role = Role::Keys;
};

struct Partners {
  std::optional<std::vector<Note>> drums;
  std::optional<std::vector<Note>> bass;
};

Note note(std::int32_t pitch, std::int64_t start, std::int64_t length, std::int32_t velocity, std::uint8_t channel);

// Rounds halves away from zero; NaN gives 0 and large values saturate.
std::int64_t round_away(double value);

std::pair<std::int64_t, std::uint8_t> humanize(rng::Rng& rng, const Song& song, const Performer& performer,
                                               std::int64_t tick, float velocity, float energy, float lean);
float energy_of(const Song& song, const Performer& performer, std::size_t bar);

// The progression repeated over `bars` bars; C major throughout when empty.
std::vector<std::vector<TimedChord>> lay_out(const theory::Bars& progression, std::size_t bars);
theory::Bars style_progression(const styles::Style& style, Key key, std::uint64_t seed);

}  // namespace davud_band
