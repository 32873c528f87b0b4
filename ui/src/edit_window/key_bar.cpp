/*
 * Draws the bar in a track header that opens the track's loose fader and shows whether it is open.
 * key_bar reads the pointer first, so that the colours match the current frame, then takes the
 * geometry from key_bar_shape, paints, and runs the command last. Whether the strip is open is
 * read from host.mix.loose_faders on each call and not kept here.
 */
#include "davud/ui/edit_window/key_bar.h"

#include "davud/ui/edit_window/track_header.h"

#include <algorithm>
#include <string>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "davud/kit/ui/ids.h"
#include "davud/model/track.h"
#include "davud/ui/docking/main_area.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/widgets/region.h"

namespace davud_ui::edit_window::header {

namespace {

constexpr widgets::Rgba kGround = widgets::opaque(40, 41, 46);
constexpr widgets::Rgba kHovered = widgets::opaque(74, 75, 79);
// Darker than the resting ground, while the hovered colour is lighter.
constexpr widgets::Rgba kPressed = widgets::opaque(32, 33, 37);

ImVec2 bar_point(float x, float y) { return ImVec2(x, y); }

}  // namespace

// Works out the small fader drawn in the middle of the bar without painting anything: a vertical
// slot and a cap on it.
KeyBarShape key_bar_shape(const layout::Rect& rect, bool open, bool hovered) {
  const float cx = (rect.left + rect.right) / 2.0F;
  const float cy = (rect.top + rect.bottom) / 2.0F;
  KeyBarShape out;
  // The slot follows the bar's height within limits: a bar 20 points high gives a half length of
  // 6, one under 14 stays at 3 and one over 24 at 8.
  out.slot_half = std::clamp(rect.height() / 2.0F - 4.0F, 3.0F, 8.0F);
  // y grows downwards, so an open fader has its cap above the centre and a closed one slightly
  // below. With a half length of 8 that is 4.4 up or 1.6 down.
  const float cap_y = open ? cy - 0.55F * out.slot_half : cy + 0.2F * out.slot_half;
  out.cap = {cx - 3.5F, cap_y - 1.75F, cx + 3.5F, cap_y + 1.75F};
  if (open) {
    out.base = widgets::themed(widgets::opaque(62, 116, 180), widgets::opaque(120, 126, 255));
  } else {
    // Hovering brightens the cap only while closed; an open fader keeps its theme colour.
    out.base = hovered ? widgets::Rgba{235, 235, 235, 235} : widgets::Rgba{170, 170, 170, 170};
  }
  return out;
}

void key_bar(const Host& host, const davud_model::track::Track& track, const layout::Rect& rect) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  // A video track gets the plain ground and returns before the bar is sensed or announced, so it
  // can't be clicked.
  if (track.kind == davud_model::track::TrackKind::Video) {
    painter.AddRectFilled(bar_point(rect.left, rect.top), bar_point(rect.right, rect.bottom), widgets::packed(kGround));
    return;
  }
  widgets::Kit& kit = docking::kit_context(host.core());
  // The track's id is part of the bar's id, which keeps the bars of different tracks apart within
  // one region.
  const auto id = davud_kit::ui::derive(widgets::region_id(), "loose-fader", track.id.value);
  const auto response = widgets::sense(kit, as_kit(rect), id, davud_kit::ui::Sense::clicks());
  const auto& open_list = host.mix.loose_faders;
  const bool open = std::find(open_list.begin(), open_list.end(), track.id) != open_list.end();
  // Held is tested before hovered, because a pressed bar is usually hovered too.
  const widgets::Rgba ground = response.held ? kPressed : response.hovered ? kHovered : kGround;
  painter.AddRectFilled(bar_point(rect.left, rect.top), bar_point(rect.right, rect.bottom), widgets::packed(ground));
  // The half point puts the centre of a 1-point line in the middle of a pixel column at normal
  // scale, so it isn't smeared over two.
  painter.AddLine(bar_point(rect.left + 0.5F, rect.top), bar_point(rect.left + 0.5F, rect.bottom),
                  widgets::packed({16, 16, 16, 16}));
  painter.AddLine(bar_point(rect.right - 0.5F, rect.top), bar_point(rect.right - 0.5F, rect.bottom),
                  widgets::packed({0, 0, 0, 110}));
  painter.AddLine(bar_point(rect.left, rect.top + 0.5F), bar_point(rect.right, rect.top + 0.5F), widgets::packed({14, 14, 14, 14}));
  const KeyBarShape shape = key_bar_shape(rect, open, response.hovered);
  const float cx = (rect.left + rect.right) / 2.0F;
  const float cy = (rect.top + rect.bottom) / 2.0F;
  // The slot is painted before the cap, so the cap covers it where they cross.
  painter.AddLine(bar_point(cx, cy - shape.slot_half), bar_point(cx, cy + shape.slot_half),
                  widgets::packed(widgets::times(shape.base, 0.55F)));
  painter.AddRectFilled(bar_point(shape.cap.left, shape.cap.top), bar_point(shape.cap.right, shape.cap.bottom),
                        widgets::packed(shape.base), 1.0F);
  widgets::announce(kit, id, davud_kit::ui::Role::Button, "Loose fader for " + track.name, as_kit(rect), {}, open);
  widgets::tooltip(response, i18n::tr("Loose fader: this track's fader, pan and automation on a floating strip"));
  // Runs after all painting, since the command may change the list that open_list refers to. This
  // frame therefore still shows the state from before the click.
  if (response.clicked) (void)host.core().run("window.track_fader", nlohmann::ordered_json{{"track", track.id.value}});
}

}  // namespace davud_ui::edit_window::header
