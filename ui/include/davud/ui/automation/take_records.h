#pragma once
// The records a recording pass builds from what was armed and what was
// played: the take list of an armed pass, the folder its files need, the
// tracks of finished takes, and a played MIDI take as the parameters of
// the command that writes it.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/io/record.h"
#include "davud/engine/io/record_plan.h"
#include "davud/time/units.h"

namespace davud_ui::app::playback {

// Input takes first, then bus takes, each in the order given.
std::vector<davud_engine::io::record::Take> take_records(const std::vector<davud_engine::io::record::InputTake>& inputs,
                                                         const std::vector<davud_engine::io::record::BusTake>& buses);
// Creates the folder of the first take that has one; "<folder>: <reason>" when it cannot.
std::expected<void, std::string> make_take_folder(const std::vector<davud_engine::io::record::Take>& takes);
// The tracks of finished takes, in take order.
std::vector<davud_model::TrackId> finished_tracks(const std::vector<davud_engine::io::record::Take>& takes);

struct PlayedNote {
  std::uint8_t pitch = 0;
  std::uint8_t velocity = 0;
  std::int64_t start = 0;
  std::int64_t end = 0;
};
struct NoteChannel {
  std::int64_t start = 0;
  std::uint8_t pitch = 0;
  std::uint8_t channel = 0;
};
struct Moved {
  std::int64_t at = 0;
  std::uint8_t status = 0;
  std::uint8_t a = 0;
  std::uint8_t b = 0;
};

// {"notes": [...], "moves": [...]} of a MIDI take: each note on the channel
// of the first channel entry with its start and pitch (0 without one); moves
// within the punch range only, when there is one.
nlohmann::ordered_json midi_take_json(const std::vector<PlayedNote>& notes, const std::vector<NoteChannel>& channels,
                                      const std::vector<Moved>& moves, std::optional<davud_time::Range> punch);

}  // namespace davud_ui::app::playback
