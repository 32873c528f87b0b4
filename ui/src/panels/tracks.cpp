/*
 * Draws the track list and the group list as one panel and turns clicks, drags and menu picks into
 * engine commands. Each frame tracks_and_groups takes a snapshot, flattens it into rows in session
 * order and lets each row handle its own input. A row's place in the list doubles as the track's
 * index for reordering, so rows may not be filtered or sorted. A drag spans frames, so its current
 * gap is kept in the kit's memory and becomes a move on release. Both lists share one scroll strip
 * at the right, served after they are drawn.
 */
#include "davud/ui/panels/tracks.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include <imgui.h>

#include "davud/model/session.h"
#include "davud/ui/app_core.h"
#include "davud/ui/docking/main_area.h"
#include "davud/ui/selection/track_select.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/panels/panel_helpers.h"
#include "davud/ui/records/shortcuts/chord.h"
#include "davud/ui/widgets/colours.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::panels::tracks {

namespace {

using widgets::opaque;
using widgets::Rgba;
using widgets::themed;

Rgba ink() { return themed(opaque(24, 25, 28), opaque(228, 231, 238)); }
Rgba dim() { return themed(opaque(68, 70, 76), opaque(138, 144, 158)); }
Rgba badge_letter() { return themed(opaque(16, 17, 20), opaque(12, 13, 18)); }
Rgba selected_row() { return themed(opaque(174, 196, 226), opaque(42, 45, 84)); }
Rgba filled_dot() { return themed(opaque(86, 89, 96), opaque(120, 126, 255)); }
Rgba gutter_fill() { return themed(opaque(184, 186, 190), opaque(38, 39, 45)); }
Rgba gutter_edge() { return themed(opaque(100, 103, 109), opaque(9, 10, 12)); }
Rgba insertion_line() { return themed(opaque(62, 116, 180), opaque(120, 126, 255)); }
ImU32 packed(Rgba c) { return widgets::packed(c); }

// The vivid theme alters the track's own colour at paint time only; the colour in the session
// stays as chosen.
ImU32 own_colour(const davud_model::Rgb& c) {
  theme::TrackColour t{c[0], c[1], c[2]};
  if (theme::is_vivid()) t = theme::vivid(t);
  return IM_COL32(t.r, t.g, t.b, 255);
}

// Used for painting, for the click area and, with the item spacing added, for the drag distance.
// The bar and badge offsets further down are fixed numbers that fit this height, so they need a
// look when it changes.
constexpr float kRow = 17.0F;

nlohmann::ordered_json ids(const std::vector<davud_model::TrackId>& tracks) {
  // Made an array at once, so an empty selection is sent as [] and not as null.
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& t : tracks) out.push_back(t.value);
  return out;
}

