/*
 * Builds the small clickable widgets: text and icon toggles, the selector box, the checkbox, the
 * clip light and the name edited in place. Most share one pattern: derive an id from the region,
 * allocate and sense, paint by state, then show a tooltip and announce the widget. The toggles
 * report clicks and leave the value to the caller, whereas drag_toggle and checkbox change the
 * caller's bool themselves. What must last between passes, such as the drag target, kept icons and
 * an open name's text, lives in the kit's memory.
 */
#include "davud/ui/widgets/toggles.h"

#include <imgui.h>
#include <misc/cpp/imgui_stdlib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>

#include "davud/kit/imgui/drawing.h"
#include "davud/kit/imgui/items.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/look/icons.h"

namespace davud_ui::widgets {

namespace {

Rgba face_idle() { return themed(opaque(214, 216, 220), opaque(40, 43, 51)); }
Rgba face_hovered() { return themed(opaque(200, 203, 208), opaque(54, 58, 69)); }
Rgba text_colour() { return themed(opaque(24, 25, 28), opaque(228, 231, 238)); }
Rgba bright_ink() { return themed(opaque(16, 17, 20), opaque(12, 13, 18)); }
Rgba weak_text() { return themed(opaque(68, 70, 76), opaque(138, 144, 158)); }
Rgba toggle_accent() { return themed(opaque(62, 116, 180), opaque(120, 126, 255)); }
Rgba button_on() { return themed(opaque(75, 158, 88), opaque(64, 52, 160)); }
Rgba record() { return themed(opaque(190, 42, 38), opaque(240, 64, 64)); }
Rgba name_ground() { return themed(opaque(224, 226, 228), opaque(11, 12, 15)); }

// A face of the given size at the layout cursor, bevelled and coloured by
// its state.
Response face(Kit& kit, float w, float h, Id id, std::optional<Rgba> on_colour) {
  Response response = allocate(kit, w, h, id, Sense::clicks());
  // The on colour wins over hover, so a lit button keeps its colour under the pointer and only the
  // pressed bevel changes it.
  const Rgba colour = on_colour ? *on_colour : (response.hovered ? face_hovered() : face_idle());
  bevel_face(*ImGui::GetWindowDrawList(), response.rect, 5.0F, colour, response.held);
  return response;
}

// One key for the whole kit, since every box crossed by a drag must find the same target.
Id drag_target_key() { return davud_kit::ui::derive(0, "davud-checkbox-drag-target"); }
Id open_key(Id id) { return davud_kit::ui::derive(id, "active"); }
Id text_key(Id id) { return davud_kit::ui::derive(id, "text"); }

icons::Rect icon_rect(const Rect& r) { return {{r.left, r.top}, {r.right, r.bottom}}; }

}  // namespace

Rgba toggle_label_colour(Rgba c) {
  // A rough brightness from 0 to 2550, green counting most. {75, 158, 88} weighs 1261 and gets
  // white text; {200, 200, 200} weighs 2000 and gets dark ink.
  const int weight = 3 * c.r + 6 * c.g + c.b;
  return weight < 1501 ? white : bright_ink();
}

// Follows the height within limits: 20 gives 12.4, while 30 would give 18.6 and stops at 13.
float toggle_label_size(float height) { return std::clamp(height * 0.62F, 8.0F, 13.0F); }
float selector_text_size(float height) { return std::clamp(height * 0.62F, 8.0F, 12.0F); }

Response text_toggle(Kit& kit, float w, float h, std::string_view label, bool on, Rgba on_colour,
                     std::string_view tip) {
  // Label and tip make the id, so two toggles alike in both need different id scopes.
  const Id id = davud_kit::ui::derive(region_id(), "text_toggle", std::string(label), std::string(tip));
  Response response = face(kit, w, h, id, on ? std::optional(on_colour) : std::nullopt);
  draw_text(*ImGui::GetWindowDrawList(), Family::Bold, toggle_label_size(h), response.rect.center_x(),
            response.rect.center_y(), Anchor::Center, on ? toggle_label_colour(on_colour) : text_colour(), label);
  tooltip(kit, response, i18n::tr(tip));
  announce(kit, id, davud_kit::ui::Role::Button, tip, response.rect, {}, on);
  return response;
}

Response rec_toggle(Kit& kit, float w, float h, bool on, std::string_view tip) {
  return text_toggle(kit, w, h, "R", on, record(), tip);
}

Response icon_button(Kit& kit, float w, float h, std::string_view icon, bool on, std::string_view tip) {
  const Id id = davud_kit::ui::derive(region_id(), "icon_button", std::string(icon), std::string(tip));
  Response response = face(kit, w, h, id, on ? std::optional(button_on()) : std::nullopt);
  const Rect& r = response.rect;
  // The icon gets a centred square: a face of 30 by 20 gives a side of 16.
  const float side = 0.8F * std::min(r.width(), r.height());
  const Rect square{r.center_x() - side / 2, r.center_y() - side / 2, r.center_x() + side / 2,
                    r.center_y() + side / 2};
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  icons::draw(painter, icon_rect(square), icon, packed(on ? white : text_colour()), kept_icon(kit, id));
  if (response.has_focus && davud_kit::ui::window_focused()) {
    painter.AddRect(ImVec2(r.left + 2.5F, r.top + 2.5F), ImVec2(r.right - 2.5F, r.bottom - 2.5F),
                    packed(button_on()), 4.0F, 1.0F);
  }
  tooltip(kit, response, i18n::tr(tip));
  announce(kit, id, davud_kit::ui::Role::Button, tip, r, {}, on);
  return response;
}

// The reference stays good as long as the kit's memory keeps its entry: the memory holds a shared
// pointer of its own, so the local handle may go.
icons::Painted& kept_icon(Kit& kit, Id id) {
  const Id key = davud_kit::ui::derive(id, "kept_icon");
  if (auto kept = kit.memory().get<std::shared_ptr<icons::Painted>>(key)) return **kept;
  auto made = std::make_shared<icons::Painted>();
  kit.memory().insert(key, made);
  return *made;
}

Response selector_box_named(Kit& kit, float w, float h, std::string_view text, Rgba colour,
                            const SelectorNames& names) {
  // Uses the label, not the shown text, so the id stays the same when the selected value changes.
  const Id id = davud_kit::ui::derive(region_id(), "selector_box", std::string(names.label));
  Response response = face(kit, w, h, id, std::nullopt);
  const Rect& r = response.rect;
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  // At height 20 the triangle spans from 13 to 3 left of the right edge, and the text area below
  // ends 18 before that edge, so the two never meet.
  icons::draw(painter, {{r.right - 0.65F * h, r.top + 0.15F * h}, {r.right - 0.15F * h, r.bottom - 0.15F * h}},
              "triangle_down", packed(weak_text()));
  const Rect area{r.left + 3.0F, r.top + 1.0F, r.right - 0.8F * h - 2.0F, r.bottom - 1.0F};
  const float size = selector_text_size(h);
  ImGui::PushFont(font_of(Family::Proportional), size);
  // At least 1 wide, as a narrow box can leave the text area a zero or negative width.
  const davud_kit::ui::Elided shown = davud_kit::ui::elide(text, std::max(area.width(), 1.0F), size);
  ImGui::PopFont();
  const auto [tw, th] = text_size(Family::Proportional, size, shown.text);
  painter.PushClipRect(ImVec2(r.left + 1, r.top + 1), ImVec2(r.right - 1, r.bottom - 1), true);
  draw_text(painter, Family::Proportional, size, area.center_x() - tw / 2.0F, area.center_y() - th / 2.0F,
            Anchor::LeftTop, colour, shown.text);
  painter.PopClipRect();
  tooltip(response, names.hover);
  announce(kit, id, davud_kit::ui::Role::ComboBox, names.label, r, names.value);
  return response;
}

// Lets one press sweep over several boxes: the box where the drag starts flips and stores its new
// value as the target, and each box the pointer then crosses takes that value. Answers true only
// in a pass where value changed.
bool drag_toggle(Kit& kit, const Response& response, bool& value) {
  const bool primary_down = ImGui::IsMouseDown(ImGuiMouseButton_Left);
  // Must come before the lookup below, or a target left from an earlier drag would change boxes
  // under a pointer with no button down.
  if (!primary_down) kit.memory().remove<bool>(drag_target_key());
  if (response.drag_started && primary_down) {
    value = !value;
    kit.memory().insert(drag_target_key(), value);
    return true;
  }
  if (response.clicked) {
    value = !value;
    return true;
  }
  const std::optional<bool> target = kit.memory().get<bool>(drag_target_key());
  if (!target) return false;
  const std::optional<std::pair<float, float>> p = davud_kit::ui::pointer();
  if (!p) return false;
  // Cut to the visible region, so a box scrolled out of view is not changed by a pointer over its
  // hidden part.
  const Rect over = davud_kit::layout::intersect(response.rect, region_clip());
  // The box where the drag began is still the active item and would block hovering elsewhere; the
  // flag lifts just that, so a popup on top still blocks.
  const bool on_layer = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  // Sets rather than flips: if the drag turned the first box on, boxes already on stay on, and
  // resting on one does not toggle it again.
  if (on_layer && over.contains(p->first, p->second) && value != *target) {
    value = *target;
    return true;
  }
  return false;
}

Response checkbox(Kit& kit, bool& value, std::string_view label) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const float box = ImGui::GetFrameHeight();
  const std::string_view shown = i18n::tr(label);
  const ImVec2 label_size = ImGui::CalcTextSize(shown.data(), shown.data() + shown.size());
  // Without a label the widget is just the square box, with no spacing added.
  const float w = box + (label_size.x > 0.0F ? style.ItemInnerSpacing.x + label_size.x : 0.0F);
  // Made from the untranslated label, so the id does not change with the language.
  const Id id = davud_kit::ui::derive(region_id(), "checkbox", std::string(label));
  Response response = allocate(kit, w, box, id, Sense::clicks_and_drags());
  // Done before painting, so the check mark shows the new value in this pass.
  if (drag_toggle(kit, response, value)) response.changed = true;
  // The stock look: a frame, a check mark when on, the label beside it.
  const Rect& r = response.rect;
  const ImU32 frame = ImGui::GetColorU32(response.held      ? ImGuiCol_FrameBgActive
                                         : response.hovered ? ImGuiCol_FrameBgHovered
                                                            : ImGuiCol_FrameBg);
  davud_kit::imgui::render_frame(ImVec2(r.left, r.top), ImVec2(r.left + box, r.top + box), frame, true, style.FrameRounding);
  if (value) {
    // A box of 19 gives a pad of 3 and a mark of 13.
    const float pad = std::max(1.0F, std::floor(box / 6.0F));
    davud_kit::imgui::render_check_mark(ImGui::GetWindowDrawList(), ImVec2(r.left + pad, r.top + pad),
                           ImGui::GetColorU32(ImGuiCol_CheckMark), box - pad * 2.0F);
  }
  if (label_size.x > 0.0F) {
    davud_kit::imgui::render_text(ImVec2(r.left + box + style.ItemInnerSpacing.x, r.top + style.FramePadding.y), shown.data(),
                      shown.data() + shown.size());
  }
  announce(kit, id, davud_kit::ui::Role::CheckBox, label, r, {}, false, value);
  return response;
}

