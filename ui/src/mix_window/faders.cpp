/*
 * Draws a strip's fader and meters and turns a drag into volume commands. The first frame of a
 * gesture stores the grabbed track, its start level and the selected tracks that move along; later
 * frames add the drag's total change to those stored starts. That state is shared between strips
 * through the passes' hands and the UI memory, and the pointer's release ends it. The session is
 * read from a snapshot, while the level tip looks the track up again after the commands.
 * Multichannel meters keep their own falling levels in the UI memory.
 */
#include "davud/ui/mix_window/faders.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "davud/model/session.h"
#include "davud/ui/selection/track_select.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/mix_window/fader_readout.h"
#include "davud/ui/meters/meter_feed.h"
#include "davud/ui/plugins/frame_passes.h"
#include "davud/ui/widgets/colours.h"
#include "davud/ui/widgets/faders.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::mix_window {

namespace {

using davud_model::mixer::ChannelFormat;
using davud_model::track::TrackKind;
using Json = nlohmann::ordered_json;
namespace ui = davud_kit::ui;

// Height of the fader's cap, which shortens the travel that the meter is lined up with.
constexpr float kCap = 48.0F;

// JSON has no NaN or infinity, so such a level is sent as null.
Json number(float value) { return std::isfinite(value) ? Json(value) : Json(nullptr); }

// The format the meter shows: the track's own; a master's is the main output's.
ChannelFormat metered_format(const davud_model::session::Session& session, const davud_model::track::Track& track) {
  if (track.kind != TrackKind::Master) return track.format;
  // A session without outputs is metered as stereo.
  return session.outputs.empty() ? ChannelFormat::stereo() : session.outputs.front().format;
}

bool multichannel(const ChannelFormat& format, bool master) {
  if (format.kind == ChannelFormat::Kind::Mono || format.kind == ChannelFormat::Kind::Stereo) return false;
  // On a master, ambisonics of 16 channels gets the multichannel meter, while 25 channels falls
  // back to the plain pair. Other tracks keep the multichannel meter, and callers cut it to 16
  // channels.
  if (format.kind == ChannelFormat::Kind::Ambisonics && master) return format.channels() <= 16;
  return true;
}

bool contains(const std::vector<Level>& levels, davud_model::TrackId track) {
  return std::any_of(levels.begin(), levels.end(), [&](const Level& level) { return level.first == track; });
}

// The levels a multichannel meter shows: new peaks at once, falling 26 dB/s otherwise.
std::vector<float> channel_levels(widgets::Kit& kit, davud_model::TrackId track, std::size_t n,
                                  const std::vector<float>* peaks, float dt) {
  const auto key = ui::derive(0, "mc_meter", track.value);
  auto levels = kit.memory().get<std::vector<float>>(key).value_or(std::vector<float>());
  // After a change of format the channels that remain keep their levels and new ones start at
  // zero.
  levels.resize(n, 0.0F);
  const float fall = meters::fall(dt);
  for (std::size_t i = 0; i < n; ++i) {
    // Missing peaks count as silence, so the meter falls instead of freezing.
    float p = peaks != nullptr && i < peaks->size() ? (*peaks)[i] : 0.0F;
    if (!std::isfinite(p)) p = 0.0F;
    const float q = levels[i];
    // With a stored level of 0.8 and a fall factor of 0.9, a peak of 0.5 gives 0.72 and a peak of
    // 0.85 gives 0.85. The inner maximum keeps the fall from going below the present peak.
    float v = p >= q ? p : std::max(q * fall, p);
    // Multiplying would approach zero without reaching it, so small levels are cut to zero.
    if (v < meters::kFloor) v = 0.0F;
    levels[i] = v;
  }
  kit.memory().insert(key, levels);
  return levels;
}

// This frame's peak per channel of a track's meter, when the audio side lent any.
const std::vector<float>* channel_peaks(const Host& host, const davud_model::track::Track& track) {
  // Null stands for no data. The pointer leads into this frame's passes and is not to be kept.
  if (!host.passes().have_meters) return nullptr;
  if (track.kind == TrackKind::Master) return &host.passes().meter_master.peaks;
  const auto found = host.passes().meter_strips.find(track.id);
  return found != host.passes().meter_strips.end() ? &found->second.peaks : nullptr;
}

}  // namespace

