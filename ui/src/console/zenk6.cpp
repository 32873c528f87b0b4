/*
 * Paints and runs the controls of a channel strip: equalizer, dynamics and output sections made of
 * knobs, lamp keys and step selectors. Each section looks its track up in the session first and
 * paints nothing if it is absent. Parameter values are read from the host on each frame, not kept
 * here. Clicks on keys and selectors go back through one function that sends a command and reports
 * the touch, while knob movement is handled by console::knob_travel. Pictures come from the kit,
 * with plain shapes or a flat fill as fallback.
 */
#include "davud/ui/console/zenk6.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "davud/model/console.h"
#include "davud/model/session.h"
#include "davud/ui/console/art.h"
#include "davud/ui/console/controls.h"
#include "davud/ui/console/hardware.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/plugins/frame_passes.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::zenk6 {

namespace {

namespace ui = davud_kit::ui;
using Json = nlohmann::ordered_json;
using widgets::Rgba;
constexpr float kPi = std::numbers::pi_v<float>;
constexpr Rgba kDimText{128, 128, 125, 140};

ImU32 packed(Rgba c) { return widgets::packed(c); }

// A parameter without a value reads as 0, so a switch looks off and a selector shows its first
// step.
float shown(const console::Host& host, davud_model::TrackId track, std::string_view param) {
  return console::shown_param(host, track, param).value_or(0.0F);
}
bool shown_on(const console::Host& host, davud_model::TrackId track, std::string_view param) {
  return shown(host, track, param) >= 0.5F;
}

void text(std::string_view words, float x, float y, float size, Rgba colour) {
  widgets::draw_text(*ImGui::GetWindowDrawList(), widgets::Family::Bold, size, x, y, widgets::Anchor::Center, colour,
                     words);
}

// A picture over a rectangle, untinted unless told.
void picture_at(ImDrawList& painter, ImTextureData* texture, const widgets::Rect& r, Rgba tint) {
  widgets::Mesh mesh;
  mesh.vertices = {{r.left, r.top, 0, 0, tint},
                   {r.right, r.top, 1, 0, tint},
                   {r.right, r.bottom, 1, 1, tint},
                   {r.left, r.bottom, 0, 1, tint}};
  mesh.indices = {0, 1, 2, 0, 2, 3};
  widgets::add_mesh(painter, mesh, texture);
}

// The automation-writing ring around a knob.
void writing_ring(const console::Host& host, davud_model::TrackId track, std::string_view param, float x, float y,
                  float r) {
  // Meant to be called after the knob is painted: the translucent disc tints what already lies
  // beneath it.
  if (!host.passes.touch.hand_writes_plugin_param(host.engine, track, console::kChannelSlot, param)) return;
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  painter.AddCircleFilled(ImVec2(x, y), r, IM_COL32(54, 10, 9, 58));
  painter.AddCircle(ImVec2(x, y), r, IM_COL32(89, 17, 15, 96), 0, 1.0F);
}

// A key that flips its switch parameter.
void switch_key(const console::Host& host, widgets::Kit& kit, davud_model::TrackId track, const widgets::Rect& rect,
                std::string_view param, std::string_view label, Rgba lamp, std::string_view tooltip) {
  const bool lit = shown_on(host, track, param);
  const auto id = ui::derive(widgets::region_id(), "zenk6-key", track.value, std::string(param));
  if (key(kit, rect, id, label, lit, lamp, tooltip).clicked) set_switch(host, track, param, lit ? 0.0F : 1.0F);
}

// A step selector of a choice parameter: a click the next step, a
// right-click the one before.
void stepper(const console::Host& host, widgets::Kit& kit, davud_model::TrackId track, const widgets::Rect& rect,
             std::string_view param, bool eq_in) {
  const auto* row = davud_model::console::Channel::info(param);
  // An unknown parameter gets no box, no click area and no announcement, since its label, texts
  // and range come from this row.
  if (row == nullptr) return;
  const auto id = ui::derive(widgets::region_id(), "zenk6-step", track.value, std::string(param));
  const auto response = widgets::sense(kit, rect, id, ui::Sense::clicks());
  const int step = step_of(shown(host, track, param));
  const std::string words = row->text(static_cast<float>(step));
  const std::string name = std::string(i18n::tr(row->label)) + ": " + words;
  widgets::tooltip(response, name);
  widgets::announce(kit, id, ui::Role::Button, name, rect);

  ImDrawList& painter = *ImGui::GetWindowDrawList();
  painter.AddRectFilled(ImVec2(rect.left, rect.top), ImVec2(rect.right, rect.bottom), IM_COL32(8, 8, 9, 255), 3.0F);
  painter.AddRect(ImVec2(rect.left + 0.5F, rect.top + 0.5F), ImVec2(rect.right - 0.5F, rect.bottom - 0.5F),
                  response.hovered ? IM_COL32(120, 120, 120, 255) : IM_COL32(78, 78, 78, 255), 3.0F, 1.0F);
  painter.AddLine(ImVec2(rect.left + 2.0F, rect.bottom - 1.0F), ImVec2(rect.right - 2.0F, rect.bottom - 1.0F),
                  IM_COL32(14, 14, 14, 14), 1.0F);
  // eq_in only dims the words; the selector goes on taking clicks while the equalizer is out.
  text(words, rect.center_x(), rect.center_y(), 7.5F, eq_in ? kAmberLamp : Rgba{144, 102, 36, 153});

  // Steps are whole numbers from 0 to this one, and both directions wrap. With last = 3, a click
  // on step 3 gives 0 and a right-click on step 0 gives 3.
  const int last = static_cast<int>(std::lround(row->max));
  if (response.clicked) set_switch(host, track, param, static_cast<float>(next_step(step, last, true)));
  if (response.secondary_clicked) set_switch(host, track, param, static_cast<float>(next_step(step, last, false)));
}

// One equalizer column: gain names the knob's parameter, freq the step selector's and key the lamp
// key's. The table's order is the order from left to right.
struct Band {
  std::string_view label, gain, freq, key, key_label, tooltip;
};
constexpr std::array<Band, 3> kBands{{
    {"LF", "lf", "lf_freq", "lf_peak", "PEAK", "LF as a bell instead of a shelf"},
    {"MID", "mf", "mf_freq", "mf_q", "HI Q", "MID narrow instead of broad"},
    {"HF", "hf", "hf_freq", "hf_peak", "PEAK", "HF as a bell instead of a shelf"},
}};

// column (0 to 2) and row (0 to 1) are places in the grid that dynamics() lays out; radius is in
// points.
struct DynKnob {
  std::string_view param, label;
  int column, row;
  float radius;
};
constexpr std::array<DynKnob, 6> kDynKnobs{{
    {"threshold", "THRESHOLD", 0, 0, 16.0F},
    {"dyn_ratio", "RATIO", 1, 0, 13.5F},
    {"dyn_gain", "GAIN", 2, 0, 13.5F},
    {"dyn_attack", "ATTACK", 0, 1, 12.5F},
    {"dyn_release", "RELEASE", 1, 1, 12.5F},
    {"dyn_blend", "BLEND", 2, 1, 12.5F},
}};

struct DynKey {
  std::string_view param, label;
  Rgba lamp;
  std::string_view tooltip;
};
constexpr std::array<DynKey, 4> kDynKeys{{
    {"dyn_in", "COMP IN", kGreenLamp, "Dynamics in"},
    {"feedback", "FB", kAmberLamp, "Feedback: the detector listens after the gain cell"},
    {"fast", "FAST", kAmberLamp, "Fast: a peak detector on top of the averaging one"},
    {"link", "LINK", kAmberLamp, "Link: every channel is reduced alike"},
}};

}  // namespace

