/*
 * Draws a combo box's button row and prepares the menu that belongs to it. button_row derives the
 * button and list ids, sizes the button, handles the click that opens or closes the list, paints,
 * and returns the response with a Menu that is configured but not yet run. What must outlive the
 * frame, the drawn classes and whether a press found the list open, sits in the kit's memory under
 * those ids.
 */
#include "davud/kit/combo/combo_box.h"

#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>

namespace davud_kit::combo {

namespace {
// Written at the mouse press and consumed by the click that follows, which may come frames later.
struct PressedWhileOpen {
  bool open = false;
};
// The style classes a button was last drawn with, under its id.
struct DrawnClasses {
  StyleClasses classes;
};
ui::Color color(ImU32 c) {
  const ImVec4 v = ImGui::ColorConvertU32ToFloat4(c);
  return {static_cast<std::uint8_t>(v.x * 255), static_cast<std::uint8_t>(v.y * 255),
          static_cast<std::uint8_t>(v.z * 255), static_cast<std::uint8_t>(v.w * 255)};
}
}  // namespace

ComboBox ComboBox::with(ui::Id salt, std::optional<std::string> label) {
  ComboBox c;
  c.salt_ = salt;
  c.label_ = std::move(label);
  return c;
}

// The salt comes from the label alone, so two boxes with the same label at the same ImGui id scope
// share one button id, and with it one list and one set of stored values.
ComboBox ComboBox::from_label(const std::string& label) { return with(ui::derive(0, label), label); }

// Gives the classes of the last draw, even if the button has not been drawn since, and default
// ones for a button never drawn.
StyleClasses classes_of(ui::Context& kit, ui::Id button) {
  return kit.memory().get<DrawnClasses>(button).value_or(DrawnClasses{}).classes;
}

// Returns the button's width and the room left for its text. With a minimum of 100, text of 180,
// chrome of 30 and 150 available, Extend gives 210 and 180, while the other modes give 150 and
// 120. The minimum outranks the available space: with 60 available the button is still 100 wide.
ButtonSize button_size(TextWrap wrap, float min_width, float text_width, float available, float chrome) {
  const float least = std::isnan(min_width) ? 100.0F : min_width;
  const float wanted = text_width + chrome;
  float width = std::fmax(least, wanted);
  // Cut or wrapped text keeps the button within what the row has left.
  if (wrap != TextWrap::Extend && std::isfinite(available)) width = std::fmax(least, std::fmin(wanted, available));
  return {width, std::fmax(width - chrome, 0.0F)};
}

// A triangle pointing down, since y grows downwards; a 20 by 20 rect gets one 14 wide and 9 high.
void paint_default_icon(const ui::Painter& painter, const layout::Rect& rect, const ArrowVisuals& visuals) {
  const float w = rect.width() * 0.7F;
  const float h = rect.height() * 0.45F;
  const float cx = rect.center_x();
  const float cy = rect.center_y();
  painter.polygon({{cx - w / 2, cy - h / 2}, {cx + w / 2, cy - h / 2}, {cx, cy + h / 2}}, visuals.fg);
}

std::pair<ui::Response, Menu> ComboBox::button_row(ui::Context& kit, bool toggles) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  // Mixing in the top of ImGui's id stack keeps equal salts apart in different windows or id
  // scopes.
  const ui::Id button = ui::mix(window->IDStack.back(), salt_);
  const ui::Id list = popup_id(button);
  const bool open = popup_open(kit, list);
  const ImGuiStyle& style = ImGui::GetStyle();
  // The open class follows the list's state as the row begins.
  StyleClasses classes = classes_;
  classes.insert(std::string(combo_box_class));
  if (open) {
    classes.insert(std::string(combo_box_open_class));
  } else {
    // Needed when the caller's own classes already contain the open class.
    classes.erase(std::string(combo_box_open_class));
  }
  kit.memory().insert(button, DrawnClasses{std::move(classes)});

