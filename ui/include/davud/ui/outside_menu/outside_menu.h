#pragma once
// A popup list drawn in an OS window of its own, so that it can reach beyond
// the small window whose widget (the anchor) opened it. The anchor offers the
// menu every frame, a click on it opens the menu, the application draws the
// open menu once per frame, and a pick goes back to the anchor on its next
// frame. At most one outside menu is open in the whole program; all of its
// state lives in the toolkit's per-id memory.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/kit/layout/rect.h"
#include "davud/kit/ui/kit.h"

namespace davud_ui::outside_menu {

using Kit = davud_kit::ui::Context;
using Rect = davud_kit::layout::Rect;
using Point = std::array<float, 2>;

struct Item {
  std::optional<std::string> label;  // none: a separator line
  bool enabled = true;
  bool checked = false;
  bool operator==(const Item&) const = default;
};

enum class Placement : std::uint8_t { Below, Beside };

// The one open menu.
struct Open {
  std::vector<Item> items;
  davud_kit::ui::Id anchor = 0;
  Rect anchor_rect{};    // where the anchor lay when it opened the menu
  Point corner{};        // the popup's top-left corner, screen coordinates
  float anchor_top = 0.0F;
  std::optional<Rect> window;  // the anchor's window on screen, when known
  float min_width = 0.0F;
  Placement placement = Placement::Below;
  bool had_focus = false;
};

// A picked row, kept under the anchor's id until the anchor takes it.
struct Pick {
  std::size_t index = 0;
};

// Where the open menu's rows lay in the last pass, screen coordinates.
struct Drawn {
  std::vector<Rect> rows;
};

struct Picked {
  bool picked = false;
  std::optional<std::size_t> index;
  bool operator==(const Picked&) const = default;
};

inline constexpr float kRowHeight = 24.0F;
inline constexpr float kSeparatorHeight = 9.0F;
inline constexpr float kMaxRowsHeight = 620.0F;
inline constexpr float kInset = 4.0F;
inline constexpr std::string_view kWindowKey = "outside-menu";

davud_kit::ui::Id open_id();
davud_kit::ui::Id pick_id();
davud_kit::ui::Id seen_id();
// A one-frame mark: an anchor asked for the next frame to be drawn.
davud_kit::ui::Id repaint_id();
davud_kit::ui::Id drawn_id();

// Whether row `index` can be picked: an enabled item, not a separator.
bool picked_row(const std::vector<Item>& items, std::size_t index);

// The height of the rows: 24 per item, 9 per separator.
float rows_height(const std::vector<Item>& items);
// Where the popup's corner lies when it opens below or beside `anchor`.
Point below_corner(const Rect& anchor);
Point beside_corner(const Rect& anchor, const std::vector<Item>& items);
// The popup's inner size: at least 96 wide, rows up to 620 high plus the inset.
Point popup_size(const Open& open);
// The popup's corner after keeping it within the anchor's and the main window's vertical bounds.
Point placed_corner(const Open& open, float height, const std::optional<Rect>& main_window);

// What `show` reads of the frame before it draws the popup.
struct FrameInput {
  std::optional<std::uint64_t> seen;  // the pass in which the anchor last offered the menu
  std::uint64_t pass = 0;
  bool escape = false;           // Escape pressed in the main window
  bool pressed_in_main = false;  // a pointer button pressed in the main window
  Point pointer{};
};
// Whether the open menu closes before it is drawn: its anchor was not offered
// in the previous pass, Escape, or a press in the main window off the anchor.
bool closes_before_drawing(const Open& open, const FrameInput& input);

// Called by the anchor every frame: the row picked since the last call.
Picked offer(Kit& kit, const davud_kit::ui::Response& anchor, std::vector<Item> items, float min_width, bool below);
// A menu below its anchor.
Picked menu(Kit& kit, const davud_kit::ui::Response& anchor, std::vector<Item> items, float min_width);
// A choice list beside its anchor: labels shown as they are, `selected` checked.
Picked field_as_written(Kit& kit, const davud_kit::ui::Response& anchor, const std::vector<std::string>& labels,
                        std::optional<std::size_t> selected);
// The same with each label translated first.
Picked field(Kit& kit, const davud_kit::ui::Response& anchor, const std::vector<std::string>& labels,
             std::optional<std::size_t> selected);
// Draws the open menu, if any; once per frame, after the windows that may offer
// menus. True when the next frame must be drawn even without input (the menu
// opened or closed, or a pick waits for its anchor).
bool show(Kit& kit);
// Closes the open menu (nothing is picked).
void close(Kit& kit);

// What programs that drive the window learn of the open menu: null when none
// is open; else {"anchor": [left, top, right, bottom], "placement": "below" |
// "beside", "rows": [{"label", "enabled", "checked", "rect"}]} with
// rectangles in points from `origin` (the main window's corner), a null label
// for a separator and a null rect for a row not drawn yet.
nlohmann::ordered_json report(Kit& kit, const Point& origin);

}  // namespace davud_ui::outside_menu
