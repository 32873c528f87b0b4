/*
 * Turns a linear signal level into a VU reading and paints it as a backlit needle meter. A level
 * goes to VU, then to a position where 0 is rest and 1 is +3 VU, and the needle eases towards that
 * position. The eased position is the only state, kept in the kit's memory under the meter's id
 * between frames. The face geometry is worked out first, and arcs, marks and needle are placed
 * from its pivot. The return value says whether the needle is still on its way.
 */
#include "davud/ui/console/vu_meter.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "davud/ui/console/emblem.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::console {

namespace {

constexpr float kVuPi = std::numbers::pi_v<float>;
constexpr float kFullScale = 1.4125376F;  // 10^(3/20): +3 VU
// Distance, in scale positions, at which the needle counts as arrived. Snapping and the "still
// moving" answer share it, so a snapped needle reports itself at rest.
constexpr float kSettled = 0.0005F;

// Angle 0 points straight up and positive angles lean right; the cosine is subtracted because y
// grows downwards.
ImVec2 at_angle(const VuFace& f, float angle, float distance) {
  return ImVec2(f.pivot_x + distance * std::sin(angle), f.pivot_y - distance * std::cos(angle));
}

// from and to are scale positions, not angles; each of the 25 points is converted on its own.
void arc(ImDrawList& painter, const VuFace& f, float from, float to, float radius, float width, ImU32 colour) {
  std::vector<ImVec2> points;
  points.reserve(25);
  for (int i = 0; i < 25; ++i) {
    const float p = from + (to - from) * static_cast<float>(i) / 24.0F;
    points.push_back(at_angle(f, f.angle(p), radius));
  }
  painter.AddPolyline(points.data(), static_cast<int>(points.size()), colour, width, ImDrawFlags_None);
}

void needle_line(ImDrawList& painter, const VuFace& f, float angle, float h, ImVec2 offset, ImU32 colour) {
  ImVec2 a = at_angle(f, angle, std::max(0.0F, f.rho - 0.9F * h));
  ImVec2 b = at_angle(f, angle, f.rho + 0.07F * h);
  a.x += offset.x;
  a.y += offset.y;
  b.x += offset.x;
  b.y += offset.y;
  painter.AddLine(a, b, colour, std::clamp(0.022F * h, 1.0F, 2.0F));
}

}  // namespace

float vu_db(float level) {
  // Written as a negated test so that NaN lands here too, along with zero and negative levels.
  // Otherwise 0 VU sits at 18 dB below full level: a level of 0.1 is -20 dB and reads -2 VU.
  if (!(level > 0.000001F)) return -80.0F;
  return 20.0F * std::log10(level) + 18.0F;
}

// The scale is linear in amplitude, so 0 VU lies at 1 / 1.4125 = 0.708. The cap of 1.06, about
// +3.5 VU, lets the needle go slightly past the last mark.
float vu_position(float vu) {
  if (!std::isfinite(vu)) return 0.0F;
  return std::clamp(std::pow(10.0F, vu / 20.0F) / kFullScale, 0.0F, 1.06F);
}

float vu_needle(float from, float target, float dt) {
  const float d = std::isfinite(dt) ? std::clamp(dt, 0.0F, 0.1F) : 0.0F;
  // Exponential approach with a 75 ms time constant, so the speed does not hang on the frame rate:
  // a 16 ms frame covers about 19 % of the gap. The 0.1 s cap limits one long frame to about 74 %,
  // and an unusable dt gives no easing step.
  float next = from + (target - from) * (1.0F - std::exp(-d / 0.075F));
  if (std::abs(next - target) < kSettled) next = target;
  return next;
}

bool vu_mark_text_shown(const VuMark& mark, float width) {
  if (width >= 130.0F) return true;
  if (width >= 84.0F) return mark.major;
  return false;
}

