#include "davud/ui/console/coriel.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include "davud/model/session.h"
#include "davud/ui/console/emblem.h"
#include "davud/ui/console/controls.h"
#include "davud/ui/console/zenk6.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/plugins/frame_passes.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::coriel {

namespace {

namespace ui = davud_kit::ui;
using widgets::Rgba;

ImU32 packed(Rgba c) { return widgets::packed(c); }

std::uint8_t byte(float v) { return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0F, 255.0F)); }
Rgba scaled_rgba(Rgba c, float k) { return {byte(c.r * k), byte(c.g * k), byte(c.b * k), byte(c.a * k)}; }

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

constexpr std::array<float, 11> kReductionSteps{1, 2, 3, 4, 6, 8, 10, 12, 14, 20, 30};
constexpr std::array<float, 11> kLevelSteps{-36, -30, -24, -18, -12, -9, -6, -4, -2, -1, 0};

struct EqBand {
  std::string_view name, gain, freq, freq_label;
  Rgba cap;
  std::string_view q;  // empty: a BELL push-button instead
  std::string_view bell;
  std::string_view bell_tooltip;
};
constexpr std::array<EqBand, 4> kBands{{
    {"HF", "cl_hf", "cl_hf_freq", "kHz", {204, 88, 80, 255}, "", "cl_hf_bell", "HF as a bell instead of a shelf"},
    {"HMF", "cl_hmf", "cl_hmf_freq", "kHz", {98, 166, 116, 255}, "cl_hmf_q", "", ""},
    {"LMF", "cl_lmf", "cl_lmf_freq", "kHz", {92, 132, 194, 255}, "cl_lmf_q", "", ""},
    {"LF", "cl_lf", "cl_lf_freq", "Hz", {134, 100, 74, 255}, "", "cl_lf_bell", "LF as a bell instead of a shelf"},
}};
constexpr Rgba kBlackLf{34, 34, 36, 255};

constexpr std::array<Toggle, 3> kEqToggles{{
    {"cl_eq", "EQ IN", kGreen, "Equaliser and filters in"},
    {"cl_black", "BLK", kAmber, "The black voicing: steeper shelves, constant Q, more range"},
    {"cl_pre_dyn", "PRE DYN", kAmber, "Equaliser and filters ahead of the dynamics"},
}};
constexpr std::array<Toggle, 3> kDynToggles{{
    {"cl_comp", "COMP IN", kRed, "Compressor in"},
    {"cl_fast", "F.ATK", kAmber, "Fast attack instead of the program-dependent one"},
    {"cl_link", "LINK", kAmber, "Link: every channel is reduced alike"},
}};

void toggle_row(const console::Host& host, widgets::Kit& kit, davud_model::TrackId track, const widgets::Rect& rect,
                float top, float bottom, const std::array<Toggle, 3>& row) {
  const float m = (rect.width() - 28.0F) / 3.0F;
  const auto lefts = toggle_lefts(rect.left, rect.width());
  for (std::size_t i = 0; i < row.size(); ++i) toggle(host, kit, track, {lefts[i], top, lefts[i] + m, bottom}, row[i]);
}

}  // namespace

// ---- plain arithmetic ----

std::vector<BrushLine> brush_lines(float x0, float y0, float y1) {
  std::vector<BrushLine> lines;
  std::uint64_t s = static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(x0)) * 0x9E3779B97F4A7C15ULL;
  s |= 1U;
  for (float y = y0 + 1.0F; y < y1;) {
    const std::uint64_t a = s ^ (s << 13);
    const std::uint64_t b = a ^ (a >> 7);
    s = b ^ (b << 17);
    const auto n = static_cast<std::uint8_t>(s % 9);
    lines.push_back({y, (b & 1U) != 0 ? widgets::Rgba{0, 0, 0, static_cast<std::uint8_t>(4 + n)}
                                      : widgets::Rgba{n, n, n, n}});
    y += 3.0F + static_cast<float>(b & 3U);
  }
  return lines;
}

