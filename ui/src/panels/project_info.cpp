// The Project Info window: its title line, tabs, the overview and the forms.

#include <algorithm>
#include <cmath>
#include <map>

#include <imgui.h>
#include <misc/cpp/imgui_stdlib.h>

#include "davud/engine/cmd/setup/setup.h"
#include "davud/kit/imgui/items.h"
#include "davud/model/session.h"
#include "davud/ui/app_core.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/panels/about.h"
#include "davud/ui/widgets/text.h"
#include "davud/ui/widgets/window.h"

namespace davud_ui::panels::about {

namespace {

using widgets::Anchor;
using widgets::Family;
using widgets::Rgba;
using Drafts = std::map<std::string, std::string>;

// Lets the drawing code below hand palette colours straight to ImDrawList, which takes ImU32.
ImU32 packed(Rgba c) { return widgets::packed(c); }

// Text at the cursor, taking `height` points of the layout.
void text_cell(Family family, float size, Rgba colour, std::string_view text, float width, float height) {
  // The cursor is read before Dummy because Dummy moves it on. The text goes straight to the draw
  // list and claims no room, so only width and height decide where the next item lands. A 26 point
  // cell at y 100 has its text centred on y 113.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(width, height));
  widgets::draw_text(*ImGui::GetWindowDrawList(), family, size, at.x, at.y + height / 2.0F, Anchor::LeftCenter, colour,
                     text);
}

void space(float points) { ImGui::Dummy(ImVec2(0, points)); }

// The cell is 1 point wide whatever the title measures: the text is not clipped to it, and only
// the height, taken from the title itself, matters to what follows.
void section_title(std::string_view title, const Palette& palette) {
  const float h = widgets::text_size(Family::Bold, 11.0F, title).second;
  text_cell(Family::Bold, 11.0F, palette.muted, title, 1.0F, h);
  space(8.0F);
}

// One line: a left part drawn by `left` and a muted text at the right end.
void line_with_right_text(const std::function<float(float x, float cy)>& left, std::string_view right, float height,
                          const Palette& palette) {
  // Cursor and width are read before Dummy claims the row. The right text is left-anchored at the
  // row's end minus its own width: with 560 points and a text of 80 it starts at 480. The callback
  // runs before this function returns, so callers can capture locals by reference.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  ImGui::Dummy(ImVec2(width, height));
  const float cy = at.y + height / 2.0F;
  left(at.x, cy);
  const float w = widgets::text_size(Family::Proportional, 11.5F, right).first;
  widgets::draw_text(*ImGui::GetWindowDrawList(), Family::Proportional, 11.5F, at.x + width - w, cy, Anchor::LeftCenter,
                     palette.muted, right);
}

// Both keys come from a fixed seed and string, so each frame finds the value the last one stored.
// The tab index and the drafts have different types and need separate keys.
davud_kit::ui::Id tab_key() { return davud_kit::ui::derive(0, "project_info_tab"); }
davud_kit::ui::Id drafts_key() { return davud_kit::ui::derive(0, "project_info_drafts"); }

// An invisible button takes the click and the cross is painted over it. The item queries refer to
// the last submitted item, so they must come right after the button. The hover disc is added
// before the strokes to stay beneath them; its radius of 11 spans the 22 point hit area.
bool close_cross(const Palette& palette) {
  const bool clicked = ImGui::InvisibleButton("Close##project_info_close", ImVec2(22, 22));
  const bool hovered = ImGui::IsItemHovered();
  const ImVec2 c((ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) / 2.0F,
                 (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2.0F);
  ImDrawList& p = *ImGui::GetWindowDrawList();
  if (hovered) p.AddCircleFilled(c, 11.0F, packed(palette.line));
  p.AddLine(ImVec2(c.x - 4, c.y - 4), ImVec2(c.x + 4, c.y + 4), packed(palette.muted), 1.4F);
  p.AddLine(ImVec2(c.x + 4, c.y - 4), ImVec2(c.x - 4, c.y + 4), packed(palette.muted), 1.4F);
  return clicked;
}

// The tab strip; returns the tab clicked this frame.
std::optional<std::size_t> tab_strip(std::size_t current, const Palette& palette) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  ImDrawList& p = *ImGui::GetWindowDrawList();
  p.AddLine(ImVec2(at.x, at.y + 25.5F), ImVec2(at.x + width, at.y + 25.5F), packed(palette.line), 1.0F);
  std::optional<std::size_t> clicked;
  float x = at.x;
  for (std::size_t i = 0; i < kInfoTabs.size(); ++i) {
    const std::string_view label = i18n::tr(kInfoTabs[i].second);
    // Measured in bold for every tab, even those drawn in the regular face, so the tabs do not
    // shift when another one becomes current.
    const float w = widgets::text_size(Family::Bold, 11.5F, label).first;
    // The hit area reaches 6 points past the label on both sides. Labels are 22 points apart,
    // which leaves 10 points between neighbouring buttons.
    ImGui::SetCursorScreenPos(ImVec2(x - 6.0F, at.y));
    // All buttons share the name "info_tab"; the pushed index keeps their ImGui ids distinct.
    ImGui::PushID(static_cast<int>(i));
    if (ImGui::InvisibleButton("info_tab", ImVec2(w + 12.0F, 26.0F))) clicked = i;
    const bool hovered = ImGui::IsItemHovered();
    ImGui::PopID();
    const bool on = i == current;
    widgets::draw_text(p, on ? Family::Bold : Family::Proportional, 11.5F, x, at.y + 13.0F - 2.0F, Anchor::LeftCenter,
                       on || hovered ? palette.ink : palette.muted, label);
    if (on) p.AddRectFilled(ImVec2(x, at.y + 26.0F - 3.0F), ImVec2(x + w, at.y + 26.0F - 1.0F), packed(palette.ink));
    x += w + 22.0F;
  }
  // Placing the buttons moved the cursor about. Going back to the start and claiming one
  // full-width item of 26 points makes the strip count as a single row in the layout.
  ImGui::SetCursorScreenPos(at);
  ImGui::Dummy(ImVec2(width, 26.0F));
  return clicked;
}

}  // namespace

// Fits a label into `room` by shrinking it first and cutting it second. The size scales with room
// / wide but stops at 80 percent, 8.4 points. With room 50, a label 60 wide gets 8.75; one 100
// wide would need 5.25, so it gets 8.4 and is elided.
ShownLabel figure_label(std::string_view shown, float room) {
  constexpr float kSize = 10.5F;
  // Keeps the room positive, so a very narrow or negative column cannot produce a zero or negative
  // size.
  room = std::max(room, 1.0F);
  const float wide = widgets::text_size(widgets::Family::Proportional, kSize, shown).first;
  const float size = wide > room ? std::max(kSize * room / wide, kSize * 0.8F) : kSize;
  // The font is pushed at the reduced size so that elision runs under the same face and size the
  // caller will draw with.
  ImGui::PushFont(widgets::font_of(widgets::Family::Proportional), size);
  davud_kit::ui::Elided cut = davud_kit::ui::elide(shown, room, size);
  ImGui::PopFont();
  return {size, std::move(cut.text)};
}

// Draws top to bottom at the cursor: two rows of five figures, a rule, one line for each track
// and, if there are any, one for each marker. It only reads the session and reports nothing back.
void info_overview(const davud_model::session::Session& session, const Palette& palette) {
  const auto figures = overview_figures(session);
  ImDrawList& p = *ImGui::GetWindowDrawList();
  for (std::size_t row = 0; row < 2; ++row) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float column = ImGui::GetContentRegionAvail().x / 5.0F;
    // Row heights come from a sample string at full size, not from the labels, so the values stay
    // on one line even where a label was shrunk.
    const float label_h = widgets::text_size(Family::Proportional, 10.5F, "Ag").second;
    const float value_h = widgets::text_size(Family::Proportional, 15.0F, "Ag").second;
    for (std::size_t k = 0; k < 5; ++k) {
      // Relies on overview_figures returning exactly ten entries in display order: row 1, k 2
      // reads index 7, the audio and instrument counts.
      const Figure& f = figures[row * 5 + k];
      const float x = at.x + column * static_cast<float>(k);
      const ShownLabel label = figure_label(i18n::tr(f.label), column - 6.0F);
      widgets::draw_text(p, Family::Proportional, label.size, x, at.y, Anchor::LeftTop, palette.muted, label.text);
      widgets::draw_text(p, Family::Proportional, 15.0F, x, at.y + label_h + 3.0F, Anchor::LeftTop, palette.ink,
                         f.value);
    }
    // The figures were painted without layout items, so this claims the whole row at once.
    ImGui::Dummy(ImVec2(column * 5.0F, label_h + 3.0F + value_h));
    space(12.0F);
  }
  space(2.0F);
  {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    p.AddRectFilled(at, ImVec2(at.x + width, at.y + 1.0F), packed(palette.line));
    ImGui::Dummy(ImVec2(width, 1.0F));
  }
  space(14.0F);
  section_title(i18n::tr("TRACKS"), palette);
  for (const auto& track : session.tracks) {
    theme::TrackColour c{track.color[0], track.color[1], track.color[2]};
    // The vivid theme replaces the track's stored colour for drawing only; the session keeps its
    // own.
    if (theme::is_vivid()) c = theme::vivid(c);
    const std::string name = track.name;
    line_with_right_text(
        [&](float x, float cy) {
          p.AddCircleFilled(ImVec2(x + 5.0F, cy), 4.0F, IM_COL32(c.r, c.g, c.b, 255));
          widgets::draw_text(p, Family::Proportional, 13.0F, x + 10.0F + 10.0F, cy, Anchor::LeftCenter, palette.ink,
                             name);
          return 0.0F;
        },
        track_summary(track), 18.0F, palette);
  }
  // Without markers the heading is left out too, whereas the tracks heading is always drawn.
  if (!session.markers.empty()) {
    space(16.0F);
    section_title(i18n::tr("MARKERS"), palette);
    for (const auto& marker : session.markers) {
      const std::string number = marker_number_text(marker.number);
      line_with_right_text(
          [&](float x, float cy) {
            // draw_text returns the size it drew; its width places the marker name 10 points after
            // the number.
            const float w = widgets::draw_text(p, Family::Proportional, 11.5F, x, cy, Anchor::LeftCenter, palette.muted,
                                               number)
                                .first;
            widgets::draw_text(p, Family::Proportional, 13.0F, x + w + 10.0F, cy, Anchor::LeftCenter, palette.ink,
                               marker.name);
            return 0.0F;
          },
          session.format_position(marker.start, davud_time::format::TimeFormat::MinSecs), 18.0F, palette);
    }
  }
}

