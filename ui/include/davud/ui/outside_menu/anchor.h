#pragma once
// Widgets that open an outside menu: the toolkit's last drawn widget taken as
// an anchor, and the choice box whose click opens a list of choices beside it.

#include <string_view>

#include "davud/kit/ui/kit.h"

namespace davud_ui::outside_menu {

// The toolkit's last drawn widget as an anchor: its id, its rectangle, whether
// the pointer is over it, and `clicked` as the widget reported it.
davud_kit::ui::Response last_item(bool clicked);

// A framed box `width` wide showing the current choice and a down arrow,
// announced as a choice box named `name`; its response is the anchor of the
// list it opens. `id` tells the box from its neighbours.
davud_kit::ui::Response choice_box(davud_kit::ui::Context& kit, std::string_view id, std::string_view name,
                                   std::string_view shown, float width);

}  // namespace davud_ui::outside_menu
