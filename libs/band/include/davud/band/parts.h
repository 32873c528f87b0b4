#pragma once
// The drums, bass, guitar and strings generators, and `perform`, the one
// entry the band engine calls: it runs the generator of the musician's role
// and cleans its notes.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "davud/band/frame.h"

namespace davud_band {

namespace drums {
std::vector<Note> play(const Song& song, const Performer& performer);
}

namespace bass {
struct Event {
  std::int64_t start = 0;
  std::int64_t end = 0;
  float accent = 1.0F;
  char step = 'R';
};
std::vector<Note> play(const Song& song, const Performer& performer, const Partners& partners);
}  // namespace bass

namespace guitar {
inline constexpr std::array<std::int32_t, 6> kOpenStrings = {40, 45, 50, 55, 59, 64};

struct Shape {
  std::array<std::optional<std::int32_t>, 6> frets;
  std::vector<std::int32_t> notes() const;
  std::vector<std::int32_t> upper_strings(std::size_t k) const;
  friend bool operator==(const Shape&, const Shape&) = default;
};

// The fret options of one string at hand position `base`: muted first,
// then the frets that sound one of the tones.
std::vector<std::optional<std::int32_t>> options(std::size_t string, std::int32_t base, bool in_use,
                                                 std::span<const theory::PitchClass> tones);
struct Search {
  std::vector<theory::PitchClass> tones;
  std::vector<theory::PitchClass> required;
  theory::PitchClass bass = 0;
  std::int32_t position = 0;
  bool scratch = false;
};
// The best playable shape and its base fret, or none.
std::optional<std::pair<Shape, std::int32_t>> find(const Search& search);
// The score of a shape, or none when it is not playable.
std::optional<float> judge(const Shape& shape, const Search& search, std::int32_t base);
// The root's string (0: low E, 1: A) and fret for a power chord.
std::pair<std::size_t, std::int32_t> power(theory::PitchClass root, std::int32_t position);

std::vector<Note> play(const Song& song, const Performer& performer);
}  // namespace guitar

namespace strings {
// Melody candidates of one step with their weights, in rising order.
std::vector<std::pair<std::int32_t, float>> sing(const Chord& chord, Key key, bool strong, std::int32_t previous);
std::vector<Note> play(const Song& song, const Performer& performer, const Partners& partners);
}  // namespace strings

// Keeps the notes that start inside [0, end), fits their lengths and
// velocities, sorts them by start and pitch and drops repeats of a start and
// pitch (the first stays).
std::vector<Note> clean_part(std::vector<Note> notes, std::int64_t end);

// The cleaned notes of one musician over the song.
std::vector<Note> perform(const Song& song, const Performer& performer, const Partners& partners);

}  // namespace davud_band
