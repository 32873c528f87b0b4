// Puts the theme's visuals into Dear ImGui's style.

#include <imgui.h>

#include "davud/ui/look/fonts.h"
#include "davud/ui/look/theme.h"

namespace davud_ui::theme {

namespace {

// Turns a colour whose channels are premultiplied by alpha into the straight-alpha floats Dear
// ImGui takes. Red 64 at alpha 128 gives a = 0.502 and red 64 / 255 / 0.502 = 0.5.
ImVec4 vec(Colour c) {
  const float a = alpha(c) / 255.0f;
  // Zero alpha gives black instead of a division by zero.
  auto channel = [a](std::uint8_t x) { return a > 0 ? x / 255.0f / a : 0.0f; };
  return {channel(red(c)), channel(green(c)), channel(blue(c)), a};
}

}  // namespace

FontId bold(float size) { return {fonts::family_in_atlas("bold"), size}; }
FontId hand(float size) { return {fonts::family_in_atlas("hand"), size}; }

bool wants_light(ImGuiContext&, ThemeMode mode) {
  // The toolkit reports no system theme here, which counts as dark.
  return mode == ThemeMode::Light;
}

// Works on the style of the given context, which has to be made current because GetStyle answers
// for the current one; the earlier context is put back at the end.
void apply(ImGuiContext& context, bool light) {
  LIGHT_THEME = light;
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(&context);
  ImGuiStyle& style = ImGui::GetStyle();
  // The preset fills the whole colour table first, so colours without a token below keep a light
  // or dark value; run later, it would overwrite the tokens.
  if (light)
    ImGui::StyleColorsLight(&style);
  else
    ImGui::StyleColorsDark(&style);

  const Tokens& t = light ? Tokens::light() : Tokens::dark();
  ImVec4* colours = style.Colors;
  colours[ImGuiCol_ChildBg] = vec(t[Token::panel]);
  colours[ImGuiCol_WindowBg] = vec(t[Token::window]);
  colours[ImGuiCol_PopupBg] = vec(t[Token::window]);
  colours[ImGuiCol_FrameBg] = vec(t[Token::field]);
  colours[ImGuiCol_Text] = vec(t[Token::text]);
  colours[ImGuiCol_Button] = vec(t[Token::control]);
  colours[ImGuiCol_ButtonHovered] = vec(t[Token::control_hover]);
  colours[ImGuiCol_FrameBgHovered] = vec(t[Token::control_hover]);
  colours[ImGuiCol_Header] = vec(t[Token::control]);
  colours[ImGuiCol_HeaderHovered] = vec(t[Token::control_hover]);
  colours[ImGuiCol_TextSelectedBg] = vec(t[Token::accent]);
  colours[ImGuiCol_Border] = vec(t[Token::border]);
  style.WindowBorderSize = 1.0f;
  style.WindowRounding = 10.0f;
  style.PopupRounding = 8.0f;
  style.ItemSpacing = {6.0f, 4.0f};
  style.FramePadding = {6.0f, 2.0f};
  style.HoverDelayNormal = 0.4f;
  ImGui::SetCurrentContext(previous);
}

}  // namespace davud_ui::theme
