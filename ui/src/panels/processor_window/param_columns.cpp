/*
 * Lays out a plugin's parameters as columns of knobs, switches and choice boxes, and passes
 * changed values to set_param. param_columns groups the parameters, plugin_window_size sizes the
 * window from the same grouping, and param_column paints one group. Within a cell the value comes
 * from shown_value, the control may replace it, a difference is written, and writing_mark is
 * painted last. Values stay in the parameter's own units; only the knob helpers work with a
 * position from 0 to 1.
 */
#include "davud/ui/panels/processor_window/param_columns.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "davud/kit/ui/ids.h"
#include "davud/ui/outside_menu/anchor.h"
#include "davud/ui/outside_menu/outside_menu.h"
#include "davud/ui/panels/processor_window/param_writes.h"
#include "davud/ui/panels/sampler_window.h"
#include "davud/ui/plugins/frame_passes.h"
#include "davud/ui/widgets/knobs.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::panels::plugins {

namespace {

// Smallest absolute difference that param_column treats as a changed value.
constexpr float kEpsilon = 1.1920929e-7F;
// plugin_window_size repeats this height as a literal 92 and allows 90 pixels per column, 6 more
// than kColumnWidth. A change here has to be carried over there.
constexpr float kRowHeight = 92.0F;
constexpr float kColumnWidth = 84.0F;

// Without a space, find returns npos and substr then yields the whole name.
std::string first_word(const std::string& name) { return name.substr(0, name.find(' ')); }

widgets::Rgba ink() { return widgets::themed({0x18, 0x19, 0x1C, 255}, {0xE4, 0xE7, 0xEE, 255}); }
widgets::Rgba dim_ink() { return widgets::themed({0x44, 0x46, 0x4C, 255}, {0x8A, 0x90, 0x9E, 255}); }
widgets::Rgba accent() { return widgets::themed({0x3E, 0x74, 0xB4, 255}, {0x78, 0x7E, 0xFF, 255}); }

// Changes ASCII letters only, so the bytes of multi-byte UTF-8 characters pass through untouched.
std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\n\r");
  // Blank text has no first character to keep; without this exit the substr below would start at
  // npos and throw.
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\n\r");
  return std::string(text.substr(first, last - first + 1));
}

ImVec2 column_at(float x, float y) { return ImVec2(x, y); }

}  // namespace

// Neighbours that share a first word become a titled column of any length; the rest fill untitled
// columns of up to three. "Attack", "Band Freq", "Band Gain", "Mix" give an untitled column with
// Attack, a column "Band" with two entries, and another untitled one with Mix. Order is kept, so
// equal first words that are not adjacent stay apart. The result points into params, which has to
// outlive it.
std::vector<ParamColumn> param_columns(std::span<const davud_dsp::ParamInfo> params) {
  std::vector<ParamColumn> columns;
  for (std::size_t i = 0; i < params.size();) {
    const std::string word = first_word(params[i].name);
    std::size_t run = 1;
    while (i + run < params.size() && first_word(params[i + run].name) == word) ++run;
    if (run >= 2) {
      ParamColumn column{word, {}};
      for (std::size_t k = 0; k < run; ++k) column.params.push_back(&params[i + k]);
      columns.push_back(std::move(column));
      i += run;
      continue;
    }
    // Only the last column is open for more, and only if it is untitled and holds fewer than
    // three; a titled column in between therefore starts a new untitled one.
    if (!columns.empty() && !columns.back().title && columns.back().params.size() <= 2) {
      columns.back().params.push_back(&params[i]);
    } else {
      columns.push_back({std::nullopt, {&params[i]}});
    }
    ++i;
  }
  return columns;
}