int reduction_leds_lit(float reduction_db) {
  const auto& steps = kReductionSteps;
  return static_cast<int>(std::count_if(steps.begin(), steps.end(), [&](float t) { return reduction_db >= t; }));
}

int level_leds_lit(float level) {
  const float db = level > 0.000001F ? 20.0F * std::log10(level) : -120.0F;
  const auto& steps = kLevelSteps;
  return static_cast<int>(std::count_if(steps.begin(), steps.end(), [&](float t) { return db >= t; }));
}

widgets::Rgba reduction_led(int i) { return i >= 8 ? kRed : kAmber; }
widgets::Rgba level_led(int i) { return i >= 10 ? kRed : i >= 7 ? kAmber : kGreen; }

widgets::Rgba dimmed(widgets::Rgba cap) { return scaled_rgba(cap, 0.62F); }

bool dark_pointer(widgets::Rgba cap) { return cap.r + cap.g + cap.b >= 481; }

widgets::Rgba band_name(widgets::Rgba cap) {
  auto up = [](std::uint8_t c) { return static_cast<std::uint8_t>(std::max(c + (255 - c) / 3, 70)); };
  return {up(cap.r), up(cap.g), up(cap.b), 255};
}

std::array<float, 3> toggle_lefts(float x0, float width) {
  const float m = (width - 28.0F) / 3.0F;
  return {x0 + 8.0F, x0 + 8.0F + (m + 6.0F), x0 + 8.0F + 2.0F * (m + 6.0F)};
}

// ---- painting and controls ----

void panel(ImDrawList& painter, const widgets::Rect& rect) {
  painter.AddRectFilled(ImVec2(rect.left, rect.top), ImVec2(rect.right, rect.bottom), packed(kPanel));
  for (const auto& line : brush_lines(rect.left, rect.top, rect.bottom)) {
    painter.AddLine(ImVec2(rect.left, line.y), ImVec2(rect.right, line.y), packed(line.colour), 1.0F);
  }
  painter.AddLine(ImVec2(rect.left + 0.5F, rect.top), ImVec2(rect.left + 0.5F, rect.bottom), IM_COL32(18, 18, 18, 18),
                  1.0F);
  painter.AddLine(ImVec2(rect.right - 0.5F, rect.top), ImVec2(rect.right - 0.5F, rect.bottom), IM_COL32(0, 0, 0, 90),
                  1.0F);
}

widgets::Rect section(ImDrawList& painter, const widgets::Rect& rect, std::string_view title) {
  painter.AddRect(ImVec2(rect.left + 0.5F, rect.top + 0.5F), ImVec2(rect.right - 0.5F, rect.bottom - 0.5F),
                  IM_COL32(112, 115, 120, 255), 3.0F, 1.0F);
  const std::string spaced = zenk6::spaced_title(title);
  const auto [tw, th] = widgets::text_size(widgets::Family::Bold, 8.5F, spaced);
  const float left = rect.left + 10.0F;
  const float top = rect.top - 0.5F * th + 0.5F;
  painter.AddRectFilled(ImVec2(left - 5.0F, top), ImVec2(left + tw + 5.0F, top + th), packed(kPanel));
  if (!spaced.empty()) {
    widgets::draw_text(painter, widgets::Family::Bold, 8.5F, left, top, widgets::Anchor::LeftTop, kLabel, spaced);
  }
  return {left - 5.0F, top - 3.0F, left + tw + 5.0F, top + th + 3.0F};
}

