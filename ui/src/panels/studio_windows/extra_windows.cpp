// The Spatial Renderer window, the timed layout update and the interface scale.

#include "davud/ui/panels/studio_windows/extra_windows.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>
#include <imgui.h>

#include "davud/engine/engine.h"
#include "davud/model/session.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/panels/studio_windows/studio_widgets.h"
#include "davud/ui/plugins/frame_passes.h"
#include "davud/ui/widgets/text.h"
#include "davud/ui/widgets/window.h"

namespace davud_ui::panels::extra_windows {

namespace {

using davud_model::mixer::ChannelFormat;
using davud_model::mixer::Speaker;
using widgets::Anchor;
using widgets::Family;
using widgets::packed;

// The distance from 1 to the next larger float. customization_step uses it to tell whether a scale
// is 1 in effect.
constexpr float kEpsilon = 1.1920929e-7F;

// Draws the room from above, front at the top: an outer ring for speakers at ear level, an inner
// ring for the raised ones, then the objects over them. Everything is sized from one square, so it
// follows the window's width.
void canvas(const ChannelFormat& format, const std::vector<float>& levels, const std::vector<SpatialObject>& objects) {
  // The lower limit keeps the square from having no size or a negative one in a very narrow
  // window.
  const float side = std::clamp(ImGui::GetContentRegionAvail().x, 1.0F, 360.0F);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(side, side));
  const ImVec2 end(at.x + side, at.y + side);
  ImDrawList& p = *ImGui::GetWindowDrawList();
  p.PushClipRect(at, end, true);
  p.AddRectFilled(at, end, packed(widgets::opaque(16, 19, 23)), 6.0F);
  const ImVec2 c((at.x + end.x) / 2.0F, (at.y + end.y) / 2.0F);
  // Leaves a tenth of the side free around the ring. At 360 the radius is 144 and the margin 36,
  // enough for the largest speaker disc of radius 15.
  const float r = 0.4F * side;
  p.AddCircle(c, r, packed(widgets::opaque(60, 68, 78)), 0, 1.0F);
  p.AddCircle(c, 0.55F * r, packed(widgets::opaque(44, 50, 58)), 0, 1.0F);
  const std::string_view front = i18n::tr("front");
  const float fw = widgets::text_size(Family::Proportional, 9.0F, front).first;
  widgets::draw_text(p, Family::Proportional, 9.0F, c.x - fw / 2.0F, at.y + 8.0F, Anchor::LeftTop,
                     studio_windows::palette::secondary_text(), front);
  const auto speakers = format.speakers();
  for (std::size_t i = 0; i < speakers.size(); ++i) {
    // The meter list may be shorter than the speaker list, or empty while there is nothing to
    // show; missing and non-finite levels count as silence. Without this, NaN would pass through
    // the clamp into the colour conversion.
    const float level = std::clamp(i < levels.size() && std::isfinite(levels[i]) ? levels[i] : 0.0F, 0.0F, 1.0F);
    // The spot for a speaker without a direction, a little below the centre. speaker_place returns
    // none for the Lfe channel, which ends up here.
    ImVec2 pos(c.x, c.y + 0.2F * r);
    if (const auto place = speaker_place(speakers[i])) {
      const float radius = place->inner ? 0.55F * r : r;
      // Angles run clockwise from the front, so sine gives the sideways part and cosine the
      // forward part, subtracted because screen y grows downwards. At -30 degrees the disc sits
      // half a radius to the left and 0.87 of a radius up.
      const float angle = place->angle_degrees * std::numbers::pi_v<float> / 180.0F;
      pos = ImVec2(c.x + std::sin(angle) * radius, c.y - std::cos(angle) * radius);
    }
    // Blends from (40, 90, 70) at silence to (100, 230, 110) at full level. The clamp above keeps
    // each part within a byte.
    const widgets::Rgba lit{static_cast<std::uint8_t>(40.0F + 60.0F * level),
                            static_cast<std::uint8_t>(90.0F + 140.0F * level),
                            static_cast<std::uint8_t>(70.0F + 40.0F * level), 255};
    p.AddCircleFilled(pos, 9.0F + 6.0F * level, packed(lit));
    p.AddCircle(pos, 9.0F, packed(widgets::opaque(150, 160, 170)), 0, 1.0F);
    widgets::draw_text(p, Family::Bold, 8.0F, pos.x, pos.y, Anchor::Center, widgets::white,
                       davud_model::mixer::speaker_name(speakers[i]));
  }
  for (const SpatialObject& object : objects) {
    // Object positions go from -1 to 1 sideways and from back to front, with height from 0 to 1.
    // Non-finite values become 0 first, since clamping does not remove NaN.
    const float x = std::clamp(std::isfinite(object.x) ? object.x : 0.0F, -1.0F, 1.0F);
    const float y = std::clamp(std::isfinite(object.y) ? object.y : 0.0F, -1.0F, 1.0F);
    const float z = std::clamp(std::isfinite(object.z) ? object.z : 0.0F, 0.0F, 1.0F);
    // At y = 1 an object lies on the front of the outer ring. Height does not move it; it only
    // enlarges the dot, from radius 5 to 8.
    const ImVec2 pos(c.x + x * r, c.y - y * r);
    p.AddCircleFilled(pos, 5.0F + 3.0F * z, packed(widgets::opaque(240, 180, 60)));
    widgets::draw_text(p, Family::Proportional, 9.0F, pos.x + 8.0F, pos.y, Anchor::LeftCenter,
                       widgets::opaque(240, 200, 120), object.name);
  }
  p.PopClipRect();
}

}  // namespace

