/*
 * Draws the clip list: a search field, a button for removing unused audio files, and a scrolling
 * list with the session's sources first and then the clips of each track's active entry. Each
 * frame clip_list takes one snapshot of the session, lowers the search text and reuses the row
 * list kept in the kit's memory until the engine's revision or the filter changes. Rows hold
 * indices, not names, so draw_row looks each one up again in the snapshot before drawing it.
 * Clicks and menu choices leave as engine commands or open dialogs; the session is not edited here
 * directly.
 */
#include "davud/ui/panels/clips.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <imgui.h>
#include <misc/cpp/imgui_stdlib.h>

#include "davud/engine/cmd/clip/clip_list.h"
#include "davud/kit/imgui/items.h"
#include "davud/model/session.h"
#include "davud/ui/app_core.h"
#include "davud/ui/dialogs/dialog.h"
#include "davud/ui/docking/main_area.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/look/icons.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/panels/panel_helpers.h"
#include "davud/ui/state/main_window.h"
#include "davud/ui/text_case.h"
#include "davud/ui/widgets/colours.h"
#include "davud/ui/widgets/region.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::panels::clips {

namespace {

using widgets::opaque;
using widgets::Rgba;

// Derives from a parent of 0, so a key depends on its text alone. That is how drawn_button finds
// what clip_list stored under "clips_drawn"; the strings must stay equal in both places.
davud_kit::ui::Id key(std::string_view text) { return davud_kit::ui::derive(0, text); }

// What one row shows, worked out afresh each time it is drawn. `file` tells whether `id` belongs
// to a source or a clip, and it decides the bold face, dragging and the selection command's
// argument.
struct Display {
  std::uint64_t id = 0;
  std::string label;
  bool file = false;
  Rgba swatch;
  bool selected = false;
};

// Turns a row's indices into something drawable. Each index is checked against the session before
// use, and one out of range gives an empty result instead of a read past the end.
std::optional<Display> display(const davud_model::session::Session& s, const ClipRow& row) {
  Display d;
  if (row.source) {
    if (row.index >= s.sources.size()) return std::nullopt;
    const auto& source = s.sources[row.index];
    d.id = source.id.value;
    d.label = source_label(source.name, source.channels);
    d.file = true;
    d.swatch = opaque(150, 150, 150);
    d.selected = std::ranges::find(s.edit.selected_sources, source.id) != s.edit.selected_sources.end();
    return d;
  }
  if (row.index >= s.tracks.size()) return std::nullopt;
  const auto& track = s.tracks[row.index];
  const auto* active = track.active();
  // A track may have no active entry, so the pointer is tested before its clips are counted.
  if (active == nullptr || row.clip >= active->clips.size()) return std::nullopt;
  const auto& clip = active->clips[row.clip];
  d.id = clip.id.value;
  d.label = clip.name;
  // A clip without a colour of its own takes its track's.
  const auto colour = clip.color.value_or(track.color);
  d.swatch = opaque(colour[0], colour[1], colour[2]);
  d.selected = std::ranges::find(s.edit.selected_clips, clip.id) != s.edit.selected_clips.end();
  return d;
}

// Wraps an id in a JSON array, since edit.select is given lists: 7 becomes [7].
nlohmann::ordered_json one(std::uint64_t id) { return nlohmann::ordered_json::array({id}); }

// A menu item that tells the access record its name and place.
bool menu_item(AppCore& core, std::string_view english) {
  // The translated text is also the item's ImGui identity, and MenuItem needs it null-terminated,
  // hence the string. The rectangle and ID read below belong to the last item, so they must
  // directly follow MenuItem.
  const std::string label(i18n::tr(english));
  const bool chosen = ImGui::MenuItem(label.c_str());
  const ImVec2 lo = ImGui::GetItemRectMin();
  const ImVec2 hi = ImGui::GetItemRectMax();
  widgets::announce(docking::kit_context(core), ImGui::GetItemID(), davud_kit::ui::Role::Button, label,
                    {lo.x, lo.y, hi.x, hi.y});
  return chosen;
}

// The popup attaches to the last submitted item, so draw_row has to call this right after its
// InvisibleButton and inside the row's PushID. EndPopup is due just when BeginPopupContextItem
// returned true.
void row_menu(AppCore& core, dialogs::Dialogs& dialogs, const davud_model::session::Session& s, const ClipRow& row,
              const Display& d) {
  if (!ImGui::BeginPopupContextItem("clip_row_menu")) return;
  if (row.source) {
    if (menu_item(core, "Place on New Track")) (void)core.run("clip.place_source", {{"source", d.id}});
    // The empty test comes first and short-circuits: with no track selected the entry is not
    // drawn, and front() is not reached on an empty list. With several selected, the first is
    // used.
    if (!s.edit.selected_tracks.empty() && menu_item(core, "Place on Selected Track")) {
      (void)core.run("clip.place_source", {{"source", d.id}, {"track", s.edit.selected_tracks.front().value}});
    }
    ImGui::Separator();
    if (menu_item(core, "Clear\u2026")) (void)dialogs.open_clear(core, {}, {davud_model::SourceId{d.id}});
  } else {
    // A selected row names every selected clip, as the selection's own menus do.
    if (menu_item(core, "Auto Rename\u2026")) {
      // With clips 3, 5 and 8 selected, opening the menu on 5 passes all three; on the unselected
      // 9 it passes just 9.
      std::vector<davud_model::ClipId> clips{davud_model::ClipId{d.id}};
      if (d.selected) clips = s.edit.selected_clips;
      (void)dialogs.open_auto_rename(core, std::move(clips));
    }
    if (menu_item(core, "Clear\u2026")) (void)dialogs.open_clear(core, {davud_model::ClipId{d.id}}, {});
  }
  ImGui::EndPopup();
}

// Whatever path it takes, it submits one item 17 high, because the clipper in clip_list computes
// positions from that height. `n` is the row's place in the whole list.
void draw_row(AppCore& core, dialogs::Dialogs& dialogs, const davud_model::session::Session& s, const ClipRow& row,
              std::size_t n) {
  const std::optional<Display> d = display(s, row);
  if (!d) {
    ImGui::Dummy(ImVec2(1.0F, 17.0F));
    return;
  }
  // Kept at 1 or more because ImGui asserts on an InvisibleButton of zero width.
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0F);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // Rows share the name "clip_row"; the pushed position keeps their buttons and menus apart.
  ImGui::PushID(static_cast<int>(n));
  const bool clicked = ImGui::InvisibleButton("clip_row", ImVec2(width, 17.0F));
  row_menu(core, dialogs, s, row, *d);
  if (d->file) {
    if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceNoPreviewTooltip)) {
      // ImGui copies the payload bytes, so a local is enough.
      const state::DragSource payload{d->id};
      ImGui::SetDragDropPayload(std::string(state::DragSource::payload_type).c_str(), &payload, sizeof(payload));
      ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll);
      ImGui::EndDragDropSource();
    }
  }
  ImGui::PopID();
  ImDrawList& p = *ImGui::GetWindowDrawList();
  // The draw list paints in call order: highlight first, then swatch, then text.
  if (d->selected) {
    p.AddRectFilled(at, ImVec2(at.x + width, at.y + 17.0F),
                    widgets::packed(widgets::themed(opaque(174, 196, 226), opaque(42, 45, 84))));
  }
  theme::TrackColour c{d->swatch.r, d->swatch.g, d->swatch.b};
  if (theme::is_vivid()) c = theme::vivid(c);
  p.AddRectFilled(ImVec2(at.x + 6.0F, at.y + 4.0F), ImVec2(at.x + 15.0F, at.y + 13.0F), IM_COL32(c.r, c.g, c.b, 255),
                  1.0F);
  widgets::draw_text(p, d->file ? widgets::Family::Bold : widgets::Family::Proportional, 11.0F, at.x + 22.0F,
                     at.y + 8.5F, widgets::Anchor::LeftCenter,
                     widgets::themed(opaque(24, 25, 28), opaque(228, 231, 238)), d->label);
  // The button reports a click on release, even when the mouse was dragged and came back to the
  // row. The drag test keeps that from changing the selection.
  if (clicked && !davud_kit::imgui::dragged_past(ImGuiMouseButton_Left)) {
    (void)core.run("edit.select", {{d->file ? "sources" : "clips", one(d->id)}});
  }
}

}  // namespace