void knob(const console::Host& host, widgets::Kit& kit, davud_model::TrackId track, float x, float y, float r,
          std::string_view param, std::string_view label, widgets::Rgba cap, bool enabled) {
  const auto position = console::knob_travel(host, kit, track, x, y, r, param);
  if (!position) return;
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const ImU32 end_mark = IM_COL32(192, 194, 196, 217);
  for (const float side : {-1.0F, 1.0F}) {
    const float dx = side * 0.6374239F;
    const float dy = 0.7705133F;
    painter.AddLine(ImVec2(x + dx * (r + 2.5F), y + dy * (r + 2.5F)), ImVec2(x + dx * (r + 6.0F), y + dy * (r + 6.0F)),
                    end_mark, 1.4F);
  }
  const float sy = y + 0.18F * r + 1.0F;
  painter.AddCircleFilled(ImVec2(x, sy), r + 3.5F, IM_COL32(0, 0, 0, 28));
  painter.AddCircleFilled(ImVec2(x, sy), r + 2.0F, IM_COL32(0, 0, 0, 48));
  painter.AddCircleFilled(ImVec2(x, sy), r + 0.8F, IM_COL32(0, 0, 0, 76));
  const Rgba colour = enabled ? cap : dimmed(cap);
  painter.AddCircleFilled(ImVec2(x, y), r, IM_COL32(22, 22, 24, 255));
  painter.AddCircle(ImVec2(x, y), r, IM_COL32(64, 64, 64, 255), 0, 1.0F);
  painter.AddCircleFilled(ImVec2(x, y), 0.8F * r, packed(colour));
  painter.AddCircleFilled(ImVec2(x - 0.176F * r, y - 0.224F * r), 0.496F * r, IM_COL32(22, 22, 22, 22));
  painter.AddCircleFilled(ImVec2(x, y + 0.256F * r), 0.48F * r, IM_COL32(0, 0, 0, 26));
  painter.AddCircle(ImVec2(x, y), 0.8F * r, IM_COL32(0, 0, 0, 110), 0, 0.8F);
  const float theta = std::clamp(*position, 0.0F, 1.0F) * 4.900884F - 2.450442F;
  const float sx = std::sin(theta);
  const float cy = -std::cos(theta);
  painter.AddLine(ImVec2(x + 0.304F * r * sx, y + 0.304F * r * cy), ImVec2(x + (r - 1.0F) * sx, y + (r - 1.0F) * cy),
                  dark_pointer(colour) ? IM_COL32(28, 28, 30, 255) : IM_COL32(246, 246, 242, 255), 1.8F);
  if (host.passes.touch.hand_writes_plugin_param(host.engine, track, console::kChannelSlot, param)) {
    painter.AddCircleFilled(ImVec2(x, y), r + 1.0F, IM_COL32(54, 10, 9, 58));
    painter.AddCircle(ImVec2(x, y), r + 1.0F, IM_COL32(89, 17, 15, 96), 0, 1.0F);
  }
  if (!label.empty()) text(label, x, y - r - 10.0F, 7.5F, kLabel);
}