// Lets the multichannel levels fall without drawing them, so a strip that comes back shows a
// current level and not an old one. It steps the same stored levels as fader_and_meter; calling
// both for a track in one frame would make its meter fall twice as fast.
void meter_levels_advance(const Host& host, widgets::Kit& kit, const davud_model::session::Session& session,
                          const davud_model::track::Track& track) {
  const auto format = metered_format(session, track);
  if (!multichannel(format, track.kind == TrackKind::Master)) return;
  // The same limit as in fader_and_meter. A smaller count here would drop stored channels at the
  // resize.
  const std::size_t n = std::min<std::size_t>(format.channels(), 16);
  (void)channel_levels(kit, track.id, n, channel_peaks(host, track), meters::clamp_step(ImGui::GetIO().DeltaTime));
}

std::optional<std::string> reduction_text(float reduction_db) {
  // The negated test also gives no text for NaN. Above the threshold the value is rounded and
  // capped: 3.6 gives "-4" and 2000 gives "-999".
  if (!(reduction_db > 0.1F)) return std::nullopt;
  // Not "-" + string: GCC 12 warns falsely (-Wrestrict) there.
  return std::string("-").append(std::to_string(std::lround(std::min(reduction_db, 999.0F))));
}

// Gives the tracks that move with the grabbed fader, paired with the level each shows now. It is
// empty for a loose drag, a selection of fewer than two, or a grabbed track outside the selection.
// The grabbed track is left out because fader_levels adds it first.
std::vector<Level> linked_faders(const davud_model::session::Session& session, davud_model::TrackId grabbed,
                                 bool loose, const std::function<float(const davud_model::track::Track&)>& shown) {
  std::vector<Level> linked;
  const auto& selected = session.edit.selected_tracks;
  if (loose || selected.size() < 2 || std::find(selected.begin(), selected.end(), grabbed) == selected.end()) {
    return linked;
  }
  for (const auto id : selected) {
    if (id == grabbed || contains(linked, id)) continue;
    const auto* track = session.track(id);
    if (track == nullptr || track->kind == davud_model::track::TrackKind::Video) continue;
    linked.emplace_back(id, shown(*track));
  }
  return linked;
}

// The same change in decibels goes to all: a grab that moves from -6 to -3 takes a linked -10 to
// -7, and a linked 11 stops at 12 instead of 14. Because the change is measured from the start
// levels, a fader that hit a limit regains its distance when the drag comes back.
std::vector<Level> fader_levels(davud_model::TrackId grabbed, float level, float grabbed_start,
                                const std::vector<Level>& linked) {
  std::vector<Level> levels{{grabbed, level}};
  const float change = level - grabbed_start;
  for (const auto& [track, start] : linked) {
    levels.emplace_back(track, std::clamp(start + change, -144.0F, 12.0F));
  }
  return levels;
}

// Pure geometry, so the same strip, top and session give the same places for drawing and for hit
// tests.
FaderBand fader_band(const StripCtx& strip, float top, const davud_model::session::Session& session) {
  const auto& track = *strip.track;
  const bool master = track.kind == TrackKind::Master;
  const auto format = metered_format(session, track);
  FaderBand band;
  band.multichannel = multichannel(format, master);
  band.mono = !master && format.kind == ChannelFormat::Kind::Mono;
  const float x = strip.inner_left;
  const float bottom = strip.rect.bottom;
  // A narrow strip takes 26 points whatever its meter.
  const float width = strip.narrow ? 26.0F : (band.multichannel ? 40.0F : 50.0F);
  // Below 120 points the fader stops shrinking and runs past its usual end 64 points above the
  // strip's bottom.
  const float height = std::max(bottom - 64.0F - top, 120.0F);
  band.fader = {x + 2.0F, top, x + 2.0F + width, top + height};
  const float c = (top + band.fader.bottom) / 2.0F;
  // Half of the cap centre's travel. A fader 200 high gives (200 - 48 - 4) / 2 = 74, so a plain
  // meter runs from 79 above the middle to 75 below it.
  const float h = (height - kCap - 4.0F) / 2.0F;
  if (band.multichannel) {
    band.meter = {band.fader.right + 4.0F, c - h - 5.0F, x + strip.inner_width - 2.0F, c + h + 17.0F};
  } else {
    const float left = band.fader.right + (strip.narrow ? 6.0F : 9.0F);
    // A stereo meter is twice as wide as a mono one, as it holds two columns.
    band.meter = {left, c - h - 5.0F, left + (band.mono ? 6.0F : 12.0F), c + h + 1.0F};
  }
  return band;
}