// ---- plain arithmetic ----

std::string spaced_title(std::string_view title) {
  std::string out;
  out.reserve(2 * title.size());
  for (const char c : title) {
    out.push_back(c);
    out.push_back(' ');
  }
  while (!out.empty() && std::isspace(static_cast<unsigned char>(out.back())) != 0) out.pop_back();
  return out;
}

int step_of(float shown) {
  if (std::isnan(shown)) return 0;
  const float rounded = std::round(shown);
  // The int limit is not a float: the nearest one is 2147483648, the first value that no longer
  // fits, hence >=. Values beyond either end saturate, because casting them would be undefined.
  // NaN has already become 0.
  if (rounded >= 2147483647.0F) return std::numeric_limits<int>::max();
  if (rounded <= -2147483648.0F) return std::numeric_limits<int>::min();
  return static_cast<int>(rounded);
}

// Going back adds count - 1, which is one step back modulo count. With last = 3, step 0 back gives
// 3 % 4 = 3 and a stray step 9 forward gives 10 % 4 = 2. The second modulo lifts negative
// remainders: -7 forward is -6, remainder -2, result 2. A negative last leaves one step, 0. The
// wide type keeps the sum from overflowing.
int next_step(int step, int last, bool forward) {
  const long long count = static_cast<long long>(std::max(last, 0)) + 1;
  const long long moved = static_cast<long long>(step) + (forward ? 1 : count - 1);
  // A step outside the range (an odd stored value) wraps like any other.
  return static_cast<int>(((moved % count) + count) % count);
}

