/*
 * Draws the pan part of a mixer strip and sends the user's pan edits to the engine as commands.
 * The track's output route decides the form: a mono or stereo track feeding a surround layout gets
 * a surround pad, and other tracks with pan values get one or two knobs. Shown values pass through
 * the automation touch state, so a knob can differ from the stored pan. The band height is
 * computed apart from the drawing, and the two must agree for the strip's layout to hold.
 */
#include "davud/ui/mix_window/pan.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "davud/dsp/pan.h"
#include "davud/model/session.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/mix_window/readouts.h"
#include "davud/ui/plugins/frame_passes.h"
#include "davud/ui/widgets/colours.h"
#include "davud/ui/widgets/knobs.h"
#include "davud/ui/widgets/levels.h"
#include "davud/ui/widgets/surround_panner.h"

namespace davud_ui::mix_window {

namespace {

using davud_model::mixer::ChannelFormat;
using davud_model::mixer::Route;
using davud_model::track::TrackKind;
using Json = nlohmann::ordered_json;
namespace ui = davud_kit::ui;

// A knob has to move by more than this, about 0.00000012, before its change is sent.
constexpr float kEpsilon = std::numeric_limits<float>::epsilon();

// JSON has no form for NaN or infinity, so such a value is passed as null.
Json number(float value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

std::string_view automation_name(std::size_t index) { return index == 0 ? "pan" : "pan2"; }

// Azimuths by speaker code.
constexpr std::array<float, 21> kAzimuth{-30, 30, 0, 0, -110, 110, -15, 15, 180, -90, 90,
                                         -150, 150, -60, 60, -45, 45, -90, 90, -135, 135};

// The format the track's output feeds: that of the routed bus, or of the session's first output
// for the main route. It is nullopt for a bus the session does not hold, for a main route without
// outputs, and for other targets.
std::optional<ChannelFormat> destination(const davud_model::session::Session& session,
                                         const davud_model::track::Track& track) {
  if (const auto* bus = std::get_if<Route::Bus>(&track.mixer.output.target)) {
    for (const auto& candidate : session.busses) {
      if (candidate.id == bus->id) return candidate.format;
    }
    return std::nullopt;
  }
  if (std::holds_alternative<Route::Main>(track.mixer.output.target) && !session.outputs.empty()) {
    return session.outputs.front().format;
  }
  return std::nullopt;
}

bool surround_layout(const ChannelFormat& format) {
  return format.kind != ChannelFormat::Kind::Mono && format.kind != ChannelFormat::Kind::Stereo &&
         format.kind != ChannelFormat::Kind::Ambisonics;
}

// The two lists do not share indexes: positions holds every speaker of the format, while pad
// leaves out the LFE.
struct Speakers {
  std::vector<davud_dsp::pan::SpeakerPos> positions;
  std::vector<widgets::PannerSpeaker> pad;
};

// Needs two passes, because placing one speaker on the pad takes the finished list of all
// positions.
Speakers panner_speakers(const ChannelFormat& format) {
  Speakers out;
  for (const auto speaker : format.speakers()) {
    // The code indexes kAzimuth directly, so it must stay below 21, and a new speaker code needs
    // an azimuth there.
    const auto code = static_cast<std::size_t>(speaker);
    out.positions.push_back({kAzimuth[code], davud_model::mixer::is_height(speaker) ? 45.0F : 0.0F,
                             speaker == davud_model::mixer::Speaker::Lfe});
  }
  for (const auto speaker : format.speakers()) {
    if (speaker == davud_model::mixer::Speaker::Lfe) continue;
    const auto puck = davud_dsp::pan::azimuth_to_puck(out.positions, out.positions.size(),
                                                      kAzimuth[static_cast<std::size_t>(speaker)]);
    out.pad.push_back({std::string(davud_model::mixer::speaker_label(speaker)), puck.x, puck.y,
                       davud_model::mixer::is_height(speaker)});
  }
  return out;
}

// The stored pan, or 0 when the track has no value at this index, goes to the touch state, which
// returns the value to show.
float shown_pan(const Host& host, const davud_model::track::Track& track, std::size_t index) {
  const float stored = index < track.mixer.pan.size() ? track.mixer.pan[index] : 0.0F;
  return host.passes().touch.shown(host.core.engine, track, automation_name(index),
                                 davud_model::automation::AutoParam::pan(static_cast<std::uint8_t>(index)), stored);
}

// The merge key joins track and index, such as "pan:7:0", so the two knobs of a stereo track do
// not share one.
void send_pan(const Host& host, davud_model::TrackId track, std::size_t index, float value) {
  (void)host.core.engine.execute_merged("mix.pan",
                                        Json{{"track", track.value}, {"pan", number(value)}, {"index", index}},
                                        "pan:" + std::to_string(track.value) + ":" + std::to_string(index));
}

void writing_mark(ImDrawList& painter, ImVec2 centre, float radius) {
  painter.AddCircleFilled(centre, radius, IM_COL32(54, 10, 9, 58));
  painter.AddCircle(centre, radius, IM_COL32(89, 17, 15, 96), 0, 1.0F);
}

}  // namespace

// Moves the pan to a new centre and keeps the stereo width as a share of the room left beside it.
// From {-0.5, 0.5}, a value of 0.5 has width 0.5 and s = 0.25, giving {0.25, 0.75}; a value of 0
// then leads back to {-0.5, 0.5}. With fewer than two values, the result is the clamped value
// alone.
std::vector<float> track_pan_values(const std::vector<float>& pan, float value) {
  const float c = std::clamp(value, -1.0F, 1.0F);
  if (pan.size() < 2) return {c};
  const float a = pan[0];
  const float b = pan[1];
  const float middle = (a + b) / 2.0F;
  const float room = 1.0F - std::abs(middle);
  // With both sides at one edge there is no room to measure a width, so full width is taken: {1,
  // 1} moved to 0 gives {-1, 1}. A negative width stands for swapped sides and is kept.
  const float width = room > 0.001F ? std::clamp(((b - a) / 2.0F) / room, -1.0F, 1.0F) : 1.0F;
  const float s = (1.0F - std::abs(c)) * width;
  return {std::clamp(c - s, -1.0F, 1.0F), std::clamp(c + s, -1.0F, 1.0F)};
}

void set_track_pan(const Host& host, davud_model::TrackId track, float value) {
  const auto* found = host.core.engine.session().track(track);
  if (found == nullptr) return;
  // All values are worked out before the first send, since a command replaces the session that
  // found points into.
  const auto values = track_pan_values(found->mixer.pan, value);
  for (std::size_t i = 0; i < values.size(); ++i) {
    send_pan(host, track, i, values[i]);
    host.passes().touch.touch_automation(host.core.engine, track, automation_name(i), values[i]);
  }
}

// The mean of both sides undoes track_pan_values, which places them at c - s and c + s.
float shown_track_pan(const Host& host, const davud_model::track::Track& track) {
  const float first = shown_pan(host, track, 0);
  if (track.mixer.pan.size() < 2) return first;
  return (first + shown_pan(host, track, 1)) / 2.0F;
}

// True only for a mono or stereo track, neither master nor VCA, whose destination is a surround
// layout. The callers rely on this when they dereference destination without a test.
bool shows_surround(const davud_model::session::Session& session, const davud_model::track::Track& track) {
  const auto format = destination(session, track);
  return format && surround_layout(*format) && track.kind != TrackKind::Master && track.kind != TrackKind::Vca &&
         (track.format.kind == ChannelFormat::Kind::Mono || track.format.kind == ChannelFormat::Kind::Stereo);
}

// Must give the height by which pan_section moves down. At an inner width of 100, the pad is 88
// and the band 88 + 11 + 6 = 105, or 116 for a layout with height speakers.
float pan_band_height(const davud_model::session::Session& session, const davud_model::track::Track& track,
                      float inner_width) {
  if (shows_surround(session, track)) {
    const auto format = *destination(session, track);
    const float side = std::min(inner_width - 4.0F, 88.0F);
    return side + (format.has_height() ? 22.0F : 11.0F) + 6.0F;
  }
  if (track.mixer.pan.empty() || track.kind == TrackKind::Vca) return 0.0F;
  return 54.0F;
}

float pan_section(const Host& host, widgets::Kit& kit, const StripCtx& strip, float top) {
  // Held for the whole call: the commands it runs replace the session.
  const davud_engine::Snapshot held = host.core.engine.snapshot();
  const auto& session = *held;
  const auto& track = *strip.track;
  const float x = strip.inner_left;
  const float w = strip.inner_width;
  ImDrawList& painter = *ImGui::GetWindowDrawList();

  if (shows_surround(session, track)) {
    const auto format = *destination(session, track);
    const float side = std::min(w - 4.0F, 88.0F);
    const float rows = format.has_height() ? 22.0F : 11.0F;
    float px = 0.0F;
    // Without a stored surround position, a mono track's pan sets the starting x; a stereo track
    // starts at 0.
    if (track.mixer.pan.size() == 1 && std::isfinite(track.mixer.pan[0])) px = std::clamp(track.mixer.pan[0], -1.0F, 1.0F);
    float py = 1.0F, divergence = 0.0F, z = 0.0F;
    if (track.mixer.surround) {
      px = track.mixer.surround->x;
      py = track.mixer.surround->y;
      divergence = track.mixer.surround->divergence;
      z = track.mixer.surround->z;
    }
    const auto speakers = panner_speakers(format);
    ImGui::SetCursorScreenPos(ImVec2(x + (w - side) / 2.0F, top));
    // The track id in the ID stack keeps the pads of different strips apart.
    ImGui::PushID("span");
    ImGui::PushID(static_cast<int>(strip.id.value));
    const auto edit = widgets::surround_panner(kit, side, speakers.pad, px, py, divergence, format.has_height(), z);
    ImGui::PopID();
    ImGui::PopID();
    Json params{{"track", strip.id.value}};
    bool send = true;
    // Only the edited fields go into the command, so the others are not sent back with values from
    // this frame.
    if (const auto* moved = std::get_if<widgets::PannerEdit::Position>(&edit.edit)) {
      params["x"] = number(moved->x);
      params["y"] = number(moved->y);
    } else if (const auto* spread = std::get_if<widgets::PannerEdit::Divergence>(&edit.edit)) {
      params["divergence"] = number(spread->value);
    } else if (const auto* height = std::get_if<widgets::PannerEdit::Elevation>(&edit.edit)) {
      params["z"] = number(height->value);
    } else {
      send = false;
    }
    if (send)
      (void)host.core.engine.execute_merged("mix.surround_pan", params, "span:" + std::to_string(strip.id.value));
    return top + side + rows + 6.0F;
  }

  const std::size_t knobs = std::min<std::size_t>(track.mixer.pan.size(), 2);
  if (knobs == 0 || track.kind == TrackKind::Vca) return top;
  // Two knobs share the width: 60 gives 24 each, and from 76 upwards they stay at 32.
  const float diameter = knobs == 1 ? 34.0F : std::min(w / 2.0F - 6.0F, 32.0F);
  for (std::size_t i = 0; i < knobs; ++i) {
    const float cx = knobs == 1 ? x + w / 2.0F : (i == 0 ? x + w / 4.0F : x + 3.0F * w / 4.0F);
    const float cy = top + 17.0F;
    const float shown = shown_pan(host, track, i);
    float edited = shown;
    ImGui::SetCursorScreenPos(ImVec2(cx - diameter / 2.0F, cy - diameter / 2.0F));
    ImGui::PushID("pan");
    ImGui::PushID(static_cast<int>(strip.id.value));
    ImGui::PushID(static_cast<int>(i));
    const auto knob = widgets::pan_knob(kit, diameter, edited, "Pan (drag; double-click centres)");
    // Each drag or double-click is an undo step of its own.
    if (knob.drag_started || knob.double_clicked) host.core.engine.end_merge();
    ImGui::PopID();
    ImGui::PopID();
    ImGui::PopID();
    // Compared with the shown value, not the stored one, so automation moving the knob is not
    // taken for an edit. The end_merge above must come first, or the new drag's first change would
    // join the previous step.
    if (std::abs(edited - shown) > kEpsilon) {
      send_pan(host, strip.id, i, edited);
      host.passes().touch.touch_automation(host.core.engine, strip.id, automation_name(i), edited);
    }
    if (host.passes().touch.hand_writes(host.core.engine, strip.id, automation_name(i))) {
      writing_mark(painter, ImVec2(cx, cy), diameter / 2.0F);
    }
    // The box is 8 wider than the knob and ends at 48.5, inside the 54 the section takes.
    const widgets::Rect box{cx - (diameter + 8.0F) / 2.0F, top + 35.5F, cx + (diameter + 8.0F) / 2.0F, top + 48.5F};
    painter.AddRectFilled(ImVec2(box.left, box.top), ImVec2(box.right, box.bottom),
                          widgets::packed(widgets::themed({224, 226, 228, 255}, {11, 12, 15, 255})), 5.0F);
    sends::Readout readout;
    readout.label = track.name + " pan " + std::to_string(i + 1);
    readout.shown = widgets::pan_text(edited);
    // The text to edit is in hundredths: a pan of -0.25 opens as "-25".
    readout.editing = std::to_string(static_cast<int>(std::lround(edited * 100.0F)));
    readout.parser = sends::parse_pan;
    readout.refusal = sends::kPanRefusal;
    const auto id = ui::derive(widgets::region_id(), "pan-value", strip.id.value, i);
    const auto typed = sends::editable_readout(kit, box, id, readout);
    if (typed.value) send_pan(host, strip.id, i, *typed.value);
  }
  return top + 54.0F;
}

}  // namespace davud_ui::mix_window
