/*
 * Draws the bus list and the outputs from one session snapshot per call, and turns what the user
 * does into named commands. Widgets only note a click, an edited name or a picked format; the
 * command runs after the row or button is drawn. A name being typed lives in the kit's memory
 * between frames, under an ID made from the bus name. New buses get a free numbered name worked
 * out from the same snapshot.
 */
#include "davud/ui/settings/routing_page.h"

#include <algorithm>

#include <imgui.h>

#include "davud/ui/app_core.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/cards/cards.h"
#include "davud/ui/widgets/region.h"

namespace davud_ui::panels::windows {

namespace {

using settings::Card;
using settings::RowControls;
using Json = nlohmann::ordered_json;

// Only A to Z are folded, so "BUS 3" equals "bus 3", while accented letters must match byte for
// byte. The size test comes first because std::equal is given no end for b and would read past a
// shorter one.
bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
           return lower(x) == lower(y);
         });
}

// Holds its own copies of the strings, so a row does not depend on the storage of the session's
// bus or of the format label.
struct BusRow {
  std::string name;
  std::string format;
};

// The name field's edit buffer, kept per bus name while the program runs.
davud_kit::ui::Id field_id(std::string_view bus) { return davud_kit::ui::derive(0, "bus_name", std::string(bus)); }

// Controls are placed from the right edge inwards: Delete, then the format, then the name field in
// the space left over. If a delete and a rename were both noted in one frame, only the delete
// runs.
void bus_row(AppCore& core, davud_kit::ui::Context& kit, Card& c, const BusRow& bus) {
  bool remove = false;
  std::optional<std::string> rename;
  c.row_said("", "", "", [&](RowControls& controls) {
    const float delete_w = ImGui::CalcTextSize("Delete").x + ImGui::GetStyle().FramePadding.x * 2.0F;
    controls.place(delete_w, ImGui::GetFrameHeight());
    // The bus name in the hidden part of the label gives each row's button its own ImGui ID. With
    // plain "Delete" the buttons of several rows would clash.
    remove = ImGui::Button(("Delete##delete_bus:" + bus.name).c_str());
    const auto [fw, fh] = std::pair{ImGui::CalcTextSize(bus.format.c_str()).x, ImGui::GetTextLineHeight()};
    controls.place(fw, fh);
    ImGui::TextUnformatted(bus.format.c_str());
    const float left = controls.row.left;
    // Read after the two place calls, when controls.right marks the free edge. The field keeps at
    // least 40 pixels even if a long format label leaves less.
    const float width = std::max(40.0F, controls.right - left);
    controls.place(width, ImGui::GetFrameHeight());
    // Text kept from an earlier frame comes first, and the bus name fills the field when nothing
    // is kept.
    std::string buffer = kit.memory().get<std::string>(field_id(bus.name)).value_or(bus.name);
    char text[256] = {};
    // string::copy writes no terminator. The zeroed array and the limit of 255 bytes make sure
    // that one remains for InputText.
    buffer.copy(text, sizeof text - 1);
    ImGui::SetNextItemWidth(width);
    ImGui::InputText(("##bus_name:" + bus.name).c_str(), text, sizeof text);
    // The rectangle here and IsItemDeactivated below refer to the last item submitted, so no other
    // ImGui item may come between the field and those calls.
    const ImVec2 lo = ImGui::GetItemRectMin();
    const ImVec2 hi = ImGui::GetItemRectMax();
    widgets::announce(kit, field_id(bus.name), davud_kit::ui::Role::TextField, "Bus name: " + bus.name,
                      settings::Rect{lo.x, lo.y, hi.x, hi.y}, text);
    buffer = text;
    kit.memory().insert(field_id(bus.name), buffer);
    // True in the one frame in which the field stops being edited, so a rename is sent once per
    // edit and not for each key. Leaving the field with the name unchanged sends nothing.
    if (ImGui::IsItemDeactivated() && buffer != bus.name) rename = buffer;
  });
  if (remove) {
    (void)core.run("setup.io", Json{{"action", "delete_bus"}, {"name", bus.name}});
  } else if (rename) {
    (void)core.run("setup.io", Json{{"action", "rename_bus"}, {"name", bus.name}, {"new_name", *rename}});
  }
}

}  // namespace