// Negative values count as off, but there is no upper limit here: output() shows a value above 2
// with the off lamp.
int sheen_of(float shown) { return std::max(step_of(shown), 0); }

// ---- painting and controls ----

std::shared_ptr<widgets::PictureTexture> picture(widgets::Kit& kit, std::string_view name,
                                                 std::span<const unsigned char> bytes) {
  return widgets::picture_texture(kit, davud_kit::ui::derive(0, "zenk6_picture", std::string(name)), bytes);
}

void panel(widgets::Kit& kit, ImDrawList& painter, const widgets::Rect& rect) {
  // Painted first, so the panel still has its colour when the picture is missing.
  painter.AddRectFilled(ImVec2(rect.left, rect.top), ImVec2(rect.right, rect.bottom), packed(kPanel));
  if (const auto texture = picture(kit, "zenk6-panel", console::art::zenk6("zenk6-panel"))) {
    // Two picture pixels a point: one tile per 256 x 256 points, from the top left.
    console::repeating_picture(painter, widgets::texture_of(*texture), rect, {0.0F, 0.0F},
                               {rect.width() / 256.0F, rect.height() / 256.0F}, widgets::white);
  }
  painter.AddLine(ImVec2(rect.left + 0.5F, rect.top), ImVec2(rect.left + 0.5F, rect.bottom), IM_COL32(14, 14, 14, 14),
                  1.0F);
}

// Paints a frame whose top line is broken by the title. The frame comes first, then a patch in the
// panel colour, then the letters, so the section must lie on that colour to look right. The title
// rises half its height above rect. Returns the patch grown by 3 points above and below.
widgets::Rect section(ImDrawList& painter, const widgets::Rect& rect, std::string_view title) {
  painter.AddRect(ImVec2(rect.left + 0.5F, rect.top + 0.5F), ImVec2(rect.right - 0.5F, rect.bottom - 0.5F),
                  IM_COL32(92, 92, 90, 255), 5.0F, 1.0F);
  const std::string spaced = spaced_title(title);
  const auto [tw, th] = widgets::text_size(widgets::Family::Bold, 8.5F, spaced);
  const float left = rect.left + 12.0F;
  const float top = rect.top - 0.5F * th + 0.5F;
  painter.AddRectFilled(ImVec2(left - 5.0F, top), ImVec2(left + tw + 5.0F, top + th), packed(kPanel));
  if (!spaced.empty()) {
    widgets::draw_text(painter, widgets::Family::Bold, 8.5F, left, top, widgets::Anchor::LeftTop, kLabel, spaced);
  }
  return {left - 5.0F, top - 3.0F, left + tw + 5.0F, top + th + 3.0F};
}

