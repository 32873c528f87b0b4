#pragma once
// The edit window's toolbar: one 64 px row of eight fixed boxes (edit mode,
// edit tools, re-time tools, transport, main counter, count-in/meter/tempo/
// click, grid and nudge, output meter), scrolling sideways when the window is
// narrower than the row. Drawn every frame from the model; it changes the
// document only through commands.
//
// Entry for the edit window: call `toolbar::show(core, kit, bar, sources)`
// inside the top panel, with a `Toolbar` kept by the caller between frames.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "davud/kit/ui/kit.h"
#include "davud/model/edit_state.h"
#include "davud/ui/meters/meter_feed.h"
#include "davud/ui/state/edit_layout.h"
#include "davud/ui/widgets/colours.h"

struct ImDrawList;

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::toolbar {

using Rect = davud_kit::layout::Rect;
using widgets::Rgba;

// What the toolbar needs from outside the document between frames.
struct Toolbar {
  // A transport command id run from the keyboard this frame: the matching
  // transport key takes it (and empties it) on the next frame it is drawn.
  std::optional<std::string> key_flash;
  // The hint shown under the Record key while recording was refused for want
  // of an armed track; none otherwise.
  std::optional<std::string> record_hint;
};

// ---- sizes ----
inline constexpr float kHeight = 64.0F;
inline constexpr std::array<float, 8> kBoxWidths{104.0F, 274.0F, 120.0F, 276.0F, 190.0F, 150.0F, 170.0F, 150.0F};
inline constexpr float kNaturalWidth = 1510.0F;  // lead 10, boxes 1434, seven gaps of 8, tail 10

// The row's gap and the elastic output meter box for an available width.
struct StripSizes {
  float gap = 8.0F;
  float meter_width = 150.0F;
  friend bool operator==(const StripSizes&, const StripSizes&) = default;
};
StripSizes strip_sizes(float available);

// ---- colours (dark and light pairs) ----
enum class Paint : std::uint8_t {
  Background,
  BottomLine,
  PanelFill,
  PanelEdge,
  DisplayBackground,
  DisplayText,
  Label,
  DimLabel,
  Accent,
  ToggleOffFace,
  ToggleOffText,
  AlarmRed,
  IdleBar,
  HoverOutline,
};
Rgba paint_of(Paint paint, bool light);
// The same in the theme now in force.
Rgba paint(Paint paint);

// ---- edit mode face ----
// "Ripple", "Free", "Place", "Grid", "Rel Grid".
std::string_view edit_mode_name(davud_model::session::EditMode mode);
// The snap dot shows in Ripple, Free and Place exactly when snapping is on.
bool snap_dot_shown(davud_model::session::EditMode mode, bool snap_to_grid);

// ---- what the boxes read ----
// The live play position while playback runs, else the start of the edit selection.
std::int64_t current_position(const AppCore& core);

// ---- drawing ----
// The panel look: corner radius 8 filled, then a 1 px edge inside it.
void panel_3d(ImDrawList& painter, const Rect& rect, Rgba fill);
// The display look: corner radius 6 in the display background.
void display_look(ImDrawList& painter, const Rect& rect);

// Opens the popup `id` below `anchor` when `open_now`, then begins it when it
// is open; true means the caller draws its body and calls ImGui::EndPopup().
bool popup_below(davud_kit::ui::Id id, const Rect& anchor, bool open_now);

// What the row shows of other features' state: the master meter the frame
// passes keep, and the edit window's timeline, whose edges Quick Zoom keeps.
struct Sources {
  MeterDisplay& master;
  const edit_window::layout::Rect& timeline;
};

// Draws the whole toolbar at the layout cursor of the current window, as
// wide as the space left in it.
void show(AppCore& core, davud_kit::ui::Context& kit, Toolbar& bar, const Sources& sources);

}  // namespace davud_ui::toolbar
