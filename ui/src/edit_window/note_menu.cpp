/*
 * Fills the menu that styles a track's note text: a row of colour swatches and a list of sizes.
 * current_swatch and current_note_size turn the track's stored style into a table index for
 * highlighting, and swatch_params and size_params turn a picked index back into parameters for
 * track.note_style. In both tables index 0 stands for the default and is sent as null. A pick runs
 * the command and closes the popup, so note_menu has to be called inside an open one.
 */
#include "davud/ui/edit_window/note_menu.h"

#include <cmath>
#include <string>

#include <imgui.h>

#include "davud/ui/app_core.h"
#include "davud/ui/docking/main_area.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/widgets/colours.h"
#include "davud/ui/widgets/region.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::edit_window::header {

namespace {

using Json = nlohmann::ordered_json;
using Rgb = std::array<std::uint8_t, 3>;

widgets::Rgba text_colour() { return widgets::themed(widgets::opaque(24, 25, 28), widgets::opaque(228, 231, 238)); }
widgets::Rgba dim_colour() { return widgets::themed(widgets::opaque(68, 70, 76), widgets::opaque(138, 144, 158)); }
// Drawn across the default swatch, which is filled with text_colour, so the two must contrast in
// each theme.
widgets::Rgba slash_colour() { return widgets::themed(widgets::opaque(216, 218, 222), widgets::opaque(26, 28, 33)); }

// Draw-list text takes no room in the layout; the Dummy of the same size moves the cursor past it.
void heading(std::string_view text) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const auto [w, h] = widgets::text_size(widgets::Family::Bold, 9.5F, text);
  widgets::draw_text(*ImGui::GetWindowDrawList(), widgets::Family::Bold, 9.5F, at.x, at.y, widgets::Anchor::LeftTop,
                     dim_colour(), text);
  ImGui::Dummy(ImVec2(w, h));
}

}  // namespace

// The entry without a colour must stay first: current_swatch returns 0 for a track with no colour
// and searches from 1.
const std::array<NoteSwatch, 10>& note_swatches() {
  static const std::array<NoteSwatch, 10> swatches{{
      {"Default", std::nullopt},
      {"White", Rgb{246, 246, 248}},
      {"Yellow", Rgb{250, 214, 92}},
      {"Orange", Rgb{255, 160, 72}},
      {"Red", Rgb{255, 98, 92}},
      {"Pink", Rgb{255, 128, 190}},
      {"Violet", Rgb{176, 150, 255}},
      {"Blue", Rgb{110, 170, 255}},
      {"Cyan", Rgb{96, 214, 230}},
      {"Green", Rgb{112, 214, 140}},
  }};
  return swatches;
}

const std::array<NoteSize, 4>& note_sizes() {
  static const std::array<NoteSize, 4> sizes{{{"Small", 10.5F}, {"Medium", 12.0F}, {"Large", 14.0F},
                                              {"Extra Large", 17.0F}}};
  return sizes;
}

// A colour that is not in the table gives nullopt, and the menu then marks no swatch.
std::optional<std::size_t> current_swatch(const davud_model::track::Track& track) {
  if (!track.note_color) return 0;
  const Rgb rgb{(*track.note_color)[0], (*track.note_color)[1], (*track.note_color)[2]};
  for (std::size_t i = 1; i < note_swatches().size(); ++i) {
    if (note_swatches()[i].rgb == rgb) return i;
  }
  return std::nullopt;
}

// A track without a size counts as 10.5 and matches index 0. The tolerance absorbs float rounding:
// 12.005 still matches Medium, while 13 matches nothing.
std::optional<std::size_t> current_note_size(const davud_model::track::Track& track) {
  const float size = track.note_size.value_or(10.5F);
  for (std::size_t i = 0; i < note_sizes().size(); ++i) {
    if (std::abs(size - note_sizes()[i].points) < 0.01F) return i;
  }
  return std::nullopt;
}

// Index 2 gives the array 250, 214, 92 and index 0 gives null. An index past the table throws from
// at().
nlohmann::ordered_json swatch_params(davud_model::TrackId track, std::size_t swatch) {
  const auto& rgb = note_swatches().at(swatch).rgb;
  nlohmann::ordered_json colour = nullptr;
  if (rgb) colour = nlohmann::ordered_json::array({(*rgb)[0], (*rgb)[1], (*rgb)[2]});
  return {{"track", track.value}, {"color", colour}};
}