// Paints and senses the key but changes no value: the caller acts on the returned response. While
// held, the picture, lamp and label drop 0.6 points, but sensing and announcing use the unmoved
// rect, so the click area stays put.
widgets::Response key(widgets::Kit& kit, const widgets::Rect& rect, widgets::Id id, std::string_view label, bool lit,
                      widgets::Rgba lamp, std::string_view tooltip) {
  const auto response = widgets::sense(kit, rect, id, ui::Sense::clicks());
  const std::string tip(i18n::tr(tooltip));
  widgets::tooltip(response, tip);
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const float drop = response.held ? 0.6F : 0.0F;
  const widgets::Rect moved{rect.left, rect.top + drop, rect.right, rect.bottom + drop};
  const float w = moved.width();
  const float h = moved.height();
  const float cx = moved.center_x();
  if (const auto texture = picture(kit, "zenk6-key", console::art::zenk6("zenk6-key"))) {
    // The key's body fills only part of its picture, so the picture is drawn larger to make the
    // body match the rect: a key 46 wide gets a picture about 52.5 wide.
    const float pw = w / 0.877F;
    const float ph = h / 0.854F;
    picture_at(painter, widgets::texture_of(*texture),
               {cx - pw / 2.0F, moved.center_y() - ph / 2.0F, cx + pw / 2.0F, moved.center_y() + ph / 2.0F},
               response.held ? Rgba{200, 200, 200, 255} : widgets::white);
  } else {
    widgets::rounded_vgradient(painter, moved, 3.0F, {44, 45, 48, 255}, {14, 14, 16, 255});
    painter.AddRect(ImVec2(moved.left + 0.5F, moved.top + 0.5F), ImVec2(moved.right - 0.5F, moved.bottom - 0.5F),
                    IM_COL32(150, 150, 150, 255), 3.0F, 1.0F);
  }
  const float bar_y = moved.top + 0.3F * h;
  const ImVec2 a(cx - 0.17F * w, bar_y - 1.2F);
  const ImVec2 b(cx + 0.17F * w, bar_y + 1.2F);
  if (lit) {
    painter.AddRectFilled(ImVec2(a.x - 3.0F, a.y - 2.5F), ImVec2(b.x + 3.0F, b.y + 2.5F),
                          packed(widgets::times(lamp, 0.22F)), 3.0F);
    painter.AddRectFilled(a, b, packed(lamp), 1.0F);
  } else {
    painter.AddRectFilled(a, b, IM_COL32(52, 52, 54, 255), 1.0F);
  }
  text(label, cx, moved.top + 0.66F * h, 6.5F, lit ? kLabel : Rgba{162, 162, 160, 179});
  widgets::announce(kit, id, ui::Role::Button, tip, rect, {}, lit);
  return response;
}

// Used for selectors and the sheen lamp as well as for on/off keys. It first runs the command for
// this one track, ignoring the result, then reports the touch with the same value. JSON has no NaN
// or infinity, so such a value is sent as null.
void set_switch(const console::Host& host, davud_model::TrackId track, std::string_view param, float value) {
  (void)host.run("mix.channel", Json{{"tracks", Json::array({track.value})},
                                     {"param", std::string(param)},
                                     {"value", std::isfinite(value) ? Json(value) : Json(nullptr)}});
  host.passes.touch.touch_plugin_param(host.engine, track, console::kChannelSlot, param, value);
}

