// The group menu of a strip's group box: a new group from this track and
// the ticked ones, joining a group it is not in, and leaving each group it
// is in. Every click is one command through the runner.

#include <algorithm>
#include <string>

#include <imgui.h>
#include <misc/cpp/imgui_stdlib.h>
#include <nlohmann/json.hpp>

#include "davud/model/session.h"
#include "davud/ui/app_core.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/mix_window/console_menus.h"
#include "davud/ui/widgets/colours.h"

namespace davud_ui::mix_window {

namespace {

namespace ui = davud_kit::ui;
using Json = nlohmann::ordered_json;
using davud_model::track::TrackKind;

// Reads the item submitted last, so it has to be called straight after the widget it describes.
ui::Rect item_rect() {
  return {ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y, ImGui::GetItemRectMax().x, ImGui::GetItemRectMax().y};
}

bool holds(const std::vector<davud_model::TrackId>& ids, davud_model::TrackId id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Text of blanks alone gives an empty string, which new_group treats as no name. "  Drums " gives
// "Drums"; blanks inside the name stay.
std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

Json ids_json(const std::vector<davud_model::TrackId>& ids) {
  Json list = Json::array();
  for (const auto id : ids) list.push_back(id.value);
  return list;
}

// Derived from a fixed 0 and not from the current region, so the unfinished group is found again
// by its track alone.
ui::Id pending_id(davud_model::TrackId track) { return ui::derive(0, "new_group", track.value); }

// The "New Group" submenu's body; true once "Create Group" ran.
bool new_group(AppCore& core, widgets::Kit& kit, const davud_model::session::Session& session,
               davud_model::TrackId track) {
  const auto candidates = group_candidates(session, track);
  // A group begun in an earlier frame wins over the fresh one, so typed text and ticks survive
  // until the group is created. The candidates are worked out anew each frame.
  auto pending = kit.memory().get<PendingGroup>(pending_id(track)).value_or(fresh_group(session, candidates));
  ImGui::Dummy(ImVec2(200.0F, 0.0F));
  ImGui::SetNextItemWidth(180.0F);
  ImGui::InputText("##group-name", &pending.name);
  widgets::announce(kit, ImGui::GetItemID(), ui::Role::TextField, "Group name", item_rect(), pending.name);
  ImGui::PushStyleColor(ImGuiCol_Text, widgets::packed(widgets::themed({68, 70, 76, 255}, {138, 144, 158, 255})));
  ImGui::TextUnformatted(i18n::tr("WITH").data());
  ImGui::PopStyleColor();
  // One row per candidate plus a small margin, capped at 260; beyond that the list scrolls.
  const float list_height = std::min(260.0F, ImGui::GetFrameHeightWithSpacing() *
                                                  static_cast<float>(candidates.tracks.size()) + 8.0F);
  if (ImGui::BeginChild("group-candidates", ImVec2(0.0F, list_height))) {
    for (std::size_t i = 0; i < candidates.tracks.size(); ++i) {
      // Parts the selected tracks from the others. No line appears when none is selected, as i is
      // then 0, or when all are, as i never reaches the count.
      if (i == candidates.selected_count && i > 0) ImGui::Separator();
      const auto id = candidates.tracks[i];
      const auto* candidate = session.track(id);
      bool ticked = holds(pending.ticked, id);
      // Tracks may share a name, and the checkbox's id comes from its label, so the track id keeps
      // them apart.
      ImGui::PushID(static_cast<int>(id.value));
      const bool changed = ImGui::Checkbox(candidate->name.c_str(), &ticked);
      widgets::announce(kit, ImGui::GetItemID(), ui::Role::CheckBox, candidate->name, item_rect(), {}, false, ticked);
      ImGui::PopID();
      if (changed) {
        // Removing first and then adding keeps each track in the list at most once.
        std::erase(pending.ticked, id);
        if (ticked) pending.ticked.push_back(id);
      }
    }
  }
  // ImGui wants EndChild whatever BeginChild returned, so it stands outside the if.
  ImGui::EndChild();
  ImGui::Separator();
  const std::string name = trimmed(pending.name);
  // A group needs this track and at least one other, and a name that is more than blanks.
  ImGui::BeginDisabled(pending.ticked.empty() || name.empty());
  // The part after "###" alone makes the id, so it stays the same in every language. The menus
  // below do likewise.
  const bool create = ImGui::Button((std::string(i18n::tr("Create Group")) + "###create_group").c_str());
  widgets::announce(kit, ImGui::GetItemID(), ui::Role::Button, "Create Group", item_rect());
  ImGui::EndDisabled();
  if (create) {
    // This track is not among the candidates, so it is put in front here and cannot occur twice.
    std::vector<davud_model::TrackId> members{track};
    members.insert(members.end(), pending.ticked.begin(), pending.ticked.end());
    (void)core.run("track.group", Json{{"name", name}, {"tracks", ids_json(members)}});
    // Forgets the finished group, so the next visit starts with a free name and the current
    // selection.
    kit.memory().remove<PendingGroup>(pending_id(track));
    return true;
  }
  kit.memory().insert(pending_id(track), pending);
  return false;
}

}  // namespace

// Leaves out the track itself, hidden tracks, video and master, and puts the selected ones first.
// Both parts keep session order: for track 1 of 1 to 5 with 4 and 2 selected, the result is 2, 4,
// 3, 5 with selected_count 2.
Candidates group_candidates(const davud_model::session::Session& session, davud_model::TrackId track) {
  Candidates chosen;
  std::vector<davud_model::TrackId> others;
  const auto& selected = session.edit.selected_tracks;
  for (const auto& t : session.tracks) {
    if (t.id == track || t.hidden || t.kind == TrackKind::Video || t.kind == TrackKind::Master) continue;
    (holds(selected, t.id) ? chosen.tracks : others).push_back(t.id);
  }
  // Taken before the others are appended, since it marks the border between the two parts.
  chosen.selected_count = chosen.tracks.size();
  chosen.tracks.insert(chosen.tracks.end(), others.begin(), others.end());
  return chosen;
}

// Takes the lowest free number, so with "Group 1" and "Group 3" present the name is "Group 2". The
// search ends because the session holds finitely many groups. The selected candidates start out
// ticked.
PendingGroup fresh_group(const davud_model::session::Session& session, const Candidates& candidates) {
  PendingGroup group;
  for (std::uint64_t n = 1;; ++n) {
    const std::string name = "Group " + std::to_string(n);
    const bool taken = std::any_of(session.groups.begin(), session.groups.end(),
                                   [&](const auto& g) { return g.name == name; });
    if (!taken) {
      group.name = name;
      break;
    }
  }
  group.ticked.assign(candidates.tracks.begin(),
                      candidates.tracks.begin() + static_cast<std::ptrdiff_t>(candidates.selected_count));
  return group;
}

// Only builds the command; the caller runs it. Leaving {1, 2, 3} as 3 keeps the group with {1, 2},
// but leaving {1, 2} as 2 would strand a single member, so the whole group is dissolved.
GroupCommand leave_group(const davud_model::session::Session& session, std::uint64_t group,
                         davud_model::TrackId track) {
  for (const auto& g : session.groups) {
    if (g.id != group) continue;
    std::vector<davud_model::TrackId> rest;
    for (const auto id : g.members) {
      if (id != track) rest.push_back(id);
    }
    if (rest.size() > 1) return {"track.group_modify", Json{{"group", group}, {"tracks", ids_json(rest)}}};
    break;
  }
  // Reached when fewer than two members would remain, and also when no group has the given id.
  return {"track.ungroup", Json{{"group", group}}};
}

void group_menu(AppCore& core, widgets::Kit& kit, davud_model::TrackId track) {
  // Held to the end of the function: session, and the group pointers collected below, refer into
  // this snapshot and are still used after a command has run.
  const davud_engine::Snapshot held = core.engine.snapshot();
  const auto& session = *held;
  ImGui::Dummy(ImVec2(190.0F, 0.0F));
  bool done = false;
  const bool opened = ImGui::BeginMenu((std::string(i18n::tr("New Group")) + "###new_group").c_str());
  widgets::announce(kit, ImGui::GetItemID(), ui::Role::Button, "New Group", item_rect());
  if (opened) {
    done = new_group(core, kit, session, track);
    ImGui::EndMenu();
  }
  std::vector<const davud_model::markers::Group*> others;
  for (const auto& g : session.groups) {
    if (!holds(g.members, track)) others.push_back(&g);
  }
  // Greyed out when the track is already in every group.
  const bool joining =
      ImGui::BeginMenu((std::string(i18n::tr("Add to Group")) + "###add_to_group").c_str(), !others.empty());
  widgets::announce(kit, ImGui::GetItemID(), ui::Role::Button, "Add to Group", item_rect());
  if (joining) {
    for (const auto* g : others) {
      ImGui::PushID(static_cast<int>(g->id));
      const bool picked = ImGui::Selectable(g->name.c_str());
      widgets::announce(kit, ImGui::GetItemID(), ui::Role::Button, g->name, item_rect());
      ImGui::PopID();
      if (picked) {
        // The command takes the full member list, so the track is added to a copy of the present
        // members.
        std::vector<davud_model::TrackId> members = g->members;
        members.push_back(track);
        (void)core.run("track.group_modify", Json{{"group", g->id}, {"tracks", ids_json(members)}});
        done = true;
      }
    }
    ImGui::EndMenu();
  }
  for (const auto& g : session.groups) {
    if (!holds(g.members, track)) continue;
    // The announced label stays English whatever the language, while the text on screen is
    // translated.
    const std::string label = "Remove from \xE2\x80\x9C" + g.name + "\xE2\x80\x9D";
    std::string shown(i18n::tr("Remove from \xE2\x80\x9C%T\xE2\x80\x9D"));
    // A translation may place the name anywhere by its %T. One without the mark is shown as it
    // stands.
    if (const auto at = shown.find("%T"); at != std::string::npos) shown.replace(at, 2, g.name);
    ImGui::PushID(static_cast<int>(g.id));
    const bool picked = ImGui::Selectable((shown + "###leave").c_str());
    widgets::announce(kit, ImGui::GetItemID(), ui::Role::Button, label, item_rect());
    ImGui::PopID();
    if (picked) {
      const auto command = leave_group(session, g.id, track);
      (void)core.run(command.id, command.params);
      done = true;
    }
  }
  // Called after both submenus have ended, so it closes the group menu itself. The Create Group
  // button depends on it, because a button does not close its popup the way a Selectable does.
  if (done) ImGui::CloseCurrentPopup();
}

}  // namespace davud_ui::mix_window