nlohmann::ordered_json size_params(davud_model::TrackId track, std::size_t size) {
  // The smallest step is the note column's own size: null, not a number.
  if (size == 0) return {{"track", track.value}, {"size", nullptr}};
  // Index 2 sends 14 points; an index above 3 throws from at().
  return {{"track", track.value}, {"size", note_sizes().at(size).points}};
}

void note_menu(AppCore& core, const davud_model::track::Track& track) {
  widgets::Kit& kit = docking::kit_context(core);
  // An invisible item that keeps the popup at least 200 px wide.
  ImGui::Dummy(ImVec2(200.0F, 0.0F));
  heading(i18n::tr("TEXT COLOR"));
  ImGui::Dummy(ImVec2(0.0F, 2.0F));
  // Sets the gap between swatches, and is popped again before the size list so the rows there keep
  // the normal spacing.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6.0F, 6.0F));
  const auto current = current_swatch(track);
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  for (std::size_t i = 0; i < note_swatches().size(); ++i) {
    const auto& swatch = note_swatches()[i];
    if (i > 0) ImGui::SameLine();
    // Each button has the same label, so the index is what gives it an id of its own.
    ImGui::PushID(static_cast<int>(i));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton("swatch", ImVec2(16.0F, 16.0F));
    const bool hovered = ImGui::IsItemHovered();
    const ImVec2 c(at.x + 8.0F, at.y + 8.0F);
    // When current is empty it equals no index, so no ring of the chosen kind appears.
    if (current == i) {
      painter.AddCircle(c, 8.6F, widgets::packed(text_colour()), 0, 1.6F);
    } else if (hovered) {
      painter.AddCircle(c, 8.6F, widgets::packed(dim_colour()), 0, 1.0F);
    }
    const widgets::Rgba fill = swatch.rgb ? widgets::opaque((*swatch.rgb)[0], (*swatch.rgb)[1], (*swatch.rgb)[2])
                                          : text_colour();
    painter.AddCircleFilled(c, 6.0F, widgets::packed(fill));
    // The default has no colour of its own, so it shows the text colour with a diagonal slash.
    if (!swatch.rgb) {
      painter.AddLine(ImVec2(c.x - 4.0F, c.y + 4.0F), ImVec2(c.x + 4.0F, c.y - 4.0F), widgets::packed(slash_colour()),
                      1.2F);
    }
    // The drawing above submits no items, so GetItemID still refers to this swatch's button.
    widgets::announce(kit, ImGui::GetItemID(), davud_kit::ui::Role::Button, "Text color " + std::string(swatch.name),
                      {at.x, at.y, at.x + 16.0F, at.y + 16.0F}, {}, current == i);
    if (hovered) ImGui::SetTooltip("%s", std::string(i18n::tr(swatch.name)).c_str());
    ImGui::PopID();
    // Checked after PopID, so the id stack is balanced before the command runs. The loop goes on,
    // and the remaining swatches are still drawn this frame.
    if (clicked) {
      (void)core.run("track.note_style", swatch_params(track.id, i));
      ImGui::CloseCurrentPopup();
    }
  }
  ImGui::PopStyleVar();
  ImGui::Dummy(ImVec2(0.0F, 4.0F));
  ImGui::Separator();
  heading(i18n::tr("TEXT SIZE"));
  const auto size = current_note_size(track);
  for (std::size_t i = 0; i < note_sizes().size(); ++i) {
    const std::string label(i18n::tr(note_sizes()[i].name));
    const bool chosen = ImGui::Selectable(label.c_str(), size == i);
    // The id and rectangle are those of the Selectable just submitted, so no other item may come
    // between them.
    widgets::announce(kit, ImGui::GetItemID(), davud_kit::ui::Role::Button, label,
                      {ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y, ImGui::GetItemRectMax().x,
                       ImGui::GetItemRectMax().y},
                      {}, size == i);
    if (chosen) {
      (void)core.run("track.note_style", size_params(track.id, i));
      ImGui::CloseCurrentPopup();
    }
  }
}

}  // namespace davud_ui::edit_window::header