void toggle(const console::Host& host, widgets::Kit& kit, davud_model::TrackId track, const widgets::Rect& b,
            const Toggle& description) {
  const bool lit = shown_on(host, track, description.param);
  const auto id = ui::derive(widgets::region_id(), "coriel-key", track.value, std::string(description.param));
  const auto response = widgets::sense(kit, b, id, ui::Sense::clicks());
  const std::string tip(i18n::tr(description.tooltip));
  widgets::tooltip(response, tip);
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  painter.AddRectFilled(ImVec2(b.left - 1.0F, b.top - 1.0F), ImVec2(b.right + 1.0F, b.bottom + 1.0F),
                        IM_COL32(12, 12, 13, 255), 3.0F);
  const bool down = lit || response.held;
  const float drop = down ? 0.8F : 0.0F;
  const widgets::Rect face{b.left + 1.0F, b.top + 1.0F + drop, b.right - 1.0F, b.bottom - 1.0F + drop};
  if (down) {
    widgets::rounded_vgradient(painter, face, 2.5F, {46, 47, 50, 255}, {30, 31, 33, 255});
  } else {
    widgets::rounded_vgradient(painter, face, 2.5F, {64, 66, 70, 255}, {38, 39, 42, 255});
  }
  painter.AddLine(ImVec2(face.left + 2.0F, face.top + 0.5F), ImVec2(face.right - 2.0F, face.top + 0.5F),
                  down ? IM_COL32(12, 12, 12, 12) : IM_COL32(30, 30, 30, 30), 1.0F);
  const float fh = face.height();
  const ImVec2 led(face.center_x(), face.top + 0.32F * fh);
  const float g = std::clamp(0.15F * fh, 2.2F, 3.6F);
  painter.AddCircleFilled(led, g + 0.8F, IM_COL32(8, 8, 9, 255));
  if (lit) {
    painter.AddCircleFilled(led, 2.8F * g, packed(widgets::times(description.led, 0.16F)));
    painter.AddCircleFilled(led, g, packed(description.led));
    painter.AddCircleFilled(ImVec2(led.x - 0.3F * g, led.y - 0.3F * g), 0.35F * g, IM_COL32(120, 120, 120, 120));
  } else {
    painter.AddCircleFilled(led, g, packed(widgets::times(description.led, 0.18F)));
  }
  text(description.label, face.center_x(), face.top + 0.72F * fh, 6.5F, lit ? kLabel : Rgba{163, 164, 166, 184});
  widgets::announce(kit, id, ui::Role::Button, tip, b, {}, lit);
  if (response.clicked) zenk6::set_switch(host, track, description.param, lit ? 0.0F : 1.0F);
}

void meters(widgets::Kit& kit, ImDrawList& painter, const widgets::Rect& rect, float reduction_db, float left,
            float right) {
  (void)kit;
  widgets::rounded_vgradient(painter, rect, 4.0F, {20, 20, 22, 255}, {12, 12, 13, 255});
  painter.AddRect(ImVec2(rect.left + 0.5F, rect.top + 0.5F), ImVec2(rect.right - 0.5F, rect.bottom - 0.5F),
                  IM_COL32(0, 0, 0, 200), 4.0F, 1.0F);
  const float h = (rect.height() - 16.0F) / 3.0F;
  const float pitch = (rect.right - 10.0F - (rect.left + 28.0F)) / 11.0F;
  const float m = std::clamp(0.32F * pitch, 1.8F, 3.4F);
  const std::array<int, 3> lit{reduction_leds_lit(reduction_db), level_leds_lit(left), level_leds_lit(right)};
  constexpr std::array<std::string_view, 3> kNames{"GR", "L", "R"};
  for (int k = 0; k < 3; ++k) {
    const float y = rect.top + 8.0F + (static_cast<float>(k) + 0.5F) * h;
    widgets::draw_text(painter, widgets::Family::Bold, 6.5F, rect.left + 10.0F, y, widgets::Anchor::LeftCenter,
                       {181, 182, 184, 204}, kNames[static_cast<std::size_t>(k)]);
    for (int i = 0; i < 11; ++i) {
      const ImVec2 at(rect.left + 28.0F + (static_cast<float>(i) + 0.5F) * pitch, y);
      const Rgba colour = k == 0 ? reduction_led(i) : level_led(i);
      painter.AddCircleFilled(at, m + 0.8F, IM_COL32(8, 8, 9, 255));
      if (i < lit[static_cast<std::size_t>(k)]) {
        painter.AddCircleFilled(at, 2.4F * m, packed(widgets::times(colour, 0.14F)));
        painter.AddCircleFilled(at, m, packed(colour));
      } else {
        painter.AddCircleFilled(at, m, packed(widgets::times(colour, 0.16F)));
      }
    }
  }
}

