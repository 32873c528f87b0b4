/*
 * Names routes for display and draws the popup menu that changes a track's input or output.
 * route_popup opens the popup under the clicked box and, while it stays open, calls route_menu to
 * draw the hardware rows, a searchable bus submenu and a row that clears the route. A click on a
 * route row does not edit the session here: run_route turns it into a track.input or track.output
 * command. The current hardware row is found by comparing names, so input_rows and input_name have
 * to spell an input alike, as in "In 1-2". The bus search text lives in the kit's memory between
 * frames.
 */
#include "davud/ui/mix_window/routing.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <variant>

#include <imgui.h>
#include <misc/cpp/imgui_stdlib.h>
#include <nlohmann/json.hpp>

#include "davud/kit/imgui/popups.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/ui/dialogs/dialog.h"
#include "davud/ui/i18n/translate.h"

namespace davud_ui::mix_window::routing {

namespace {

using davud_model::mixer::Route;
using Json = nlohmann::ordered_json;

// Declared ahead because hardware_inputs calls it before its definition further down.
bool menu_row(widgets::Kit& kit, const std::string& text, bool marked);

// How many Unicode scalar values a UTF-8 text holds: every byte that does
// not continue a sequence starts one.
std::size_t scalar_count(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The byte offset where scalar number `n` (from 0) begins.
std::size_t byte_of_scalar(std::string_view text, std::size_t n) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character, so an offset returned here never falls
    // inside one.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (seen == n) return i;
    ++seen;
  }
  // With n at or past the number of characters, the end of the text is returned, so a substr up to
  // it keeps everything.
  return text.size();
}

// Pads to at least two digits without cutting longer numbers: 7 gives "07" and 128 gives "128".
// The buffer has room for the 20 digits of the largest 64-bit value and the terminator.
std::string two_digits(std::uint64_t n) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%02llu", static_cast<unsigned long long>(n));
  return buffer;
}

// Joins prefix and text with a middle dot; without a prefix the text comes back alone, so no stray
// separator is left in front.
std::string described(std::string_view prefix, std::string text) {
  if (prefix.empty()) return text;
  return std::string(prefix) + " \xC2\xB7 " + text;
}

// Folds ASCII letters only. The bytes of multi-byte UTF-8 characters are left as they are, so the
// text stays valid, but an accented capital does not match its small letter.
std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  // A text that is empty or all blanks ends here, which also keeps npos out of the length computed
  // below.
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

// Builds the command's parameters from the track id and a value under the key "input" or "output".
// The "fit" key is left out altogether unless asked for, and the command's result is dropped.
void run_route(AppCore& core, davud_model::TrackId track, bool input, const std::string& value, bool fit) {
  Json params{{"track", track.value}, {input ? "input" : "output", value}};
  if (fit) params["fit"] = true;
  (void)core.run(input ? "track.input" : "track.output", params);
}

void heading(std::string_view text) {
  const ImU32 ink = theme::is_light() ? IM_COL32(68, 70, 76, 255) : IM_COL32(138, 144, 158, 255);
  ImGui::PushStyleColor(ImGuiCol_Text, ink);
  // Both ends are passed because a string_view need not end in a null byte.
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopStyleColor();
}

// The number of inputs of the interface in use, and its name; 8 unnamed without one.
std::pair<std::string, std::uint64_t> input_device(const AppCore& core) {
  // A device that reports zero inputs counts as no device, so the channel count returned is never
  // 0.
  if (core.player && core.player->has_input() && core.player->input_channels() > 0) {
    return {core.player->device().name, core.player->input_channels()};
  }
  return {std::string(), 8};
}

