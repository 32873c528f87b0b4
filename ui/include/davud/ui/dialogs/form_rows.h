#pragma once
// The rows of the project and export dialog cards: a label (with its
// explanation) at the left and the row's control at its right end, the
// segmented choice and the named text field built on it, and the muted
// colour of the values the rows only show.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "davud/ui/form/form.h"

namespace davud_ui::dialogs::form_rows {

using Kit = form::Kit;

// A card whose rows follow each other without spacing.
void card(Kit& kit, const std::function<void()>& content);

// One row, 36 points high without an explanation and 44 with one; the
// control is drawn with the cursor at its top-left corner.
void control_row(Kit& kit, std::string_view label, std::string_view detail, float control_width, float control_height,
                 const std::function<void()>& control);

// The width of the segmented control over these labels.
float choice_width(std::span<const std::string_view> labels);
// A row holding a segmented choice; the option picked this frame, if any.
std::optional<std::size_t> choice_row(Kit& kit, std::string_view label, std::string_view detail,
                                      std::optional<std::size_t> selected, std::span<const std::string_view> labels);

template <class T>
std::optional<T> choice_row(Kit& kit, std::string_view label, std::string_view detail, const T& current,
                            const std::vector<std::pair<T, std::string_view>>& options) {
  std::vector<std::string_view> labels;
  std::optional<std::size_t> selected;
  for (std::size_t i = 0; i < options.size(); ++i) {
    labels.push_back(options[i].second);
    if (!selected && options[i].first == current) selected = i;
  }
  const auto picked = choice_row(kit, label, detail, selected, labels);
  if (!picked) return std::nullopt;
  return options[*picked].first;
}

// A one-line text field `width` wide with an accessible name; true when edited.
bool text_field(Kit& kit, std::string& text, float width, std::string_view name);
// A row holding such a field.
bool text_row(Kit& kit, std::string_view label, std::string& text, float width, std::string_view name);

// The muted colour (68, 70, 76 light; 138, 144, 158 dark), packed for the toolkit.
std::uint32_t muted();

}  // namespace davud_ui::dialogs::form_rows
