#pragma once
// The kit's small controls: labelled and record toggles, icon buttons, the
// selector box, the checkbox with press-and-sweep over neighbours, the clip
// light's click area, rename in place and accessible names for text fields.

#include <optional>
#include <string>
#include <string_view>

#include "davud/ui/widgets/painted.h"
#include "davud/ui/widgets/region.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::icons {
struct Painted;
}

namespace davud_ui::widgets {

// The label colour of a toggle that is on in colour c: white on a dark
// face, ink on a bright one.
Rgba toggle_label_colour(Rgba on_colour);
float toggle_label_size(float height);
float selector_text_size(float height);

Response text_toggle(Kit& kit, float w, float h, std::string_view label, bool on, Rgba on_colour,
                     std::string_view tip);
Response rec_toggle(Kit& kit, float w, float h, bool on, std::string_view tip);
Response icon_button(Kit& kit, float w, float h, std::string_view icon, bool on, std::string_view tip);
// The icon of the widget `id`, kept between frames so that it is copied
// rather than painted again while it stays the same (see icons::Painted).
icons::Painted& kept_icon(Kit& kit, Id id);

struct SelectorNames {
  std::string_view label;  // accessible label
  std::string_view value;  // accessible value
  std::string_view hover;  // hover text, shown as given
};
Response selector_box_named(Kit& kit, float w, float h, std::string_view text, Rgba colour,
                            const SelectorNames& names);

Response checkbox(Kit& kit, bool& value, std::string_view label);
bool drag_toggle(Kit& kit, const Response& response, bool& value);
bool clip_light_clicked(Kit& kit, const Rect& light, bool lit);

struct InlineName {
  enum class State : std::uint8_t { Closed, Open };
  State state = State::Closed;
  std::optional<std::string> name;  // set on the frame a name was committed
};
InlineName inline_name(Kit& kit, const Rect& rect, Id id, const std::optional<std::string>& start, Family family,
                       float font_size, std::string_view accessible_name);

// Gives the text field of `response` an accessible name.
const Response& named_text_field(Kit& kit, const Response& response, std::string_view name);

}  // namespace davud_ui::widgets