// A list of hardware inputs; the clicked row's value, if any.
std::optional<std::string> hardware_inputs(widgets::Kit& kit, const std::string& device, std::uint64_t channels, bool stereo,
                                           const std::string& current) {
  const auto rows = input_rows(short_text(device, 30), channels, stereo);
  std::optional<std::string> picked;
  // The two lists have separate child ids, so they do not share a scroll position. The height
  // follows the rows up to a limit: 8 rows give 22 * 8 + 8 = 184, while 20 rows would give 448 and
  // are held at 440, where the list scrolls.
  ImGui::BeginChild(stereo ? "route_inputs_stereo" : "route_inputs_mono",
                    ImVec2(260.0F, std::min(440.0F, 22.0F * static_cast<float>(rows.size()) + 8.0F)),
                    ImGuiChildFlags_None);
  for (const auto& row : rows) {
    const std::string label = row.number + "   " + row.description;
    // The row shows number and description, but what is compared with the current input and handed
    // back is its value, such as "In 3".
    if (menu_row(kit, label, row.value == current)) picked = row.value;
  }
  // ImGui wants EndChild after BeginChild whatever that returned, so there is no early way out of
  // the loop above.
  ImGui::EndChild();
  return picked;
}

// A selectable row of the menu, announced under its text so that it can be found and reached.
bool menu_row(widgets::Kit& kit, const std::string& text, bool marked) {
  const bool clicked = ImGui::Selectable(text.c_str(), marked);
  // The rectangle and id read here belong to the last item submitted, so nothing may be drawn
  // between the Selectable and these calls.
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  widgets::announce(kit, ImGui::GetItemID(), davud_kit::ui::Role::Button, text, {min.x, min.y, max.x, max.y}, {},
                    marked);
  return clicked;
}

}  // namespace

// Cuts by characters, not bytes, and counts the ellipsis within the limit: with max_chars 30, a
// name of 31 characters keeps 29 and gains the ellipsis. A limit of 0 gives an empty text, and
// that check also keeps max_chars - 1 from wrapping around.
std::string short_text(std::string_view text, std::size_t max_chars) {
  if (scalar_count(text) <= max_chars) return std::string(text);
  if (max_chars == 0) return {};
  return std::string(text.substr(0, byte_of_scalar(text, max_chars - 1))) + "\xE2\x80\xA6";
}

// The session's first output counts as the main one; a fixed name stands in when the session has
// none.
std::string main_output_name(const davud_model::session::Session& session) {
  return session.outputs.empty() ? std::string("Out 1-2") : session.outputs.front().name;
}

// Gives the text for whichever alternative the route holds. The choice is made with if constexpr
// because the alternatives have different members: the last branch compiles only for those with a
// name.
std::string route_name(const davud_model::session::Session& session, const davud_model::mixer::Route& route) {
  return std::visit(
      [&](const auto& target) -> std::string {
        using T = std::decay_t<decltype(target)>;
        if constexpr (std::is_same_v<T, Route::None>) {
          return "no output";
        } else if constexpr (std::is_same_v<T, Route::Main>) {
          return main_output_name(session);
        } else if constexpr (std::is_same_v<T, Route::Bus>) {
          const auto& buses = session.busses;
          const auto found =
              std::find_if(buses.begin(), buses.end(), [&](const auto& bus) { return bus.id == target.id; });
          // A route can hold the id of a bus that the session does not contain; it then reads
          // "bus?" instead of dereferencing the end iterator.
          return found == buses.end() ? std::string("bus?") : found->name;
        } else {
          return target.name;
        }
      },
      route.target);
}

// For the four kinds listed, an input without a route is named from the track's channel count: 1
// or 0 channels give "In 1", 2 give "In 1-2". Other kinds read "no input", and an input with a
// route goes through route_name.
std::string input_name(const davud_model::session::Session& session, const davud_model::track::Track& track) {
  using davud_model::track::TrackKind;
  const bool records = track.kind == TrackKind::Audio || track.kind == TrackKind::Midi ||
                       track.kind == TrackKind::Instrument || track.kind == TrackKind::Video;
  if (records && std::holds_alternative<davud_model::mixer::Route::None>(track.mixer.input.target)) {
    const std::uint32_t n = track.format.channels();
    return n <= 1 ? std::string("In 1") : "In 1-" + std::to_string(n);
  }
  // An input without a route takes nothing in: it reads as the menu row that clears it.
  if (std::holds_alternative<davud_model::mixer::Route::None>(track.mixer.input.target)) return "no input";
  return route_name(session, track.mixer.input);
}

