/*
 * Draws the mixer's insert and instrument slots and handles clicks, drags, drops and menus on
 * them. module_slot turns a row position into one of the two kinds; insert_slot and
 * instrument_slot find the track in a snapshot, pack ids, texts and picker target into a SlotKind
 * and pass it to slot_body. That paints with used_slot and draw_mark and runs the session
 * commands. A drag lives as a ModuleInHand in the kit's memory, where the slot under the pointer
 * finds it at release; forget_stale_module clears one that no slot took.
 */
#include "davud/ui/mix_window/slots.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "davud/kit/imgui/popups.h"
#include "davud/kit/imgui/windows.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/ui/console/hardware.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/mix_window/module_picker.h"
#include "davud/ui/mix_window/plugin_menu.h"
#include "davud/ui/plugins/frame_passes.h"
#include "davud/ui/plugins/preset_bar.h"
#include "davud/ui/widgets/colours.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::mix_window::slots {

namespace {

namespace ui = davud_kit::ui;
using Json = nlohmann::ordered_json;
using widgets::Rgba;
constexpr Rgba kWhite{255, 255, 255, 255};

// Derived from 0 and not from a region, so slots in different regions share one entry and only one
// module can be in hand.
ui::Id payload_id() { return ui::derive(0, "module-in-hand-payload"); }

// Rounds and limits before the cast, since a float outside 0 to 255 has no defined result as a
// byte.
std::uint8_t channel(float v) { return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0F, 255.0F)); }

// Tests the position alone and not which widget is active. A drop needs this, because the slot
// where the drag began still holds the press. ImGui also limits the test to the current clip, so a
// row scrolled out of view takes nothing.
bool pointer_in(const widgets::Rect& r) {
  return ImGui::IsMousePosValid() && ImGui::IsMouseHoveringRect(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom));
}

void outline(ImDrawList& painter, const widgets::Rect& r, Rgba colour, bool outside) {
  // A 1.5-point stroke laid outside (or inside) the rectangle grown by 1.
  const float half = outside ? 0.75F : -0.75F;
  // The path runs 1.75 points beyond the rectangle for the outside form and 0.25 beyond it for the
  // inside form, so both outlines can be seen on one slot.
  painter.AddRect(ImVec2(r.left - 1.0F - half, r.top - 1.0F - half), ImVec2(r.right + 1.0F + half, r.bottom + 1.0F + half),
                  widgets::packed(colour), 2.0F, 1.5F);
}

Rgba faded(Rgba c, float opacity) { return widgets::times(c, opacity); }

// Prefers the short name. known is set on both paths, and slot_body picks the text colour by it; a
// processor without plugin info gets its name from slot_name.
std::string processor_name(const std::string& id, bool& known) {
  if (auto info = plugin_menu::plugin_info(id)) {
    known = true;
    return info->short_name.empty() ? info->name : info->short_name;
  }
  known = false;
  return plugin_menu::slot_name(id);
}

// The glossy round button of the dot, over the jack.
void dot_button(ImDrawList& painter, const widgets::Rect& rect, Rgba accent) {
  // The same centre that draw_mark uses for a jack, so the button covers it exactly.
  const float cx = rect.left + 5.25F;
  const float cy = rect.center_y();
  auto circle = [&](float dx, float dy, float radius, ImU32 colour) {
    painter.AddCircleFilled(ImVec2(cx + dx, cy + dy), radius, colour, 20);
  };
  circle(0.0F, 0.6F, 4.2F, IM_COL32(0, 0, 0, 150));
  circle(0.0F, 0.0F, 3.6F, IM_COL32(0x78, 0x7C, 0x84, 255));
  // The discs are painted from back to front. This light one is shifted about 1 point up and left,
  // and the next disc, of radius 3.096, covers its middle, so only a thin crescent of it remains
  // at the upper left edge.
  circle(-0.648F, -0.792F, 2.592F, IM_COL32(0xA8, 0xAC, 0xB4, 255));
  circle(0.0F, 0.0F, 3.096F, IM_COL32(0x70, 0x56, 0x22, 255));
  circle(0.0F, 0.0F, 2.664F, IM_COL32(0xEC, 0xC4, 0x60, 255));
  circle(-0.72F, -0.864F, 1.08F, IM_COL32(0x96, 0x90, 0x76, 150));
  circle(0.0F, 0.0F, 1.44F, IM_COL32(0x12, 0x12, 0x14, 255));
  painter.AddCircle(ImVec2(cx, cy), 4.8F, widgets::packed(accent), 24, 1.0F);
}

