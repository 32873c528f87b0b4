/*
 * Builds and draws the menu that chooses a track's view, and gives views readable labels. A view
 * is a plain string: a word such as "volume", or "plugin:", a slot and a parameter for the channel
 * and its modules. kind_views, channel_views and module_views collect what the track can offer;
 * view_menu lists it, marks the current view and sends the chosen string with track.view.
 * view_label and view_label_of go the other way, from a stored string to text for the user.
 */
#include "davud/ui/edit_window/view_menu.h"

#include <algorithm>
#include <optional>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "davud/dsp/plugin_info.h"
#include "davud/engine/cmd/mix/inserts.h"
#include "davud/model/automation_param.h"
#include "davud/model/console.h"
#include "davud/model/console_param.h"
#include "davud/ui/app_core.h"
#include "davud/ui/docking/main_area.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/widgets/region.h"

namespace davud_ui::edit_window::tracks {

namespace {

using davud_model::automation::AutoParam;
using davud_model::track::Track;
using davud_model::track::TrackKind;
using Json = nlohmann::ordered_json;

// Slot numbers with a special meaning in plug-in views. channel_views and module_views write the
// same numbers as text, 253 and 254, so a change here has to be made there too.
constexpr std::uint8_t kConsole = 253;
constexpr std::uint8_t kInstrument = 254;

// The insert of a plug-in slot: the instrument or an insert slot that holds one.
const davud_model::mixer::Insert* slot_insert(const Track& track, std::uint8_t slot) {
  if (slot == kInstrument) return track.instrument ? &*track.instrument : nullptr;
  // The size is tested before the slot is read, and an empty slot gives null just as one out of
  // range does. The pointer leads into the track and is good only as long as the track is.
  if (slot < track.mixer.inserts.size() && track.mixer.inserts[slot]) return &*track.mixer.inserts[slot];
  return nullptr;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
  // The lengths are compared first, because std::equal would otherwise read past the end of a
  // shorter b. Only the letters A to Z are folded, so "plugin:A:x" equals "plugin:a:x".
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

void choose(AppCore& core, const Track& track, const std::string& view) {
  (void)core.run("track.view", Json{{"track", track.id.value}, {"view", view}});
}

void announce_last(AppCore& core, const std::string& label, bool checked) {
  // Reads ImGui's last item, so it must follow its row directly.
  const ImVec2 lo = ImGui::GetItemRectMin();
  const ImVec2 hi = ImGui::GetItemRectMax();
  widgets::announce(docking::kit_context(core), ImGui::GetItemID(), davud_kit::ui::Role::Button, label,
                    {lo.x, lo.y, hi.x, hi.y}, {}, checked);
}

}  // namespace

std::string view_label(std::string_view view) {
  // Parameters name themselves; of the other views two get a friendlier text, and the rest are
  // shown as they are stored.
  if (const auto param = davud_model::automation::AutoParam::parse(view)) return param->label();
  if (view == "clipsets") return "versions";
  if (view == "clip_level") return "clip level";
  return std::string(view);
}

std::string view_label_of(const davud_model::track::Track& track, std::string_view view) {
  const auto param = AutoParam::parse(view);
  // Each step that cannot name the plug-in falls back to view_label: a view that is no plug-in
  // parameter, a channel parameter, an empty slot, or a plug-in without known information.
  if (!param || param->kind != AutoParam::Kind::Plugin || param->index == kConsole) return view_label(view);
  const auto* insert = slot_insert(track, param->index);
  if (insert == nullptr) return view_label(view);
  const auto info = davud_engine::cmd::clap::plugin_info(insert->plugin);
  if (!info) return view_label(view);
  const auto* described = info->param(param->param);
  // If the plug-in does not describe the parameter, its stored id is shown after the plug-in's
  // name.
  return info->name + " " + (described != nullptr ? described->name : param->param);
}

std::vector<std::string_view> kind_views(davud_model::track::TrackKind kind) {
  using davud_model::track::TrackKind;
  // Volume, pan and mute are common to all kinds; only kinds with content of their own get further
  // views before them. The returned texts are literals, so the views onto them stay valid.
  switch (kind) {
    case TrackKind::Midi:
    case TrackKind::Instrument: return {"notes", "blocks", "volume", "pan", "mute"};
    case TrackKind::Audio:
    case TrackKind::Video: return {"waveform", "blocks", "volume", "pan", "mute"};
    default: return {"volume", "pan", "mute"};
  }
}

std::vector<ViewEntry> channel_views(const davud_model::track::Track& track) {
  using davud_model::track::TrackKind;
  using davud_model::console::Channel;
  // The same four kinds are tested again in view_menu to decide whether the submenu appears, so
  // the two lists have to agree.
  const bool offered = track.kind == TrackKind::Audio || track.kind == TrackKind::Aux ||
                       track.kind == TrackKind::Master || track.kind == TrackKind::Instrument;
  std::vector<ViewEntry> out;
  if (!offered) return out;
  const auto desk = track.mixer.channel.desk;
  for (const auto& row : davud_model::console::CHANNEL_PARAMS) {
    const auto console = Channel::console_of(row.name);
    // Keeps only parameters of the desk this channel is set to; a name that belongs to no console
    // is passed over.
    if (!console || *console != desk) continue;
    if (Channel::master_only(row.name) && track.kind != TrackKind::Master) continue;
    out.push_back({std::string(row.label), "plugin:253:" + std::string(row.name)});
  }
  return out;
}

std::vector<ModuleViews> module_views(const davud_model::track::Track& track) {
  std::vector<ModuleViews> out;
  const auto add = [&](const davud_model::mixer::Insert& insert, const std::string& key) {
    const auto info = davud_engine::cmd::clap::plugin_info(insert.plugin);
    // A plug-in without known information is left out of the list altogether, since neither its
    // name nor its parameters can be shown.
    if (!info) return;
    ModuleViews module{info->name, {}};
    for (const auto& p : info->params) module.params.push_back({p.name, "plugin:" + key + ":" + p.id});
    out.push_back(std::move(module));
  };
  if (track.instrument) add(*track.instrument, "254");
  // A slot is written as one letter, which limits the list to 26. Empty slots still use up their
  // letter: with slots 0 and 2 filled, the keys are "a" and "c".
  for (std::size_t i = 0; i < track.mixer.inserts.size() && i < 26; ++i) {
    if (track.mixer.inserts[i]) add(*track.mixer.inserts[i], std::string(1, static_cast<char>('a' + i)));
  }
  return out;
}

void view_menu(AppCore& core, const davud_model::track::Track& track) {
  for (const auto view : kind_views(track.kind)) {
    const std::string label = view_label(view);
    const bool checked = track.view == view;
    const bool chosen = ImGui::Selectable(label.c_str(), checked);
    announce_last(core, label, checked);
    if (chosen) choose(core, track, std::string(view));
  }
  const auto channel = channel_views(track);
  const auto kind = track.kind;
  const bool channel_menu = kind == TrackKind::Audio || kind == TrackKind::Aux || kind == TrackKind::Master ||
                            kind == TrackKind::Instrument;
  if (channel_menu && ImGui::BeginMenu(std::string(i18n::tr("Channel")).c_str())) {
    for (const auto& entry : channel) {
      const bool checked = track.view == entry.view;
      if (ImGui::Selectable(entry.label.c_str(), checked)) choose(core, track, entry.view);
    }
    ImGui::EndMenu();
  }
  if (ImGui::BeginMenu(std::string(i18n::tr("Modules")).c_str())) {
    const auto modules = module_views(track);
    if (modules.empty()) {
      // A greyed row tells the user why the submenu has nothing to choose.
      ImGui::BeginDisabled();
      ImGui::Selectable(std::string(i18n::tr("No module on this track")).c_str());
      ImGui::EndDisabled();
    }
    for (std::size_t m = 0; m < modules.size(); ++m) {
      // The same plug-in may sit in two slots under one name; the index keeps their submenus
      // apart.
      ImGui::PushID(static_cast<int>(m));
      if (ImGui::BeginMenu(modules[m].name.c_str())) {
        // Allows 20 points for each parameter up to 420: five parameters take 100 points, and from
        // 21 on the height stays the same and the list scrolls.
        ImGui::BeginChild("params", ImVec2(0.0F, std::min(420.0F, 20.0F * static_cast<float>(modules[m].params.size()))),
                          ImGuiChildFlags_AutoResizeX);
        for (const auto& entry : modules[m].params) {
          // The stored view may differ from the built one in upper and lower case, and its row
          // should still be marked.
          if (ImGui::Selectable(entry.label.c_str(), same_ignoring_case(track.view, entry.view))) {
            choose(core, track, entry.view);
            // The row lies in a child window, where a Selectable does not close the menu by
            // itself.
            ImGui::CloseCurrentPopup();
          }
        }
        // EndChild is due whatever BeginChild returned, unlike EndMenu, which belongs only to an
        // open menu.
        ImGui::EndChild();
        ImGui::EndMenu();
      }
      ImGui::PopID();
    }
    ImGui::EndMenu();
  }
}

}  // namespace davud_ui::edit_window::tracks
