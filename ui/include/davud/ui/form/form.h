#pragma once
// The form rows that dialogs and settings pages are built from: cards,
// captions and rules, row texts, full-width action cards, sliders, switches,
// counters and segmented choices, and placing a widget at a rectangle. The
// kit keeps no state; values live with the callers.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "davud/ui/widgets/colours.h"
#include "davud/ui/widgets/region.h"

struct ImDrawList;

namespace davud_ui::form {

using widgets::Kit;
using widgets::Response;
using widgets::Rgba;
using Rect = davud_kit::layout::Rect;

Rgba face();
// Each channel times k, rounded; the alpha kept.
Rgba darken(Rgba c, float k);
// Each channel moved a fraction f toward white, rounded.
Rgba toward_white(Rgba c, float f);
// A disabled control's colour: every byte at 45 %.
Rgba faded(Rgba c);

inline float row_height(std::string_view detail) { return detail.empty() ? 32.0F : 44.0F; }
// Where a slider row's label column ends.
float label_column_end(float row_left, float row_width);
// A slider value from a pointer fraction, rounded to the decimals.
double slider_value(double min, double max, double fraction, int decimals);

struct Format {
  std::string unit;
  std::int32_t decimals = 0;
};

void card(Kit& kit, const std::function<void()>& content);
void caption(Kit& kit, std::string_view text);
void rule(Kit& kit);
void row_text(ImDrawList& painter, const Rect& row, std::string_view label, std::string_view detail, float right_x,
              bool enabled);
void place(Kit& kit, const Rect& rect, const std::function<void()>& add);
Response action(Kit& kit, std::string_view title, std::string_view detail, bool accent);
Response slider(Kit& kit, double& value, double min, double max, std::string_view label, std::string_view detail,
                std::string_view name, const Format& format);
Response switch_row(Kit& kit, bool& value, std::string_view label, std::string_view detail);
bool counter(Kit& kit, std::uint32_t& value, std::pair<std::uint32_t, std::uint32_t> range, std::string_view label,
             std::string_view detail, std::string_view name);

// The segmented control over labels; the picked index when the user picked
// an option that was not selected.
std::optional<std::size_t> choice_index(Kit& kit, std::optional<std::size_t> selected,
                                        std::span<const std::string_view> labels);

template <class T>
std::optional<T> choice(Kit& kit, const T& current, const std::vector<std::pair<T, std::string_view>>& options) {
  std::vector<std::string_view> labels;
  std::optional<std::size_t> selected;
  for (std::size_t i = 0; i < options.size(); ++i) {
    labels.push_back(options[i].second);
    if (!selected && options[i].first == current) selected = i;
  }
  const std::optional<std::size_t> picked = choice_index(kit, selected, labels);
  if (!picked) return std::nullopt;
  return options[*picked].first;
}

}  // namespace davud_ui::form