std::optional<FieldEdit> info_form(davud_kit::ui::Context& kit, const davud_model::session::Session& session,
                                   std::string_view tab, const Palette& palette) {
  // Works on a copy of the drafts, which goes back into memory at the end. A return added in
  // between would lose this frame's typing and leave the style stacks unbalanced.
  Drafts drafts = kit.memory().get<Drafts>(drafts_key()).value_or(Drafts{});
  std::optional<FieldEdit> pending;
  ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(244, 245, 247, 255));
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, IM_COL32(244, 245, 247, 255));
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, IM_COL32(244, 245, 247, 255));
  ImGui::PushStyleColor(ImGuiCol_Border, IM_COL32(196, 200, 208, 255));
  ImGui::PushStyleColor(ImGuiCol_TextSelectedBg, IM_COL32(200, 210, 228, 255));
  ImGui::PushStyleColor(ImGuiCol_Text, packed(palette.ink));
  ImGui::PushStyleColor(ImGuiCol_TextDisabled, IM_COL32(170, 175, 186, 255));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 3.0F);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0F);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0F, 0.0F));
  constexpr float kLabelWidth = 150.0F;
  // The song tab starts with two read-only lines taken from the tempo map; they have no field and
  // cannot yield an edit.
  if (tab == "song") {
    const auto [num, den] = meter_at_start(session.tempo);
    const std::pair<std::string_view, std::string> lines[] = {
        {"Tempo", song_tempo_line(session.tempo)}, {"Meter", std::to_string(num) + "/" + std::to_string(den)}};
    for (const auto& [label, value] : lines) {
      const ImVec2 at = ImGui::GetCursorScreenPos();
      text_cell(Family::Proportional, 11.5F, palette.muted, i18n::tr(label), kLabelWidth, 26.0F);
      widgets::draw_text(*ImGui::GetWindowDrawList(), Family::Proportional, 13.0F, at.x + kLabelWidth, at.y + 13.0F,
                         Anchor::LeftCenter, palette.ink, value);
      space(4.0F);
    }
    space(6.0F);
  }
  for (const auto& field : davud_engine::cmd::setup_more::kProjectInfoFields) {
    if (field.group != tab) continue;
    const std::string key(field.key);
    // A key absent from the session counts as an empty string, so leaving such a field empty
    // produces no edit.
    const auto stored_at = session.info.find(key);
    const std::string stored = stored_at != session.info.end() ? stored_at->second : std::string();
    const std::string id = std::string(field.label) + "##project_info_field_" + key;
    // Must be computed under the same ImGui id stack as the input below, or it would not match the
    // active id. Do not push an id between the two.
    const ImGuiID widget = ImGui::GetID(id.c_str());
    const bool focused = davud_kit::imgui::active_id() == widget;
    std::string& draft = drafts[key];
    // While the field is not active its draft follows the session, so changes made elsewhere show
    // up. While it is active the draft is left alone, otherwise each frame would wipe out what was
    // typed.
    if (!focused) draft = stored;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    text_cell(Family::Proportional, 11.5F, palette.muted, i18n::tr(field.label), kLabelWidth, 28.0F);
    ImGui::SetCursorScreenPos(ImVec2(at.x + kLabelWidth, at.y));
    // The key field suggests the session's own key signature when there is one; other hints are
    // translated texts. The hint is never written to the draft.
    const std::string hint(key == "key" ? key_hint(session) : std::string(i18n::tr(info_hint(key))));
    // A null font keeps the current face and changes only the size. It has to come before the
    // notes height is computed, since the line height depends on it.
    ImGui::PushFont(nullptr, 13.0F);
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    if (key == "notes") {
      const float h = ImGui::GetTextLineHeight() * 7.0F + ImGui::GetStyle().FramePadding.y * 2.0F;
      ImGui::InputTextMultiline(id.c_str(), &draft, ImVec2(ImGui::GetContentRegionAvail().x, h));
    } else {
      ImGui::InputTextWithHint(id.c_str(), hint.c_str(), &draft);
    }
    ImGui::PopFont();
    if (ImGui::IsItemActive()) {
      ImGui::GetWindowDrawList()->AddRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), packed(palette.ink), 3.0F);
    }
    // An edit is reported once, in the frame the field stops being active, and only if the text
    // differs. With "Demo" stored, typing "Demo 2" yields nothing until the field is left, then
    // one edit with the full text.
    if (ImGui::IsItemDeactivated() && draft != stored) pending = FieldEdit{key, draft};
    // The row is as tall as the taller of its label cell and its field.
    ImGui::SetCursorScreenPos(ImVec2(at.x, std::max(at.y + 28.0F, ImGui::GetItemRectMax().y)));
    space(6.0F);
  }
  // The counts must equal the pushes above: three style variables and seven colours.
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(7);
  kit.memory().insert(drafts_key(), std::move(drafts));
  return pending;
}