std::pair<float, float> plugin_window_size(std::span<const davud_dsp::ParamInfo> params) {
  const auto columns = param_columns(params);
  std::size_t tallest = 0;
  for (const auto& c : columns) tallest = std::max(tallest, c.params.size());
  // Up to three rows give 3 * 92 + 122 = 398, the same as the height without parameters. Five rows
  // give 582, and nine would give 950 but stop at 900.
  const float height =
      columns.empty() ? 398.0F : std::min(static_cast<float>(tallest >= 4 ? tallest : 3) * 92.0F + 122.0F, 900.0F);
  // Four columns would need 364 and are raised to 440, five give 454, and twelve would need 1084
  // and are held at 1040.
  const float width = std::clamp(static_cast<float>(columns.size()) * 90.0F + 4.0F, 440.0F, 1040.0F);
  return {width, height};
}

// Drops the part of the name that the column title already shows: under "Band", "Band Freq"
// becomes "Freq" and a parameter named just "Band" becomes "On".
std::string cell_label(const std::optional<std::string>& title, const std::string& name) {
  if (!title) return name;
  if (name == *title) return "On";
  if (name.starts_with(*title)) return trimmed(std::string_view(name).substr(title->size()));
  return name;
}

// Moving up gives a negative dy and raises the position. Ten pixels up from 0.5 lead to 0.56, or
// to 0.512 in fine mode; the full travel takes about 167 or 833 pixels.
float knob_dragged(float position, float dy, bool fine) {
  return std::clamp(position - dy * (fine ? 0.0012F : 0.006F), 0.0F, 1.0F);
}

// Inverts the taper: a logarithmic range of 20 to 20000 gives about 632 at 0.5, where a linear one
// gives 10010. The logarithmic form needs a positive minimum, since it divides by it, and
// otherwise falls back to linear. NaN becomes the default value before the final clamp.
float knob_value(const davud_dsp::ParamInfo& param, float position) {
  float value = param.taper == davud_dsp::Taper::Log && param.min > 0.0F
                    ? param.min * std::pow(param.max / param.min, position)
                    : param.min + (param.max - param.min) * position;
  if (std::isnan(value)) value = param.default_value;
  return param.clamp(value);
}

// Radians over a sweep of 270 degrees: position 0 gives 135 degrees, 0.5 gives 270 and 1 gives
// 405.
float knob_pointer_angle(float position) { return 2.3561945F + 4.712389F * position; }

// Gives an angle only for linear ranges with zero strictly inside, using the same sweep as
// knob_pointer_angle. For -24 to 6 zero lies at position 0.8; for 0 to 10 there is no angle.
std::optional<float> knob_zero_angle(const davud_dsp::ParamInfo& param) {
  if (param.taper != davud_dsp::Taper::Linear || !(param.min < 0.0F && 0.0F < param.max)) return std::nullopt;
  return 2.3561945F + 4.712389F * std::clamp((0.0F - param.min) / (param.max - param.min), 0.0F, 1.0F);
}

std::string choice_text(const davud_dsp::ParamInfo& param, float value) {
  const float rounded = std::isnan(value) ? 0.0F : std::max(std::round(value), 0.0F);
  // Compared as float before the cast, because converting a float too large for size_t is
  // undefined. An empty list also ends here, as 0 >= 0.
  if (rounded >= static_cast<float>(param.choices.size())) return "?";
  return param.choices[static_cast<std::size_t>(rounded)];
}

// Starts from the default, prefers the value stored in the insert, and lets the touch pass decide
// what is finally shown. A missing insert is fine here, unlike in lookup_of.
float shown_value(const Host& host, const PluginSlotRef& slot, const davud_dsp::ParamInfo& param) {
  float stored = param.default_value;
  if (slot.insert != nullptr) {
    if (const auto found = slot.insert->params.find(param.id); found != slot.insert->params.end()) stored = found->second;
  }
  return host.passes.touch.shown_plugin_param(host.core.engine, slot.track, slot.automation_slot(), param.id, stored);
}

// Instruments are formatted by the sampler window. For other slots an open editor's own text wins,
// and the parameter's format is the fallback.
std::string value_text(const Host& host, const PluginSlotRef& slot, const davud_dsp::ParamInfo& param, float value) {
  if (slot.instrument) {
    return sampler_window::format_param(slot.insert != nullptr ? slot.insert->plugin : "", param, value);
  }
  if (host.passes.editors != nullptr) {
    if (auto own = host.passes.editors->editor_value_text(slot.track, slot.slot, param.id, value)) return *own;
  }
  return param.format(value);
}

