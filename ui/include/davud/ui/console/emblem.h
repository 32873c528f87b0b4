#pragma once
// The maker's emblem on the console faces.

#include <utility>

#include "davud/kit/ui/kit.h"
#include "davud/ui/widgets/colours.h"

struct ImDrawList;

namespace davud_ui::brand {

// Paints the emblem centred on `centre`, `height` high, as wide as its
// picture's ratio gives, tinted; nothing when the picture cannot be decoded.
void brask_emblem(davud_kit::ui::Context& kit, ImDrawList& painter, std::pair<float, float> centre, float height,
                  widgets::Rgba tint);

}  // namespace davud_ui::brand
