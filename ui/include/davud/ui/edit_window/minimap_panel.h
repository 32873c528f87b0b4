#pragma once
// The minimap's strip of the edit window: 64 points high directly below the
// toolbar while the minimap is switched on ("window.minimap"), nothing while
// it is off. Its cache lives in the edit window's id memory.

#include <cstdint>

#include "davud/ui/edit_window/host.h"

namespace davud_ui::edit_window {

// Draws the strip when the minimap is on; returns the height it took
// (the strip and the spacing after it), 0 when it is off.
float minimap_panel(const Host& host);

// The session's content end, walked once per document change and kept with
// the minimap's cache (the scroll bar's range reads it every frame).
std::int64_t cached_content_end(AppCore& core);

}  // namespace davud_ui::edit_window
