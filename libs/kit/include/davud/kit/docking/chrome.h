#pragma once
// Small pieces of the floating surfaces' chrome shared by tabs, ghosts and
// windows.

#include <string_view>

#include "davud/kit/layout/rect.h"
#include "davud/kit/ui/kit.h"

namespace davud_kit::docking::chrome {

// A label on one line within `width`: unchanged when it fits within half a
// point, else cut with "…" at its end.
ui::Elided truncated(std::string_view text, float width, float font_size);

// `r` kept inside usable bounds: its size between 1 point and the bounds',
// its corner pushed inside; unusable bounds leave it as it is.
layout::Rect clamp(const layout::Rect& r, const layout::Rect& bounds);

}  // namespace davud_kit::docking::chrome
