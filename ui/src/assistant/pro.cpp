// The assistant page's kit, drawn with the toolkit's draw list.

#include "davud/ui/assistant/pro.h"

#include <algorithm>
#include <string>

#include <imgui.h>

#include "davud/ui/i18n/translate.h"
#include "davud/ui/text_case.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::pro {

namespace {

using widgets::Anchor;
using widgets::Family;

ImVec2 at(float x, float y) { return ImVec2(x, y); }

// Capitals of every letter, in the interface's own languages too.
std::string upper(std::string_view text) {
  // Built on the first call and reused, since this runs for each group title on every frame.
  static const text_case::UpperCase capitals;
  return capitals(text);
}

// A strip as wide as the space left and `height` high, taken at the cursor.
Rect strip(Kit& kit, float height, std::string_view salt) {
  // At least 1 point wide, so a full or very narrow line still yields a usable rectangle.
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0F);
  return widgets::allocate(kit, width, height, widgets::region_id(salt), widgets::Sense::none()).rect;
}

}  // namespace

// The colours are filled in by position, so their order must follow Palette's members; swapping
// two lines recolours the whole page without a compile error.
Palette palette() {
  using widgets::themed;
  return {themed({0x18, 0x19, 0x1c, 255}, {0xe4, 0xe7, 0xee, 255}),
          themed({0x44, 0x46, 0x4c, 255}, {0x8a, 0x90, 0x9e, 255}),
          themed({0x64, 0x67, 0x6d, 255}, {0x09, 0x0a, 0x0c, 255}),
          themed({0xec, 0xec, 0xec, 255}, {0x34, 0x34, 0x34, 255}),
          themed({0xf4, 0xf4, 0xf4, 255}, {0x3e, 0x3e, 0x3e, 255}),
          themed({0xde, 0xde, 0xde, 255}, {0x2c, 0x2c, 0x2c, 255}),
          themed({0x40, 0x40, 0x40, 255}, {0xce, 0xce, 0xce, 255}),
          themed({0xf8, 0xf8, 0xf8, 255}, {0x12, 0x12, 0x12, 255}),
          themed({0xb4, 0xb4, 0xb4, 255}, {0x4e, 0x4e, 0x4e, 255})};
}

// Turns a key's kind and pointer state into colours. ToggleOn is tested first, so a lit key does
// not change when hovered or pressed. Pressed comes before hovered because a held key is normally
// hovered too.
KeyLook key_look(KeyKind kind, bool enabled, bool hovered, bool pressed) {
  const Palette p = palette();
  KeyLook look{p.face, p.edge, p.text, kind == KeyKind::Primary};
  if (kind == KeyKind::ToggleOn) {
    look.face = p.face_lit;
    look.text = p.lit_text;
  } else if (enabled && pressed) {
    look.face = p.face_pressed;
  } else if (enabled && hovered) {
    look.face = p.face_hovered;
  }
  // A primary key stands out through its bold text and, while enabled, an edge in the dim text
  // colour.
  if (kind == KeyKind::Primary && enabled) look.edge = p.dim;
  // Fading comes last so that it also covers the colours chosen above.
  const float opacity = enabled ? 1.0F : 0.4F;
  look.face = widgets::times(look.face, opacity);
  look.edge = widgets::times(look.edge, opacity);
  look.text = widgets::times(look.text, opacity);
  return look;
}

// A width of zero or less means "fit the text": the measured text plus 11 points on each side, so
// a text 40 wide gives 62. The text must be the translated one, in the size that key draws.
float key_width(float width, std::string_view translated_text) {
  if (width > 0.0F) return width;
  return widgets::text_size(widgets::Family::Proportional, 11.0F, translated_text).first + 22.0F;
}

// Leaves room for the 96-point key and a 10-point gap, so 300 available gives 194 for the text. It
// never goes below 80.
float action_text_width(float available) { return std::max(available - 96.0F - 10.0F, 80.0F); }

