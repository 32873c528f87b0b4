/*
 * Edits the metronome click and count-in settings and turns them into one command. click_form
 * draws the rows straight onto the caller's form, so edits persist from frame to frame, and hands
 * back a command only in the frame the user confirms. Notes are kept as doubles: note_field lets
 * them be dragged smoothly, note_name shows the nearest semitone, and click_command rounds them on
 * the way out.
 */
#include "davud/ui/dialogs/click_form.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include <imgui.h>

#include "davud/ui/dialogs/buttons.h"
#include "davud/ui/dialogs/form_area.h"
#include "davud/ui/form/form.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::dialogs {

namespace {

// Indexed by note number modulo 12, so C must stay first.
constexpr std::array<std::string_view, 12> kNoteNames{"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
// The two fields offer C1 to C7 in the naming of note_name.
constexpr double kLowestNote = 36.0;
constexpr double kHighestNote = 108.0;

// JSON has no way to write NaN or infinity, so such a value is sent as null.
Json finite_or_null(double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }
Json rounded_or_null(double value) { return std::isfinite(value) ? Json(std::round(value)) : Json(nullptr); }

// One pitch field over `note`, centred 44 points left of the half's right edge.
void note_field(widgets::Kit& kit, const form::Rect& half, std::string_view label, std::string_view name,
                double& note) {
  widgets::draw_text(*ImGui::GetWindowDrawList(), widgets::Family::Bold, 12.0F, half.left, half.center_y(),
                     widgets::Anchor::LeftCenter, strong_text(), i18n::tr(label));
  const float cx = half.right - 44.0F;
  const form::Rect field{cx - 28.0F, half.center_y() - 11.0F, cx + 28.0F, half.center_y() + 11.0F};
  form::place(kit, field, [&] {
    // Both fields use the label "##note"; the pushed name keeps their ImGui IDs apart.
    ImGui::PushID(name.data(), name.data() + name.size());
    const double lo = kLowestNote;
    const double hi = kHighestNote;
    // The field shows the name, not the number: the name is the whole format.
    std::string shown = note_name(note);
    // Vertical padding that makes the frame exactly 22 points high: a 13-point font gets 4.5 above
    // and below.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(4.0F, (22.0F - ImGui::GetFontSize()) * 0.5F));
    ImGui::SetNextItemWidth(field.width());
    // The name serves as the format string, which works because note names contain no percent
    // sign. At 0.2 per pixel a semitone takes five pixels, and the fraction is kept: 60.4 shows
    // C3. Typing a number is turned off, as the field has no number to edit.
    ImGui::DragScalar("##note", ImGuiDataType_Double, &note, 0.2F, &lo, &hi, shown.c_str(),
                      ImGuiSliderFlags_AlwaysClamp | ImGuiSliderFlags_NoInput);
    ImGui::PopStyleVar();
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", i18n::tr("Drag up or down to change the note").data());
    widgets::announce(kit, ImGui::GetItemID(), davud_kit::ui::Role::Slider, name, field, shown);
    ImGui::PopID();
  });
  // AlwaysClamp acts on edits; this also pulls in a value that was already out of range when the
  // form opened.
  note = std::clamp(note, kLowestNote, kHighestNote);
}

}  // namespace

// Note 60 is C3: 60 % 12 is 0 and 60 / 12 - 2 is 3. The range runs from C-2 at 0 to G8 at 127,
// values outside it take the nearer end, and a non-finite note counts as 0.
std::string note_name(double note) {
  const double kept = std::isfinite(note) ? std::clamp(std::round(note), 0.0, 127.0) : 0.0;
  const int n = static_cast<int>(kept);
  return std::string(kNoteNames[static_cast<std::size_t>(n % 12)]) + std::to_string(n / 12 - 2);
}

// Sends every setting, including those whose rows are dimmed, so the stored choice survives while
// the click or count-in is off.
Command click_command(const ClickCountIn& form) {
  return Command{"setup.click_countoff", Json{{"click", form.click},
                                              {"only_during_record", form.only_during_record},
                                              {"quarters", form.quarters},
                                              {"volume_db", finite_or_null(form.volume_db)},
                                              {"accent_note", rounded_or_null(form.accent_note)},
                                              {"normal_note", rounded_or_null(form.normal_note)},
                                              {"countoff", form.countoff},
                                              {"countoff_bars", form.countoff_bars}}};
}

void click_notes(widgets::Kit& kit, double& accent_note, double& normal_note) {
  // Read before the Dummy, which moves the cursor on. The Dummy reserves the 44-point row, and
  // both fields are then placed over it by absolute position.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0F);
  ImGui::Dummy(ImVec2(width, 44.0F));
  const float middle = at.x + width * 0.5F;
  note_field(kit, {at.x, at.y, middle, at.y + 44.0F}, "First beat", "Pitch of the first beat",
                                accent_note);
  note_field(kit, {middle, at.y, at.x + width, at.y + 44.0F}, "Other beats",
                                "Pitch of the other beats", normal_note);
}

std::optional<Command> click_form(widgets::Kit& kit, ClickCountIn& form, bool enter) {
  form_area("click_form", 420.0F, 4.0F, [&] {
    form::caption(kit, "CLICK");
    form::card(kit, [&] {
      form::switch_row(kit, form.click, "Click on", "Sounds every beat while the project plays.");
      form::rule(kit);
      // Dimmed with the click off; the switch keeps its value.
      ImGui::BeginDisabled(!form.click);
      form::switch_row(kit, form.only_during_record, "Only while recording", "Stays silent on playback.");
      ImGui::EndDisabled();
      form::rule(kit);
      form::switch_row(kit, form.quarters, "1/4, no accent", "Every quarter note with the same sound: no beat accented.");
      form::rule(kit);
      form::slider(kit, form.volume_db, -40.0, 6.0, "Level", "", "Click level", form::Format{"dB", 1});
      form::rule(kit);
      click_notes(kit, form.accent_note, form.normal_note);
    });
    form::caption(kit, "COUNT-IN");
    form::card(kit, [&] {
      form::switch_row(kit, form.countoff, "Count in before recording",
                       "The transport waits while the click counts, then recording starts.");
      form::rule(kit);
      ImGui::BeginDisabled(!form.countoff);
      // Between 1 and 16 bars, and editable only while the count-in is on.
      form::counter(kit, form.countoff_bars, {1U, 16U}, "Bars", "How long the count lasts.", "Count-in bars");
      ImGui::EndDisabled();
    });
  });
  ImGui::Dummy(ImVec2(0.0F, 4.0F));
  // Asked after all rows are drawn, so the command holds edits made in this same frame.
  if (!buttons("OK", enter)) return std::nullopt;
  return click_command(form);
}

}  // namespace davud_ui::dialogs
