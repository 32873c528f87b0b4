// The send target menu: a header naming the slot and its destination, a
// search field over the session's buses, the bus rows and a footer with
// "new bus..." and, for a used slot, "Remove send". It only returns the
// choice; the slot runs the command.

#include <algorithm>
#include <string>
#include <variant>

#include <imgui.h>
#include <misc/cpp/imgui_stdlib.h>

#include "davud/ui/i18n/translate.h"
#include "davud/ui/mix_window/sends.h"
#include "davud/ui/widgets/colours.h"

namespace davud_ui::mix_window::sends {

namespace {

namespace ui = davud_kit::ui;

// Trims the ends and lowers A to Z, so "  Drum Bus " becomes "drum bus". Inner spaces stay, and so
// do bytes outside ASCII, which keeps UTF-8 names whole. Text of blanks alone becomes empty and
// counts as no search.
std::string search_text(std::string_view raw) {
  const auto first = raw.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = raw.find_last_not_of(" \t\r\n");
  std::string out(raw.substr(first, last - first + 1));
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The end pointer is passed because a string_view need not be terminated. The text is not a format
// string, so a percent sign in a bus name prints as it is.
void coloured(std::string_view text, widgets::Rgba colour) {
  ImGui::PushStyleColor(ImGuiCol_Text, widgets::packed(colour));
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopStyleColor();
}

// The id and the rectangle are those of the last item, so nothing may be submitted between the
// button and its announcement.
bool announced_button(widgets::Kit& kit, const std::string& label) {
  const bool clicked = ImGui::Button(label.c_str());
  widgets::announce(kit, ImGui::GetItemID(), ui::Role::Button, label,
                    {ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y, ImGui::GetItemRectMax().x,
                     ImGui::GetItemRectMax().y});
  return clicked;
}

}  // namespace

// Runs each frame inside the open popup and returns an empty choice until the user picks
// something. At most one of the bus and the footer entry is set.
RouteChoice send_route_menu(widgets::Kit& kit, const RouteMenuInput& input) {
  RouteChoice choice;
  // Header.
  if (!input.current) {
    ImGui::PushFont(nullptr, ImGui::GetFontSize() * 1.05F);
    ImGui::TextUnformatted(choose_header(input.slot).c_str());
    ImGui::PopFont();
  } else {
    ImGui::TextUnformatted(("Send " + std::to_string(input.slot + 1)).c_str());
    ImGui::SameLine();
    coloured(input.current->second, widgets::themed({18, 108, 40, 255}, {232, 236, 248, 255}));
    ImGui::PushFont(nullptr, 8.0F);
    coloured(i18n::tr("DESTINATION"), widgets::themed({68, 70, 76, 255}, {138, 144, 158, 255}));
    ImGui::PopFont();
  }

  // The search field: its text and the keyboard-highlighted row live under one id per slot.
  const ui::Id search_id = ui::derive(0, "send-bus-search", input.track.value, input.slot);
  const ui::Id highlight_id = ui::derive(search_id, "highlight");
  // The menu is rebuilt each frame, so the text and the highlight are read from the kit's memory
  // here and written back after the key handling.
  std::string raw = kit.memory().get<std::string>(search_id).value_or(std::string());
  std::size_t highlight = kit.memory().get<std::size_t>(highlight_id).value_or(0);
  // Each opening starts with an empty search and the first row. The focus call acts on the next
  // widget, so it has to come before the search field.
  if (ImGui::IsWindowAppearing()) {
    raw.clear();
    highlight = 0;
    ImGui::SetKeyboardFocusHere();
  }
  ImGui::PushID(static_cast<int>(search_id));
  ImGui::SetNextItemWidth(-1.0F);
  const bool typed = ImGui::InputTextWithHint("##search", "Search buses\xE2\x80\xA6", &raw);
  widgets::announce(kit, ImGui::GetItemID(), ui::Role::TextField, "Search buses",
                    {ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y, ImGui::GetItemRectMax().x,
                     ImGui::GetItemRectMax().y},
                    raw);
  // Refers to the last item, so it must be read before any other widget is submitted.
  const bool search_focused = ImGui::IsItemActive();
  ImGui::PopID();
  const std::string search = search_text(raw);
  // The rows are indices into input.buses, not buses: the highlight counts in rows and has to go
  // through this list to reach a bus.
  const auto rows = matching_buses(input.buses, search);
  if (typed) highlight = 0;
  // The keys work only with search text and at least one match. The check for rows also protects
  // rows.size() - 1, which would wrap round to a huge number when empty.
  if (!search.empty() && !rows.empty()) {
    if (ImGui::IsKeyPressed(ImGuiKey_DownArrow)) highlight = std::min(highlight + 1, rows.size() - 1);
    if (ImGui::IsKeyPressed(ImGuiKey_UpArrow) && highlight > 0) --highlight;
    // The list may have become shorter since the highlight was stored: 4 with three rows left
    // becomes 2.
    highlight = std::min(highlight, rows.size() - 1);
    const bool enter = ImGui::IsKeyPressed(ImGuiKey_Enter, false) || ImGui::IsKeyPressed(ImGuiKey_KeypadEnter, false);
    // Enter makes the search field give up its focus, possibly in this same frame, so a field that
    // was just deactivated counts as well as an active one.
    if (enter && (search_focused || ImGui::IsItemDeactivated())) choice.bus = input.buses[rows[highlight]].name;
  }
  kit.memory().insert(search_id, raw);
  kit.memory().insert(highlight_id, highlight);

  // Rows: only the visible ones are laid out.
  const auto* current_bus =
      input.current ? std::get_if<davud_model::mixer::Route::Bus>(&input.current->first.target) : nullptr;
  const float row_height = ImGui::GetFrameHeight();
  // Grows with the rows up to 320 pixels: five rows of 20 give 104, sixteen would give 324 and are
  // capped. With no match the height is 4 and not 0, which BeginChild would take as all the
  // remaining space.
  const float list_height = std::min(320.0F, row_height * static_cast<float>(rows.size()) + 4.0F);
  if (ImGui::BeginChild("send-bus-rows", ImVec2(0.0F, list_height))) {
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(rows.size()), row_height);
    while (clipper.Step()) {
      for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
        const auto& bus = input.buses[rows[static_cast<std::size_t>(i)]];
        const bool keyed = !search.empty() && static_cast<std::size_t>(i) == highlight;
        const bool current = current_bus != nullptr && current_bus->id == bus.id;
        // One row is marked at most by position: the keyboard highlight during a search, so that
        // the mark shows what Enter will take. Without a search the mark shows the current
        // destination, matched by bus id.
        const bool marked = search.empty() ? current : keyed;
        // Selectable takes its id from the name, so the row number keeps two buses with equal
        // names apart.
        ImGui::PushID(i);
        if (ImGui::Selectable(bus.name.c_str(), marked, ImGuiSelectableFlags_None, ImVec2(0.0F, row_height))) {
          choice.bus = bus.name;
        }
        widgets::announce(kit, ImGui::GetItemID(), ui::Role::Button, bus.name,
                          {ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y, ImGui::GetItemRectMax().x,
                           ImGui::GetItemRectMax().y},
                          {}, marked);
        ImGui::PopID();
      }
    }
  }
  // EndChild is due even when BeginChild returned false, so it stands outside the condition.
  ImGui::EndChild();

  // Footer.
  ImGui::Separator();
  if (announced_button(kit, std::string(i18n::tr("new bus...")))) choice.footer = SendFooter::NewBus;
  if (input.current) {
    ImGui::SameLine();
    if (announced_button(kit, std::string(i18n::tr("Remove send")))) choice.footer = SendFooter::Remove;
  }
  // A footer entry wins over a bus picked in the same frame, so the caller never gets both.
  if (choice.footer) choice.bus.reset();
  return choice;
}

}  // namespace davud_ui::mix_window::sends
