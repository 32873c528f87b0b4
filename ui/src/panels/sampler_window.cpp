/*
 * Draws the sampler's sample controls, a load and a clear button, an info line and a waveform box
 * with draggable markers, and turns sampler parameter values into text. sample_strip does the
 * drawing once per frame from a session snapshot. It reads settings through param, places them
 * with marker_x, and turns the pointer back into a setting with pick_marker and dragged_percent.
 * Changes leave as commands, so the view being drawn keeps its old values until a later frame. The
 * one thing the strip itself remembers between frames is which marker is held, stored in the kit's
 * memory under a key made from the track.
 */
#include "davud/ui/panels/sampler_window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "davud/audio-io/format.h"
#include "davud/dsp/registry.h"
#include "davud/kit/ui/ids.h"
#include "davud/model/session.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/panels/windows/browser.h"
#include "davud/ui/app_core.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::panels::sampler_window {

namespace {

// The order matters to pick_marker: at equal distance the earlier entry wins. Entries whose last
// field is true are drawn and picked only while looping is on.
constexpr Marker kMarkers[] = {{"start", "S", false}, {"loop_start", "L", true}, {"loop_end", "E", true}};
constexpr float kBoxHeight = 96.0F;
constexpr float kGrab = 10.0F;

constexpr std::string_view kNoteNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

bool note_param(std::string_view id) { return id == "root_note" || id == "key_low" || id == "key_high"; }
bool velocity_param(std::string_view id) { return id == "vel_low" || id == "vel_high"; }

// snprintf cuts the text at 63 characters, so a huge value is shortened and never written past the
// buffer.
std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

widgets::Rgba ink() { return widgets::themed({24, 25, 28, 255}, {228, 231, 238, 255}); }
widgets::Rgba dim_ink() { return widgets::themed({68, 70, 76, 255}, {138, 144, 158, 255}); }
widgets::Rgba accent() { return widgets::themed({62, 116, 180, 255}, {120, 126, 255, 255}); }
widgets::Rgba start_colour() { return widgets::themed({210, 48, 42, 255}, {170, 178, 255, 255}); }

// Reads ImGui's last item, so it must follow the button directly, before another item is
// submitted.
void announce_last(widgets::Kit& kit, std::string_view label, bool enabled = true) {
  const ImVec2 lo = ImGui::GetItemRectMin();
  const ImVec2 hi = ImGui::GetItemRectMax();
  widgets::announce(kit, ImGui::GetItemID(), davud_kit::ui::Role::Button, label, {lo.x, lo.y, hi.x, hi.y},
                    enabled ? "" : "disabled");
}

}  // namespace

// Inserts store only some values, so the lookup falls back in steps: the stored value, then the
// registry's default for the sampler, then 0. Drawing, picking and loop_on all read through here
// and so agree on the value of a parameter that was never set.
float param(const davud_model::mixer::Insert& insert, std::string_view id) {
  if (const auto stored = insert.params.find(std::string(id)); stored != insert.params.end()) return stored->second;
  if (const auto* info = davud_dsp::plugin_info("sampler")) {
    if (const auto* described = info->param(id)) return described->default_value;
  }
  return 0.0F;
}

std::string format_param(std::string_view plugin_id, const davud_dsp::ParamInfo& info, float value) {
  if (plugin_id == "sampler" && note_param(info.id)) {
    // The float is clamped before lround because rounding a value too large for a long has no
    // defined result, and NaN is caught first because clamp would let it through. The second clamp
    // holds the note in 0 to 127, which also keeps the name index valid.
    const long n = std::isnan(value) ? 0L : std::clamp(std::lround(std::clamp(value, -1.0e6F, 1.0e6F)), 0L, 127L);
    // Note 60 gives 60 % 12 = 0 and 60 / 12 - 2 = 3, so "C3 (60)". Note 0 reads "C-2 (0)" and note
    // 127 reads "G8 (127)".
    return std::string(kNoteNames[n % 12]) + std::to_string(n / 12 - 2) + " (" + std::to_string(n) + ")";
  }
  if (plugin_id == "sampler" && velocity_param(info.id)) {
    // Infinity and NaN go to the parameter's own formatter; finite velocities are rounded to a
    // whole number, so 99.6 reads "100".
    if (!std::isfinite(value)) return info.format(value);
    return fixed(std::round(value), 0);
  }
  return info.format(value);
}

// Covers the same ids that format_param shows without decimals, through the same two helpers, so
// both change together.
bool whole_number(std::string_view plugin_id, std::string_view param_id) {
  return plugin_id == "sampler" && (note_param(param_id) || velocity_param(param_id));
}

