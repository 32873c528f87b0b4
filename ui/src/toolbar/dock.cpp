// The docked transport box, its empty bay, and the loose transport strip.

#include "davud/ui/toolbar/dock.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "davud/ui/app_core.h"
#include "davud/ui/toolbar/transport_keys.h"
#include "davud/ui/widgets/colours.h"
#include "davud/ui/widgets/painted.h"
#include "davud/ui/widgets/region.h"

namespace davud_ui::toolbar {

namespace {

using widgets::Rgba;
using widgets::white_at;

constexpr float kPi = 3.14159265F;

ImVec2 at(float x, float y) { return ImVec2(x, y); }

// This key marks that the long press which freed the strip is still held. transport_box sets it on
// undocking and removes it on release, so the same press goes on carrying the strip.
davud_kit::ui::Id taking_id() { return davud_kit::ui::derive(0, "transport-taking"); }

// Scales the colour channels and makes the result opaque whatever alpha came in. Clamping before
// the cast matters because a float beyond 255 cannot be converted to a byte; 100 at a factor of
// 0.7 gives 70.
Rgba channel_times(Rgba c, float k) {
  auto ch = [k](std::uint8_t v) {
    return static_cast<std::uint8_t>(std::clamp(std::round(static_cast<float>(v) * k), 0.0F, 255.0F));
  };
  return {ch(c.r), ch(c.g), ch(c.b), 255};
}

Rgba black_at(std::uint8_t alpha) { return {0, 0, 0, alpha}; }

void disc(ImDrawList& painter, float x, float y, float r, Rgba c) {
  painter.AddCircleFilled(at(x, y), r, widgets::packed(c), 24);
}
void ring(ImDrawList& painter, float x, float y, float r, Rgba c) {
  painter.AddCircle(at(x, y), r, widgets::packed(c), 24, 1.0F);
}

// The discs are layered from the shadow up to the highlight, so their order matters. The slot is a
// line through the centre with a half length of 2.9, which keeps it inside the 3.6 face. As y
// grows downwards, a larger angle turns it clockwise.
void screw(ImDrawList& painter, float x, float y, float degrees) {
  disc(painter, x, y + 0.7F, 4.2F, black_at(170));
  disc(painter, x, y, 3.6F, widgets::opaque(98, 102, 110));
  disc(painter, x - 0.6F, y - 0.8F, 2.4F, widgets::opaque(132, 136, 144));
  const float a = degrees * kPi / 180.0F;
  const float dx = 2.9F * std::cos(a);
  const float dy = 2.9F * std::sin(a);
  painter.AddLine(at(x - dx, y - dy), at(x + dx, y + dy), widgets::packed(widgets::opaque(34, 36, 40)), 1.1F);
}

void socket(ImDrawList& painter, float x, float y) {
  disc(painter, x, y, 9.0F, widgets::opaque(64, 67, 74));
  ring(painter, x, y, 9.0F, white_at(40));
  disc(painter, x, y, 6.2F, widgets::opaque(8, 9, 11));
  ring(painter, x, y + 0.6F, 5.4F, white_at(12));
}

// Lighting adds a wide faint glow beneath the lamp and brightens its core; the rim and the two
// small spots are the same in both states.
void light(ImDrawList& painter, float x, float y, bool lit) {
  if (lit) disc(painter, x, y, 6.5F, Rgba{26, 20, 9, 26});
  disc(painter, x, y + 0.6F, 4.3F, widgets::opaque(4, 4, 5));
  disc(painter, x, y, 3.7F, widgets::opaque(132, 96, 22));
  disc(painter, x, y, 3.0F, lit ? widgets::opaque(246, 206, 96) : widgets::opaque(206, 160, 52));
  disc(painter, x - 0.8F, y - 0.9F, 1.5F, widgets::opaque(252, 226, 150));
  disc(painter, x + 0.9F, y + 1.0F, 0.8F, widgets::opaque(150, 108, 26));
}

// The empty bay left in the toolbar while the transport floats.
void bay(ImDrawList& painter, const Rect& b, bool lit) {
  // The inset of 1.5 leaves a dark rim of the outer rectangle showing around the gradient.
  const Rect inner{b.left + 1.5F, b.top + 1.5F, b.right - 1.5F, b.bottom - 1.5F};
  const float cx = b.center_x();
  const float cy = b.center_y();
  const Rgba fill = paint(Paint::PanelFill);
  painter.AddRectFilled(at(b.left, b.top), at(b.right, b.bottom), widgets::packed(black_at(200)), 8.0F);
  widgets::rounded_vgradient(painter, inner, 7.0F, channel_times(fill, 0.7F), channel_times(fill, 0.84F));
  painter.AddRect(at(inner.left, inner.top), at(inner.right, inner.bottom), widgets::packed(black_at(150)), 7.0F, 1.0F);
  painter.AddLine(at(inner.left + 8, inner.bottom - 0.5F), at(inner.right - 8, inner.bottom - 0.5F),
                  widgets::packed(white_at(14)), 1.0F);
  screw(painter, inner.left + 10, inner.top + 10, 28.6F);
  screw(painter, inner.right - 10, inner.top + 10, 91.7F);
  screw(painter, inner.left + 10, inner.bottom - 10, 154.7F);
  screw(painter, inner.right - 10, inner.bottom - 10, 37.7F);
  // From here on the parts sit at fixed offsets from the centre and do not scale with the box. The
  // sockets reach 113 to either side (104 plus a radius of 9), so a narrower box would have them
  // drawn past its edges.
  socket(painter, cx - 104, cy);
  socket(painter, cx + 104, cy);
  for (float rail_y : {cy - 21.0F, cy + 21.0F}) {
    painter.AddRectFilled(at(cx - 60, rail_y - 1.5F), at(cx + 60, rail_y + 1.5F),
                          widgets::packed(widgets::opaque(8, 9, 11)), 2.0F);
    painter.AddLine(at(cx - 60, rail_y + 2), at(cx + 60, rail_y + 2), widgets::packed(white_at(16)), 1.0F);
  }
  painter.AddRectFilled(at(cx - 83, cy - 15), at(cx + 83, cy + 15), widgets::packed(widgets::opaque(46, 48, 54)),
                        5.0F);
  painter.AddRectFilled(at(cx - 82, cy - 14), at(cx + 82, cy + 14), widgets::packed(widgets::opaque(12, 12, 14)),
                        4.0F);
  painter.AddRect(at(cx - 82, cy - 14), at(cx + 82, cy + 14), widgets::packed(white_at(10)), 4.0F, 1.0F);
  for (float row : {8.0F, 20.0F}) {
    // Ten lamps 15.1 apart run from cx - 68 to about cx + 68, and the rows fall at cy - 6 and cy +
    // 6, so the block is centred in the window.
    for (int i = 0; i < 10; ++i) light(painter, cx - 82 + 14 + static_cast<float>(i) * 15.1F, cy - 14 + row, lit);
  }
}

// Measured between top left corners, not centres, so a strip lying exactly on the slot gives 0
// even if the two sizes differ.
float distance(FloatPair position, const Rect& slot) {
  return std::hypot(position[0] - slot.left, position[1] - slot.top);
}

}  // namespace

// transport_box stores the slot under this key and loose_transport reads it back. The fixed seed
// of 0 gives both the same key although they draw in different windows.
davud_kit::ui::Id dock_slot_id() { return davud_kit::ui::derive(0, "transport-dock-slot"); }

// Accepts a slot recorded in this pass or the one before, so the strip may be drawn before or
// after the toolbar. At pass 100 a slot from 99 counts and one from 98 is stale. Adding to the
// stored pass avoids an unsigned wrap when pass_now is 0.
bool slot_current(const std::optional<DockSlot>& slot, std::uint64_t pass_now) {
  return slot && slot->pass + 1 >= pass_now;
}

// Up to 0.25 seconds nothing shows, then the bar fills over 1.75 seconds, and at 2 seconds the box
// undocks. A hold of 1.125 seconds gives a half full bar. The negated comparison also turns away a
// NaN distance.
LongPress long_press(double held, float moved) {
  if (!(moved < 6.0F)) return {};
  if (held >= 2.0) return {true, std::nullopt};
  if (held > 0.25) return {false, static_cast<float>(std::clamp((held - 0.25) / 1.75, 0.0, 1.0))};
  return {};
}

// Moves the strip and keeps all of it inside the content area. The inner max keeps the upper bound
// from falling below the lower one, which std::clamp requires; when the area is smaller than the
// strip, it is pinned to the left or top edge. A docked transport stays docked.
std::optional<FloatPair> carried(std::optional<FloatPair> position, const Rect& content, float dx, float dy) {
  if (!position) return std::nullopt;
  const float x = std::clamp((*position)[0] + dx, content.left, std::max(content.left, content.right - kStripWidth));
  const float y = std::clamp((*position)[1] + dy, content.top, std::max(content.top, content.bottom - kStripHeight));
  return FloatPair{x, y};
}

// The result is not clamped here; loose_transport calls carry straight afterwards for that. In an
// area 1200 wide and 800 high starting at 0 it gives 462, 650.
FloatPair default_place(const Rect& content) { return {content.center_x() - 138.0F, content.bottom - 150.0F}; }

// The strip must be near the slot and more than 6 closer than where the drag began. A strip just
// pulled out lies 10 away, so a small drag does not snap it back: it has to come within 4. From
// 300 away, coming under 56 is enough.
bool docks(float distance, float start) { return distance < 56.0F && distance + 6.0F < start; }

// This reach is wider than the 56 in docks, so the lamps come on before the strip is close enough
// to dock.
bool bay_lit(float distance) { return distance < 89.6F; }

// A call with zero movement is useful too: it clamps the stored position again after the content
// area has changed.
void carry(AppCore& core, float dx, float dy) {
  core.state.transport_out = carried(core.state.transport_out, davud_kit::ui::screen_content_rect(), dx, dy);
}

void transport_box(AppCore& core, davud_kit::ui::Context& kit, Toolbar& bar, const Rect& box) {
  const ImGuiIO& io = ImGui::GetIO();
  // Recorded before the early return below, because loose_transport needs the rectangle exactly
  // when the transport is out.
  kit.memory().insert(dock_slot_id(), DockSlot{box, kit.pass()});
  const widgets::Id hold_id = widgets::region_id("transport-hold");
  const widgets::Response hold =
      widgets::sense(kit, box, hold_id, widgets::Sense::clicks_and_drags().overlapped());
  ImDrawList& painter = *ImGui::GetWindowDrawList();

  if (core.state.transport_out) {
    bay(painter, box, bay_lit(distance(*core.state.transport_out, box)));
    // The press that undocked began on this box, so the box and not the strip receives its drag.
    // Its movement is passed on to the strip until the button is released.
    if (kit.memory().get<bool>(taking_id()).value_or(false)) {
      if (!hold.held) {
        kit.memory().remove<bool>(taking_id());
      } else if (hold.dragged) {
        carry(core, hold.drag_dx, hold.drag_dy);
      }
    }
    return;
  }

  panel_3d(painter, box, paint(Paint::PanelFill));
  if (hold.held) {
    const double held = io.MouseDownDuration[0];
    const ImVec2 from = io.MouseClickedPos[0];
    // This is the distance from the press point now, not the farthest reached, so a pointer that
    // strays and comes back within 6 lets the hold count again.
    const float moved = std::hypot(io.MousePos.x - from.x, io.MousePos.y - from.y);
    const LongPress press = long_press(held, moved);
    // The new position only takes effect on the next call, where the bay is drawn; this frame
    // still finishes the docked box with its keys.
    if (press.undock) {
      core.state.transport_out = FloatPair{box.left, box.top + 10.0F};
      kit.memory().insert(taking_id(), true);
    } else if (press.bar) {
      const Rect track{box.left + 10, box.bottom - 4, box.right - 10, box.bottom - 2};
      painter.AddRectFilled(at(track.left, track.top), at(track.right, track.bottom),
                            widgets::packed(black_at(120)), 1.0F);
      const Rgba fill = widgets::themed(widgets::opaque(62, 116, 180), widgets::opaque(120, 126, 255));
      painter.AddRectFilled(at(track.left, track.top), at(track.left + *press.bar * track.width(), track.bottom),
                            widgets::packed(fill), 1.0F);
    }
    // The bar advances with time even when the pointer rests, so further frames have to be asked
    // for while the button is down.
    core.repaint_wanted = true;
  }
  transport_keys(core, kit, bar, box);
}

void loose_transport(AppCore& core, davud_kit::ui::Context& kit, Toolbar& bar) {
  if (!core.state.transport_out) return;
  const Rect content = davud_kit::ui::screen_content_rect();
  // A position of -1, -1 stands for not placed yet. It must be replaced before carry runs, since
  // clamping could turn it into an ordinary corner position.
  if ((*core.state.transport_out)[0] == -1.0F && (*core.state.transport_out)[1] == -1.0F) {
    core.state.transport_out = default_place(content);
  }
  carry(core, 0.0F, 0.0F);
  // The window and everything in it use this copy. A drag further down changes the stored
  // position, which shows from the next frame.
  const FloatPair position = *core.state.transport_out;

  ImGui::SetNextWindowPos(ImVec2(position[0], position[1]));
  ImGui::SetNextWindowSize(ImVec2(kStripWidth, kStripHeight));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0F);
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                                 ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoFocusOnAppearing;
  bool dock_now = false;
  if (ImGui::Begin("transport-loose", nullptr, flags)) {
    const Rect s{position[0], position[1], position[0] + kStripWidth, position[1] + kStripHeight};
    const widgets::Id strip_id = widgets::region_id("strip");
    const widgets::Response response =
        widgets::sense(kit, s, strip_id, widgets::Sense::clicks_and_drags().overlapped());
    // The shadow is painted below the window's own rectangle, on the background layer.
    ImDrawList& shadow = *ImGui::GetBackgroundDrawList();
    // Six faint rectangles, each larger than the last, overlap most near the strip, so the shadow
    // fades outwards. The offset of 6 drops it below the strip.
    for (float e : {2.0F, 5.0F, 8.0F, 11.0F, 14.0F, 17.0F}) {
      shadow.AddRectFilled(at(s.left - e, s.top - e + 6), at(s.right + e, s.bottom + e + 6),
                           widgets::packed(black_at(16)), 10.0F + e);
    }
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    painter.AddRectFilled(at(s.left, s.top), at(s.right, s.bottom), widgets::packed(paint(Paint::PanelFill)), 8.0F);
    painter.AddRect(at(s.left + 0.5F, s.top + 0.5F), at(s.right - 0.5F, s.bottom - 0.5F),
                    widgets::packed(white_at(9)), 8.0F, 1.0F);
    painter.AddRect(at(s.left + 0.5F, s.top + 0.5F), at(s.right - 0.5F, s.bottom - 0.5F),
                    widgets::packed(white_at(34)), 8.0F, 1.0F);

    const auto slot = kit.memory().get<DockSlot>(dock_slot_id());
    const bool current = slot_current(slot, kit.pass());
    const widgets::Id from_id = davud_kit::ui::derive(strip_id, "from");
    if (response.drag_started) {
      // Keeps the starting distance for docks to compare with. Without a current slot it is
      // infinity, which leaves nearness as the only condition.
      kit.memory().insert(from_id, current ? distance(position, slot->rect) : std::numeric_limits<float>::infinity());
    }
    if (response.dragged) {
      carry(core, response.drag_dx, response.drag_dy);
      davud_kit::ui::set_cursor(davud_kit::ui::Cursor::Move);
      if (current && core.state.transport_out) {
        const float d = distance(*core.state.transport_out, slot->rect);
        const float start = kit.memory().get<float>(from_id).value_or(std::numeric_limits<float>::infinity());
        // Docking is decided during the drag itself, without waiting for the button to be
        // released.
        dock_now = docks(d, start);
      }
    } else if (response.hovered) {
      davud_kit::ui::set_cursor(davud_kit::ui::Cursor::Grab);
    }
    transport_keys(core, kit, bar, s);
  }
  // ImGui wants End after Begin even when Begin returned false, and both style values pushed above
  // must be popped on that path as well.
  ImGui::End();
  ImGui::PopStyleVar(2);
  // Left until the window is closed so that the strip completes its frame. The button is still
  // down at this point, so the drag is ended explicitly.
  if (dock_now) {
    core.state.transport_out.reset();
    davud_kit::ui::stop_dragging();
  }
}

}  // namespace davud_ui::toolbar
