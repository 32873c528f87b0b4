/*
 * Shows a fader's level in a small box above its cap for a short time after a change or a grab.
 * The tip's state lives in the UI memory per track and is stepped once per call, before any test
 * of whether it may show. A visible tip asks for a repaint by the time it runs out, so that it
 * vanishes without further input.
 */
#include "davud/ui/mix_window/fader_readout.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "davud/model/session.h"
#include "davud/ui/automation/touch_passes.h"
#include "davud/ui/plugins/frame_passes.h"
#include "davud/ui/widgets/colours.h"
#include "davud/ui/widgets/faders.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::mix_window {

namespace {

namespace ui = davud_kit::ui;
using davud_model::automation::AutomationMode;

constexpr float kTextSize = 11.0F;

bool in_group(const std::vector<Level>& group, davud_model::TrackId track) {
  return std::any_of(group.begin(), group.end(), [&](const Level& level) { return level.first == track; });
}

}  // namespace

// A start of minus infinity means the tip has long run out, so a strip drawn for the first time
// shows none.
FaderTip new_fader_tip(float stored) { return FaderTip{stored, -std::numeric_limits<double>::infinity(), false}; }

void fader_tip_step(FaderTip& tip, float stored, bool held, double now) {
  // A level that is not finite compares as a change every frame; it is kept
  // as the floor so that the tip settles.
  const float level = std::isfinite(stored) ? stored : -144.0F;
  const float change = std::fabs(tip.value - level);
  // A change comes before the tests of the hand. If the level moves in the very frame of the
  // release, the tip starts its full time and then runs out by itself.
  if (change > 0.0001F || !std::isfinite(change)) {
    tip = FaderTip{level, now, held};
  } else if (held && (!tip.held || std::isinf(tip.since))) {
    tip = FaderTip{level, now, true};
  } else if (!held && tip.held) {
    tip.since = -std::numeric_limits<double>::infinity();
    tip.held = false;
  }
}

// Zero or less means the tip is gone; a tip that has not started gives minus infinity.
double fader_tip_left(const FaderTip& tip, double now) { return tip.since + kFaderTipSeconds - now; }

bool fader_tip_allowed(bool playing, davud_model::automation::AutomationMode mode, bool records_volume) {
  // The comparison relies on the order of the enum: modes declared after Read count, so the place
  // of a new mode there matters.
  return playing && mode > davud_model::automation::AutomationMode::Read && records_volume;
}

std::string fader_tip_text(float stored_db) {
  // Written as a negated test so that NaN also reads as minus infinity. Other levels keep their
  // sign: 3 gives "+3.0 dB".
  if (!(stored_db > -143.9F)) return "-\u221E dB";
  return fmt::format("{:+.1f} dB", stored_db);
}

// For a text of 50 by 12 and a cap centred at (100, 200), the box is 62 by 18 with its left at 69
// and its top at 200 - 24 - 18 - 6 = 152. With the window's right edge at 120, the left moves to
// 56.
davud_kit::layout::Rect fader_tip_box(std::array<float, 2> text_size, float cap_x, float cap_y,
                                      const davud_kit::layout::Rect& content) {
  const float width = text_size[0] + 12.0F;
  const float height = text_size[1] + 6.0F;
  // Against the right edge first, then the left one, which wins in a narrow window.
  const float left = std::max(std::min(cap_x - width / 2.0F, content.right - width - 2.0F), content.left + 2.0F);
  // 6 points above the 48-point cap.
  const float top = std::max(cap_y - 24.0F - height - 6.0F, content.top + 2.0F);
  return {left, top, left + width, top + height};
}

davud_kit::ui::Id fader_readout_id(davud_model::TrackId track) {
  return davud_kit::ui::derive(0, "fader_readouts", track.value);
}
davud_kit::ui::Id fader_tip_id(davud_model::TrackId track) { return davud_kit::ui::derive(0, "fader_tip", track.value); }

void fader_readout(const Host& host, widgets::Kit& kit, const davud_model::track::Track& track, const FaderBand& band,
                   bool on_fader) {
  const auto& hands = host.passes().hands;
  const auto id = track.id;
  const bool grabbed = hands.volume_drag && hands.volume_drag->first == id && hands.pointer_down;
  // Faders that move along with the dragged one count as held, so their tips show too.
  const bool linked = hands.volume_drag && hands.group_leader == hands.volume_drag->first && in_group(hands.group, id);
  const bool held = on_fader || grabbed || linked;

  const float stored = track.mixer.volume_db;
  const double now = ImGui::GetTime();
  FaderTip tip = kit.memory().get<FaderTip>(fader_tip_id(id)).value_or(new_fader_tip(stored));
  // Stepped even when the tip may not show. Otherwise a level changed while stopped would look
  // like a fresh change when playback starts.
  fader_tip_step(tip, stored, held, now);
  kit.memory().insert(fader_tip_id(id), tip);

  if (!fader_tip_allowed(host.core.engine.transport().playing, track.mixer.automation_mode,
                         app::playback::TouchPasses::records(host.core.engine, "volume"))) {
    return;
  }
  const double left = fader_tip_left(tip, now);
  if (!(left > 0.0)) return;
  // Asked for the frame in which it goes.
  const double within = std::clamp(left, 0.02, kFaderTipSeconds);
  host.repaint_within = std::min(host.repaint_within.value_or(within), within);

  const std::string text = fader_tip_text(stored);
  const auto [text_w, text_h] = widgets::text_size(widgets::Family::Monospace, kTextSize, text);
  const widgets::Rect cap = widgets::fader_cap(band.fader, stored);
  const ImGuiViewport* viewport = ImGui::GetWindowViewport();
  const widgets::Rect content{viewport->Pos.x, viewport->Pos.y, viewport->Pos.x + viewport->Size.x,
                              viewport->Pos.y + viewport->Size.y};
  const widgets::Rect box = fader_tip_box({text_w, text_h}, cap.center_x(), cap.center_y(), content);

  // Over everything in its window, as a tooltip is.
  ImDrawList& painter = *ImGui::GetForegroundDrawList(ImGui::GetWindowViewport());
  painter.AddRectFilled(ImVec2(box.left, box.top), ImVec2(box.right, box.bottom), IM_COL32(22, 22, 24, 255), 4.0F);
  const widgets::Rgba outline = widgets::themed({50, 93, 144, 204}, {96, 101, 204, 204});
  painter.AddRect(ImVec2(box.left, box.top), ImVec2(box.right, box.bottom), widgets::packed(outline), 4.0F, 1.0F);
  // The box is dark under both themes, so the text keeps the dark theme's ink.
  widgets::draw_text(painter, widgets::Family::Monospace, kTextSize, box.left + 6.0F, box.top + 3.0F,
                     widgets::Anchor::LeftTop, {228, 231, 238, 255}, text);
  // Written in frames that draw the tip; the frame count tells a current text from an old one.
  kit.memory().insert(fader_readout_id(id), ReadoutDrawn{text, ImGui::GetFrameCount()});
}

}  // namespace davud_ui::mix_window
