/*
 * Draws the form that moves the selected clips earlier or later in time, and turns what it holds
 * into an "edit.shift" command. On each call move_form draws the direction, unit and amount
 * controls, which write straight into the form, then has move_shift convert the amount to samples
 * against the session's sample rate, tempo and meter. That one sample count feeds both the summary
 * line and move_command, so the text shown and the command sent agree. Direction stays apart from
 * distance: the shift is never negative, and a separate flag says which way it goes.
 */
#include "davud/ui/dialogs/move_in_time.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <utility>

#include <imgui.h>

#include "davud/engine/cmd/params.h"
#include "davud/time/saturating.h"
#include "davud/ui/app_core.h"
#include "davud/ui/dialogs/buttons.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/look/theme.h"

namespace davud_ui::dialogs {

namespace {

// The order here is the order of the radio buttons. The labels are English keys, translated when
// the buttons are drawn.
constexpr std::array<std::pair<MoveUnit, const char*>, 5> kUnits{{{MoveUnit::Ms, "ms"},
                                                                   {MoveUnit::Seconds, "seconds"},
                                                                   {MoveUnit::Beats, "beats"},
                                                                   {MoveUnit::Bars, "bars"},
                                                                   {MoveUnit::Samples, "samples"}}};

ImVec4 muted_text() {
  return theme::is_light() ? ImVec4(68 / 255.0F, 70 / 255.0F, 76 / 255.0F, 1.0F)
                           : ImVec4(138 / 255.0F, 144 / 255.0F, 158 / 255.0F, 1.0F);
}

constexpr std::array<const char*, 2> kRowLabels{"Direction", "By"};

// Where the rows' controls start, for rows that start where the cursor
// stands: past the widest of their labels in the interface language, and at
// least at 90 points.
float control_column() {
  float widest = 0.0F;
  for (const char* label : kRowLabels) widest = std::max(widest, ImGui::CalcTextSize(i18n::tr(label).data()).x);
  return std::max(90.0F, ImGui::GetCursorPosX() + widest + 2.0F * ImGui::GetStyle().ItemSpacing.x);
}

// Leaves the cursor on the same line at the given column, so the control drawn next lines up with
// those of the other rows.
void row_label(const char* text, float column) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(i18n::tr(text).data());
  ImGui::SameLine(column);
}

}  // namespace

// Returns the distance in samples, zero or more. Ms, seconds and samples depend at most on the
// sample rate: 250 ms at 48000 Hz is 48000 * 250 / 1000 = 12000. Beats and bars leave the switch
// and go through the tempo map, because their length depends on where the selection starts.
std::int64_t move_shift(const davud_model::session::Session& session, double amount, MoveUnit unit) {
  using davud_time::round_to_i64;
  using davud_time::sat_add;
  using davud_time::sat_sub;
  // NaN, infinity and negative amounts all become zero, which move_command later refuses.
  const double a = std::isfinite(amount) && amount > 0.0 ? amount : 0.0;
  const double rate = static_cast<double>(session.sample_rate.hz);
  switch (unit) {
    case MoveUnit::Ms: return round_to_i64(rate * a / 1000.0);
    case MoveUnit::Seconds: return round_to_i64(a * rate);
    case MoveUnit::Samples: return round_to_i64(a);
    case MoveUnit::Beats:
    case MoveUnit::Bars: break;
  }
  // Musical amounts span the tempo changes after the selection's start.
  const auto& map = session.tempo;
  const std::uint32_t hz = session.sample_rate.hz;
  const std::int64_t from = round_to_i64(map.samples_to_ticks_f(session.edit.selection.start, hz));
  // The meter is read once, at the start of the selection. A bar therefore keeps that length in
  // ticks even when the meter changes further on; tempo changes do count, through the conversion
  // below.
  const auto meter = map.meter_at_tick(from);
  const double per_unit = static_cast<double>(unit == MoveUnit::Bars ? meter.ticks_per_bar() : meter.ticks_per_beat());
  const std::int64_t ticks = round_to_i64(per_unit * a);
  // The distance is the difference between two absolute positions, not ticks times one tempo. With
  // a steady half second per beat at 48000 Hz, 2 beats give 48000 samples; if the tempo doubles
  // after the first beat, they give 24000 + 12000 = 36000. The saturating steps keep huge amounts
  // from overflowing.
  return std::max<std::int64_t>(
      sat_sub(map.tick_to_samples(sat_add(from, ticks), hz), map.tick_to_samples(from, hz)), 0);
}