void group(Kit& kit, std::string_view title, const std::function<void(const Rect&)>& header,
           const std::function<void()>& body) {
  ImGui::Dummy(ImVec2(0.0F, 10.0F));
  // The salt uses the untranslated title, so the id survives a change of language.
  const Rect s = strip(kit, 18.0F, std::string("pro_group:") + std::string(title));
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const Palette p = palette();
  widgets::draw_text(painter, Family::Bold, 9.5F, s.left, s.center_y(), Anchor::LeftCenter, p.dim,
                     upper(i18n::tr(title)));
  painter.AddLine(at(s.left, s.bottom - 0.5F), at(s.right, s.bottom - 0.5F), widgets::packed(p.line), 1.0F);
  // The header callback is optional. It gets the right half of the strip, ending 2 points above
  // the bottom so that the line stays clear.
  if (header) header(Rect{s.center_x(), s.top, s.right, s.bottom - 2.0F});
  // The toolkit adds its own item spacing around this gap, so one spacing is subtracted from the 6
  // points.
  ImGui::Dummy(ImVec2(0.0F, 6.0F - ImGui::GetStyle().ItemSpacing.y));
  ImGui::BeginGroup();
  // Toolkit ids made in the body are scoped under the title, so equal ids in two groups do not
  // clash. Both ends are passed because a string_view need not be null-terminated.
  ImGui::PushID(title.data(), title.data() + title.size());
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6.0F, 5.0F));
  // Stretches the group to the full width even when the body's items are narrower.
  ImGui::Dummy(ImVec2(std::max(ImGui::GetContentRegionAvail().x, 1.0F), 0.0F));
  body();
  // Style, id and group are closed in the reverse order of opening; a body that pushes something
  // has to pop it itself before returning.
  ImGui::PopStyleVar();
  ImGui::PopID();
  ImGui::EndGroup();
  ImGui::Dummy(ImVec2(0.0F, 2.0F));
}

// The 96-point label column is reserved even for an empty label, so content lines up across rows.
// SameLine then puts the content to its right.
void row(Kit& kit, std::string_view label, const std::function<void()>& content) {
  const Rect column =
      widgets::allocate(kit, 96.0F, 22.0F, widgets::region_id(std::string("pro_row:") + std::string(label)),
                        widgets::Sense::none())
          .rect;
  if (!label.empty()) {
    widgets::draw_text(*ImGui::GetWindowDrawList(), Family::Proportional, 11.0F, column.left, column.center_y(),
                       Anchor::LeftCenter, palette().dim, i18n::tr(label));
  }
  ImGui::SameLine();
  content();
}

Response key(Kit& kit, float width, std::string_view text, KeyKind kind) {
  const std::string shown(i18n::tr(text));
  const float w = key_width(width, shown);
  // The id comes from the untranslated text, so keys within one region need different texts.
  const widgets::Id id = widgets::region_id(std::string("pro_key:") + std::string(text));
  // Space is taken before painting because the look depends on the hovered and held flags of this
  // response.
  Response r = widgets::allocate(kit, w, 22.0F, id, widgets::Sense::clicks());
  const bool enabled = widgets::region_enabled();
  const KeyLook look = key_look(kind, enabled, r.hovered, r.held);
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const Rect& box = r.rect;
  painter.AddRectFilled(at(box.left, box.top), at(box.right, box.bottom), widgets::packed(look.face), 3.0F);
  // The half-point inset puts the one-point edge on pixel centres, which keeps it sharp.
  painter.AddRect(at(box.left + 0.5F, box.top + 0.5F), at(box.right - 0.5F, box.bottom - 0.5F),
                  widgets::packed(look.edge), 3.0F, 1.0F);
  // With a fixed width the text can be wider than the key; the clip keeps it off the edge.
  painter.PushClipRect(at(box.left + 2.0F, box.top + 2.0F), at(box.right - 2.0F, box.bottom - 2.0F), true);
  widgets::draw_text(painter, look.bold ? Family::Bold : Family::Proportional, 11.0F, box.center_x(), box.center_y(),
                     Anchor::Center, look.text, shown);
  painter.PopClipRect();
  // All three toggle kinds are announced as check boxes, but only ToggleOn is reported as on.
  const bool checkbox = kind == KeyKind::ToggleOff || kind == KeyKind::ToggleOn || kind == KeyKind::Toggle;
  widgets::announce(kit, id, checkbox ? davud_kit::ui::Role::CheckBox : davud_kit::ui::Role::Button, shown, box, {},
                    kind == KeyKind::ToggleOn, kind == KeyKind::ToggleOn);
  // Callers can act on clicked without testing the enabled state themselves.
  if (!enabled) r.clicked = false;
  return r;
}

