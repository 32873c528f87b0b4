#pragma once
// The edit window as the program's main area: the fixed strips (toolbar,
// lower dock tabs, status line) around the docked edit workspace, and the
// timeline drawn in the workspace's canvas panel: rulers, column titles,
// one row per visible track, the overlay, the scroll bars and the empty
// space below the rows. The document is read from the engine's session and
// changed only by commands.

#include <optional>
#include <string>
#include <vector>

#include "davud/kit/ui/memory.h"
#include "davud/ui/docking/content.h"
#include "davud/ui/edit_window/host.h"
#include "davud/ui/state/edit_layout.h"

struct ImDrawList;

namespace davud_ui {
struct AppCore;
}

namespace davud_ui::edit_window {

inline constexpr float kToolbarHeight = 78.0F;
inline constexpr float kStatusHeight = 22.0F;
inline constexpr float kDockTabsHeight = 22.0F;
inline constexpr float kMinimapHeight = 64.0F;
// Less than this much room below the last row leaves no empty space to click.
inline constexpr float kEmptySpaceMin = 4.0F;

// The memory kept between frames under fixed ids (drags, blink, status line).
davud_kit::ui::Memory& id_memory(AppCore& core);

// The whole edit window for one frame, in the current window's remaining
// content region; `views` draw inside the dock area's panels.
void show(const Host& host, const docking::PanelViews& views);
// The body of the workspace's canvas panel: the timeline, scrolling as a
// page when the panel is smaller than the timeline's least size.
void main_area(const Host& host);
// The timeline drawn into `area` (screen points).
void main_area_content(const Host& host, const layout::Rect& area);

// Where the empty space below the rows begins (the next row's top, never
// above the timeline), and whether there is enough of it to click.
float empty_space_top(const layout::EditLayout& layout);
bool has_empty_space(const layout::EditLayout& layout);

// The rulers' heights without the band's padding.
float ruler_rows_height(const std::vector<std::string>& shown);

}  // namespace davud_ui::edit_window

namespace davud_ui::edit_window::rulers {

// Whether the edit cursor was last placed from a ruler (it then spans all rows).
bool ruler_cursor(AppCore& core);
void set_ruler_cursor(AppCore& core, bool value);

// Draws the ruler rows of the top strip and handles the pointer on them;
// returns the tempo ruler's name cell when that row is shown.
std::optional<layout::Rect> draw_rulers(AppCore& core, ImDrawList& painter, const layout::Rect& strip,
                                        const layout::Rect& timeline, const std::vector<std::string>& shown);

}  // namespace davud_ui::edit_window::rulers
