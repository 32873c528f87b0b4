// The studio windows' painted widgets and their palette.

#include "davud/ui/panels/studio_windows/studio_widgets.h"

#include <string>

#include <imgui.h>

#include "davud/ui/i18n/translate.h"
#include "davud/ui/text_case.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::panels::studio_windows {

namespace palette {
using widgets::Rgba;
using widgets::themed;
// In each pair the first colour goes with light surfaces and the second with dark ones, so a
// change to one usually needs a look at the other. These are functions and not constants, so the
// theme is consulted at each call and a switch shows on the next frame drawn.
Rgba text() { return themed({24, 25, 28, 255}, {228, 231, 238, 255}); }
Rgba secondary_text() { return themed({68, 70, 76, 255}, {138, 144, 158, 255}); }
Rgba accent() { return themed({62, 116, 180, 255}, {120, 126, 255, 255}); }
Rgba deep_accent() { return themed({43, 88, 145, 255}, {72, 76, 170, 255}); }
Rgba edge() { return themed({150, 153, 159, 255}, {48, 52, 62, 255}); }
Rgba button() { return themed({214, 216, 220, 255}, {40, 43, 51, 255}); }
Rgba button_hover() { return themed({200, 203, 208, 255}, {54, 58, 69, 255}); }
Rgba card() { return themed({204, 206, 210, 255}, {20, 21, 25, 255}); }
Rgba selected_row() { return themed({224, 232, 244, 255}, {54, 57, 104, 255}); }
Rgba keyboard_well() { return themed({224, 226, 228, 255}, {11, 12, 15, 255}); }
// Dark in both themes, unlike text(), which turns light on dark surfaces.
Rgba tag_ink() { return themed({16, 17, 20, 255}, {12, 13, 18, 255}); }
Rgba highlight() { return themed({38, 106, 52, 255}, {176, 170, 255, 255}); }
Rgba green() { return themed({52, 142, 68, 255}, {96, 214, 140, 255}); }
Rgba amber() { return themed({180, 122, 24, 255}, {244, 182, 60, 255}); }
Rgba red() { return themed({190, 50, 45, 255}, {236, 82, 72, 255}); }
Rgba purple() { return themed({118, 80, 170, 255}, {170, 130, 240, 255}); }
}  // namespace palette

namespace {

using widgets::Anchor;
using widgets::Family;
using widgets::packed;

ImVec2 centre_of(ImVec2 a, ImVec2 b) { return ImVec2((a.x + b.x) / 2.0F, (a.y + b.y) / 2.0F); }

widgets::Rect rect_of(ImVec2 a, ImVec2 b) { return {a.x, a.y, b.x, b.y}; }

void centred_text(ImDrawList& p, Family family, float size, ImVec2 centre, widgets::Rgba colour,
                  std::string_view text) {
  widgets::draw_text(p, family, size, centre.x, centre.y, Anchor::Center, colour, text);
}

// Upper case of every letter, in the interface's own languages too.
std::string upper(std::string_view text) {
  // Built on the first call and kept for later ones, as captions are drawn anew each frame.
  static const text_case::UpperCase capitals;
  return capitals(text);
}

}  // namespace

// Kinds 3 and 4 share one dot, and any value above 4 comes out red, so a new kind shows as red
// until it gets a case here.
ModeDot mode_dot(std::uint8_t kind) {
  switch (kind) {
    case 0: return ModeDot::Ring;
    case 1: return ModeDot::Green;
    case 2: return ModeDot::Amber;
    case 3:
    case 4: return ModeDot::Purple;
    default: return ModeDot::Red;
  }
}

// An invisible ImGui button takes the input and the layout space, and the look is painted over it
// by hand. The untranslated label serves as the ImGui id, so the id survives a change of language;
// two buttons with the same label in one id scope would clash.
Clicked soft_button(widgets::Kit& kit, std::string_view label, std::string_view hover) {
  const std::string_view shown = i18n::tr(label);
  // Measured on the translated text, with 12 points of room on either side, so a longer
  // translation widens the button.
  const float w = widgets::text_size(Family::Proportional, 12.0F, shown).first + 24.0F;
  // Read before the button is submitted, because submitting it moves the cursor on and the
  // painting needs the old corner.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::PushID(std::string(label).c_str());
  const bool clicked = ImGui::InvisibleButton("soft_button", ImVec2(w, 28.0F));
  const bool hovered = ImGui::IsItemHovered();
  // ImGui answers for the last item submitted, so hover state and id are both taken before
  // anything else can become that item.
  const ImGuiID id = ImGui::GetItemID();
  ImGui::PopID();
  // The text goes through "%s" so that a percent sign in a translation is not read as a format.
  if (hovered) ImGui::SetTooltip("%s", std::string(i18n::tr(hover)).c_str());
  const ImVec2 end(at.x + w, at.y + 28.0F);
  ImDrawList& p = *ImGui::GetWindowDrawList();
  p.AddRectFilled(at, end, packed(hovered ? palette::button_hover() : palette::button()), 8.0F);
  p.AddRect(at, end, packed(palette::edge()), 8.0F, 1.0F);
  centred_text(p, Family::Proportional, 12.0F, centre_of(at, end), palette::text(), shown);
  widgets::announce(kit, id, davud_kit::ui::Role::Button, shown, rect_of(at, end));
  return {clicked, hovered};
}

