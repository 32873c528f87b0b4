/*
 * Picks the drawing that belongs to the chosen desk, for the panel behind a strip and for the
 * master's meters, channel and output sections. The Zenk6 and Coriel sections go through one
 * helper that draws the frame, fills it and makes its title plate clickable; for Kestra only the
 * panel is drawn here. The Zenk6 needles move over time, so they have an advance path for frames
 * in which the meters are not drawn. Both paths use the same readings and needle ids and ask for
 * another repaint while a needle is moving.
 */
#include "davud/ui/mix_window/looks.h"

#include <imgui.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "davud/ui/console/controls.h"
#include "davud/ui/console/coriel.h"
#include "davud/ui/console/hardware.h"
#include "davud/ui/console/zenk6.h"
#include "davud/ui/mix_window/console_menus.h"
#include "davud/ui/plugins/frame_passes.h"

namespace davud_ui::console {

namespace {

namespace ui = davud_kit::ui;
using mix_window::Desk;

// A section title plate opens the console's sections menu on a right click.
void caption_menu_on(widgets::Kit& kit, const widgets::Rect& plate, std::string_view title) {
  const auto id = ui::derive(widgets::region_id(), "look-section", std::string(title));
  const auto response = widgets::sense(kit, plate, id, ui::Sense::clicks());
  widgets::announce(kit, id, ui::Role::Button, std::string(title) + " section", plate);
  // Only the secondary click acts; a plain click on the plate is sensed and ignored.
  if (response.secondary_clicked) mix_window::open_caption_menu();
}

// Draws the frame first, since that gives the plate's rectangle, then the controls over it, and
// senses the plate last. Any desk but Zenk6 is drawn as Coriel, so callers must rule out Kestra
// beforehand. The fill gets the whole rectangle, title included.
template <typename Fill>
void framed(widgets::Kit& kit, Desk desk, const widgets::Rect& rect, std::string_view title, Fill&& fill) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const auto plate = desk == Desk::Zenk6 ? zenk6::section(painter, rect, title) : coriel::section(painter, rect, title);
  fill(rect);
  caption_menu_on(kit, plate, title);
}

// What the Zenk6 master's two needle meters read this frame.
struct Zenk6Readings {
  float reduction = 0.0F;
  float output = 0.0F;
  bool clip = false;
};
Zenk6Readings zenk6_readings(const mix_window::Host& host, davud_model::TrackId master) {
  const MeterDisplay& reading = host.passes().meters.of(master, true);
  // With the dynamics out, or with no value for the switch, the reduction is shown as 0 whatever
  // the meter pass holds.
  const bool comp = shown_param(host.console, master, "dyn_in").value_or(0.0F) >= 0.5F;
  // One channel is enough to clip: peaks of 0.2 and 1.0 set the flag, as the louder of the two is
  // compared.
  return {comp ? reading.console_reduction[0] : 0.0F, zenk6::output_reading(reading.rms[0], reading.rms[1]),
          std::max(reading.peak[0], reading.peak[1]) >= 0.999F};
}

// Kept by track, not by where the strip is drawn, so that a master scrolled
// out of view moves the very needles it shows again.
widgets::Id zenk6_needle_id(std::string_view which, davud_model::TrackId master) {
  return davud_kit::ui::derive(0, std::string(which), master.value);
}

}  // namespace

// The seed matters only to the Kestra plate; the other two panels ignore it.
void look_panel(widgets::Kit& kit, ImDrawList& painter, mix_window::Desk desk, const widgets::Rect& rect,
                std::uint64_t seed) {
  switch (desk) {
    case mix_window::Desk::Zenk6: zenk6::panel(kit, painter, rect); break;
    case mix_window::Desk::Coriel: coriel::panel(painter, rect); break;
    case mix_window::Desk::Kestra: plate(kit, painter, rect, seed, false); break;
  }
}

