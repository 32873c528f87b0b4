/*
 * Lays out dialog rows with words on the left and a control on the right, on top of the form kit.
 * control_row does the layout, and choice_row and text_row wrap it around a segmented choice or a
 * text field. The control callback runs during the call, so it can capture locals by reference and
 * its result is returned in the same frame.
 */
#include "davud/ui/dialogs/form_rows.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>
#include <misc/cpp/imgui_stdlib.h>

#include "davud/ui/i18n/translate.h"
#include "davud/ui/widgets/colours.h"
#include "davud/ui/widgets/region.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::dialogs::form_rows {

void card(Kit& kit, const std::function<void()>& content) {
  form::card(kit, [&] {
    // Rows inside a card touch each other, since control_row already gives each row its full
    // height.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0F, 0.0F));
    content();
    ImGui::PopStyleVar();
  });
}

void control_row(Kit& kit, std::string_view label, std::string_view detail, float control_width, float control_height,
                 const std::function<void()>& control) {
  const float height = detail.empty() ? 36.0F : 44.0F;
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // The row asks for room for its whole label and explanation beside the
  // control; the dialog grows to it, so a longer translation is not cut.
  float words = widgets::text_size(widgets::Family::Bold, 12.0F, i18n::tr(label)).first;
  if (!detail.empty()) {
    words = std::max(words, widgets::text_size(widgets::Family::Proportional, 10.5F, i18n::tr(detail)).first);
  }
  // With words 100 wide and a control of 60, the row needs 100 + 8 + 60 = 168. It takes 200 if
  // that is available, and stays at 168 if there is room for 150.
  const float width = std::max(ImGui::GetContentRegionAvail().x, std::ceil(words) + 8.0F + control_width);
  const form::Rect row{at.x, at.y, at.x + width, at.y + height};
  const float left = row.right - control_width;
  ImGui::SetCursorScreenPos(ImVec2(left, row.center_y() - control_height / 2.0F));
  ImGui::BeginGroup();
  control();
  ImGui::EndGroup();
  // Placing the control moved the cursor, so it returns to the row's start and one Dummy claims
  // the whole row; the next row then begins below it.
  ImGui::SetCursorScreenPos(at);
  ImGui::Dummy(ImVec2(width, height));
  form::row_text(*ImGui::GetWindowDrawList(), row, label, detail, left - 8.0F, widgets::region_enabled());
  (void)kit;
}

float choice_width(std::span<const std::string_view> labels) {
  // The segmented control of the form kit: each label and 22 points, 4 for the frame.
  float total = 4.0F;
  // Two labels 30 and 40 wide give 4 + 52 + 62 = 118.
  for (const std::string_view label : labels) total += widgets::text_size(widgets::Family::Bold, 11.5F, i18n::tr(label)).first + 22.0F;
  return total;
}

std::optional<std::size_t> choice_row(Kit& kit, std::string_view label, std::string_view detail,
                                      std::optional<std::size_t> selected, std::span<const std::string_view> labels) {
  std::optional<std::size_t> picked;
  // The label scopes the ids, so rows that offer the same choices do not collide.
  ImGui::PushID(label.data(), label.data() + label.size());
  control_row(kit, label, detail, choice_width(labels), 26.0F, [&] { picked = form::choice_index(kit, selected, labels); });
  ImGui::PopID();
  return picked;
}

bool text_field(Kit& kit, std::string& text, float width, std::string_view name) {
  const std::string id = "##" + std::string(name);
  ImGui::SetNextItemWidth(width);
  const bool edited = ImGui::InputText(id.c_str(), &text);
  // These calls refer to the last item submitted, so they must directly follow the InputText.
  const ImVec2 lo = ImGui::GetItemRectMin();
  const ImVec2 hi = ImGui::GetItemRectMax();
  widgets::announce(kit, ImGui::GetItemID(), davud_kit::ui::Role::TextField, name, {lo.x, lo.y, hi.x, hi.y}, text);
  return edited;
}

// Pushes no id scope, unlike choice_row, so name must be unique within the surrounding one.
bool text_row(Kit& kit, std::string_view label, std::string& text, float width, std::string_view name) {
  bool edited = false;
  control_row(kit, label, {}, width, ImGui::GetFrameHeight(), [&] { edited = text_field(kit, text, width, name); });
  return edited;
}

std::uint32_t muted() { return widgets::packed(widgets::themed({68, 70, 76, 255}, {138, 144, 158, 255})); }

}  // namespace davud_ui::dialogs::form_rows
