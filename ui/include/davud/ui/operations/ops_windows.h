#pragma once
// The operation windows: five small tool windows (Beat Analysis, BPM Shapes,
// Timeline Edits, MIDI Edits, Live MIDI Properties) that each turn a few
// form values into engine commands. Their form values live for the run in
// one OpsState; each window is open while its UiState flag is on.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/model/ids.h"

namespace davud_kit::ui {
class Context;
}
namespace davud_model::session {
struct Session;
}
namespace davud_ui {
struct AppCore;
}

namespace davud_ui::dialogs::ops_windows {

// The live MIDI properties last read from the first target track.
struct RtpValues {
  std::int64_t velocity = 0;
  std::int64_t transpose = 0;
  double duration = 100.0;
  std::int64_t delay = 0;
  friend bool operator==(const RtpValues&, const RtpValues&) = default;
};

struct OpsState {
  // Live MIDI Properties
  std::optional<RtpValues> rtp_seen;
  std::vector<davud_model::TrackId> rtp_tracks;
  std::int64_t rtp_velocity = 0;
  std::int64_t rtp_transpose = 0;
  double rtp_duration = 100.0;
  std::int64_t rtp_delay = 0;
  // MIDI Edits
  std::string midi_op = "quantize";
  std::string grid = "1/16";
  double strength = 100.0;
  double swing = 0.0;
  std::int64_t semitones = 12;
  std::int64_t velocity_add = 10;
  // Timeline Edits
  std::string time_op = "insert";
  double insert_seconds = 4.0;
  std::uint32_t meter_numerator = 4;
  std::uint32_t meter_denominator = 4;
  // BPM Shapes
  std::string tempo_shape = "linear";
  double start_bpm = 100.0;
  double end_bpm = 120.0;
  // Beat Analysis
  float sensitivity = 0.5F;
  bool separate = true;
  bool set_tempo = false;
  std::uint32_t bars = 1;
  std::string beat_result;
};

// A command a window runs: its id and parameters.
struct Command {
  std::string id;
  nlohmann::ordered_json params;
  friend bool operator==(const Command&, const Command&) = default;
};

using Outcome = std::expected<nlohmann::ordered_json, std::string>;

// The per-frame pass: draws the open windows in their fixed order.
void show(AppCore& core, OpsState& ops, davud_kit::ui::Context& kit);

// ---- outcome lines ----
// `text` cut to at most `limit` bytes at a character boundary, with "…" after a cut.
std::string cut_text(std::string_view text, std::size_t limit);
// What the outcome line shows: an error's text, or the compact JSON cut to 160 bytes.
std::string result_text(const Outcome& outcome);
// Draws the outcome line: errors in red, values in green (light) or near-white (dark).
void result_line(const Outcome& outcome);

// ---- the commands of the forms ----
// A JSON number, or null when it is not finite.
nlohmann::ordered_json number(double value);
Command midi_ops_command(const OpsState& state);
// `at`: the start of the edit selection.
Command time_ops_command(const OpsState& state, std::int64_t at);
Command tempo_ops_apply(std::string_view shape, double start, double end);
// "Analyze" (apply false) or "Apply".
Command beat_command(const OpsState& state, bool apply);
Command set_bpm_command(const OpsState& state);
// Chooses the operation of Timeline Edits or MIDI Edits whose form runs
// `command` ("event.cut_time" chooses "cut"), so that the window opened for
// a command shows that command's form; false, and nothing chosen, when no
// form runs it.
bool choose_operation_of(OpsState& state, std::string_view command);

// ---- Live MIDI Properties ----
// The stored property of the track, or `fallback` when missing or not finite.
double rtp_form_values(const davud_model::session::Session& session, davud_model::TrackId track,
                       std::string_view name, double fallback);
// Which sliders moved this frame: velocity, transpose, duration, delay.
struct RtpChanged {
  bool velocity = false, transpose = false, duration = false, delay = false;
};
// The "event.midi_rtp" parameters of the moved sliders; none when none moved.
std::optional<nlohmann::ordered_json> rtp_params(RtpChanged changed, const OpsState& state);
// Follows the stored properties of the target tracks unless a drag is going on.
void rtp_sync(OpsState& state, const davud_model::session::Session& session,
              std::span<const davud_model::TrackId> targets, bool dragging);

// ---- the window contents ----
void beat_analysis(AppCore& core, OpsState& ops);
void tempo_ops(AppCore& core, OpsState& ops);
void time_ops(AppCore& core, OpsState& ops);
void midi_ops(AppCore& core, OpsState& ops);
void rtp(AppCore& core, OpsState& ops);

}  // namespace davud_ui::dialogs::ops_windows