void master_meters(const mix_window::Host& host, widgets::Kit& kit, mix_window::Desk desk, davud_model::TrackId master,
                   const widgets::Rect& rect) {
  using mix_window::Desk;
  const MeterDisplay& reading = host.passes().meters.of(master, true);
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  if (desk == Desk::Zenk6) {
    const Zenk6Readings now = zenk6_readings(host, master);
    // Two equal meters with a gap of 6: a width of 206 gives 100 each.
    const float each = (rect.width() - 6.0F) / 2.0F;
    const float dt = ImGui::GetIO().DeltaTime;
    bool moving = zenk6::meter(kit, painter, {rect.left, rect.top, rect.left + each, rect.bottom},
                               zenk6_needle_id("zenk6-gr", master), zenk6::MeterMode::Reduction, now.reduction, false,
                               dt);
    // The |= always makes the second call. A short-circuiting || would leave this meter undrawn
    // whenever the first needle was moving.
    moving |= zenk6::meter(kit, painter, {rect.left + each + 6.0F, rect.top, rect.right, rect.bottom},
                           zenk6_needle_id("zenk6-out", master), zenk6::MeterMode::Output, now.output, now.clip, dt);
    // The flag is only ever raised here, so a still needle does not cancel a repaint that
    // something else asked for.
    if (moving) host.core.repaint_wanted = true;
  } else if (desk == Desk::Coriel) {
    const bool comp = shown_param(host.console, master, "cl_comp").value_or(0.0F) >= 0.5F;
    coriel::meters(kit, painter, rect, comp ? reading.console_reduction[0] : 0.0F, reading.peak[0], reading.peak[1]);
  }
}

// Stands in for master_meters when the strip is not drawn. Both pass the frame's time to the same
// needles, so a master needs one of them in a frame, not both.
void master_meters_advance(const mix_window::Host& host, widgets::Kit& kit, mix_window::Desk desk,
                           davud_model::TrackId master) {
  // The Coriel lamps show each frame's reading and keep nothing.
  if (desk != mix_window::Desk::Zenk6) return;
  const Zenk6Readings now = zenk6_readings(host, master);
  const float dt = ImGui::GetIO().DeltaTime;
  bool moving = zenk6::meter_advance(kit, zenk6_needle_id("zenk6-gr", master), zenk6::MeterMode::Reduction,
                                     now.reduction, false, dt);
  moving |= zenk6::meter_advance(kit, zenk6_needle_id("zenk6-out", master), zenk6::MeterMode::Output, now.output,
                                 now.clip, dt);
  if (moving) host.core.repaint_wanted = true;
}

// Section heights are fixed and rect.bottom is not read, so the caller must leave room: 288 for
// Zenk6 (108, a gap of 6, 174) and 280 for Coriel (186, 6, 88).
void master_channel(const mix_window::Host& host, widgets::Kit& kit, mix_window::Desk desk, davud_model::TrackId master,
                    const widgets::Rect& rect) {
  const float x0 = rect.left;
  const float x1 = rect.right;
  const float y = rect.top;
  if (desk == Desk::Zenk6) {
    framed(kit, desk, {x0, y, x1, y + 108.0F}, "EQUALIZER",
           [&](const widgets::Rect& r) { zenk6::equalizer(host.console, kit, master, r); });
    framed(kit, desk, {x0, y + 114.0F, x1, y + 288.0F}, "DYNAMICS",
           [&](const widgets::Rect& r) { zenk6::dynamics(host.console, kit, master, r); });
  } else if (desk == Desk::Coriel) {
    framed(kit, desk, {x0, y, x1, y + 186.0F}, "EQUALISER",
           [&](const widgets::Rect& r) { coriel::equaliser(host.console, kit, master, r); });
    framed(kit, desk, {x0, y + 192.0F, x1, y + 280.0F}, "DYNAMICS",
           [&](const widgets::Rect& r) { coriel::dynamics(host.console, kit, master, r); });
  }
}

void master_output(const mix_window::Host& host, widgets::Kit& kit, mix_window::Desk desk, davud_model::TrackId master,
                   const widgets::Rect& rect) {
  if (desk == Desk::Zenk6) {
    framed(kit, desk, {rect.left, rect.top, rect.right, rect.top + 84.0F}, "OUTPUT",
           [&](const widgets::Rect& r) { zenk6::output(host.console, kit, master, r); });
  } else if (desk == Desk::Coriel) {
    // Filters take 0.6 of the width left after the gap: of 206, filters get 120 and output 80.
    const float split = rect.left + (rect.width() - 6.0F) * 0.6F;
    framed(kit, desk, {rect.left, rect.top, split, rect.top + 70.0F}, "FILTERS",
           [&](const widgets::Rect& r) { coriel::filters(host.console, kit, master, r); });
    framed(kit, desk, {split + 6.0F, rect.top, rect.right, rect.top + 70.0F}, "OUTPUT",
           [&](const widgets::Rect& r) { coriel::output(host.console, kit, master, r); });
  }
}

}  // namespace davud_ui::console
