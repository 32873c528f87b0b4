/*
 * Turns finished or starting recordings into the plain records and JSON that the rest of the
 * program takes. Input and bus takes are first merged into one list by take_records, and
 * make_take_folder and finished_tracks work on that list. MIDI takes go their own way through
 * midi_take_json.
 */
#include "davud/ui/automation/take_records.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "davud/anchored/own_folder.h"

namespace davud_ui::app::playback {

std::vector<davud_engine::io::record::Take> take_records(const std::vector<davud_engine::io::record::InputTake>& inputs,
                                                         const std::vector<davud_engine::io::record::BusTake>& buses) {
  std::vector<davud_engine::io::record::Take> out;
  out.reserve(inputs.size() + buses.size());
  // Input takes come before bus takes. An input take has as many channels as it has inputs, so two
  // inputs give 2.
  for (const auto& take : inputs) out.push_back({take.track, take.path.string(), take.inputs.size()});
  for (const auto& take : buses) out.push_back({take.track, take.path.string(), take.channels});
  return out;
}

// The first take whose path has a folder part decides, and the others are not looked at, so the
// takes are expected to share one folder. An empty list, or bare file names alone, succeeds
// without making anything.
std::expected<void, std::string> make_take_folder(const std::vector<davud_engine::io::record::Take>& takes) {
  for (const auto& take : takes) {
    const auto folder = std::filesystem::path(take.path).parent_path();
    if (folder.empty()) continue;
    // The takes' folder is the program's own beside the project: made with
    // the user's permissions and, in a place users share, used only when it
    // is the user's (a member's folder in a project the group shares is used).
    auto made =
        davud_anchored::own_folder(folder, 1, davud_anchored::Missing::Make, davud_anchored::Owner::UserWhereShared);
    if (!made) return std::unexpected(folder.string() + ": " + made.error());
    return {};
  }
  return {};
}

// Gives one id for each take in the same order, so a track with two takes appears twice.
std::vector<davud_model::TrackId> finished_tracks(const std::vector<davud_engine::io::record::Take>& takes) {
  std::vector<davud_model::TrackId> out;
  out.reserve(takes.size());
  for (const auto& take : takes) out.push_back(take.track);
  return out;
}

nlohmann::ordered_json midi_take_json(std::span<const midi_in::TakeNote> notes,
                                      std::span<const midi_in::NoteChannel> channels,
                                      std::span<const midi_in::Moved> moved, std::optional<midi_in::TakeRange> range) {
  nlohmann::ordered_json out_notes = nlohmann::ordered_json::array();
  for (const auto& note : notes) {
    // A note finds its channel by start position and pitch together; the first match wins, and a
    // note without one gets channel 0.
    const auto entry = std::find_if(channels.begin(), channels.end(), [&](const midi_in::NoteChannel& c) {
      return c.position == note.start && c.note == note.pitch;
    });
    out_notes.push_back({{"pitch", note.pitch},
                         {"velocity", note.velocity},
                         {"start", note.start},
                         {"end", note.end},
                         {"channel", entry == channels.end() ? 0 : entry->channel}});
  }
  nlohmann::ordered_json out_moved = nlohmann::ordered_json::array();
  for (const auto& move : moved) {
    // The range includes lo but not hi: with 100 to 200, a move at 100 stays and one at 200 is
    // left out. Without a range every move is kept, and notes are not filtered in either case.
    if (range && (move.position < range->lo || move.position >= range->hi)) continue;
    out_moved.push_back({{"at", move.position}, {"status", move.status}, {"a", move.first}, {"b", move.second}});
  }
  return {{"notes", std::move(out_notes)}, {"moved", std::move(out_moved)}};
}

}  // namespace davud_ui::app::playback
