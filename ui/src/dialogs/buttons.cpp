#include "davud/ui/dialogs/buttons.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <imgui.h>

#include "davud/ui/i18n/translate.h"
#include "davud/ui/look/theme.h"

namespace davud_ui::dialogs {

namespace buttons_detail {

ImGuiID cancel_key() { return ImGui::GetID("dlg_cancel"); }

ImVec4 colour(theme::Colour c) {
  return ImVec4(theme::red(c) / 255.0F, theme::green(c) / 255.0F, theme::blue(c) / 255.0F, 1.0F);
}
ImVec4 colour(std::array<std::uint8_t, 3> c) { return ImVec4(c[0] / 255.0F, c[1] / 255.0F, c[2] / 255.0F, 1.0F); }

// A button of at least 88 x 28 points.
bool sized_button(const std::string& text) {
  const ImVec2 label = ImGui::CalcTextSize(text.c_str());
  const ImVec2 size(std::max(88.0F, label.x + 32.0F), std::max(28.0F, label.y + 12.0F));
  return ImGui::Button(text.c_str(), size);
}

}  // namespace buttons_detail

std::array<std::uint8_t, 3> cancel_fill(bool light) {
  const std::array<double, 3> window = light ? std::array<double, 3>{216, 218, 222} : std::array<double, 3>{26, 28, 33};
  std::array<std::uint8_t, 3> out{};
  for (std::size_t i = 0; i < 3; ++i) {
    out[i] = static_cast<std::uint8_t>(std::clamp(std::floor(window[i] * 0.95 + 12.75 + 0.5), 0.0, 255.0));
  }
  return out;
}

void request_cancel() { ImGui::GetStateStorage()->SetBool(buttons_detail::cancel_key(), true); }

bool take_cancel() {
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const bool raised = storage->GetBool(buttons_detail::cancel_key(), false);
  storage->SetBool(buttons_detail::cancel_key(), false);
  return raised;
}

bool buttons_enabled(std::string_view label, bool enter, bool enabled) {
  using namespace buttons_detail;
  bool confirmed = enter && enabled;
  bool cancelled = false;
  ImGui::Dummy(ImVec2(0.0F, 6.0F));
  const std::string ok(i18n::tr(label));
  const std::string cancel(i18n::tr("Cancel"));
  // Laid out from the right: the action button at the edge, Cancel left of it.
  const float ok_width = std::max(88.0F, ImGui::CalcTextSize(ok.c_str()).x + 32.0F);
  const float cancel_width = std::max(88.0F, ImGui::CalcTextSize(cancel.c_str()).x + 32.0F);
  const float right = ImGui::GetCursorPosX() + std::max(ImGui::GetContentRegionAvail().x, ok_width + cancel_width + 8.0F);
  ImGui::SetCursorPosX(right - ok_width - 8.0F - cancel_width);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 8.0F);
  ImGui::PushStyleColor(ImGuiCol_Button, colour(cancel_fill(theme::is_light())));
  if (sized_button(cancel)) {
    cancelled = true;
    request_cancel();
  }
  ImGui::PopStyleColor();
  ImGui::SameLine(0.0F, 8.0F);
  const auto tokens = theme::Tokens::current();
  ImGui::PushStyleColor(ImGuiCol_Button, colour(tokens[theme::Token::accent]));
  ImGui::PushStyleColor(ImGuiCol_Text, colour(tokens[theme::Token::white]));
  ImGui::BeginDisabled(!enabled);
  if (sized_button(ok)) confirmed = true;
  ImGui::EndDisabled();
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar();
  return confirmed && enabled && !cancelled;
}

bool buttons(std::string_view label, bool enter) { return buttons_enabled(label, enter, true); }

}  // namespace davud_ui::dialogs
