/*
 * Draws a face with Dear ImGui and turns gestures on its controls into parameter writes. show()
 * walks the rows from top to bottom, block_rects() and stack_rects() split them into sections, and
 * line_boxes() and item_places() split a section down to single items. These helpers start from
 * the natural sizes of the layout code and hand out the spare room. The control functions paint
 * the value they are given and report a wish through `next`; control() and section() compare the
 * two and do the writing. Ending the engine's merge before a write is what separates undo steps.
 */
#include "davud/ui/panels/faces/sections.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <string>

#include <imgui.h>

#include "davud/kit/ui/ids.h"
#include "davud/ui/panels/processor_window/curve_views.h"
#include "davud/ui/panels/processor_window/param_columns.h"
#include "davud/ui/panels/processor_window/param_writes.h"
#include "davud/ui/panels/sampler_window.h"
#include "davud/ui/widgets/knobs.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::panels::faces {

namespace {

// A proposed value must differ from the shown one by more than this to be written.
constexpr float kEpsilon = 1.1920929e-7F;

ImVec2 at(float x, float y) { return ImVec2(x, y); }

void fill(ImDrawList& painter, const widgets::Rect& r, widgets::Rgba colour, float radius) {
  painter.AddRectFilled(at(r.left, r.top), at(r.right, r.bottom), widgets::packed(colour), radius);
}

// The on/off pill: the accent track with the thumb at the right when on, a
// faint track with the thumb at the left when off.
void paint_switch(ImDrawList& painter, const widgets::Rect& r, bool on, bool hovered, widgets::Rgba accent) {
  // The thumb's centre sits half the height in from the end. A pill 40 wide and 22 high has it at
  // 29 when on and at 11 when off, with radius 8.5, which leaves a 2.5 rim. Hovering changes the
  // track's colour only when off.
  const float h = r.height();
  fill(painter, r, on ? accent : (hovered ? kSwitchOffHover : kSwitchOff), static_cast<float>(widgets::corner(h / 2.0F)));
  const float cx = on ? r.right - h / 2.0F : r.left + h / 2.0F;
  painter.AddCircleFilled(at(cx, r.center_y()), h / 2.0F - 2.5F, widgets::packed(kThumb));
}

// A negative `by` shrinks the rectangle, which selector_control() uses for the selected segment.
widgets::Rect grown(const widgets::Rect& r, float by) { return {r.left - by, r.top - by, r.right + by, r.bottom + by}; }

widgets::Rect centred(float cx, float cy, float w, float h) {
  return {cx - w / 2.0F, cy - h / 2.0F, cx + w / 2.0F, cy + h / 2.0F};
}

// Text centred on (x, y) and cut at `clip`.
void clipped_text(ImDrawList& painter, widgets::Family family, float size, float x, float y, widgets::Rgba colour,
                  std::string_view text, const widgets::Rect& clip) {
  // The last argument intersects `clip` with the clip already in force, so text can't escape an
  // outer one. The push needs its matching pop.
  painter.PushClipRect(at(clip.left, clip.top), at(clip.right, clip.bottom), true);
  widgets::draw_text(painter, family, size, x, y, widgets::Anchor::Center, colour, text);
  painter.PopClipRect();
}

// Turns a parameter value into an index: 2.4 gives 2, while NaN and negatives give 0. The upper
// cap keeps the cast to an integer defined for huge values. The result can still lie past the end
// of the choices, so callers must not index with it unchecked.
std::size_t choice_index(float value) {
  const float rounded = std::isnan(value) ? 0.0F : std::max(std::round(value), 0.0F);
  return static_cast<std::size_t>(std::min(rounded, 1.0e6F));
}

// Counts like characters() in the layout code; the two must agree, or the segments would no longer
// share the trough in the proportions item_size() reserved.
float section_characters(std::string_view text) {
  return static_cast<float>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// What a control needs for one frame. It holds references to its caller's arguments, so it must
// not be kept beyond the call that builds it.
struct Control {
  const Host& host;
  widgets::Kit& kit;
  const PluginSlotRef& slot;
  const davud_dsp::ParamInfo& param;
  widgets::Rgba accent;
  widgets::Id id;
};

// Leaves `next` alone unless clicked, then sets exactly 0 or 1. The click area is the pill grown
// by `grow`, but the painted pill keeps its size. Painting follows `v`, so a click does not change
// the pill painted in the same call. An empty `tooltip_on` turns off both tooltips.
void switch_control(const Control& c, const widgets::Rect& pill, float grow, float v, float& next,
                    std::string_view tooltip_on, std::string_view tooltip_off) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const bool on = v >= 0.5F;
  const auto response = widgets::sense(c.kit, grown(pill, grow), c.id, widgets::Sense::clicks());
  widgets::announce(c.kit, c.id, davud_kit::ui::Role::CheckBox, c.param.name, pill, on ? "On" : "Off", false, on);
  paint_switch(painter, pill, on, response.hovered, c.accent);
  if (!tooltip_on.empty()) widgets::tooltip(response, on ? tooltip_on : tooltip_off);
  if (response.clicked) next = on ? 0.0F : 1.0F;
}

// Places the parts downwards from the item's top. For a plain knob with radius 22 the centre is at
// 42, the sensed box runs from 18 to 66 and the value text is centred at 78, which is the item's
// whole height. The text's clip is therefore grown by 6, or its lower half would be cut off.
void knob_control(const Control& c, const widgets::Rect& r, ItemKind kind, float v, float& next) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const float rho = knob_radius(kind);
  const float cx = r.center_x();
  const float cy = r.top + 20.0F + rho;
  const auto box = centred(cx, cy, 2.0F * rho + 4.0F, 2.0F * rho + 4.0F);
  const auto response = widgets::sense(c.kit, box, c.id, widgets::Sense::clicks_and_drags());
  // The null check has to come before the insert's plugin is read.
  const bool whole = c.slot.instrument && c.slot.insert != nullptr &&
                     sampler_window::whole_number(c.slot.insert->plugin, c.param.id);
  // A new gesture starts its own undo step, even on the knob the last one turned.
  if (response.drag_started || response.double_clicked) c.host.core.engine.end_merge();
  // The reset is tested before the drag, so it wins when both are reported in one frame.
  if (response.double_clicked) {
    next = c.param.default_value;
  } else if (response.dragged) {
    const float dy = ImGui::GetIO().MouseDelta.y;
    // The frame's mouse movement is applied to the value shown now, in normalized units. A held
    // but still mouse leaves `next` untouched; otherwise the conversion there and back, or the
    // rounding of whole numbers, could cause a write without movement.
    if (dy != 0.0F) next = knob_plain(c.param, plugins::knob_dragged(c.param.to_normalized(v), dy, ImGui::GetIO().KeyShift), whole);
  }
  widgets::knob_flat(painter, {cx, cy}, rho, plugins::knob_pointer_angle(c.param.to_normalized(v)),
                     plugins::knob_zero_angle(c.param), c.accent);
  plugins::writing_mark(c.host, painter, c.slot, c.param, plugins::MarkCircle{cx, cy, rho});
  const float label_size = kind == ItemKind::SmallKnob ? 9.5F : 10.5F;
  clipped_text(painter, widgets::Family::Monospace, kind == ItemKind::LargeKnob ? 11.5F : label_size, cx,
               cy + rho + 14.0F, face_colours().value, plugins::value_text(c.host, c.slot, c.param, v), grown(r, 6.0F));
  widgets::tooltip(response, c.param.name + ": drag up or down (Shift: fine) · double-click resets");
  widgets::announce(c.kit, c.id, davud_kit::ui::Role::Slider, c.param.name, box, fmt::format("{}", v));
}

