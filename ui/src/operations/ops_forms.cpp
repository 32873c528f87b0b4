// The commands the operation windows build from their form values, and the
// outcome line they show after running one.

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "davud/model/session.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/operations/ops_windows.h"

namespace davud_ui::dialogs::ops_windows {

namespace {

constexpr std::size_t kResultLimit = 160;
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

ImVec4 rgb(int r, int g, int b) { return ImVec4(static_cast<float>(r) / 255.0F, static_cast<float>(g) / 255.0F, static_cast<float>(b) / 255.0F, 1.0F); }

// Keeps both tempo ratios finite and free of division by zero: NaN, infinity and anything up to 1
// count as 1.
double guarded(double bpm) { return std::isfinite(bpm) && bpm > 1.0 ? bpm : 1.0; }

}  // namespace

// JSON cannot spell NaN or infinity, so the commands carry an explicit null for them.
nlohmann::ordered_json number(double value) {
  return std::isfinite(value) ? nlohmann::ordered_json(value) : nlohmann::ordered_json(nullptr);
}

// The limit counts bytes, not characters, and the ellipsis comes on top of it. With a limit of 5,
// "abcdéx" would be cut inside the two-byte é, so `end` moves from 5 to 4 and the result is
// "abcd…".
std::string cut_text(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return std::string(text);
  std::size_t end = limit;
  // Back off continuation bytes so that no character is split.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0U) == 0x80U) --end;
  return std::string(text.substr(0, end)) + std::string(kEllipsis);
}

// Error texts are returned whole; only the JSON of a success is cut. The replace handler matters
// because dump throws on invalid UTF-8 by default.
std::string result_text(const Outcome& outcome) {
  if (!outcome) return outcome.error();
  return cut_text(outcome->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace),
                  kResultLimit);
}

void result_line(const Outcome& outcome) {
  const bool light = theme::is_light();
  const ImVec4 colour = !outcome ? (light ? rgb(190, 42, 38) : rgb(240, 64, 64))
                                 : (light ? rgb(18, 108, 40) : rgb(232, 236, 248));
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  // The text goes through "%s" so that a percent sign in it is not read as a format.
  ImGui::TextWrapped("%s", result_text(outcome).c_str());
  ImGui::PopStyleColor();
}

// An operation without a branch of its own ends in restore_performance, so a new entry in the
// window's list needs a branch here. Commands without parameters pass object() because a default
// ordered_json is null.
Command midi_ops_command(const OpsState& state) {
  if (state.midi_op == "quantize") {
    return {"event.quantize", {{"grid", state.grid}, {"strength", number(state.strength)}, {"swing", number(state.swing)}}};
  }
  if (state.midi_op == "transpose") return {"event.transpose", {{"semitones", state.semitones}}};
  if (state.midi_op == "change velocity") return {"event.change_velocity", {{"add", state.velocity_add}}};
  if (state.midi_op == "flatten performance") return {"event.flatten_performance", nlohmann::ordered_json::object()};
  return {"event.restore_performance", nlohmann::ordered_json::object()};
}

// `at` is used by every operation but cut. Any text not matched here moves the song start.
Command time_ops_command(const OpsState& state, std::int64_t at) {
  if (state.time_op == "insert") {
    return {"event.insert_time", {{"start", at}, {"length", {{"seconds", number(state.insert_seconds)}}}}};
  }
  if (state.time_op == "cut") return {"event.cut_time", nlohmann::ordered_json::object()};
  if (state.time_op == "change meter") {
    return {"event.meter",
            {{"numerator", state.meter_numerator}, {"denominator", state.meter_denominator}, {"at", at}}};
  }
  return {"event.move_song_start", {{"to", at}}};
}