// A sample id with no matching source reads the same as no sample at all. A source whose audio is
// not in the pool keeps its name and is marked missing.
std::string info_line(const davud_model::session::Session& session, const davud_model::mixer::Insert& insert) {
  if (!insert.sample) return "No sample";
  const auto source = std::find_if(session.sources.begin(), session.sources.end(),
                                   [&](const auto& s) { return s.id == *insert.sample; });
  if (source == session.sources.end()) return "No sample";
  const auto audio = session.pool.get(*insert.sample);
  if (!audio) return source->name + ": missing";
  const auto channels = audio->channel_count();
  // A sample rate of 0 would divide by zero below, so 1 stands in for it.
  const double rate = audio->sample_rate() == 0 ? 1.0 : static_cast<double>(audio->sample_rate());
  const std::string channel_text =
      channels == 1 ? "mono" : channels == 2 ? "stereo" : std::to_string(channels) + " ch";
  // With 88200 stereo frames at 44100 Hz this gives the name, then "2.00 s", "stereo" and "44.1
  // kHz".
  return source->name + " · " + fixed(static_cast<double>(audio->frames()) / rate, 2) + " s · " + channel_text +
         " · " + fixed(rate / 1000.0, 1) + " kHz";
}

std::span<const Marker> markers() { return kMarkers; }

// The mode is stored as a float, so it is read as a switch with its threshold at 0.5.
bool loop_on(const davud_model::mixer::Insert& insert) { return param(insert, "loop_mode") >= 0.5F; }

// Maps 0 to 100 percent onto the box: 25 percent with left 100 and width 400 lands at 200. Values
// outside the range stick to the nearer edge. NaN goes to the left edge, since clamp would pass it
// on and spoil the drawing coordinates.
float marker_x(float percent, float left, float width) {
  const float u = std::isnan(percent) ? 0.0F : std::clamp(percent / 100.0F, 0.0F, 1.0F);
  return left + u * width;
}

// Finds the nearest visible marker within kGrab of the pointer, that distance included. With
// markers at 100 and 108 and the pointer at 105, the distances are 5 and 3, so the second wins.
// The result views a name in the constant marker table, so it stays valid after the insert is
// gone.
std::optional<std::string_view> pick_marker(const davud_model::mixer::Insert& insert, float left, float width,
                                            float pointer_x) {
  std::optional<std::string_view> best;
  float best_distance = 0.0F;
  const bool loop = loop_on(insert);
  for (const auto& m : markers()) {
    if (m.loop && !loop) continue;
    const float distance = std::abs(marker_x(param(insert, m.param), left, width) - pointer_x);
    if (distance > kGrab) continue;
    if (!best || distance < best_distance) {
      best = m.param;
      best_distance = distance;
    }
  }
  return best;
}

// The inverse of marker_x: pointer 300 with left 100 and width 400 gives 50. Dragging past an edge
// holds at 0 or 100, and a width below 1 counts as 1 to avoid dividing by zero.
float dragged_percent(float pointer_x, float left, float width) {
  return std::clamp((pointer_x - left) / std::max(width, 1.0F) * 100.0F, 0.0F, 100.0F);
}