// Paints one row and then handles its input in order of rank: visibility dot, running drag, drop,
// click. Each outcome returns before the next is tried, so one row sends at most one command a
// frame.
void track_row(AppCore& core, const davud_model::session::Session& session, const TrackRow& row, std::size_t index) {
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0F);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImDrawList& p = *ImGui::GetWindowDrawList();
  const float cy = at.y + kRow / 2.0F;
  if (row.selected) p.AddRectFilled(at, ImVec2(at.x + width, at.y + kRow), packed(selected_row()));
  // The visibility dot is its own widget, drawn over the row.
  ImGui::PushID(static_cast<int>(row.id.value));
  // Applies to the very next item, so it must stay directly before the row's button. Without it
  // the row, submitted first, would keep the pointer from the dot that lies on top of it.
  ImGui::SetNextItemAllowOverlap();
  const std::string name = row.name + "##track_row";
  const bool clicked = ImGui::InvisibleButton(name.c_str(), ImVec2(width, kRow));
  const ImGuiID row_id = ImGui::GetItemID();
  // A press that moves less than 2 points stays a click, so a slightly shaky hand does not start a
  // reorder.
  const bool dragging = ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 2.0F);
  // This asks about the last item submitted, so it has to be read before the dot's button becomes
  // that item.
  const bool ended = ImGui::IsItemDeactivated();
  // The dot is placed by hand back inside the row, so the cursor is kept here and restored after
  // it; otherwise the next row would start from the dot.
  const ImVec2 after = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(at.x + 10.0F - 7.0F, cy - 7.0F));
  const bool dot = ImGui::InvisibleButton("vis", ImVec2(14.0F, 14.0F));
  ImGui::PopID();
  ImGui::SetCursorScreenPos(after);
  if (row.shown) p.AddCircleFilled(ImVec2(at.x + 10.0F, cy), 3.5F, packed(filled_dot()));
  p.AddCircle(ImVec2(at.x + 10.0F, cy), 3.5F, packed(dim()), 0, 1.0F);
  p.AddRectFilled(ImVec2(at.x + 20.0F, at.y + 3.0F), ImVec2(at.x + 24.0F, at.y + 14.0F), own_colour(row.color));
  p.PushClipRect(at, ImVec2(at.x + width, at.y + kRow), true);
  widgets::draw_text(p, widgets::Family::Proportional, 11.5F, at.x + name_inset(row.depth), cy,
                     widgets::Anchor::LeftCenter, row.shown ? ink() : dim(), row.name);
  p.PopClipRect();
  // The command gets the present visibility as its new hidden value, which makes it a toggle: a
  // shown track sends hidden = true. Returning here keeps the selection as it was.
  if (dot) {
    (void)core.run("track.hide", {{"tracks", nlohmann::ordered_json::array({row.id.value})}, {"hidden", row.shown}});
    return;
  }
  // The gap a drag of this row points at lives from its first movement to the drop.
  auto& memory = docking::kit_context(core).memory();
  const davud_kit::ui::Id drag_key = davud_kit::ui::derive(row_id, "track_reorder");
  // ImGui puts its item spacing between rows, so with a spacing of 4 the rows repeat every 21
  // points, not every 17.
  const float pitch = kRow + ImGui::GetStyle().ItemSpacing.y;
  // ImGui reports a lost pointer as an extreme negative position, which would count as a drag to
  // the top. Skipping it leaves the last good gap in memory.
  if (dragging && ImGui::IsMousePosValid()) {
    const std::size_t slot = reorder_slot(index, session.tracks.size(), ImGui::GetIO().MousePos.y, cy, pitch);
    memory.insert(drag_key, slot);
    ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll);
    // Puts the line in the middle of the spacing above the row that the gap precedes. For row 2
    // and gap 4 with a spacing of 4, that is two pitches down, 42, less 2: 40 points below this
    // row's top.
    const float y = at.y + pitch * (static_cast<float>(slot) - static_cast<float>(index)) -
                    ImGui::GetStyle().ItemSpacing.y / 2.0F;
    // The foreground list is not cut off by the scrolling child, so the line stays visible at the
    // list's edges; the clip below holds it to the window's work area.
    ImDrawList& top = *ImGui::GetForegroundDrawList();
    top.PushClipRect(ImGui::GetMainViewport()->WorkPos,
                     ImVec2(ImGui::GetMainViewport()->WorkPos.x + ImGui::GetMainViewport()->WorkSize.x,
                            ImGui::GetMainViewport()->WorkPos.y + ImGui::GetMainViewport()->WorkSize.y));
    top.AddLine(ImVec2(at.x, y), ImVec2(at.x + width, y), packed(insertion_line()), 2.0F);
    top.PopClipRect();
    return;
  }
  if (ended) {
    // Taking the gap also removes it, so it cannot act on a later release. If there is none, the
    // press was no drag and goes on to the click below; a drop where the row already stood ends
    // here without selecting it.
    if (const auto slot = memory.take<std::size_t>(drag_key)) {
      if (auto target = reorder_target(index, *slot)) {
        (void)core.run("track.move", {{"track", row.id.value}, {"to", *target}});
      }
      return;
    }
  }
  if (clicked) {
    const ImGuiIO& io = ImGui::GetIO();
    edit_window::tracks::Modifiers mods{io.KeyAlt, io.KeyCtrl, io.KeyShift, io.KeyCtrl};
    // Shift with command selects by the track's group; other combinations go to the usual click
    // rules. Either way the outcome is sent as the exact new selection.
    const auto chosen = mods.shift && mods.command
                            ? edit_window::tracks::group_selection(session, row.id)
                            : edit_window::tracks::clicked_selection(session, row.id, mods,
                                                                      edit_window::tracks::Place::TrackList);
    (void)core.run("edit.select", edit_window::tracks::exact_select(chosen));
  }
}