// Only the two ratios use the guarded tempos: 120 to 90 gives 0.75 for scale and about 1.333 for
// stretch. The other shapes send the typed values, constant ignores `end`, and an unknown shape
// becomes linear.
Command tempo_ops_apply(std::string_view shape, double start, double end) {
  const double s = guarded(start);
  const double e = guarded(end);
  if (shape == "scale") return {"event.tempo_scale", {{"factor", number(e / s)}}};
  if (shape == "stretch") return {"event.tempo_stretch", {{"factor", number(s / e)}}};
  if (shape == "constant") return {"event.tempo_constant", {{"bpm", number(start)}}};
  const nlohmann::ordered_json ramp{{"start_bpm", number(start)}, {"end_bpm", number(end)}};
  if (shape == "s-curve") return {"event.tempo_s_curve", ramp};
  if (shape == "parabolic") return {"event.tempo_parabolic", ramp};
  return {"event.tempo_linear", ramp};
}

// Without `apply` both flags go out as false whatever the check boxes say, so Analyze and Apply
// differ only in these two.
Command beat_command(const OpsState& state, bool apply) {
  return {"event.beat_analysis",
          {{"sensitivity", number(static_cast<double>(state.sensitivity))},
           {"separate", apply && state.separate},
           {"set_tempo", apply && state.set_tempo}}};
}

Command set_bpm_command(const OpsState& state) { return {"event.identify_beat", {{"bars", state.bars}}}; }

// Looks up keys such as "rtp.7.velocity". A missing or non-finite entry gives the fallback, so the
// clamps in rtp_sync never see NaN.
double rtp_form_values(const davud_model::session::Session& session, davud_model::TrackId track,
                       std::string_view name, double fallback) {
  const std::string key = "rtp." + std::to_string(track.value) + "." + std::string(name);
  const auto found = session.edit.values.find(key);
  if (found == session.edit.values.end() || !std::isfinite(found->second)) return fallback;
  return found->second;
}

// Sends only the fields that moved, so the other properties are left out of the command. Nullopt
// means there is nothing to run.
std::optional<nlohmann::ordered_json> rtp_params(RtpChanged changed, const OpsState& state) {
  if (!changed.velocity && !changed.transpose && !changed.duration && !changed.delay) return std::nullopt;
  nlohmann::ordered_json params = nlohmann::ordered_json::object();
  if (changed.velocity) params["velocity"] = state.rtp_velocity;
  if (changed.transpose) params["transpose"] = state.rtp_transpose;
  if (changed.duration) params["duration"] = number(state.rtp_duration);
  if (changed.delay) params["delay"] = state.rtp_delay;
  return params;
}

// Brings the form in line with the session, taking the first target track as the model for all of
// them. Without targets the form gets the defaults of RtpValues.
void rtp_sync(OpsState& state, const davud_model::session::Session& session,
              std::span<const davud_model::TrackId> targets, bool dragging) {
  RtpValues read;
  if (!targets.empty()) {
    const auto first = targets.front();
    // Clamping comes before the cast because converting a double outside the integer's range is
    // undefined. Fractions drop toward zero: -3.7 gives -3.
    const auto whole = [](double value, double low, double high) {
      return static_cast<std::int64_t>(std::trunc(std::clamp(value, low, high)));
    };
    read.velocity = whole(rtp_form_values(session, first, "velocity", 0.0), -127.0, 127.0);
    read.transpose = whole(rtp_form_values(session, first, "transpose", 0.0), -127.0, 127.0);
    read.duration = std::clamp(rtp_form_values(session, first, "duration", 100.0), 1.0, 1000.0);
    read.delay = whole(rtp_form_values(session, first, "delay", 0.0), -10'000'000.0, 10'000'000.0);
  }
  const bool other_tracks = !std::ranges::equal(targets, state.rtp_tracks);
  bool reload = other_tracks;
  // During a drag on the same tracks the form keeps the user's value; a changed target list
  // reloads even then. The comparison is with the last values read, not with the form, because the
  // sliders clamp the form more tightly. A stored transpose of 60 shows as 48 and would otherwise
  // reload on every frame.
  if (!other_tracks && !dragging) reload = !state.rtp_seen || *state.rtp_seen != read;
  if (!reload) return;
  state.rtp_tracks.assign(targets.begin(), targets.end());
  state.rtp_seen = read;
  state.rtp_velocity = read.velocity;
  state.rtp_transpose = read.transpose;
  state.rtp_duration = read.duration;
  state.rtp_delay = read.delay;
}

}  // namespace davud_ui::dialogs::ops_windows