void session_info(AppCore& core, davud_kit::ui::Context& kit) {
  if (!core.state.show_session_info) return;
  // The snapshot is held in a local because `session` refers into it for the rest of the function.
  const davud_engine::Snapshot snapshot = core.engine.snapshot();
  const davud_model::session::Session& session = *snapshot;
  const Palette& palette = kInfoPalette;
  // The first opening gives tab 0, and a remembered index above 5 is brought down to 5 before it
  // is used on kInfoTabs.
  std::size_t tab = std::min<std::size_t>(kit.memory().get<std::size_t>(tab_key()).value_or(0), 5);
  bool open = true;
  std::optional<FieldEdit> pending;
  widgets::Frame frame = widgets::window_frame();
  frame.inner = {28, 28, 22, 22};
  frame.fill = {252, 252, 253, 255};
  frame.stroke = {0, 0, 0, 40};
  frame.stroke_width = 1.0F;
  widgets::Window window = widgets::window_with_id(kit, "Project Info", davud_kit::ui::derive(0, "Project Info"))
                               .resizable(false);
  window.title_bar = false;
  window.settings.frame = frame;
  window.frame = frame;
  // The lambda writes to tab, open and pending by reference; the code after show acts on them.
  std::move(window).show(kit, [&] {
    // With zero item spacing, the vertical gaps are exactly those requested through space. The
    // matching pop is at the end of the lambda.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0F, 0.0F));
    ImGui::BeginGroup();
    ImGui::Dummy(ImVec2(560.0F, 0.0F));
    {
      const ImVec2 at = ImGui::GetCursorScreenPos();
      // At least 22 points, so the close cross fits the title row even if the font measures lower.
      const float title_h = std::max(widgets::text_size(Family::Proportional, 24.0F, "Ag").second, 22.0F);
      widgets::draw_text(*ImGui::GetWindowDrawList(), Family::Proportional, 24.0F, at.x, at.y + title_h / 2.0F,
                         Anchor::LeftCenter, palette.ink, title_text(session));
      ImGui::SetCursorScreenPos(ImVec2(at.x + 560.0F - 22.0F, at.y + (title_h - 22.0F) / 2.0F));
      if (close_cross(palette)) open = false;
      // The cross moved the cursor to the right end; the row is claimed again from its start at
      // full width.
      ImGui::SetCursorScreenPos(at);
      ImGui::Dummy(ImVec2(560.0F, title_h));
    }
    space(4.0F);
    text_cell(Family::Proportional, 11.5F, palette.muted, subtitle_text(session, core.engine.path()), 560.0F,
              widgets::text_size(Family::Proportional, 11.5F, "Ag").second);
    space(14.0F);
    // The new tab takes effect for the body in this same frame; the strip highlights it from the
    // next.
    if (auto clicked = tab_strip(tab, palette)) tab = *clicked;
    space(16.0F);
    // Applies to the next window only, so it must stay directly before BeginChild. The body grows
    // with its content up to 400 points and scrolls beyond that.
    ImGui::SetNextWindowSizeConstraints(ImVec2(560.0F, 0.0F), ImVec2(560.0F, 400.0F));
    if (ImGui::BeginChild("project_info_body", ImVec2(560.0F, 0.0F), ImGuiChildFlags_AutoResizeY,
                          ImGuiWindowFlags_NoBackground)) {
      if (tab == 0) {
        info_overview(session, palette);
      } else if (auto edit = info_form(kit, session, kInfoTabs[tab].first, palette)) {
        pending = std::move(edit);
      }
    }
    // ImGui requires EndChild whatever BeginChild returned, so it stays outside the condition.
    ImGui::EndChild();
    space(14.0F);
    {
      const ImVec2 at = ImGui::GetCursorScreenPos();
      ImGui::GetWindowDrawList()->AddRectFilled(at, ImVec2(at.x + 560.0F, at.y + 1.0F), packed(palette.line));
      ImGui::Dummy(ImVec2(560.0F, 1.0F));
    }
    space(14.0F);
    {
      const ImVec2 at = ImGui::GetCursorScreenPos();
      ImGui::Dummy(ImVec2(560.0F, 21.0F));
      widgets::draw_text(*ImGui::GetWindowDrawList(), Family::Bold, 15.0F, at.x + 280.0F, at.y + 10.5F, Anchor::Center,
                         palette.ink, "BRASK");
    }
    ImGui::EndGroup();
    ImGui::PopStyleVar();
  });
  // The command runs after the window is drawn, not from inside the form. It sends only the
  // changed field, for instance {"set": {"title": "Demo"}}; a failure goes to the status text.
  if (pending) {
    nlohmann::ordered_json set = nlohmann::ordered_json::object();
    set[pending->key] = pending->text;
    auto done = core.run("session.info", {{"set", std::move(set)}});
    if (!done) core.status = done.error();
  }
  // Stored even when the window is closing, so reopening it returns to the same tab.
  kit.memory().insert(tab_key(), tab);
  if (!open) core.state.show_session_info = false;
}

}  // namespace davud_ui::panels::about