// A click switches the group on or off, a double click selects its members, and the context menu
// offers both along with deletion. The lettered badge is filled while the group is active.
void group_row(AppCore& core, const davud_model::session::Session& session, const davud_model::markers::Group& group) {
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0F);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float cy = at.y + kRow / 2.0F;
  ImGui::PushID(static_cast<int>(group.id));
  const std::string id = group.name + "##group_row";
  const bool clicked = ImGui::InvisibleButton(id.c_str(), ImVec2(width, kRow));
  const bool twice = ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
  ImDrawList& p = *ImGui::GetWindowDrawList();
  if (group.active) {
    p.AddRectFilled(ImVec2(at.x + 4.0F, at.y + 2.0F), ImVec2(at.x + 18.0F, at.y + 15.0F), own_colour(group.color), 1.0F);
  }
  widgets::draw_text(p, widgets::Family::Bold, 10.0F, at.x + 11.0F, cy, widgets::Anchor::Center,
                     group.active ? badge_letter() : dim(), group.letter);
  p.PushClipRect(at, ImVec2(at.x + width, at.y + kRow), true);
  widgets::draw_text(p, widgets::Family::Proportional, 11.5F, at.x + 30.0F, cy, widgets::Anchor::LeftCenter, ink(),
                     group.name);
  p.PopClipRect();
  const auto select_members = [&] {
    std::vector<davud_model::TrackId> members;
    // Reads the engine's present session and not the group passed in, which comes from the
    // snapshot taken when the frame began. If the group is gone by now, members stays empty and
    // the selection is cleared.
    for (const auto& g : core.engine.session().groups) {
      if (g.id == group.id) members = g.members;
    }
    (void)core.run("edit.select", {{"tracks", ids(members)}, {"exact", true}});
  };
  // Attaches to the last item submitted, the row's button; the painting in between adds no item.
  // It also has to stay inside the pushed group id, so that each group has its own popup.
  if (ImGui::BeginPopupContextItem("group_menu")) {
    if (ImGui::MenuItem(std::string(i18n::tr("Select Tracks in Group")).c_str())) select_members();
    if (ImGui::MenuItem(group.active ? "Disable" : "Enable"))
      (void)core.run("track.group_toggle", {{"group", group.id}});
    if (ImGui::MenuItem(std::string(i18n::tr("Delete Group")).c_str()))
      (void)core.run("track.ungroup", {{"group", group.id}});
    ImGui::EndPopup();
  }
  ImGui::PopID();
  (void)session;
  // ImGui reports the double click on the second press but a click on release. A double click
  // therefore toggles at the first release, selects at the second press and toggles back at the
  // second release, so the group ends as active or inactive as it began.
  if (twice) {
    select_members();
  } else if (clicked) {
    (void)core.run("track.group_toggle", {{"group", group.id}});
  }
}

}  // namespace

// Counts the folders above a track: 0 for one at the top level or an id the session does not know.
std::size_t folder_depth(const davud_model::session::Session& session, davud_model::TrackId track) {
  std::size_t depth = 0;
  std::unordered_set<std::uint64_t> met{track.value};
  const auto* t = session.track(track);
  while (t != nullptr && t->folder) {
    const auto* parent = session.track(*t->folder);
    // Stops at a folder that is missing or was already met. If A lies in B and B in A, starting
    // from A counts B, then meets A again and returns 1 instead of looping for good.
    if (parent == nullptr || !met.insert(parent->id.value).second) break;
    ++depth;
    t = parent;
  }
  return depth;
}

// Gives one row for each track, hidden ones included, in session order. That keeps a row's
// position equal to the track's index, which track.move depends on.
std::vector<TrackRow> track_rows(const davud_model::session::Session& session) {
  std::vector<TrackRow> rows;
  rows.reserve(session.tracks.size());
  const auto& selected = session.edit.selected_tracks;
  for (const auto& t : session.tracks) {
    rows.push_back({t.id, t.name, !t.hidden, t.color,
                    std::find(selected.begin(), selected.end(), t.id) != selected.end(), folder_depth(session, t.id)});
  }
  return rows;
}

// Finds the gap nearest the pointer, where gap 0 lies above the first row and gap count below the
// last. For row 2 with a pitch of 21, a pointer 10 above its middle gives floor(-0.48) = -1 and
// gap 2; 10 below gives gap 3; 25 below gives gap 4.
std::size_t reorder_slot(std::size_t index, std::size_t count, float pointer_y, float row_middle, float pitch) {
  const double steps = std::floor(static_cast<double>(pointer_y - row_middle) / static_cast<double>(pitch));
  const double slot = static_cast<double>(index) + 1.0 + steps;
  // The limits are applied while the value is still a double, since casting a negative one to an
  // unsigned type is undefined.
  return static_cast<std::size_t>(std::min(static_cast<double>(count), std::max(0.0, slot)));
}

// Turns a gap into the index the track will have once it has been lifted out, which shifts later
// tracks down by one. From index 2, gap 4 means index 3, while gaps 2 and 3 both mean staying put
// and give nullopt.
std::optional<std::size_t> reorder_target(std::size_t index, std::size_t slot) {
  const std::size_t target = slot > index ? slot - 1 : slot;
  if (target == index) return std::nullopt;
  return target;
}

// Depth 3 starts the name at 60 points. From depth 8 on it stays at 110, so deep nesting does not
// push names out of a narrow panel.
float name_inset(std::size_t depth) { return 30.0F + 10.0F * static_cast<float>(std::min<std::size_t>(depth, 8)); }