namespace {

// Opened once: the list draws every frame, and opening the locale reads its file.
const text_case::LowerCase& lower_case() {
  static const text_case::LowerCase kept;
  return kept;
}

}  // namespace

std::string lower(std::string_view text) { return lower_case()(text); }

// Gives "Kick (2ch)" for "Kick" with 2 channels. Rows and filter both use it, so typing "2ch"
// finds sources by channel count.
std::string source_label(std::string_view name, std::uint16_t channels) {
  return std::string(name) + " (" + std::to_string(channels) + "ch)";
}

// The filter must already be lowercase, as clip_list passes it: names are lowered here but the
// filter is not, so "Kick" would match nothing. An empty filter keeps everything without lowering
// a name.
std::vector<ClipRow> clip_rows(const davud_model::session::Session& session, std::string_view filter) {
  std::vector<ClipRow> rows;
  const text_case::LowerCase& lowered = lower_case();
  for (std::size_t i = 0; i < session.sources.size(); ++i) {
    const auto& s = session.sources[i];
    if (filter.empty() || lowered(source_label(s.name, s.channels)).find(filter) != std::string::npos) {
      // For a source, the index points into sources and the clip field goes unused; for a clip row
      // below, it is the track's index.
      rows.push_back({true, i, 0});
    }
  }
  for (std::size_t t = 0; t < session.tracks.size(); ++t) {
    const auto* active = session.tracks[t].active();
    if (active == nullptr) continue;
    for (std::size_t c = 0; c < active->clips.size(); ++c) {
      if (filter.empty() || lowered(active->clips[c].name).find(filter) != std::string::npos) rows.push_back({false, t, c});
    }
  }
  return rows;
}