void draw_knob(widgets::Kit& kit, ImDrawList& painter, float x, float y, float r, float position, bool enabled) {
  for (int i = 0; i <= 10; ++i) {
    // Eleven dots 27 degrees apart, from -135 to +135 with 0 straight up; the ends and the middle
    // are larger.
    const float theta = (-135.0F + 27.0F * static_cast<float>(i)) * kPi / 180.0F;
    const bool major = i == 0 || i == 5 || i == 10;
    const Rgba dot = widgets::times(kLabel, major ? 0.95F : 0.6F);
    painter.AddCircleFilled(ImVec2(x + (r + 5.0F) * std::sin(theta), y - (r + 5.0F) * std::cos(theta)),
                            major ? 1.25F : 0.8F, packed(dot));
  }
  const float sy = y + 0.16F * r + 1.0F;
  // Three discs from widest and faintest to narrowest and darkest add up to a soft shadow, set
  // slightly below the knob.
  painter.AddCircleFilled(ImVec2(x, sy), r + 3.5F, IM_COL32(0, 0, 0, 26));
  painter.AddCircleFilled(ImVec2(x, sy), r + 2.0F, IM_COL32(0, 0, 0, 44));
  painter.AddCircleFilled(ImVec2(x, sy), r + 0.8F, IM_COL32(0, 0, 0, 70));

  // Uses the same sweep as the dots: 0.5 points straight up, and 0.25 gives 67.5 - 135 = -67.5
  // degrees.
  const float theta = (std::clamp(position, 0.0F, 1.0F) * 270.0F - 135.0F) * kPi / 180.0F;
  const Rgba tint = enabled ? widgets::white : Rgba{170, 170, 170, 255};
  const auto body = picture(kit, "zenk6-knob", console::art::zenk6("zenk6-knob"));
  const auto pointer = picture(kit, "zenk6-pointer", console::art::zenk6("zenk6-pointer"));
  // Both pictures are needed; if either is missing the whole knob is drawn from plain shapes, so
  // the two styles never mix.
  if (body && pointer) {
    const float half = r / 0.68F;
    picture_at(painter, widgets::texture_of(*body), {x - half, y - half, x + half, y + half}, tint);
    // The pointer's quad turned about the centre.
    const float c = std::cos(theta);
    const float s = std::sin(theta);
    // A rotation with y pointing down, so a positive theta turns clockwise like the dots. The
    // corner offsets turn while u and v stay fixed, which carries the picture round. The pointer
    // must therefore point up in its own picture.
    auto turned = [&](float dx, float dy, float u, float v) {
      return widgets::Vertex{x + dx * c - dy * s, y + dx * s + dy * c, u, v, tint};
    };
    widgets::Mesh mesh;
    mesh.vertices = {turned(-half, -half, 0, 0), turned(half, -half, 1, 0), turned(half, half, 1, 1),
                     turned(-half, half, 0, 1)};
    mesh.indices = {0, 1, 2, 0, 2, 3};
    widgets::add_mesh(painter, mesh, widgets::texture_of(*pointer));
  } else {
    painter.AddCircleFilled(ImVec2(x, y), r, IM_COL32(14, 15, 15, 255));
    painter.AddCircle(ImVec2(x, y), r, IM_COL32(52, 52, 52, 255), 0, 1.0F);
    painter.AddLine(ImVec2(x + 0.2F * r * std::sin(theta), y - 0.2F * r * std::cos(theta)),
                    ImVec2(x + 0.86F * r * std::sin(theta), y - 0.86F * r * std::cos(theta)), packed(tint), 1.6F);
  }
}

// knob_travel supplies the position, and without one nothing is drawn, not even the label. enabled
// only greys the knob; it does not stop it from being turned.
void knob(const console::Host& host, widgets::Kit& kit, davud_model::TrackId track, float x, float y, float radius,
          std::string_view param, std::string_view label, bool enabled) {
  const auto position = console::knob_travel(host, kit, track, x, y, radius, param);
  if (!position) return;
  draw_knob(kit, *ImGui::GetWindowDrawList(), x, y, radius, *position, enabled);
  writing_ring(host, track, param, x, y, radius + 1.0F);
  text(label, x, y - radius - 14.0F, 8.0F, kLabel);
}

