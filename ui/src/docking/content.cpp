/*
 * Describes the panels and draws their bodies. Titles, icons and size limits come from one table,
 * while the drawing itself is left to the `views_` callback. `Content::body` adds what surrounds
 * that callback: a background for the canvas and, for the MIDI panel, a recorded rectangle and a
 * scrolling child window when space is short.
 */
#include "davud/ui/docking/content.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include <imgui.h>

#include "davud/ui/i18n/translate.h"
#include "davud/ui/look/icons.h"

namespace davud_ui::docking {

namespace {

// A large finite value standing for no limit. `panel_limits` also gives it as the maximum height
// of each panel, so the table has no column for that.
constexpr float unbounded = 1'000'000.0F;

struct PanelFacts {
  std::string_view title;
  std::optional<std::string_view> icon;
  float min_width;
  float min_height;
  float max_width;
};

// Indexed by the panel's number.
constexpr std::array<PanelFacts, 6> facts{{
    {"Timeline", std::nullopt, 300.0F, 240.0F, unbounded},
    {"Tracks", "tracks", 140.0F, 120.0F, 520.0F},
    {"Clips", "wave", 180.0F, 120.0F, 720.0F},
    {"NoteGrid", "note", 420.0F, 260.0F, unbounded},
    {"Markers", std::nullopt, 260.0F, 160.0F, unbounded},
    {"Undo History", std::nullopt, 200.0F, 160.0F, 720.0F},
}};

// The panel's number is the index, so `facts` needs one row per `Panel` value, in enum order.
const PanelFacts& of(Panel panel) { return facts[static_cast<std::size_t>(panel)]; }

ImU32 packed(Color c) { return IM_COL32(c.r, c.g, c.b, c.a); }

}  // namespace

std::string title(const Panel& panel) { return std::string(of(panel).title); }

PanelLimits panel_limits(const Panel& panel) {
  const auto& f = of(panel);
  return {f.min_width, f.min_height, f.max_width, unbounded};
}

std::optional<std::string_view> icon_name(const Panel& panel) { return of(panel).icon; }

Color document_fill(bool light) { return light ? Color{184, 186, 190, 255} : Color{14, 15, 18, 255}; }

davud_kit::ui::Id midi_body_id() { return davud_kit::ui::derive(0, "davud-midi-body"); }

// Draws in place when both sides suffice, otherwise in a scrolling child. With minimums of 420 by
// 260 and 300 by 400 available, the child is 300 by 400 and its content 420 by 400, so it scrolls
// sideways. A NaN minimum fails the first test and then takes the available length.
void minimum_body(float min_width, float min_height, const std::function<void()>& draw) {
  const ImVec2 available = ImGui::GetContentRegionAvail();
  if (available.x >= min_width && available.y >= min_height) {
    draw();
    return;
  }
  auto at_least = [](float have, float want) { return std::isnan(want) ? have : std::max(have, want); };
  // Applies to the next window begun, so it has to stay ahead of `BeginChild`.
  ImGui::SetNextWindowContentSize(ImVec2(at_least(available.x, min_width), at_least(available.y, min_height)));
  const ImVec2 size(std::max(available.x, 64.0F), std::max(available.y, 64.0F));
  // The bars move it; the wheel belongs to the view inside (the edit window
  // scrolls its rows with it), which would otherwise slide under the bars too.
  if (ImGui::BeginChild("minimum-body", size, ImGuiChildFlags_None,
                        ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoBackground |
                            ImGuiWindowFlags_NoScrollWithMouse)) {
    draw();
  }
  // ImGui requires this call even when `BeginChild` returned false.
  ImGui::EndChild();
}

std::string Content::label(const Panel&, std::string default_text) { return std::string(i18n::tr(default_text)); }

void Content::body(davud_kit::ui::Region& region, const Panel& panel) {
  if (panel == Panel::canvas) {
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(region.rect.left, region.rect.top),
                                              ImVec2(region.rect.right, region.rect.bottom),
                                              packed(fill_));
  }
  if (panel == Panel::midi) {
    // Records the region the panel occupies, not the larger scrolled content.
    region.kit.memory().insert(midi_body_id(), region.rect);
    const auto& f = of(Panel::midi);
    minimum_body(f.min_width, f.min_height, [&] { views_(panel, edit_); });
    return;
  }
  views_(panel, edit_);
}

bool Content::paint_icon(davud_kit::ui::Painter& painter, const davud_kit::layout::Rect& rect, const Panel& panel,
                         Color color) {
  const auto name = icon_name(panel);
  if (!name) return false;
  // Without a draw list nothing is painted, yet the result is still true: it says that the panel
  // has an icon.
  if (painter.list != nullptr) {
    icons::draw(*painter.list, icons::Rect{{rect.left, rect.top}, {rect.right, rect.bottom}}, *name,
                packed(color));
  }
  return true;
}

}  // namespace davud_ui::docking