// Takes the first output as the main one. With no output, or with fewer than 2 or more than 16
// channels, the view falls back to stereo.
davud_model::mixer::ChannelFormat renderer_format(const davud_model::session::Session& session) {
  using davud_model::mixer::ChannelFormat;
  if (session.outputs.empty()) return ChannelFormat::stereo();
  const ChannelFormat format = session.outputs.front().format;
  const std::uint32_t channels = format.channels();
  return channels >= 2 && channels <= 16 ? format : ChannelFormat::stereo();
}

// Lists tracks marked by a flag named after their id, for example "object.7" for track 7. A master
// track is left out even if it is flagged.
std::vector<SpatialObject> object_tracks(const davud_model::session::Session& session) {
  std::vector<SpatialObject> out;
  for (const auto& track : session.tracks) {
    if (track.kind == davud_model::track::TrackKind::Master) continue;
    if (!session.edit.flags.contains(fmt::format("object.{}", track.id.value))) continue;
    if (const auto& pan = track.mixer.surround) {
      out.push_back({track.name, pan->x, pan->y, pan->z});
    } else {
      // A track without a surround position is shown straight ahead at the front, at floor height,
      // rather than being left out.
      out.push_back({track.name, 0.0F, 1.0F, 0.0F});
    }
  }
  return out;
}

std::string format_display_name(const davud_model::mixer::ChannelFormat& format) {
  using Kind = davud_model::mixer::ChannelFormat::Kind;
  if (format.kind == Kind::Ambisonics && (format.order < 1 || format.order > 6)) return "7th Order Ambisonics";
  return std::string(format.label());
}

// Gives the direction in degrees clockwise from the front, so left speakers are negative, and true
// for the inner ring. The table fixes where canvas draws each speaker; none means that it has no
// direction to draw.
std::optional<SpeakerPlace> speaker_place(davud_model::mixer::Speaker speaker) {
  using S = davud_model::mixer::Speaker;
  switch (speaker) {
    case S::L: return SpeakerPlace{-30.0F, false};
    case S::R: return SpeakerPlace{30.0F, false};
    case S::C: return SpeakerPlace{0.0F, false};
    case S::Lfe: return std::nullopt;
    case S::Ls: return SpeakerPlace{-110.0F, false};
    case S::Rs: return SpeakerPlace{110.0F, false};
    case S::Lc: return SpeakerPlace{-15.0F, false};
    case S::Rc: return SpeakerPlace{15.0F, false};
    case S::Cs: return SpeakerPlace{180.0F, false};
    case S::Lss: return SpeakerPlace{-90.0F, false};
    case S::Rss: return SpeakerPlace{90.0F, false};
    case S::Lrs: return SpeakerPlace{-150.0F, false};
    case S::Rrs: return SpeakerPlace{150.0F, false};
    case S::Lw: return SpeakerPlace{-60.0F, false};
    case S::Rw: return SpeakerPlace{60.0F, false};
    case S::Ltf: return SpeakerPlace{-45.0F, true};
    case S::Rtf: return SpeakerPlace{45.0F, true};
    case S::Ltm: return SpeakerPlace{-90.0F, true};
    case S::Rtm: return SpeakerPlace{90.0F, true};
    case S::Ltr: return SpeakerPlace{-135.0F, true};
    case S::Rtr: return SpeakerPlace{135.0F, true};
  }
  // Reached just for a value outside the listed ones. With no default branch in the switch, a
  // compiler can warn when a new speaker is added but not placed here.
  return std::nullopt;
}

// Used both for the comparison in customization_step and for the value that show stores. Infinity
// and NaN become 1; a stored NaN would never equal itself and would ask for a new scale each
// frame.
float limited_scale(float scale) { return std::isfinite(scale) ? std::clamp(scale, 0.75F, 1.5F) : 1.0F; }