constexpr std::string_view kHint =
    "click to open, click again to close \xC2\xB7 drag to move, with Command to copy \xC2\xB7 dot to change \xC2\xB7 "
    "right-click for Bypass and Remove";

// What an insert or instrument slot needs to know and run, so one body serves both.
struct SlotKind {
  bool instrument = false;
  davud_model::TrackId track;
  // Counts from 0 for inserts; an instrument carries kInstrumentSlot here, and the window keys use
  // the same value.
  std::uint64_t slot = 0;
  std::string word;  // "Insert 3 for Vox" / "Instrument for Vox"
  std::string dot_word;
  // A view of the untranslated text, translated only when the tooltip is made. It does not own its
  // characters, so it has to point at a literal or something else that outlives the frame.
  std::string_view dot_hint;
  ui::Id id = 0;
  ui::Id dot_id = 0;
  // What the picker fills; used by a click on an empty slot and by the dot on a filled one.
  module_picker::PickerTarget target;
};

void run_move(const Host& host, const SlotKind& kind, const ModuleInHand& payload) {
  // Read at the drop and not at the start of the drag, so Command counts only if it is down when
  // the button is released.
  const bool copy = widgets::modifiers().command;
  const WindowKey from{payload.track.value, payload.slot};
  const WindowKey to{kind.track.value, kind.slot};
  const auto moved =
      kind.instrument
          ? host.core.run("mix.instrument_move",
                          Json{{"track", payload.track.value}, {"to_track", kind.track.value}, {"copy", copy}})
          : host.core.run("mix.insert_move", Json{{"track", payload.track.value},
                                                  {"from", payload.slot},
                                                  {"to_track", kind.track.value},
                                                  {"to", kind.slot},
                                                  {"copy", copy}});
  // Open windows follow the module only after a move that succeeded. A copy leaves the source
  // where it is, so its window keeps its key.
  if (moved && !copy) host.core.state.plugin_windows = windows_after_move(host.core.state.plugin_windows, from, to);
}

// The command carries no on or off value; the same call serves the menu entry with and without its
// mark.
void run_bypass(const Host& host, const SlotKind& kind) {
  if (kind.instrument) {
    (void)host.core.run("mix.instrument_bypass", Json{{"track", kind.track.value}});
  } else {
    (void)host.core.run("mix.insert_bypass", Json{{"track", kind.track.value}, {"slot", kind.slot}});
  }
}

void run_remove(const Host& host, const SlotKind& kind) {
  const auto removed = kind.instrument
                           ? host.core.run("mix.instrument_remove", Json{{"track", kind.track.value}})
                           : host.core.run("mix.insert_remove", Json{{"track", kind.track.value}, {"slot", kind.slot}});
  // The window key goes only when the session accepted the removal; after a failed command the
  // module is still there and so is its window.
  if (removed) std::erase(host.core.state.plugin_windows, WindowKey{kind.track.value, kind.slot});
}

bool menu_entry(widgets::Kit& kit, const std::string& label) {
  const bool chosen = ImGui::Selectable(label.c_str());
  // Reads the id and rectangle of the last ImGui item, so nothing may be drawn between the
  // Selectable and this call.
  widgets::announce(kit, ImGui::GetItemID(), ui::Role::Button, label,
                    {ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y, ImGui::GetItemRectMax().x,
                     ImGui::GetItemRectMax().y});
  return chosen;
}

