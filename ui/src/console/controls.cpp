#include "davud/ui/console/controls.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "davud/model/console.h"
#include "davud/model/session.h"
#include "davud/ui/console/art.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/plugins/frame_passes.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::console {

namespace {

namespace ui = davud_kit::ui;
using Json = nlohmann::ordered_json;
constexpr float kPi = std::numbers::pi_v<float>;

Json number(float value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

const davud_model::track::Track* track_of(const Host& host, davud_model::TrackId id) {
  return host.engine.session().track(id);
}

// Each sheet's drawn size and the knob centre within it: width from the
// radius, height from the cell's ratio.
struct SheetGeometry {
  float width_per_radius;
  float height_per_width;
  float centre_x;
  float centre_y;
};
SheetGeometry sheet_geometry(KnobArt art) {
  if (art == KnobArt::Plain) return {1.0F / 0.48F, 1.2307692F, 0.495F, 0.430F};
  return {1.0F / 0.475F, 1.1803279F, 0.498F, 0.429F};
}

ImU32 packed(widgets::Rgba c) { return widgets::packed(c); }

widgets::Rgba lighter(widgets::Rgba c, float k) {
  auto up = [k](std::uint8_t v) {
    return static_cast<std::uint8_t>(std::clamp(std::round(v + (255.0F - v) * k), 0.0F, 255.0F));
  };
  return {up(c.r), up(c.g), up(c.b), c.a};
}

widgets::Rgba darker(widgets::Rgba c, float k) {
  auto down = [k](std::uint8_t v) { return static_cast<std::uint8_t>(std::clamp(std::round(v * k), 0.0F, 255.0F)); };
  return {down(c.r), down(c.g), down(c.b), c.a};
}

// The knob painted by hand, for when its picture cannot be decoded.
void painted_knob(ImDrawList& painter, float x, float y, float r, float p, widgets::Rgba cap) {
  painter.AddCircleFilled(ImVec2(x, y + 0.22F * r), r + 0.8F, IM_COL32(0, 0, 0, 130));
  painter.AddCircleFilled(ImVec2(x, y), r, IM_COL32(22, 23, 26, 255));
  const int ridges = static_cast<int>(std::lround(2.6F * r));
  for (int i = 0; i < ridges; ++i) {
    const float theta = static_cast<float>(i) * 2.0F * kPi / static_cast<float>(ridges);
    const float s = 0.5F - 0.5F * std::cos(theta - 5.0F * kPi / 4.0F);
    const float g = 34.0F + 70.0F * (1.0F - s * s);
    const auto gb = static_cast<std::uint8_t>(std::lround(g));
    const auto bb = static_cast<std::uint8_t>(std::min(255L, std::lround(g) + 4));
    painter.AddLine(ImVec2(x + 0.72F * r * std::cos(theta), y + 0.72F * r * std::sin(theta)),
                    ImVec2(x + (r - 0.4F) * std::cos(theta), y + (r - 0.4F) * std::sin(theta)),
                    IM_COL32(gb, gb, bb, 255), 0.9F);
  }
  painter.AddCircle(ImVec2(x, y), r, IM_COL32(0, 0, 0, 200), 0, 1.0F);
  const float q = 0.64F * r;
  painter.AddCircleFilled(ImVec2(x, y), q + 0.8F, IM_COL32(10, 10, 12, 255));
  painter.AddCircleFilled(ImVec2(x, y), q, packed(darker(cap, 0.82F)));
  painter.AddCircleFilled(ImVec2(x - 0.2F * q, y - 0.24F * q), 0.62F * q, packed(lighter(cap, 0.14F)));
  const float angle = 3.0F * kPi / 4.0F + p * 3.0F * kPi / 2.0F;
  painter.AddLine(ImVec2(x + 0.096F * r * std::cos(angle), y + 0.096F * r * std::sin(angle)),
                  ImVec2(x + (r - 0.8F) * std::cos(angle), y + (r - 0.8F) * std::sin(angle)),
                  IM_COL32(244, 244, 246, 255), std::clamp(0.17F * r, 1.3F, 2.4F));
}

}  // namespace

KnobArt knob_art_of(std::string_view param) {
  if (param == "low") return KnobArt::Low;
  if (param == "mid") return KnobArt::Mid;
  if (param == "high") return KnobArt::High;
  return KnobArt::Plain;
}

float dragged_position(float position, float dy, bool fine) {
  const float factor = fine ? 0.25F : 1.0F;
  return std::clamp(position + factor * dy / -140.0F, 0.0F, 1.0F);
}

int knob_cell(float position) {
  return std::min(static_cast<int>(std::lround(std::clamp(position, 0.0F, 1.0F) * 50.0F)), 50);
}

bool bipolar(const davud_model::console::ChannelParam& row) {
  return row.min < 0.0F && std::abs(row.min + row.max) < 0.001F;
}

std::vector<KnobTick> knob_ticks(float radius, bool bipolar) {
  const int count = radius >= 12.0F ? 11 : 5;
  std::vector<KnobTick> ticks;
  ticks.reserve(static_cast<std::size_t>(count));
  for (int j = 0; j < count; ++j) {
    const float angle = 5.0F * kPi / 6.0F +
                        static_cast<float>(j) * (4.0F * kPi / 3.0F) / static_cast<float>(count - 1);
    const bool long_tick = j == 0 || j == count - 1 || (bipolar && j == count / 2);
    ticks.push_back({angle, radius + 2.0F, radius + (long_tick ? 4.4F : 3.4F), long_tick ? 1.0F : 0.8F});
  }
  return ticks;
}

KnobPlacement knob_placement(KnobArt art, float x, float y, float radius, float position) {
  const auto g = sheet_geometry(art);
  const float w = radius * g.width_per_radius;
  const float h = w * g.height_per_width;
  const float left = x - g.centre_x * w;
  const float top = y - g.centre_y * h;
  const int k = knob_cell(position);
  const float u = static_cast<float>(k % 8) * 0.125F;
  const float v = static_cast<float>(k / 8) / 7.0F;
  return {{left, top, left + w, top + h}, {u, v, u + 0.125F, v + 1.0F / 7.0F}};
}

std::optional<float> stored_param(const Host& host, davud_model::TrackId track, std::string_view param) {
  const auto* found = track_of(host, track);
  if (found == nullptr) return std::nullopt;
  return found->mixer.channel.get(param);
}

std::optional<float> shown_param(const Host& host, davud_model::TrackId track, std::string_view param) {
  const auto stored = stored_param(host, track, param);
  if (!stored) return std::nullopt;
  return host.passes.touch.shown_plugin_param(host.engine, track, kChannelSlot, param, *stored);
}

std::optional<float> knob_travel(const Host& host, widgets::Kit& kit, davud_model::TrackId track, float x, float y,
                                 float radius, std::string_view param) {
  namespace ui = davud_kit::ui;
  const auto* row = davud_model::console::Channel::info(param);
  if (row == nullptr) return std::nullopt;
  const auto shown = shown_param(host, track, param);
  if (!shown) return std::nullopt;

  const float half = radius + 3.0F;
  const widgets::Rect square{x - half, y - half, x + half, y + half};
  const auto id = ui::derive(widgets::region_id(), "channel-knob", track.value, std::string(param));
  const auto response = widgets::sense(kit, square, id, ui::Sense::clicks_and_drags());

  float value = *shown;
  std::optional<float> edited;
  if (response.dragged) {
    const float position = dragged_position(row->travel_of(value), response.drag_dy, widgets::modifiers().shift);
    edited = row->value_at(position);
  }
  if (response.double_clicked) edited = row->default_value;
  if (edited && std::abs(*edited - value) > 1.1920929e-7F) {
    (void)host.engine.execute_merged("mix.channel",
                                     Json{{"tracks", Json::array({track.value})},
                                                           {"param", std::string(param)},
                                                           {"value", number(*edited)}},
                                     "channel:" + std::to_string(track.value) + ":" + std::string(param));
    host.passes.touch.touch_plugin_param(host.engine, track, kChannelSlot, param, *edited);
    value = *edited;
  }
  // The whole drag is one undo step.
  if (response.drag_stopped) host.engine.end_merge();

  const std::string label(i18n::tr(row->label));
  widgets::tooltip(response, label + ": " + row->text(value));
  widgets::announce(kit, id, ui::Role::Slider, label, square, row->text(value));
  return row->travel_of(value);
}

void channel_knob(const Host& host, widgets::Kit& kit, davud_model::TrackId track, float x, float y, float radius,
                  std::string_view param, widgets::Rgba cap, bool lit) {
  namespace ui = davud_kit::ui;
  const auto position = knob_travel(host, kit, track, x, y, radius, param);
  if (!position) return;
  const auto* row = davud_model::console::Channel::info(param);
  ImDrawList& painter = *ImGui::GetWindowDrawList();

  for (const auto& tick : knob_ticks(radius, bipolar(*row))) {
    const float c = std::cos(tick.angle);
    const float s = std::sin(tick.angle);
    painter.AddLine(ImVec2(x + tick.inner * c, y + tick.inner * s), ImVec2(x + tick.outer * c, y + tick.outer * s),
                    IM_COL32(130, 131, 134, 140), tick.width);
  }

  const KnobArt art = knob_art_of(param);
  const auto texture = widgets::picture_texture(kit, ui::derive(0, "console_knob_texture", static_cast<int>(art)),
                                                art::knob_sheet(static_cast<int>(art)));
  if (texture) {
    const auto placed = knob_placement(art, x, y, radius, *position);
    const widgets::Rgba tint = lit ? widgets::white : widgets::Rgba{150, 150, 150, 255};
    const auto& [u0, v0, u1, v1] = placed.uv;
    const auto& r = placed.rect;
    widgets::Mesh mesh;
    mesh.vertices = {{r.left, r.top, u0, v0, tint},
                     {r.right, r.top, u1, v0, tint},
                     {r.right, r.bottom, u1, v1, tint},
                     {r.left, r.bottom, u0, v1, tint}};
    mesh.indices = {0, 1, 2, 0, 2, 3};
    widgets::add_mesh(painter, mesh, widgets::texture_of(*texture));
  } else {
    painted_knob(painter, x, y, radius, *position, cap);
  }

  if (host.passes.touch.hand_writes_plugin_param(host.engine, track, kChannelSlot, param)) {
    painter.AddCircleFilled(ImVec2(x, y), radius + 1.0F, IM_COL32(54, 10, 9, 58));
    painter.AddCircle(ImVec2(x, y), radius + 1.0F, IM_COL32(89, 17, 15, 96), 0, 1.0F);
  }
}

void flip(const Host& host, davud_model::TrackId track, std::string_view param, bool on) {
  const float value = on ? 1.0F : 0.0F;
  (void)host.run("mix.channel", Json{{"tracks", Json::array({track.value})},
                                                      {"param", std::string(param)},
                                                      {"value", value}});
  host.passes.touch.touch_plugin_param(host.engine, track, kChannelSlot, param, value);
}

widgets::Response word_key(widgets::Kit& kit, const widgets::Rect& rect, widgets::Id id, std::string_view label,
                           bool on, widgets::Rgba lamp, std::string_view tooltip) {
  namespace ui = davud_kit::ui;
  const auto response = widgets::sense(kit, rect, id, ui::Sense::clicks());
  const std::string tip(i18n::tr(tooltip));
  widgets::tooltip(response, tip);
  ImDrawList& painter = *ImGui::GetWindowDrawList();

  painter.AddRectFilled(ImVec2(rect.left, rect.top + 1.2F), ImVec2(rect.right, rect.bottom + 1.2F),
                        IM_COL32(0, 0, 0, 170), 3.0F);
  if (response.held) {
    widgets::rounded_vgradient(painter, rect, 3.0F, {22, 23, 26, 255}, {34, 35, 40, 255});
  } else {
    widgets::rounded_vgradient(painter, rect, 3.0F, {52, 54, 60, 255}, {24, 25, 29, 255});
  }
  const ImU32 outline = response.hovered ? IM_COL32(56, 56, 56, 56) : IM_COL32(26, 26, 26, 26);
  painter.AddRect(ImVec2(rect.left + 0.5F, rect.top + 0.5F), ImVec2(rect.right - 0.5F, rect.bottom - 0.5F), outline,
                  3.0F, 1.0F);

  const ImVec2 lamp_at(rect.left + 5.0F, rect.center_y());
  if (on) {
    auto halo = [](std::uint8_t c) { return static_cast<std::uint8_t>(std::floor(c * 0.28F + 0.5F)); };
    painter.AddCircleFilled(lamp_at, 4.4F, IM_COL32(halo(lamp.r), halo(lamp.g), halo(lamp.b), 71));
    painter.AddCircleFilled(lamp_at, 2.0F, packed(lighter(lamp, 0.25F)));
  } else {
    painter.AddCircleFilled(lamp_at, 2.0F, packed(darker(lamp, 0.28F)));
  }

  const float space = rect.right - 4.0F - (rect.left + 10.0F);
  float size = std::clamp(0.6F * rect.height(), 7.0F, 9.5F);
  while (size > 6.0F && widgets::text_size(widgets::Family::Bold, size, label).first > space) size -= 0.5F;
  const widgets::Rgba ink = on ? widgets::Rgba{244, 244, 246, 255} : widgets::Rgba{150, 154, 166, 255};
  widgets::draw_text(painter, widgets::Family::Bold, size, rect.left + 10.0F + space / 2.0F, rect.center_y(),
                     widgets::Anchor::Center, ink, label);

  widgets::announce(kit, id, ui::Role::Button, tip, rect, {}, on);
  return response;
}

void toggle_compressor_window(std::vector<davud_model::TrackId>& list, davud_model::TrackId track) {
  const auto found = std::find(list.begin(), list.end(), track);
  if (found != list.end()) {
    list.erase(found);
  } else {
    list.push_back(track);
  }
}

void comp_key(const Host& host, widgets::Kit& kit, davud_model::TrackId track, const widgets::Rect& rect,
              std::string_view label, bool on) {
  namespace ui = davud_kit::ui;
  const auto id = ui::derive(widgets::region_id(), "channel-comp", track.value);
  const std::string tooltip = std::string(i18n::tr("Compressor in")) + "\n" +
                              std::string(i18n::tr("Right-click: the compressor's settings"));
  const auto response = word_key(kit, rect, id, label, on, {255, 80, 60, 255}, tooltip);
  if (response.clicked) flip(host, track, "comp", !on);
  if (response.secondary_clicked) toggle_compressor_window(host.compressor_windows, track);
}

}  // namespace davud_ui::console
