/*
 * Draws a track's context menu and turns the choices into engine commands. track_menu_items
 * decides the rows as plain data; track_context_menu draws them, runs the chosen row's command,
 * and adds the submenus for folder, height and colour. Most commands act on the targets from
 * menu_targets: the whole selection when the clicked track is part of it, otherwise the clicked
 * track alone. Renaming is no command: it leaves a flag in the kit's memory, which
 * take_rename_request reads and clears.
 */
#include "davud/ui/edit_window/track_menu.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <variant>

#include <imgui.h>

#include "davud/kit/ui/ids.h"
#include "davud/model/track.h"
#include "davud/ui/app_core.h"
#include "davud/ui/docking/commands.h"
#include "davud/ui/docking/main_area.h"
#include "davud/ui/selection/track_select.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/widgets/colours.h"
#include "davud/ui/widgets/region.h"

namespace davud_ui::edit_window::tracks {

namespace {

using davud_model::session::Session;
using davud_model::track::Track;
using davud_model::track::TrackKind;
using Json = nlohmann::ordered_json;

// Track heights in points, in rising order. A size's number in the menu is its index plus one, and
// the loops in current_size and track_context_menu count to a literal 7, so a new size has to be
// added there too.
constexpr std::array<float, 7> kSizes = {16, 24, 46, 88, 132, 220, 440};

Json ids(const std::vector<TrackId>& list) {
  // Starting from an explicit array makes an empty list come out as [] and not as null.
  Json out = Json::array();
  for (const auto id : list) out.push_back(id.value);
  return out;
}

// A MIDI or instrument track that has something to render: an active take
// that is not muted and holds at least one note.
bool has_notes_to_render(const Track& track) {
  if (track.kind != TrackKind::Midi && track.kind != TrackKind::Instrument) return false;
  // An inactive track is never offered the conversion, whatever its clips hold.
  if (track.inactive) return false;
  return std::any_of(track.clips().begin(), track.clips().end(), [](const auto& clip) {
    // get_if gives null for a clip with another kind of content, so the null test must come before
    // the notes are read.
    const auto* midi = std::get_if<davud_model::clip::MidiContent>(&clip.content);
    return !clip.muted && midi != nullptr && !midi->sequence->notes.empty();
  });
}

// Menu rows tell the access record their names and places.
void announce_item(AppCore& core, const std::string& label) {
  // The rectangle and the id are those of the item submitted last, so this has to be called
  // straight after the row, before anything else is drawn.
  const ImVec2 lo = ImGui::GetItemRectMin();
  const ImVec2 hi = ImGui::GetItemRectMax();
  widgets::announce(docking::kit_context(core), ImGui::GetItemID(), davud_kit::ui::Role::Button, label,
                    {lo.x, lo.y, hi.x, hi.y});
}

// The seed is a fixed 0 and not the current region's id, so the code that asks and the code that
// takes reach the same key from different windows.
davud_kit::ui::Id rename_key(TrackId t) { return davud_kit::ui::derive(0, "track_rename_request", t.value); }

}  // namespace

// Keeps the order of the selection. With tracks 3, 5 and 8 selected, a click on 5 gives 3, 5, 8,
// while a click on 9 gives only 9 and leaves the selection as it is.
std::vector<TrackId> menu_targets(const davud_model::session::Session& session, TrackId t) {
  const auto& picked = session.edit.selected_tracks;
  if (std::find(picked.begin(), picked.end(), t) != picked.end()) return picked;
  return {t};
}

std::vector<TrackMenuItem> track_menu_items(const davud_model::session::Session& session, TrackId t) {
  // Null when the session has no such track. Rows that depend on the track's kind, content or
  // folder are then left out, except "Create Folder", which only the Master loses.
  const Track* track = session.track(t);
  const Json targets{{"tracks", ids(menu_targets(session, t))}};
  std::vector<TrackMenuItem> items;
  // Until the new-tracks dialog exists, "New..." makes one track after the clicked one's selection.
  items.push_back({"New...", "track.new", Json::object(), false, true});
  // The empty command marks this row for track_context_menu, which calls request_rename in place
  // of running anything.
  items.push_back({"Rename...", "", Json::object()});
  items.push_back({"Duplicate...", "track.duplicate", targets});
  // The label follows the clicked track alone, though the command is sent for all targets. The
  // parameters do not say which state is wanted.
  items.push_back({track != nullptr && track->inactive ? "Activate" : "Deactivate", "track.make_inactive", targets});
  items.push_back({"Hide", "track.hide", targets});
  items.push_back({"Delete", "track.delete", targets});
  // Splitting needs at least two channels, so a mono track does not get the row.
  if (track != nullptr && track->kind == TrackKind::Audio && track->channels() >= 2) {
    items.push_back({"Convert to Mono Tracks", "track.split_into_mono", targets});
  }
  if (track != nullptr && has_notes_to_render(*track)) {
    items.push_back({"Convert MIDI to Audio", "track.midi_to_audio", targets});
  }
  // The Master goes into no folder: the engine would refuse the row.
  if (track == nullptr || track->kind != TrackKind::Master) {
    items.push_back({"Create Folder", "track.move_to_new_folder", targets});
  }
  // Until the group dialog exists, the targets are grouped as they are.
  items.push_back({"Group...", "track.group", targets, true});
  if (track != nullptr && track->folder) {
    items.push_back({"Remove from Folder", "track.remove_from_folder", targets});
  }
  return items;
}

std::vector<std::pair<TrackId, std::string>> folder_choices(const davud_model::session::Session& session, TrackId t) {
  const auto targets = menu_targets(session, t);
  std::vector<std::pair<TrackId, std::string>> out;
  // An empty result makes the menu leave out the whole submenu.
  if (const Track* clicked = session.track(t); clicked != nullptr && clicked->kind == TrackKind::Master) return out;
  for (const auto& track : session.tracks) {
    if (track.kind != davud_model::track::TrackKind::Folder) continue;
    // A folder that is itself a target is skipped, so it is not offered as its own destination.
    if (std::find(targets.begin(), targets.end(), track.id) != targets.end()) continue;
    out.emplace_back(track.id, track.name);
  }
  return out;
}

// Finds the menu size nearest to the track's height, as a number from 1 to 7, or nothing for an
// unknown track.
std::optional<int> current_size(const davud_model::session::Session& session, TrackId t) {
  const auto* track = session.track(t);
  if (track == nullptr) return std::nullopt;
  const float h = track->height.points();
  int best = 0;
  std::int64_t best_key = 0;
  for (int i = 0; i < 7; ++i) {
    // Distances are compared in whole tenths of a point, and the strict comparison leaves a tie
    // with the smaller size. A height of 35 is 110 tenths from both 24 and 46, so index 1 stays
    // the best and the result is 2.
    const auto key = static_cast<std::int64_t>(
        std::trunc(std::abs(static_cast<double>(kSizes[static_cast<std::size_t>(i)]) - h) * 10.0));
    if (i == 0 || key < best_key) {
      best = i;
      best_key = key;
    }
  }
  return best + 1;
}

const std::array<theme::TrackColour, 16>& menu_palette() {
  // Built once, on the first call, so the returned reference stays valid. The colour command
  // receives a position in this list and not the colour itself, so the order of the entries
  // matters.
  static const std::array<theme::TrackColour, 16> palette{{
      {98, 120, 211}, {106, 155, 211}, {90, 188, 185}, {107, 185, 115}, {151, 193, 87}, {218, 217, 85},
      {225, 180, 76}, {218, 136, 85},  {211, 94, 100}, {194, 97, 153},  {171, 109, 204}, {137, 116, 212},
      {137, 149, 172}, {178, 155, 118}, {127, 171, 152}, {190, 129, 145},
  }};
  return palette;
}

void request_rename(AppCore& core, TrackId t) {
  docking::kit_context(core).memory().insert(rename_key(t), true);
}

// Reading also clears the flag, so one request is answered once; a second call gives false until
// request_rename is called again.
bool take_rename_request(AppCore& core, TrackId t) {
  auto& memory = docking::kit_context(core).memory();
  const auto key = rename_key(t);
  const bool asked = memory.get<bool>(key).value_or(false);
  if (asked) memory.remove<bool>(key);
  return asked;
}

void track_context_menu(AppCore& core, TrackId t) {
  const auto snapshot = core.engine.snapshot();  // the menu reads one session while its items run commands
  const Session& session = *snapshot;
  const auto targets = menu_targets(session, t);
  for (const auto& item : track_menu_items(session, t)) {
    const std::string label(i18n::tr(item.label));
    const bool chosen = ImGui::MenuItem(label.c_str());
    announce_item(core, label);
    if (chosen) {
      if (item.command.empty()) {
        request_rename(core, t);
      } else {
        // Selecting is no document change: "edit.select" with "exact" makes no undo step.
        if (item.label == "New..." && std::find(session.edit.selected_tracks.begin(),
                                                session.edit.selected_tracks.end(), t) ==
                                          session.edit.selected_tracks.end()) {
          (void)core.run("edit.select", exact_select({t}));
        }
        // Rows that ask for it make the selection exactly the targets before their own command
        // runs.
        if (item.select_first) (void)core.run("edit.select", exact_select(targets));
        const auto done = core.run(item.command, item.params);
        if (item.command == "track.hide" && done && !core.state.show_tracks_list) docking::show_tracks(core, false);
      }
    }
    if (item.separator_after) ImGui::Separator();
  }
  const auto folders = folder_choices(session, t);
  // ImGui wants EndMenu only after a BeginMenu that returned true, so it stays inside this block.
  if (!folders.empty() && ImGui::BeginMenu(std::string(i18n::tr("Move to Folder")).c_str())) {
    for (const auto& [id, name] : folders) {
      // Two folders may share a name; the pushed id keeps their rows apart for ImGui.
      ImGui::PushID(static_cast<int>(id.value));
      if (ImGui::MenuItem(name.c_str())) {
        (void)core.run("track.move_to_folder", Json{{"tracks", ids(targets)}, {"folder", id.value}});
      }
      ImGui::PopID();
    }
    ImGui::EndMenu();
  }
  ImGui::Separator();
  if (ImGui::BeginMenu(std::string(i18n::tr("Track Height")).c_str())) {
    // When this holds nothing it equals no number below, so no size is ticked.
    const auto current = current_size(session, t);
    for (int n = 1; n <= 7; ++n) {
      const std::string text = std::to_string(n);
      const bool chosen = ImGui::MenuItem(text.c_str(), nullptr, current == n);
      // The visible row is only a digit, so the announced label adds what the digit means.
      announce_item(core, "Track height " + text);
      if (chosen) {
        // The modifier keys held at the click decide, through height_targets, which tracks change.
        // That call reads the live session and not the menu's snapshot.
        const widgets::Modifiers m = widgets::modifiers();
        const auto which = height_targets(core.engine.session(), {m.alt, m.ctrl, m.shift, m.command}, targets);
        (void)core.run("track.height", Json{{"tracks", ids(which)}, {"height", text}});
      }
    }
    ImGui::EndMenu();
  }
  if (ImGui::BeginMenu(std::string(i18n::tr("Track Color")).c_str())) {
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    for (std::size_t i = 0; i < menu_palette().size(); ++i) {
      // Vivid mode changes only what is painted; the index sent with the command is the same in
      // both modes.
      const theme::TrackColour c = theme::is_vivid() ? theme::vivid(menu_palette()[i]) : menu_palette()[i];
      ImGui::PushID(static_cast<int>(i));
      // Taken before the button, because submitting an item moves the cursor on.
      const ImVec2 at = ImGui::GetCursorScreenPos();
      const bool clicked = ImGui::InvisibleButton("swatch", ImVec2(120.0F, 14.0F));
      // An invisible button paints nothing, so the swatch is drawn by hand over the same 120 by 14
      // area.
      painter.AddRectFilled(at, ImVec2(at.x + 120.0F, at.y + 14.0F), widgets::packed(widgets::opaque(c.r, c.g, c.b)),
                            2.0F);
      // Announced numbers run from 1 to 16, while the command is given 0 to 15.
      widgets::announce(docking::kit_context(core), ImGui::GetItemID(), davud_kit::ui::Role::Button,
                        "Track color " + std::to_string(i + 1), {at.x, at.y, at.x + 120.0F, at.y + 14.0F});
      ImGui::PopID();
      if (clicked) {
        (void)core.run("track.color", Json{{"tracks", ids(targets)}, {"color", i}});
        // Unlike a menu item, an invisible button does not close the popup by itself.
        ImGui::CloseCurrentPopup();
      }
    }
    ImGui::EndMenu();
  }
}

}  // namespace davud_ui::edit_window::tracks