  const float font = ImGui::GetFontSize();
  const float icon = font;  // the arrow's square
  const TextWrap wrap = wrap_.value_or(TextWrap::Extend);
  const float text_w = ui::text_width(value_text_, font);
  const float chrome = style.ItemInnerSpacing.x + icon + style.FramePadding.x * 2;
  const ButtonSize size = button_size(wrap, min_width_.value_or(100.0F), text_w, ImGui::GetContentRegionAvail().x, chrome);
  const float width = size.width;
  std::string shown = value_text_;
  float text_height = font;
  if (wrap == TextWrap::Truncate) shown = ui::elide(value_text_, size.text_room, font).text;
  if (wrap == TextWrap::Wrap) {
    // Measured with the same wrap width that the drawing below uses, so the frame fits the wrapped
    // lines.
    text_height = std::fmax(ImGui::CalcTextSize(value_text_.c_str(), nullptr, false, size.text_room).y, font);
  }
  const float height = text_height + style.FramePadding.y * 2;
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const layout::Rect rect{at.x, at.y, at.x + width, at.y + height};
  // The padding is passed as the text baseline, so that a label on the same line sits level with
  // the button's text.
  ImGui::ItemSize(ImVec2(width, height), style.FramePadding.y);
  ui::Response response = ui::interact(kit, rect, button, ui::Sense::clicks());

  // A press while the list is open closes it: the toolkit closes an open
  // popup on any press outside it, and the release must not open it again.
  const ui::Id press_key = ui::derive(list, "davud-pressed-open");
  if (response.hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
    // Stored on each press, false included, so a value left by a press that never became a click
    // is overwritten.
    kit.memory().insert(press_key, PressedWhileOpen{shown_last_pass(kit, list)});
  }
  if (toggles && response.clicked) {
    // take clears the memory: the click that ends a closing press opens nothing, and the next one
    // opens the list again.
    const bool was_open = kit.memory().take<PressedWhileOpen>(press_key).value_or(PressedWhileOpen{}).open;
    if (open) {
      // The current depth of the popup stack is the level of a list opened from here, so popups
      // that contain the button stay open.
      ImGui::ClosePopupToLevel(GImGui->BeginPopupStack.Size, true);
    } else if (!was_open) {
      ImGui::OpenPopupEx(kit.imgui_id(list), ImGuiPopupFlags_None);
    }
  }
  // Asked again because the click may have just changed it; the frame colour and a custom arrow
  // painter use the new state in this same pass.
  const bool now_open = popup_open(kit, list);

  const ImU32 frame = ImGui::GetColorU32(now_open || response.held ? ImGuiCol_FrameBgActive
                                         : response.hovered        ? ImGuiCol_FrameBgHovered
                                                                   : ImGuiCol_FrameBg);
  const ui::Painter painter = ui::painter(font);
  painter.fill(rect, color(frame), style.FrameRounding);
  const ui::Color text = color(ImGui::GetColorU32(ImGuiCol_Text));
  painter.push_clip(rect);
  if (wrap == TextWrap::Wrap) {
    ImGui::GetWindowDrawList()->AddText(nullptr, 0.0F, ImVec2(rect.left + style.FramePadding.x, rect.top + style.FramePadding.y),
                                        ImGui::GetColorU32(ImGuiCol_Text), value_text_.c_str(), nullptr, size.text_room);
  } else {
    painter.text(rect.left + style.FramePadding.x, rect.top + style.FramePadding.y, shown, text);
  }
  painter.pop_clip();
  const layout::Rect arrow{rect.right - style.FramePadding.x - icon, rect.center_y() - icon / 2,
                           rect.right - style.FramePadding.x, rect.center_y() + icon / 2};
  const ArrowVisuals visuals{text, 0.0F};
  if (arrow_painter_) {
    (*arrow_painter_)(painter, arrow, visuals, now_open);
  } else {
    paint_default_icon(painter, arrow, visuals);
  }

  ui::Id label_id = 0;
  if (label_) {
    ImGui::SameLine(0.0F, style.ItemSpacing.x);
    label_id = ui::derive(button, "label");
    ImGui::TextUnformatted(label_->c_str());
    kit.access().announce({label_id, ui::Role::Label, *label_, {}, true, false, 0});
  }
  // Announces the full value even when the button shows a shortened one. A missing or empty label
  // gives a label id of 0.
  kit.access().announce({button, ui::Role::ComboBox, {}, value_text_, true, false,
                         label_ && !label_->empty() ? label_id : 0});

  Popup popup;
  // Must be the id that was opened above, or the menu would look for another popup.
  popup.id = list;
  popup.preferred = Alignment::below(false);
  Menu menu = Menu::with_popup(kit, std::move(popup), response);
  menu.close_behavior(close_.value_or(CloseBehavior::CloseOnClick));
  menu.style(list_style_);
  // Replaces the 200 that with_popup sets.
  if (list_height_) menu.max_height(*list_height_);
  return {response, std::move(menu)};
}

}  // namespace davud_kit::combo