void equalizer(const console::Host& host, widgets::Kit& kit, davud_model::TrackId track, const widgets::Rect& rect) {
  if (host.engine.session().track(track) == nullptr) return;
  const float x0 = rect.left;
  const float y0 = rect.top;
  const bool eq_in = shown_on(host, track, "eq_in");
  switch_key(host, kit, track, {x0 + 8.0F, y0 + 47.0F, x0 + 54.0F, y0 + 73.0F}, "eq_in", "EQ IN", kGreenLamp,
             "Equalizer in, ahead of the Dynamics");

  const float n = x0 + 58.0F;
  // The key takes 58 points on the left and the margin 6 on the right; the rest is split in three.
  // A rect 214 wide gives columns of 50, centred at 83, 133 and 183. In each, the selector gets 56
  // % of 50 - 9, about 23 points, then a gap of 3, and the lamp key the remaining 18.
  const float column = (rect.right - 6.0F - n) / 3.0F;
  for (std::size_t i = 0; i < kBands.size(); ++i) {
    const auto& band = kBands[i];
    const float x = n + (static_cast<float>(i) + 0.5F) * column;
    // Without a position only this knob and its ring are left out; the band's label, selector and
    // key still appear.
    if (const auto position = console::knob_travel(host, kit, track, x, y0 + 52.0F, 13.0F, band.gain)) {
      draw_knob(kit, *ImGui::GetWindowDrawList(), x, y0 + 52.0F, 13.0F, *position, eq_in);
      writing_ring(host, track, band.gain, x, y0 + 52.0F, 14.0F);
    }
    text(band.label, x, y0 + 24.0F, 8.0F, kLabel);
    const float left = x - column / 2.0F + 3.0F;
    const float right = left + (column - 9.0F) * 0.56F;
    stepper(host, kit, track, {left, rect.bottom - 28.0F, right, rect.bottom - 10.0F}, band.freq, eq_in);
    switch_key(host, kit, track, {right + 3.0F, rect.bottom - 30.0F, x + column / 2.0F - 3.0F, rect.bottom - 8.0F},
               band.key, band.key_label, kAmberLamp, band.tooltip);
  }
}

void dynamics(const console::Host& host, widgets::Kit& kit, davud_model::TrackId track, const widgets::Rect& rect) {
  if (host.engine.session().track(track) == nullptr) return;
  const float w = rect.width();
  const bool dyn_in = shown_on(host, track, "dyn_in");
  for (const auto& k : kDynKnobs) {
    const float x = rect.left + static_cast<float>(2 * k.column + 1) * w / 6.0F;
    const float line = rect.top + 50.0F + 60.0F * static_cast<float>(k.row);
    // Lines up the lower edges of knobs of different sizes at line + 16. A radius of 16 puts the
    // centre on line, 13.5 puts it 2.5 lower. Labels hang from line instead, so they stay level
    // across a row.
    const float y = line + 16.0F - k.radius;
    const auto position = console::knob_travel(host, kit, track, x, y, k.radius, k.param);
    if (!position) continue;
    draw_knob(kit, *ImGui::GetWindowDrawList(), x, y, k.radius, *position, dyn_in);
    writing_ring(host, track, k.param, x, y, k.radius + 1.0F);
    text(k.label, x, line - 28.0F, 8.0F, kLabel);
  }
  // 31 is the two side margins of 8 plus three gaps of 5. A section 231 wide gives four keys of
  // 50.
  const float kw = (w - 31.0F) / 4.0F;
  for (std::size_t i = 0; i < kDynKeys.size(); ++i) {
    const float left = rect.left + 8.0F + static_cast<float>(i) * (kw + 5.0F);
    const auto& k = kDynKeys[i];
    switch_key(host, kit, track, {left, rect.bottom - 34.0F, left + kw, rect.bottom - 8.0F}, k.param, k.label, k.lamp,
               k.tooltip);
  }
}

