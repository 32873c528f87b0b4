/*
 * Draws the rows of a settings-style form with ImGui: cards, captions, buttons, sliders, switches,
 * counters and segmented choices. A typical control measures its row from the cursor, claims the
 * space, reads input, updates the caller's value, paints into the window's draw list and announces
 * itself by role and name. Values belong to the caller and are passed in on each draw; the one
 * thing kept here between frames is the switch knob's motion, in the Kit's memory. Everything must
 * run inside an open ImGui window, because position and width come from its cursor and content
 * region.
 */
#include "davud/ui/form/form.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "davud/kit/imgui/windows.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::form {

using widgets::Anchor;
using widgets::draw_text;
using widgets::Family;
using widgets::opaque;
using widgets::packed;
using widgets::themed;

namespace {

// Adding a half before the cast, which truncates, rounds to nearest: 10.6 becomes 11.1 and then
// 11. The clamp comes first because casting a float outside 0 to 255 to a byte is undefined; 300
// gives 255.
std::uint8_t rounded(float v) { return static_cast<std::uint8_t>(std::clamp(v + 0.5F, 0.0F, 255.0F)); }

// The palette is made of functions rather than constants, so themed() is asked again at each use.
Rgba window_fill() { return themed(opaque(216, 218, 222), opaque(26, 28, 33)); }
Rgba text() { return themed(opaque(24, 25, 28), opaque(228, 231, 238)); }
Rgba dim() { return themed(opaque(68, 70, 76), opaque(138, 144, 158)); }
Rgba highlight() { return themed(opaque(62, 116, 180), opaque(120, 126, 255)); }
Rgba value_text() { return themed(opaque(18, 108, 40), opaque(232, 236, 248)); }
Rgba selected_fill() { return themed(opaque(75, 158, 88), opaque(64, 52, 160)); }

Rgba maybe_faded(Rgba c, bool enabled) { return enabled ? c : faded(c); }

ImVec2 at(float x, float y) { return ImVec2(x, y); }

// Only reads the cursor and claims no space, so call it before submitting the item that fills the
// row. The width is at least 1 even when no room is left.
Rect full_row(float height) {
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const float w = std::max(ImGui::GetContentRegionAvail().x, 1.0F);
  return {p.x, p.y, p.x + w, p.y + height};
}

void hand_cursor(const Response& r) {
  if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
}

// State of one switch's knob between frames: t runs from 0 (off) to 1 (on), and time is the ImGui
// clock at the last update, from which the next step is computed.
struct SwitchMotion {
  float t = 0.0F;
  double time = 0.0;
};

}  // namespace

// Scales the colour channels and leaves alpha alone. A k above 1 brightens instead, with each
// channel stopping at 255.
Rgba darken(Rgba c, float k) {
  return {rounded(c.r * k), rounded(c.g * k), rounded(c.b * k), c.a};
}

// Blends linearly, so f = 0 keeps the colour and f = 1 gives white, with alpha unchanged. A
// channel of 26 at f = 0.05 becomes 24.7 + 12.75 = 37.45, stored as 37.
Rgba toward_white(Rgba c, float f) {
  return {rounded((1 - f) * c.r + 255 * f), rounded((1 - f) * c.g + 255 * f), rounded((1 - f) * c.b + 255 * f), c.a};
}

// Unlike darken, this scales alpha too, so a disabled control also lets its background through: a
// channel of 200 becomes 90 and an opaque alpha of 255 becomes 115.
Rgba faded(Rgba c) {
  return {rounded(c.r * 0.45F), rounded(c.g * 0.45F), rounded(c.b * 0.45F), rounded(c.a * 0.45F)};
}

Rgba face() { return toward_white(window_fill(), 0.05F); }

// The label column takes 42% of the row, held between 110 and 190: a 300 wide row gives 126, a 200
// wide one 110 rather than 84, and a 600 wide one 190 rather than 252.
float label_column_end(float row_left, float row_width) {
  return row_left + std::clamp(0.42F * row_width, 110.0F, 190.0F);
}

double slider_value(double min, double max, double fraction, int decimals) {
  const double raw = min + (max - min) * fraction;
  const double scale = std::pow(10.0, decimals);
  return std::round(raw * scale) / scale;
}

