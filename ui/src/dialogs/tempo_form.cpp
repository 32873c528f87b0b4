/*
 * Draws two small forms, one for a tempo change and one for a single number, and returns a command
 * once OK or Enter confirms. Both use number_row, which writes edits straight into the form's
 * value, so an edit stays there between frames while no command is returned.
 */
#include "davud/ui/dialogs/tempo_form.h"

#include <algorithm>
#include <string>
#include <string_view>

#include <imgui.h>

#include "davud/ui/dialogs/buttons.h"
#include "davud/ui/dialogs/form_area.h"
#include "davud/ui/dialogs/forms.h"
#include "davud/ui/form/form.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::dialogs {

namespace {

// Two null pointers mean no limits; number_row tests lo alone, so set both or neither.
struct Range {
  const double* lo = nullptr;
  const double* hi = nullptr;
};

// One card row: the label (and explanation) at the left, a number field and
// its unit at the right; true when the value changed.
bool number_row(widgets::Kit& kit, std::string_view label, std::string_view detail, double& value, Range range,
                std::string_view unit, std::string_view name) {
  bool changed = false;
  form::card(kit, [&] {
    const float height = form::row_height(detail);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0F);
    // Reserves the row in the layout; the parts are then placed by screen coordinates.
    ImGui::Dummy(ImVec2(width, height));
    const form::Rect row{at.x, at.y, at.x + width, at.y + height};
    const float unit_w = unit.empty() ? 0.0F : widgets::text_size(widgets::Family::Proportional, 12.0F, unit).first + 8.0F;
    const float field_w = 96.0F;
    // Laid out from the right: with the row ending at 300 and a unit 20 wide, unit_w is 28, the
    // field runs from 176 to 272 and the unit starts at 280.
    const float field_left = row.right - unit_w - field_w;
    form::row_text(*ImGui::GetWindowDrawList(), row, label, detail, field_left - 8.0F, true);
    const form::Rect field{field_left, row.center_y() - 11.0F, field_left + field_w, row.center_y() + 11.0F};
    form::place(kit, field, [&] {
      ImGui::SetNextItemWidth(field_w);
      const ImGuiSliderFlags flags = range.lo != nullptr ? ImGuiSliderFlags_AlwaysClamp : ImGuiSliderFlags_None;
      changed = ImGui::DragScalar("##number", ImGuiDataType_Double, &value, 0.1F, range.lo, range.hi, "%.2f", flags);
      widgets::announce(kit, ImGui::GetItemID(), davud_kit::ui::Role::Slider, name, field, std::to_string(value));
    });
    if (!unit.empty()) {
      widgets::draw_text(*ImGui::GetWindowDrawList(), widgets::Family::Proportional, 12.0F, field.right + 8.0F,
                         row.center_y(), widgets::Anchor::LeftCenter, strong_text(), unit);
    }
  });
  // Also pulls in a value that was out of range before an edit, without reporting it as changed.
  if (range.lo != nullptr) value = std::clamp(value, *range.lo, *range.hi);
  return changed;
}

}  // namespace

std::optional<Command> tempo_form(widgets::Kit& kit, TempoChange& form, bool enter) {
  form_area("tempo_form", 300.0F, 4.0F, [&] {
    number_row(kit, "BPM", "From here on, until the next change.", form.bpm,
                                  {&kLowestBpm, &kHighestBpm}, {}, "BPM");
  });
  // The row is drawn first, so a command carries this frame's edit.
  if (!buttons("OK", enter)) return std::nullopt;
  return tempo_change_action(form.at, form.bpm);
}

std::optional<Command> number_form(widgets::Kit& kit, NumberPrompt& form, bool enter) {
  form_area("number_form", 300.0F, 4.0F, [&] {
    // The empty Range leaves the number unlimited.
    number_row(kit, "Value", "", form.value, {}, i18n::tr(form.unit), "Value in " + form.unit);
  });
  if (!buttons("OK", enter)) return std::nullopt;
  return number_command(form);
}

}  // namespace davud_ui::dialogs
