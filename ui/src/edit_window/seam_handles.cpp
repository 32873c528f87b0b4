/*
 * Draws and runs two drag gestures on a track's lane: pulling down on a seam between clips to make
 * a crossfade, and pulling an audio clip's edge with Ctrl to stretch or compress it. Both are
 * called while the window is being drawn and keep what must last between frames in the kit's
 * memory: the press height for a seam, the held clip and side for an edge. While dragging they
 * only paint a preview; the edit is sent to the core as one command on release. Each returns
 * whether one of its handles is in use.
 */
#include "davud/ui/edit_window/seam_handles.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include <fmt/format.h>
#include <imgui.h>

#include "davud/kit/ui/ids.h"
#include "davud/kit/ui/kit.h"
#include "davud/time/saturating.h"
#include "davud/ui/app_core.h"
#include "davud/ui/docking/main_area.h"
#include "davud/ui/edit_window/hit_test.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::edit_window::input {

namespace {

namespace kit = davud_kit::ui;
using davud_model::session::EditMode;
using Json = nlohmann::ordered_json;

ImVec2 v(float x, float y) { return ImVec2(x, y); }

widgets::Rgba accent() { return theme::is_light() ? widgets::opaque(62, 116, 180) : widgets::opaque(120, 126, 255); }

// The conversion cuts off the fraction, so callers add 0.5 beforehand to round: 169.75 becomes
// 170.25 and then 170.
std::uint8_t channel(float value) { return static_cast<std::uint8_t>(std::clamp(value, 0.0F, 255.0F)); }

// The handle's rectangle clipped to the window's clip rectangle.
kit::Rect clipped(float left, float top, float right, float bottom) {
  // A handle wholly outside the clip rectangle comes back with its edges crossed, left past right
  // or top past bottom.
  const ImVec2 lo = ImGui::GetWindowDrawList()->GetClipRectMin();
  const ImVec2 hi = ImGui::GetWindowDrawList()->GetClipRectMax();
  return {std::max(left, lo.x), std::max(top, lo.y), std::min(right, hi.x), std::min(bottom, hi.y)};
}

// Both grid modes snap by themselves; the flag turns snapping on in the other modes.
bool snapping(const Session& session) {
  const auto mode = session.edit.edit_mode;
  return mode == EditMode::Grid || mode == EditMode::GridRelative || session.edit.flag("edit.snap_to_grid");
}

// The badge beside the pointer while a clip edge is stretched: the clip's
// colour lightened, a stopwatch glyph in a contrasting ink.
void stretch_badge(ImDrawList& painter, const davud_model::track::Track& track, const davud_model::clip::Clip& clip,
                   float px, float py) {
  // A clip without a colour of its own takes its track's.
  const auto rgb = clip.color.value_or(track.color);
  theme::TrackColour base{rgb[0], rgb[1], rgb[2]};
  if (theme::VIVID_LOOK) base = theme::vivid(base);
  const float c[3] = {static_cast<float>(base.r), static_cast<float>(base.g), static_cast<float>(base.b)};
  float tint[3];
  // Mixes 55% of the colour with 45% white, 114.75 being 45% of 255. A channel of 100 becomes 170;
  // one of 255 would reach 255.5 and is held at 255.
  for (int i = 0; i < 3; ++i) tint[i] = std::min(c[i] * 0.55F + 114.75F + 0.5F, 255.0F);
  const bool dark_ink = 0.299F * std::floor(tint[0]) + 0.587F * std::floor(tint[1]) + 0.114F * std::floor(tint[2]) > 90.0F;
  float ink[3];
  for (int i = 0; i < 3; ++i) ink[i] = dark_ink ? c[i] * 0.22F + 0.5F : c[i] * 0.28F + 183.6F + 0.5F;
  const ImU32 tint_colour = widgets::packed(widgets::opaque(channel(tint[0]), channel(tint[1]), channel(tint[2])));
  const ImU32 ink_colour = widgets::packed(widgets::opaque(channel(ink[0]), channel(ink[1]), channel(ink[2])));
  // The badge's centre sits right of and above the pointer, which leaves the pointer's tip
  // uncovered: the box starts 7.5 pixels to the right and ends 5 pixels above.
  const float x = px + 16.0F;
  const float y = py - 12.0F;
  painter.AddRectFilled(v(x - 8.5F, y - 7.0F), v(x + 8.5F, y + 7.0F), tint_colour, 4.0F);
  painter.AddRect(v(x - 8.5F, y - 7.0F), v(x + 8.5F, y + 7.0F), ink_colour, 4.0F, 1.0F);
  const float cx = x + 0.6F;
  const float cy = y - 0.4F;
  painter.AddCircle(v(cx, cy), 4.6F, ink_colour, 0, 1.3F);
  painter.AddCircle(v(cx + 0.4F, cy + 0.3F), 2.07F, ink_colour, 0, 1.1F);
  painter.AddLine(v(cx - 6.9F, cy + 4.6F), v(cx + 5.52F, cy + 4.6F), ink_colour, 1.4F);
  painter.AddLine(v(cx - 6.9F, cy + 4.6F), v(cx - 7.82F, cy + 0.46F), ink_colour, 1.1F);
}

// Made from the track alone, with 0 where the handles' ids take the area, so each area showing
// this track finds the same hold.
kit::Id held_key(const davud_model::track::Track& track) { return kit::derive(0, "tce-held", track.id.value); }

}  // namespace