// One slot, insert or instrument, in every frame.
void slot_body(const Host& host, widgets::Kit& kit, const SlotKind& kind, const davud_model::mixer::Insert* held,
               const widgets::Rect& rect) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const SlotColours colours = slot_colours(theme::is_light());
  // An empty slot has nothing to carry, so it takes no drags.
  const auto sense = held != nullptr ? ui::Sense::clicks_and_drags() : ui::Sense::clicks();
  // Below 30 points used_slot also leaves out the divider and the name, and the dot would cover
  // most of the slot.
  const bool with_dot = held != nullptr && rect.width() >= 30.0F;
  // The dot is sensed later on top of this area, so the slot has to let itself be overlapped;
  // otherwise it would keep the clicks meant for the dot.
  const auto response = widgets::sense(kit, rect, kind.id, with_dot ? sense.overlapped() : sense);
  widgets::announce(kit, kind.id, ui::Role::Button, kind.word, rect, held != nullptr ? held->plugin : std::string());

  // Drop.
  bool highlight = false;
  const auto payload = kit.memory().get<ModuleInHand>(payload_id());
  if (payload && pointer_in(rect) && accepts(*payload, kind.track, kind.slot)) {
    if (ImGui::IsMouseReleased(ImGuiMouseButton_Left)) {
      // Taken out of memory before the command runs, so no slot drawn later in this frame can take
      // the same module again. The rest of this slot still paints from the caller's snapshot and
      // shows the old content for this frame.
      kit.memory().remove<ModuleInHand>(payload_id());
      run_move(host, kind, *payload);
    } else {
      highlight = true;
    }
  }

  // The empty slot ends here; the code below reads held without testing it again.
  if (held == nullptr) {
    const Rgba fill = response.hovered || highlight ? lighten(colours.empty_fill) : colours.empty_fill;
    painter.AddRectFilled(ImVec2(rect.left, rect.top), ImVec2(rect.right, rect.bottom), widgets::packed(fill), 2.0F);
    draw_mark(painter, rect, SlotMark::jack(), colours.mark, false);
    if (highlight) outline(painter, rect, colours.accent, true);
    module_picker::offer(kit, response, kind.target);
    return;
  }

  const WindowKey key{kind.track.value, kind.slot};
  auto& open_list = host.core.state.plugin_windows;
  auto* editors = host.passes().editors;
  // The pass may have no editors object, which counts as no editor open.
  const bool editor_open = editors != nullptr && editors->editor_open(kind.track, kind.slot);
  const bool listed = std::find(open_list.begin(), open_list.end(), key) != open_list.end();
  const bool window_open = listed || editor_open;
  bool known = false;
  const std::string name = processor_name(held->plugin, known);
  // An open window wins over bypass, so a bypassed module with its window open has the open
  // colours; its menu entry still carries the mark.
  const auto pair = window_open ? colours.open : (held->bypass ? colours.bypassed : colours.normal);
  const Rgba text = window_open ? kWhite : (known ? colours.known_text : colours.unknown_text);

  if (response.drag_started) kit.memory().insert(payload_id(), ModuleInHand{kind.track, kind.slot});
  // Read again because the lines above may have just stored the module or handed it over. The
  // comparison with this track and slot makes sure that only the source draws itself as in hand.
  const auto now_held = kit.memory().get<ModuleInHand>(payload_id());
  const bool in_hand = response.dragged && now_held == ModuleInHand{kind.track, kind.slot};
  // The source looks like an empty slot with its old face at 30 percent on top, while the full
  // copy follows the pointer.
  if (in_hand) {
    painter.AddRectFilled(ImVec2(rect.left, rect.top), ImVec2(rect.right, rect.bottom),
                          widgets::packed(colours.empty_fill), 2.0F);
    draw_mark(painter, rect, SlotMark::jack(), colours.mark, false);
    used_slot(painter, rect, {faded(pair.first, 0.3F), faded(pair.second, 0.3F)}, SlotMark::jack(), name,
              faded(text, 0.3F));
    module_in_hand(kit, rect.width(), rect.height(), pair, name);
  } else {
    used_slot(painter, rect, pair, SlotMark::jack(), name, text);
  }
  if (window_open) outline(painter, rect, kWhite, false);
  if (highlight) outline(painter, rect, colours.accent, true);

  // The dot: a second widget over the left end that changes the processor.
  if (with_dot) {
    // Reaches 1 point past the slot on three sides and ends at 11.5, where used_slot draws the
    // divider.
    const widgets::Rect dot{rect.left - 1.0F, rect.top - 1.0F, rect.left + 11.5F, rect.bottom + 1.0F};
    const auto dot_response = widgets::sense(kit, dot, kind.dot_id, ui::Sense::clicks());
    widgets::announce(kit, kind.dot_id, ui::Role::Button, kind.dot_word, dot);
    // Without the pointer over it the dot paints nothing, and the jack drawn by used_slot stays
    // visible. It gets the slot's rectangle and not the dot's, so that the centres agree.
    if (dot_response.hovered) dot_button(painter, rect, colours.accent);
    widgets::tooltip(dot_response, i18n::tr(kind.dot_hint));
    module_picker::offer(kit, dot_response, kind.target);
  }

  if (response.clicked) {
    if (widgets::modifiers().command) {
      run_bypass(host, kind);
    } else {
      // Works on copies of both lists and writes them back afterwards. The editor is closed last,
      // and only if there is a player.
      WindowLists lists{host.core.state.plugin_windows, host.core.state.small_windows, false};
      lists = toggled_windows(std::move(lists), key, kind.instrument, editor_open);
      host.core.state.plugin_windows = std::move(lists.open);
      host.core.state.small_windows = std::move(lists.small);
      if (lists.close_editor && host.core.player) host.core.player->close_editor(kind.track, kind.slot);
    }
  }
  // Made only under the pointer: a tooltip is shown for no other slot.
  if (!in_hand && response.hovered) widgets::tooltip(response, name + ": " + std::string(i18n::tr(kHint)));

  // Derived from the slot's own id, so each slot opens its own menu.
  const auto menu = static_cast<ImGuiID>(ui::derive(kind.id, "slot-menu"));
  if (response.secondary_clicked) {
    davud_kit::imgui::open_popup(menu);
    // Applies to the next window begun, which is the popup below, and only in the frame that opens
    // it; later frames leave it where it is.
    ImGui::SetNextWindowPos(ImGui::GetIO().MousePos, ImGuiCond_Always);
  }
  ImGui::SetNextWindowSizeConstraints(ImVec2(110.0F, 0.0F), ImVec2(FLT_MAX, FLT_MAX));
  if (davud_kit::imgui::begin_popup(menu, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                    ImGuiWindowFlags_NoSavedSettings)) {
    const std::string bypass(i18n::tr("Bypass"));
    if (menu_entry(kit, held->bypass ? "\xE2\x9C\x94 " + bypass : bypass)) {
      run_bypass(host, kind);
      ImGui::CloseCurrentPopup();
    }
    if (menu_entry(kit, std::string(i18n::tr("Remove")))) {
      run_remove(host, kind);
      ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
  }
}

}  // namespace