void sample_strip(AppCore& core, const services::OpenFile& open_file, widgets::Kit& kit, davud_model::TrackId track,
                  const davud_model::mixer::Insert& insert) {
  // The insert lives in this snapshot; the commands below replace the session, not this frame's view of it.
  const davud_engine::Snapshot frame_session = core.engine.snapshot();
  // The reference is valid only while frame_session is alive, so that local must stay in scope to
  // the end of the function.
  const auto& session = *frame_session;

  // Load and clear.
  const bool can_open = static_cast<bool>(open_file);
  ImGui::BeginDisabled(!can_open);
  const std::string load_label = std::string(i18n::tr("Load Sample…"));
  const bool load = ImGui::Button(load_label.c_str());
  ImGui::EndDisabled();
  announce_last(kit, load_label, can_open);
  // ImGui reports no hover for a disabled item unless this flag is passed, and the tip is needed
  // exactly when the button is disabled.
  if (!can_open && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
    ImGui::SetTooltip("%s", std::string(i18n::tr("Drop an audio file on this window")).c_str());
  }
  if (load && can_open) {
    std::vector<std::string> extensions;
    // The names are copied into strings that the list owns before it is handed to the picker.
    for (const auto e : davud_audio_io::readable_extensions()) extensions.emplace_back(e);
    // The picker answers in a later frame; the sample goes to the track's sampler then.
    open_file("mix.sampler_load", extensions, [&core, track](std::optional<std::filesystem::path> chosen) {
      // An empty answer means nothing was chosen, and the track keeps what it has. The callback
      // captures the track id by value and not the insert, which belongs to this frame's snapshot.
      // It holds core by reference, so core must outlive the pending picker.
      if (!chosen) return;
      const std::string path = chosen->native();
      if (windows::valid_text(*chosen)) {
        (void)core.run("mix.sampler_load", {{"track", track.value}, {"path", path}});
      } else {
        // The replace handler swaps bad bytes for the Unicode replacement character. The default
        // strict handler would throw on this very path.
        core.status = nlohmann::json(path).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
                      " is not valid Unicode";
      }
    });
  }
  // Tests the sample id and not the audio, so a sample that shows as missing can still be cleared.
  if (insert.sample) {
    ImGui::SameLine();
    const std::string clear_label = std::string(i18n::tr("Clear"));
    if (ImGui::Button(clear_label.c_str())) (void)core.run("mix.sampler_clear", {{"track", track.value}});
    announce_last(kit, clear_label);
  }

  // What is loaded.
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  {
    const std::string line = info_line(session, insert);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const auto [w, h] = widgets::text_size(widgets::Family::Proportional, 11.0F, line);
    widgets::draw_text(painter, widgets::Family::Proportional, 11.0F, at.x, at.y, widgets::Anchor::LeftTop, dim_ink(),
                       line);
    const auto id = davud_kit::ui::derive(widgets::region_id(), "sample_info", track.value);
    widgets::announce(kit, id, davud_kit::ui::Role::Label, line, {at.x, at.y, at.x + w, at.y + h});
    // Drawing straight to the draw list does not move ImGui's cursor; this reserves the line's
    // space so the box starts below it.
    ImGui::Dummy(ImVec2(w, h));
  }

  // The waveform box.
  const float width = std::max(ImGui::GetContentRegionAvail().x, 300.0F);
  const auto box_id = davud_kit::ui::derive(widgets::region_id(), "sample_box", track.value);
  const auto response = widgets::allocate(kit, width, kBoxHeight, box_id, widgets::Sense::clicks_and_drags());
  const auto& box = response.rect;
  widgets::announce(kit, box_id, davud_kit::ui::Role::Other, "Sample", box);
  painter.AddRectFilled(ImVec2(box.left, box.top), ImVec2(box.right, box.bottom),
                        widgets::packed(widgets::themed({210, 212, 216, 255}, {17, 18, 22, 255})), 4.0F);
  painter.AddRect(ImVec2(box.left, box.top), ImVec2(box.right, box.bottom),
                  widgets::packed(widgets::themed({100, 103, 109, 255}, {9, 10, 12, 255})), 4.0F, 1.0F);
  const auto audio = insert.sample ? session.pool.get(*insert.sample) : nullptr;
  // Audio in the pool is not enough: the id must also be listed among the session's sources, which
  // is the same pair of checks that info_line makes. If either fails, the box shows the drop hint
  // and the marker code below is skipped.
  const bool known = insert.sample && std::any_of(session.sources.begin(), session.sources.end(),
                                                  [&](const auto& s) { return s.id == *insert.sample; });
  if (!audio || !known) {
    widgets::draw_text(painter, widgets::Family::Proportional, 12.0F, box.center_x(), box.center_y(),
                       widgets::Anchor::Center, dim_ink(), i18n::tr("Drop an audio file here"));
    return;
  }
  const bool loop = loop_on(insert);
  if (loop) {
    // Start and end can be stored in either order. Sorting them keeps the shading valid, so a
    // start of 80 and an end of 20 still shades from 20 to 80.
    const float a = std::min(param(insert, "loop_start"), param(insert, "loop_end"));
    const float b = std::max(param(insert, "loop_start"), param(insert, "loop_end"));
    painter.AddRectFilled(ImVec2(marker_x(a, box.left, width), box.top), ImVec2(marker_x(b, box.left, width), box.bottom),
                          widgets::packed(widgets::times(accent(), 0.18F)));
  }

  // One column per point: the extremes of its samples from the peaks.
  const std::uint64_t frames = std::max<std::uint64_t>(audio->frames(), 1);
  // At most two channels are drawn, the first two. The lower bound of 1 keeps lane_h from dividing
  // by zero, and the loop's second test keeps audio without peaks from being indexed.
  const std::size_t lanes = std::clamp<std::size_t>(audio->peaks().size(), 1, 2);
  const float lane_h = kBoxHeight / static_cast<float>(lanes);
  const auto columns = static_cast<std::uint64_t>(std::max(std::floor(width), 1.0F));
  const auto wave = widgets::packed(widgets::times(ink(), 0.8F));
  for (std::size_t lane = 0; lane < lanes && lane < audio->peaks().size(); ++lane) {
    const davud_audio_io::ChannelView samples = audio->view(lane);
    const float centre = box.top + (static_cast<float>(lane) + 0.5F) * lane_h;
    const float scale = 0.45F * lane_h;
    for (std::uint64_t j = 0; j < columns; ++j) {
      // The product of frames and column can pass 64 bits, hence the 128-bit step. Each column
      // starts where the last one ended, so no sample is skipped: 1000 frames over 300 columns
      // gives 0 to 3, then 3 to 6.
      const auto from = static_cast<std::uint64_t>((static_cast<unsigned __int128>(frames) * j) / columns);
      auto to = static_cast<std::uint64_t>((static_cast<unsigned __int128>(frames) * (j + 1)) / columns);
      // With fewer frames than columns a range can come out empty, as 100 frames over 300 columns
      // gives 0 to 0 for the first. Widening it to one sample means each column has something to
      // measure.
      to = std::max(to, from + 1);
      const auto [lo, hi] = audio->peaks()[lane].minmax(samples, from, to);
      const float x = box.left + static_cast<float>(j) + 0.5F;
      // Screen y grows downward, so the highest sample is subtracted to put it on top. Clamping to
      // full scale keeps loud samples inside their own lane.
      painter.AddLine(ImVec2(x, centre - std::clamp(hi, -1.0F, 1.0F) * scale),
                      ImVec2(x, centre - std::clamp(lo, -1.0F, 1.0F) * scale), wave, 1.0F);
    }
  }

  // The markers over it.
  const auto flag_ink = widgets::packed(widgets::themed({16, 17, 20, 255}, {12, 13, 18, 255}));
  bool near_marker = false;
  const auto pointer = davud_kit::ui::pointer();
  for (const auto& m : markers()) {
    if (m.loop && !loop) continue;
    const float x = marker_x(param(insert, m.param), box.left, width);
    const auto colour = widgets::packed(m.loop ? accent() : start_colour());
    painter.AddLine(ImVec2(x, box.top), ImVec2(x, box.bottom), colour, 1.5F);
    painter.AddRectFilled(ImVec2(x, box.top), ImVec2(x + 12.0F, box.top + 12.0F), colour, 1.0F);
    // The packed flag colour is taken apart again, lowest byte first as red, because draw_text
    // wants an Rgba.
    widgets::draw_text(painter, widgets::Family::Proportional, 9.0F, x + 6.0F, box.top + 6.0F, widgets::Anchor::Center,
                       widgets::Rgba{static_cast<std::uint8_t>(flag_ink & 0xFF),
                                     static_cast<std::uint8_t>((flag_ink >> 8) & 0xFF),
                                     static_cast<std::uint8_t>((flag_ink >> 16) & 0xFF), 255},
                       m.letter);
    const auto marker_id = davud_kit::ui::derive(box_id, "marker", m.param);
    widgets::announce(kit, marker_id, davud_kit::ui::Role::Slider, std::string(m.letter) + " marker",
                      {x - 6.0F, box.top, x + 6.0F, box.bottom}, fixed(param(insert, m.param), 1));
    // Uses the same distance and the same inclusive test as pick_marker, so the resize cursor
    // appears where a press would catch a marker. Only x is compared here; the hover test below
    // limits it to the box.
    if (pointer && std::abs(pointer->first - x) <= kGrab) near_marker = true;
  }
  if (response.hovered && near_marker) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);

  // A drag holds the marker it started on until it stops.
  auto& memory = kit.memory();
  const auto held_key = davud_kit::ui::derive(widgets::region_id(), "sample_marker", track.value);
  // The press picks the marker, wherever the pointer has gone by the time it counts as a drag.
  const auto pressed_at = response.press_origin ? response.press_origin : pointer;
  // The marker is chosen once, when the drag starts. Choosing it anew each frame would let the
  // drag jump to another marker while passing it.
  if (response.drag_started && pressed_at) {
    if (const auto picked = pick_marker(insert, box.left, width, pressed_at->first)) {
      memory.insert(held_key, std::string(*picked));
    } else {
      // A drag that starts away from the markers clears the slot, so it moves nothing.
      memory.remove<std::string>(held_key);
    }
  }
  // The starting frame counts too, so the marker follows the pointer from the first frame of the
  // drag.
  if ((response.dragged || response.drag_started) && pointer) {
    if (const auto held = memory.get<std::string>(held_key)) {
      // The key stays the same through one drag of one marker, as in "instrument_param:7:start",
      // and differs for another marker or track. That keeps separate settings from sharing a
      // merge.
      const std::string merge = "instrument_param:" + std::to_string(track.value) + ":" + *held;
      (void)core.engine.execute_merged(
          "mix.instrument_param",
          {{"track", track.value}, {"param", *held}, {"value", dragged_percent(pointer->first, box.left, width)}},
          merge);
    }
  }
  // Released only after the write above, so a last movement in the stopping frame still reaches
  // the marker.
  if (response.drag_stopped) memory.remove<std::string>(held_key);
}

}  // namespace davud_ui::panels::sampler_window