// Splits the trough in proportion to the widths item_size() uses, so long labels get more room.
// "Low" and "High" weigh 34.6 and 40.8; a trough 90 wide gives them about 41.3 and 48.7. A value
// past the last choice leaves no segment selected.
void selector_control(const Control& c, const widgets::Rect& r, float v, float& next) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const widgets::Rect trough{r.left + 3.0F, r.top + 22.0F, r.right - 3.0F, r.top + 48.0F};
  fill(painter, trough, kTrough, 7.0F);
  const std::size_t current = choice_index(v);
  float total = 0.0F;
  for (const auto& choice : c.param.choices) total += section_characters(choice) * 6.2F + 16.0F;
  float x = trough.left;
  const auto colours = face_colours();
  for (std::size_t i = 0; i < c.param.choices.size(); ++i) {
    const auto& choice = c.param.choices[i];
    const float w = trough.width() * (section_characters(choice) * 6.2F + 16.0F) / std::max(total, 1.0F);
    const widgets::Rect segment{x, trough.top, x + w, trough.bottom};
    x += w;
    // The index goes into the id, so two choices with the same label stay separate buttons.
    const auto id = davud_kit::ui::derive(c.id, "segment", i);
    const auto response = widgets::sense(c.kit, segment, id, widgets::Sense::clicks());
    const bool selected = i == current;
    widgets::announce(c.kit, id, davud_kit::ui::Role::Button, c.param.name + ": " + choice, segment, {}, selected);
    if (selected) {
      fill(painter, grown(segment, -2.0F), c.accent, 5.0F);
    } else if (response.hovered) {
      fill(painter, segment, kSegmentHover, 5.0F);
    }
    clipped_text(painter, widgets::Family::Bold, 10.0F, segment.center_x(), segment.center_y(),
                 selected ? kSelectedText : colours.label, choice, segment);
    if (response.clicked) next = static_cast<float>(i);
  }
  // Marked after the loop so that the segments' fills don't cover it.
  plugins::writing_mark(c.host, painter, c.slot, c.param, trough);
}

