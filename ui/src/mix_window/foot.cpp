/*
 * Draws the foot of a mixer strip, measured upwards from the strip's bottom edge: colour bar,
 * name, kind caption and level readout, with the loudness beside the caption on a wide master
 * strip. name_and_readout runs this each frame and turns input into engine commands: a typed
 * level, a new selection or a rename. Whether a name is being edited lives in the kit's memory
 * between frames, under an id derived from the strip. While it is not, the name goes to
 * console::tape, which draws a slightly tilted piece of tape and returns the text's size, used to
 * decide on a tooltip.
 */
#include "davud/ui/mix_window/foot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "davud/model/session.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/look/fonts.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/mix_window/content.h"
#include "davud/ui/mix_window/readouts.h"
#include "davud/ui/plugins/frame_passes.h"
#include "davud/ui/widgets/colours.h"
#include "davud/ui/widgets/text.h"
#include "davud/ui/widgets/toggles.h"

namespace davud_ui::mix_window {

namespace {

using davud_model::track::TrackKind;
using Json = nlohmann::ordered_json;
namespace ui = davud_kit::ui;

// Indexed by the numeric value of TrackKind in kind_caption, so the order has to follow the enum,
// and a new kind needs its caption at the matching place.
constexpr std::array<std::string_view, 8> kKinds{"audio", "aux", "master", "midi", "inst", "vca", "folder", "video"};

// The selection a click on a strip's name makes: the track alone, Ctrl
// toggles it, Shift adds the range from the last selected in strip order.
std::vector<davud_model::TrackId> clicked_selection(const davud_model::session::Session& session,
                                                    davud_model::TrackId track, const widgets::Modifiers& keys) {
  auto selected = session.edit.selected_tracks;
  // Tested before Shift, so with both keys held the click toggles.
  if (keys.command) {
    const auto found = std::find(selected.begin(), selected.end(), track);
    if (found != selected.end()) {
      selected.erase(found);
    } else {
      selected.push_back(track);
    }
    return selected;
  }
  // The range starts from the back of the selection, which is taken as the last selected. With
  // nothing selected there is no start, and the click picks the track alone.
  if (keys.shift && !selected.empty()) {
    const auto order = strip_tracks(session);
    const auto from = std::find(order.begin(), order.end(), selected.back());
    const auto to = std::find(order.begin(), order.end(), track);
    // If either end has no strip in the order, no range can be formed and the click falls through
    // to the track alone.
    if (from != order.end() && to != order.end()) {
      auto [first, last] = std::minmax(from, to);
      // Both ends are included, and tracks already selected are not added twice. With strips A B C
      // D, D selected and a Shift click on B, the range is B to D and the result is D, B, C.
      for (auto it = first; it <= last; ++it) {
        if (std::find(selected.begin(), selected.end(), *it) == selected.end()) selected.push_back(*it);
      }
      return selected;
    }
  }
  return {track};
}

}  // namespace

// The test is written as a negation so that NaN also gives "-inf", since every comparison with NaN
// is false. -144 gives "-inf", -6.04 gives "-6.0".
std::string level_text(float db) {
  if (!(db > -143.9F)) return "-inf";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(db));
  return text;
}

std::string_view kind_caption(davud_model::track::TrackKind kind) {
  return kKinds[static_cast<std::size_t>(kind)];
}

// The placeholder stands for three cases: no value, a value that is not finite, and one at or
// below -99. A measured -14.23 gives "-14.2 LUFS".
std::string loudness_text(std::optional<float> integrated) {
  if (!integrated || !std::isfinite(*integrated) || !(*integrated > -99.0F)) return "--.- LUFS";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f LUFS", static_cast<double>(*integrated));
  return text;
}