// Returns -1, +1 or 0 for this frame and changes no value itself: the caller applies the step,
// keeps the range and supplies the text to show.
int stepper(widgets::Kit& kit, std::string_view value_text, std::string_view name) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 end(at.x + 96.0F, at.y + 26.0F);
  ImDrawList& p = *ImGui::GetWindowDrawList();
  p.AddRectFilled(at, end, packed(palette::button()), 8.0F);
  p.AddRect(at, end, packed(palette::edge()), 8.0F, 1.0F);
  int result = 0;
  const std::string hover(i18n::tr(name));
  ImGui::PushID(std::string(name).c_str());
  for (const int step : {-1, +1}) {
    // The minus button covers 0 to 26 of the 96 points and the plus button 70 to 96, which leaves
    // 44 in the middle for the value.
    const ImVec2 from(step < 0 ? at.x : end.x - 26.0F, at.y);
    const ImVec2 to(from.x + 26.0F, from.y + 26.0F);
    ImGui::SetCursorScreenPos(from);
    // Both buttons are called "step", so the step value is pushed to give them different ids.
    ImGui::PushID(step);
    const bool clicked = ImGui::InvisibleButton("step", ImVec2(26.0F, 26.0F));
    const bool hovered = ImGui::IsItemHovered();
    const ImGuiID id = ImGui::GetItemID();
    ImGui::PopID();
    if (hovered) {
      ImGui::SetTooltip("%s", hover.c_str());
      // Painted before the sign, since a draw list paints in call order and this fill would
      // otherwise cover it.
      p.AddRectFilled(ImVec2(from.x + 2.0F, from.y + 2.0F), ImVec2(to.x - 2.0F, to.y - 2.0F),
                      packed(palette::button_hover()), 6.0F);
    }
    const ImVec2 c = centre_of(from, to);
    p.AddLine(ImVec2(c.x - 4.0F, c.y), ImVec2(c.x + 4.0F, c.y), packed(palette::text()), 1.6F);
    // Both buttons get the horizontal stroke above; the upright one turns it into a plus.
    if (step > 0) p.AddLine(ImVec2(c.x, c.y - 4.0F), ImVec2(c.x, c.y + 4.0F), packed(palette::text()), 1.6F);
    // Announced by the untranslated name with " down" or " up" added, so the two halves can be
    // told apart in any interface language.
    widgets::announce(kit, id, davud_kit::ui::Role::Button, std::string(name) + (step < 0 ? " down" : " up"),
                      rect_of(from, to));
    if (clicked) result = step;
  }
  ImGui::PopID();
  centred_text(p, Family::Proportional, 11.5F, centre_of(at, end), palette::text(), value_text);
  // The two buttons were placed by hand: the box as a whole is the item the layout goes on from.
  ImGui::SetCursorScreenPos(at);
  ImGui::Dummy(ImVec2(96.0F, 26.0F));
  return result;
}