// Vertical travel is turned into time at the horizontal zoom: 30 pixels down at 100 samples per
// pixel give 3000 samples. Moving above the origin counts as 0.
std::int64_t seam_length(float origin_y, float pointer_y, double samples_per_px) noexcept {
  const double drag = std::max(0.0, static_cast<double>(pointer_y) - static_cast<double>(origin_y));
  const double length = drag * samples_per_px;
  // Caught before the conversion because NaN has no integer value; zero travel times an infinite
  // zoom would produce it.
  if (std::isnan(length)) return 0;
  return davud_time::trunc_to_i64(length);
}

std::string crossfade_text(std::int64_t length, std::uint32_t rate) {
  // The length is one side of the seam, so it is doubled: 3000 samples at 48000 Hz read "125 ms".
  // A rate of 0 counts as 1 to avoid dividing by zero.
  const double ms = static_cast<double>(length) * 2.0 / static_cast<double>(std::max<std::uint32_t>(rate, 1)) * 1000.0;
  return fmt::format("{:.0f} ms", ms);
}

// Colour and alpha are scaled together, as in premultiplied colours: at 18 percent a channel of
// 120 becomes 22 and alpha 46. The alpha passed in is ignored.
widgets::Rgba accent_at(widgets::Rgba accent, int percent) noexcept {
  const auto scaled = [&](std::uint8_t c) {
    return static_cast<std::uint8_t>(std::clamp(static_cast<float>(c) * static_cast<float>(percent) / 100.0F + 0.5F, 0.0F, 255.0F));
  };
  return {scaled(accent.r), scaled(accent.g), scaled(accent.b),
          static_cast<std::uint8_t>(std::clamp(std::lround(255.0 * percent / 100.0), 0L, 255L))};
}

namespace stretch_edges {

// A clip may go from a tenth of its length to ten times it, and never below one sample: 48000
// gives 4800 to 480000, and 5 gives 1 to 50.
std::pair<std::int64_t, std::int64_t> length_bounds(std::int64_t length) noexcept {
  return {std::max<std::int64_t>(1, length / 10), davud_time::sat_mul(length, 10)};
}

// The edge opposite the dragged one stays put. For a clip from 10000 to 11000, dragging the start
// to 10950 is stopped at 10900, which leaves the minimum of 100; dragging the end to 10500 gives
// 500.
std::int64_t compressed_length(const davud_model::clip::Clip& clip, std::int64_t at, bool start_side) noexcept {
  const auto [low, high] = length_bounds(clip.length);
  const std::int64_t end = clip.end();
  const std::int64_t length = start_side ? davud_time::sat_sub(end, std::min(at, davud_time::sat_sub(end, low)))
                                         : davud_time::sat_sub(std::max(at, davud_time::sat_add(clip.start, low)), clip.start);
  // std::clamp needs its bounds in order, and a clip of length 0 has a low of 1 and a high of 0.
  return std::clamp(length, low, std::max(low, high));
}

std::string percent_text(std::int64_t new_length, std::int64_t length) {
  return fmt::format(" {:.2f}% ", static_cast<double>(new_length) / static_cast<double>(std::max<std::int64_t>(length, 1)) * 100.0);
}

}  // namespace stretch_edges

