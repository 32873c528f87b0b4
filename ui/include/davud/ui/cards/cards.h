#pragma once
// The blocks every Settings page is built from: a framed card of rows, each
// row a label with an optional explanation on the left and one control at its
// right end; ready-made switch and choice rows that run a named command; the
// bare on/off switch; and the pill-shaped key button.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/kit/layout/rect.h"
#include "davud/kit/ui/kit.h"
#include "davud/ui/widgets/colours.h"

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::settings {

using Json = nlohmann::ordered_json;
using Kit = davud_kit::ui::Context;
using Rect = davud_kit::layout::Rect;
using Rgba = davud_ui::widgets::Rgba;

// The look's colours these pages use.
Rgba text_colour();
Rgba muted_colour();
Rgba accent_colour();

// Where a row's controls go: items are placed from the right edge leftwards,
// centred on the row's middle, 8 points apart.
struct RowControls {
  Rect row;
  float right = 0.0F;
  // Moves the layout cursor to an item of w x h and returns its rectangle.
  Rect place(float w, float h);
};

// One option of a choice row: its English label and the command's parameters.
using Option = std::pair<std::string, Json>;

class Card {
 public:
  explicit Card(Kit& kit) : kit_(kit) {}

  // One row; `control` draws the row's controls. Returns the row rectangle.
  Rect row_said(std::string_view name, std::string_view label, std::string_view explanation,
                const std::function<void(RowControls&)>& control);
  // A switch row: a click runs `command` with {"value": !on}.
  void switch_row(AppCore& core, std::string_view label, std::string_view explanation, bool on,
                  std::string_view command);
  // A choice row: picking an option other than `current` runs `command` with its parameters.
  void choice(AppCore& core, std::string_view label, std::string_view explanation, std::string_view current,
              std::string_view command, const std::vector<Option>& options);
  // A separator as between rows, taking a row number as a row would.
  void separator_only();
  int rows() const { return rows_; }
  Kit& kit() { return kit_; }

 private:
  void separator();
  Kit& kit_;
  int rows_ = 0;
};

// A card in the page's column under an optional heading.
void card(Kit& kit, std::string_view heading, const std::function<void(Card&)>& content);
// A heading as cards carry it (bold, size 10, muted).
void heading(std::string_view text);

// The bare switch (38 x 22) at the layout cursor.
davud_kit::ui::Response switch_widget(Kit& kit, bool on, std::string_view name);
// The pill button showing tr(text); `lit` in the accent colour.
davud_kit::ui::Response key(Kit& kit, std::string_view text, bool lit);

// ---- the rules behind the drawing ----
// 46 with an explanation, else 36.
float row_height(std::string_view explanation);
// The explanation to show: its translation, or nothing outside English when
// no translation exists.
std::string_view shown_explanation(std::string_view english);
// The switch track at on-fraction t: accent * t + g * (1 - t), alpha 255 t + g (1 - t).
Rgba switch_track(Rgba accent, float t, bool hovered);
// The key button's fill and text before and after dimming.
Rgba key_fill(Rgba accent, bool lit, bool hovered, bool enabled);
// The option whose label equals `current` exactly; none when no label does.
std::optional<std::size_t> current_option(const std::vector<Option>& options, std::string_view current);

}  // namespace davud_ui::settings
