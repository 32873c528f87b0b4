/*
 * Builds songs and performers for generator tests and reduces the resulting notes to one number.
 * make_song() fills the bars first, then lays the chords over them and derives the phrase length,
 * which the energy curve needs.
 */
#pragma once
// Songs for the generator tests: 4/4 bars over a progression in a style.

#include <string_view>

#include "davud/band/frame.h"
#include "davud/band/helpers.h"

namespace davud_band::testing {

inline Song make_song(std::string_view style_id, std::string_view chords, std::size_t bars, Key key = {},
                      std::int64_t bar_length = 3840, std::int64_t beats = 4) {
  Song song;
  // An unknown style id falls back to a default, so song.style is never null when its swing is
  // read below.
  song.style = styles::style(style_id) ? styles::style(style_id) : &styles::fallback();
  // Bars follow each other without gaps; by default a beat is 3840 / 4 = 960 long. beats must not
  // be zero.
  for (std::size_t i = 0; i < bars; ++i)
    song.bars.push_back({static_cast<std::int64_t>(i) * bar_length, bar_length, bar_length / beats, beats});
  auto progression = theory::progression(chords, key);
  // Text that does not read as a progression is laid out as an empty one instead of failing.
  song.chords = lay_out(progression ? *progression : theory::Bars{}, bars);
  song.phrase = bars < 16 ? 4 : 8;
  song.energy = energy_curve(bars, song.phrase, 0.5F);
  song.swing = song.style->swing;
  song.human = 0.35F;
  song.key = key;
  return song;
}

inline Performer make_performer(Role role, std::uint64_t seed, std::vector<std::string> words = {},
                                float complexity = 0.5F) {
  Performer p;
  p.role = role;
  p.seed = seed;
  p.complexity = complexity;
  p.touches = Touches::from_words(words);
  return p;
}

// 64-bit FNV-1a over every field of every note: a part's fingerprint.
inline std::uint64_t fingerprint(const std::vector<Note>& notes) {
  std::uint64_t h = 0xCBF29CE484222325ULL;
  auto mix = [&](std::uint64_t v) {
    for (int i = 0; i < 8; ++i) {
      // Bytes go in from lowest to highest, eight per value, so the result does not depend on the
      // machine's byte order.
      h ^= (v >> (8 * i)) & 0xFF;
      h *= 0x100000001B3ULL;
    }
  };
  // The order of notes and of fields is part of the result; reordering either changes the
  // fingerprint.
  for (const Note& n : notes) {
    mix(n.pitch);
    mix(n.velocity);
    mix(n.channel);
    mix(static_cast<std::uint64_t>(n.start));
    mix(static_cast<std::uint64_t>(n.length));
  }
  return h;
}

}  // namespace davud_band::testing
