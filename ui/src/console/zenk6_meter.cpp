// The Zenk6 needle meter: its ballistics as plain arithmetic, and the lit
// cream face it paints.

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string_view>

#include "davud/ui/console/emblem.h"
#include "davud/ui/console/zenk6.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::zenk6 {

namespace {

using widgets::Rgba;
// Single precision, so the glow's trigonometry stays in float like the coordinates it feeds.
constexpr float kMeterPi = std::numbers::pi_v<float>;

// Two stages in series. Attack and release are time constants in seconds that smooth the reading
// in dB; stiffness and damping drive a spring that pulls the needle to where that smoothed level
// sits on the scale. The rest values are where a needle starts before its first step.
struct Ballistics {
  float attack, release, stiffness, damping, rest_level, rest_position;
};
constexpr Ballistics kOutput{0.05F, 0.3F, 266.87408F, 24.177696F, -40.0F, 0.0F};
constexpr Ballistics kReduction{0.008F, 0.12F, 799.438F, 46.369907F, 0.0F, 1.0F};
const Ballistics& ballistics(MeterMode mode) { return mode == MeterMode::Output ? kOutput : kReduction; }

struct Mark {
  float db;
  std::string_view text;
  bool red;
};
// Marks hold no position: meter() places them through scale_position, so they follow a change to
// the curve. The coloured arcs there are fixed numbers and do not.
constexpr std::array<Mark, 9> kReductionMarks{{{30, "30", true},
                                               {20, "20", true},
                                               {14, "14", true},
                                               {10, "10", true},
                                               {6, "6", false},
                                               {4, "4", false},
                                               {2, "2", false},
                                               {1, "1", false},
                                               {0, "0", false}}};
constexpr std::array<Mark, 9> kOutputMarks{{{-30, "-30", false},
                                            {-20, "-20", false},
                                            {-10, "-10", false},
                                            {0, "0", false},
                                            {4, "+4", false},
                                            {10, "10", false},
                                            {18, "18", false},
                                            {22, "22", true},
                                            {25, "25", true}}};

ImU32 meter_packed(Rgba c) { return widgets::packed(c); }

}  // namespace

// Maps dB to 0 at the left end and 1 at the right. Output spans -30 to 25 dB, so 0 dB lands at
// (30/55)^1.3, about 0.45. Reduction runs backwards: 0 dB is 1, 10 dB about 0.47 and 30 dB is 0.
// The clamp also keeps pow from a negative base, which would give NaN.
float scale_position(MeterMode mode, float db) {
  if (mode == MeterMode::Output) return std::pow(std::clamp((db + 30.0F) / 55.0F, 0.0F, 1.0F), 1.3F);
  return 1.0F - std::pow(std::clamp(db / 30.0F, 0.0F, 1.0F), 0.58F);
}

// The louder channel sets the reading. A level of 1.0 reads 22 dB, where the red arc starts, and
// 0.1 reads 2 dB.
float output_reading(float left, float right) {
  const float level = std::max(left, right);
  // Written as a negated comparison so that a NaN level takes this branch too, as do silence and
  // negative values, before log10 sees them.
  if (!(level > 0.000001F)) return -60.0F;
  return 20.0F * std::log10(level) + 22.0F;
}

Needle needle_step(Needle needle, MeterMode mode, float reading, bool clip, float dt) {
  const auto& b = ballistics(mode);
  // A long pause counts as 50 ms, so a spring substep is at most 12.5 ms and the integration stays
  // stable. A negative or non-finite dt moves nothing.
  dt = std::isfinite(dt) ? std::clamp(dt, 0.0F, 0.05F) : 0.0F;
  // The needle is carried from call to call, so one NaN let in here would stay in its level and
  // position.
  if (!std::isfinite(reading)) reading = mode == MeterMode::Output ? -60.0F : 0.0F;
  const float input = mode == MeterMode::Output ? std::clamp(reading, -60.0F, 30.0F) : std::clamp(reading, 0.0F, 30.0F);
  if (!needle.primed) {
    needle.level = b.rest_level;
    needle.position = b.rest_position;
    needle.primed = true;
  }
  // Rising readings use the attack and falling ones the release. With output at -40, an input of 0
  // and dt = 0.05, the level covers 63% of the way and reaches about -14.7.
  const float tau = input > needle.level ? b.attack : b.release;
  needle.level += (input - needle.level) * (1.0F - std::exp(-dt / tau));
  const float target = scale_position(mode, needle.level);
  const float h = dt / 4.0F;
  for (int i = 0; i < 4; ++i) {
    // Velocity is updated first and the position then uses the new value. That order keeps the
    // spring from gaining energy at these step sizes.
    needle.velocity += ((target - needle.position) * b.stiffness - b.damping * needle.velocity) * h;
    needle.position += needle.velocity * h;
  }
  // Leaves room for a small overshoot past either end of the scale.
  needle.position = std::clamp(needle.position, -0.03F, 1.03F);
  // A clip holds for one second after the last clipped reading. Reduction needles leave the hold
  // as it was.
  if (mode == MeterMode::Output) needle.hold = clip ? 1.0F : std::max(needle.hold - dt, 0.0F);
  return needle;
}

