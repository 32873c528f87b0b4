/*
 * Builds settings panels from ImGui items. card draws a rounded panel around the rows a callback
 * adds, and row_said lays out a row: the controls take their room from the right, and the label
 * and explanation are fitted into what is left. The current values come in from the caller on each
 * frame and are not changed here. switch_row and choice only note what was clicked while the row
 * is laid out and run the matching command on the core afterwards. Colours are premultiplied, and
 * widgets also announce themselves to readers of the window.
 */
#include "davud/ui/cards/cards.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "davud/kit/imgui/windows.h"
#include "davud/ui/app_core.h"
#include "davud/ui/i18n/lang.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/widgets/region.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::settings {

namespace {

using widgets::Anchor;
using widgets::Family;
using widgets::packed;

constexpr float kWithExplanation = 46.0F;
constexpr float kWithout = 36.0F;
constexpr float kMarginX = 14.0F;
constexpr float kMarginY = 3.0F;
constexpr float kComboWidth = 190.0F;

// White at an alpha, premultiplied.
Rgba white_at(std::uint8_t alpha) { return {alpha, alpha, alpha, alpha}; }

// Clamped before the cast, because a value outside 0 to 255 would wrap around to an unrelated
// shade.
std::uint8_t rounded(float v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

ImVec2 at(float x, float y) { return ImVec2(x, y); }

// The knob's place between 0 (off) and 1 (on), and the ImGui time at which it was last moved. Kept
// per switch in the context's memory.
struct SwitchMotion {
  float t = 0.0F;
  double time = 0.0;
};

}  // namespace

Rgba text_colour() { return widgets::themed(widgets::opaque(0x18, 0x19, 0x1C), widgets::opaque(0xE4, 0xE7, 0xEE)); }
Rgba muted_colour() { return widgets::themed(widgets::opaque(0x44, 0x46, 0x4C), widgets::opaque(0x8A, 0x90, 0x9E)); }
Rgba accent_colour() { return widgets::themed(widgets::opaque(0x4B, 0x9E, 0x58), widgets::opaque(0x40, 0x34, 0xA0)); }

// Fills the row from the right: with `right` at 400, a control 38 wide takes 362 to 400 and leaves
// `right` at 354, so the control placed first ends up rightmost. The cursor is moved too, so the
// next ImGui item lands in the returned rect.
Rect RowControls::place(float w, float h) {
  const float mid = row.center_y();
  const Rect item{right - w, mid - h / 2.0F, right, mid + h / 2.0F};
  right = item.left - 8.0F;
  ImGui::SetCursorScreenPos(ImVec2(item.left, item.top));
  return item;
}

float row_height(std::string_view explanation) {
  return explanation.empty() ? kWithout : kWithExplanation;
}

std::string_view shown_explanation(std::string_view english) {
  if (english.empty()) return {};
  return i18n::tr_or_none(english);
}

// Blends from a grey to the accent as t goes from 0 to 1. Alpha starts at the same grey value, so
// the track is a translucent white when off and opaque when on. An accent channel of 64 at t 0.5,
// not hovered, gives 32 + 17 = 49.
Rgba switch_track(Rgba accent, float t, bool hovered) {
  const float g = hovered ? 46.0F : 34.0F;
  auto mix = [&](std::uint8_t channel) { return rounded(static_cast<float>(channel) * t + g * (1.0F - t)); };
  return {mix(accent.r), mix(accent.g), mix(accent.b), rounded(255.0F * t + g * (1.0F - t))};
}

// Hovering lifts a lit key's colour by 12%, so 100 becomes 112, and an unlit key's white from 18
// to 32. A disabled key does not react to hovering and is dimmed to 45%.
Rgba key_fill(Rgba accent, bool lit, bool hovered, bool enabled) {
  Rgba fill = lit ? accent : white_at(18);
  if (hovered) {
    if (lit && enabled) {
      auto up = [](std::uint8_t c) { return rounded(std::min(255.0F, static_cast<float>(c) * 1.12F)); };
      fill = {up(accent.r), up(accent.g), up(accent.b), accent.a};
    } else if (!lit) {
      fill = white_at(enabled ? 32 : 18);
    }
  }
  return enabled ? fill : widgets::times(fill, 0.45F);
}

// The first match wins. No match gives nullopt, and then choice marks no entry as selected.
std::optional<std::size_t> current_option(const std::vector<Option>& options, std::string_view current) {
  for (std::size_t i = 0; i < options.size(); ++i)
    if (options[i].first == current) return i;
  return std::nullopt;
}

void heading(std::string_view text) {
  const std::string_view shown = i18n::tr(text);
  const auto [w, h] = widgets::text_size(Family::Bold, 10.0F, shown);
  const ImVec2 p = ImGui::GetCursorScreenPos();
  widgets::draw_text(*ImGui::GetWindowDrawList(), Family::Bold, 10.0F, p.x, p.y, Anchor::LeftTop, muted_colour(),
                     shown);
  ImGui::Dummy(ImVec2(w, h));
}

void card(Kit& kit, std::string_view heading_text, const std::function<void(Card&)>& content) {
  if (!heading_text.empty()) {
    ImGui::Dummy(ImVec2(0, 4.0F));
    heading(heading_text);
  }
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  // The panel's height is known only after the rows are laid out, yet it has to lie under them. So
  // the rows go to channel 1, the background goes to channel 0 later, and the merge puts them in
  // order.
  painter.ChannelsSplit(2);
  painter.ChannelsSetCurrent(1);
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  // Without vertical spacing the rows and separators touch, and row heights alone decide the
  // card's height.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0.0F));
  ImGui::SetCursorScreenPos(ImVec2(start.x + kMarginX, start.y + kMarginY));
  ImGui::BeginGroup();
  // The rows see the card's inner width as the available width.
  {
    const davud_kit::imgui::RightEdge edge(start.x + width - kMarginX);
    Card rows(kit);
    content(rows);
  }
  ImGui::EndGroup();
  ImGui::PopStyleVar();
  // The group's rect is the last item here. The max gives a card without rows its two margins
  // rather than a bottom edge above them.
  const float bottom = std::max(ImGui::GetItemRectMax().y, start.y + kMarginY) + kMarginY;
  painter.ChannelsSetCurrent(0);
  painter.AddRectFilled(start, at(start.x + width, bottom), packed(white_at(9)), 10.0F);
  painter.AddRect(start, at(start.x + width, bottom), packed(white_at(12)), 10.0F, 1.0F);
  painter.ChannelsMerge();
  // Goes back and claims the whole panel as one item, so the layout carries on below it and the
  // window's content size includes the margins.
  ImGui::SetCursorScreenPos(start);
  ImGui::Dummy(ImVec2(width, bottom - start.y));
  ImGui::Dummy(ImVec2(0, 8.0F));
}

void Card::separator() {
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const float w = ImGui::GetContentRegionAvail().x;
  ImGui::GetWindowDrawList()->AddRectFilled(p, at(p.x + w, p.y + 1.0F), packed(white_at(12)));
  ImGui::Dummy(ImVec2(w, 1.0F));
}

// For content the caller lays out itself: it counts as a row, so the next row gets a line above
// it, and it draws its own line only when something came before.
void Card::separator_only() {
  if (rows_ > 0) separator();
  ++rows_;
}

// An empty `name` leaves out the text and its announcement but still runs the controls. `label`
// and `explanation` are drawn as given, so callers translate them first. Answers the row's full
// rect.
Rect Card::row_said(std::string_view name, std::string_view label, std::string_view explanation,
                    const std::function<void(RowControls&)>& control) {
  if (rows_ > 0) separator();
  ++rows_;
  // The row number keeps two rows of the same name apart. It also means that adding a row further
  // up changes the Ids of the rows below.
  ImGui::PushID(static_cast<int>(davud_kit::ui::derive(0, "settings_row", rows_, std::string(name))));
  const float h = row_height(explanation);
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const float w = ImGui::GetContentRegionAvail().x;
  const Rect row{p.x, p.y, p.x + w, p.y + h};
  RowControls controls{row, row.right};
  // Has to run before the text: each placed control moves `right`, which decides how much room the
  // text gets.
  if (control) control(controls);
  // Snapped down to 1/32 of a unit: 100.05 becomes 100.03125.
  const float text_right = std::floor(controls.right * 32.0F) / 32.0F;
  const float text_left = std::floor(row.left * 32.0F) / 32.0F;
  if (!name.empty() && text_right - text_left >= 8.0F) {
    const davud_kit::ui::Id text_id = widgets::region_id("settings_row_text");
    // What the row says, for readers of the window: the label, then the explanation on its own line.
    std::string said(label);
    if (!explanation.empty()) said.append("\n").append(explanation);
    widgets::announce(kit_, text_id, davud_kit::ui::Role::Label, name, Rect{text_left, row.top, text_right, row.bottom},
                      said);
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    // With an explanation the label sits 7.5 above the middle and the explanation 8 below it.
    const float mid = row.center_y() - (explanation.empty() ? 0.0F : 7.5F);
    // A text longer than the room beside the controls (a longer language) is
    // drawn smaller, down to four fifths of its size, then cut with "…",
    // never under the controls; readers of the window get it whole.
    const float room = std::max(text_right - text_left - 10.0F, 1.0F);
    const auto draw_fitted = [&](float size, float y, widgets::Rgba colour, std::string_view text) {
      const float wide = widgets::text_size(Family::Proportional, size, text).first;
      // With a room of 100, a 12.5 text that is 110 wide is drawn at about 11.4. One that is 200
      // wide stops at 10, and elide cuts the rest.
      const float drawn = wide > room ? std::max(size * room / wide, size * 0.8F) : size;
      // elide takes no font argument, so the face that is about to be drawn is made current around
      // the call.
      ImGui::PushFont(widgets::font_of(Family::Proportional), drawn);
      const davud_kit::ui::Elided shown = davud_kit::ui::elide(text, room, drawn);
      ImGui::PopFont();
      widgets::draw_text(painter, Family::Proportional, drawn, text_left, y, Anchor::LeftCenter, colour, shown.text);
    };
    draw_fitted(12.5F, mid, text_colour(), label);
    if (!explanation.empty()) draw_fitted(10.5F, mid + 15.5F, muted_colour(), explanation);
  }
  ImGui::PopID();
  // The controls have moved the cursor. Going back and claiming exactly w by h makes the next row
  // start right below this one, whatever they did.
  ImGui::SetCursorScreenPos(p);
  ImGui::Dummy(ImVec2(w, h));
  return row;
}

void Card::switch_row(AppCore& core, std::string_view label, std::string_view explanation, bool on,
                      std::string_view command) {
  bool clicked = false;
  row_said(label, i18n::tr(label), shown_explanation(explanation), [&](RowControls& controls) {
    controls.place(38.0F, 22.0F);
    clicked = switch_widget(kit_, on, label).clicked;
  });
  // Runs after the row is closed, so the command cannot change anything halfway through its
  // layout. It sends the opposite of `on`; the switch turns once the caller passes the new value.
  if (clicked) (void)core.run(command, Json{{"value", !on}});
}

void Card::choice(AppCore& core, std::string_view label, std::string_view explanation, std::string_view current,
                  std::string_view command, const std::vector<Option>& options) {
  std::optional<std::size_t> picked;
  const auto selected = current_option(options, current);
  row_said(label, i18n::tr(label), shown_explanation(explanation), [&](RowControls& controls) {
    const Rect box = controls.place(kComboWidth, ImGui::GetFrameHeight());
    ImGui::SetNextItemWidth(kComboWidth);
    // ImGui does not display what follows "##", so this serves only as an Id. Command and label
    // together tell the combos apart.
    const std::string salt =
        "##settings_choice:" + std::string(command) + ":" + std::string(label);
    const std::string shown(i18n::tr(current));
    // Asked for before BeginCombo, because an open list is a window of its own and would give a
    // different Id for the same string.
    widgets::announce(kit_, ImGui::GetID(salt.c_str()), davud_kit::ui::Role::ComboBox, label, box, current);
    if (ImGui::BeginCombo(salt.c_str(), shown.c_str())) {
      for (std::size_t i = 0; i < options.size(); ++i) {
        // The index keeps entries apart even when two options translate to the same text.
        ImGui::PushID(static_cast<int>(i));
        const std::string entry(i18n::tr(options[i].first));
        if (ImGui::Selectable(entry.c_str(), selected == i)) picked = i;
        // The rect and Id belong to the last item, so they are read before anything else is
        // submitted.
        const ImVec2 lo = ImGui::GetItemRectMin();
        const ImVec2 hi = ImGui::GetItemRectMax();
        widgets::announce(kit_, ImGui::GetItemID(), davud_kit::ui::Role::ListBox, options[i].first,
                          Rect{lo.x, lo.y, hi.x, hi.y}, {}, selected == i);
        ImGui::PopID();
      }
      ImGui::EndCombo();
    }
  });
  // Picking the option that is already current sends nothing.
  if (picked && options[*picked].first != current) (void)core.run(command, options[*picked].second);
}

davud_kit::ui::Response switch_widget(Kit& kit, bool on, std::string_view name) {
  const davud_kit::ui::Id id = widgets::region_id(std::string("settings_switch:") + std::string(name));
  davud_kit::ui::Response r = widgets::allocate(kit, 38.0F, 22.0F, id, widgets::Sense::clicks());
  const Rect box = r.rect;
  const davud_kit::ui::Id motion_id = davud_kit::ui::derive(id, "on");
  const double now = ImGui::GetTime();
  // A switch seen for the first time starts at its goal, so opening a page does not set its
  // switches moving.
  SwitchMotion motion = kit.memory().get<SwitchMotion>(motion_id).value_or(SwitchMotion{on ? 1.0F : 0.0F, now});
  const float goal = on ? 1.0F : 0.0F;
  // Full travel takes 0.12 s, so a frame of 0.03 s moves the knob a quarter of the way. After a
  // longer pause the step is large and the knob lands on its goal at once.
  const auto step = static_cast<float>((now - motion.time) / 0.12);
  // min and max stop the knob exactly on the goal from either side. The comparison below needs
  // that exact value to stop asking for frames.
  motion.t = goal > motion.t ? std::min(goal, motion.t + step) : std::max(goal, motion.t - step);
  motion.time = now;
  kit.memory().insert(motion_id, motion);
  if (motion.t != goal) kit.ask_frame();
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  painter.AddRectFilled(at(box.left, box.top), at(box.right, box.bottom),
                        packed(switch_track(accent_colour(), motion.t, r.hovered)), 11.0F);
  // The knob's centre stays 11 units inside both ends, so in the 38 wide box it moves from 11 to
  // 27.
  const float kx = (1.0F - motion.t) * (box.left + 11.0F) + motion.t * (box.right - 11.0F);
  const float ky = box.center_y();
  painter.AddCircleFilled(at(kx, ky + 0.5F), 9.0F, packed({0, 0, 0, 40}));
  painter.AddCircleFilled(at(kx, ky), 9.0F, packed(widgets::opaque(0xF4, 0xF4, 0xF8)));
  widgets::announce(kit, id, davud_kit::ui::Role::CheckBox, name, box, {}, false, on);
  if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return r;
}

davud_kit::ui::Response key(Kit& kit, std::string_view text, bool lit) {
  const std::string_view shown = i18n::tr(text);
  const float tw = widgets::text_size(Family::Bold, 11.5F, shown).first;
  // Built from the text as given, not from its translation, so the key keeps its Id when the
  // language changes; only its width follows the translated text.
  const davud_kit::ui::Id id = widgets::region_id(std::string("settings_key:") + std::string(text));
  const bool enabled = widgets::region_enabled();
  davud_kit::ui::Response r = widgets::allocate(kit, tw + 26.0F, 28.0F, id, widgets::Sense::clicks());
  // The area is allocated with click sense either way, so a disabled key has to drop its click
  // here.
  if (!enabled) r.clicked = false;
  const Rect box = r.rect;
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  painter.AddRectFilled(at(box.left, box.top), at(box.right, box.bottom),
                        packed(key_fill(accent_colour(), lit, r.hovered, enabled)), 8.0F);
  Rgba ink = lit ? widgets::white : text_colour();
  if (!enabled) ink = widgets::times(ink, 0.45F);
  widgets::draw_text(painter, Family::Bold, 11.5F, box.center_x(), box.center_y(), Anchor::Center, ink, shown);
  widgets::announce(kit, id, davud_kit::ui::Role::Button, text, box);
  if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return r;
}

}  // namespace davud_ui::settings