// Reports a change only when the index moves. A value of 2.4 shows entry 2, and picking entry 2
// again writes nothing, so it is not silently rounded.
void drop_down_control(const Control& c, const widgets::Rect& r, float v, float& next) {
  const widgets::Rect trough{r.left + 3.0F, r.top + 25.0F, r.right - 3.0F, r.top + 45.0F};
  std::size_t index = choice_index(v);
  const std::size_t was = index;
  const auto salt = davud_kit::ui::derive(widgets::region_id(), "pc", c.slot.track.value, c.slot.slot, c.param.id);
  ImGui::PushFont(widgets::font_of(widgets::Family::Proportional), 11.0F);
  // The trough is 20 high and the font 11, so 4.5 of padding above and below makes the frame fill
  // it. Font and style must both be popped after the list is drawn.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(6.0F, (trough.height() - 11.0F) / 2.0F));
  (void)plugins::choice_list(c.kit, trough, salt, c.param.name, c.param.choices, index);
  ImGui::PopStyleVar();
  ImGui::PopFont();
  if (index != was) next = static_cast<float>(index);
  plugins::writing_mark(c.host, *ImGui::GetWindowDrawList(), c.slot, c.param, trough);
}

// One item in its rectangle: the label, then the control its parameter asks for.
void control(const Host& host, widgets::Kit& kit, const PluginSlotRef& slot, const davud_dsp::ParamInfo& param,
             const Item& item, const widgets::Rect& r, widgets::Rgba accent) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const float v = plugins::shown_value(host, slot, param);
  const auto colours = face_colours();
  const float cx = r.center_x();
  clipped_text(painter, widgets::Family::Proportional, item.kind == ItemKind::SmallKnob ? 9.5F : 10.5F, cx, r.top + 9.0F,
               colours.label, item.label, r);
  const Control c{host,   kit,
                  slot,   param,
                  accent, davud_kit::ui::derive(widgets::region_id(), "param", slot.track.value, slot.slot, param.id)};
  // Starts equal to `v`, so any difference after the control has run comes from the user.
  float next = v;
  bool picked = false;
  // Choices are tested before the unit, so a toggle parameter that has choices gets a selector or
  // a drop-down, not a pill.
  if (!param.choices.empty()) {
    if (item.kind == ItemKind::Segments) {
      selector_control(c, r, v, next);
    } else {
      drop_down_control(c, r, v, next);
    }
    picked = next != v;
  } else if (param.unit == davud_dsp::Unit::Toggle) {
    const bool small = item.kind == ItemKind::SmallKnob;
    const float rho = knob_radius(item.kind);
    // The pill's centre is where a knob's would be, and the text below uses the same offset, so
    // switches and knobs of one kind line up in a row.
    const auto pill = centred(cx, r.top + 20.0F + rho, small ? 32.0F : 40.0F, small ? 18.0F : 22.0F);
    switch_control(c, pill, 4.0F, v, next, {}, {});
    // Taken from `v` and not from `next`, so the word matches the pill just painted.
    const bool on = v >= 0.5F;
    widgets::draw_text(painter, widgets::Family::Monospace, 10.0F, cx, r.top + 20.0F + 2.0F * rho + 14.0F,
                       widgets::Anchor::Center, on ? colours.value : colours.label, on ? "On" : "Off");
    plugins::writing_mark(host, painter, slot, param, pill);
  } else {
    knob_control(c, r, item.kind, v, next);
  }
  // A parameter with choices is written only after a pick, the others whenever the value moved far
  // enough. Knob moves skip end_merge() here: knob_control() calls it when the drag starts, and
  // calling it in each frame would cut one drag into many undo steps.
  if ((picked || param.choices.empty()) && std::abs(next - v) > kEpsilon) {
    // A click or a pick is a step of its own: two clicks on one switch are two steps, not one that cancels out.
    if (picked || param.unit == davud_dsp::Unit::Toggle) host.core.engine.end_merge();
    plugins::set_param(host, slot, param, next);
  }
}

}  // namespace