VuFace vu_face(const widgets::Rect& rect) {
  VuFace f;
  const float m = std::clamp(0.06F * rect.height(), 2.5F, 5.0F);
  f.face = {rect.left + m, rect.top + m, rect.right - m, rect.bottom - m};
  const float w = f.face.width();
  const float h = f.face.height();
  const float s = std::min(0.26F * h, 0.192F * w);
  // Radius of a circle from its arc's height s and half chord 0.4 w. A 200 by 100 rect has a 190
  // by 90 face, so s = 23.4, half chord = 76 and rho is about 135. The pivot then lies well below
  // the face, and theta, the half angle of the arc, is about 0.6 radians.
  f.rho = s > 0.0F ? (s * s + (0.4F * w) * (0.4F * w)) / (2.0F * s) : 0.0F;
  f.pivot_x = f.face.center_x();
  f.pivot_y = f.face.top + 0.3F * h + f.rho;
  f.theta = std::asin(std::min(1.0F, std::max(0.05F, f.rho > 0.0F ? 0.4F * w / f.rho : 1.0F)));
  f.line = std::clamp(0.018F * h, 0.8F, 1.6F);
  return f;
}

// Run this once per frame for an id: each call applies the frame's time again, so a second one
// would speed the needle up. vu_meter already makes that call. A new id starts from rest at 0.
bool vu_needle_advance(widgets::Kit& kit, widgets::Id id, float level) {
  const float target = vu_position(vu_db(level));
  const float before = kit.memory().get<float>(id).value_or(0.0F);
  const float now = vu_needle(before, target, ImGui::GetIO().DeltaTime);
  kit.memory().insert(id, now);
  return std::abs(now - target) > kSettled;
}

