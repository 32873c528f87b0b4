#pragma once
// The notation model written as a MusicXML 4.0 partwise document, and the
// escaping of texts for XML that the SVG page shares.

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "davud/engine/score/layout.h"
#include "davud/engine/score/setup.h"

namespace davud_engine::score {

// Neither writer returns a text larger than this.
inline constexpr std::size_t kScoreBudget = 268'435'456;

// About how many bytes a writer needs for the parts, given the bytes it
// writes per measure and per note head or rest; never much over the budget.
// Writers reserve it up front so that large scores are not copied as they grow.
std::size_t size_hint(std::span<const Part> parts, std::size_t per_measure, std::size_t per_head);

// "score too large: over 268435456 bytes".
std::string over_budget_message();

// The document, or the budget message when it would grow past the budget.
std::expected<std::string, std::string> musicxml(std::span<const Part> parts, const ScoreSetup& setup);

// Characters XML 1.0 does not allow are dropped (so are malformed UTF-8
// bytes); then &, <, > and the double quote become entities.
std::string xml_escape(std::string_view text);

}  // namespace davud_engine::score