bool seam_handles(AppCore& core, std::uint32_t area, const davud_model::track::Track& track, const layout::Rect& lane,
                  const layout::Rect& timeline) {
  if (lane.height() < 18.0F) return false;
  // The session below is a reference obtained through this local, so it has to stay in scope for
  // the whole function, also after a command has run.
  const davud_engine::Snapshot snapshot = core.engine.snapshot();
  const Session& session = *snapshot;
  auto& context = docking::kit_context(core);
  const ImGuiIO& io = ImGui::GetIO();
  const bool pointer_known = ImGui::IsMousePosValid(&io.MousePos);
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const auto clips = lane_clips(track);
  bool ends = false;
  for (const std::int64_t seam : seam_crossfade(clips, session, timeline.left)) {
    const float x = x_at(session, timeline.left, seam);
    if (x < timeline.left || x > timeline.right) continue;
    // The seam's position is part of the id, so a drag is followed only while its seam stays at
    // the same sample.
    const kit::Id id = kit::derive(area, "seam-xfade", track.id.value, seam);
    const auto response = kit::interact(context, clipped(x - 3.5F, lane.top + 1.5F, x + 3.5F, lane.top + 12.5F), id,
                                        kit::Sense::drags());
    const bool near = pointer_known && io.MousePos.x >= lane.left && io.MousePos.x <= lane.right &&
                      io.MousePos.y >= lane.top && io.MousePos.y <= lane.bottom && std::abs(io.MousePos.x - x) < 28.0F;
    // A drag goes on when the pointer leaves the neighbourhood, and its last frame must still get
    // through to send the command and clear the memory.
    if (!near && !response.dragged && !response.drag_stopped) continue;
    const bool lit = response.hovered || response.dragged;
    const float cy = lane.top + 7.0F;
    painter.AddRectFilled(v(x - 5.5F, cy - 5.5F), v(x + 5.5F, cy + 5.5F),
                          widgets::packed(lit ? accent() : widgets::Rgba{0, 0, 0, 170}), 3.0F);
    painter.AddRect(v(x - 5.5F, cy - 5.5F), v(x + 5.5F, cy + 5.5F), widgets::packed(widgets::white), 3.0F, 1.0F);
    painter.AddLine(v(x - 2.5F, cy - 2.5F), v(x + 2.5F, cy + 2.5F), widgets::packed(widgets::white), 1.5F);
    painter.AddLine(v(x - 2.5F, cy + 2.5F), v(x + 2.5F, cy - 2.5F), widgets::packed(widgets::white), 1.5F);
    if (lit) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
    if (response.hovered && !response.dragged) ImGui::SetTooltip("%s", std::string(i18n::tr("Drag down for a crossfade")).c_str());
    if (response.hovered || response.dragged || response.drag_stopped) ends = true;
    // Measured from where the button went down, not from where the drag was recognised, so the
    // first pixels of travel count too.
    if (response.drag_started && response.press_origin) context.memory().insert(id, response.press_origin->second);
    const auto origin = context.memory().get<float>(id);
    // Removed only after the origin was read: the release frame still needs it for the final
    // length, which would otherwise be 0 and make no crossfade.
    if (response.drag_stopped) context.memory().remove<float>(id);
    const std::int64_t length =
        origin && pointer_known ? seam_length(*origin, io.MousePos.y, session.edit.zoom.samples_per_px) : 0;
    if (response.dragged && length >= 1) {
      // The preview covers the same span the command gets, the length on both sides of the seam:
      // 96000 with 3000 gives 93000 to 99000.
      const float x0 = x_at(session, timeline.left, davud_time::sat_sub(seam, length));
      const float x1 = x_at(session, timeline.left, davud_time::sat_add(seam, length));
      const auto a = accent();
      painter.AddRectFilled(v(x0, lane.top), v(x1, lane.bottom), widgets::packed(accent_at(a, 18)));
      painter.AddLine(v(x0, lane.top), v(x1, lane.bottom), widgets::packed(a), 1.5F);
      painter.AddLine(v(x0, lane.bottom), v(x1, lane.top), widgets::packed(a), 1.5F);
      const std::string text = crossfade_text(length, session.sample_rate.hz);
      const auto [w, h] = widgets::text_size(widgets::Family::Proportional, 10.0F, text);
      (void)h;
      widgets::draw_text(painter, widgets::Family::Proportional, 10.0F, x - w / 2.0F, lane.top + 18.0F,
                         widgets::Anchor::LeftTop, widgets::white, text);
    }
    // A release with no downward travel has length 0 and changes nothing.
    if (response.drag_stopped && length >= 1) {
      (void)core.run("edit.fades_create", {{"tracks", Json::array({track.id.value})},
                                           {"start", davud_time::sat_sub(seam, length)},
                                           {"end", davud_time::sat_add(seam, length)}});
    }
  }
  return ends;
}