void equaliser(const console::Host& host, widgets::Kit& kit, davud_model::TrackId track, const widgets::Rect& rect) {
  const bool eq_in = shown_on(host, track, "cl_eq");
  const bool black = shown_on(host, track, "cl_black");
  const float t = (rect.width() - 12.0F) / 4.0F;
  const float y0 = rect.top;
  for (std::size_t i = 0; i < kBands.size(); ++i) {
    const auto& band = kBands[i];
    const float x = rect.left + 6.0F + (static_cast<float>(i) + 0.5F) * t;
    const Rgba cap = band.gain == "cl_lf" && black ? kBlackLf : band.cap;
    text(band.name, x, y0 + 18.0F, 8.5F, eq_in ? band_name(cap) : Rgba{136, 137, 138, 153});
    knob(host, kit, track, x, y0 + 44.0F, 12.0F, band.gain, "", cap, eq_in);
    knob(host, kit, track, x, y0 + 88.0F, 10.0F, band.freq, band.freq_label, cap, eq_in);
    if (!band.q.empty()) {
      knob(host, kit, track, x, y0 + 128.0F, 8.5F, band.q, "Q", cap, eq_in);
    } else {
      const float hw = std::min(t - 14.0F, 44.0F) / 2.0F;
      toggle(host, kit, track, {x - hw, y0 + 115.0F, x + hw, y0 + 137.0F},
             {band.bell, "BELL", kAmber, band.bell_tooltip});
    }
  }
  toggle_row(host, kit, track, rect, rect.bottom - 30.0F, rect.bottom - 8.0F, kEqToggles);
}

void dynamics(const console::Host& host, widgets::Kit& kit, davud_model::TrackId track, const widgets::Rect& rect) {
  const bool on = shown_on(host, track, "cl_comp");
  const float w = rect.width();
  constexpr Rgba kCap{176, 178, 182, 255};
  knob(host, kit, track, rect.left + w / 6.0F, rect.top + 36.0F, 12.0F, "cl_ratio", "RATIO", kCap, on);
  knob(host, kit, track, rect.left + 3.0F * w / 6.0F, rect.top + 36.0F, 12.0F, "cl_threshold", "THRESHOLD", kCap, on);
  knob(host, kit, track, rect.left + 5.0F * w / 6.0F, rect.top + 36.0F, 12.0F, "cl_release", "RELEASE", kCap, on);
  toggle_row(host, kit, track, rect, rect.top + 56.0F, rect.top + 78.0F, kDynToggles);
}

void filters(const console::Host& host, widgets::Kit& kit, davud_model::TrackId track, const widgets::Rect& rect) {
  constexpr Rgba kCap{96, 90, 84, 255};
  const float w = rect.width();
  const float hp_x = rect.left + 0.28F * w;
  const float lp_x = rect.left + 0.72F * w;
  knob(host, kit, track, hp_x, rect.top + 36.0F, 10.0F, "cl_hpf", "HIGH PASS", kCap,
       shown(host, track, "cl_hpf") > 16.5F);
  knob(host, kit, track, lp_x, rect.top + 36.0F, 10.0F, "cl_lpf", "LOW PASS", kCap,
       shown(host, track, "cl_lpf") < 21900.0F);
  text("16 - 350 Hz", hp_x, rect.top + 58.0F, 6.0F, {124, 125, 127, 140});
  text("22 - 3 kHz", lp_x, rect.top + 58.0F, 6.0F, {124, 125, 127, 140});
}

void output(const console::Host& host, widgets::Kit& kit, davud_model::TrackId track, const widgets::Rect& rect) {
  const float w = rect.width();
  knob(host, kit, track, rect.left + 0.34F * w, rect.top + 38.0F, 11.0F, "cl_output", "OUTPUT", {204, 88, 80, 255},
       true);
  constexpr Rgba kInk{181, 182, 184, 204};
  brand::brask_emblem(kit, *ImGui::GetWindowDrawList(), {rect.left + 0.76F * w, rect.top + 32.0F}, 11.0F, kInk);
  text("CORIEL", rect.left + 0.76F * w, rect.top + 50.0F, 6.5F, kInk);
}

}  // namespace davud_ui::coriel
