// The About window: the identity card with the wordmark, version, tagline,
// legal notices, the maker's mark, a link to the maker's site and a close
// button.

#include <imgui.h>

#include "davud/ui/app_core.h"
#include "davud/ui/brand/pictures.h"
#include "davud/ui/brand/wordmark.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/look/fonts.h"
#include "davud/ui/panels/about.h"
#include "davud/ui/plugins/preset_names.h"
#include "davud/ui/records/updates/known.h"
#include "davud/ui/widgets/region.h"
#include "davud/ui/widgets/text.h"
#include "davud/ui/widgets/window.h"

namespace davud_ui::panels::about {

namespace {

using widgets::Anchor;
using widgets::Family;
using widgets::Rgba;

constexpr float kCardW = 760.0F;
constexpr float kCardH = 475.0F;
constexpr std::string_view kTagline = "Record, edit and mix, all in one window.";
constexpr std::string_view kOwnership = "© 2026 Brask Audio. All rights reserved.";
constexpr std::string_view kLegal =
    "This software is protected by copyright law and international treaties. Its use is subject to the terms of its "
    "licence agreement.";
constexpr std::string_view kTrademarks =
    "VST is a trademark of Steinberg Media Technologies GmbH. Audio Units is a trademark of Apple Inc. Logic Pro is "
    "a trademark of Apple Inc., Pro Tools a trademark of Avid Technology, Inc., and REAPER a trademark of Cockos "
    "Incorporated; they are named for reference only.";
constexpr std::string_view kOpenSource = "This software includes open-source components. ";
constexpr std::string_view kSite = "https://brask.example";

// Scales white by alpha / 255, so callers give opacity in byte steps: 132 becomes about 0.52 and
// 255 leaves white as it is.
Rgba white_at(std::uint8_t alpha) { return widgets::times(widgets::white, static_cast<float>(alpha) / 255.0F); }

// A paragraph wrapped to `width` at (x, y); returns its bottom.
float paragraph(ImDrawList& p, float x, float y, float width, std::string_view text) {
  // Measuring and drawing share the current font, the size 9.4 and the wrap width. If one of the
  // two calls changed alone, the returned bottom would no longer match the lines on screen and the
  // next paragraph would overlap or drift.
  ImFont* font = ImGui::GetFont();
  const ImVec2 size = font->CalcTextSizeA(9.4F, FLT_MAX, width, text.data(), text.data() + text.size());
  p.AddText(font, 9.4F, ImVec2(x, y), widgets::packed(white_at(132)), text.data(), text.data() + text.size(), width);
  return y + size.y;
}

// The art over the whole card, its corners rounded; nothing where the
// picture cannot be had.
void art(davud_kit::ui::Context& kit, ImDrawList& p, float L, float T, float R, float B) {
  // Without a texture the function draws nothing and the card shows the near-black fill that
  // about() gives the window frame.
  const brand::Texture texture = brand::about_art(kit);
  if (!texture) return;
  ImTextureRef ref;
  ref._TexData = widgets::texture_of(*texture);
  p.AddImageRounded(ref, ImVec2(L, T), ImVec2(R, B), ImVec2(0, 0), ImVec2(1, 1), widgets::packed(widgets::white),
                    12.0F);
}

// The wordmark with its left edge at x, centred on y. The card is dark in
// both themes, so the letters keep the dark theme's inks.
void wordmark(ImDrawList& p, float x, float y) {
  // The glyphs are recoloured in this local galley just before painting. A glyph whose colour
  // equals neither ink keeps the colour it came with.
  brand::Galley letters = brand::wordmark_galley(22.0F, 1.0F, 0);
  const Rgba ink = brand::wordmark_ink();
  const Rgba edition = brand::wordmark_edition();
  for (brand::PlacedGlyph& glyph : letters.glyphs) {
    if (glyph.colour == ink) glyph.colour = widgets::opaque(228, 231, 238);
    else if (glyph.colour == edition) glyph.colour = widgets::opaque(138, 144, 158);
  }
  const float top = y - letters.height / 2.0F;
  brand::paint_galley(p, letters, x, top);
  // The galley asked for with a last argument of 1 goes over the first in its own colours. Both
  // use the same x and top, which keeps them aligned.
  brand::paint_galley(p, brand::wordmark_galley(22.0F, 1.0F, 1), x, top);
}

}  // namespace

// Runs every frame and returns at once while show_about is off. The close button and Escape both
// just clear the local `open`; the shared flag is dropped at the end, after the window has been
// drawn in full.
void about(AppCore& core, davud_kit::ui::Context& kit) {
  if (!core.state.show_about) return;
  bool open = true;
  widgets::Frame frame = widgets::window_frame();
  // Zero inner margins let the art reach the window's edges; the 40-unit margins of the text come
  // from the coordinates below.
  frame.inner = {0, 0, 0, 0};
  frame.fill = {1, 2, 4, 255};
  widgets::Window window =
      widgets::window_with_id(kit, "About DAVUD STUDIO", davud_kit::ui::derive(0, "About DAVUD STUDIO")).resizable(false);
  window.title_bar = false;
  window.settings.frame = frame;
  window.frame = frame;
  std::move(window).show(kit, [&] {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // Reserves the whole card as a single item. What follows is placed by screen position from L,
    // T, R and B, not by the layout cursor.
    ImGui::Dummy(ImVec2(kCardW, kCardH));
    const float L = at.x, T = at.y, R = at.x + kCardW, B = at.y + kCardH;
    ImDrawList& p = *ImGui::GetWindowDrawList();
    art(kit, p, L, T, R, B);
    wordmark(p, L + 40.0F, T + 272.0F);
    const std::string version = "Version " + std::string(updates::kRunningVersion);
    // Text is anchored at its left edge, so right alignment needs the width first: a version 80
    // wide starts at R - 120 and ends at R - 40.
    const float vw = widgets::text_size(Family::Monospace, 12.0F, version).first;
    widgets::draw_text(p, Family::Monospace, 12.0F, R - 40.0F - vw, T + 266.0F, Anchor::LeftCenter, white_at(216),
                       version);
    const float tw = widgets::text_size(Family::Proportional, 10.5F, kTagline).first;
    widgets::draw_text(p, Family::Proportional, 10.5F, R - 40.0F - tw, T + 283.0F, Anchor::LeftCenter, white_at(127),
                       kTagline);
    p.AddLine(ImVec2(L + 40.0F, T + 304.0F), ImVec2(R - 40.0F, T + 304.0F), widgets::packed(white_at(25)), 1.0F);
    // Takes two margins of 40 and a gutter of 30 from the card: (760 - 110) / 2 = 325. The right
    // column therefore starts at L + 395 and ends at R - 40.
    const float column = (R - L - 110.0F) / 2.0F;
    // The next paragraph starts 8 below the bottom returned here, so it moves down by itself when
    // this one wraps to more lines.
    const float left_end = paragraph(p, L + 40.0F, T + 320.0F, column, kOwnership);
    paragraph(p, L + 40.0F, left_end + 8.0F, column, kLegal);
    const float right_end = paragraph(p, L + 40.0F + column + 30.0F, T + 320.0F, column, kTrademarks);
    paragraph(p, L + 40.0F + column + 30.0F, right_end + 8.0F, column, kOpenSource);
    brand::brask_logo_in(kit, p, L + 40.0F, B - 30.0F, 11.5F, white_at(230));
    {
      const std::string_view label = i18n::tr("Visit brask.example");
      const auto [lw, lh] = widgets::text_size(Family::Proportional, 11.0F, label);
      // The button is placed by its top-left corner while draw_text takes the vertical centre,
      // hence half the height comes off here and not below.
      ImGui::SetCursorScreenPos(ImVec2(R - 40.0F - lw, B - 30.0F - lh / 2.0F));
      if (ImGui::InvisibleButton("about_link", ImVec2(lw, lh))) {
        if (auto failed = app::preset_bar::open_folder(std::string(kSite))) core.warn(*failed);
      }
      const bool hovered = ImGui::IsItemHovered();
      if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
      widgets::draw_text(p, Family::Proportional, 11.0F, R - 40.0F - lw, B - 30.0F, Anchor::LeftCenter,
                         hovered ? widgets::white : white_at(200), label);
    }
    // Centres a 28 by 28 target on (R - 26, T + 26), the point where the cross is drawn. The
    // rectangle announced below, R - 40 to R - 12 across and T + 12 to T + 40 down, is the same
    // area and has to move with it.
    ImGui::SetCursorScreenPos(ImVec2(R - 26.0F - 14.0F, T + 26.0F - 14.0F));
    if (ImGui::InvisibleButton("Close##about_close", ImVec2(28, 28))) open = false;
    // GetItemID refers to the last submitted item, so this call must come before another item is
    // added.
    widgets::announce(kit, ImGui::GetItemID(), davud_kit::ui::Role::Button, i18n::tr("Close"),
                      {R - 40.0F, T + 12.0F, R - 12.0F, T + 40.0F});
    const bool hovered = ImGui::IsItemHovered();
    if (hovered) ImGui::SetTooltip("%s", std::string(i18n::tr("Close")).c_str());
    const ImVec2 c(R - 26.0F, T + 26.0F);
    const ImU32 cross = widgets::packed(white_at(hovered ? 242 : 153));
    p.AddLine(ImVec2(c.x - 5, c.y - 5), ImVec2(c.x + 5, c.y + 5), cross, 1.5F);
    p.AddLine(ImVec2(c.x + 5, c.y - 5), ImVec2(c.x - 5, c.y + 5), cross, 1.5F);
    // Ends the content at the card's bottom-left corner. ImGui wants an item after a cursor move
    // before it counts that position towards the window's extent, which is why an empty Dummy
    // follows.
    ImGui::SetCursorScreenPos(ImVec2(L, B));
    ImGui::Dummy(ImVec2(0, 0));
  });
  // Key repeat is off, so holding Escape counts as one press.
  if (ImGui::IsKeyPressed(ImGuiKey_Escape, false)) open = false;
  if (!open) core.state.show_about = false;
}

}  // namespace davud_ui::panels::about
