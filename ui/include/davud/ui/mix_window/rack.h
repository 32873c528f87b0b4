#pragma once
// The rack: the upper part of every strip, above the faders divider. With a
// common height (`mix_faders_h`) all strips' faders line up; a taller rack
// is clipped and scrolls, a shorter one is stretched by at most half. The
// bookkeeping runs one frame behind through the kit's per-id memory.

#include <optional>

#include "davud/model/ids.h"
#include "davud/ui/widgets/region.h"

namespace davud_ui::mix_window {

struct Rack {
  bool active = false;         // a common rack height is in force
  float divider = 0.0F;        // y of the faders divider while active
  std::optional<float> floor;  // the tallest natural rack of the previous frame
  float scroll = 0.0F;         // the racks' vertical scroll
  bool lit = false;            // some divider was hovered or dragged last frame

  // The natural rack height stored for a strip.
  std::optional<float> stretch_of(widgets::Kit& kit, davud_model::TrackId track) const;
};

widgets::Id rack_floor_id();
widgets::Id rack_reach_id();
widgets::Id rack_height_id(davud_model::TrackId track);
widgets::Id rack_scroll_id();
widgets::Id divider_lit_id();

// The strips' top and bottom: bottom = top + max(available, 560).
float strip_bottom(float top, float available_height);
// Where the divider lies for a fader zone of `faders_h`: the rack keeps 8
// points, the fader zone 330.
float divider_at(float top, float bottom, float faders_h);
// The divider's new y while dragged to `wanted`: at most a quarter beyond
// the tallest content, within the two margins.
float divider_dragged(float wanted, float top, float bottom, std::optional<float> floor);

// What the rack means for one strip with its stored natural height.
struct StripRack {
  bool clipped = false;
  float scroll = 0.0F;   // the strip's own vertical scroll
  float stretch = 0.0F;  // every rack section grows by 1 + stretch
};
StripRack strip_rack(const Rack& rack, float top, std::optional<float> natural);
// The natural height a strip's rack measured this frame (its unscrolled end).
float natural_height(float top, float end, float stretch);

// The frame's rack: the preference, the previous frame's memory, the wheel
// over the rack area and the middle-button hand's vertical movement.
struct RackInput {
  float top = 0.0F;
  float available_height = 0.0F;
  std::optional<float> faders_h;
  float wheel_dy = 0.0F;  // points, already only when the pointer is over the rack area
  float hand_dy = 0.0F;
};
Rack rack_now(widgets::Kit& kit, const RackInput& input);
// After a strip's rack: stores its natural height, raises the floor and,
// when clipped, the reach.
void rack_cut(widgets::Kit& kit, davud_model::TrackId track, const Rack& rack, float top, float end,
              const StripRack& strip);

}  // namespace davud_ui::mix_window