// The background must lie under the content, yet its height is known only once the content is laid
// out. So content is drawn into channel 1, the background into channel 0 afterwards, and the merge
// puts them in order. ImGui does not nest splits of one draw list, so content must not split this
// one again, which rules out a card directly inside a card.
void card(Kit& /*kit*/, const std::function<void()>& content) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  painter.ChannelsSplit(2);
  painter.ChannelsSetCurrent(1);
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  ImGui::SetCursorScreenPos(ImVec2(start.x + 12.0F, start.y + 6.0F));
  ImGui::BeginGroup();
  // 24 is the 12 point inset on both sides.
  ImGui::PushItemWidth(width - 24.0F);
  ImGui::PushClipRect(ImVec2(start.x, start.y), ImVec2(start.x + width, FLT_MAX), true);
  // The content sees the card's inner width as its available width.
  {
    const davud_kit::imgui::RightEdge edge(start.x + width - 12.0F);
    content();
  }
  ImGui::PopClipRect();
  ImGui::PopItemWidth();
  ImGui::EndGroup();
  // After EndGroup the last item is the whole group, so its lower edge is where the content ended;
  // 6 matches the inset at the top.
  const float bottom = ImGui::GetItemRectMax().y + 6.0F;
  painter.ChannelsSetCurrent(0);
  painter.AddRectFilled(start, ImVec2(start.x + width, bottom), packed(face()), 9.0F);
  painter.ChannelsMerge();
  // Rewinding and submitting one item of the card's full size makes the layout continue below the
  // background, not just below the content.
  ImGui::SetCursorScreenPos(start);
  ImGui::Dummy(ImVec2(width, bottom - start.y));
}

void caption(Kit& /*kit*/, std::string_view text) {
  // ImGui adds ItemSpacing.y after each item, so taking it off here makes the gap 8 in total: with
  // a spacing of 4 the item is 4 high. The gap of 1 below the text works the same way.
  ImGui::Dummy(ImVec2(0, 8.0F - ImGui::GetStyle().ItemSpacing.y));
  // Translated before measuring, since the space reserved must fit the text that is shown.
  const std::string_view shown = i18n::tr(text);
  const auto [w, h] = widgets::text_size(Family::Bold, 10.0F, shown);
  const ImVec2 p = ImGui::GetCursorScreenPos();
  draw_text(*ImGui::GetWindowDrawList(), Family::Bold, 10.0F, p.x, p.y, Anchor::LeftTop,
            themed(opaque(56, 58, 64), opaque(128, 134, 150)), shown);
  ImGui::Dummy(ImVec2(w, h));
  ImGui::Dummy(ImVec2(0, 1.0F - ImGui::GetStyle().ItemSpacing.y));
}

void rule(Kit& /*kit*/) {
  const Rect r = full_row(1.0F);
  ImGui::Dummy(ImVec2(r.width(), 1.0F));
  const float y = r.center_y();
  ImGui::GetWindowDrawList()->AddLine(ImVec2(r.left, y), ImVec2(r.right, y),
                                      packed(themed({55, 57, 60, 140}, {5, 6, 7, 140})), 1.0F);
}

// Translates both texts itself, so callers pass them untranslated. With a detail the two lines are
// centred 15 and 30 below the row's top; without one the label sits in the middle. Text reaching
// right_x is cut off there, which keeps it from running under the control.
void row_text(ImDrawList& painter, const Rect& row, std::string_view label, std::string_view detail, float right_x,
              bool enabled) {
  painter.PushClipRect(at(row.left, row.top), at(right_x, row.bottom), true);
  if (!detail.empty()) {
    draw_text(painter, Family::Bold, 12.0F, row.left, row.top + 15.0F, Anchor::LeftCenter,
              maybe_faded(text(), enabled), i18n::tr(label));
    draw_text(painter, Family::Proportional, 10.5F, row.left, row.top + 30.0F, Anchor::LeftCenter,
              maybe_faded(dim(), enabled), i18n::tr(detail));
  } else {
    draw_text(painter, Family::Bold, 12.0F, row.left, row.center_y(), Anchor::LeftCenter,
              maybe_faded(text(), enabled), i18n::tr(label));
  }
  painter.PopClipRect();
}

