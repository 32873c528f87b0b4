/*
 * Draws the Cancel and action buttons that close a dialog's form, and the neutral button on its
 * own. The action comes back as the return value, while Cancel goes through a flag in the window's
 * ImGui storage: request_cancel raises it and take_cancel reads and clears it. Both must run in
 * the same window and at the same ID stack level, or they address different flags. The helpers
 * measure text with the current font and padding, so the public functions push these first.
 */
#include "davud/ui/dialogs/buttons.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <imgui.h>

#include "davud/kit/imgui/windows.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/look/theme.h"

namespace davud_ui::dialogs {

namespace {

// GetID hashes the name with the current ID stack, so each window has its own flag.
ImGuiID cancel_key() { return ImGui::GetID("dlg_cancel"); }

// An opaque colour, each channel times `k` (a hovered or pressed button).
ImVec4 colour(theme::Colour c, float k = 1.0F) {
  // The factor can exceed 1 for a brighter hover, hence the cap at full intensity.
  return ImVec4(std::min(theme::red(c) * k / 255.0F, 1.0F), std::min(theme::green(c) * k / 255.0F, 1.0F),
                std::min(theme::blue(c) * k / 255.0F, 1.0F), 1.0F);
}
ImVec4 colour(std::array<std::uint8_t, 3> c, float k = 1.0F) {
  return ImVec4(std::min(c[0] * k / 255.0F, 1.0F), std::min(c[1] * k / 255.0F, 1.0F), std::min(c[2] * k / 255.0F, 1.0F),
                1.0F);
}

// A button of at least 88 x 28 points, its label in the bold face at 12 points.
bool sized_button(const std::string& text) {
  const ImVec2 label = ImGui::CalcTextSize(text.c_str());
  const ImVec2 padding = ImGui::GetStyle().FramePadding;
  const ImVec2 size(std::max(88.0F, label.x + 2.0F * padding.x), std::max(28.0F, label.y + 2.0F * padding.y));
  return ImGui::Button(text.c_str(), size);
}

// Must give the same width as sized_button, since buttons_enabled places the row from these
// numbers before drawing it.
float button_width(const std::string& text) {
  return std::max(88.0F, ImGui::CalcTextSize(text.c_str()).x + 2.0F * ImGui::GetStyle().FramePadding.x);
}

// A button in the neutral fill; the font and padding are the caller's.
bool neutral_fill_button(const std::string& text) {
  ImGui::PushStyleColor(ImGuiCol_Button, colour(cancel_fill(theme::is_light())));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, colour(cancel_fill(theme::is_light()), 0.94F));
  const bool clicked = sized_button(text);
  ImGui::PopStyleColor(2);
  return clicked;
}

}  // namespace

bool neutral_button(std::string_view label) {
  const theme::FontId bold = theme::bold(12.0F);
  ImGui::PushFont(bold.font, bold.size);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(16.0F, 6.0F));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 8.0F);
  const bool clicked = neutral_fill_button(std::string(i18n::tr(label)));
  ImGui::PopStyleVar(2);
  ImGui::PopFont();
  return clicked;
}

std::array<std::uint8_t, 3> cancel_fill(bool light) {
  const std::array<double, 3> window = light ? std::array<double, 3>{216, 218, 222} : std::array<double, 3>{26, 28, 33};
  std::array<std::uint8_t, 3> out{};
  for (std::size_t i = 0; i < 3; ++i) {
    // Lays 5% white over the window colour: 12.75 is 5% of 255, and the added 0.5 makes floor
    // round. Light 216 becomes 218 (205.2 + 13.25 = 218.45) and dark 26 becomes 37.
    out[i] = static_cast<std::uint8_t>(std::clamp(std::floor(window[i] * 0.95 + 12.75 + 0.5), 0.0, 255.0));
  }
  return out;
}

void request_cancel() { ImGui::GetStateStorage()->SetBool(cancel_key(), true); }

bool take_cancel() {
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const bool raised = storage->GetBool(cancel_key(), false);
  // Cleared on reading, so one request closes one dialog and does not linger for the next frame.
  storage->SetBool(cancel_key(), false);
  return raised;
}

// Returns true in the frame the action is confirmed, by click or by Enter. Enter does nothing
// while the action is disabled.
bool buttons_enabled(std::string_view label, bool enter, bool enabled) {
  bool confirmed = enter && enabled;
  bool cancelled = false;
  ImGui::Dummy(ImVec2(0.0F, 6.0F - ImGui::GetStyle().ItemSpacing.y));
  const std::string ok(i18n::tr(label));
  const std::string cancel(i18n::tr("Cancel"));
  const theme::FontId bold = theme::bold(12.0F);
  ImGui::PushFont(bold.font, bold.size);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(16.0F, 6.0F));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 8.0F);
  // Laid out from the right: the action button at the right edge of what the
  // form drew above it, Cancel left of it. Measuring the form rather than the
  // window lets a window that fits its content shrink when the content does.
  const float ok_width = button_width(ok);
  const float cancel_width = button_width(cancel);
  const float left = ImGui::GetCursorScreenPos().x;
  // The row never starts left of the cursor, even under a narrow form. With two 88-point buttons,
  // left at 100 and a form reaching 520, Cancel starts at 336 and the action at 432; a form
  // reaching only 200 gives a right edge of 284.
  const float right = std::max(davud_kit::imgui::current_content_reach().x, left + ok_width + 8.0F + cancel_width);
  ImGui::SetCursorScreenPos(ImVec2(right - ok_width - 8.0F - cancel_width, ImGui::GetCursorScreenPos().y));
  if (neutral_fill_button(cancel)) {
    cancelled = true;
    request_cancel();
  }
  ImGui::SameLine(0.0F, 8.0F);
  const auto tokens = theme::Tokens::current();
  ImGui::PushStyleColor(ImGuiCol_Button, colour(tokens[theme::Token::accent]));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, colour(tokens[theme::Token::accent], 1.08F));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, colour(tokens[theme::Token::accent], 0.9F));
  ImGui::PushStyleColor(ImGuiCol_Text, colour(tokens[theme::Token::white]));
  // Disabled after Cancel was drawn, so Cancel can still be clicked when the action cannot.
  ImGui::BeginDisabled(!enabled);
  if (sized_button(ok)) confirmed = true;
  ImGui::EndDisabled();
  ImGui::PopStyleColor(4);
  ImGui::PopStyleVar(2);
  ImGui::PopFont();
  // Cancel wins if Enter and a click on Cancel fall in the same frame.
  return confirmed && enabled && !cancelled;
}

bool buttons(std::string_view label, bool enter) { return buttons_enabled(label, enter, true); }

}  // namespace davud_ui::dialogs