// The values are given by position, so their order must match the fields of SlotColours. In the
// dark set the normal and bypassed pairs have two equal colours, so average leaves them unchanged;
// the open pair is the same in both sets.
SlotColours slot_colours(bool light) {
  if (light) {
    return {{0xC6, 0xC8, 0xCD, 255}, {0x5C, 0x5F, 0x66, 255}, {0x3E, 0x74, 0xB4, 255}, {0x18, 0x19, 0x1C, 255},
            {0x44, 0x46, 0x4C, 255}, {{0xD6, 0xD8, 0xDC, 255}, {0xF4, 0xF5, 0xF7, 255}},
            {{0xA0, 0xBA, 0xE4, 255}, {0xBE, 0xD2, 0xF0, 255}}, {{0x28, 0x70, 0xD6, 255}, {0x34, 0x80, 0xE8, 255}}};
  }
  return {{0x16, 0x18, 0x1D, 255}, {0x96, 0x9E, 0xB0, 255}, {0x78, 0x7E, 0xFF, 255}, {0xE4, 0xE7, 0xEE, 255},
          {0x8A, 0x90, 0x9E, 255}, {{0x34, 0x38, 0x44, 255}, {0x34, 0x38, 0x44, 255}},
          {{0x3A, 0x34, 0x2A, 255}, {0x3A, 0x34, 0x2A, 255}}, {{0x28, 0x70, 0xD6, 255}, {0x34, 0x80, 0xE8, 255}}};
}

