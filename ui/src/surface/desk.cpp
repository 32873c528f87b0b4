/*
 * Ties the MIDI hub to the desk and collects what a take records. The station shares the hub's
 * gate, and begin_take must come before the take_events calls of a take, as it empties the buffers
 * they fill.
 */
#include "davud/ui/surface/desk.h"

#include <cstdint>
#include <span>
#include <string>

namespace davud_ui::surface {

namespace {

// Recorded controller events one take keeps at most.
constexpr std::size_t kMaxMoved = 400'000;

}  // namespace

Desk::Desk() : hub(std::make_shared<midi_in::Hub>()) {
  station.gate = hub->gate();
  // The callback holds the hub weakly, so a copy of it that outlives the desk does not keep the
  // hub alive and then does nothing.
  std::weak_ptr<midi_in::Hub> weak = hub;
  callback = std::make_shared<const std::function<void(const std::string&, std::span<const std::uint8_t>)>>(
      [weak](const std::string& port, std::span<const std::uint8_t> bytes) {
        if (auto hub = weak.lock()) hub->message(port, bytes);
      });
}

// Returns the first match from the front, which is the latest one as long as log holds its newest
// entries first.
const LogEntry* Desk::last_from(std::string_view port) const {
  for (const auto& entry : log) {
    if (entry.port == port) return &entry;
  }
  return nullptr;
}

bool takes_midi(const Desk& desk, const davud_model::session::Session& session) {
  return !desk.listened.empty() && !midi_in::recorded_tracks(session).empty();
}

void begin_take(Desk& desk) {
  desk.take_notes.clear();
  desk.take_moved.clear();
  desk.take_channels.clear();
  desk.hub->start_take();
}

void take_events(Desk& desk) {
  desk.hub->take_recorded(desk.take_notes, desk.take_moved, desk.take_channels);
  // Only the moved events are capped; the ones beyond the limit are cut from the back.
  if (desk.take_moved.size() > kMaxMoved) desk.take_moved.resize(kMaxMoved);
}

}  // namespace davud_ui::surface
