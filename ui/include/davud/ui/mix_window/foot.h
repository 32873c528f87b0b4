#pragma once
// The foot of a strip: the typed level readout, the kind caption (and on a
// wide master the mix's loudness), the track name on its tape label (rename on double-click, select on click) and the
// colour bar.

#include <optional>
#include <string>

#include "davud/ui/mix_window/host.h"
#include "davud/ui/mix_window/strip.h"

namespace davud_ui::mix_window {

// "-inf" at -143.9 dB and below, else one decimal ("-6.0").
std::string level_text(float db);
// "audio", "aux", "master", "midi", "inst", "vca", "folder", "video".
std::string_view kind_caption(davud_model::track::TrackKind kind);

// The integrated loudness as the master's readout shows it: one decimal and
// " LUFS", or "--.- LUFS" when there is none, it is not finite or not above -99.
std::string loudness_text(std::optional<float> integrated);
// The master's loudness readout, right-aligned under the level readout `box`;
// a click opens or closes the Loudness window.
void loudness_readout(AppCore& core, widgets::Kit& kit, const StripCtx& strip, const widgets::Rect& box);

void name_and_readout(const Host& host, widgets::Kit& kit, const StripCtx& strip);

}  // namespace davud_ui::mix_window

namespace davud_ui::console {

// The tilt of a tape label for a seed: radians within about 1.3 degrees either way.
float tape_tilt(std::uint64_t seed);
// Paints a text on a strip of masking tape; returns the text's rectangle before turning.
widgets::Rect tape(ImDrawList& painter, const widgets::Rect& rect, std::string_view text, float size,
                   std::uint64_t seed);

}  // namespace davud_ui::console