bool vu_meter(widgets::Kit& kit, ImDrawList& painter, const widgets::Rect& rect, widgets::Id id, float level,
              std::string_view label) {
  const bool moving = vu_needle_advance(kit, id, level);
  const float now = kit.memory().get<float>(id).value_or(0.0F);

  // Bezel.
  painter.PushClipRect(ImVec2(rect.left - 1.0F, rect.top - 1.0F), ImVec2(rect.right + 1.0F, rect.bottom + 1.0F), true);
  widgets::rounded_vgradient(painter, rect, 4.0F, {58, 60, 66, 255}, {20, 21, 24, 255});
  painter.AddRect(ImVec2(rect.left + 0.5F, rect.top + 0.5F), ImVec2(rect.right - 0.5F, rect.bottom - 0.5F),
                  IM_COL32(0, 0, 0, 200), 4.0F, 1.0F);
  painter.AddLine(ImVec2(rect.left + 4.0F, rect.top + 1.0F), ImVec2(rect.right - 4.0F, rect.top + 1.0F),
                  IM_COL32(46, 46, 46, 46), 1.0F);
  painter.PopClipRect();

  const VuFace f = vu_face(rect);
  const widgets::Rect& F = f.face;
  const float W = F.width();
  const float H = F.height();
  // Leaves between the two clip pairs, so the clip stack stays balanced. The needle has already
  // advanced, and its answer is still returned.
  if (W <= 0.0F || H <= 0.0F) return moving;
  painter.PushClipRect(ImVec2(F.left, F.top), ImVec2(F.right, F.bottom), true);

  // Backlight: amber, brightest just above the bottom centre.
  painter.AddRectFilled(ImVec2(F.left, F.top), ImVec2(F.right, F.bottom), IM_COL32(232, 164, 60, 255));
  {
    widgets::Mesh fan;
    const widgets::Rgba rim{232, 164, 60, 255};
    fan.vertices.push_back({F.center_x(), F.bottom - 0.1F * H, 0, 0, {255, 232, 150, 255}});
    const float reach = std::hypot(W, H);
    // 49 rim points for 48 triangles: the last repeats the first to close the circle. The reach is
    // the face's full diagonal, so the corners are covered as well.
    for (int k = 0; k <= 48; ++k) {
      const float a = static_cast<float>(k) * 2.0F * kVuPi / 48.0F;
      fan.vertices.push_back({F.center_x() + reach * std::cos(a), F.bottom - 0.1F * H + reach * std::sin(a), 0, 0, rim});
    }
    for (std::uint32_t k = 1; k <= 48; ++k) fan.indices.insert(fan.indices.end(), {0, k, k + 1});
    widgets::add_mesh(painter, fan);
  }

  // Scale arcs, marks and texts.
  const float w = f.line;
  arc(painter, f, vu_position(-20.0F), vu_position(0.0F), f.rho, w, IM_COL32(30, 28, 26, 255));
  // Moved out by w because it is thicker: it spans rho - 0.6 w to rho + 2.6 w, so its inner edge
  // nearly meets that of the dark arc.
  arc(painter, f, vu_position(0.0F), 1.0F, f.rho + w, 3.2F * w, IM_COL32(196, 44, 36, 255));
  const float text_size = std::clamp(0.12F * H, 6.0F, 11.0F);
  for (const auto& mark : kVuMarks) {
    const float length = (mark.major ? 0.1F : 0.06F) * H;
    const float angle = f.angle(vu_position(mark.vu));
    const ImU32 colour = mark.vu > 0.0F ? IM_COL32(196, 44, 36, 255) : IM_COL32(30, 28, 26, 255);
    painter.AddLine(at_angle(f, angle, f.rho), at_angle(f, angle, f.rho + length), colour, w);
    if (vu_mark_text_shown(mark, W)) {
      const ImVec2 c = at_angle(f, angle, f.rho + length + 0.62F * text_size);
      const widgets::Rgba ink = mark.vu > 0.0F ? widgets::Rgba{196, 44, 36, 255} : widgets::Rgba{30, 28, 26, 255};
      widgets::draw_text(painter, widgets::Family::Proportional, text_size, c.x, c.y, widgets::Anchor::Center, ink,
                         mark.text);
    }
  }

  if (W >= 60.0F) {
    brand::brask_emblem(kit, painter, {F.center_x(), F.top + 0.55F * H}, std::clamp(0.14F * H, 6.0F, 13.0F),
                        {74, 70, 64, 255});
  }
  if (!label.empty()) {
    const float size = std::clamp(0.13F * H, 6.5F, 10.0F);
    const float height = widgets::text_size(widgets::Family::Bold, size, label).second;
    widgets::draw_text(painter, widgets::Family::Bold, size, F.left + 5.0F, F.bottom - 3.0F - height,
                       widgets::Anchor::LeftTop, {96, 66, 20, 255}, label);
  }

  // The needle and its shadow.
  const float angle = f.angle(now);
  needle_line(painter, f, angle, H, ImVec2(1.5F, 2.0F), IM_COL32(0, 0, 0, 46));
  needle_line(painter, f, angle, H, ImVec2(0.0F, 0.0F), IM_COL32(24, 22, 22, 255));

  // Pivot housing (its lower half falls outside the face).
  widgets::rounded_vgradient(painter,
                             {F.center_x() - 0.15F * W, F.bottom - 0.15F * H, F.center_x() + 0.15F * W,
                              F.bottom + 0.15F * H},
                             0.09F * H, {46, 46, 50, 255}, {16, 16, 18, 255});

  // Glass: a shade along the top and a faint sheen.
  widgets::vgradient(painter, {F.left, F.top, F.left + W, F.top + 0.16F * H}, {0, 0, 0, 70}, {0, 0, 0, 0});
  const ImVec2 sheen[4] = {ImVec2(F.left, F.top), ImVec2(F.left + 0.55F * W, F.top), ImVec2(F.left + 0.2F * W, F.bottom),
                           ImVec2(F.left, F.bottom)};
  painter.AddConvexPolyFilled(sheen, 4, IM_COL32(13, 13, 13, 13));
  painter.PopClipRect();

  painter.PushClipRect(ImVec2(rect.left - 1.0F, rect.top - 1.0F), ImVec2(rect.right + 1.0F, rect.bottom + 1.0F), true);
  painter.AddRect(ImVec2(F.left - 0.5F, F.top - 0.5F), ImVec2(F.right + 0.5F, F.bottom + 0.5F), IM_COL32(0, 0, 0, 150),
                  2.0F, 1.0F);
  painter.PopClipRect();
  return moving;
}

}  // namespace davud_ui::console