std::string move_summary(std::size_t clips, std::int64_t shift, std::uint32_t sample_rate, bool later) {
  if (clips == 0) return std::string(i18n::tr("No clip is selected."));
  // A sample rate of zero shows as 0.000 instead of dividing by zero. Otherwise 12000 samples at
  // 48000 Hz read as "0.250".
  const double seconds = sample_rate == 0 ? 0.0 : static_cast<double>(shift) / static_cast<double>(sample_rate);
  char amount[64];
  std::snprintf(amount, sizeof amount, "%.3f", seconds);
  std::string_view words;
  if (clips == 1) {
    words = later ? i18n::tr("1 clip goes %S s later.") : i18n::tr("1 clip goes %S s earlier.");
  } else {
    words = later ? i18n::tr("%N clips go %S s later.") : i18n::tr("%N clips go %S s earlier.");
  }
  std::string text(words);
  // The marks are searched for, not assumed at a fixed place, since a translation may order the
  // words differently. The one-clip sentences hold no %N, so this search finds nothing there.
  if (const auto at = text.find("%N"); at != std::string::npos) text.replace(at, 2, std::to_string(clips));
  if (const auto at = text.find("%S"); at != std::string::npos) text.replace(at, 2, amount);
  return text;
}

// An empty result stands for "nothing to do", and move_form uses it to decide whether the move can
// be confirmed. The shift goes out as a positive number, with the direction beside it.
std::optional<Command> move_command(std::size_t clips, std::int64_t shift, bool later) {
  if (clips == 0 || shift <= 0) return std::nullopt;
  return Command{"edit.shift", Json{{"by", shift}, {"later", later}}};
}

// Gives a command only on the call in which the user confirms, and nothing on the others. The form
// keeps its values between calls.
std::optional<Command> move_form(AppCore& core, MoveInTime& form, bool enter) {
  const auto& session = core.engine.session();
  ImGui::TextDisabled("%s", i18n::tr("MOVE THE SELECTED CLIPS").data());
  const float column = control_column();
  row_label(kRowLabels[0], column);
  if (ImGui::RadioButton(i18n::tr("Earlier").data(), !form.later)) form.later = false;
  ImGui::SameLine();
  if (ImGui::RadioButton(i18n::tr("Later").data(), form.later)) form.later = true;
  ImGui::Separator();
  row_label(kRowLabels[1], column);
  // The unit changes before the amount is drawn: the number stays and is read anew.
  const auto units_at = ImGui::GetCursorPos();
  // Leaves room for the 120-point amount field and a gap of 10 before the units, which are drawn
  // first.
  ImGui::SetCursorPosX(units_at.x + 130.0F);
  for (std::size_t i = 0; i < kUnits.size(); ++i) {
    if (i > 0) ImGui::SameLine();
    const std::string unit(i18n::tr(kUnits[i].second));
    // ImGui hides what follows "##" but still hashes it into the widget's id, so two units stay
    // separate even if a language gives them the same word.
    if (ImGui::RadioButton((unit + "##unit" + std::to_string(i)).c_str(), form.unit == kUnits[i].first)) {
      form.unit = kUnits[i].first;
    }
  }
  ImGui::SetCursorPos(units_at);
  ImGui::SetNextItemWidth(120.0F);
  // One pixel of dragging changes seconds, beats and bars by 0.05, but ms and samples by a whole
  // 1.
  const bool fine = form.unit == MoveUnit::Seconds || form.unit == MoveUnit::Beats || form.unit == MoveUnit::Bars;
  const double lo = 0.0;
  const double hi = 1'000'000'000.0;
  // AlwaysClamp also holds typed values to the range; without it ImGui clamps just the dragging.
  ImGui::DragScalar("##Amount", ImGuiDataType_Double, &form.amount, fine ? 0.05F : 1.0F, &lo, &hi, "%.3f",
                    ImGuiSliderFlags_AlwaysClamp);
  const std::size_t clips = davud_engine::cmd::clip_ids_param(core.engine, Json::object()).size();
  const std::int64_t shift = move_shift(session, form.amount, form.unit);
  ImGui::PushStyleColor(ImGuiCol_Text, muted_text());
  ImGui::PushFont(nullptr, 10.5F);
  ImGui::TextUnformatted(move_summary(clips, shift, session.sample_rate.hz, form.later).c_str());
  ImGui::PopFont();
  ImGui::PopStyleColor();
  // Built before the buttons are drawn, because whether it exists is what enables them.
  auto command = move_command(clips, shift, form.later);
  if (buttons_enabled("Move", enter, command.has_value())) return command;
  return std::nullopt;
}

}  // namespace davud_ui::dialogs