widgets::Rgba average(widgets::Rgba a, widgets::Rgba b) {
  // The sum is made in int and cannot overflow a byte; the added 1 rounds halves up, so 214 and
  // 244 give 229 and 0 and 1 give 1.
  auto mid = [](std::uint8_t x, std::uint8_t y) { return static_cast<std::uint8_t>((x + y + 1) / 2); };
  return {mid(a.r, b.r), mid(a.g, b.g), mid(a.b, b.b), mid(a.a, b.a)};
}

widgets::Rgba lighten(widgets::Rgba c) {
  // A blend of 6 percent towards white, as 15.3 is 6 percent of 255: 22 becomes 36, 0 becomes 15
  // and 255 stays 255. Alpha is passed through unchanged.
  auto up = [](std::uint8_t v) { return channel(static_cast<float>(v) * 0.94F + 15.3F); };
  return {up(c.r), up(c.g), up(c.b), c.a};
}

widgets::Rgba lit_jack(widgets::Rgba mark, widgets::Rgba text) {
  auto blend = [](std::uint8_t m, std::uint8_t t) {
    // For example 150 and 228 give 97.5 + 79.8 = 177.3, stored as 177. The result is opaque
    // whatever the alpha of the two inputs.
    return channel(0.65F * static_cast<float>(m) + 0.35F * static_cast<float>(t));
  };
  return {blend(mark.r, text.r), blend(mark.g, text.g), blend(mark.b, text.b), 255};
}

// With an instrument slot the first row is the instrument and the inserts move down by one, so
// position 3 is insert index 2. Without one the position is the insert index. The zero case must
// come before the subtraction, which would wrap around.
SlotAt slot_at(bool has_instrument_slot, std::size_t position) {
  if (!has_instrument_slot) return {false, position};
  if (position == 0) return {true, kInstrumentSlot};
  return {false, position - 1};
}

// The two kinds never mix. An instrument goes only to the instrument slot of another track; an
// insert goes to an insert slot on any track except the place it came from.
bool accepts(const ModuleInHand& payload, davud_model::TrackId track, std::uint64_t slot) {
  if (slot == kInstrumentSlot) return payload.slot == kInstrumentSlot && payload.track != track;
  return payload.slot != kInstrumentSlot && !(payload.track == track && payload.slot == slot);
}

// Exchanges the two keys, as when two modules change places: with from A and to B, the list A, C,
// B becomes B, C, A. The else keeps a key that was just changed from being changed back in the
// same step.
std::vector<WindowKey> windows_after_move(std::vector<WindowKey> open, WindowKey from, WindowKey to) {
  for (auto& key : open) {
    if (key == from) {
      key = to;
    } else if (key == to) {
      key = from;
    }
  }
  return open;
}

