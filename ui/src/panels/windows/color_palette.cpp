// The Color Palette window.

#include "davud/ui/panels/windows/color_palette.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "davud/model/session.h"
#include "davud/ui/form/form.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/app_core.h"
#include "davud/ui/widgets/colours.h"
#include "davud/ui/widgets/painted.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::panels::windows {

namespace {

using widgets::Rgba;

// Rounds and limits to 0..255 before the cast, because converting an out-of-range float to an
// 8-bit integer is undefined. 300.4 becomes 255, -3 becomes 0 and 37.45 becomes 37.
std::uint8_t level(float v) { return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0F, 255.0F)); }

Rgba lift(Rgba c, float k, float add) {
  return {level(c.r * k + add), level(c.g * k + add), level(c.b * k + add), 255};
}

Rgba from_theme(theme::Colour c) { return {theme::red(c), theme::green(c), theme::blue(c), theme::alpha(c)}; }

// One of the two target segments; true when clicked.
bool segment(widgets::Kit& kit, const char* name, std::size_t count, bool selected) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const std::string id = std::string("segment_") + name;
  const bool clicked = ImGui::InvisibleButton(id.c_str(), ImVec2(155, 34));
  // Hover, and the item ID used further down, refer to the last submitted item. Only draw-list
  // calls follow the button, so it stays that item; a new ImGui widget placed in between would
  // take over both.
  const bool hovered = ImGui::IsItemHovered();
  const theme::Tokens tokens = theme::Tokens::current();
  Rgba fill;
  if (selected) {
    const Rgba accent = from_theme(tokens[theme::Token::accent]);
    // All four channels shrink together, alpha included, so this is the accent at 30 percent in
    // premultiplied form. An opaque accent of 200, 100, 50 gives 60, 30, 15 with alpha 77.
    fill = {level(accent.r * 0.3F), level(accent.g * 0.3F), level(accent.b * 0.3F), level(accent.a * 0.3F)};
  } else {
    fill = lift(widgets::themed({216, 218, 222, 255}, {26, 28, 33, 255}), 0.95F, 12.75F);
    // Works on the already lifted fill, so hover is a second step towards white: a dark-theme red
    // of 26 becomes 37 at rest and 59 under the pointer.
    if (hovered) fill = lift(fill, 0.9F, 25.5F);
  }
  ImDrawList& p = *ImGui::GetWindowDrawList();
  p.AddRectFilled(at, ImVec2(at.x + 155, at.y + 34), widgets::packed(fill), 8.0F);
  const Rgba text = from_theme(tokens[theme::Token::text]);
  const Rgba dim = from_theme(tokens[theme::Token::text_dim]);
  widgets::draw_text(p, widgets::Family::Bold, 12.0F, at.x + 12, at.y + 17, widgets::Anchor::LeftCenter,
                     selected ? text : dim, i18n::tr(name));
  const std::string counted = selected_count_text(count);
  // The count is right-aligned by hand: its measured width and a 10 pixel margin are taken from
  // the right edge, since the text is anchored at its left.
  const float w = widgets::text_size(widgets::Family::Proportional, 10.0F, counted).first;
  widgets::draw_text(p, widgets::Family::Proportional, 10.0F, at.x + 155 - 10 - w, at.y + 17,
                     widgets::Anchor::LeftCenter, dim, counted);
  widgets::announce(kit, ImGui::GetItemID(), davud_kit::ui::Role::Button, name,
                    {at.x, at.y, at.x + 155, at.y + 34}, {}, selected);
  if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return clicked;
}

}  // namespace

// Only the first entry of the selection decides the colour, even when several are selected. An
// empty selection or an ID that no longer resolves gives nullopt, and the palette then marks no
// swatch.
std::optional<davud_model::Rgb> current_colour(const davud_model::session::Session& session, bool clips) {
  if (!clips) {
    if (session.edit.selected_tracks.empty()) return std::nullopt;
    const auto* track = session.track(session.edit.selected_tracks.front());
    return track ? std::optional(track->color) : std::nullopt;
  }
  if (session.edit.selected_clips.empty()) return std::nullopt;
  const auto found = session.find_clip(session.edit.selected_clips.front());
  if (!found || !found->clip) return std::nullopt;
  // A clip without a colour of its own falls through to the colour of the track it lies on, so the
  // marked swatch still matches in that case.
  if (found->clip->color) return found->clip->color;
  const auto* track = session.track(found->track);
  return track ? std::optional(track->color) : std::nullopt;
}

std::string selected_count_text(std::size_t count) { return std::to_string(count) + " selected"; }

// The two commands take different payloads: a track receives the palette index, a clip receives
// the colour written out as an RGB array. Index 3 gives {"color": 3} for tracks and {"color": [r,
// g, b]} of entry 3 for clips.
std::pair<std::string, nlohmann::ordered_json> paint_command(std::size_t index, bool clips) {
  if (!clips) return {"track.color", {{"color", index}}};
  // The remainder keeps the lookup within the 16 swatches, so 17 reads entry 1. The base colour is
  // sent, not the vivid variant that may be on screen.
  const theme::TrackColour c = theme::palette()[index % 16].colour;
  return {"clip.color", {{"color", nlohmann::ordered_json::array({c.r, c.g, c.b})}}};
}