void output(const console::Host& host, widgets::Kit& kit, davud_model::TrackId track, const widgets::Rect& rect) {
  if (host.engine.session().track(track) == nullptr) return;
  const float w = rect.width();
  const float y0 = rect.top;
  const int s = sheen_of(shown(host, track, "sheen"));
  const float lx = rect.left + w / 6.0F;
  const float ly = y0 + 43.0F;
  const auto id = ui::derive(widgets::region_id(), "zenk6-sheen", track.value);
  // The click area is a 28 point square around the lamp, smaller than its halo, and the same
  // square is announced below.
  const auto response = widgets::sense(kit, {lx - 14.0F, ly - 14.0F, lx + 14.0F, ly + 14.0F}, id, ui::Sense::clicks());

  const Rgba colour = s == 1 ? kAmberLamp : s == 2 ? Rgba{244, 244, 236, 255} : Rgba{40, 40, 42, 255};
  // The name picks both the texture id and its bytes, so the lamp picture follows the step. Steps
  // other than 1 and 2 fall to the off lamp and get no halo.
  const std::string_view name = s == 1 ? "zenk6-lamp-amber" : s == 2 ? "zenk6-lamp-white" : "zenk6-lamp-off";
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  if (s == 1 || s == 2) {
    painter.AddCircleFilled(ImVec2(lx, ly), 20.0F, packed(widgets::times(colour, 0.06F)));
    painter.AddCircleFilled(ImVec2(lx, ly), 16.5F, packed(widgets::times(colour, 0.12F)));
    painter.AddCircleFilled(ImVec2(lx, ly), 13.5F, packed(widgets::times(colour, 0.2F)));
  }
  if (const auto texture = picture(kit, name, console::art::zenk6(name))) {
    const float half = 44.0F / 1.9F;
    picture_at(painter, widgets::texture_of(*texture), {lx - half, ly - half, lx + half, ly + half}, widgets::white);
  } else {
    painter.AddCircleFilled(ImVec2(lx, ly), 11.0F, packed(colour));
    painter.AddCircle(ImVec2(lx, ly), 11.0F, IM_COL32(150, 150, 150, 255), 0, 1.5F);
  }
  text("SHEEN", lx, y0 + 22.0F, 8.0F, kLabel);
  text("LOW", lx - 16.0F, y0 + 65.0F, 6.5F, s == 1 ? kAmberLamp : kDimText);
  text("HIGH", lx + 16.0F, y0 + 65.0F, 6.5F, s == 2 ? kLabel : kDimText);

  const auto* row = davud_model::console::Channel::info("sheen");
  // Without a parameter row the announcement is just "Sheen: ", and the lamp still works.
  const std::string state = row != nullptr ? row->text(static_cast<float>(s)) : std::string();
  widgets::announce(kit, id, ui::Role::Button, "Sheen: " + state, {lx - 14.0F, ly - 14.0F, lx + 14.0F, ly + 14.0F});
  widgets::tooltip(response, i18n::tr("Sheen: off, in the lows or in the highs"));
  // Cycles off, low, high and back to off: step 2 gives 3 % 3 = 0. There is no way backwards here,
  // unlike in stepper().
  if (response.clicked) set_switch(host, track, "sheen", static_cast<float>((s + 1) % 3));

  // AMOUNT is greyed while sheen is off but can still be turned; OUTPUT is never greyed.
  knob(host, kit, track, rect.left + w / 2.0F, y0 + 49.0F, 12.5F, "amount", "AMOUNT", s != 0);
  knob(host, kit, track, rect.left + 5.0F * w / 6.0F, y0 + 49.0F, 12.5F, "level", "OUTPUT", true);
}

}  // namespace davud_ui::zenk6
