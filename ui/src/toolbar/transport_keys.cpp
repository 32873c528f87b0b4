// The transport keys and their loop rings.

#include "davud/ui/toolbar/transport_keys.h"

#include <imgui.h>

#include <cmath>
#include <utility>

#include "davud/model/session.h"
#include "davud/ui/app_core.h"
#include "davud/ui/toolbar/key_hover.h"
#include "davud/ui/widgets/region.h"

namespace davud_ui::toolbar {

namespace {

// Angles in radians, with screen y pointing down, so growing angles run clockwise. The arc starts
// at about -47 degrees, upper right, and sweeps some 307 degrees to just left of the top, which
// leaves a gap for the arrowhead.
constexpr float kArcFrom = -0.8207964F;
constexpr float kArcTo = 4.5323892F;

// Reads the loop options, not the transport, so a ring shows while playback is stopped too. Keys
// other than Play and Record have no loop.
bool loop_on(const davud_model::session::EditState& edit, KeyArt::Key key) {
  if (key == KeyArt::Key::Play) return edit.loop_playback;
  if (key == KeyArt::Key::Record) return edit.loop_record;
  return false;
}

}  // namespace

// The order is the order on screen, as transport_keys walks the table from left to right. An empty
// second command means that a right-click does nothing, and a ring radius of 0 means that no ring
// is drawn. The table is static, so the reference stays valid.
const std::array<TransportKey, 5>& transport_key_table() {
  static const std::array<TransportKey, 5> table{{
      {KeyArt::Key::ReturnToZero, "transport.rtz", "", "transport.rtz", 0.0F},
      {KeyArt::Key::End, "transport.go_to_end", "", "transport.go_to_end", 0.0F},
      {KeyArt::Key::Stop, "transport.stop", "", "transport.stop", 0.0F},
      {KeyArt::Key::Play, "transport.play", "options.loop_playback", "transport.play", 13.68F},
      {KeyArt::Key::Record, "transport.record", "options.loop_record", "transport.record", 15.84F},
  }};
  return table;
}

// Hands keyed_text both the finished sentence and its parts. The flavour changes the text for
// Record only; the other four keys read the same in every map.
std::string transport_tooltip(KeyArt::Key key, keymap::Keymap flavour) {
  switch (key) {
    case KeyArt::Key::ReturnToZero:
      return keyed_text({.whole = "Return to Zero (W)", .name = "Return to Zero", .key = "W", .command = "transport.rtz", .after = ""});
    case KeyArt::Key::End:
      return keyed_text({.whole = "Go to End (End)", .name = "Go to End", .key = "End", .command = "transport.go_to_end", .after = ""});
    case KeyArt::Key::Stop:
      return keyed_text({.whole = "Stop (Space)", .name = "Stop", .key = "Space", .command = "transport.stop", .after = ""});
    case KeyArt::Key::Play:
      return keyed_text({.whole = "Play (Space) \u00B7 right-click: Loop Play",
                         .name = "Play",
                         .key = "Space",
                         .command = "transport.play",
                         .after = "right-click: Loop Play"});
    case KeyArt::Key::Record:
      if (flavour == keymap::Keymap::ProTools) {
        return keyed_text({.whole = "Record (F12 or Cmd+Space) \u00B7 right-click: Loop Rec",
                           .name = "Record",
                           .key = "F12 or Cmd+Space",
                           .command = "transport.record",
                           .after = "right-click: Loop Rec"});
      }
      return keyed_text({.whole = "Record (Cmd+R) \u00B7 right-click: Loop Rec",
                         .name = "Record",
                         .key = "Cmd+R",
                         .command = "transport.record",
                         .after = "right-click: Loop Rec"});
  }
  // Reached only by a value outside the five keys; the tooltip is then empty.
  return {};
}

// Gives the first point that loop_ring_of puts on its path, so both must keep using kArcFrom. For
// r = 13.68 it lies about 9.3 right of the centre and 10.0 above it.
std::pair<float, float> loop_ring_start(float cx, float cy, float r) {
  return {cx + r * std::cos(kArcFrom), cy + r * std::sin(kArcFrom)};
}

void loop_ring_of(ImDrawList& painter, float cx, float cy, float r) {
  const ImU32 colour = widgets::packed(widgets::Rgba{16, 16, 18, 225});
  // Counts to 48 inclusive: 49 points make 48 straight pieces, each about 6.4 degrees, and the
  // last point falls exactly on kArcTo.
  for (int i = 0; i <= 48; ++i) {
    const float a = kArcFrom + static_cast<float>(i) * (kArcTo - kArcFrom) / 48.0F;
    painter.PathLineTo(ImVec2(cx + r * std::cos(a), cy + r * std::sin(a)));
  }
  painter.PathStroke(colour, 2.4F);
  // The arrowhead's base reaches 4.56 to each side of the ring, so for r = 13.68 it runs from 9.12
  // to 18.24 from the centre.
  const float outer = r + 4.56F;
  const float inner = r - 4.56F;
  // The tip sits 0.24 radians past the top of the ring and the base 0.2 before it. The arc ends
  // 0.02 beyond the base, so the line runs under the head and no gap shows.
  painter.AddTriangleFilled(ImVec2(cx + 0.2377029F * r, cy - 0.9713379F * r),
                            ImVec2(cx - 0.1986691F * outer, cy - 0.9800666F * outer),
                            ImVec2(cx - 0.1986691F * inner, cy - 0.9800666F * inner), colour);
}

void transport_keys(AppCore& core, davud_kit::ui::Context& kit, Toolbar& bar, const Rect& panel) {
  // Each flash goes to a key in one frame only.
  const std::optional<std::string> flash = std::exchange(bar.key_flash, std::nullopt);
  const auto& transport = core.engine.transport();
  const auto& edit = core.engine.session().edit;

  // A row 260 wide, centred in the panel whatever the panel's width.
  const Rect row{panel.center_x() - 130.0F, panel.top, panel.center_x() + 130.0F, panel.bottom};
  // Laid out in the caller's window, so that presses between the keys reach
  // the widgets under the row (the dock's hold widget).
  ImGui::PushID("transport_keys");
  {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(5.0F, 0.0F));
    ImGui::SetCursorScreenPos(ImVec2(row.left, row.center_y() - 24.0F));
    bool first = true;
    for (const TransportKey& key : transport_key_table()) {
      if (!first) ImGui::SameLine(0.0F, 5.0F);
      first = false;
      const bool lit = key.key == KeyArt::Key::Play     ? transport.playing
                       : key.key == KeyArt::Key::Record ? transport.recording
                                                        : false;
      // Compared by the key's flash name; a match is passed to acrylic_key as a tap and runs no
      // command here.
      const bool tap = flash && *flash == key.flash;
      const KeyOutcome outcome =
          acrylic_key(kit, KeyArt{key.key, lit}, lit, transport_tooltip(key.key, core.state.keymap), tap);
      // Only ever set to true here, so a key that needs no frame cannot cancel the request of
      // another.
      if (outcome.wants_frame) core.repaint_wanted = true;
      const widgets::Response& r = outcome.response;
      // Drawn after the key, since the ring is placed from the rectangle that the key's response
      // returns.
      if (key.loop_ring > 0.0F && loop_on(edit, key.key)) {
        loop_ring_of(*ImGui::GetWindowDrawList(), r.rect.center_x(), r.rect.center_y(), key.loop_ring);
      }
      if (key.key == KeyArt::Key::Record) {
        if (r.secondary_clicked) (void)core.run(key.secondary, nlohmann::ordered_json::object());
        if (bar.record_hint) {
          // Placed at the Record key's left edge, just under the panel. The window takes no input
          // or focus, so it cannot catch presses meant for what lies below it.
          ImGui::SetNextWindowPos(ImVec2(r.rect.left, panel.bottom + 2.0F));
          const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                         ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoFocusOnAppearing |
                                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNav |
                                         ImGuiWindowFlags_Tooltip;
          if (ImGui::Begin("##record_hint", nullptr, flags)) ImGui::TextUnformatted(bar.record_hint->c_str());
          // ImGui needs End after each Begin, even when Begin returns false, so it stays outside
          // the condition.
          ImGui::End();
        }
        if (r.clicked) (void)core.run(key.click, nlohmann::ordered_json::object());
      } else {
        if (r.clicked) (void)core.run(key.click, nlohmann::ordered_json::object());
        if (!key.secondary.empty() && r.secondary_clicked) {
          (void)core.run(key.secondary, nlohmann::ordered_json::object());
        }
      }
    }
    ImGui::PopStyleVar();
  }
  ImGui::PopID();
}

}  // namespace davud_ui::toolbar
