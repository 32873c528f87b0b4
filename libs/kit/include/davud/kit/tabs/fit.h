#pragma once
// How wide each tab of a header is drawn, and which tabs hide behind the
// overflow button when not even their least widths fit.

#include <cstddef>
#include <vector>

namespace davud_kit::tabs {

struct FittedTab {
  std::size_t index = 0;
  float width = 0.0F;
  friend bool operator==(const FittedTab&, const FittedTab&) = default;
};

struct TabFit {
  std::vector<FittedTab> tabs;      // shown, in increasing index order
  std::vector<std::size_t> hidden;  // not shown, in increasing index order
  float overflow = 0.0F;            // width of the overflow button, 0 when nothing hides
  friend bool operator==(const TabFit&, const TabFit&) = default;
};

// A finite width limited to 0..1,000,000; a value that is not finite is 0.
float extent(float width);

TabFit fit(const std::vector<float>& wanted, std::size_t keep, float available, float minimum, float overflow);

// The chosen tabs share `available`: the widest are cut to a common cap, never
// below `minimum` unless even the minimums do not fit.
std::vector<FittedTab> squeeze(const std::vector<float>& widths, const std::vector<std::size_t>& chosen,
                               float available, float minimum);

// The width a tab is given past its label: its padding.
inline constexpr float label_padding = 24.0F;
inline constexpr float overflow_button_width = 22.0F;

struct FitWithExtra {
  TabFit fit;
  float extra = 0.0F;  // width of the content's own area after the tabs
};

// Fits the tabs and the content's extra area after them; while tabs overflow
// the extra area keeps min(extra, minimum) when there is room.
FitWithExtra fit_with_extra(const std::vector<float>& wanted, std::size_t keep, float available, float extra,
                            float minimum);

}  // namespace davud_kit::tabs