// Each row carries the value sent to the command, the padded number and the description. Mono
// gives one row per channel, and at least one even for 0 channels.
std::vector<InputRow> input_rows(std::string_view prefix, std::uint64_t channels, bool stereo) {
  std::vector<InputRow> rows;
  if (!stereo) {
    const std::uint64_t count = std::max<std::uint64_t>(channels, 1);
    rows.reserve(count);
    for (std::uint64_t c = 1; c <= count; ++c) {
      rows.push_back({"In " + std::to_string(c), two_digits(c), described(prefix, "Input " + std::to_string(c))});
    }
    return rows;
  }
  // Whole pairs only: 5 channels give 2 pairs and leave the fifth out, while 0 or 1 channel still
  // gives one pair.
  const std::uint64_t pairs = std::max<std::uint64_t>(channels, 2) / 2;
  rows.reserve(pairs);
  for (std::uint64_t i = 0; i < pairs; ++i) {
    // Channels are numbered from 1, so pair 0 is 1 and 2, and pair 1 is 3 and 4. The value uses a
    // plain hyphen, which input_name also writes; the en dash appears only in the displayed texts.
    const std::uint64_t c = 2 * i + 1;
    rows.push_back({"In " + std::to_string(c) + "-" + std::to_string(c + 1),
                    two_digits(c) + "\xE2\x80\x93" + two_digits(c + 1),
                    described(prefix, "Input " + std::to_string(c) + "\xE2\x80\x93" + std::to_string(c + 1))});
  }
  return rows;
}