WindowLists toggled_windows(WindowLists lists, WindowKey key, bool instrument, bool editor_open) {
  const bool listed = std::find(lists.open.begin(), lists.open.end(), key) != lists.open.end();
  const bool small = !instrument && std::find(lists.small.begin(), lists.small.end(), key) != lists.small.end();
  // A window in the small list does not count as shown, so a click on its slot brings it to full
  // size instead of closing it. An instrument is never treated as small.
  const bool shown = (listed || editor_open) && !small;
  lists.close_editor = false;
  if (shown) {
    std::erase(lists.open, key);
    std::erase(lists.small, key);
    // Also set when only the list had the key and no editor was open; the caller passes the close
    // on in both cases.
    lists.close_editor = true;
    return lists;
  }
  // Reached when the window is small or not open at all. Leaving the small list makes it full
  // size, and the key is added only if it is missing, so the list gets no duplicate.
  std::erase(lists.small, key);
  if (!listed) lists.open.push_back(key);
  return lists;
}

void draw_mark(ImDrawList& painter, const widgets::Rect& rect, SlotMark mark, widgets::Rgba colour, bool lit) {
  const float cy = rect.center_y();
  switch (mark.kind) {
    case SlotMark::Kind::Jack:
      console::jack(painter, rect.left + 5.25F, cy, 3.6F, false, lit);
      return;
    case SlotMark::Kind::Letter: {
      const char text[2] = {mark.letter, 0};
      widgets::draw_text(painter, widgets::Family::Bold, 9.5F, rect.left + 2.5F, cy, widgets::Anchor::LeftCenter, colour,
                         text);
      return;
    }
    case SlotMark::Kind::Speaker: {
      const float x = rect.left + 4.75F;
      const float y = cy + 0.5F;
      const ImU32 c = widgets::packed(colour);
      // The body ends at x and the cone begins half a point before it; the overlap hides any seam
      // between the two shapes.
      painter.AddRectFilled(ImVec2(x - 2.5F, y - 1.5F), ImVec2(x, y + 1.5F), c);
      painter.AddTriangleFilled(ImVec2(x - 0.5F, y - 3.5F), ImVec2(x + 2.75F, y), ImVec2(x - 0.5F, y + 3.5F), c);
      return;
    }
  }
}

void used_slot(ImDrawList& painter, const widgets::Rect& rect, std::pair<widgets::Rgba, widgets::Rgba> colours,
               SlotMark mark, std::string_view name, widgets::Rgba text, std::optional<float> level) {
  const SlotColours palette = slot_colours(theme::is_light());
  const widgets::Rgba fill = average(colours.first, colours.second);
  painter.AddRectFilled(ImVec2(rect.left - 0.5F, rect.top - 0.5F), ImVec2(rect.right + 0.5F, rect.bottom + 0.5F),
                        widgets::packed(fill), 4.0F);
  // Drawn before the width test, so a slot too narrow for a name still shows its mark.
  draw_mark(painter, rect, mark, mark.kind == SlotMark::Kind::Jack ? lit_jack(palette.mark, text) : text, true);
  if (rect.width() < 30.0F) return;
  widgets::Rgba line = widgets::times(fill, 0.7F);
  // Darkening lowers the colour but must not thin out the line: alpha is 70 percent of the fill's
  // plus 30 percent of 255. An opaque fill stays at 255, and an alpha of 100 becomes 146.
  line.a = static_cast<std::uint8_t>(std::min(0.7F * static_cast<float>(fill.a) + 76.5F, 255.0F));
  painter.AddLine(ImVec2(rect.left + 11.5F, rect.top), ImVec2(rect.left + 11.5F, rect.bottom), widgets::packed(line), 1.0F);
  const float name_left = rect.left + 13.0F;
  float name_right = rect.right;
  if (level) {
    const widgets::Rect bar{rect.right - 8.0F, rect.top + 1.0F, rect.right - 3.0F, rect.bottom - 1.0F};
    painter.AddRectFilled(ImVec2(bar.left, bar.top), ImVec2(bar.right, bar.bottom), IM_COL32(0, 0, 0, 255), 1.0F);
    const widgets::Rect inner{bar.left + 1.0F, bar.top + 1.0F, bar.right - 1.0F, bar.bottom - 1.0F};
    painter.AddRectFilled(ImVec2(inner.left, inner.top), ImVec2(inner.right, inner.bottom), IM_COL32(0x24, 0x26, 0x08, 255));
    // The bar fills from the bottom, and the clamp keeps a level outside 0 to 1 within its frame.
    // In a slot 16 points high the inside is 12 high, so a level of 0.5 fills 6.
    const float top = inner.bottom - std::clamp(*level, 0.0F, 1.0F) * inner.height();
    painter.AddRectFilled(ImVec2(inner.left, top), ImVec2(inner.right, inner.bottom), IM_COL32(0x33, 0x31, 0x0B, 255));
    name_right = rect.right - 9.0F;
  }
  // Ends 1 point before the level bar when there is one. The clip is intersected with the one
  // already set, so a name cannot show outside a scrolled area either, and it must be popped after
  // the text.
  painter.PushClipRect(ImVec2(name_left, rect.top), ImVec2(name_right, rect.bottom), true);
  const float space = name_right - name_left;
  const float width = widgets::text_size(widgets::Family::Bold, 9.5F, name).first;
  const float x = width <= space ? name_left + (space - width) / 2.0F : name_left + 1.0F;
  widgets::draw_text(painter, widgets::Family::Bold, 9.5F, x, rect.center_y(), widgets::Anchor::LeftCenter, text, name);
  painter.PopClipRect();
}

