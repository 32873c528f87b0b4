#pragma once
// The notation model engraved as one self-contained SVG page: title block,
// systems of five-line staves (one per part), note heads, stems, flags,
// ledger lines, sharps, dots, ties and rests, all in absolute coordinates.

#include <expected>
#include <span>
#include <string>

#include "davud/engine/score/layout.h"
#include "davud/engine/score/setup.h"

namespace davud_engine::score {

// The page, or the budget message of musicxml.h when it would grow past it.
std::expected<std::string, std::string> svg(std::span<const Part> parts, const ScoreSetup& setup);

}  // namespace davud_engine::score
