// The NoteGrid's header buttons: legato, velocity steps, quantize, MPE and
// the articulation from the selected notes or the edit cursor on.

#include <imgui.h>

#include <algorithm>
#include <string>
#include <vector>

#include "davud/model/session.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/panels/midi_editor/midi_editor.h"
#include "davud/ui/panels/midi_editor/state.h"
#include "davud/ui/panels/midi_editor/toolbar_rules.h"

namespace davud_ui::panels::midi_editor {

namespace {

using Json = nlohmann::ordered_json;

// Places items from the right edge leftwards, 4 points apart, centred on the strip.
class RightToLeft {
 public:
  RightToLeft(float right, float mid) : x_(right), mid_(mid) {}
  void place(float width, float height) {
    // From an edge at 100, an item 20 wide is put at x 80 and the next one ends at 76. The item
    // itself must be submitted right after this call, since only the cursor has been moved.
    x_ -= width;
    ImGui::SetCursorScreenPos(ImVec2(x_, mid_ - height / 2.0F));
    x_ -= 4.0F;
  }
  void space(float width) { x_ -= width; }

 private:
  float x_;
  float mid_;
};

// The last item's rectangle in window points, under `label`.
DrawnControl drawn_item(std::string label) {
  // ImGui reports item rectangles in screen coordinates, so the main viewport's position is taken
  // off. It has to be called before another item is submitted.
  const ImVec2 corner = ImGui::GetMainViewport()->Pos;
  const ImVec2 lo = ImGui::GetItemRectMin();
  const ImVec2 hi = ImGui::GetItemRectMax();
  return {std::move(label), {lo.x - corner.x, lo.y - corner.y, hi.x - corner.x, hi.y - corner.y}};
}

// Works out a small button's width in advance, as a row filled from the right must know it before
// drawing. The true argument leaves out text after "##", which ImGui does not display either.
float small_width(std::string_view label) {
  return ImGui::CalcTextSize(std::string(label).c_str(), nullptr, true).x + ImGui::GetStyle().FramePadding.x * 2.0F;
}

bool small_button(RightToLeft& row, std::string_view label) {
  // A small button has no vertical frame padding, so its height is the font size alone.
  row.place(small_width(label), ImGui::GetFontSize());
  return ImGui::SmallButton(std::string(label).c_str());
}

// Which articulation the menu chose this frame.
struct MenuChoice {
  // Tells a choice of no articulation, where this is true and the index is empty, from a frame in
  // which nothing was picked.
  bool chosen = false;
  std::optional<std::size_t> articulation;
  bool edit = false;
};

MenuChoice articulation_menu(const std::vector<davud_model::track::Articulation>& list,
                             std::vector<DrawnControl>& drawn) {
  MenuChoice out;
  ImGui::Dummy(ImVec2(170.0F, 0.0F));
  if (list.empty()) {
    ImGui::BeginDisabled();
    ImGui::Selectable(std::string(i18n::tr("No Articulations Yet")).c_str(), false);
    ImGui::EndDisabled();
  } else {
    for (std::size_t i = 0; i < list.size(); ++i) {
      // Two articulations may have the same name and key, and the index keeps their IDs apart.
      ImGui::PushID(static_cast<int>(i));
      if (ImGui::Selectable(articulation_label(list[i]).c_str(), false)) out = {true, i, false};
      ImGui::PopID();
    }
    if (ImGui::Selectable(std::string(i18n::tr("None From Here")).c_str(), false)) out = {true, std::nullopt, false};
  }
  ImGui::Separator();
  if (ImGui::Selectable(std::string(i18n::tr("Edit Articulations...")).c_str(), false)) out.edit = true;
  // Recorded under the untranslated name, whatever language the entry is shown in.
  drawn.push_back(drawn_item("Edit Articulations..."));
  return out;
}

}  // namespace

// Finds the clip and its track, then draws from the right edge, so the buttons appear in the
// reverse of the order they are called in. If the clip is in no track, the MPE and articulation
// part is left out.
void midi_toolbar(const Host& host, const davud_kit::layout::Rect& header, davud_model::ClipId clip) {
  const auto& session = host.core.engine.session();
  const davud_model::track::Track* track = nullptr;
  const davud_model::clip::Clip* found = nullptr;
  for (const auto& t : session.tracks) {
    for (const auto& c : t.clips()) {
      if (c.id == clip) {
        track = &t;
        found = &c;
      }
    }
    if (track != nullptr) break;
  }
  // Rebuilt on each frame, so it lists only controls drawn this time. The entry inside the popup
  // appears there only while the menu is open.
  host.editor.toolbar_drawn.clear();
  const float left = header.right - 480.0F;
  const float right = header.right - 6.0F;
  const float mid = (header.top + header.bottom) / 2.0F;
  ImGui::PushID("midi_toolbar");
  ImGui::PushClipRect(ImVec2(left, header.top + 1.0F), ImVec2(right, header.bottom - 1.0F), true);
  RightToLeft row(right, mid);

  // The four edit buttons only note their command here. It runs once after them, and the clip they
  // all need is added in one place.
  std::optional<std::pair<std::string_view, Json>> pending;
  if (small_button(row, "Legato")) pending = {"event.change_duration", Json{{"legato", 0}}};
  if (small_button(row, "Vel \u221210")) pending = {"event.change_velocity", Json{{"add", -10}}};
  if (small_button(row, "Vel +10")) pending = {"event.change_velocity", Json{{"add", 10}}};
  if (small_button(row, "Quantize")) {
    pending = {"event.quantize", Json{{"grid", quantize_step_ticks(session.edit.grid)}, {"strength", 100}}};
  }
  // Applies to the item submitted last, so it must stay right behind the Quantize button.
  ImGui::SetItemTooltip("%s", std::string(i18n::tr("Quantize to the grid")).c_str());
  if (pending) {
    pending->second["clips"] = Json::array({clip.value});
    (void)host.core.run(pending->first, pending->second);
  }

  if (track != nullptr) {
    const davud_model::TrackId track_id = track->id;
    const bool mpe = track->mpe;
    // A copy, so the menu and the draft below work from the same list even after the MPE command
    // has run.
    const auto articulations = track->articulations;
    row.space(6.0F);
    // The pressed colour marks MPE as on. Push and pop test the same copied flag, which keeps
    // ImGui's style stack balanced.
    if (mpe) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
    const bool mpe_clicked = small_button(row, "MPE");
    if (mpe) ImGui::PopStyleColor();
    ImGui::SetItemTooltip(
        "%s", std::string(i18n::tr("MPE: every note plays on a channel of its own, with its own pitch bend, pressure "
                                   "and timbre. The lane under the notes then shows the note that is selected"))
                  .c_str());
    // The command waits until the style is popped and the tooltip is set; a failure ends up as the
    // status text.
    if (mpe_clicked) {
      if (auto done = host.core.run("midi.mpe", Json{{"tracks", Json::array({track_id.value})}}); !done) {
        host.core.status = done.error();
      }
    }
    const std::string menu_label(i18n::tr("Articulation"));
    row.place(small_width(menu_label), ImGui::GetFontSize());
    if (ImGui::SmallButton(menu_label.c_str())) ImGui::OpenPopup("articulation_menu");
    host.editor.toolbar_drawn.push_back(drawn_item("Articulation"));
    ImGui::SetItemTooltip("%s", std::string(i18n::tr("From the selected note on (or from the cursor), the instrument "
                                                     "plays with the articulation picked: its key switch is pressed "
                                                     "just ahead"))
                                    .c_str());
    MenuChoice choice;
    if (ImGui::BeginPopup("articulation_menu")) {
      choice = articulation_menu(articulations, host.editor.toolbar_drawn);
      ImGui::EndPopup();
    }
    // Acted on after the popup is closed off, with the selected notes or, when there are none, the
    // cursor as the starting place.
    if (choice.chosen && found != nullptr) {
      const Json params = articulation_params(session, *found, clip.value, choice.articulation, host.editor.selected);
      if (auto done = host.core.run("midi.articulation", params); !done) host.core.status = done.error();
    }
    if (choice.edit) {
      auto& draft = host.editor.articulations;
      draft.track = track_id;
      // Starts the draft afresh from the track's current list, so rows left from an earlier draft
      // are dropped.
      draft.rows.emplace();
      for (const auto& a : articulations) draft.rows->emplace_back(a.name, a.key);
    }
  }
  ImGui::PopClipRect();
  ImGui::PopID();
}

}  // namespace davud_ui::panels::midi_editor
