/*
 * Offers instruments for the selected instrument track and gathers the list of those available.
 * instrument_menu asks instrument_target for the track; without one it shows a disabled entry,
 * otherwise it opens a submenu whose contents come from the console's own instrument menu. Each
 * entry's place on screen goes into host.menus.drawn under its path. instrument_choices builds its
 * list separately, from the built-in processors, the house plug-ins and the cached VST3 and CLAP
 * scans.
 */
#include "davud/ui/mix_window/instrument_menu.h"

#include <algorithm>
#include <cctype>

#include <imgui.h>

#include "davud/clap_host/registry.h"
#include "davud/dsp/registry.h"
#include "davud/model/session.h"
#include "davud/ui/docking/main_area.h"
#include "davud/ui/house/house.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/menus/menu_state.h"
#include "davud/ui/menus/vst3_scan.h"
#include "davud/ui/mix_window/plugin_menu.h"

namespace davud_ui::menus {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which bytes above 127 can be as plain char.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Where the item lay, for scripts that aim at menus.
void note_drawn(const mix_window::Host& host, std::string path) {
  // Describes the item submitted last, so it has to run before another item is drawn.
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 size = ImGui::GetItemRectSize();
  host.menus.drawn.emplace_back(std::move(path), std::array<float, 4>{min.x, min.y, size.x, size.y});
}

}  // namespace

// With several instrument tracks selected, the first in session order wins, not the first
// selected. Tracks 5 and 8 selected as {8, 5} give 5.
std::optional<davud_model::TrackId> instrument_target(const AppCore& core) {
  const auto& session = core.engine.session();
  const auto& selected = session.edit.selected_tracks;
  for (const auto& track : session.tracks) {
    if (track.kind != davud_model::track::TrackKind::Instrument) continue;
    if (std::ranges::find(selected, track.id) != selected.end()) return track.id;
  }
  return std::nullopt;
}

std::vector<InstrumentChoice> instrument_choices(const mix_window::Host& host) {
  std::vector<InstrumentChoice> choices;
  for (const auto* info : davud_dsp::builtin_infos()) {
    if (info->is_instrument) choices.push_back({info->id, info->name});
  }
  for (const auto& plugin : house::plugins()) {
    if (plugin.is_instrument) choices.push_back({plugin.id, plugin.name});
  }
  std::vector<davud_vst3_host::Vst3Descriptor> scanned;
  // Without a cached scan the VST3 part is simply left out.
  if (auto cached = host.scanner().cached()) {
    for (auto& descriptor : *cached) {
      // The program's own plug-ins are listed once, above.
      if (descriptor.is_instrument && !house::shadows(descriptor.name)) scanned.push_back(std::move(descriptor));
    }
  }
  // By vendor, then name, ignoring ASCII case; equal entries keep the order of the scan.
  std::ranges::stable_sort(scanned, [](const auto& a, const auto& b) {
    return std::pair(lower(a.vendor), lower(a.name)) < std::pair(lower(b.vendor), lower(b.name));
  });
  for (const auto& descriptor : scanned) choices.push_back({descriptor.id, descriptor.name});
  // Sorted on its own and appended, so CLAP instruments follow all VST3 ones. An instrument
  // present in both formats is listed twice.
  if (auto clap_found = davud_clap_host::registry::cached()) {
    std::vector<davud_clap_host::ClapDescriptor> instruments;
    for (auto& descriptor : *clap_found) {
      if (descriptor.is_instrument && !house::shadows(descriptor.name)) instruments.push_back(std::move(descriptor));
    }
    std::ranges::stable_sort(instruments, [](const auto& a, const auto& b) {
      return std::pair(lower(a.vendor), lower(a.name)) < std::pair(lower(b.vendor), lower(b.name));
    });
    for (const auto& descriptor : instruments) choices.push_back({descriptor.id, descriptor.name});
  }
  return choices;
}

void instrument_menu(const mix_window::Host& host) {
  const std::string label(i18n::tr("Instrument"));
  const auto target = instrument_target(host.core);
  if (!target) {
    ImGui::BeginDisabled();
    ImGui::MenuItem(label.c_str());
    ImGui::EndDisabled();
    note_drawn(host, std::string(kInstrumentPath));
    // ImGui reports no hover for disabled items unless this flag is given, and the hint is meant
    // for just that case.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
      ImGui::SetTooltip("%s", i18n::tr("Select a MIDI track").data());
    }
    return;
  }
  const bool open = ImGui::BeginMenu(label.c_str());
  // Noted before the early return, so the entry is recorded while the submenu is closed too, and
  // before the submenu's items take its place as the last item.
  note_drawn(host, std::string(kInstrumentPath));
  if (!open) return;
  // The track's instrument menu of the console: search, built-in and VST3;
  // the choice is one step and its window opens on the next frame.
  mix_window::plugin_menu::instrument_menu(
      host.core, docking::kit_context(host.core), *target,
      [&host](const std::string& path) { note_drawn(host, std::string(kInstrumentPath) + " > " + path); });
  ImGui::EndMenu();
}

}  // namespace davud_ui::menus
