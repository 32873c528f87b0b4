#pragma once
// The strip's routing band: the input box over the output box, each opening
// the routing popup of its direction.

#include "davud/ui/mix_window/host.h"
#include "davud/ui/mix_window/strip.h"

namespace davud_ui::mix_window {

// Its bottom plus a gap: T + max(height, 52) + 4 while shown, else T.
float io_section(const Host& host, widgets::Kit& kit, const StripCtx& strip, float top, float height);

}  // namespace davud_ui::mix_window