// Tells whether another frame is needed: the needle is off its target, still has speed, or a clip
// hold is running. The thresholds stop redraws once the remaining motion is too small to see.
bool needle_moving(const Needle& needle, MeterMode mode) {
  const float target = scale_position(mode, needle.level);
  return std::abs(needle.position - target) > 0.0008F || std::abs(needle.velocity) > 0.002F || needle.hold > 0.0F;
}

// Each call moves the stored needle on by dt. meter() already calls this, so calling both for one
// id in the same frame would run that needle at double speed.
bool meter_advance(widgets::Kit& kit, widgets::Id id, MeterMode mode, float reading, bool clip, float dt) {
  auto& memory = kit.memory();
  const Needle needle = needle_step(memory.get<Needle>(id).value_or(Needle{}), mode, reading, clip, dt);
  memory.insert(id, needle);
  return needle_moving(needle, mode);
}

bool meter(widgets::Kit& kit, ImDrawList& painter, const widgets::Rect& rect, widgets::Id id, MeterMode mode,
           float reading, bool clip, float dt) {
  const bool moving = meter_advance(kit, id, mode, reading, clip, dt);
  const Needle needle = kit.memory().get<Needle>(id).value_or(Needle{});
  const bool output = mode == MeterMode::Output;

  // Bezel.
  painter.PushClipRect(ImVec2(rect.left - 1.0F, rect.top - 1.0F), ImVec2(rect.right + 1.0F, rect.bottom + 1.0F), true);
  widgets::rounded_vgradient(painter, rect, 6.0F, {196, 192, 180, 255}, {98, 94, 84, 255});
  painter.AddRect(ImVec2(rect.left + 0.5F, rect.top + 0.5F), ImVec2(rect.right - 0.5F, rect.bottom - 0.5F),
                  IM_COL32(0, 0, 0, 190), 6.0F, 1.0F);
  painter.PopClipRect();

  const widgets::Rect F{rect.left + 3.0F, rect.top + 3.0F, rect.right - 3.0F, rect.bottom - 3.0F};
  // Leaves before the face's clip rectangle is pushed, so the clip stack stays balanced. The
  // needle has already been advanced by then.
  if (F.width() <= 0.0F || F.height() <= 0.0F) return moving;
  painter.PushClipRect(ImVec2(F.left, F.top), ImVec2(F.right, F.bottom), true);
  const float W = F.width();
  const float H = F.height();
  // Sizes are given for a face 97 points high and scale with it; at that height u is 1.
  const float u = H / 97.0F;
  const float gx = F.center_x();
  constexpr Rgba kFace{217, 184, 124, 255};
  painter.AddRectFilled(ImVec2(F.left, F.top), ImVec2(F.right, F.bottom), meter_packed(kFace), 4.0F);

  // The glow: a fan from a warm centre to the face colour.
  {
    widgets::Mesh fan;
    const float cy = F.top + 0.4F * H;
    fan.vertices.push_back({gx, cy, 0, 0, {250, 240, 214, 255}});
    // The rim has 49 points, the last repeating the first angle, so triangle 48 can use vertex 49
    // and close the fan. The rim takes the face colour, so no edge shows where the glow ends.
    for (int j = 0; j <= 48; ++j) {
      const float a = 2.0F * kMeterPi * static_cast<float>(j) / 48.0F;
      fan.vertices.push_back({gx + 0.62F * W * std::cos(a), cy + 0.95F * H * std::sin(a), 0, 0, kFace});
    }
    for (std::uint32_t k = 1; k <= 48; ++k) fan.indices.insert(fan.indices.end(), {0, k, k + 1});
    widgets::add_mesh(painter, fan);
  }

  const ImVec2 pivot(gx, F.bottom + 0.32F * H);
  const float r0 = 0.92F * H;
  // Picks the swing that leaves the end numerals 8 units inside the sides. With W = 160 and H = 97
  // that is asin(72 / 102.74), about 0.78 radians; a face 200 wide would allow more and is held at
  // 0.86.
  const float theta_max =
      std::min(std::asin(std::clamp((0.5F * W - 8.0F * u) / (r0 + 13.5F * u), 0.3F, 1.0F)), 0.86F);
  // Position 0 leans fully left, 0.5 stands upright and 1 leans fully right.
  auto angle = [&](float p) { return theta_max * (2.0F * p - 1.0F); };
  auto at = [&](float theta, float radius) {
    return ImVec2(pivot.x + radius * std::sin(theta), pivot.y - radius * std::cos(theta));
  };
  auto arc = [&](float a, float b, float radius, float width, Rgba colour) {
    if (width <= 0.0F) return;
    std::array<ImVec2, 25> points;
    for (int i = 0; i <= 24; ++i) points[static_cast<std::size_t>(i)] = at(angle(a + (b - a) * i / 24.0F), radius);
    painter.AddPolyline(points.data(), 25, meter_packed(colour), width, ImDrawFlags_None);
  };
  constexpr Rgba kAmber{217, 138, 30, 255};
  constexpr Rgba kRed{200, 53, 42, 255};
  constexpr Rgba kInk{31, 26, 18, 255};
  constexpr Rgba kRedInk{179, 42, 32, 255};
  if (output) {
    // The bounds are scale_position at 18 and 22 dB, worked out beforehand; a new output curve
    // needs new numbers.
    arc(0.8378034F, 0.9296786F, r0 + 2.5F * u, 4.0F * u, kAmber);
    arc(0.9296786F, 1.0F, r0 + 2.5F * u, 4.0F * u, kRed);
  } else {
    // These are scale_position at 8 and 4 dB of reduction. Reduction grows to the left, so red
    // starts at position 0.
    arc(0.5354185F, 0.68921185F, r0 + 2.5F * u, 4.0F * u, kAmber);
    arc(0.0F, 0.5354185F, r0 + 2.5F * u, 4.0F * u, kRed);
  }
  arc(0.0F, 1.0F, r0, 1.0F, kInk);

  const float mark_size = std::clamp(9.5F * u, 6.0F, 11.0F);
  const auto& marks = output ? kOutputMarks : kReductionMarks;
  for (const auto& mark : marks) {
    const float theta = angle(scale_position(mode, mark.db));
    const Rgba ink = mark.red ? kRedInk : kInk;
    painter.AddLine(at(theta, r0), at(theta, r0 + 6.0F * u), meter_packed(ink), 1.2F);
    const ImVec2 c = at(theta, r0 + 13.5F * u);
    widgets::draw_text(painter, widgets::Family::Bold, mark_size, c.x, c.y, widgets::Anchor::Center, ink, mark.text);
  }
  // Fine ticks are even in needle position, not in dB.
  for (int j = 0; j <= 40; ++j) {
    const float theta = angle(static_cast<float>(j) / 40.0F);
    painter.AddLine(at(theta, r0), at(theta, r0 + 3.0F * u), IM_COL32(22, 18, 13, 179), 0.6F);
  }

  widgets::draw_text(painter, widgets::Family::Bold, std::clamp(10.0F * u, 6.5F, 11.5F), gx, F.top + 0.58F * H,
                     widgets::Anchor::Center, {26, 22, 15, 217}, output ? "d B u" : "G R   d B");
  brand::brask_emblem(kit, painter, {gx, F.top + 0.715F * H}, std::clamp(9.0F * u, 6.0F, 11.0F), {25, 21, 14, 204});

  const float theta = angle(needle.position);
  const ImVec2 tip = at(theta, r0 + 9.0F * u);
  painter.AddLine(ImVec2(pivot.x + 3.0F, pivot.y + 2.5F), ImVec2(tip.x + 3.0F, tip.y + 2.5F), IM_COL32(0, 0, 0, 50),
                  2.0F);
  painter.AddLine(pivot, tip, output ? IM_COL32(20, 20, 20, 255) : IM_COL32(163, 39, 30, 255), 1.35F);

  widgets::Mesh glass;
  // The strip from here down is opaque and drawn after the needle, so it hides the needle's lower
  // end.
  const float cover = F.bottom - 14.0F * u;
  widgets::quad(glass, {F.left, cover, F.right, F.bottom}, {28, 30, 33, 255}, {28, 30, 33, 255}, {5, 5, 6, 255},
                {5, 5, 6, 255});
  widgets::quad(glass, {F.left, F.top, F.right, F.top + 14.0F * u}, {0, 0, 0, 140}, {0, 0, 0, 140}, {0, 0, 0, 0},
                {0, 0, 0, 0});
  widgets::quad(glass, {F.left, F.top, F.right, F.top + 0.42F * H}, {20, 20, 20, 20}, {20, 20, 20, 20}, {0, 0, 0, 0},
                {0, 0, 0, 0});
  widgets::add_mesh(painter, glass);
  painter.AddLine(ImVec2(F.left, cover + 0.5F), ImVec2(F.right, cover + 0.5F), IM_COL32(20, 20, 20, 20), 1.0F);
  constexpr std::array<std::uint8_t, 9> kEdge{90, 80, 70, 59, 50, 39, 29, 19, 9};
  // One line per pixel column, darkest at the left edge.
  for (std::size_t k = 0; k < kEdge.size(); ++k) {
    const float x = F.left + static_cast<float>(k);
    painter.AddLine(ImVec2(x, F.top), ImVec2(x, F.bottom), IM_COL32(0, 0, 0, kEdge[k]), 1.0F);
  }
  painter.PopClipRect();
  return moving;
}

}  // namespace davud_ui::zenk6
