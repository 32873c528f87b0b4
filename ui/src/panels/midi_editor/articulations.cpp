// The Articulations window: edits a working copy of one track's articulations
// and writes the whole list back with one command when the user is done.

#include <imgui.h>

#include <algorithm>
#include <string>

#include "davud/model/session.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/panels/midi_editor/articulation_rows.h"
#include "davud/ui/panels/midi_editor/midi_editor.h"
#include "davud/ui/panels/midi_editor/state.h"
#include "davud/ui/widgets/colours.h"
#include "davud/ui/widgets/region.h"
#include "davud/ui/widgets/window.h"

namespace davud_ui::panels::midi_editor {

namespace {

using Json = nlohmann::ordered_json;

// What the window's buttons asked for in this frame; with both false the window stays open.
struct Clicked {
  bool done = false;
  bool cancel = false;
};

// The last item's rectangle in window points.
davud_kit::layout::Rect item_rect() {
  // Item rectangles are in ImGui's screen coordinates, so the main viewport's corner is taken off
  // to make them relative to the window.
  const ImVec2 corner = ImGui::GetMainViewport()->Pos;
  const ImVec2 lo = ImGui::GetItemRectMin();
  const ImVec2 hi = ImGui::GetItemRectMax();
  return {lo.x - corner.x, lo.y - corner.y, hi.x - corner.x, hi.y - corner.y};
}

// A button that is also told to the accessibility tree (as `spoken`) and to
// the report (as `reported`).
bool button(davud_kit::ui::Context& kit, std::vector<DrawnControl>& drawn, const std::string& label,
            const std::string& spoken, const std::string& reported, bool small = false) {
  // The rectangle and id below belong to the last item, so nothing may be submitted between the
  // button and those calls.
  const bool clicked = small ? ImGui::SmallButton(label.c_str()) : ImGui::Button(label.c_str());
  const ImVec2 lo = ImGui::GetItemRectMin();
  const ImVec2 hi = ImGui::GetItemRectMax();
  widgets::announce(kit, ImGui::GetItemID(), davud_kit::ui::Role::Button, spoken,
                    {lo.x, lo.y, hi.x, hi.y});
  drawn.push_back({reported, item_rect()});
  return clicked;
}

// Draws the window's content and edits the working rows in place. The session is not touched here;
// the caller acts on the returned clicks.
Clicked rows_body(davud_kit::ui::Context& kit, ArticulationRows& rows, std::vector<DrawnControl>& drawn) {
  Clicked out;
  // The list of drawn controls is rebuilt in each frame, or it would grow and keep rows that are
  // gone.
  drawn.clear();
  const widgets::Rgba muted = widgets::themed(widgets::opaque(68, 70, 76), widgets::opaque(138, 144, 158));
  // An invisible item 300 points wide gives the content a minimum width, which the wrapped text
  // below can use.
  ImGui::Dummy(ImVec2(300.0F, 0.0F));
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::ColorConvertU32ToFloat4(widgets::packed(muted)));
  ImGui::TextWrapped("%s", std::string(i18n::tr("The ways the instrument plays and the key that switches to each (a "
                                                "note below or above the ones it plays)."))
                               .c_str());
  ImGui::PopStyleColor();
  ImGui::Dummy(ImVec2(0.0F, 4.0F));
  // Removal waits until the loop is over: erasing inside it would shift the rows and leave name
  // and key referring to the wrong one.
  std::optional<std::size_t> doomed;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Each row uses the same widget ids, and the index keeps them apart.
    ImGui::PushID(static_cast<int>(i));
    auto& [name, key] = rows[i];
    ImGui::SetNextItemWidth(170.0F);
    name.reserve(std::max<std::size_t>(name.size() + 1, 64));
    // The copy stops at 255 bytes and writes no terminator itself; the zeroed buffer supplies it.
    char buffer[256] = {};
    name.copy(buffer, std::min(name.size(), sizeof(buffer) - 1));
    if (ImGui::InputTextWithHint("##name", std::string(i18n::tr("Legato, Staccato...")).c_str(), buffer,
                                 sizeof(buffer))) {
      name = buffer;
    }
    const ImVec2 lo = ImGui::GetItemRectMin();
    const ImVec2 hi = ImGui::GetItemRectMax();
    const std::string number = std::to_string(i + 1);
    widgets::announce(kit, ImGui::GetItemID(), davud_kit::ui::Role::TextField, "Articulation " + number,
                      {lo.x, lo.y, hi.x, hi.y}, name);
    drawn.push_back({"Articulation " + number, item_rect()});
    ImGui::SameLine();
    // The drag widget needs an int, while the row stores eight bits, so the value goes through a
    // local and is written back when it changes.
    int value = key;
    ImGui::SetNextItemWidth(70.0F);
    // The note's name is passed as the widget's whole format, so the field shows the name in place
    // of the number.
    const std::string shown = note_name(value);
    // At 0.2 per pixel, dragging 10 pixels moves two notes. The flag also holds typed numbers to 0
    // to 127.
    if (ImGui::DragInt("##key", &value, 0.2F, 0, 127, shown.c_str(), ImGuiSliderFlags_AlwaysClamp)) {
      key = static_cast<std::uint8_t>(std::clamp(value, 0, 127));
    }
    drawn.push_back({"Key " + number, item_rect()});
    ImGui::SetItemTooltip("%s", std::string(i18n::tr("The key switch: drag, or type a note number")).c_str());
    ImGui::SameLine();
    if (button(kit, drawn, "\u00D7", std::string(i18n::tr("Remove")), "Remove " + number, true)) doomed = i;
    ImGui::SetItemTooltip("%s", std::string(i18n::tr("Remove")).c_str());
    ImGui::PopID();
  }
  if (doomed) rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(*doomed));
  ImGui::Dummy(ImVec2(0.0F, 4.0F));
  // At the maximum the button is greyed out; add_row checks the same limit again.
  ImGui::BeginDisabled(!can_add_row(rows));
  const std::string add(i18n::tr("Add Articulation"));
  if (button(kit, drawn, add, add, "Add Articulation")) add_row(rows);
  ImGui::EndDisabled();
  const std::string done(i18n::tr("Done"));
  const std::string cancel(i18n::tr("Cancel"));
  const ImGuiStyle& style = ImGui::GetStyle();
  // Measures the buttons as ImGui sizes them, text plus padding on both sides, so that the pair
  // can be placed against the right edge.
  const float done_w = ImGui::CalcTextSize(done.c_str()).x + style.FramePadding.x * 2.0F;
  const float cancel_w = ImGui::CalcTextSize(cancel.c_str()).x + style.FramePadding.x * 2.0F;
  ImGui::SameLine();
  const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
  // The max keeps the pair from moving back over the Add button when the window is narrow.
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - done_w - cancel_w - style.ItemSpacing.x));
  if (button(kit, drawn, cancel, cancel, "Cancel")) out.cancel = true;
  ImGui::SameLine();
  if (button(kit, drawn, done, done, "Done")) out.done = true;
  return out;
}

}  // namespace

