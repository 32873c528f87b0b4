#pragma once
// The key input chooser of the compressor and the expander gate: which
// other track they listen to in place of their own signal. The chooser only
// reports the pick; the window header runs the command. UI thread only.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "davud/model/cow.h"
#include "davud/model/ids.h"
#include "davud/model/track.h"
#include "davud/ui/widgets/colours.h"
#include "davud/ui/widgets/region.h"

namespace davud_model::session {
struct Session;
}

namespace davud_ui::panels::plugins {

struct KeyChoices {
  bool set = false;             // the insert's key names an existing track
  davud_model::TrackId key;     // that track, when set
  std::string name;             // its name, or the translated "None"
  std::vector<std::pair<davud_model::TrackId, std::string>> candidates;
};

// Every other track, in session order, that is not inactive and is an
// audio, MIDI or instrument track.
std::vector<std::pair<davud_model::TrackId, std::string>> key_choices(
    const davud_model::CowList<davud_model::track::Track>& tracks, davud_model::TrackId own);

// The chooser's content for an insert slot, or none when the slot offers no
// key input: an empty or missing slot, a processor other than "compressor"
// or "expander_gate", or a master or VCA track.
std::optional<KeyChoices> key_choices_for(const davud_model::session::Session& session, davud_model::TrackId track,
                                          std::uint64_t slot);

// What the user picked: the own signal (no key) or a candidate track.
struct KeyPick {
  std::optional<davud_model::TrackId> key;  // none: the own signal
};

// The label's colour: the accent while a key is set, else the dim text colour.
widgets::Rgba key_label_colour(bool set, widgets::Rgba accent, widgets::Rgba dim);

// Draws the chooser at the layout cursor and reports a pick made this frame.
std::optional<KeyPick> key_input(widgets::Kit& kit, const KeyChoices& choices, widgets::Rgba accent, widgets::Rgba dim);

}  // namespace davud_ui::panels::plugins