// Lays out add() at a fixed rectangle, then puts the cursor back, so the rectangle's position does
// not decide where later rows go. Only the width is passed on, as the item width; content taller
// than the rectangle is not clipped.
void place(Kit& /*kit*/, const Rect& rect, const std::function<void()>& add) {
  const ImVec2 saved = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(rect.left, rect.top));
  ImGui::BeginGroup();
  ImGui::PushItemWidth(rect.width());
  add();
  ImGui::PopItemWidth();
  ImGui::EndGroup();
  ImGui::SetCursorScreenPos(saved);
  // Gives ImGui an item after the cursor was moved by hand, which it expects before the window or
  // group ends.
  ImGui::Dummy(ImVec2(0, 0));
}

Response action(Kit& kit, std::string_view title, std::string_view detail, bool accent) {
  const Rect row = full_row(44.0F);
  // Built from the title before translation, so the id stays the same when the language changes.
  const widgets::Id id = widgets::region_id(std::string("form_action:") + std::string(title));
  Response r = widgets::allocate(kit, row.width(), 44.0F, id, widgets::Sense::clicks());
  const bool enabled = widgets::region_enabled();
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  Rgba fill = face();
  // Held is tested before hovered, because a pressed button is normally hovered as well. A
  // disabled one keeps the plain face.
  if (enabled && r.held) {
    fill = darken(face(), 0.88F);
  } else if (enabled && r.hovered) {
    fill = toward_white(face(), 0.07F);
  }
  painter.AddRectFilled(at(row.left, row.top), at(row.right, row.bottom), packed(fill), 9.0F);
  Rgba title_colour = text();
  if (accent) {
    painter.AddRectFilled(at(row.left, row.top + 10.0F), at(row.left + 3.0F, row.bottom - 10.0F),
                          packed(highlight()), 2.0F);
    title_colour = highlight();
  }
  draw_text(painter, Family::Bold, 12.5F, row.left + 14.0F, row.top + 15.0F, Anchor::LeftCenter,
            maybe_faded(title_colour, enabled), i18n::tr(title));
  // The detail stops 28 short of the right edge to leave room for the chevron, whose centre is 17
  // from that edge.
  painter.PushClipRect(at(row.left, row.top), at(row.right - 28.0F, row.bottom), true);
  draw_text(painter, Family::Proportional, 10.5F, row.left + 14.0F, row.top + 30.0F, Anchor::LeftCenter,
            maybe_faded(dim(), enabled), i18n::tr(detail));
  painter.PopClipRect();
  const float xc = row.right - 17.0F;
  const float yc = row.center_y();
  // Reuses the title's colour, so an accented button also gets an accented chevron under the
  // pointer.
  const Rgba chevron = enabled && r.hovered ? title_colour : dim();
  painter.AddLine(at(xc - 3, yc - 5), at(xc + 3, yc), packed(chevron), 1.5F);
  painter.AddLine(at(xc + 3, yc), at(xc - 3, yc + 5), packed(chevron), 1.5F);
  if (r.has_focus) painter.AddRect(at(row.left, row.top), at(row.right, row.bottom), packed(highlight()), 9.0F, 1.0F);
  widgets::announce(kit, id, davud_kit::ui::Role::Button, title, row);
  ImGui::Dummy(ImVec2(0, 4.0F - ImGui::GetStyle().ItemSpacing.y));
  hand_cursor(r);
  return r;
}