// Shows the window while the draft holds rows, which is what being open means here. Done sends the
// rows as one command, while Cancel or the close button drops them.
void articulations_window(const Host& host, davud_kit::ui::Context& kit) {
  auto& draft = host.editor.articulations;
  if (!draft.rows) return;
  // The rows are taken out of the draft at once, so a path that does not put them back closes the
  // window.
  ArticulationRows rows = std::move(*draft.rows);
  draft.rows.reset();
  const auto* track = host.core.engine.session().track(draft.track);
  // The track may have been deleted while the window was open; the draft then has nowhere to go
  // and is dropped.
  if (track == nullptr) {
    draft.drawn.clear();
    return;
  }
  std::string title(i18n::tr("Articulations: %T"));
  // The track's name replaces the placeholder after translation, so a translation can put it
  // anywhere in the title. One without the placeholder is shown as it is.
  if (const auto at = title.find("%T"); at != std::string::npos) title.replace(at, 2, track->name);
  bool open = true;
  Clicked clicked;
  // The fixed id keeps it the same window when the track's name or the language changes the title.
  widgets::Window window =
      widgets::window_with_id(kit, title, davud_kit::ui::derive(0, "midi.articulations")).default_size({380, 300});
  window.open = &open;
  std::move(window).show(kit, [&] { clicked = rows_body(kit, rows, draft.drawn); });
  if (clicked.done) {
    const auto done = host.core.run("midi.articulations", done_params(draft.track.value, rows));
    if (done) {
      draft.drawn.clear();
      return;
    }
    // When the command fails, the error goes to the status and the rows go back to the draft, so
    // the user's edits are kept and the window stays open.
    host.core.status = done.error();
    draft.rows = std::move(rows);
    return;
  }
  if (open && !clicked.cancel) {
    draft.rows = std::move(rows);
  } else {
    draft.drawn.clear();
  }
}

}  // namespace davud_ui::panels::midi_editor
