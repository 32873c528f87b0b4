/*
 * Shows a small floating notes window for each track listed in core.state.track_notes_open and
 * writes edits back as the track's comments. show opens the windows and lets pad draw the header
 * strip and the editor; pad's answer decides whether the id stays in the list. The text is read
 * afresh from a session snapshot in each pass, so the windows keep no copy of their own. While
 * audio_editor_clip is set nothing is drawn and the list is left as it is.
 */
#include "davud/ui/edit_window/track_notes.h"

#include <algorithm>

#include <imgui.h>
#include <misc/cpp/imgui_stdlib.h>
#include <nlohmann/json.hpp>

#include "davud/kit/imgui/items.h"
#include "davud/kit/ui/ids.h"
#include "davud/model/session.h"
#include "davud/ui/app_core.h"
#include "davud/ui/docking/main_area.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/widgets/colours.h"
#include "davud/ui/widgets/region.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::track_notes {

namespace {

using Json = nlohmann::ordered_json;
using widgets::opaque;
using widgets::Rgba;
using widgets::themed;

ImU32 colour(Rgba c) { return widgets::packed(c); }

// The role depends on the value: with an empty one the item is announced as a button, so a text
// field must pass something that is not empty.
void announce(AppCore& core, std::string_view label, ImVec2 lo, ImVec2 hi, std::string_view value = {}) {
  const auto role = value.empty() ? davud_kit::ui::Role::Button : davud_kit::ui::Role::TextField;
  widgets::announce(docking::kit_context(core), ImGui::GetItemID(), role, label, {lo.x, lo.y, hi.x, hi.y}, value);
}

// The bin: lid, handle, body and two ribs around (cx, cy).
void bin_glyph(ImDrawList& painter, float cx, float cy, ImU32 c) {
  painter.AddLine(ImVec2(cx - 5.0F, cy - 3.5F), ImVec2(cx + 5.0F, cy - 3.5F), c, 1.2F);
  painter.AddLine(ImVec2(cx - 1.5F, cy - 5.0F), ImVec2(cx + 1.5F, cy - 5.0F), c, 1.2F);
  const ImVec2 body[] = {ImVec2(cx - 3.8F, cy - 3.0F), ImVec2(cx - 3.0F, cy + 5.0F), ImVec2(cx + 3.0F, cy + 5.0F),
                         ImVec2(cx + 3.8F, cy - 3.0F)};
  // The polyline is left open at the top, where the lid already closes the shape.
  painter.AddPolyline(body, 4, c, 1.2F);
  painter.AddLine(ImVec2(cx - 1.0F, cy - 1.0F), ImVec2(cx - 0.8F, cy + 3.2F), c, 1.0F);
  painter.AddLine(ImVec2(cx + 1.0F, cy - 1.0F), ImVec2(cx + 0.8F, cy + 3.2F), c, 1.0F);
}

void cross_glyph(ImDrawList& painter, float cx, float cy, ImU32 c) {
  painter.AddLine(ImVec2(cx - 3.5F, cy - 3.5F), ImVec2(cx + 3.5F, cy + 3.5F), c, 1.3F);
  painter.AddLine(ImVec2(cx - 3.5F, cy + 3.5F), ImVec2(cx + 3.5F, cy - 3.5F), c, 1.3F);
}

// A 16-point square button centred at (cx, cy); true when clicked.
bool glyph_button(const char* id, float cx, float cy, bool enabled, bool& hovered) {
  // SetCursorScreenPos takes the top left corner, so half of the 16 points is taken off the
  // centre. The button stays ImGui's last item, which lets the caller read its rectangle and id
  // afterwards.
  ImGui::SetCursorScreenPos(ImVec2(cx - 8.0F, cy - 8.0F));
  ImGui::BeginDisabled(!enabled);
  const bool clicked = ImGui::InvisibleButton(id, ImVec2(16.0F, 16.0F));
  ImGui::EndDisabled();
  // Without this flag a disabled button would never report the pointer over it.
  hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
  return clicked && enabled;
}

// A window's body: the header strip with its title, bin and close buttons,
// then the notes editor. False once the window is to close.
bool pad(AppCore& core, std::uint64_t id, const std::string& name, std::string text) {
  bool open = true;
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const ImVec2 lo = ImGui::GetWindowPos();
  const ImVec2 size = ImGui::GetWindowSize();
  const float right = lo.x + size.x;
  const float strip_bottom = lo.y + 22.0F;
  const float cy = lo.y + 11.0F;
  // The window has no title bar of its own, so the strip is painted here. The radius of 8 matches
  // the window rounding that show pushes.
  painter.AddRectFilled(lo, ImVec2(right, strip_bottom), colour({0, 0, 0, 70}), 8.0F, ImDrawFlags_RoundCornersTop);
  widgets::draw_text(painter, widgets::Family::Bold, 9.5F, lo.x + 10.0F, cy, widgets::Anchor::LeftCenter,
                     themed(opaque(68, 70, 76), opaque(138, 144, 158)), name);

  const bool deletable = can_delete(text);
  bool over_bin = false;
  const bool cleared = glyph_button("delete", right - 32.0F, cy, deletable, over_bin);
  announce(core, "Delete note", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  // Faint when there is nothing to delete, red under the pointer, grey otherwise.
  const Rgba bin = !deletable ? Rgba{45, 45, 45, 45}
                   : over_bin ? themed(opaque(190, 42, 38), opaque(240, 64, 64))
                              : Rgba{190, 190, 190, 190};
  bin_glyph(painter, right - 32.0F, cy, colour(bin));
  // The text goes through "%s" so that a percent sign in a translation is not read as a format.
  if (deletable && over_bin) ImGui::SetTooltip("%s", std::string(i18n::tr("Delete this note")).c_str());

  bool over_close = false;
  // Closing only sets the result; the rest of the body is still drawn in this pass.
  if (glyph_button("close", right - 12.0F, cy, true, over_close)) open = false;
  announce(core, "Close", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  cross_glyph(painter, right - 12.0F, cy, colour(over_close ? opaque(255, 255, 255) : Rgba{190, 190, 190, 190}));

  if (cleared) {
    // The local copy is emptied as well, so the editor below shows the cleared text at once and
    // not the snapshot's old text.
    text.clear();
    (void)core.run("track.comments", Json{{"track", id}, {"comments", ""}});
  }

  // The editor fills what is left inside margins of 8 (6 at the top).
  const ImVec2 field_lo(lo.x + 8.0F, strip_bottom + 6.0F);
  // A window of 260 by 190 leaves a field of 244 by 154: 260 - 16 across, and 190 - 8 - 28 down.
  // The lower limit of 1 matters because ImGui gives zero and negative sizes a special meaning.
  const ImVec2 field_size(std::max(1.0F, size.x - 16.0F), std::max(1.0F, lo.y + size.y - 8.0F - field_lo.y));
  ImGui::SetCursorScreenPos(field_lo);
  ImGui::PushID("track_notes_text");
  ImGui::PushID(static_cast<int>(id));
  const bool changed = ImGui::InputTextMultiline("##notes", &text, field_size);
  // Kept for the test further down, which needs to know whether this very field is being edited.
  const ImGuiID field = ImGui::GetItemID();
  // The single space stands for an empty note, since an empty value would make announce report a
  // button.
  announce(core, "Notes for " + name, ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), text.empty() ? " " : text);
  ImGui::PopID();
  ImGui::PopID();
  // The hint is painted over the empty field and is never part of the text. It goes away as soon
  // as the field is active, even before anything is typed.
  if (text.empty() && davud_kit::imgui::active_id() != field) {
    widgets::draw_text(painter, widgets::Family::Proportional, ImGui::GetFontSize(), field_lo.x + 4.0F, field_lo.y + 3.0F,
                       widgets::Anchor::LeftTop, Rgba{140, 140, 140, 140},
                       i18n::tr("Notes for this track: takes, mics, what to fix..."));
  }
  if (changed) {
    // One run of typing is one undo step; a refused text changes nothing.
    (void)core.engine.execute_merged("track.comments", Json{{"track", id}, {"comments", text}},
                                     "notes:" + std::to_string(id));
    core.repaint_wanted = true;
  }
  return open;
}

}  // namespace

std::string window_title(std::string_view track_name) { return std::string(track_name) + " \u00b7 Notes"; }

// Moves each further window 24 points right and down. With the centre at (800, 500), window 0
// starts at (680, 390) and window 2 at (728, 438).
std::array<float, 2> cascade_position(std::array<float, 2> centre, std::size_t k) {
  const float step = 24.0F * static_cast<float>(k);
  return {centre[0] + step - 120.0F, centre[1] + step - 110.0F};
}

bool can_delete(std::string_view comments) {
  // A note of nothing but white space counts as empty, and so does a text without characters.
  return std::any_of(comments.begin(), comments.end(),
                     [](char c) { return c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v'; });
}

void show(AppCore& core) {
  if (core.state.audio_editor_clip) return;
  auto& list = core.state.track_notes_open;
  if (list.empty()) return;
  // Escape outside a text field closes every notes window.
  const bool escape = ImGui::IsKeyPressed(ImGuiKey_Escape, false) && !ImGui::GetIO().WantTextInput;
  // Held for the whole loop, so the track pointers and texts come from one session state even when
  // pad runs a command.
  const auto snapshot = core.engine.snapshot();
  const ImVec2 centre = ImGui::GetMainViewport()->GetWorkCenter();
  std::vector<std::uint64_t> kept;
  // The loop goes over a copy; the ids that remain are gathered in kept and replace the list once
  // all windows are done.
  const auto ids = list;
  for (std::size_t k = 0; k < ids.size(); ++k) {
    const auto* track = snapshot->track(davud_model::TrackId{ids[k]});
    // A track that is no longer in the session loses its window, because its id is not kept.
    if (track == nullptr) continue;
    const auto place = cascade_position({centre.x, centre.y}, k);
    // Position and size apply only the first time a window appears, so moving or resizing it by
    // hand lasts.
    ImGui::SetNextWindowPos(ImVec2(place[0], place[1]), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(260.0F, 190.0F), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSizeConstraints(ImVec2(180.0F, 110.0F), ImVec2(FLT_MAX, FLT_MAX));
    // Both styles have to be pushed before Begin, which reads them. Without padding, pad can
    // measure everything from the window's own edges.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0F, 0.0F));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 8.0F);
    // ImGui takes the window's identity from the part after "###" alone, so renaming the track
    // keeps the same window and its place.
    const std::string title = window_title(track->name) + "###track_notes_" + std::to_string(ids[k]);
    bool open = true;
    if (ImGui::Begin(title.c_str(), nullptr,
                     ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                         ImGuiWindowFlags_NoScrollbar)) {
      open = pad(core, ids[k], track->name, track->comments);
    }
    // Needed even when Begin returned false and the body was skipped.
    ImGui::End();
    ImGui::PopStyleVar(2);
    // Applied after the body, so an edit made in the same pass is still sent.
    if (escape) open = false;
    if (open) kept.push_back(ids[k]);
  }
  list = std::move(kept);
}

}  // namespace davud_ui::track_notes