// Fills the area's width by giving each block spare room in proportion to its natural width. With
// blocks of 100 and 300 and 80 left over after the gaps, they become 120 and 360. If the area is
// too narrow, `extra` is negative and the blocks shrink by the same rule. The rectangles come in
// the order of row.blocks and take the area's full height.
std::vector<widgets::Rect> block_rects(const davud_dsp::PluginInfo& info, const BlockRow& row, const widgets::Rect& area) {
  std::vector<float> widths;
  widths.reserve(row.blocks.size());
  float sum = 0.0F;
  for (const auto& block : row.blocks) {
    widths.push_back(block_size(info, block).first);
    sum += widths.back();
  }
  const float n = static_cast<float>(row.blocks.size());
  const float extra = area.width() - sum - kGap * std::max(n - 1.0F, 0.0F);
  std::vector<widgets::Rect> out;
  out.reserve(widths.size());
  float x = area.left;
  for (const float w : widths) {
    // The lower bound avoids a division by zero when no block has a width.
    const float width = w + extra * w / std::max(sum, 1.0F);
    out.push_back({x, area.top, x + width, area.bottom});
    x += width + kGap;
  }
  return out;
}

// Shares spare height equally, unlike block_rects(): sections of 100 and 60 with 40 to spare
// become 120 and 80. A shortage is taken off equally as well. The result has one rectangle per
// section, in order, which show() relies on when it indexes both lists together.
std::vector<widgets::Rect> stack_rects(const davud_dsp::PluginInfo& info, const Stack& stack, const widgets::Rect& block) {
  std::vector<widgets::Rect> out;
  if (stack.secs.empty()) return out;
  std::vector<float> heights;
  float sum = 0.0F;
  for (const auto& sec : stack.secs) {
    heights.push_back(sec_size(info, sec).second);
    sum += heights.back();
  }
  const float m = static_cast<float>(stack.secs.size());
  const float share = (block.height() - sum - kGap * (m - 1.0F)) / m;
  float y = block.top;
  for (const float h : heights) {
    out.push_back({block.left, y, block.right, y + h + share});
    y += h + share + kGap;
  }
  return out;
}

// Spreads the lines over the room between the header and the bottom margin of 6, with half a share
// above the first line and below the last. Two lines of 78 in 176 leave 20: they start at 5 and
// 93, and 5 remains below. When there is too little room the lines keep their heights and run past
// the bottom. The tops are filled in by the second loop, once the sum is known.
std::vector<LineBox> line_boxes(const davud_dsp::PluginInfo& info, const Sec& sec, const widgets::Rect& rect) {
  const float header = header_height(sec);
  std::vector<LineBox> out;
  float sum = 0.0F;
  for (const auto& line : sec.lines) {
    out.push_back({0.0F, row_h(info, line)});
    sum += out.back().height;
  }
  const float content = rect.bottom - 6.0F - (rect.top + header);
  const float extra = std::max(0.0F, content - sum) / std::max(static_cast<float>(sec.lines.size()), 1.0F);
  float y = rect.top + header + extra / 2.0F;
  for (auto& box : out) {
    box.top = y;
    y += box.height + extra;
  }
  return out;
}