bool clip_light_clicked(Kit& kit, const Rect& light, bool lit) {
  // An unlit light senses nothing, so clicks there are left to whatever else is in that place.
  if (!lit) return false;
  const Rect grown{light.left - 2.0F, light.top - 3.0F, light.right + 2.0F, light.bottom + 3.0F};
  // The exact bits of three edges tell apart the lights of one region. A light that moves or
  // changes width therefore gets a new id.
  const Id id = davud_kit::ui::derive(region_id(), "clip-light", std::bit_cast<std::uint32_t>(light.left),
                                      std::bit_cast<std::uint32_t>(light.top),
                                      std::bit_cast<std::uint32_t>(light.right));
  const Response response =
      sense(kit, davud_kit::layout::intersect(grown, region_clip()), id, Sense::clicks());
  return response.clicked;
}

// Edits a name over rect for as long as its open flag is kept. Passing start opens it with that
// text; later calls without start carry on from memory, and a closed one returns at once without
// drawing. A name is handed back once, in the pass that commits it.
InlineName inline_name(Kit& kit, const Rect& rect, Id id, const std::optional<std::string>& start, Family family,
                       float font_size, std::string_view accessible_name) {
  bool open = kit.memory().get<bool>(open_key(id)).value_or(false);
  if (start) {
    open = true;
    kit.memory().insert(text_key(id), *start);
  } else if (!open) {
    return {};
  }
  std::string text = kit.memory().get<std::string>(text_key(id)).value_or(std::string());

  ImDrawList& painter = *ImGui::GetWindowDrawList();
  painter.AddRectFilled(ImVec2(rect.left - 1, rect.top - 1), ImVec2(rect.right + 1, rect.bottom + 1),
                        packed(name_ground()), 4.0F);
  painter.AddRect(ImVec2(rect.left - 1.75F, rect.top - 1.75F), ImVec2(rect.right + 1.75F, rect.bottom + 1.75F),
                  packed(toggle_accent()), 4.0F, 1.5F);

  // Restored after the field, so that the overlay takes no room in the layout around it.
  const ImVec2 saved_cursor = ImGui::GetCursorScreenPos();
  ImGui::PushID(static_cast<int>(id));
  // Computed in the same id scope as InputText below, so it equals the field's own id and can be
  // compared with the active item.
  const ImGuiID editor_id = ImGui::GetID("editor");
  ImGui::SetCursorScreenPos(ImVec2(rect.left, rect.top));
  ImGui::PushStyleColor(ImGuiCol_Text, packed(text_colour()));
  ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
  // Centres the text line: height 24 with font size 14 gives a padding of 5 above.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, std::max(0.0F, (rect.height() - font_size) / 2.0F)));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0F);
  ImGui::PushFont(font_of(family), font_size);
  ImGui::SetNextItemWidth(rect.width());
  // Taken before InputText runs, because the field lets go of the focus by itself on Enter, on
  // Escape or on a click elsewhere, and that change has to be seen.
  const bool was_active = davud_kit::imgui::active_id() == editor_id;
  ImGui::InputText("editor", &text, ImGuiInputTextFlags_AutoSelectAll);
  const bool active = ImGui::IsItemActive();
  const bool lost = was_active && !active;
  ImGui::PopFont();
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(2);
  ImGui::PopID();
  ImGui::SetCursorScreenPos(saved_cursor);
  announce(kit, editor_id, davud_kit::ui::Role::TextField, accessible_name, rect, text);
  if (start) davud_kit::imgui::activate_item(editor_id);

  const bool escape = ImGui::IsKeyPressed(ImGuiKey_Escape, false);
  const bool enter = ImGui::IsKeyPressed(ImGuiKey_Enter, false) || ImGui::IsKeyPressed(ImGuiKey_KeypadEnter, false);
  // The closing pass still answers Open, with the name if there is one; the next call without
  // start answers the default.
  InlineName out{InlineName::State::Open, std::nullopt};
  // Checked first, because Escape also takes the focus from the field, which would otherwise count
  // as lost and commit the text.
  if (escape) {
    open = false;
  } else if ((enter && (was_active || active)) || lost) {
    const auto first = text.find_first_not_of(" \t\r\n\v\f");
    // Surrounding whitespace is trimmed: " Lead " has first 1 and last 4 and gives "Lead". With
    // nothing but whitespace the field closes without a name.
    if (first != std::string::npos) {
      const auto last = text.find_last_not_of(" \t\r\n\v\f");
      out.name = text.substr(first, last - first + 1);
    }
    open = false;
  } else if (!start && !active) {
    open = false;
  }
  kit.memory().insert(text_key(id), text);
  kit.memory().insert(open_key(id), open);
  return out;
}

// Announces a text field drawn by the caller, under the response's own id. It returns the same
// reference, so a temporary passed in must not be used beyond that statement.
const Response& named_text_field(Kit& kit, const Response& response, std::string_view name) {
  announce(kit, response.id, davud_kit::ui::Role::TextField, name, response.rect);
  return response;
}

}  // namespace davud_ui::widgets
