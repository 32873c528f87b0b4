#pragma once
// The strip's EQ band: the response of the track's strip EQ as a small
// curve, its power dot (`mix.curve_eq` with "on"), and a double-click that
// opens or closes the track's small EQ window.

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "davud/model/ids.h"
#include "davud/ui/mix_window/strip.h"

namespace davud_model::mixer {
struct Insert;
}

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::mix_window {

// The slot that names a track's strip EQ in the application's window lists.
inline constexpr std::uint64_t strip_eq_slot = std::numeric_limits<std::uint64_t>::max() - 1;

// The 40 frequencies of the curve: 20 Hz to 20 kHz, evenly on a log scale.
std::array<float, 40> curve_frequencies();
// The curve's dB at those frequencies for a strip EQ at 48 kHz, each within -18..+18.
std::vector<float> curve_db(const davud_model::mixer::Insert& eq);

// Opens the track's small EQ window or brings it to the top; false for no such track.
bool open_small_eq(AppCore& core, davud_model::TrackId track);
// Closes the first small EQ window of the track that is open; false when none was.
bool close_small_eq(AppCore& core, davud_model::TrackId track);

// Draws the band from `top`: T + 44 when shown, T when hidden.
float eq_section(AppCore& core, widgets::Kit& kit, const StripCtx& strip, float top);

}  // namespace davud_ui::mix_window
