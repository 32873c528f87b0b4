#include "davud/ui/mix_window/readouts.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <imgui.h>
#include <misc/cpp/imgui_stdlib.h>

#include "davud/kit/imgui/items.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/widgets/colours.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::mix_window::sends {

namespace {

widgets::Rgba readout_ink() { return widgets::themed({18, 108, 40, 255}, {232, 236, 248, 255}); }

constexpr float kFontSize = 9.0F;

}  // namespace

namespace {

davud_kit::ui::Id active_key(widgets::Id id) { return davud_kit::ui::derive(id, "active"); }
davud_kit::ui::Id text_key(widgets::Id id) { return davud_kit::ui::derive(id, "text"); }
davud_kit::ui::Id opened_key(widgets::Id id) { return davud_kit::ui::derive(id, "opened"); }
davud_kit::ui::Id refused_key(widgets::Id id) { return davud_kit::ui::derive(id, "refused"); }
davud_kit::ui::Id waking_key(widgets::Id id) { return davud_kit::ui::derive(id, "waking"); }

widgets::Rgba refusal_ink() { return widgets::themed({195, 42, 35, 255}, {255, 64, 64, 255}); }

// The one-line field of a readout being typed in, from the frame it opens
// (`first_frame`) until Return, Escape or a click elsewhere closes it. Return
// on a text the parser does not read keeps it open, the text selected and
// outlined, with a tip saying what it takes.
ReadoutResult typed_field(widgets::Kit& kit, const widgets::Rect& rect, widgets::Id id, const Readout& readout,
                          bool first_frame, ReadoutResult result) {
  namespace ui = davud_kit::ui;
  bool editing = true;
  std::string text = kit.memory().get<std::string>(text_key(id)).value_or(readout.editing);
  const double now = ImGui::GetTime();
  if (first_frame) kit.memory().insert(opened_key(id), now);
  std::optional<std::string> refused = kit.memory().get<std::optional<std::string>>(refused_key(id)).value_or(std::nullopt);
  const ImVec2 saved_cursor = ImGui::GetCursorScreenPos();
  ImGui::PushID(static_cast<int>(id));
  const ImGuiID editor_id = ImGui::GetID("editor");
  ImGui::SetCursorScreenPos(ImVec2(rect.left, rect.top));
  ImGui::PushStyleColor(ImGuiCol_Text, widgets::packed(readout_ink()));
  ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(2.0F, std::max(0.0F, (rect.height() - kFontSize) / 2.0F)));
  ImGui::PushFont(widgets::font_of(widgets::Family::Proportional), kFontSize);
  ImGui::SetNextItemWidth(rect.width());
  const bool had_focus = davud_kit::imgui::active_id() == editor_id;
  ImGui::InputText("editor", &text, ImGuiInputTextFlags_AutoSelectAll);
  const bool has_focus = ImGui::IsItemActive();
  // The second click of the double-click that opened the field lands in it:
  // the whole text stays selected, so that typing replaces the value rather
  // than a word of it.
  const double opened = kit.memory().get<double>(opened_key(id)).value_or(now);
  if (has_focus && ImGui::IsItemHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Left) &&
      now - opened <= static_cast<double>(ImGui::GetIO().MouseDoubleClickTime)) {
    davud_kit::imgui::select_all_in_text_field(editor_id);
  }
  ImGui::PopFont();
  ImGui::PopStyleVar();
  ImGui::PopStyleColor(2);
  ImGui::PopID();
  ImGui::SetCursorScreenPos(saved_cursor);
  widgets::announce(kit, editor_id, ui::Role::TextField, readout.label, rect, text);
  if (first_frame) davud_kit::imgui::activate_item(editor_id);

  const bool escape = ImGui::IsKeyPressed(ImGuiKey_Escape, false);
  const bool enter = ImGui::IsKeyPressed(ImGuiKey_Enter, false) || ImGui::IsKeyPressed(ImGuiKey_KeypadEnter, false);
  const bool lost = had_focus && !has_focus;
  // Typing something new ends a refusal.
  if (refused && *refused != text) refused.reset();
  // The field is taking the keys in this frame: it does not have them yet.
  const bool waking = first_frame || kit.memory().get<bool>(waking_key(id)).value_or(false);
  bool wake_next = false;
  if (escape) {
    editing = false;
  } else if (enter && (had_focus || has_focus)) {
    if (const auto value = readout.parser ? readout.parser(text) : std::nullopt) {
      result.value = value;
      editing = false;
    } else {
      // Return gave the field up: it takes the keys again from the next frame.
      refused = text;
      davud_kit::imgui::activate_item(editor_id);
      wake_next = true;
    }
  } else if (lost) {
    // A click elsewhere keeps a value it reads and drops a text it does not.
    result.value = readout.parser ? readout.parser(text) : std::nullopt;
    editing = false;
  } else if (!waking && !has_focus) {
    editing = false;
  }
  if (editing && refused) {
    ImGui::GetWindowDrawList()->AddRect(ImVec2(rect.left, rect.top), ImVec2(rect.right, rect.bottom),
                                        widgets::packed(refusal_ink()), 2.0F, 1.0F);
    widgets::tooltip_below(kit, rect.left, rect.bottom, i18n::tr(readout.refusal));
  }
  if (!editing) refused.reset();
  kit.memory().insert(text_key(id), text);
  kit.memory().insert(refused_key(id), refused);
  kit.memory().insert(waking_key(id), wake_next);
  kit.memory().insert(active_key(id), editing);
  return result;
}

}  // namespace

bool readout_field_open(widgets::Kit& kit, widgets::Id id) {
  return kit.memory().get<bool>(active_key(id)).value_or(false);
}

ReadoutResult readout_field(widgets::Kit& kit, const widgets::Rect& rect, widgets::Id id, const Readout& readout,
                            bool open) {
  if (open) {
    kit.memory().insert(text_key(id), readout.editing);
  } else if (!readout_field_open(kit, id)) {
    return {};
  }
  return typed_field(kit, rect, id, readout, open, {});
}

ReadoutResult editable_readout(widgets::Kit& kit, const widgets::Rect& rect, widgets::Id id, const Readout& readout) {
  namespace ui = davud_kit::ui;
  const bool was_editing = readout_field_open(kit, id);
  ReadoutResult result;
  bool editing = was_editing;
  bool first_frame = false;

  if (!was_editing) {
    const auto response = widgets::sense(kit, rect, id, ui::Sense::clicks_and_drags());
    result.response = response;
    const bool alt = widgets::modifiers().alt;
    if (response.clicked && alt) {
      result.value = readout.reset;
    } else if (response.clicked && !response.double_clicked) {
      kit.memory().insert(text_key(id), readout.editing);
      editing = true;
      first_frame = true;
    }
    if (!editing) {
      ImDrawList& painter = *ImGui::GetWindowDrawList();
      painter.PushClipRect(ImVec2(rect.left, rect.top), ImVec2(rect.right, rect.bottom), true);
      widgets::draw_text(painter, widgets::Family::Proportional, kFontSize, rect.center_x(), rect.center_y(),
                         widgets::Anchor::Center, readout_ink(), readout.shown);
      painter.PopClipRect();
      widgets::announce(kit, id, ui::Role::Button, readout.label, rect, readout.shown);
      kit.memory().insert(active_key(id), false);
      return result;
    }
  }
  return typed_field(kit, rect, id, readout, first_frame, std::move(result));
}

}  // namespace davud_ui::mix_window::sends