void loudness_readout(AppCore& core, widgets::Kit& kit, const StripCtx& strip, const widgets::Rect& box) {
  std::optional<float> integrated;
  // Without a player the value stays empty and loudness_text shows its placeholder, so the readout
  // keeps its place and can still be clicked.
  if (core.player) integrated = core.player->loudness()[2];
  const std::string text = loudness_text(integrated);
  // The click area hangs under the level box, flush with its right edge. The box ends 45 above the
  // strip's bottom, so the area spans 43 to 29 above it, and its middle is the 36 at which the
  // text is drawn.
  const widgets::Rect area{box.right - 76.0F, box.bottom + 2.0F, box.right, box.bottom + 16.0F};
  const auto id = ui::derive(widgets::region_id(), "strip_loudness", strip.id.value);
  const auto response = widgets::sense(kit, area, id, ui::Sense::clicks());
  widgets::announce(kit, id, ui::Role::Button, "Loudness: " + text, area);
  const bool lit = response.hovered || core.state.show_loudness;
  const auto ink = lit ? widgets::themed({24, 25, 28, 255}, {228, 231, 238, 255})
                       : widgets::themed({68, 70, 76, 255}, {138, 144, 158, 255});
  // The text is anchored at its left, so its width is measured first to make it end at the box's
  // right edge whatever the number of digits.
  const float width = widgets::text_size(widgets::Family::Monospace, 9.5F, text).first;
  widgets::draw_text(*ImGui::GetWindowDrawList(), widgets::Family::Monospace, 9.5F, box.right - width,
                     strip.rect.bottom - 36.0F, widgets::Anchor::LeftCenter, ink, text);
  widgets::tooltip(response, i18n::tr("Integrated loudness of the mix. Click for the Loudness window"));
  if (response.clicked) core.state.show_loudness = !core.state.show_loudness;
}