// The pointer, the arrow keys and the number box all edit the same value in turn, and the final
// clamp applies to all three. min must not exceed max, as std::clamp requires. The returned
// changed flag means that input was applied, not that the number differs: clicking where the knob
// already stands sets it too.
Response slider(Kit& kit, double& value, double min, double max, std::string_view label, std::string_view detail,
                std::string_view name, const Format& format) {
  const float h = row_height(detail);
  const Rect row = full_row(h);
  ImGui::Dummy(ImVec2(row.width(), h));
  const bool enabled = widgets::region_enabled();
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const float yc = row.center_y();
  const float xl = label_column_end(row.left, row.width());
  row_text(painter, row, label, detail, xl - 8.0F, enabled);
  // Counted from the right edge, the track ends at 90, the pointer area at 82 and the number box
  // begins at 74. The pointer area reaches 8 past the track at both ends, so the knob can still be
  // grabbed at its limits.
  const Rect track{xl + 8.0F, yc - 2.0F, row.right - 90.0F, yc + 2.0F};
  const widgets::Id id = davud_kit::ui::derive(widgets::region_id(), "form_slider", std::string(name));
  Response r = widgets::sense(kit, {xl, row.top, row.right - 82.0F, row.bottom}, id,
                                       widgets::Sense::clicks_and_drags());
  bool changed = false;
  if (r.dragged || r.clicked) {
    if (const auto p = davud_kit::ui::pointer()) {
      // A pointer halfway along a track from 200 to 300 gives 0.5; positions past the ends clamp
      // to 0 or 1. The floor of 1 keeps a narrow row, whose track width may be zero or negative,
      // from breaking the division.
      const double t = std::clamp((p->first - track.left) / std::max(track.width(), 1.0F), 0.0F, 1.0F);
      value = slider_value(min, max, t, format.decimals);
      changed = true;
    }
  }
  if (r.has_focus) {
    // Right or Up counts +1 and Left or Down -1, so opposite keys in one frame cancel out.
    const int step = ((ImGui::IsKeyPressed(ImGuiKey_RightArrow) || ImGui::IsKeyPressed(ImGuiKey_UpArrow)) ? 1 : 0) -
                     ((ImGui::IsKeyPressed(ImGuiKey_LeftArrow) || ImGui::IsKeyPressed(ImGuiKey_DownArrow)) ? 1 : 0);
    if (step != 0) {
      // One press moves a hundredth of the range, 0.02 for 0 to 2. Unlike a drag, the result is
      // not rounded to format.decimals.
      value = std::clamp(value + step * (max - min) / 100.0, min, max);
      changed = true;
    }
  }
  painter.AddRectFilled(at(track.left, track.top), at(track.right, track.bottom), packed(darken(face(), 0.68F)), 2.0F);
  // Avoids dividing by zero when min equals max; the knob then rests at the left end.
  const double span = std::max(max - min, std::numeric_limits<double>::epsilon());
  const float f = static_cast<float>(std::clamp((value - min) / span, 0.0, 1.0));
  const float knob_x = track.left + f * track.width();
  painter.AddRectFilled(at(track.left, track.top), at(knob_x, track.bottom), packed(maybe_faded(highlight(), enabled)),
                        2.0F);
  painter.AddCircleFilled(at(knob_x, yc + 1.0F), 7.5F, packed({0, 0, 0, 70}));
  const bool big = enabled && (r.hovered || r.dragged);
  painter.AddCircleFilled(at(knob_x, yc), big ? 8.0F : 7.0F,
                          packed(maybe_faded(big ? widgets::white : opaque(236, 236, 236), enabled)));
  if (r.has_focus) painter.AddCircle(at(knob_x, yc), 10.0F, packed(highlight()), 0, 1.0F);
  widgets::announce(kit, id, davud_kit::ui::Role::Slider, name, r.rect, fmt::format("{}", value));

  // The number box at the row's right end.
  const ImVec2 saved = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(row.right - 74.0F, yc - 11.0F));
  // "##number" is the same text for every slider, so the slider's own id is pushed to keep ImGui
  // from treating two boxes as one.
  ImGui::PushID(static_cast<int>(id));
  ImGui::SetNextItemWidth(74.0F);
  // Builds a printf format: one decimal with the unit dB gives "%.1f dB". The unit becomes part of
  // that format, so a percent sign in it has to arrive doubled.
  const std::string number_format =
      fmt::format("%.{}f{}", std::max(format.decimals, 0), format.unit.empty() ? "" : " " + format.unit);
  // DragScalar's speed is per pixel, so 400 pixels of dragging cross the whole range whatever its
  // size.
  const float speed = static_cast<float>((max - min) / 400.0);
  if (ImGui::DragScalar("##number", ImGuiDataType_Double, &value, speed, &min, &max, number_format.c_str())) {
    changed = true;
  }
  ImGui::PopID();
  ImGui::SetCursorScreenPos(saved);
  ImGui::Dummy(ImVec2(0, 0));
  // Catches numbers typed into the box and a value that was already out of range when passed in. A
  // correction of the latter alone does not set changed.
  value = std::clamp(value, min, max);
  r.changed = changed;
  return r;
}