// Gives each item a cell, and within it the rectangle to draw in. Without segments the slack is
// shared equally: two knobs of 90 in a section 216 wide leave 28 after the left margin of 8, so
// the cells are 104 and the knobs sit 7 in. With segments the slack goes to them alone: beside a
// knob of 90, segments of 96 grow to 118.
std::vector<ItemPlace> item_places(const davud_dsp::PluginInfo& info, const Line& line, const widgets::Rect& rect,
                                   const LineBox& box) {
  std::vector<Size> sizes;
  float sum = 0.0F;
  std::size_t selectors = 0;
  std::vector<bool> stretched;
  for (const auto& item : line) {
    sizes.push_back(item_size(info, item));
    sum += sizes.back().first;
    const auto* param = info.param(item.param);
    // The same condition under which item_size() measures segments. A Segments item without
    // choices is drawn as a knob or a switch and must not stretch.
    stretched.push_back(item.kind == ItemKind::Segments && param != nullptr && !param->choices.empty());
    if (stretched.back()) ++selectors;
  }
  const float left = rect.left + 8.0F;
  const float slack = std::max(0.0F, rect.right - left - sum);
  std::vector<ItemPlace> out;
  float x = left;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto [w, h] = sizes[i];
    float cell_w = w;
    if (selectors > 0) {
      if (stretched[i]) cell_w += slack / static_cast<float>(selectors);
    } else {
      cell_w += slack / static_cast<float>(line.size());
    }
    const widgets::Rect cell{x, box.top, x + cell_w, box.top + box.height};
    const float item_w = stretched[i] ? cell_w : w;
    // Centres lower items in the line: a drop-down of 58 beside a knob of 78 starts 10 down.
    const float top = box.top + (box.height - h) / 2.0F;
    const float item_left = cell.left + (cell_w - item_w) / 2.0F;
    out.push_back({cell, {item_left, top, item_left + item_w, top + h}});
    x += cell_w;
  }
  return out;
}

// Segments and Menu also end up at 22, which counts when their parameter has no choices and
// control() draws a knob or a switch.
float knob_radius(ItemKind kind) {
  if (kind == ItemKind::LargeKnob) return 32.0F;
  if (kind == ItemKind::SmallKnob) return 16.0F;
  return 22.0F;
}

// Converts a normalized position to the parameter's own units, with NaN taken as 0. Rounding is
// done on the converted value and can step over a fractional limit, so the clamp has to follow it.
float knob_plain(const davud_dsp::ParamInfo& param, float n, bool whole) {
  float value = plugins::knob_value(param, std::isnan(n) ? 0.0F : std::clamp(n, 0.0F, 1.0F));
  if (whole) value = param.clamp(std::round(value));
  return value;
}

FaceColours face_colours() {
  return {widgets::themed({68, 70, 76, 255}, {138, 144, 158, 255}), widgets::themed({24, 25, 28, 255}, {228, 231, 238, 255}),
          widgets::themed({134, 135, 138, 158}, {16, 17, 20, 158})};
}