void name_and_readout(const Host& host, widgets::Kit& kit, const StripCtx& strip) {
  const auto& track = *strip.track;
  const auto& rect = strip.rect;
  const float b = rect.bottom;
  const float x = strip.inner_left;
  const float w = strip.inner_width;
  ImDrawList& painter = *ImGui::GetWindowDrawList();

  // The level readout.
  const widgets::Rect box{x + 4.0F, b - 60.0F, x + w - 4.0F, b - 45.0F};
  painter.AddRectFilled(ImVec2(box.left, box.top), ImVec2(box.right, box.bottom),
                        widgets::packed(widgets::themed({224, 226, 228, 255}, {11, 12, 15, 255})), 5.0F);
  // What is shown and what is edited differ: the display takes the level from the touch pass,
  // while the text offered for editing below is the track's stored volume.
  const float shown = host.passes().touch.shown_volume(host.core.engine, host.passes().hands, track);
  sends::Readout readout;
  readout.label = track.name + " volume";
  readout.shown = level_text(shown);
  char editing[32];
  std::snprintf(editing, sizeof editing, "%.1f", static_cast<double>(track.mixer.volume_db));
  readout.editing = editing;
  readout.parser = sends::parse_db;
  const auto readout_id = ui::derive(widgets::region_id(), "volume-value", strip.id.value);
  const auto typed = sends::editable_readout(kit, box, readout_id, readout);
  // Set only when the readout yields a parsed number. The merge key carries the track id, so edits
  // on different strips never share a key.
  if (typed.value) {
    (void)host.core.engine.execute_merged("mix.volume", Json{{"track", strip.id.value}, {"db", *typed.value}},
                                          "fader:" + std::to_string(strip.id.value));
  }

  // The kind caption.
  const auto grey = widgets::themed({68, 70, 76, 255}, {138, 144, 158, 255});
  widgets::draw_text(painter, widgets::Family::Proportional, 9.5F, box.center_x(), b - 36.0F, widgets::Anchor::Center,
                     grey, kind_caption(track.kind));
  if (track.kind == TrackKind::Master && w >= 150.0F) loudness_readout(host.core, kit, strip, box);

  // The name.
  const float name_width = std::min(w, strip.narrow ? 107.2F : 168.4F);
  const float centre = (rect.left + rect.right) / 2.0F;
  const widgets::Rect area{centre - name_width / 2.0F, b - 27.5F, centre + name_width / 2.0F, b - 6.5F};
  if (strip.selected) {
    painter.AddRect(ImVec2(area.left - 2.0F, area.top - 2.0F), ImVec2(area.right + 2.0F, area.bottom + 2.0F),
                    widgets::packed(widgets::themed({62, 116, 180, 255}, {120, 126, 255, 255})), 4.0F, 1.5F);
  }
  const auto edit_id = ui::derive(widgets::region_id(), "strip_name_edit", strip.id.value);
  const auto name_id = ui::derive(widgets::region_id(), "strip_name", strip.id.value);
  // The flag is kept under its own id derived from the edit field's, so each strip remembers its
  // own editing state from frame to frame.
  const auto editing_key = ui::derive(edit_id, "editing");
  bool editing_name = kit.memory().get<bool>(editing_key).value_or(false);
  // Filled only in the frame of the double click. It gives the field its initial text and opens it
  // in that same frame, before the stored flag is set.
  std::optional<std::string> start;
  std::optional<davud_kit::ui::Response> response;
  if (!editing_name) {
    response = widgets::sense(kit, area, name_id, ui::Sense::clicks());
    widgets::announce(kit, name_id, ui::Role::Button, track.name, area);
    // Checked before the single click, so a frame that reports both starts the rename and leaves
    // the selection alone.
    if (response->double_clicked) {
      start = track.name;
    } else if (response->clicked) {
      const auto tracks = clicked_selection(host.core.engine.session(), strip.id, widgets::modifiers());
      // The command gets the whole resulting selection, not the difference, because
      // clicked_selection has already applied the modifier keys.
      Json ids = Json::array();
      for (const auto id : tracks) ids.push_back(id.value);
      (void)host.core.run("edit.select", Json{{"tracks", std::move(ids)}, {"exact", true}});
    }
  }
  if (editing_name || start) {
    const widgets::Rect field{area.left + 1.0F, area.top + 1.0F, area.right - 1.0F, area.bottom - 1.0F};
    const auto edited = widgets::inline_name(kit, field, edit_id, start, widgets::Family::Bold, 12.0F,
                                             "Name of " + track.name);
    editing_name = edited.state == widgets::InlineName::State::Open;
    // A field closed without a name, or with the name unchanged, sends no rename.
    if (edited.name && *edited.name != track.name) {
      (void)host.core.run("track.rename", Json{{"track", strip.id.value}, {"name", *edited.name}});
    }
    kit.memory().insert(editing_key, editing_name);
  }
  // Not an else of the block above: when the field closes in this frame the tape is drawn at once,
  // without a blank frame. In that case the name was never sensed and response is empty, hence the
  // check below.
  if (!editing_name) {
    const auto text = console::tape(painter, area, track.name, strip.narrow ? 11.5F : 13.5F, strip.id.value);
    // tape fits the text into the area's width less 8, so text within one unit of that limit has
    // probably been shrunk or cut, and the tooltip gives the full name. An area 107.2 wide leaves
    // 99.2 for text and shows the tooltip from 98.2.
    if (response && response->hovered && text.width() >= area.width() - 9.0F) {
      // The name goes through "%s" so that a percent sign in it is not read as a format.
      ImGui::SetTooltip("%s", track.name.c_str());
    }
  }

  // The colour bar and the right edge.
  if (strip.shows("color")) {
    theme::TrackColour c{track.color[0], track.color[1], track.color[2]};
    if (theme::is_vivid()) c = theme::vivid(c);
    painter.AddRectFilled(ImVec2(rect.left, b - 5.0F), ImVec2(rect.left + strip.width, b), IM_COL32(c.r, c.g, c.b, 255));
  }
  painter.AddLine(ImVec2(rect.right, rect.top), ImVec2(rect.right, b),
                  widgets::packed(widgets::themed({100, 103, 109, 255}, {9, 10, 12, 255})));
}

}  // namespace davud_ui::mix_window

