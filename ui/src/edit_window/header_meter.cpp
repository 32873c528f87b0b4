/*
 * Draws the narrow level meter at the right edge of a track header, with a clip light on top that
 * can be clicked out. meter_position turns a level into a height, meter_picture turns a reading
 * into coloured rectangles without drawing anything, and header_meter looks up the reading, paints
 * the picture and handles the click. The number of shapes depends only on whether there are one or
 * two bars, not on the level.
 */
#include "davud/ui/edit_window/header_meter.h"

#include "davud/ui/edit_window/track_header.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "davud/model/track.h"
#include "davud/ui/docking/main_area.h"
#include "davud/ui/plugins/frame_passes.h"
#include "davud/ui/widgets/toggles.h"

namespace davud_ui::edit_window::header {

namespace {

// Heights where the colour changes. On the scale of meter_position, 0.58 is -12 dB and 0.895 is -3
// dB.
constexpr float kGreenTop = 0.58F;
constexpr float kYellowTop = 0.895F;
// Three segments and a hold line.
constexpr int kMostShapesPerBar = 4;

// colours() fills these by position, so the order of the members must match its list.
struct MeterColours {
  widgets::Rgba ground, low, middle, top, light_out;
};
MeterColours colours() {
  return {widgets::themed(widgets::opaque(52, 54, 58), widgets::opaque(8, 9, 11)),
          widgets::themed(widgets::opaque(36, 160, 58), widgets::opaque(52, 222, 140)),
          widgets::themed(widgets::opaque(190, 162, 20), widgets::opaque(250, 208, 70)),
          widgets::themed(widgets::opaque(195, 42, 35), widgets::opaque(255, 64, 64)),
          widgets::themed({35, 8, 6, 46}, {46, 12, 12, 46})};
}

}  // namespace

// Maps a linear level to 0..1 in three straight pieces: -80 to -40 dB takes the lowest tenth, -40
// to -20 dB the next two, and -20 to 0 dB the rest. A level of 0.1 is -20 dB and gives 0.3; 0.5 is
// about -6 dB and gives 0.79. Silence, NaN, infinity and anything at or below -80 dB give no
// position, and the first test keeps zero away from the logarithm.
std::optional<float> meter_position(float level) noexcept {
  if (!(level > 0.000001F)) return std::nullopt;
  const double db = 20.0 * std::log10(static_cast<double>(level));
  if (!std::isfinite(db) || db <= -80.0) return std::nullopt;
  if (db >= 0.0) return 1.0F;
  if (db < -40.0) return static_cast<float>((db + 80.0) / 40.0 * 0.1);
  if (db < -20.0) return static_cast<float>((db + 40.0) / 20.0 * 0.2 + 0.1);
  return static_cast<float>((db + 20.0) / 20.0 * 0.7 + 0.3);
}

// A null reading gives the strip, an unlit light and no bars.
MeterPicture meter_picture(const layout::Rect& header, int bars, const MeterDisplay* reading) {
  const MeterColours c = colours();
  const float x1 = header.right;
  const float y0 = header.top;
  const float y1 = header.bottom;
  MeterPicture out;
  out.strip = {x1 - 8.0F, y0, x1, y1};
  const bool clipped = reading != nullptr && reading->clip;
  out.light = {{x1 - 7.0F, y0, x1 - 1.0F, y0 + 4.0F}, clipped ? c.top : c.light_out};
  const int n = bars <= 1 ? 1 : 2;
  // As many shapes whatever the meter reads: the lanes drawn after it then
  // keep their places in the window's drawing from frame to frame, and a
  // frame is told from the last by the corners that moved.
  const auto most = static_cast<std::size_t>(kMostShapesPerBar * n);
  out.unlit = most;
  if (reading == nullptr) return out;
  // The bars share 6 px: one bar takes it all, two take 2.5 px each with 1 px between them.
  const float w = (6.0F - static_cast<float>(n - 1)) / static_cast<float>(n);
  // Full bar height, leaving out the 4 px light and a 1 px gap.
  const float a = y1 - y0 - 5.0F;
  for (int i = 0; i < n; ++i) {
    const float left = x1 - 7.0F + static_cast<float>(i) * (w + 1.0F);
    const float right = left + w;
    if (const auto q = meter_position(reading->peak[static_cast<std::size_t>(i)])) {
      // Each colour starts where the one below ends. With a height of 40 and a position of 0.7,
      // green covers the lowest 23.2 px and yellow goes on up to 28.
      if (*q > 0.0F) out.bars.push_back({{left, y1 - a * std::min(*q, kGreenTop), right, y1}, c.low});
      if (*q > kGreenTop) {
        out.bars.push_back({{left, y1 - a * std::min(*q, kYellowTop), right, y1 - kGreenTop * a}, c.middle});
      }
      if (*q > kYellowTop) {
        out.bars.push_back({{left, y1 - a * std::min(*q, 1.0F), right, y1 - kYellowTop * a}, c.top});
      }
    }
    // The hold line is 1 px thick and left out at 0.01 or below, about -76 dB. It is never green.
    if (const auto q = meter_position(reading->hold[static_cast<std::size_t>(i)]); q && *q > 0.01F) {
      const float y = y1 - *q * a;
      out.bars.push_back({{left, y - 0.5F, right, y + 0.5F}, *q > kYellowTop ? c.top : c.middle});
    }
  }
  // Makes up the fixed total. One bar with two segments and a hold line has 3 shapes, so 1 is left
  // over.
  out.unlit = most > out.bars.size() ? most - out.bars.size() : 0;
  return out;
}

void header_meter(const Host& host, const davud_model::track::Track& track, const layout::Rect& header) {
  auto& displays = host.passes().meters.tracks;
  const auto found = displays.find(track.id);
  // Not const, because put_out works on the stored reading itself. Null when the track has no
  // entry.
  MeterDisplay* reading = found == displays.end() ? nullptr : &found->second;
  const MeterPicture picture = meter_picture(header, track.channels() == 1 ? 1 : 2, reading);
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const auto fill = [&](const layout::Rect& r, widgets::Rgba colour) {
    painter.AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), widgets::packed(colour));
  };
  fill(picture.strip, colours().ground);
  fill(picture.light.rect, picture.light.colour);
  for (const auto& shape : picture.bars) fill(shape.rect, shape.colour);
  const layout::Rect unlit{picture.strip.left, picture.strip.bottom, picture.strip.right, picture.strip.bottom};
  // These have no height, so nothing is seen, yet ImGui still adds their corners. The colour must
  // not be fully transparent, since ImGui skips such rectangles.
  for (std::size_t k = 0; k < picture.unlit; ++k) fill(unlit, colours().ground);
  const bool lit = reading != nullptr && reading->clip;
  if (widgets::clip_light_clicked(docking::kit_context(host.core()), as_kit(picture.light.rect), lit))
    meters::put_out(*reading);
}

}  // namespace davud_ui::edit_window::header
