#pragma once
// The keys part: comping patterns cut into marks, chords coloured by the
// musician, voice-led voicings with a left hand, pushes into the next bar's
// chord, and humanised timing. Its marks, colours and voice leading serve
// the guitar and strings parts too.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "davud/band/frame.h"

namespace davud_band::keys {

struct Mark {
  std::size_t step = 0;
  std::size_t end = 1;  // exclusive
  char ch = 'C';

  friend bool operator==(const Mark&, const Mark&) = default;
};

struct Voicing {
  std::vector<std::int32_t> low;   // left hand
  std::vector<std::int32_t> high;  // upper voicing
  // Both hands, ascending, without duplicates.
  std::vector<std::int32_t> all() const;
};

std::vector<Note> play(const Song& song, const Performer& performer, const Partners& partners);

std::vector<Mark> marks(const Song& song, const Performer& performer, const styles::Comp& pattern, std::size_t bar,
                        rng::Rng& rng);
// The chord's quality as this musician colours it (one draw unless simple).
theory::Quality chord_tones(const Song& song, const Performer& performer, const Chord& chord, rng::Rng& rng);
// The voicing of the pitch classes within [low, high] and `widest` semitones
// that moves least from `previous`, its top drawn to `target`.
std::vector<std::int32_t> lead(std::span<const theory::PitchClass> tones, std::span<const std::int32_t> previous,
                               std::int32_t low, std::int32_t high, std::int32_t widest, std::int32_t target);
// The highest pitch of the class at or below the ceiling, raised by octaves
// to at least the floor.
std::int32_t near_below(theory::PitchClass pc, std::int32_t ceiling, std::int32_t floor);

}  // namespace davud_band::keys