void empty_slot(ImDrawList& painter, const widgets::Rect& rect, bool hovered, SlotMark mark) {
  const SlotColours palette = slot_colours(theme::is_light());
  const widgets::Rgba fill = hovered ? lighten(palette.empty_fill) : palette.empty_fill;
  painter.AddRectFilled(ImVec2(rect.left, rect.top), ImVec2(rect.right, rect.bottom), widgets::packed(fill), 2.0F);
  // A letter gets a blend of 55 percent known_text and 45 percent mark; the other marks keep the
  // plain mark colour.
  const widgets::Rgba colour = mark.kind == SlotMark::Kind::Letter
                                   ? widgets::Rgba{channel(0.55F * palette.known_text.r + 0.45F * palette.mark.r),
                                                   channel(0.55F * palette.known_text.g + 0.45F * palette.mark.g),
                                                   channel(0.55F * palette.known_text.b + 0.45F * palette.mark.b),
                                                   255}
                                   : palette.mark;
  draw_mark(painter, rect, mark, colour, false);
}

void module_in_hand(widgets::Kit& /*kit*/, float width, float height, std::pair<widgets::Rgba, widgets::Rgba> colours,
                    std::string_view name) {
  if (!ImGui::IsMousePosValid()) return;
  ImGui::SetMouseCursor(widgets::modifiers().command ? ImGuiMouseCursor_Hand : ImGuiMouseCursor_ResizeAll);
  const ImVec2 at = ImGui::GetIO().MousePos;
  // Set off from the pointer by 10 and 6 points so that the tip stays free. The width is at least
  // 30 because used_slot draws no name below that.
  const widgets::Rect copy{at.x + 10.0F, at.y + 6.0F, at.x + 10.0F + std::max(width, 30.0F), at.y + 6.0F + height};
  // The foreground list lies above the windows, so the copy is not hidden by strips drawn later.
  // The clip keeps it within the inner area of the window being drawn.
  ImDrawList& above = *ImGui::GetForegroundDrawList();
  const davud_kit::layout::Rect inner = davud_kit::imgui::current_inner_rect();
  above.PushClipRect(ImVec2(inner.left, inner.top), ImVec2(inner.right, inner.bottom), true);
  // The shadow is 3 points larger on each side and 2 lower, and is painted first so that the copy
  // covers its middle.
  above.AddRectFilled(ImVec2(copy.left - 3.0F, copy.top - 3.0F + 2.0F), ImVec2(copy.right + 3.0F, copy.bottom + 3.0F + 2.0F),
                      IM_COL32(0, 0, 0, 70), 4.0F);
  used_slot(above, copy, colours, SlotMark::jack(), name, slot_colours(theme::is_light()).known_text);
  above.PopClipRect();
}