namespace davud_ui::console {

// Derives a fixed angle from the seed, so a strip's tape keeps its tilt from frame to frame. The
// top 24 bits of the product become a fraction from 0 to just under 1, which is centred on zero
// and scaled to at most 0.0225 radians either way. Seed 1 gives about 0.618, so 0.118 * 0.045, or
// 0.0053 radians.
float tape_tilt(std::uint64_t seed) {
  const std::uint64_t h = seed * 0x9E3779B97F4A7C15ULL;
  return (static_cast<float>(static_cast<double>(h >> 40) * 0x1p-24) - 0.5F) * 0.045F;
}

widgets::Rect tape(ImDrawList& painter, const widgets::Rect& rect, std::string_view text, float size,
                   std::uint64_t seed) {
  const float x0 = rect.left, y0 = rect.top, x1 = rect.right, y1 = rect.bottom;
  const float q = (y1 - y0) / 4.0F;
  const ImVec2 c(rect.center_x(), rect.center_y());
  const float theta = tape_tilt(seed);
  const float cs = std::cos(theta), sn = std::sin(theta);
  // Rotates a point about the tape's centre. Outline, shadow, highlight and text all pass through
  // it and so stay aligned.
  auto turn = [&](ImVec2 p) {
    const float dx = p.x - c.x, dy = p.y - c.y;
    return ImVec2(c.x + dx * cs - dy * sn, c.y + dx * sn + dy * cs);
  };
  // Runs clockwise from the top left. Along both ends the points alternate between the edge and
  // 1.8 inside it, a quarter of the height apart, which gives the torn look. The shape is
  // therefore concave and needs the concave fill.
  const std::array<ImVec2, 12> outline{{{x0 + 1.5F, y0}, {x1 - 1.5F, y0}, {x1, y0 + 0.5F * q}, {x1 - 1.8F, y0 + 1.5F * q},
                                        {x1, y0 + 2.5F * q}, {x1 - 1.8F, y0 + 3.5F * q}, {x1 - 1.5F, y1}, {x0 + 1.5F, y1},
                                        {x0, y0 + 3.5F * q}, {x0 + 1.8F, y0 + 2.5F * q}, {x0, y0 + 1.5F * q},
                                        {x0 + 1.8F, y0 + 0.5F * q}}};
  std::array<ImVec2, 12> shadow{};
  std::array<ImVec2, 12> face{};
  for (std::size_t i = 0; i < outline.size(); ++i) {
    shadow[i] = turn(ImVec2(outline[i].x, outline[i].y + 1.5F));
    face[i] = turn(outline[i]);
  }
  painter.AddConcavePolyFilled(shadow.data(), static_cast<int>(shadow.size()), IM_COL32(0, 0, 0, 90));
  painter.AddConcavePolyFilled(face.data(), static_cast<int>(face.size()), IM_COL32(232, 224, 198, 255));
  painter.AddPolyline(face.data(), static_cast<int>(face.size()), IM_COL32(196, 186, 156, 255), 0.5F, ImDrawFlags_Closed);
  painter.AddLine(turn(ImVec2(x0 + 3.0F, y0 + 1.2F)), turn(ImVec2(x1 - 3.0F, y0 + 1.2F)), IM_COL32(70, 70, 70, 70), 1.0F);

  ImFont* font = fonts::family_in_atlas("hand");
  if (font == nullptr) font = ImGui::GetFont();
  const float space = rect.width() - 8.0F;
  // The loop below shrinks in steps of 0.5 while the size is above 72% of the one asked for. From
  // 13.5 the limit is 9.72, so 10.0 still shrinks once more and 9.5 is the smallest.
  float s = size;
  std::string shown(text);
  auto width_of = [&](float at, const std::string& t) { return font->CalcTextSizeA(at, FLT_MAX, 0.0F, t.c_str()).x; };
  while (width_of(s, shown) > space && s > 0.72F * size) s -= 0.5F;
  if (width_of(s, shown) > space) {
    // Cut at the space's width and end in "…".
    const std::string ellipsis = "\xE2\x80\xA6";
    std::string cut = shown;
    // The ellipsis is measured with the rest, so the final text fits including it. If no character
    // fits beside it, the ellipsis stands alone.
    while (!cut.empty() && width_of(s, cut + ellipsis) > space) {
      cut.pop_back();
      while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80) cut.pop_back();
      if (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0xC0) cut.pop_back();
    }
    shown = cut + ellipsis;
  }
  const ImVec2 extent = font->CalcTextSizeA(s, FLT_MAX, 0.0F, shown.c_str());
  const widgets::Rect text_rect{c.x - extent.x / 2.0F, c.y - extent.y / 2.0F + 0.5F, c.x + extent.x / 2.0F,
                                c.y + extent.y / 2.0F + 0.5F};
  // The text turned with the tape: drawn upright, then its vertices turned about the centre.
  const int first = painter.VtxBuffer.Size;
  painter.AddText(font, s, ImVec2(text_rect.left, text_rect.top), IM_COL32(22, 26, 44, 255), shown.c_str());
  for (int i = first; i < painter.VtxBuffer.Size; ++i) painter.VtxBuffer[i].pos = turn(painter.VtxBuffer[i].pos);
  // The upright rectangle, not the turned one, so its width is the true length of the text that
  // the caller compares.
  return text_rect;
}

}  // namespace davud_ui::console
