/*
 * Works out where the line between the mixer's racks and faders lies, and how each strip's rack
 * scrolls or stretches to meet it. Within a frame, rack_now must run before the rack_cut calls: it
 * takes the floor and reach they gathered last time out of the kit's memory, and they gather new
 * ones. The scroll and the strips' heights stay in that memory between frames.
 */
#include "davud/ui/mix_window/rack.h"

#include <algorithm>
#include <cmath>

namespace davud_ui::mix_window {

namespace {

namespace ui = davud_kit::ui;

constexpr float kRackMargin = 8.0F;
constexpr float kFaderZone = 330.0F;
constexpr float kMinHeight = 560.0F;
constexpr float kHysteresis = 0.05F;

}  // namespace

widgets::Id rack_floor_id() { return davud_kit::ui::derive(0, "mix-rack-floor"); }
widgets::Id rack_reach_id() { return davud_kit::ui::derive(0, "mix-rack-reach"); }
widgets::Id rack_height_id(davud_model::TrackId track) {
  return davud_kit::ui::derive(0, "mix-rack-height", track.value);
}
widgets::Id rack_scroll_id() { return davud_kit::ui::derive(0, "mix-rack-scroll"); }
widgets::Id divider_lit_id() { return davud_kit::ui::derive(0, "mix-faders-divider-lit"); }

// Returns the unstretched height rack_cut stored for the track, or nullopt before its first cut.
std::optional<float> Rack::stretch_of(widgets::Kit& kit, davud_model::TrackId track) const {
  return kit.memory().get<float>(rack_height_id(track));
}

float strip_bottom(float top, float available_height) {
  return top + std::max(available_height, kMinHeight);
}

float divider_at(float top, float bottom, float faders_h) {
  const float low = top + kRackMargin;
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
  // not allow.
  return std::clamp(bottom - faders_h, low, std::max(bottom - kFaderZone, low));
}

float divider_dragged(float wanted, float top, float bottom, std::optional<float> floor) {
  float y = wanted;
  // Limits the drag to a quarter more than the tallest rack's content: a floor of 208 allows 208 +
  // 50 = 258 below top.
  if (floor) y = std::min(y, top + *floor + 0.25F * (*floor - kRackMargin));
  const float low = top + kRackMargin;
  return std::clamp(y, low, std::max(bottom - kFaderZone, low));
}

StripRack strip_rack(const Rack& rack, float top, std::optional<float> natural) {
  StripRack out;
  if (!rack.active) return out;
  // A rack not yet measured counts as clipped, so it is not stretched.
  out.clipped = !natural || top + *natural > rack.divider;
  const float h = natural.value_or(0.0F);
  if (top + h > rack.divider) out.scroll = std::min(rack.scroll, std::max(0.0F, top + h - rack.divider));
  if (!out.clipped && natural && top + h < rack.divider && h - kRackMargin > 1.0F) {
    // Spare room is shared in proportion: natural 208 and divider 300 at top 0 give 92 / 200 =
    // 0.46.
    out.stretch = std::min((rack.divider - (top + h)) / (h - kRackMargin), 0.5F);
  }
  return out;
}

// Undoes the stretch: an end of 300 at 0.46 gives 292 / 1.46 + 8 = 208.
float natural_height(float top, float end, float stretch) {
  const float first = top + kRackMargin;
  return (end - first) / (1.0F + stretch) + first - top;
}

Rack rack_now(widgets::Kit& kit, const RackInput& input) {
  auto& memory = kit.memory();
  Rack rack;
  const float bottom = strip_bottom(input.top, input.available_height);
  rack.active = input.faders_h && std::isfinite(*input.faders_h) && *input.faders_h > 0.0F;
  if (rack.active) rack.divider = divider_at(input.top, bottom, *input.faders_h);
  const auto reach = memory.take<float>(rack_reach_id());
  rack.lit = memory.take<bool>(divider_lit_id()).value_or(false);
  rack.floor = memory.take<float>(rack_floor_id());
  float scroll = memory.get<float>(rack_scroll_id()).value_or(0.0F);
  if (rack.active) {
    if (reach && *reach > 0.0F) scroll -= input.wheel_dy + input.hand_dy;
    // Without a reported reach, the scroll has no upper limit and keeps its value.
    const float limit = reach ? std::max(*reach, 0.0F) : INFINITY;
    scroll = std::clamp(scroll, 0.0F, limit);
  } else {
    scroll = 0.0F;
  }
  memory.insert(rack_scroll_id(), scroll);
  rack.scroll = scroll;
  return rack;
}

void rack_cut(widgets::Kit& kit, davud_model::TrackId track, const Rack& rack, float top, float end,
              const StripRack& strip) {
  auto& memory = kit.memory();
  const float n = natural_height(top, end, strip.stretch);
  const auto stored = memory.get<float>(rack_height_id(track));
  float height = n;
  // Keeping the old height for tiny differences stops rounding from making the stretch waver
  // between frames.
  if (stored && std::abs(*stored - n) <= kHysteresis) height = *stored;
  if (!stored || height != *stored) memory.insert(rack_height_id(track), height);
  memory.insert(rack_floor_id(), std::max(memory.get<float>(rack_floor_id()).value_or(0.0F), height));
  if (strip.clipped) {
    memory.insert(rack_reach_id(),
                  std::max(memory.get<float>(rack_reach_id()).value_or(0.0F), std::max(end - rack.divider, 0.0F)));
  }
}

}  // namespace davud_ui::mix_window
