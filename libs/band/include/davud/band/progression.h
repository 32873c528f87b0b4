#pragma once
// Progression texts: chord symbols and roman numerals, bars joined by "|",
// read into bars of timed chords and written back.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "davud/band/theory.h"

namespace davud_band::theory {

// A chord and where it starts in its bar, as a fraction (0 is the downbeat).
using TimedChord = std::pair<float, Chord>;
using Bars = std::vector<std::vector<TimedChord>>;

// None when the text holds no bar, any chord does not read, or "%" has no bar
// before it to repeat.
std::optional<Bars> progression(std::string_view text, Key key);
// One roman numeral in the key ("ii7", "bVII", "V7/IV"), or none.
std::optional<Chord> roman(std::string_view text, Key key);
// Chords named in the key, one space between chords, " | " between bars.
std::string describe(const Bars& bars, Key key);

}  // namespace davud_band::theory