void route_menu(const Host& host, widgets::Kit& kit, davud_model::TrackId track, bool input) {
  // Held for the whole call: the commands it runs replace the session.
  const davud_engine::Snapshot held = host.core.engine.snapshot();
  const auto& session = *held;
  // May be null when the snapshot has no such track; the uses below check for it, and then no row
  // is marked.
  const auto* found = session.track(track);
  ImGui::Dummy(ImVec2(220.0F, 0.0F));
  heading(i18n::tr("INTERFACE"));
  if (!input) {
    const std::string device = host.core.player ? host.core.player->device().name : std::string();
    ImGui::TextUnformatted(short_text(device.empty() ? std::string("none") : device, 26).c_str());
    ImGui::Separator();
    heading(i18n::tr("OUTPUT"));
    const std::string main = main_output_name(session);
    const std::string text = device.empty() ? main : short_text(device, 22) + " \xC2\xB7 " + main;
    // Compared by displayed name, so a route that reads the same as the main output is marked too.
    const bool marked = found != nullptr && route_name(session, found->mixer.output) == main;
    if (menu_row(kit, text, marked)) {
      run_route(host.core, track, false, "main", false);
      ImGui::CloseCurrentPopup();
    }
  } else {
    const auto [device, channels] = input_device(host.core);
    const std::string line = device.empty()
                                 ? std::string(i18n::tr("No audio interface found"))
                                 : short_text(device, 24) + "  \xC2\xB7  " + std::to_string(channels) + " in";
    ImGui::TextUnformatted(line.c_str());
    ImGui::Separator();
    const std::string current = found != nullptr ? input_name(session, *found) : std::string();
    std::optional<std::string> picked;
    if (ImGui::BeginMenu(std::string(i18n::tr("Mono")).c_str())) {
      // Assigned only when a row was clicked, so that the stereo list cannot wipe out a pick made
      // in the mono one.
      if (auto row = hardware_inputs(kit, device, channels, false, current)) picked = row;
      ImGui::EndMenu();
    }
    if (ImGui::BeginMenu(std::string(i18n::tr("Stereo")).c_str())) {
      if (auto row = hardware_inputs(kit, device, channels, true, current)) picked = row;
      ImGui::EndMenu();
    }
    // The command waits until both submenus have been ended. Hardware picks are the ones that pass
    // fit as true.
    if (picked) {
      run_route(host.core, track, true, *picked, true);
      ImGui::CloseCurrentPopup();
    }
  }
  // The Master sums the mix: its output into a bus, which the engine refuses, is not offered.
  const bool offers_buses = input || found == nullptr || found->kind != davud_model::track::TrackKind::Master;
  if (offers_buses && ImGui::BeginMenu(std::string(i18n::tr("Bus")).c_str())) {
    ImGui::Dummy(ImVec2(240.0F, 0.0F));
    ImGui::PushID(static_cast<int>(track.value));
    ImGui::PushID(input ? "route-bus-search-in" : "route-bus-search-out");
    // Track and direction are part of the key, so each menu keeps its own search text.
    const davud_kit::ui::Id search_id = davud_kit::ui::derive(0, "route-bus-search", track.value, input);
    std::string search = kit.memory().get<std::string>(search_id).value_or(std::string());
    // On the frame the submenu appears, the old search is dropped and the field below gets the
    // keyboard; doing this on later frames would erase what is being typed.
    if (ImGui::IsWindowAppearing()) {
      search.clear();
      ImGui::SetKeyboardFocusHere();
    }
    ImGui::SetNextItemWidth(-1.0F);
    ImGui::InputTextWithHint("##search", "Search buses\xE2\x80\xA6", &search);
    kit.memory().insert(search_id, search);
    // The filter uses a trimmed, lower-case copy, while the stored text stays as typed. A search
    // of blanks alone becomes empty and lists all the buses.
    const std::string wanted = lowered(trimmed(search));
    std::optional<std::string> taken;
    // Sized from all the buses, not the matching ones, so the list keeps its height while the
    // search narrows it.
    ImGui::BeginChild("rows", ImVec2(0.0F, std::min(320.0F, 22.0F * static_cast<float>(session.busses.size()) + 4.0F)));
    for (const auto& bus : session.busses) {
      if (!wanted.empty() && lowered(bus.name).find(wanted) == std::string::npos) continue;
      // Two buses may bear the same name; the bus id keeps their rows distinct for ImGui.
      ImGui::PushID(static_cast<int>(bus.id.value));
      if (menu_row(kit, bus.name, false)) taken = bus.name;
      ImGui::PopID();
    }
    ImGui::EndChild();
    ImGui::PopID();
    ImGui::PopID();
    // Straight under the bus rows: the bus is named in the dialog, then made
    // and routed when it is confirmed.
    const bool new_bus = menu_row(kit, std::string(i18n::tr("New bus...")), false);
    if (taken) {
      run_route(host.core, track, input, *taken, false);
      // Called inside a submenu, this closes the parent menus along with it.
      ImGui::CloseCurrentPopup();
    } else if (new_bus) {
      host.open_new_bus(dialogs::NewBusFor{track, false, input});
      ImGui::CloseCurrentPopup();
    }
    ImGui::EndMenu();
  }
  ImGui::Separator();
  if (menu_row(kit, input ? "No input" : "No output", false)) {
    run_route(host.core, track, input, "none", false);
    ImGui::CloseCurrentPopup();
  }
  ImGui::Separator();
  if (menu_row(kit, std::string(i18n::tr("Audio Hardware...")), false)) {
    // The Settings window lies above this room: its page and switch are set as its opener does.
    host.core.state.settings_tab = "audio";
    host.core.state.show_settings = true;
    ImGui::CloseCurrentPopup();
  }
}

void route_popup(const Host& host, widgets::Kit& kit, const davud_kit::ui::Response& box, davud_model::TrackId track,
                 bool input) {
  const ImGuiID popup = box.id;
  if (box.clicked && !davud_kit::imgui::popup_open(popup)) davud_kit::imgui::open_popup(popup);
  if (!davud_kit::imgui::popup_open(popup)) return;
  // Placed at the box's lower left corner on appearing only; later frames leave the position
  // alone.
  ImGui::SetNextWindowPos(ImVec2(box.rect.left, box.rect.bottom), ImGuiCond_Appearing);
  // EndPopup belongs inside the branch: ImGui allows it only when the popup did begin.
  if (davud_kit::imgui::begin_popup(popup, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                     ImGuiWindowFlags_NoSavedSettings)) {
    route_menu(host, kit, track, input);
    ImGui::EndPopup();
  }
}

}  // namespace davud_ui::mix_window::routing