void writing_mark(const Host& host, ImDrawList& painter, const PluginSlotRef& slot, const davud_dsp::ParamInfo& param,
                  const MarkShape& shape) {
  if (!host.passes.touch.hand_writes_plugin_param(host.core.engine, slot.track, slot.automation_slot(), param.id))
    return;
  const auto fill = widgets::packed(widgets::Rgba{54, 10, 9, 58});
  const auto line = widgets::packed(widgets::Rgba{89, 17, 15, 96});
  if (const auto* circle = std::get_if<MarkCircle>(&shape)) {
    painter.AddCircleFilled(column_at(circle->cx, circle->cy), circle->radius + 1.0F, fill);
    painter.AddCircle(column_at(circle->cx, circle->cy), circle->radius + 1.0F, line, 0, 1.0F);
    return;
  }
  const auto& r = std::get<widgets::Rect>(shape);
  // Half the height asks for fully rounded ends, so the mark follows the shape of a switch.
  const auto radius = static_cast<float>(widgets::corner(r.height() / 2.0F));
  painter.AddRectFilled(column_at(r.left, r.top), column_at(r.right, r.bottom), fill, radius);
  painter.AddRect(column_at(r.left, r.top), column_at(r.right, r.bottom), line, radius, 1.0F);
}

widgets::Response choice_list(widgets::Kit& kit, const widgets::Rect& rect, widgets::Id id, std::string_view name,
                              const std::vector<std::string>& choices, std::size_t& index) {
  ImGui::SetCursorScreenPos(column_at(rect.left, rect.top));
  // Each box uses the label "##choice", so the pushed id is what tells them apart for ImGui. It
  // has to be popped on the way out.
  ImGui::PushID(static_cast<int>(id));
  const std::string shown = index < choices.size() ? choices[index] : "?";
  // The list opens as an outside menu beside the box, past the panel's edges.
  widgets::Response response = outside_menu::choice_box(kit, "##choice", name, shown, rect.width());
  const auto picked = outside_menu::field_as_written(kit, response, choices, index);
  // index is changed in place only after a pick; an index past the end stays as it is and shows
  // "?".
  if (picked.picked) index = *picked.index;
  ImGui::PopID();
  return response;
}

