#pragma once
// The Instrument entry of the Track menu: enabled while an instrument track
// is selected, it holds that track's instrument menu (a search row, the
// built-in instruments and the scanned VST3 ones by vendor) and puts the
// chosen one on the track as one step.

#include <optional>
#include <string>
#include <vector>

#include "davud/model/ids.h"
#include "davud/ui/mix_window/host.h"

namespace davud_ui::menus {

struct InstrumentChoice {
  std::string id;
  std::string name;
  bool operator==(const InstrumentChoice&) const = default;
};

inline constexpr std::string_view kInstrumentPath = "Track > Instrument";

// The first selected track, in session order, that is an instrument track.
std::optional<davud_model::TrackId> instrument_target(const AppCore& core);
// The instruments on offer: built-in ones in table order, then the program's
// own, then the scanned VST3 instruments by vendor and name.
std::vector<InstrumentChoice> instrument_choices(const mix_window::Host& host);
// Draws the entry into the menu being built.
void instrument_menu(const mix_window::Host& host);

}  // namespace davud_ui::menus
