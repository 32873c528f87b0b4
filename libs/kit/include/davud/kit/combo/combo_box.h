#pragma once
// The kit's drop-down choice: a framed button showing the current value with
// an arrow, optionally followed by a label, that opens a popup list below (or
// above) itself.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "davud/kit/combo/menu.h"

namespace davud_kit::combo {

struct ArrowVisuals {
  ui::Color fg;
  float expansion = 0.0F;
};

// The style classes every combo-box button carries, and the one it carries
// while its list is open.
inline constexpr std::string_view combo_box_class = "combo-box";
inline constexpr std::string_view combo_box_open_class = "combo-box-open";
using StyleClasses = std::set<std::string, std::less<>>;

using ArrowPainter = std::function<void(const ui::Painter&, const layout::Rect&, const ArrowVisuals&, bool open)>;

// How the value text fits the button: the button grows to the text, the
// text is cut with "…" at the room left in the row, or it wraps onto more
// lines there.
enum class TextWrap : std::uint8_t { Extend, Truncate, Wrap };

class ComboBox {
public:
  static ComboBox with(ui::Id salt, std::optional<std::string> label = std::nullopt);
  static ComboBox from_label(const std::string& label);

  ComboBox& value_text(std::string text) {
    value_text_ = std::move(text);
    return *this;
  }
  ComboBox& min_width(float w) {
    min_width_ = w;
    return *this;
  }
  ComboBox& list_height(float h) {
    list_height_ = h;
    return *this;
  }
  ComboBox& arrow_painter(ArrowPainter p) {
    arrow_painter_ = std::move(p);
    return *this;
  }
  ComboBox& close_behavior(CloseBehavior b) {
    close_ = b;
    return *this;
  }
  ComboBox& wrap(TextWrap w) {
    wrap_ = w;
    return *this;
  }
  ComboBox& list_style(StyleModifier s) {
    list_style_ = std::move(s);
    return *this;
  }
  // A style class of the caller's beside the combo box's own.
  ComboBox& add_class(std::string name) {
    classes_.insert(std::move(name));
    return *this;
  }
  const StyleClasses& classes() const { return classes_; }

  // Draws the button row and hands the list to `add_list`.
  template <class R>
  std::pair<ui::Response, R> show(ui::Context& kit, const std::function<R(Menu&)>& add_list) {
    auto [response, menu] = button_row(kit);
    R r = add_list(menu);
    return {response, std::move(r)};
  }
  std::pair<ui::Response, std::optional<bool>> show_ui(ui::Context& kit, const std::function<void()>& contents) {
    return show<std::optional<bool>>(kit, [&](Menu& m) { return m.show_ui(contents); });
  }
  // The same button, no list.
  ui::Response show_button(ui::Context& kit) { return button_row(kit, false).first; }

private:
  // `toggles`: a click opens or closes the list (not for a bare button).
  std::pair<ui::Response, Menu> button_row(ui::Context& kit, bool toggles = true);

  ui::Id salt_ = 0;
  std::optional<std::string> label_;
  std::string value_text_;
  std::optional<float> min_width_;
  std::optional<float> list_height_;
  std::optional<ArrowPainter> arrow_painter_;
  std::optional<CloseBehavior> close_;
  std::optional<TextWrap> wrap_;
  std::optional<StyleModifier> list_style_;
  StyleClasses classes_{std::string(combo_box_class)};
};

// The style classes the button with this id was drawn with in the frame
// that last showed it: the toolkit keeps no classes, so the kit does; empty
// for a button never shown.
StyleClasses classes_of(ui::Context& kit, ui::Id button);

// The button's width and height for a value text of `text_width` (and the
// wrapped height of that text) when `available` points are left in the row.
struct ButtonSize {
  float width = 0.0F;
  float text_room = 0.0F;  // where the text may go
};
ButtonSize button_size(TextWrap wrap, float min_width, float text_width, float available, float chrome);

// A downward triangle in the middle 70% x 45% of `rect`.
void paint_default_icon(const ui::Painter& painter, const layout::Rect& rect, const ArrowVisuals& visuals);

}  // namespace davud_kit::combo