void hide_column_item(AppCore& core) {
  const std::string shortcut = shortcuts::shortcut_label("Cmd+T", false);
  if (ImGui::MenuItem(std::string(i18n::tr("Hide")).c_str(), shortcut.c_str())) {
    core.state.show_tracks_list = false;
    ImGui::CloseCurrentPopup();
  }
}

void tracks_and_groups(AppCore& core) {
  // Held in a local for the whole call, because session and the groups walked below are references
  // into it.
  const davud_engine::Snapshot snapshot = core.engine.snapshot();
  const auto& session = *snapshot;
  auto& kit = docking::kit_context(core);
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  ImDrawList& p = *ImGui::GetWindowDrawList();
  // The right-hand 10 points are kept for the strip, and the child below is made narrower by the
  // same amount; the two numbers must change together.
  const Rect strip{origin.x + avail.x - 10.0F, origin.y, origin.x + avail.x, origin.y + avail.y};
  p.AddRectFilled(ImVec2(strip.left, strip.top), ImVec2(strip.right, strip.bottom), packed(gutter_fill()));
  // The half point puts a line of width 1 on the middle of a pixel, so it does not blur across
  // two.
  p.AddLine(ImVec2(strip.left + 0.5F, strip.top), ImVec2(strip.left + 0.5F, strip.bottom), packed(gutter_edge()), 1.0F);
  p.AddLine(ImVec2(strip.right - 0.5F, strip.top), ImVec2(strip.right - 0.5F, strip.bottom), packed(gutter_edge()), 1.0F);
  // Each stays empty when its child is not drawn, and the strip then skips that list.
  std::optional<ScrollOutput> tracks_out;
  std::optional<ScrollOutput> groups_out;
  if (ImGui::BeginChild("tracks_and_groups", ImVec2(std::max(avail.x - 10.0F, 1.0F), avail.y), ImGuiChildFlags_None,
                        ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar)) {
    const float H = ImGui::GetContentRegionAvail().y;
    panel_header("TRACKS");
    const std::vector<TrackRow> rows = track_rows(session);
    // The track list is as high as its rows plus 24 points, up to 62% of the panel. With 500
    // points and 10 rows at 21, it takes 234 and not the limit of 310, and the groups get the
    // rest.
    const float list_h = std::min(0.62F * H, static_cast<float>(rows.size()) * (kRow + ImGui::GetStyle().ItemSpacing.y) + 24.0F);
    with_pending_offset(kit, "tracks_scroll");
    if (ImGui::BeginChild("tracks_scroll", ImVec2(0, std::max(list_h, 24.0F)), ImGuiChildFlags_None,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoBackground)) {
      for (std::size_t i = 0; i < rows.size(); ++i) track_row(core, session, rows[i], i);
      // Fills what the rows leave, and at least 24 points, so there is still an empty spot to
      // right-click for the menu when the rows overflow the list.
      const float rest = std::max(ImGui::GetContentRegionAvail().y, 24.0F);
      ImGui::InvisibleButton("tracks_empty", ImVec2(std::max(ImGui::GetContentRegionAvail().x, 1.0F), rest));
      if (ImGui::BeginPopupContextItem("tracks_empty_menu")) {
        hide_column_item(core);
        ImGui::EndPopup();
      }
      tracks_out = current_scroll_output();
    }
    // ImGui wants EndChild even when BeginChild returned false, so it stands outside the if, here
    // and for the other children.
    ImGui::EndChild();
    ImGui::Dummy(ImVec2(0, 4.0F - ImGui::GetStyle().ItemSpacing.y));
    panel_header("GROUPS");
    with_pending_offset(kit, "groups_scroll");
    if (ImGui::BeginChild("groups_scroll", ImVec2(0, 0), ImGuiChildFlags_None,
                          ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoBackground)) {
      const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0F);
      const ImVec2 at = ImGui::GetCursorScreenPos();
      // This row stands for no group of the session, so it has no badge or menu and a single click
      // does nothing.
      ImGui::InvisibleButton("group_all", ImVec2(width, kRow));
      if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
        (void)core.run("edit.select_all", nlohmann::ordered_json::object());
      }
      widgets::draw_text(*ImGui::GetWindowDrawList(), widgets::Family::Proportional, 11.5F, at.x + 30.0F,
                         at.y + kRow / 2.0F, widgets::Anchor::LeftCenter, ink(), i18n::tr("All Tracks"));
      for (const auto& group : session.groups) group_row(core, session, group);
      groups_out = current_scroll_output();
    }
    ImGui::EndChild();
  }
  ImGui::EndChild();
  // One strip serves both lists, each within its own height.
  if (tracks_out) gutter_scroll(kit, strip, *tracks_out);
  if (groups_out) gutter_scroll(kit, strip, *groups_out);
}

}  // namespace davud_ui::panels::tracks