// A click flips the value before anything is painted, so the knob starts moving and the new state
// is announced in the same frame.
Response switch_row(Kit& kit, bool& value, std::string_view label, std::string_view detail) {
  const float h = row_height(detail);
  const Rect row = full_row(h);
  const widgets::Id id = widgets::region_id(std::string("form_switch:") + std::string(label));
  Response r = widgets::allocate(kit, row.width(), h, id, widgets::Sense::clicks());
  if (r.clicked) {
    value = !value;
    r.changed = true;
  }
  const bool enabled = widgets::region_enabled();
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  row_text(painter, row, label, detail, row.right - 47.0F, enabled);
  const float yc = row.center_y();
  // The track is 36 wide, centred 19 from the right edge. Its left end is therefore at 37, which
  // leaves 10 between it and the label's cut-off at 47.
  const Rect track{row.right - 19.0F - 18.0F, yc - 10.0F, row.right - 19.0F + 18.0F, yc + 10.0F};
  // The knob glides to its side over 0.12 s.
  const widgets::Id motion_id = davud_kit::ui::derive(id, "on");
  const double now = ImGui::GetTime();
  // Without stored motion the knob starts at its goal, so a switch drawn for the first time does
  // not animate.
  SwitchMotion motion = kit.memory().get<SwitchMotion>(motion_id).value_or(SwitchMotion{value ? 1.0F : 0.0F, now});
  const float goal = value ? 1.0F : 0.0F;
  // The step follows elapsed time, not frames: 0.03 s moves t by 0.25. After a long gap the step
  // exceeds 1, and the min or max on the next line stops t exactly at the goal.
  const auto step = static_cast<float>((now - motion.time) / 0.12);
  motion.t = goal > motion.t ? std::min(goal, motion.t + step) : std::max(goal, motion.t - step);
  motion.time = now;
  kit.memory().insert(motion_id, motion);
  const float t = motion.t;
  const Rgba off = darken(face(), 0.68F);
  const Rgba on = highlight();
  auto lerp = [t](std::uint8_t a, std::uint8_t b) { return rounded((1 - t) * a + t * b); };
  const Rgba fill{lerp(off.r, on.r), lerp(off.g, on.g), lerp(off.b, on.b), lerp(off.a, on.a)};
  painter.AddRectFilled(at(track.left, track.top), at(track.right, track.bottom), packed(maybe_faded(fill, enabled)),
                        10.0F);
  // The knob's centre stays 10 inside each end, so it travels 16 across the 36 wide track.
  const float kx = (1 - t) * (track.left + 10.0F) + t * (track.right - 10.0F);
  painter.AddCircleFilled(at(kx, yc + 1.0F), 7.5F, packed({0, 0, 0, 60}));
  painter.AddCircleFilled(at(kx, yc), 7.5F,
                          packed(maybe_faded(enabled && r.hovered ? widgets::white : opaque(236, 236, 236), enabled)));
  if (r.has_focus) {
    painter.AddRect(at(track.left - 2.5F, track.top - 2.5F), at(track.right + 2.5F, track.bottom + 2.5F),
                    packed(highlight()), 12.0F, 1.0F);
  }
  widgets::announce(kit, id, davud_kit::ui::Role::CheckBox, label, row, {}, false, value);
  hand_cursor(r);
  return r;
}

