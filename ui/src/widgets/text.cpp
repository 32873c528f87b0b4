#include "davud/ui/widgets/text.h"

#include <algorithm>

#include <imgui.h>
#include <imgui_internal.h>

#include "davud/ui/look/fonts.h"
#include "davud/ui/look/theme.h"

namespace davud_ui::widgets {

ImFont* font_of(Family family) {
  ImFont* font = nullptr;
  switch (family) {
    case Family::Bold: font = theme::bold(12.0F).font; break;
    case Family::Monospace: font = fonts::family_in_atlas("monospace"); break;
    case Family::Proportional: break;
  }
  return font != nullptr ? font : ImGui::GetFont();
}

FontScope::FontScope(ImFont* font, float size) { ImGui::PushFont(font, size); }

FontScope::~FontScope() { ImGui::PopFont(); }

std::pair<float, float> text_size(Family family, float size, std::string_view text) {
  const ImVec2 s = font_of(family)->CalcTextSizeA(size, FLT_MAX, 0.0F, text.data(), text.data() + text.size());
  return {s.x, s.y};
}

float fitted_size(Family family, float size, std::string_view text, float room, float least) {
  float fitted = size;
  while (fitted > least && text_size(family, fitted, text).first > room) fitted = std::max(least, fitted - 0.5F);
  return fitted;
}

namespace text_detail {
// Painted text joins the toolkit's text log as its own labels do, so that a
// reader of the log finds what the window shows.
void logged(ImVec2 at, std::string_view text) {
  const ImGuiContext* g = ImGui::GetCurrentContext();
  if (g == nullptr || !g->LogEnabled || g->CurrentWindow == nullptr || text.empty()) return;
  ImGui::LogRenderedText(&at, text.data(), text.data() + text.size());
}
}  // namespace text_detail

std::pair<float, float> draw_text(ImDrawList& painter, Family family, float size, float x, float y, Anchor anchor,
                                  Rgba colour, std::string_view text) {
  const auto [w, h] = text_size(family, size, text);
  switch (anchor) {
    case Anchor::LeftTop: break;
    case Anchor::LeftCenter: y -= h / 2.0F; break;
    case Anchor::Center:
      x -= w / 2.0F;
      y -= h / 2.0F;
      break;
  }
  painter.AddText(font_of(family), size, ImVec2(x, y), packed(colour), text.data(), text.data() + text.size());
  text_detail::logged(ImVec2(x, y), text);
  return {w, h};
}

void draw_text_upwards(ImDrawList& painter, Family family, float size, float x, float y, Rgba colour,
                       std::string_view text) {
  const int first = painter.VtxBuffer.Size;
  painter.AddText(font_of(family), size, ImVec2(x, y), packed(colour), text.data(), text.data() + text.size());
  for (int i = first; i < painter.VtxBuffer.Size; ++i) {
    ImVec2& p = painter.VtxBuffer[i].pos;
    const float dx = p.x - x;
    const float dy = p.y - y;
    p = ImVec2(x + dy, y - dx);
  }
  text_detail::logged(ImVec2(x, y), text);
}

}  // namespace davud_ui::widgets
