// The per-frame pass of the operation windows and what each one draws.

#include <algorithm>
#include <cmath>
#include <array>
#include <optional>

#include <imgui.h>

#include "davud/model/session.h"
#include "davud/ui/app_core.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/operations/ops_windows.h"
#include "davud/ui/widgets/toggles.h"
#include "davud/ui/widgets/window.h"

namespace davud_ui::dialogs::ops_windows {

namespace {

// Ties a window to the UiState flag that opens it and the function that fills it. The title also
// seeds the window id, so titles must differ.
struct Row {
  std::string_view title;
  bool UiState::*flag;
  widgets::Size size;
  void (*content)(AppCore&, OpsState&);
};

const std::array<Row, 5>& rows() {
  static const std::array<Row, 5> table{{
      {"Beat Analysis", &UiState::show_beat_analysis, {360.0F, 220.0F}, &beat_analysis},
      {"BPM Shapes", &UiState::show_tempo_ops, {360.0F, 200.0F}, &tempo_ops},
      {"Timeline Edits", &UiState::show_time_ops, {360.0F, 200.0F}, &time_ops},
      {"MIDI Edits", &UiState::show_midi_ops, {360.0F, 220.0F}, &midi_ops},
      {"Live MIDI Properties", &UiState::show_rtp, {340.0F, 200.0F}, &rtp},
  }};
  return table;
}

// These texts are stored in OpsState and compared letter by letter in midi_ops_command, so a
// spelling changed here must change there too. The same holds for kTimeOps and kShapes with their
// builders.
constexpr std::array<std::string_view, 5> kMidiOps = {"quantize", "transpose", "change velocity",
                                                      "flatten performance", "restore performance"};
constexpr std::array<std::string_view, 6> kGrids = {"1/4", "1/8", "1/8t", "1/16", "1/16t", "1/32"};
constexpr std::array<std::string_view, 4> kTimeOps = {"insert", "cut", "change meter", "move song start"};
constexpr std::array<std::uint32_t, 4> kDenominators = {2, 4, 8, 16};
constexpr std::array<std::string_view, 6> kShapes = {"constant", "linear", "parabolic", "s-curve", "scale", "stretch"};
constexpr std::size_t kBeatLimit = 300;

// A combo box over fixed texts; the choice is stored in `value`.
template <std::size_t N>
void choose(const char* label, std::string& value, const std::array<std::string_view, N>& entries) {
  if (ImGui::BeginCombo(label, value.c_str())) {
    for (const auto entry : entries) {
      const std::string text(entry);
      if (ImGui::Selectable(text.c_str(), value == entry)) value = text;
    }
    ImGui::EndCombo();
  }
}

// ImGui lets a user type a number past the slider's ends, hence the clamp afterwards. It also
// pulls in values loaded by rtp_sync, and such a correction is not reported as a move.
bool slider_int(const char* label, std::int64_t& value, std::int64_t low, std::int64_t high) {
  const bool moved = ImGui::SliderScalar(label, ImGuiDataType_S64, &value, &low, &high);
  value = std::clamp(value, low, high);
  return moved;
}

bool slider_double(const char* label, double& value, double low, double high) {
  const bool moved = ImGui::SliderScalar(label, ImGuiDataType_Double, &value, &low, &high, "%.1f");
  // A non-finite value is left alone here; number() turns it into null when the command is built.
  if (std::isfinite(value)) value = std::clamp(value, low, high);
  return moved;
}

Outcome run(AppCore& core, const Command& command) { return core.run(command.id, command.params); }

// The program's check box where the kit is at hand, the toolkit's otherwise.
void check(AppCore& core, bool& value, std::string_view label) {
  if (core.gui_context) {
    widgets::checkbox(*core.gui_context, value, label);
  } else {
    ImGui::Checkbox(std::string(label).c_str(), &value);
  }
}

bool apply_button() { return ImGui::Button(std::string(i18n::tr("Apply")).c_str()); }

}  // namespace

// Finds the operation that produces a command id by building the command for each entry and
// comparing ids. "event.meter", for example, selects "change meter" in time_op. The trials run on
// a copy, so `state` is untouched when nothing matches. The result does not tell which of the two
// lists matched, and no window is opened here.
bool choose_operation_of(OpsState& state, std::string_view command) {
  OpsState trial = state;
  for (const std::string_view op : kTimeOps) {
    // The start of 0 is a dummy, since only the id is compared.
    trial.time_op = op;
    if (time_ops_command(trial, 0).id == command) {
      state.time_op = op;
      return true;
    }
  }
  for (const std::string_view op : kMidiOps) {
    trial.midi_op = op;
    if (midi_ops_command(trial).id == command) {
      state.midi_op = op;
      return true;
    }
  }
  return false;
}

void show(AppCore& core, OpsState& ops, davud_kit::ui::Context& kit) {
  for (const Row& row : rows()) {
    bool open = core.state.*row.flag;
    if (!open) continue;
    // The live properties can change outside their window, so the form is synced before its
    // sliders are drawn. Any active item or left-button drag counts as dragging, which keeps a
    // reload from pulling a slider out of the user's hand.
    if (row.flag == &UiState::show_rtp) {
      rtp_sync(ops, core.engine.session(), core.engine.target_tracks(),
               ImGui::IsAnyItemActive() || ImGui::IsMouseDragging(ImGuiMouseButton_Left));
    }
    widgets::Window window =
        widgets::window_with_id(kit, row.title, davud_kit::ui::derive(0, row.title)).default_size(row.size);
    window.open = &open;
    std::move(window).show(kit, [&] { row.content(core, ops); });
    // The window works on the local `open`, and this line writes it back. A content function that
    // changed its own flag would be overruled here.
    core.state.*row.flag = open;
  }
}

void beat_analysis(AppCore& core, OpsState& ops) {
  ImGui::TextWrapped("%s", std::string(i18n::tr("Analyses the edit selection on the selected tracks.")).c_str());
  ImGui::SliderFloat("Sensitivity", &ops.sensitivity, 0.0F, 1.0F);
  check(core, ops.separate, i18n::tr("Separate clips at detected beats"));
  check(core, ops.set_tempo, i18n::tr("Set the project BPM from the beats"));
  // The buttons only note a command, which runs after all widgets are drawn. It is built at the
  // click, so Set BPM sees the bar count already clamped above it.
  std::optional<Command> command;
  if (ImGui::Button(std::string(i18n::tr("Analyze")).c_str())) command = beat_command(ops, false);
  ImGui::SameLine();
  if (apply_button()) command = beat_command(ops, true);
  ImGui::Separator();
  ImGui::TextUnformatted(std::string(i18n::tr("Selection length:")).c_str());
  ImGui::SameLine();
  ImGui::SetNextItemWidth(80.0F);
  // DragScalar reads the limits through untyped pointers, so their type must match
  // ImGuiDataType_U32.
  const std::uint32_t low = 1, high = 64;
  ImGui::DragScalar("##Selection length in bars", ImGuiDataType_U32, &ops.bars, 0.2F, &low, &high);
  ops.bars = std::clamp(ops.bars, low, high);
  ImGui::SameLine();
  ImGui::TextUnformatted(std::string(i18n::tr("bar(s)")).c_str());
  ImGui::SameLine();
  if (ImGui::Button(std::string(i18n::tr("Set BPM")).c_str())) command = set_bpm_command(ops);
  if (command) {
    const Outcome outcome = run(core, *command);
    // A button is true for one frame only, so the text is kept in `ops` and stays until the next
    // run. It is stored whole and cut when drawn.
    ops.beat_result = outcome ? outcome->dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
                              : outcome.error();
  }
  if (!ops.beat_result.empty()) ImGui::TextWrapped("%s", cut_text(ops.beat_result, kBeatLimit).c_str());
}

// Both tempo fields stay visible for every shape, although constant uses only the start. With 100
// and 150, scale sends 1.5 and stretch about 0.667.
void tempo_ops(AppCore& core, OpsState& ops) {
  choose("Curve", ops.tempo_shape, kShapes);
  const double low = 5.0, high = 999.0;
  ImGui::DragScalar("##Start BPM", ImGuiDataType_Double, &ops.start_bpm, 0.5F, &low, &high, "start bpm %.1f");
  ImGui::DragScalar("##End BPM", ImGuiDataType_Double, &ops.end_bpm, 0.5F, &low, &high, "end bpm %.1f");
  ImGui::TextWrapped(
      "Applies across the edit selection (constant: at the insertion point; scale: factor = end / start; stretch: "
      "factor = start / end).");
  if (apply_button()) result_line(run(core, tempo_ops_apply(ops.tempo_shape, ops.start_bpm, ops.end_bpm)));
}

void time_ops(AppCore& core, OpsState& ops) {
  choose("Operation", ops.time_op, kTimeOps);
  if (ops.time_op == "insert") {
    const double low = 0.0, high = 3600.0;
    ImGui::DragScalar("##Time (seconds)", ImGuiDataType_Double, &ops.insert_seconds, 0.1F, &low, &high, "%.2f s");
  } else if (ops.time_op == "change meter") {
    const std::uint32_t low = 1, high = 64;
    ImGui::SetNextItemWidth(80.0F);
    ImGui::DragScalar("##Meter numerator", ImGuiDataType_U32, &ops.meter_numerator, 0.1F, &low, &high);
    // Typed numbers can pass the drag limits, so the numerator is held to 1 through 64 before it
    // can reach the command.
    ops.meter_numerator = std::clamp(ops.meter_numerator, low, high);
    ImGui::SameLine();
    ImGui::TextUnformatted("/");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(80.0F);
    if (ImGui::BeginCombo("##den", std::to_string(ops.meter_denominator).c_str())) {
      for (const auto value : kDenominators) {
        if (ImGui::Selectable(std::to_string(value).c_str(), ops.meter_denominator == value)) ops.meter_denominator = value;
      }
      ImGui::EndCombo();
    }
  } else {
    ImGui::TextUnformatted(std::string(i18n::tr("Uses the edit selection.")).c_str());
  }
  // The start of the edit selection serves as the position for insert, change meter and move song
  // start; cut ignores it.
  if (apply_button()) result_line(run(core, time_ops_command(ops, core.engine.session().edit.selection.start)));
}

// Only the fields of the chosen operation are drawn and sent. The others keep their values in
// `ops` and return when the user switches back.
void midi_ops(AppCore& core, OpsState& ops) {
  choose("Operation", ops.midi_op, kMidiOps);
  if (ops.midi_op == "quantize") {
    choose("Grid", ops.grid, kGrids);
    slider_double("Strength %", ops.strength, 0.0, 100.0);
    slider_double("Swing %", ops.swing, 0.0, 100.0);
  } else if (ops.midi_op == "transpose") {
    slider_int("Semitones", ops.semitones, -48, 48);
  } else if (ops.midi_op == "change velocity") {
    slider_int("Add", ops.velocity_add, -127, 127);
  }
  ImGui::TextWrapped("%s", std::string(i18n::tr("Applies to the selected MIDI clips (or those under the selection).")).c_str());
  if (apply_button()) result_line(run(core, midi_ops_command(ops)));
}

// There is no Apply here: a moved slider sends its value in the same frame. It relies on rtp_sync
// having filled the form first, which show does.
void rtp(AppCore& core, OpsState& ops) {
  ImGui::TextWrapped("%s", std::string(i18n::tr("Non-destructive, applied at playback to the selected MIDI tracks.")).c_str());
  RtpChanged changed;
  // Each slider call also draws, so all four must run on every frame; joining them with || would
  // hide those after the first that moved.
  changed.velocity = slider_int("Velocity +", ops.rtp_velocity, -127, 127);
  changed.transpose = slider_int("Transpose", ops.rtp_transpose, -48, 48);
  changed.duration = slider_double("Duration %", ops.rtp_duration, 1.0, 400.0);
  changed.delay = slider_int("Delay (ticks)", ops.rtp_delay, -960, 960);
  // One drag is one undo step.
  if (auto params = rtp_params(changed, ops)) (void)core.engine.execute_merged("event.midi_rtp", *params, "rtp");
  if (ImGui::Button(std::string(i18n::tr("Write to Notes")).c_str())) {
    (void)core.run("track.write_midi_rtp", nlohmann::ordered_json::object());
  }
  ImGui::SameLine();
  if (ImGui::Button(std::string(i18n::tr("Clear")).c_str())) {
    (void)core.run("event.midi_rtp", {{"clear", true}});
    // Resets the form at once to the same neutral values that rtp_sync falls back to when the
    // session holds none.
    ops.rtp_velocity = 0;
    ops.rtp_transpose = 0;
    ops.rtp_duration = 100.0;
    ops.rtp_delay = 0;
  }
}

}  // namespace davud_ui::dialogs::ops_windows
