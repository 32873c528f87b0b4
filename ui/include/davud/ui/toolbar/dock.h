#pragma once
// Where the transport keys live: docked in the toolbar's transport box, or
// pulled out (a 2 s press on the box's bezel) into the loose strip that
// floats over the main window and docks back when dropped onto the bay.

#include <cstdint>
#include <optional>

#include "davud/kit/ui/kit.h"
#include "davud/ui/toolbar/strip.h"
#include "davud/ui/ui_state.h"

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::toolbar {

inline constexpr float kStripWidth = 276.0F;
inline constexpr float kStripHeight = 64.0F;

// The docked box's rectangle and the pass in which it was last drawn.
struct DockSlot {
  Rect rect;
  std::uint64_t pass = 0;
};
// The memory id of the dock-slot record; never 0.
davud_kit::ui::Id dock_slot_id();
// Whether a record is current: written in this pass or the one before.
bool slot_current(const std::optional<DockSlot>& slot, std::uint64_t pass_now);

// The long press on the docked box's bezel after `held` seconds with the
// pointer `moved` px from where it went down.
struct LongPress {
  bool undock = false;
  std::optional<float> bar;  // progress bar fill, 0..1, while one is drawn
  friend bool operator==(const LongPress&, const LongPress&) = default;
};
LongPress long_press(double held, float moved);

// The loose position moved by (dx, dy) and kept inside `content`; none stays none.
std::optional<FloatPair> carried(std::optional<FloatPair> position, const Rect& content, float dx, float dy);
// The default place of a strip not placed yet: centred, its top 150 px above the bottom.
FloatPair default_place(const Rect& content);
// Whether a drag that started `start` px from the bay docks at `distance` px.
bool docks(float distance, float start);
// Whether the bay's lights are lit with the strip `distance` px from its corner.
bool bay_lit(float distance);

// Moves the loose transport by (dx, dy) inside the window's content area.
void carry(AppCore& core, float dx, float dy);

// The toolbar's transport box (276 x 64 at `box`).
void transport_box(AppCore& core, davud_kit::ui::Context& kit, Toolbar& bar, const Rect& box);
// The floating strip; nothing while the transport is docked.
void loose_transport(AppCore& core, davud_kit::ui::Context& kit, Toolbar& bar);

}  // namespace davud_ui::toolbar