// A module released over no slot stays for that one frame and goes in the next, when no button is
// down and none was just released.
void forget_stale_module(widgets::Kit& kit) {
  // The release frame still holds it so that a slot can take it.
  if (!ImGui::IsAnyMouseDown() && !ImGui::IsMouseReleased(ImGuiMouseButton_Left)) {
    kit.memory().remove<ModuleInHand>(payload_id());
  }
}

void insert_slot(const Host& host, widgets::Kit& kit, davud_model::TrackId track, std::uint64_t slot,
                 const widgets::Rect& rect) {
  // Must live until slot_body returns, because insert points into it, even if a command changes
  // the session in between.
  const davud_engine::Snapshot held = host.core.engine.snapshot();
  const auto* found = held->track(track);
  if (found == nullptr) return;
  const auto& inserts = found->mixer.inserts;
  // A slot past the end of the list and an entry without a module both give null, and slot_body
  // draws them as empty.
  const davud_model::mixer::Insert* insert = slot < inserts.size() && inserts[slot] ? &*inserts[slot] : nullptr;
  // People count from 1: slot 2 is called "Insert 3", while the ids and commands keep the 2.
  const std::string number = std::to_string(slot + 1);
  SlotKind kind{.instrument = false,
                .track = track,
                .slot = slot,
                .word = "Insert " + number + " for " + found->name,
                .dot_word = "Change insert " + number + " for " + found->name,
                .dot_hint = "Put another effect in this slot",
                .id = ui::derive(widgets::region_id(), "ins", track.value, slot),
                .dot_id = ui::derive(widgets::region_id(), "ins-dot", track.value, slot),
                .target = module_picker::InsertTarget{track, slot}};
  slot_body(host, kit, kind, insert, rect);
}

void instrument_slot(const Host& host, widgets::Kit& kit, davud_model::TrackId track, const widgets::Rect& rect,
                     std::string_view salt) {
  const davud_engine::Snapshot held = host.core.engine.snapshot();
  const auto* found = held->track(track);
  if (found == nullptr) return;
  // Part of both ids, so that one track's instrument can be drawn twice in a region without the
  // two sharing clicks and menus.
  const std::string salt_text(salt);
  SlotKind kind{.instrument = true,
                .track = track,
                .slot = kInstrumentSlot,
                .word = "Instrument for " + found->name,
                .dot_word = "Change instrument for " + found->name,
                .dot_hint = "Put another instrument here",
                .id = ui::derive(widgets::region_id(), "instrument", salt_text, track.value),
                .dot_id = ui::derive(widgets::region_id(), "instrument-dot", salt_text, track.value),
                .target = module_picker::InstrumentTarget{track}};
  // A track without an instrument passes null and gets the empty face. The rectangle is offered as
  // a drop target after the slot has handled its own drop.
  slot_body(host, kit, kind, found->instrument ? &*found->instrument : nullptr, rect);
  (void)host.drop_target(rect, track);
}

void module_slot(const Host& host, widgets::Kit& kit, davud_model::TrackId track, std::size_t position,
                 const widgets::Rect& rect) {
  const auto* found = host.core.engine.session().track(track);
  if (found == nullptr) return;
  using davud_model::track::TrackKind;
  // Only the kind of the track is needed here; the functions below take their own snapshot. On a
  // Midi or Instrument track position 0 is the instrument and position 1 the first insert; on
  // other kinds position 0 is the first insert.
  const SlotAt at = slot_at(found->kind == TrackKind::Midi || found->kind == TrackKind::Instrument, position);
  if (at.instrument) {
    instrument_slot(host, kit, track, rect, "module");
  } else {
    insert_slot(host, kit, track, at.slot, rect);
  }
}

}  // namespace davud_ui::mix_window::slots