void hint(Kit& /*kit*/, std::string_view text) {
  ImGui::PushFont(widgets::font_of(widgets::Family::Proportional), 10.5F);
  ImGui::PushStyleColor(ImGuiCol_Text, widgets::packed(palette().dim));
  // Passing the text through "%s" keeps a percent sign in a translation from being read as a
  // format.
  ImGui::TextWrapped("%s", std::string(i18n::tr(text)).c_str());
  ImGui::PopStyleColor();
  ImGui::PopFont();
}

// Title and description on the left, a 96-point key on the right; the result is the key's click.
// The text part senses nothing.
bool action(Kit& kit, std::string_view title, std::string_view description, std::string_view key_text, KeyKind kind) {
  const float available = ImGui::GetContentRegionAvail().x;
  const float w = action_text_width(available);
  const Rect block = widgets::allocate(kit, w, 34.0F,
                                       widgets::region_id(std::string("pro_action:") + std::string(title)),
                                       widgets::Sense::none())
                         .rect;
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const Palette p = palette();
  const bool enabled = widgets::region_enabled();
  // The texts are faded by hand with the style's disabled alpha, while the key fades itself in
  // key_look.
  const float opacity = enabled ? 1.0F : ImGui::GetStyle().DisabledAlpha;
  painter.PushClipRect(at(block.left, block.top), at(block.right, block.bottom), true);
  const float title_h = widgets::text_size(Family::Bold, 11.5F, i18n::tr(title)).second;
  widgets::draw_text(painter, Family::Bold, 11.5F, block.left, block.top, Anchor::LeftTop, widgets::times(p.text, opacity),
                     i18n::tr(title));
  const std::string detail(i18n::tr(description));
  // Cut at the end with an ellipsis; the whole text is the key's tooltip.
  const std::string shown = widgets::fitted_text(Family::Proportional, 10.5F, detail, w);
  widgets::draw_text(painter, Family::Proportional, 10.5F, block.left, block.top + title_h + 1.0F, Anchor::LeftTop,
                     widgets::times(p.dim, opacity), shown);
  painter.PopClipRect();
  ImGui::SameLine();
  const float key_x = block.left + available - 96.0F;
  // The key is 22 high in a block of 34, so starting 6 points down centres it.
  ImGui::SetCursorScreenPos(ImVec2(key_x, block.top + 6.0F));
  const Response pressed = key(kit, 96.0F, key_text, kind);
  widgets::tooltip(pressed, detail);
  // The key ended above the block's bottom, so the cursor is set explicitly to the line below the
  // block. The empty Dummy then submits an item there, which Dear ImGui needs for the moved cursor
  // to count towards the window's extent.
  ImGui::SetCursorScreenPos(ImVec2(block.left, block.bottom + ImGui::GetStyle().ItemSpacing.y));
  ImGui::Dummy(ImVec2(0.0F, 0.0F));
  return pressed.clicked;
}

void divider(Kit& kit) {
  ImGui::Dummy(ImVec2(0.0F, 2.0F));
  const Rect s = strip(kit, 1.0F, "pro_divider");
  ImGui::GetWindowDrawList()->AddLine(at(s.left, s.center_y()), at(s.right, s.center_y()),
                                      widgets::packed(palette().line), 1.0F);
  ImGui::Dummy(ImVec2(0.0F, 2.0F));
}

}  // namespace davud_ui::pro