// A row as wide as the space left and 44 points high. It shows the selection it is given and
// reports the click; moving the selection is up to the caller.
Clicked mode_row(widgets::Kit& kit, std::uint8_t kind, std::string_view title, std::string_view subtitle,
                 bool selected) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // ImGui asserts on an invisible button of zero width and reads a negative width as a distance
  // from the right edge, so a squeezed panel still gets 1 point.
  const float w = std::max(1.0F, ImGui::GetContentRegionAvail().x);
  ImGui::PushID(std::string(title).c_str());
  const bool clicked = ImGui::InvisibleButton("mode_row", ImVec2(w, 44.0F));
  const bool hovered = ImGui::IsItemHovered();
  const ImGuiID id = ImGui::GetItemID();
  ImGui::PopID();
  const ImVec2 end(at.x + w, at.y + 44.0F);
  ImDrawList& p = *ImGui::GetWindowDrawList();
  // Selection outranks hover, so the chosen row keeps its colour under the pointer.
  const widgets::Rgba fill = selected ? palette::selected_row() : hovered ? palette::button() : palette::card();
  p.AddRectFilled(at, end, packed(fill), 10.0F);
  p.AddRect(at, end, packed(selected ? palette::accent() : palette::edge()), 10.0F, 1.0F);
  const float cy = at.y + 22.0F;
  const ImVec2 dot(at.x + 20.0F, cy);
  switch (mode_dot(kind)) {
    case ModeDot::Ring: p.AddCircle(dot, 5.5F, packed(palette::secondary_text()), 0, 1.5F); break;
    case ModeDot::Green: p.AddCircleFilled(dot, 6.0F, packed(palette::green())); break;
    case ModeDot::Amber: p.AddCircleFilled(dot, 6.0F, packed(palette::amber())); break;
    case ModeDot::Purple: p.AddCircleFilled(dot, 6.0F, packed(palette::purple())); break;
    case ModeDot::Red: p.AddCircleFilled(dot, 6.0F, packed(palette::red())); break;
  }
  widgets::draw_text(p, Family::Bold, 12.5F, at.x + 38.0F, at.y + 14.0F, Anchor::LeftCenter, palette::text(),
                     i18n::tr(title));
  widgets::draw_text(p, Family::Proportional, 10.5F, at.x + 38.0F, at.y + 30.0F, Anchor::LeftCenter,
                     palette::secondary_text(), i18n::tr(subtitle));
  if (selected) {
    // The tick is two strokes meeting at this low point: a short one down from the left and a
    // longer one up to the right, 15 points from the row's edge.
    const ImVec2 knee(end.x - 21.5F, cy + 3.5F);
    p.AddLine(ImVec2(end.x - 25.0F, cy), knee, packed(widgets::white), 2.0F);
    p.AddLine(knee, ImVec2(end.x - 15.0F, cy - 4.0F), packed(widgets::white), 2.0F);
  }
  // Mode rows answer to their English names whatever the interface language.
  widgets::announce(kit, id, davud_kit::ui::Role::RadioButton, std::string(title) + ": " + std::string(subtitle),
                    rect_of(at, end), {}, selected, selected);
  return {clicked, hovered};
}

// A switch drawn as a pill, its corner radius of 12 being half its height. It does not flip
// itself: the caller passes the state in and acts on the click.
Clicked chip(widgets::Kit& kit, std::string_view label, bool on, std::string_view hover) {
  const std::string_view shown = i18n::tr(label);
  const float w = widgets::text_size(Family::Bold, 11.5F, shown).first + 22.0F;
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::PushID(std::string(label).c_str());
  const bool clicked = ImGui::InvisibleButton("chip", ImVec2(w, 24.0F));
  const bool hovered = ImGui::IsItemHovered();
  const ImGuiID id = ImGui::GetItemID();
  ImGui::PopID();
  if (hovered) ImGui::SetTooltip("%s", std::string(i18n::tr(hover)).c_str());
  const ImVec2 end(at.x + w, at.y + 24.0F);
  ImDrawList& p = *ImGui::GetWindowDrawList();
  // A chip that is on looks the same with or without the pointer over it; hover shows only while
  // it is off, as does the outline below.
  const widgets::Rgba fill = on ? palette::accent() : hovered ? palette::button_hover() : palette::button();
  p.AddRectFilled(at, end, packed(fill), 12.0F);
  if (!on) p.AddRect(at, end, packed(palette::edge()), 12.0F, 1.0F);
  centred_text(p, Family::Bold, 11.5F, centre_of(at, end), on ? widgets::white : palette::secondary_text(), shown);
  widgets::announce(kit, id, davud_kit::ui::Role::CheckBox, shown, rect_of(at, end), {}, on, on);
  return {clicked, hovered};
}

void caption(std::string_view text) {
  ImGui::Dummy(ImVec2(0.0F, 2.0F));
  // Translation comes first, because the lookup needs the text as written; a capitalised key would
  // not be the same key.
  const std::string shown = upper(i18n::tr(text));
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImDrawList& p = *ImGui::GetWindowDrawList();
  // Letters drawn one by one, each 1.2 points further apart than the font sets them.
  float x = at.x;
  float height = 0.0F;
  for (std::size_t i = 0; i < shown.size();) {
    // Steps by whole code points, not bytes. An accented letter such as É takes two bytes in
    // UTF-8, and drawing them apart would show two broken characters.
    const std::size_t len = text_case::code_point(shown, i).second;
    const std::string_view letter(shown.data() + i, len);
    const auto [w, h] = widgets::draw_text(p, Family::Bold, 9.5F, x, at.y, Anchor::LeftTop, palette::secondary_text(),
                                           letter);
    // A letter 6 points wide puts the next one 7.2 further on.
    x += w + 1.2F;
    height = std::max(height, h);
    i += len;
  }
  // Painting into a draw list takes no layout space, so the size just covered is claimed here. An
  // empty caption still claims 9.5 points of height, which keeps the spacing below it even.
  ImGui::Dummy(ImVec2(std::max(0.0F, x - at.x), std::max(height, 9.5F)));
  ImGui::Dummy(ImVec2(0.0F, 1.0F));
}

}  // namespace davud_ui::panels::studio_windows
