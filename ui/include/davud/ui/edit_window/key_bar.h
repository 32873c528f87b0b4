#pragma once
// The loose-fader key at a row's left edge: a miniature fader whose cap is
// raised and in the accent colour while the track's loose fader is open. A
// click asks for the loose fader with `window.track_fader`.

#include "davud/ui/edit_window/host.h"
#include "davud/ui/state/edit_layout.h"
#include "davud/ui/widgets/colours.h"

namespace davud_model::track {
struct Track;
}
namespace davud_ui::edit_window::header {

struct KeyBarShape {
  float slot_half = 0.0F;  // the slot runs this far above and below the centre
  layout::Rect cap;
  widgets::Rgba base;      // the cap's colour; the slot's is 0.55 of it
};
// The key's fader for a rectangle, open or closed, hovered or not, in the theme in force.
KeyBarShape key_bar_shape(const layout::Rect& rect, bool open, bool hovered);

void key_bar(const Host& host, const davud_model::track::Track& track, const layout::Rect& rect);

}  // namespace davud_ui::edit_window::header