// Returns whether the value differs from what was passed in, which includes the clamp: 12 with a
// range of 1 to 8 becomes 8 and returns true without a click. range.first must not exceed
// range.second.
bool counter(Kit& kit, std::uint32_t& value, std::pair<std::uint32_t, std::uint32_t> range, std::string_view label,
             std::string_view detail, std::string_view name) {
  const std::uint32_t before = value;
  const float h = row_height(detail);
  const Rect row = full_row(h);
  ImGui::Dummy(ImVec2(row.width(), h));
  const bool enabled = widgets::region_enabled();
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  row_text(painter, row, label, detail, row.right - 104.0F, enabled);
  const float yc = row.center_y();
  auto step_button = [&](float cx, std::string_view glyph, std::string_view prefix) {
    const Rect b{cx - 12.0F, yc - 11.0F, cx + 12.0F, yc + 11.0F};
    // The glyph is part of the id because both buttons share the same name; the spoken prefix
    // tells them apart in the same way.
    const widgets::Id id =
        davud_kit::ui::derive(widgets::region_id(), "form_counter", std::string(name), std::string(glyph));
    const Response r = widgets::sense(kit, b, id, widgets::Sense::clicks());
    Rgba fill = toward_white(face(), 0.07F);
    if (r.held) {
      fill = darken(face(), 0.8F);
    } else if (enabled && r.hovered) {
      fill = toward_white(face(), 0.14F);
    }
    painter.AddRectFilled(at(b.left, b.top), at(b.right, b.bottom), packed(fill), 6.0F);
    draw_text(painter, Family::Bold, 13.0F, b.center_x(), b.center_y(), Anchor::Center, maybe_faded(text(), enabled),
              glyph);
    widgets::announce(kit, id, davud_kit::ui::Role::Button, std::string(prefix) + std::string(name), b);
    return r.clicked;
  };
  // The value is unsigned, so 0 - 1 would wrap to the largest number and the clamp below would
  // then turn it into range.second. The test against the maximum prevents the opposite wrap.
  if (step_button(row.right - 86.0F, "\xE2\x88\x92", "Fewer: ") && value > 0) --value;
  if (step_button(row.right - 12.0F, "+", "More: ") && value < std::numeric_limits<std::uint32_t>::max()) ++value;
  value = std::clamp(value, range.first, range.second);
  // Centred at 49, midway between the button centres at 86 and 12, which leaves a gap of 3 on
  // either side.
  const Rect box{row.right - 49.0F - 22.0F, yc - 11.0F, row.right - 49.0F + 22.0F, yc + 11.0F};
  painter.AddRectFilled(at(box.left, box.top), at(box.right, box.bottom), packed(darken(face(), 0.7F)), 6.0F);
  const std::string number = std::to_string(value);
  draw_text(painter, Family::Monospace, 12.5F, box.center_x(), box.center_y(), Anchor::Center,
            maybe_faded(value_text(), enabled), number);
  const widgets::Id box_id = davud_kit::ui::derive(widgets::region_id(), "form_counter", std::string(name));
  widgets::announce(kit, box_id, davud_kit::ui::Role::Label, std::string(name) + ": " + number, box);
  return value != before;
}

// Returns the index of a newly clicked segment, or nothing when there was no click or it hit the
// selected one. The selection is not stored here: the caller must pass the new index on the next
// draw for the highlight to move. An empty selected highlights nothing.
std::optional<std::size_t> choice_index(Kit& kit, std::optional<std::size_t> selected,
                                        std::span<const std::string_view> labels) {
  std::vector<float> widths;
  // 4 is the strip's border of 2 at both ends, and each label adds 11 of padding per side. Texts
  // 30 and 40 wide give 52 + 62 + 4 = 118.
  float total = 4.0F;
  for (std::string_view label : labels) {
    widths.push_back(widgets::text_size(Family::Bold, 11.5F, i18n::tr(label)).first + 22.0F);
    total += widths.back();
  }
  const ImVec2 p = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(total, 26.0F));
  const bool enabled = widgets::region_enabled();
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  painter.AddRectFilled(p, at(p.x + total, p.y + 26.0F), packed({0, 0, 0, 60}), 8.0F);
  std::optional<std::size_t> picked;
  float x = p.x + 2.0F;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const Rect seg{x, p.y + 2.0F, x + widths[i], p.y + 24.0F};
    // The strip's position goes into the id, so two strips offering the same labels in one region
    // stay separate.
    const widgets::Id id = davud_kit::ui::derive(widgets::region_id(), "form_choice", std::string(labels[i]),
                                                 static_cast<int>(p.x), static_cast<int>(p.y));
    const Response r = widgets::sense(kit, seg, id, widgets::Sense::clicks());
    const bool is_selected = selected == i;
    Rgba label_colour = text();
    if (is_selected) {
      painter.AddRectFilled(at(seg.left, seg.top), at(seg.right, seg.bottom),
                            packed(maybe_faded(selected_fill(), enabled)), 7.0F);
      label_colour = widgets::white;
    } else if (enabled && r.hovered) {
      painter.AddRectFilled(at(seg.left, seg.top), at(seg.right, seg.bottom), packed({16, 16, 16, 16}), 7.0F);
    }
    draw_text(painter, Family::Bold, 11.5F, seg.center_x(), seg.center_y(), Anchor::Center,
              maybe_faded(label_colour, enabled), i18n::tr(labels[i]));
    widgets::announce(kit, id, davud_kit::ui::Role::Button, labels[i], seg, {}, is_selected);
    if (r.clicked && !is_selected) picked = i;
    x += widths[i];
  }
  return picked;
}

}  // namespace davud_ui::form