// Gives the button's record while it is fresh. One stamped in frame 41 is accepted in frames 41
// and 42 and refused from 43, when the panel has stopped drawing.
std::optional<DrawnButton> drawn_button(const AppCore& core) {
  if (!core.gui_context || !ImGui::GetCurrentContext()) return std::nullopt;
  auto drawn = core.gui_context->memory().get<DrawnButton>(key("clips_drawn"));
  // Only a button the last frame drew is there to be clicked.
  if (!drawn || drawn->frame + 1 < ImGui::GetFrameCount()) return std::nullopt;
  return drawn;
}

// Counts the unused sources, searching again just when the engine's revision differs from the
// stored one. The panel asks every frame, so an unchanged session costs a lookup.
std::size_t remove_unused_key(AppCore& core) {
  auto& memory = docking::kit_context(core).memory();
  const auto k = key("clips_unused");
  const std::uint64_t counter = core.engine.revision();
  if (auto known = memory.get<std::pair<std::uint64_t, std::size_t>>(k); known && known->first == counter) {
    return known->second;
  }
  const std::size_t count = davud_engine::cmd::clip_list::unused_sources(core.engine.session()).size();
  memory.insert(k, std::pair<std::uint64_t, std::size_t>{counter, count});
  return count;
}

namespace {

// The magnifier that leads the hint in every language is no letter of the
// UI's faces: the hint keeps a gap of spaces where it stands, and the icon set
// draws it there, in the hint's colour, while the field is empty.
constexpr std::string_view kMagnifier = "🔍";

void search_field(std::string& search) {
  const std::string hint(i18n::tr("🔍 Find clips"));
  const bool magnifier = hint.starts_with(kMagnifier);
  const float size = ImGui::GetFontSize();
  std::string shown = hint;
  if (magnifier) {
    const float space = ImGui::CalcTextSize(" ").x;
    // Rounds up so the spaces cover the icon: a size of 13 with spaces 4 wide gives 3.25, hence 4.
    // A zero space width falls back to one space instead of dividing by zero.
    const int gap = space > 0.0F ? static_cast<int>(std::ceil(size / space)) : 1;
    shown = std::string(static_cast<std::size_t>(gap), ' ') + hint.substr(kMagnifier.size());
  }
  ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
  ImGui::InputTextWithHint("##clip_filter", shown.c_str(), &search);
  // The hint disappears once text is typed, and the icon must go with it. A translation that lacks
  // the magnifier is shown unchanged, without an icon.
  if (!magnifier || !search.empty()) return;
  const ImVec2 field = ImGui::GetItemRectMin();
  const ImVec2 padding = ImGui::GetStyle().FramePadding;
  const icons::Point at{field.x + padding.x, field.y + padding.y};
  icons::draw(*ImGui::GetWindowDrawList(), {at, {at.x + size, at.y + size}}, "zoom",
              ImGui::GetColorU32(ImGuiCol_TextDisabled));
}

}  // namespace