bool time_compress_edges(AppCore& core, std::uint32_t area, const davud_model::track::Track& track,
                         const layout::Rect& lane, const layout::Rect& timeline) {
  auto& context = docking::kit_context(core);
  const kit::Id key = held_key(track);
  const auto held = context.memory().get<stretch_edges::Held>(key);
  const ImGuiIO& io = ImGui::GetIO();
  // Ctrl is needed only to begin. Once an edge is held the gesture continues without it.
  if (!io.KeyCtrl && !held) return false;
  const davud_engine::Snapshot snapshot = core.engine.snapshot();
  const Session& session = *snapshot;
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const bool pointer_known = ImGui::IsMousePosValid(&io.MousePos);
  bool active = false;
  for (const auto& clip : track.clips()) {
    if (!std::holds_alternative<davud_model::clip::AudioContent>(clip.content)) continue;
    const float x0 = x_at(session, timeline.left, clip.start);
    const float x1 = x_at(session, timeline.left, clip.end());
    if (x1 < timeline.left || x0 > timeline.right || x1 - x0 < 6.0F) continue;
    // Each edge zone is at most a third of the clip, so the two never meet: a clip 12 pixels wide
    // gets 4 at each end, and from 24 pixels on they stay at 8.
    const float e = std::min((x1 - x0) / 3.0F, 8.0F);
    for (const bool side : {true, false}) {
      // During a hold the other edges are passed over, so crossing them neither lights them nor
      // starts a second gesture.
      if (held && (held->clip != clip.id || held->side != side)) continue;
      const kit::Id id = kit::derive(area, "tce", clip.id.value, side);
      const auto rect = side ? clipped(x0, lane.top, x0 + e, lane.bottom) : clipped(x1 - e, lane.top, x1, lane.bottom);
      const auto response = kit::interact(context, rect, id, kit::Sense::drags());
      const bool holding = held.has_value();
      if (!response.hovered && !response.dragged && !holding && !response.drag_stopped) continue;
      active = true;
      ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
      if (pointer_known) stretch_badge(painter, track, clip, io.MousePos.x, io.MousePos.y);
      // The copy read at the top does not change, so the hold takes effect from the next call;
      // until then response.dragged keeps the preview going.
      if (response.drag_started) context.memory().insert(key, stretch_edges::Held{clip.id, side});
      // No length can be worked out without a position. An existing hold stays in memory for a
      // later frame to finish.
      if (!pointer_known) continue;
      std::int64_t at = sample_at(session, timeline.left, io.MousePos.x);
      // Snapping comes before the length limits, so the limits win where a grid line lies beyond
      // them.
      if (snapping(session)) at = snap(session, at);
      const std::int64_t length = stretch_edges::compressed_length(clip, at, side);
      const bool running = response.dragged || holding;
      if (running) {
        const std::int64_t from = side ? davud_time::sat_sub(clip.end(), length) : clip.start;
        const std::int64_t to = side ? clip.end() : davud_time::sat_add(clip.start, length);
        const float a0 = x_at(session, timeline.left, from);
        const float a1 = x_at(session, timeline.left, to);
        const auto a = accent();
        painter.AddRectFilled(v(a0, lane.top + 1.0F), v(a1, lane.bottom - 1.0F), widgets::packed(accent_at(a, 12)));
        painter.AddRect(v(a0, lane.top + 1.0F), v(a1, lane.bottom - 1.0F), widgets::packed(a), 0.0F, 1.5F);
        const std::string text = stretch_edges::percent_text(length, clip.length);
        const auto [w, h] = widgets::text_size(widgets::Family::Proportional, 10.0F, text);
        (void)h;
        widgets::draw_text(painter, widgets::Family::Proportional, 10.0F, side ? a0 : a1 - w, lane.top + 5.0F,
                           widgets::Anchor::LeftTop, widgets::white, text);
      }
      // Also ends the hold when the button is up but the kit reports no end of the drag, so that
      // it cannot stay stuck to the pointer.
      const bool released = holding && !ImGui::IsMouseDown(ImGuiMouseButton_Left);
      if (response.drag_stopped || released) {
        context.memory().remove<stretch_edges::Held>(key);
        // The hold is cleared in either case, but an edge put back at its old place runs no
        // command.
        if (length != clip.length) {
          (void)core.run("clip.time_compress",
                         {{"clip", clip.id.value}, {"length", length}, {"side", side ? "start" : "end"}});
        }
      }
    }
  }
  return active;
}

}  // namespace davud_ui::edit_window::input
