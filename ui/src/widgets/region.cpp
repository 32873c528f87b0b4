/*
 * Gives widgets their ids, their place in the layout, their pointer response, their accessibility
 * record and their tooltips, on top of ImGui and the kit. A widget usually derives an id from the
 * current scope, calls allocate to take room and sense the pointer, draws itself, then calls
 * tooltip and announce with the same response. Tooltips shown through the kit are also noted in
 * its memory, where tooltip_shown reads them back.
 */
#include "davud/ui/widgets/region.h"

#include <imgui.h>

#include <cstdint>
#include <string>

#include "davud/kit/imgui/items.h"
#include "davud/kit/imgui/windows.h"
#include "davud/ui/records/shortcuts/chord.h"

namespace davud_ui::widgets {

Id region_id() {
  return davud_kit::imgui::current_id_scope();
}

Id region_id(std::string_view salt) { return davud_kit::ui::derive(region_id(), salt); }

Response sense(Kit& kit, const davud_kit::layout::Rect& rect, Id id, Sense how) {
  Response r = davud_kit::ui::interact(kit, rect, id, how);
  // The last click count is used because it still holds at the release, when the per-press count
  // is back to zero. Exactly two counts, so a third quick click is no second double click.
  r.double_clicked = r.clicked && ImGui::GetIO().MouseClickedLastCount[ImGuiMouseButton_Left] == 2;
  return r;
}

Response allocate(Kit& kit, float w, float h, Id id, Sense how) {
  // Read before item_size, which moves the cursor on past this item.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  davud_kit::imgui::item_size(ImVec2(w, h));
  return sense(kit, {at.x, at.y, at.x + w, at.y + h}, id, how);
}

davud_kit::layout::Rect region_clip() {
  return davud_kit::imgui::current_clip_rect();
}

bool region_enabled() { return !davud_kit::imgui::items_disabled(); }

Modifiers modifiers() {
  const ImGuiIO& io = ImGui::GetIO();
  // The last field is the command key: either Ctrl or Super sets it.
  return {io.KeyAlt, io.KeyCtrl, io.KeyShift, io.KeyCtrl || io.KeySuper};
}

void announce(Kit& kit, Id id, davud_kit::ui::Role role, std::string_view label, const davud_kit::layout::Rect& rect,
              std::string_view value, bool selected, bool checked) {
  davud_kit::ui::AccessNode node;
  node.id = id;
  node.role = role;
  // A name that says a chord says it with this system's keys, as the tooltip does.
  constexpr bool kApple = false;
  node.label = shortcuts::platform_keys(label, kApple);
  node.value = std::string(value);
  node.enabled = region_enabled();
  node.selected = selected;
  node.rect = rect;
  node.checked = checked;
  kit.access().announce(std::move(node));
}

void tooltip(const Response& response, std::string_view text) {
  if (!response.hovered || text.empty()) return;
  constexpr bool kApple = false;
  const std::string shown = shortcuts::platform_keys(text, kApple);
  if (ImGui::BeginTooltip()) {
    ImGui::TextUnformatted(shown.data(), shown.data() + shown.size());
    ImGui::EndTooltip();
  }
}

namespace {

struct ShownTooltip {
  std::uint64_t pass = 0;
  std::string text;
};
// One fixed id for the whole kit, so the latest tooltip replaces the one before.
davud_kit::ui::Id shown_tooltip_id() { return davud_kit::ui::derive(0, "davud.tooltip_shown"); }

}  // namespace

void tooltip(Kit& kit, const Response& response, std::string_view text) {
  tooltip(response, text);
  if (!response.hovered || text.empty()) return;
  constexpr bool kApple = false;
  kit.memory().insert(shown_tooltip_id(), ShownTooltip{kit.pass(), shortcuts::platform_keys(text, kApple)});
}

void tooltip_below(Kit& kit, float x, float y, std::string_view text) {
  if (text.empty()) return;
  ImGui::SetNextWindowPos(ImVec2(x, y + 4.0F));
  if (ImGui::BeginTooltip()) {
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::EndTooltip();
  }
  kit.memory().insert(shown_tooltip_id(), ShownTooltip{kit.pass(), std::string(text)});
}

std::optional<std::string> tooltip_shown(Kit& kit) {
  const auto shown = kit.memory().get<ShownTooltip>(shown_tooltip_id());
  // A note holds for its own pass and the next, so that a reader that runs before the widgets
  // still finds it: one from pass 10 is answered in 11 but not in 12.
  if (!shown || shown->pass + 1 < kit.pass()) return std::nullopt;
  return shown->text;
}

}  // namespace davud_ui::widgets
