#pragma once
// The surfaces' runtime state on the UI thread (never stored) and the small
// rules of the per-frame pass that need no application: touch and move
// holds, the wind schedule, the jog wheel's grid steps and MIDI-learn capture.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "davud/time/tempo.h"
#include "davud/ui/surface/banking.h"
#include "davud/ui/surface/hui.h"
#include "davud/ui/records/surface/learn.h"
#include "davud/ui/records/surface/prefs.h"

namespace davud_ui::surface {

// A rewind or fast-forward key held on a surface.
struct Wind {
  double since = 0;
  std::int32_t direction = 1;  // -1 rewind, +1 fast forward
  double last_step = 0;
};

// One configured surface's runtime state, reset when its device changes.
struct Unit {
  std::optional<Device> device;
  std::map<std::uint32_t, std::vector<std::uint8_t>> sent;  // feedback memory: slot key -> bytes last queued
  std::array<double, 8> meter_at{};
  std::array<double, 9> moved_at{};  // last fader move per strip (8 the master)
  std::array<bool, 9> touched{};
  double pinged_at = -1e9;
  double last_heard = 0;
  hui::Reader hui;

  // Clears what the surface was last sent, so that the next pass sends it all.
  void forget_sent() {
    sent.clear();
    meter_at = {};
  }
};

// A control held from a surface.
struct Hand {
  double until = 0;
  float value = 0;  // the parameter's value when the hold began
  bool down = false;
};

struct Learning {
  learn::Binding pending;
  bool listening = false;
  std::optional<std::string> caught_port;
  learn::Msg caught_msg;
  float caught_value = 0;
  std::uint8_t caught_raw = 0;
};

struct Heard {
  std::string port;
  std::string text;
  double at = 0;
};

using HandKey = std::pair<TrackId, std::string>;
using Points = std::vector<std::pair<std::uint64_t, float>>;

struct Live {
  std::optional<Wind> wind;
  std::optional<double> outputs_at;
  std::vector<std::string> outputs;
  std::vector<Unit> units;
  Learning learning;
  std::vector<Heard> heard;
  std::map<std::size_t, learn::Kept> kept;
  std::map<std::size_t, std::vector<std::uint8_t>> answers;
  Bank bank;
  std::map<HandKey, Hand> hands;
  std::map<HandKey, std::pair<float, Points>> written;
  KnobMode knob;
  bool flip = false;
  bool scrub = false;
  bool name_value = false;
  bool smpte = false;
  bool shift = false;
  bool option = false;
  bool control = false;
  bool alt = false;
  bool zoom = false;
  bool markers = false;
  bool marker_used = false;

  // True while a hand holds the control.
  bool holds(TrackId track, std::string_view name, double now) const;
  // Every control held at `now`, in key order.
  std::vector<HandKey> held(double now) const;
  // Drops the hands that hold no more.
  void let_go(double now);
  // Seconds from `now` until a held wind key steps again or a hold runs out:
  // the pass has work then without any message coming in.
  std::optional<double> next_due(double now) const;
  // Starts or extends the hold of a control moved from a surface.
  void hand_on(TrackId track, const std::string& name, float current, double now, std::uint32_t hold_ms);
  // Records one line of what was heard on a port (one entry per port, newest last).
  void note_heard(std::string_view port, std::string text, double now);
};

// The automation name of a surface control: "volume", "send_a_level".. ("z"
// for every send from 25 up); nothing for other controls.
std::optional<std::string> auto_name(std::string_view control, std::uint8_t send);

// Seconds between the steps of a held wind key.
inline constexpr double kWindStepSeconds = 0.08;

// The wind step (seconds of session time) for a button held this long.
double wind_seconds(double held_for);

// Where the jog wheel lands after `clicks` detents from `from` (samples): on
// the beat grid (a quarter note, a sixteenth while scrubbing), never before 0.
std::int64_t jog_target(const davud_time::tempo::TempoMap& tempo, std::uint32_t rate, std::int64_t from,
                        std::int32_t clicks, bool scrub);

// A caught message ends the listening and fills the pending binding.
void capture(Learning& learning, std::string_view port, const learn::Heard& heard);

}  // namespace davud_ui::surface

namespace davud_ui::surface {

// The position the jog wheel starts from: the play position while the
// transport plays, else the edit playhead that every locate writes. (The
// selection start would not do: a locate inside a selection leaves it where
// it is, and the wheel would stick.)
std::int64_t jog_reference(const davud_model::session::Session& session, bool playing, std::int64_t play_position);

}  // namespace davud_ui::surface