void param_column(const Host& host, widgets::Kit& kit, const PluginSlotRef& slot,
                  const std::optional<std::string>& title, std::span<const davud_dsp::ParamInfo* const> params) {
  // The insert lives in this snapshot; the writes below replace the session, not this frame's view of it.
  const davud_engine::Snapshot frame_session = host.core.engine.snapshot();
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  // Short columns still take the height of three rows, 3 * 92 + 26 = 302 pixels, so neighbours
  // with fewer cells line up.
  const float height = static_cast<float>(std::max<std::size_t>(params.size(), 3)) * kRowHeight + 26.0F;
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const widgets::Rect box{origin.x, origin.y, origin.x + kColumnWidth, origin.y + height};
  painter.AddRectFilled(column_at(box.left, box.top), column_at(box.right, box.bottom),
                        widgets::packed(widgets::Rgba{8, 8, 8, 8}), 10.0F);
  painter.AddRect(column_at(box.left, box.top), column_at(box.right, box.bottom),
                  widgets::packed(widgets::Rgba{10, 10, 10, 10}), 10.0F,
                  1.0F);
  const float cx = box.center_x();
  if (title) {
    widgets::draw_text(painter, widgets::Family::Bold, 10.0F, cx, box.top + 14.0F, widgets::Anchor::Center, accent(),
                       upper(*title));
  }
  for (std::size_t k = 0; k < params.size(); ++k) {
    const auto& param = *params[k];
    const float y = box.top + 26.0F + kRowHeight * static_cast<float>(k);
    const float cy = y + 45.0F;
    widgets::draw_text(painter, widgets::Family::Proportional, 10.5F, cx, y + 9.0F, widgets::Anchor::Center, dim_ink(),
                       cell_label(title, param.name));
    const float v = shown_value(host, slot, param);
    // Built from region, track, slot and parameter rather than the row number, so a control keeps
    // its identity from frame to frame, which a drag depends on.
    const auto id = davud_kit::ui::derive(widgets::region_id(), "pc", slot.track.value, slot.slot, param.id);
    float next = v;
    MarkShape mark = MarkCircle{cx, cy, 23.0F};
    bool text = true;
    if (!param.choices.empty()) {
      const widgets::Rect r{cx - 37.0F, cy - 10.0F, cx + 37.0F, cy + 10.0F};
      const float rounded = std::isnan(v) ? 0.0F : std::max(std::round(v), 0.0F);
      // The cap keeps the cast to size_t within range for huge or infinite values; such an index
      // is past the list and is shown as "?".
      std::size_t index = static_cast<std::size_t>(std::min(rounded, 1.0e6F));
      (void)choice_list(kit, r, id, param.name, param.choices, index);
      next = static_cast<float>(index);
      mark = r;
      text = false;
    } else if (param.unit == davud_dsp::Unit::Toggle) {
      const widgets::Rect r{cx - 19.0F, cy - 11.0F, cx + 19.0F, cy + 11.0F};
      const auto response = widgets::sense(kit, r, id, widgets::Sense::clicks());
      const bool on = v >= 0.5F;
      widgets::announce(kit, id, davud_kit::ui::Role::CheckBox, param.name, r, on ? "On" : "Off", false, on);
      const auto fill = on ? accent() : response.hovered ? widgets::Rgba{44, 44, 44, 44} : widgets::Rgba{32, 32, 32, 32};
      painter.AddRectFilled(column_at(r.left, r.top), column_at(r.right, r.bottom), widgets::packed(fill), 11.0F);
      painter.AddCircleFilled(column_at(cx + (on ? 8.0F : -8.0F), cy), 8.5F,
                              widgets::packed(widgets::opaque(0xF4, 0xF4, 0xF8)));
      if (response.clicked) next = on ? 0.0F : 1.0F;
      mark = r;
    } else {
      const widgets::Rect r{cx - 24.0F, cy - 24.0F, cx + 24.0F, cy + 24.0F};
      const auto response = widgets::sense(kit, r, id, widgets::Sense::clicks_and_drags());
      float p = param.to_normalized(v);
      // Tested before the drag, so a reset wins if both are reported in one frame.
      if (response.double_clicked) {
        next = param.default_value;
      } else if (response.dragged) {
        const float dy = ImGui::GetIO().MouseDelta.y;
        // Without movement the value is left alone; a trip through the position and back could
        // alter its last digits and cause a write.
        if (dy != 0.0F) {
          p = knob_dragged(p, dy, ImGui::GetIO().KeyShift);
          next = knob_value(param, p);
        }
      }
      // The pointer and the text below use next, so they follow the hand in the same frame as the
      // write.
      widgets::knob_flat(painter, {cx, cy}, 23.0F, knob_pointer_angle(param.to_normalized(next)), knob_zero_angle(param),
                         accent());
      widgets::tooltip(response, param.name + ": drag up or down (Shift: fine) · double-click resets");
      widgets::announce(kit, id, davud_kit::ui::Role::Slider, param.name, r, value_text(host, slot, param, v));
    }
    if (text) {
      widgets::draw_text(painter, widgets::Family::Monospace, 10.5F, cx, y + 81.0F, widgets::Anchor::Center, ink(),
                         value_text(host, slot, param, next));
    }
    // A comparison with NaN is false, so nothing is written when either value is NaN.
    if (std::abs(next - v) > kEpsilon) set_param(host, slot, param, next);
    writing_mark(host, painter, slot, param, mark);
  }
  // The controls may have moved the cursor. Going back and placing a dummy of the full column size
  // makes ImGui lay out what follows around the whole column.
  ImGui::SetCursorScreenPos(origin);
  ImGui::Dummy(ImVec2(kColumnWidth, height));
}

}  // namespace davud_ui::panels::plugins