// Counting starts one above the number of buses and goes up until neither a bus nor a track has
// the name, ignoring ASCII case. With "Bus 1" and "Bus 3" it starts at 3, finds that taken and
// returns "Bus 4"; the gap at 2 is not filled.
std::string new_bus_name(const davud_model::session::Session& session) {
  for (std::size_t n = session.busses.size() + 1;; ++n) {
    const std::string name = "Bus " + std::to_string(n);
    const bool taken =
        std::ranges::any_of(session.busses, [&](const auto& b) { return same_ignoring_ascii_case(b.name, name); }) ||
        std::ranges::any_of(session.tracks, [&](const auto& t) { return same_ignoring_ascii_case(t.name, name); });
    if (!taken) return name;
  }
}

std::vector<davud_model::mixer::ChannelFormat> main_formats() {
  std::vector<davud_model::mixer::ChannelFormat> out;
  for (const auto& format : davud_model::mixer::ChannelFormat::ALL) {
    // The main output is offered from 2 to 16 channels, both included, so mono is left out.
    if (format.channels() >= 2 && format.channels() <= 16) out.push_back(format);
  }
  return out;
}

void io_body(AppCore& core, davud_kit::ui::Context& kit) {
  const auto session = core.engine.snapshot();
  std::vector<BusRow> buses;
  for (const auto& bus : session->busses) buses.push_back({bus.name, std::string(bus.format.label())});
  settings::card(kit, "BUSES", [&](Card& c) {
    if (buses.empty()) {
      c.row_said("No buses yet", i18n::tr("No buses yet"),
                 settings::shown_explanation("A bus gathers tracks: for a shared reverb, a drum group, a headphone mix"),
                 {});
      // Leaves only the card's lambda. The New Bus button and the outputs below are still drawn.
      return;
    }
    for (const auto& bus : buses) bus_row(core, kit, c, bus);
  });
  const bool add = ImGui::Button((std::string(i18n::tr("New Bus")) + "##new_bus").c_str());
  {
    const ImVec2 lo = ImGui::GetItemRectMin();
    const ImVec2 hi = ImGui::GetItemRectMax();
    widgets::announce(kit, ImGui::GetItemID(), davud_kit::ui::Role::Button, "New Bus",
                      settings::Rect{lo.x, lo.y, hi.x, hi.y});
  }
  // Run after the announcement above, which needs the rectangle and ID of the button as the last
  // item.
  if (add) (void)core.run("mix.new_bus", Json{{"name", new_bus_name(*session)}});
  // ImGui adds its item spacing after the dummy, so it is taken off first: with a spacing of 4 the
  // dummy is 4 high and the two make 8.
  ImGui::Dummy(ImVec2(0, 8.0F - ImGui::GetStyle().ItemSpacing.y));
  const auto main = session->main_format();
  settings::card(kit, "OUTPUTS", [&](Card& c) {
    // The count put into the line in the current language, so that the line shows in every one.
    std::string detail(i18n::tr("%N channels"));
    if (const std::size_t at = detail.find("%N"); at != std::string::npos) detail.replace(at, 2, std::to_string(main.channels()));
    std::optional<davud_model::mixer::ChannelFormat> picked;
    c.row_said("Main output", i18n::tr("Main output"), detail,
               [&](RowControls& controls) {
                 controls.place(190.0F, ImGui::GetFrameHeight());
                 ImGui::SetNextItemWidth(190.0F);
                 const std::string shown(i18n::tr(main.label()));
                 // EndCombo may be called only when BeginCombo returned true, so it stays inside
                 // this branch.
                 if (ImGui::BeginCombo("##main_output_format", shown.c_str())) {
                   for (const auto& format : main_formats()) {
                     const std::string label(i18n::tr(format.label()));
                     // Clicking the format already in use closes the list without setting picked,
                     // so no command runs.
                     if (ImGui::Selectable(label.c_str(), format == main) && !(format == main)) picked = format;
                   }
                   ImGui::EndCombo();
                 }
               });
    // The list shows translated labels, but the command gets the untranslated one, so its
    // parameter does not change with the language.
    if (picked) (void)core.run("setup.main_format", Json{{"format", std::string(picked->label())}});
    for (const auto& path : session->outputs) {
      c.row_said(path.name, i18n::tr(path.name), "", [&](RowControls& controls) {
        const std::string text =
            std::string(i18n::tr(path.format.label())) + " " + std::string(i18n::tr("from channel")) + " " +
            std::to_string(path.first_channel + 1);
        controls.place(ImGui::CalcTextSize(text.c_str()).x, ImGui::GetTextLineHeight());
        ImGui::PushStyleColor(ImGuiCol_Text, widgets::packed(settings::muted_colour()));
        ImGui::TextUnformatted(text.c_str());
        ImGui::PopStyleColor();
      });
    }
  });
}

}  // namespace davud_ui::panels::windows
