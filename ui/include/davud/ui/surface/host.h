#pragma once
// What the surface pass needs of the application: the session, the
// transport, a way to run commands, and the MIDI output ports. The program
// gives it its own; tests give a recording fake.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/model/session.h"
#include "davud/ui/surface/live.h"

namespace davud_ui::surface {

class Host {
public:
  virtual ~Host() = default;

  virtual const davud_model::session::Session& session() const = 0;
  // A number that changes whenever the session does; a session made after
  // another one was dropped may sit at the same address.
  virtual std::uint64_t session_revision() const { return 0; }
  virtual bool playing() const = 0;
  virtual bool recording() const = 0;
  // The player's position in samples (read while playing).
  virtual std::int64_t play_position() const = 0;
  virtual bool console_shown() const { return false; }

  // Runs a command as a user's action would; failures are the runner's to show.
  virtual void run(std::string_view id, const nlohmann::ordered_json& params) = 0;
  // One step of a continuous move: steps with the same key make one undo step.
  virtual void run_merged(std::string_view id, const nlohmann::ordered_json& params, const std::string& merge_key) = 0;
  // Plays a short stretch (the scrubbing jog wheel).
  virtual void start_play(std::int64_t from, std::int64_t to) = 0;
  // Automation points written from surface moves while playing.
  virtual void surface_write(TrackId track, const std::string& name, float start, const Points& points) = 0;
  // Runs a menu item by its path ("File > Save"); false when none has it.
  virtual bool menu(std::string_view /*path*/) { return false; }
  // Marks a track's automated switch ("mute") as touched at a value.
  virtual void touch_automation(TrackId /*track*/, std::string_view /*param*/, float /*value*/) {}

  // The value a track's automated parameter ("volume", "pan", "mute",
  // "send_a_level"..) shows now, given its stored value: what the console
  // shows, the automation's value during playback unless a hand holds it.
  virtual float shown(const davud_model::track::Track& /*track*/, std::string_view /*param*/, float stored) const {
    return stored;
  }
  // Whether the program's own volume fader of a track is being dragged (a
  // console fader, one moving along with it, or the quick-mix strip).
  virtual bool dragging_volume(TrackId /*track*/) const { return false; }
  // Linear meter levels (left, right) of a track, as the program's meters show them.
  virtual std::pair<float, float> meter(const davud_model::track::Track& /*track*/) const { return {0.0f, 0.0f}; }
  // Tracks with a loose fader window, newest last.
  virtual std::span<const TrackId> loose_faders() const { return {}; }

  // MIDI outputs; nothing when the platform has no MIDI ports.
  virtual std::optional<std::vector<std::string>> midi_outputs() = 0;
  // False when the port did not take the message (it is gone, or its
  // queue is full): what was meant for it is sent again.
  virtual bool midi_send(const std::string& port, std::span<const std::uint8_t> bytes) = 0;
};

}  // namespace davud_ui::surface