// Each frame settles the target first (tracks or clips), then reads the current colour, draws the
// swatches and notes a click, and runs the paint command only after the grid is complete. The tint
// slider below writes straight to the UI state instead of running a command.
void color_palette(AppCore& core, widgets::Kit& kit) {
  // Holds the content at 316 pixels, the width both rows share: two segments make 155 + 6 + 155,
  // and eight swatches make 8 * 34.25 + 7 * 6. Changing a size or the spacing of 6 means redoing
  // this sum.
  ImGui::Dummy(ImVec2(316, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, 4));
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID choice_key = ImGui::GetID("color-palette-clips");
  bool stored = storage->GetBool(choice_key, false);
  form::caption(kit, "PAINT");
  const auto& session = core.engine.session();
  if (segment(kit, "Tracks", session.edit.selected_tracks.size(), !stored)) stored = false;
  ImGui::SameLine();
  if (segment(kit, "Clips", session.edit.selected_clips.size(), stored)) stored = true;
  storage->SetBool(choice_key, stored);
  // Holding Shift flips the target for as long as the key is down. The stored choice is written
  // before this line and does not change, so releasing the key returns to the chosen segment.
  const bool clips = stored != ImGui::GetIO().KeyShift;
  const auto current = current_colour(session, clips);
  const std::size_t count = clips ? session.edit.selected_clips.size() : session.edit.selected_tracks.size();
  ImGui::Dummy(ImVec2(0, 4));
  // A click is only remembered inside the loop. The command runs once the style is popped, so all
  // 16 swatches are drawn and compared against the same session state.
  std::optional<std::size_t> painted;
  ImDrawList& p = *ImGui::GetWindowDrawList();
  for (std::size_t i = 0; i < 16; ++i) {
    if (i % 8 != 0) ImGui::SameLine();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // Every swatch uses the same button name, so the pushed index is what gives each its own ID.
    ImGui::PushID(static_cast<int>(i));
    if (ImGui::InvisibleButton("swatch", ImVec2(34.25F, 34.25F))) painted = i;
    const bool hovered = ImGui::IsItemHovered();
    const bool held = ImGui::IsItemActive();
    // The drawn square shrinks by 2 pixels per side while pressed and grows by 1.5 while hovered.
    // The button and the announced bounds keep the fixed 34.25 size, so the hit area doesn't move
    // with the drawing.
    const float grow = held ? -2.0F : (hovered ? 1.5F : 0.0F);
    const ImVec2 lo(at.x - grow, at.y - grow);
    const ImVec2 hi(at.x + 34.25F + grow, at.y + 34.25F + grow);
    // The shadow is the same shape moved down 1.5 pixels. It has to be added before the gradient,
    // since a draw list paints in the order of its calls.
    p.AddRectFilled(ImVec2(lo.x, lo.y + 1.5F), ImVec2(hi.x, hi.y + 1.5F), IM_COL32(0, 0, 0, 70), 8.0F);
    const theme::PaletteEntry& entry = theme::palette()[i];
    const theme::TrackColour shown = theme::is_vivid() ? theme::vivid(entry.colour) : entry.colour;
    const Rgba base{shown.r, shown.g, shown.b, 255};
    widgets::rounded_vgradient(p, {lo.x, lo.y, hi.x, hi.y}, 8.0F, lift(base, 0.88F, 30.6F), lift(base, 0.9F, 0.0F));
    // Compares with the stored palette colour, not with the vivid one shown, because painting
    // stores the former. A colour that matches no entry exactly leaves the grid unmarked.
    const bool marked =
        current && (*current)[0] == entry.colour.r && (*current)[1] == entry.colour.g && (*current)[2] == entry.colour.b;
    if (marked) {
      p.AddRect(ImVec2(lo.x - 2.5F, lo.y - 2.5F), ImVec2(hi.x + 2.5F, hi.y + 2.5F), IM_COL32_WHITE, 10.0F, 1.5F);
      const float cx = (lo.x + hi.x) / 2, cy = (lo.y + hi.y) / 2;
      const ImU32 ink = IM_COL32(16, 16, 18, 255);
      p.AddLine(ImVec2(cx - 5, cy), ImVec2(cx - 1.5F, cy + 3.5F), ink, 2.0F);
      p.AddLine(ImVec2(cx - 1.5F, cy + 3.5F), ImVec2(cx + 5, cy - 4), ink, 2.0F);
    }
    widgets::announce(kit, ImGui::GetItemID(), davud_kit::ui::Role::Button, "Color " + std::to_string(i + 1),
                      {at.x, at.y, at.x + 34.25F, at.y + 34.25F}, {}, marked);
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ImGui::PopID();
    if (i % 8 == 7) ImGui::Dummy(ImVec2(0, 2));
  }
  ImGui::PopStyleVar();
  if (painted) {
    auto [id, params] = paint_command(*painted, clips);
    (void)core.run(id, params);
  }
  // The swatches stay clickable with nothing selected; this only adds a hint. It follows the
  // Shift-adjusted target, so the text switches with the key.
  if (count == 0) {
    ImGui::PushStyleColor(ImGuiCol_Text, widgets::packed(widgets::themed({68, 70, 76, 255}, {138, 144, 158, 255})));
    ImGui::TextUnformatted(
        std::string(i18n::tr(clips ? "Select a clip to paint it." : "Select a track to paint it.")).c_str());
    ImGui::PopStyleColor();
  }
  form::caption(kit, "TIMELINE");
  form::card(kit, [&] {
    // The state keeps a fraction and the slider works in percent: 0.35 is shown as 35 and divided
    // by 100 again when it changes. Writing only on a change keeps the float from being rewritten
    // by rounding every frame.
    double tint = static_cast<double>(core.state.track_tint) * 100.0;
    if (form::slider(kit, tint, 0.0, 100.0, "Track tint", "Color in each lane.", "Track tint in the Timeline",
                     form::Format{"%", 0})
            .changed) {
      core.state.track_tint = static_cast<float>(tint / 100.0);
    }
  });
}

}  // namespace davud_ui::panels::windows