float fader_and_meter(const Host& host, widgets::Kit& kit, const StripCtx& strip, float top) {
  // Held for the whole call: the commands it runs replace the session.
  const davud_engine::Snapshot held = host.core.engine.snapshot();
  const auto& session = *held;
  const auto& track = *strip.track;
  const auto id = strip.id;
  const FaderBand band = fader_band(strip, top, session);
  auto& hands = host.passes().hands;
  auto& touch = host.passes().touch;
  const auto shown_of = [&](const davud_model::track::Track& t) {
    return touch.shown_volume(host.core.engine, hands, t);
  };
  const float shown = shown_of(track);

  theme::TrackColour colour{track.color[0], track.color[1], track.color[2]};
  if (theme::is_vivid()) colour = theme::vivid(colour);
  const widgets::Rgba tint{colour.r, colour.g, colour.b, 255};
  const auto fader_id = ui::derive(widgets::region_id(), "fader", id.value);
  // Holds a level in frames where the fader was moved and is empty otherwise.
  auto level = widgets::fader_tinted(kit, band.fader, shown, fader_id, track.name + " level", tint);

  // True from the second frame of a drag on this fader, which keeps the start values below from
  // being taken again.
  const bool ours = hands.volume_drag && hands.volume_drag->first == id;
  // Tests where the press began, not where the pointer is now, so a hand that slides off the fader
  // still holds it.
  const bool pressed = ImGui::IsMouseDown(ImGuiMouseButton_Left) &&
                       band.fader.contains(ImGui::GetIO().MouseClickedPos[0].x, ImGui::GetIO().MouseClickedPos[0].y);
  // In Write mode a press without a move has to count as a touch. The shown level is taken as the
  // new one, which starts the gesture without a jump; once the drag is ours this no longer
  // applies.
  if (!level && !ours && pressed && host.core.engine.transport().playing &&
      track.mixer.automation_mode == davud_model::automation::AutomationMode::Write &&
      app::playback::TouchPasses::records(host.core.engine, "volume")) {
    level = shown;
  }
  if (level) {
    if (!ours) {
      // A new gesture is a new undo step, even right after another one on this fader.
      host.core.engine.end_merge();
      hands.volume_drag = std::pair{id, track.mixer.volume_db};
      // The group is fixed here for the whole gesture, so a later change of selection does not
      // alter which faders move.
      const auto linked = linked_faders(session, id, strip.loose, shown_of);
      hands.group = linked;
      hands.group_leader = id;
      // The start is the shown level, not the stored one, since the fader moves from what it shows
      // and automation can make the two differ. One key serves all faders, as one drag runs at a
      // time.
      kit.memory().insert(ui::derive(0, "fader-grab-start"), shown);
    }
    const float start = kit.memory().get<float>(ui::derive(0, "fader-grab-start")).value_or(shown);
    // The stored group belongs to its leader; for any other fader the list is empty and it moves
    // alone.
    const auto levels = fader_levels(id, *level, start, hands.group_leader == id ? hands.group : std::vector<Level>{});
    // All levels go in one command, merged under a key with the track's id, so the many frames of
    // a drag make one undo step.
    Json list = Json::array();
    for (const auto& [track_id, db] : levels) list.push_back(Json::array({track_id.value, number(db)}));
    (void)host.core.engine.execute_merged("mix.volume", Json{{"levels", std::move(list)}},
                                          "fader:" + std::to_string(id.value));
  }

  // The level tip reads the level this frame's commands stored.
  if (const auto* now = host.core.engine.session().track(id)) fader_readout(host, kit, *now, band, pressed);

  // Ctrl+Shift with a click let go on the fader selects the track and the
  // members of its groups, as on a track header.
  const auto mods = widgets::modifiers();
  const bool let_go = ImGui::IsMouseReleased(ImGuiMouseButton_Left) || ImGui::IsMouseReleased(ImGuiMouseButton_Right) ||
                      ImGui::IsMouseReleased(ImGuiMouseButton_Middle);
  if (mods.command && mods.shift && let_go && ImGui::IsWindowHovered() && ImGui::IsMousePosValid() &&
      band.fader.contains(ImGui::GetIO().MousePos.x, ImGui::GetIO().MousePos.y)) {
    (void)host.core.run("edit.select",
                        edit_window::tracks::exact_select(edit_window::tracks::group_selection(session, id)));
  }

  ImDrawList& painter = *ImGui::GetWindowDrawList();
  // Painted after the fader, so the half-transparent tint lies over the cap. The cap's place comes
  // from the level shown at the start of this call.
  if (touch.hand_writes(host.core.engine, id, "volume")) {
    const auto cap = widgets::fader_cap(band.fader, shown);
    painter.AddRectFilled(ImVec2(cap.left, cap.top), ImVec2(cap.right, cap.bottom), IM_COL32(54, 10, 9, 58), 6.0F);
    painter.AddRect(ImVec2(cap.left, cap.top), ImVec2(cap.right, cap.bottom), IM_COL32(89, 17, 15, 96), 6.0F);
  }

  // The meters.
  const auto& board = host.passes().meters;
  // Stays null for a track the board does not know; the empty display below then draws a meter at
  // rest.
  const MeterDisplay* display = nullptr;
  if (track.kind == TrackKind::Master) {
    display = &board.master;
  } else if (const auto found = board.tracks.find(id); found != board.tracks.end()) {
    display = &found->second;
  }
  const MeterDisplay silent{};
  const MeterDisplay& meter = display != nullptr ? *display : silent;
  bool clip_clicked = false;
  if (band.multichannel) {
    const auto format = metered_format(session, track);
    const std::size_t n = std::min<std::size_t>(format.channels(), 16);
    const auto levels =
        channel_levels(kit, id, n, channel_peaks(host, track), meters::clamp_step(ImGui::GetIO().DeltaTime));
    std::vector<std::string> labels;
    labels.reserve(n);
    for (std::size_t i = 0; i < n; ++i) labels.push_back(format.channel_label(i));
    clip_clicked = widgets::multi_meter(kit, band.meter, levels, labels, meter.clip);
  } else if (band.mono) {
    clip_clicked = widgets::meter(kit, band.meter, meter.peak[0], meter.hold[0], meter.clip);
  } else {
    // The two columns share the width with a gap of 2 points: 12 wide gives 5 each.
    const float half = (band.meter.width() - 2.0F) / 2.0F;
    const widgets::Rect left{band.meter.left, band.meter.top, band.meter.left + half, band.meter.bottom};
    const widgets::Rect right{band.meter.right - half, band.meter.top, band.meter.right, band.meter.bottom};
    // The two meters are drawn by the same widget, so an id scope keeps them apart.
    ImGui::PushID("left");
    clip_clicked = widgets::meter(kit, left, meter.peak[0], meter.hold[0], meter.clip);
    ImGui::PopID();
    ImGui::PushID("right");
    // The meter call stands first on purpose: with the flag in front, a click on the left meter
    // would skip drawing the right one for that frame.
    clip_clicked = widgets::meter(kit, right, meter.peak[1], meter.hold[1], meter.clip) || clip_clicked;
    ImGui::PopID();
  }
  if (!band.multichannel && !strip.narrow) widgets::meter_scale(painter, band.meter, band.meter.right + 3.0F);
  if (clip_clicked) {
    // A click on the master's clip light clears the whole board; on another track it puts out that
    // track's light alone.
    if (track.kind == TrackKind::Master) {
      host.passes().meters.clear_clips();
    } else if (auto found = host.passes().meters.tracks.find(id); found != host.passes().meters.tracks.end()) {
      meters::put_out(found->second);
    }
  }
  // Centred in the free space over the meter, which begins 21 points below the fader's top.
  if (const auto text = reduction_text(meter.reduction)) {
    constexpr float kReductionPt = 8.0F;
    const auto [w, h] = widgets::text_size(widgets::Family::Proportional, kReductionPt, *text);
    const float middle = (band.meter.left + band.meter.right) / 2.0F;
    widgets::draw_text(painter, widgets::Family::Proportional, kReductionPt, middle - w / 2.0F,
                       band.meter.top - 3.0F - h, widgets::Anchor::LeftTop,
                       widgets::themed({190, 162, 20, 255}, {250, 208, 70, 255}), *text);
  }
  // The fader's end is the lowest edge of the band; even the multichannel meter stops 9 points
  // above it.
  return band.fader.bottom;
}

}  // namespace davud_ui::mix_window