// Paints in layers: background, title, switch, items and last the dimming. The items of a section
// that is switched off are still run, so they can be changed while dimmed.
void section(const Host& host, widgets::Kit& kit, const PluginSlotRef& slot, const davud_dsp::PluginInfo& info,
             const Sec& sec, const widgets::Rect& rect, widgets::Rgba accent) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  fill(painter, rect, kSectionFill, 10.0F);
  painter.AddRect(at(rect.left + 0.5F, rect.top + 0.5F), at(rect.right - 0.5F, rect.bottom - 0.5F),
                  widgets::packed(kSectionBorder), 10.0F, 1.0F);
  const float header = header_height(sec);
  if (!sec.title.empty()) {
    widgets::draw_text(painter, widgets::Family::Bold, 9.5F, rect.left + 11.0F, rect.top + 13.0F,
                       widgets::Anchor::LeftCenter, accent, sec.title);
  }
  bool on = true;
  // If the id names no known parameter, no switch appears and the section counts as on, but
  // header_height() still reserves the taller header.
  const auto* switch_param = sec.switch_param ? info.param(*sec.switch_param) : nullptr;
  if (switch_param != nullptr) {
    const float v = plugins::shown_value(host, slot, *switch_param);
    on = v >= 0.5F;
    float next = v;
    const Control c{
        host,   kit,
        slot,   *switch_param,
        accent, davud_kit::ui::derive(widgets::region_id(), "param", slot.track.value, slot.slot, switch_param->id)};
    switch_control(c, centred(rect.right - 23.0F, rect.top + 13.0F, 28.0F, 15.0F), 3.0F, v, next,
                   "On: click to turn this section off", "Off: click to turn this section on");
    if (std::abs(next - v) > kEpsilon) {
      // Makes each click its own undo step, as control() does for toggles.
      host.core.engine.end_merge();
      plugins::set_param(host, slot, *switch_param, next);
    }
  }
  const auto boxes = line_boxes(info, sec, rect);
  for (std::size_t l = 0; l < sec.lines.size(); ++l) {
    const auto places = item_places(info, sec.lines[l], rect, boxes[l]);
    for (std::size_t i = 0; i < places.size(); ++i) {
      const auto& item = sec.lines[l][i];
      // An item with an unknown parameter is skipped, but its place stays empty, so its neighbours
      // don't move.
      if (const auto* param = info.param(item.param)) control(host, kit, slot, *param, item, places[i].item, accent);
    }
  }
  // Starts below the header, so the title and the switch that turns the section back on stay
  // undimmed.
  if (!on) fill(painter, {rect.left + 8.0F, rect.top + header, rect.right, rect.bottom - 6.0F}, face_colours().dim, 6.0F);
}

void show(const Host& host, widgets::Kit& kit, const PluginSlotRef& slot, const davud_dsp::PluginInfo& info,
          const Face& face) {
  // The insert lives in this snapshot; a write below replaces the session but not this frame's view of it.
  const davud_engine::Snapshot frame_session = host.core.engine.snapshot();
  const auto [width, height] = size(info, face);
  const auto id = davud_kit::ui::derive(widgets::region_id(), "face", slot.track.value, slot.slot);
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const widgets::Rect area{origin.x, origin.y, origin.x + width, origin.y + height};
  // The face as a whole, so that readers (and the control server) can find where its views lie.
  widgets::announce(kit, id, davud_kit::ui::Role::Other, "Face", area, info.name);
  float top = area.top;
  for (const auto& row : face.rows) {
    const float row_height = row_size(info, row).second;
    const widgets::Rect band{area.left, top, area.left + width, top + row_height};
    if (const auto* view = std::get_if<ViewRow>(&row)) {
      plugins::draw_view(host, kit, slot, info, static_cast<std::uint8_t>(view->kind), band, face.accent);
    } else if (const auto* sized = std::get_if<SizedViewRow>(&row)) {
      plugins::draw_view(host, kit, slot, info, static_cast<std::uint8_t>(sized->kind), band, face.accent);
    } else {
      // Reached for whatever is not a view row. std::get throws on another alternative, so a new
      // row type needs its own branch above, and one in row_size().
      const auto& blocks = std::get<BlockRow>(row);
      const auto rects = block_rects(info, blocks, band);
      for (std::size_t b = 0; b < blocks.blocks.size(); ++b) {
        const auto& block = blocks.blocks[b];
        if (const auto* sec = std::get_if<Sec>(&block)) {
          section(host, kit, slot, info, *sec, rects[b], face.accent);
        } else if (const auto* view = std::get_if<ViewBlock>(&block)) {
          plugins::draw_view(host, kit, slot, info, static_cast<std::uint8_t>(view->kind), rects[b], face.accent);
        } else {
          const auto& stack = std::get<Stack>(block);
          const auto parts = stack_rects(info, stack, rects[b]);
          for (std::size_t s = 0; s < stack.secs.size(); ++s)
            section(host, kit, slot, info, stack.secs[s], parts[s], face.accent);
        }
      }
    }
    top += row_height + kGap;
  }
  // The controls moved the cursor about; the face's whole size decides what follows.
  ImGui::SetCursorScreenPos(origin);
  ImGui::Dummy(ImVec2(width, height));
}

}  // namespace davud_ui::panels::faces
