#include "davud/ui/widgets/text.h"

#include <algorithm>

#include <imgui.h>

#include "davud/kit/imgui/drawing.h"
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

namespace {

bool continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0U) == 0x80U; }

// The code point that starts at `at` (a byte that starts no sequence counts as itself).
char32_t code_point_at(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = lead < 0xC0U ? 1 : lead < 0xE0U ? 2 : lead < 0xF0U ? 3 : 4;
  if (length == 1 || at + length > text.size()) return lead;
  char32_t value = lead & (0x7FU >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if (!continuation(text[at + k])) return lead;
    value = (value << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3FU);
  }
  return value;
}

// Marks drawn onto the letter before them, and the joiners and selectors
// that bind a character to the one before it.
bool binds_to_previous(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0483 && c <= 0x0489) || (c >= 0x0591 && c <= 0x05BD) ||
         (c >= 0x0610 && c <= 0x061A) || (c >= 0x064B && c <= 0x065F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
         (c >= 0x1DC0 && c <= 0x1DFF) || c == 0x200D || (c >= 0x20D0 && c <= 0x20FF) ||
         (c >= 0x3099 && c <= 0x309A) || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F);
}

// Where a cut before `end` may fall: the start of a character there that no
// mark or joiner binds to the one before it; 0 at the text's start.
std::size_t cut_before(std::string_view text, std::size_t end) {
  while (end > 0) {
    --end;
    while (end > 0 && continuation(text[end])) --end;
    if (!binds_to_previous(code_point_at(text, end))) return end;
  }
  return 0;
}

// Painted text joins the toolkit's text log as its own labels do, so that a
// reader of the log finds what the window shows.
void logged(ImVec2 at, std::string_view text) {
  davud_kit::imgui::log_text(at, text);
}
}  // namespace

std::string fitted_text(Family family, float size, std::string_view text, float room) {
  if (text_size(family, size, text).first <= room) return std::string(text);
  constexpr std::string_view kDots = "\u2026";
  std::string shown;
  for (std::size_t end = cut_before(text, text.size()); end > 0; end = cut_before(text, end)) {
    std::size_t kept = end;
    while (kept > 0 && (text[kept - 1] == ' ' || text[kept - 1] == '\t')) --kept;
    shown.assign(text.substr(0, kept));
    shown += kDots;
    if (text_size(family, size, shown).first <= room) return shown;
  }
  return std::string(kDots);
}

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
  logged(ImVec2(x, y), text);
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
  logged(ImVec2(x, y), text);
}

}  // namespace davud_ui::widgets
