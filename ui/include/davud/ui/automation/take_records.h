#pragma once
// The records a recording pass builds from what was armed and what was
// played: the take list of an armed pass, the folder its files need, the
// tracks of finished takes, and a played MIDI take as the parameters of
// the command that writes it.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/io/record.h"
#include "davud/engine/io/record_plan.h"
#include "davud/time/units.h"
#include "davud/ui/midi_in/hub.h"
#include "davud/ui/midi_in/notes.h"

namespace davud_ui::app::playback {

// Input takes first, then bus takes, each in the order given.
std::vector<davud_engine::io::record::Take> take_records(const std::vector<davud_engine::io::record::InputTake>& inputs,
                                                         const std::vector<davud_engine::io::record::BusTake>& buses);
// Creates the folder of the first take that has one, as the program's own
// (the user's, never another user's or a link of theirs); "<folder>:
// <reason>" when it cannot.
std::expected<void, std::string> make_take_folder(const std::vector<davud_engine::io::record::Take>& takes);
// The tracks of finished takes, in take order.
std::vector<davud_model::TrackId> finished_tracks(const std::vector<davud_engine::io::record::Take>& takes);

// {"notes": [...], "moved": [...]} of a MIDI take, as "midi.record_take"
// reads them: each note on the channel of the first channel entry with its
// start and pitch (0 without one); moves within the range only, when there
// is one (a punch or a loop pass).
nlohmann::ordered_json midi_take_json(std::span<const midi_in::TakeNote> notes,
                                      std::span<const midi_in::NoteChannel> channels,
                                      std::span<const midi_in::Moved> moved, std::optional<midi_in::TakeRange> range);

}  // namespace davud_ui::app::playback
