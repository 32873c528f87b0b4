/*
 * Turns what the MIDI inputs played during a recording into clips. end_take closes the take on the
 * desk's hub, take_commands builds one set of parameters per recorded track from the events
 * gathered on the desk, and each set runs through the engine as a command. Building the parameters
 * empties the desk's lists, so it works once per take.
 */
#include "davud/ui/sound_app/midi_take.h"

#include <algorithm>

#include <spdlog/spdlog.h>

#include "davud/ui/automation/take_records.h"

namespace davud_ui::surface {

std::vector<nlohmann::ordered_json> take_commands(Desk& desk, const davud_model::session::Session& session,
                                                  std::int64_t record_start, std::int64_t stop,
                                                  std::optional<midi_in::TakeRange> range) {
  using Json = nlohmann::ordered_json;
  take_events(desk);
  std::vector<midi_in::KeyEvent> events;
  events.reserve(desk.take_notes.size());
  for (const auto& note : desk.take_notes) events.push_back({note.position, note.note, note.velocity});
  const auto notes = midi_in::notes_of(events, range, stop);
  for (auto& moved : desk.take_moved) moved.position = midi_in::in_pass(range, moved.position);
  for (auto& channel : desk.take_channels) channel.position = midi_in::in_pass(range, channel.position);
  Json take = app::playback::midi_take_json(notes, desk.take_channels, desk.take_moved, range);
  // Emptied before the return below as well, so a take that writes nothing leaves no events behind
  // for the next one.
  desk.take_notes.clear();
  desk.take_moved.clear();
  desk.take_channels.clear();
  if (take["notes"].empty() && take["moved"].empty()) return {};

  // An open range (a punch without its out point) ends where the take stopped.
  constexpr std::int64_t open_end = std::int64_t{1} << 40;
  // A count-in can put the record start below zero; the clip then starts at 0.
  std::int64_t start = std::max<std::int64_t>(record_start, 0);
  std::int64_t end = stop;
  if (range) {
    start = range->lo;
    // With lo 48000 and an open hi, a stop at 96000 gives the end 96000, while a stop at 40000,
    // before the punch, gives 48001.
    end = range->hi < open_end ? range->hi : std::max(stop, start + 1);
  }
  end = std::max(end, start + 1);
  std::vector<Json> out;
  for (const auto& track : midi_in::recorded_tracks(session)) {
    out.push_back(Json{{"track", track.value},
                       {"notes", take["notes"]},
                       {"moved", take["moved"]},
                       {"start", start},
                       {"end", end},
                       {"merge", session.edit.midi_merge}});
  }
  return out;
}

std::size_t end_take(davud_engine::Engine& engine, Desk& desk, std::int64_t record_start, std::int64_t stop,
                     std::optional<midi_in::TakeRange> range) {
  if (!desk.hub->end_take()) return 0;
  std::size_t written = 0;
  for (const auto& params : take_commands(desk, engine.session(), record_start, stop, range)) {
    if (auto done = engine.execute("midi.record_take", params)) {
      ++written;
    } else {
      // A track that fails is logged and left out of the count; the tracks after it are still
      // written.
      spdlog::warn("[davud_ui::midi_in] writing the MIDI take: {}", done.error().display());
    }
  }
  if (written > 0) spdlog::info("[davud_ui::midi_in] Recorded {} MIDI clip(s)", written);
  return written;
}

}  // namespace davud_ui::surface