void clip_list(AppCore& core, dialogs::Dialogs& dialogs) {
  auto& kit = docking::kit_context(core);
  auto& memory = kit.memory();
  // Held until the function returns, since `session` refers into it and the rows are read from it.
  const davud_engine::Snapshot snapshot = core.engine.snapshot();
  const auto& session = *snapshot;
  panel_header("CLIPS");
  std::string search = memory.get<std::string>(key("clip_filter")).value_or(std::string());
  search_field(search);
  memory.insert(key("clip_filter"), search);
  const std::size_t unused = remove_unused_key(core);
  ImGui::Dummy(ImVec2(0, 2.0F));
  ImGui::BeginDisabled(unused == 0);
  ImGui::PushFont(nullptr, 11.0F);
  // The files go only once the dialog that lists them is confirmed.
  if (ImGui::Button(std::string(i18n::tr("Remove Unused")).c_str(), ImVec2(ImGui::GetContentRegionAvail().x, 20.0F))) {
    (void)dialogs.open_remove_unused(core);
  }
  ImGui::PopFont();
  // Read right after the button, while it is still the last item; PopFont submits none.
  const ImVec2 button_min = ImGui::GetItemRectMin();
  const ImVec2 button_max = ImGui::GetItemRectMax();
  memory.insert(key("clips_drawn"), DrawnButton{{button_min.x, button_min.y, button_max.x, button_max.y},
                                                ImGui::GetFrameCount(), unused > 0});
  ImGui::EndDisabled();
  // Disabled items normally report no hover. The flag lets the tooltip explain why the button is
  // greyed out.
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
    ImGui::SetTooltip("%s", std::string(i18n::tr(unused > 0 ? "Delete the audio files used nowhere on the Timeline"
                                                            : "Every audio file is used on the Timeline"))
                                .c_str());
  }
  ImGui::Dummy(ImVec2(0, 2.0F));
  // The cache compares the lowered text, so changing "kick" to "Kick" does not rebuild the list.
  const std::string filter = lower(search);
  std::optional<ClipRows> cached = memory.get<ClipRows>(key("clip_rows"));
  if (!cached || cached->counter != core.engine.revision() || cached->filter != filter) {
    cached = ClipRows{filter, std::make_shared<const std::vector<ClipRow>>(clip_rows(session, filter)),
                      core.engine.revision()};
    memory.insert(key("clip_rows"), *cached);
  }
  // The row list is shared by pointer, so taking it from the cache copies no rows, and this
  // reference keeps it alive through the loop.
  const std::shared_ptr<const std::vector<ClipRow>> rows = cached->rows;
  with_pending_offset(kit, "clips_scroll");
  if (ImGui::BeginChild("clips_scroll", ImVec2(0, 0), ImGuiChildFlags_None, ImGuiWindowFlags_NoBackground)) {
    ImGuiListClipper clipper;
    // The stride must equal what draw_row submits plus the item spacing. With a spacing of 4 it is
    // 21, which puts row 100 at 2100; a different row height would make the scrolling drift.
    clipper.Begin(static_cast<int>(rows->size()), 17.0F + ImGui::GetStyle().ItemSpacing.y);
    while (clipper.Step()) {
      for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
        draw_row(core, dialogs, session, (*rows)[static_cast<std::size_t>(i)], static_cast<std::size_t>(i));
      }
    }
  }
  // ImGui requires EndChild whatever BeginChild returned, so it stays outside the if.
  ImGui::EndChild();
}

}  // namespace davud_ui::panels::clips