// Decides, without touching ImGui, whether scale or effects must be applied this frame. An empty
// step means no change. The caller records what it applied, so the same wish compares equal on the
// next frame.
CustomizationStep customization_step(const Applied& applied, float ui_scale, bool reduce, bool button_held) {
  const float scale = limited_scale(ui_scale);
  // reduce_effects holds three states: 0 for off, 1 for on, and 2 as long as nothing has been
  // applied.
  const bool first = applied.reduce_effects == 2;
  if (!first && (applied.reduce_effects == 1) == reduce && applied.ui_scale == scale) return {};
  // Changing the scale under a held pointer would move what it holds: wait for the release.
  if (button_held) return {};
  CustomizationStep step{true, scale, reduce};
  // On the first pass a scale of 1 needs no change, so the style's own font scale is left as it
  // is. The step still applies, which lets show record the starting state.
  if (first && std::abs(scale - 1.0F) <= kEpsilon) step.zoom.reset();
  return step;
}

// Content of the window, from top to bottom: heading, drawing, then a hint or the object count. It
// keeps no state; show hands it the values of this frame.
void renderer(widgets::Kit& /*kit*/, const davud_model::mixer::ChannelFormat& format,
              const std::vector<float>& levels, const std::vector<SpatialObject>& objects) {
  const std::string heading = "Main output: " + format_display_name(format);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const auto [hw, hh] = widgets::text_size(Family::Proportional, 11.0F, heading);
  widgets::draw_text(*ImGui::GetWindowDrawList(), Family::Proportional, 11.0F, at.x, at.y, Anchor::LeftTop,
                     studio_windows::palette::text(), heading);
  // Text painted through the draw list takes up no room in the layout, so an item of the same size
  // reserves it. Without it the drawing would cover the heading.
  ImGui::Dummy(ImVec2(hw, hh));
  canvas(format, levels, objects);
  ImGui::Dummy(ImVec2(0.0F, 4.0F));
  ImGui::PushStyleColor(ImGuiCol_Text, packed(studio_windows::palette::secondary_text()));
  // A null font keeps the current one and changes just its size. The pops at the end must match
  // these pushes on both branches.
  ImGui::PushFont(nullptr, 11.0F);
  if (objects.empty()) {
    ImGui::PushTextWrapPos(0.0F);
    ImGui::TextUnformatted(
        std::string(i18n::tr("No object tracks. Use the Spatial Object section of the Console to route tracks as "
                             "objects."))
            .c_str());
    ImGui::PopTextWrapPos();
  } else {
    ImGui::TextUnformatted(fmt::format("{} object track(s)", objects.size()).c_str());
  }
  ImGui::PopFont();
  ImGui::PopStyleColor();
}

// Runs once per frame, whether or not the window is open, as the layout update and the interface
// scale are handled here too. The host's members carry the state from frame to frame.
void show(const Host& host, widgets::Kit& kit, double now) {
  Applied& applied = host.applied;
  // The current layout follows the screen every two seconds while asked to.
  if (host.requests.config_auto_update && !host.core.state.configurations.empty() &&
      now >= applied.last_auto_update + 2.0) {
    applied.last_auto_update = now;
    host.update_layout();
  }
  if (host.requests.show_renderer) {
    const auto& session = host.core.engine.session();
    const auto format = renderer_format(session);
    std::vector<float> levels;
    // Without a player or fresh meters the list stays empty, and canvas then draws the speakers at
    // rest.
    if (host.core.player && host.passes.have_meters) levels = host.passes.meter_master.peaks;
    const auto objects = object_tracks(session);
    bool open = true;
    // The window's id comes from the fixed English text, not from the translated title, so a
    // change of language does not make it a different window.
    widgets::Window window =
        widgets::window_with_id(kit, i18n::tr("Spatial Renderer"), davud_kit::ui::derive(0, "Spatial Renderer"))
            .default_size({380.0F, 440.0F});
    window.open = &open;
    std::move(window).show(kit, [&] { renderer(kit, format, levels, objects); });
    // Closing the window clears the request; otherwise it would open again on the next frame.
    if (!open) host.requests.show_renderer = false;
  }
  const bool playing = host.core.engine.transport().playing;
  using preferences::ReduceVisualEffects;
  const auto mode = host.core.state.reduce_visual_effects;
  const bool reduce = mode == ReduceVisualEffects::Always || (mode == ReduceVisualEffects::Playback && playing);
  const CustomizationStep step = customization_step(applied, host.ui_scale, reduce, ImGui::IsAnyMouseDown());
  // Nothing is recorded on this path. A change held back by a pressed button therefore still
  // differs on the next frame and is applied after the release.
  if (!step.apply) return;
  // The toolkit scales its text by this factor; its widgets keep their point sizes.
  if (step.zoom) ImGui::GetStyle().FontScaleMain = *step.zoom;
  // Stores the limited value, since that is what the next comparison uses. With the raw one, a
  // wish of 2.0 would be compared with 1.5 and count as a change on each frame.
  applied.ui_scale = limited_scale(host.ui_scale);
  applied.reduce_effects = step.reduce ? 1 : 0;
}

}  // namespace davud_ui::panels::extra_windows
