/*
 * Draws the whole audio editor for one frame and handles the keys pressed while it is open. A
 * frame looks up the clip, makes its stored view usable, runs the canvas, and then draws the
 * volume and fade keys with the view the canvas leaves behind. Requests to close are collected
 * during the frame and carried out at its end, because the parts drawn in between look the open
 * clip up again. Key presses arrive separately through take_key, whose result tells the caller
 * whether the editor used the key.
 */
#include "davud/ui/audio_editor/window.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "davud/engine/cmd/mix/inserts.h"
#include "davud/kit/ui/ids.h"
#include "davud/ui/app_core.h"
#include "davud/ui/audio_editor/audition.h"
#include "davud/ui/audio_editor/canvas.h"
#include "davud/ui/audio_editor/keys.h"
#include "davud/ui/audio_editor/operations.h"
#include "davud/ui/docking/main_area.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/look/fonts.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/records/shortcuts/chord.h"
#include "davud/ui/widgets/colours.h"
#include "davud/ui/widgets/region.h"
#include "davud/ui/window.h"

namespace davud_ui::audio_editor {

namespace {

using widgets::Rgba;
using Rect = davud_kit::layout::Rect;
using Json = nlohmann::ordered_json;

constexpr Rgba kPage{0, 0, 0, 255};
constexpr Rgba kHeader{12, 13, 13, 255};
constexpr Rgba kHeaderLine{34, 34, 34, 255};
constexpr Rgba kNoticeText{40, 26, 4, 255};
constexpr Rgba kNoticeFill{255, 196, 64, 255};
constexpr Rgba kStatus{170, 170, 170, 255};
constexpr Rgba kHelp{120, 120, 120, 255};
constexpr double kNoticeSeconds = 5.0;

ImU32 window_colour(Rgba c) { return widgets::packed(c); }
Rgba dim_text() { return theme::is_light() ? Rgba{68, 70, 76, 255} : Rgba{138, 144, 158, 255}; }
Rgba bright_text() { return theme::is_light() ? Rgba{24, 25, 28, 255} : Rgba{228, 231, 238, 255}; }
// Snaps to steps of 1/32 point, so 10.02 becomes 10.03125. The editor's edges all pass through it,
// and the parts placed from them share the same grid.
float round32(float v) { return std::round(v * 32.0F) / 32.0F; }
ImFont* font_or_default(ImFont* font) { return font != nullptr ? font : ImGui::GetFont(); }

// Text at x, vertically centred on y; `right` aligns its right end to x.
void text_at(ImDrawList& painter, ImFont* font, float size, float x, float y, std::string_view text, Rgba c,
             bool right = false) {
  // A null font, such as a failed atlas lookup, falls back to the current ImGui font.
  ImFont* use = font_or_default(font);
  const ImVec2 extent = use->CalcTextSizeA(size, 1e9F, 0.0F, text.data(), text.data() + text.size());
  const float left = right ? x - extent.x : x;
  painter.AddText(use, size, ImVec2(left, y - extent.y * 0.5F), window_colour(c), text.data(), text.data() + text.size());
}

// A rate of zero counts as 48 kHz, which keeps the division in status_text finite.
double rate(const davud_model::session::Session& session) {
  return session.sample_rate.hz == 0 ? 48'000.0 : static_cast<double>(session.sample_rate.hz);
}

// Reports the click and closes nothing itself; show() gathers it together with Escape and acts at
// the end of the frame.
bool close_key(davud_kit::ui::Context& kit, const Rect& rect) {
  const auto id = widgets::region_id("audio_editor_close");
  const auto response = widgets::sense(kit, rect, id, davud_kit::ui::Sense::clicks());
  widgets::announce(kit, id, davud_kit::ui::Role::Button, "Close", rect);
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  if (response.hovered) {
    painter.AddRectFilled(ImVec2(rect.left, rect.top), ImVec2(rect.right, rect.bottom),
                          window_colour(response.held ? Rgba{22, 22, 22, 22} : Rgba{12, 12, 12, 12}), 3.0F);
  }
  painter.AddRect(ImVec2(rect.left, rect.top), ImVec2(rect.right, rect.bottom),
                  window_colour(response.hovered ? Rgba{70, 70, 70, 70} : Rgba{34, 34, 34, 34}), 3.0F, 1.0F);
  const std::string_view label = i18n::tr("Close");
  ImFont* bold = font_or_default(fonts::family_in_atlas("bold"));
  const ImVec2 extent = bold->CalcTextSizeA(10.5F, 1e9F, 0.0F, label.data(), label.data() + label.size());
  painter.AddText(bold, 10.5F, ImVec2(rect.center_x() - extent.x * 0.5F, rect.center_y() - extent.y * 0.5F),
                  window_colour(response.hovered ? bright_text() : dim_text()), label.data(), label.data() + label.size());
  widgets::tooltip(response, i18n::tr("Close (Esc)"));
  return response.clicked;
}

// The checkbox for letting an effect ring on and the effect's name, right to
// left from `right`, for the first open effect window on the clip's track.
void effect_row(AppCore& core, const OpenClip& open, float right, float middle) {
  const auto* track = core.engine.session().track(open.track);
  // The clip's track is looked up by id, and without it there is no mixer to read the effects
  // from.
  if (track == nullptr) return;
  for (const auto& [track_id, slot] : core.state.apply_offers) {
    if (track_id != open.track.value) continue;
    // An offer stores nothing but a slot number, and the insert may have been removed since. Such
    // entries are passed over and the search goes on.
    if (slot >= track->mixer.inserts.size() || !track->mixer.inserts[slot]) continue;
    const std::string& plugin = track->mixer.inserts[slot]->plugin;
    // Ends the search instead of moving on: the first valid offer on this track decides, and if
    // its effect does not ring on, the row stays empty.
    if (!rings_on(plugin)) return;
    float x = right - 10.0F;
    const std::string label(i18n::tr("Continue past the selection"));
    const ImGuiStyle& style = ImGui::GetStyle();
    const float box = ImGui::GetFrameHeight();
    const float width = box + style.ItemInnerSpacing.x + ImGui::CalcTextSize(label.c_str()).x;
    // Laid out from right to left. Once the checkbox and its label are measured, x is their left
    // edge, and the effect's name ends 8 points before it.
    x -= width;
    ImGui::SetCursorScreenPos(ImVec2(x, middle - box * 0.5F));
    // ImGui edits a local copy, and the state is written back when the box was actually toggled.
    bool tail = core.state.effect_tail;
    if (ImGui::Checkbox(label.c_str(), &tail)) core.state.effect_tail = tail;
    if (ImGui::IsItemHovered()) {
      ImGui::SetTooltip("%s", std::string(i18n::tr("Let the effect ring on past the end of the selection instead of "
                                                    "stopping there")).c_str());
    }
    const auto info = davud_engine::cmd::clap::plugin_info(plugin);
    // Without plugin information, the stored identifier is shown in place of a name.
    const std::string name = info ? info->name : plugin;
    text_at(*ImGui::GetWindowDrawList(), fonts::family_in_atlas("bold"), 11.0F, x - 8.0F, middle, name, dim_text(),
            true);
    return;
  }
}

// Shows the warning that cut_selection queued, with its seconds counting down, centred between the
// two fade keys. It clears the notice itself once the time is up.
void cut_notice(AppCore& core, Window& window, const OpenClip& open, const Rect& keys_gap, ImVec2 centre) {
  auto& notice = core.state.cut_notice;
  if (!notice) return;
  // The warning belongs to one clip. Opening another discards it, so it does not return when the
  // user goes back.
  if (notice->first != open.clip.id.value) {
    notice.reset();
    return;
  }
  const double now = ImGui::GetTime();
  // NaN means not shown yet. Starting the clock here gives the user the full five seconds from the
  // first visible frame, however long ago the cut was made.
  if (std::isnan(notice->second)) notice->second = now;
  const double remaining = notice->second + kNoticeSeconds - now;
  if (!(remaining > 0.0)) {
    notice.reset();
    return;
  }
  const std::string text = cut_notice_text(remaining);
  ImFont* font = ImGui::GetFont();
  // Leaves 20 points to each fade key and 14 points of padding inside the box. A gap of 500 wraps
  // the text at 432; a narrow gap of 150 falls back to 200 - 28 = 172, and the box may then reach
  // over the keys.
  const float wrap = std::max(keys_gap.width() - 40.0F, 200.0F) - 28.0F;
  const ImVec2 extent = font->CalcTextSizeA(12.0F, 1e9F, wrap, text.c_str());
  const ImVec2 min(centre.x - (extent.x + 28.0F) * 0.5F, centre.y - (extent.y + 12.0F) * 0.5F);
  const ImVec2 max(min.x + extent.x + 28.0F, min.y + extent.y + 12.0F);
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  painter.AddRectFilled(min, max, window_colour(kNoticeFill), 8.0F);
  painter.AddText(font, 12.0F, ImVec2(min.x + 14.0F, min.y + 6.0F), window_colour(kNoticeText), text.c_str(), nullptr, wrap);
  // The countdown has to go on without any input. Repainting about five times a second is enough
  // for whole seconds.
  window.request_repaint_after(0.2);
}

void status_line(AppCore& core, const OpenClip& open, const Rect& editor) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const float y = editor.bottom - 14.0F;
  text_at(painter, fonts::family_in_atlas("monospace"), 11.0F, editor.left + 16.0F, y,
          status_text(core.engine.session(), open), kStatus);
  text_at(painter, nullptr, 11.0F, editor.right - 16.0F, y,
          shortcuts::platform_keys(
              i18n::tr("Drag to select \u00b7 Delete cuts \u00b7 Cmd+C copies \u00b7 Cmd+V pastes \u00b7 Cmd+Z undoes "
                       "\u00b7 Space plays \u00b7 Esc goes back"),
              false),
          kHelp, true);
}

// Space stops a running playback before anything else. Otherwise it plays the selected part of the
// clip if there is one, and the loop setting chooses between the host's looped playback and a
// plain transport command.
void space(AppCore& core, const Host& host) {
  if (core.engine.transport().playing) {
    (void)core.run("transport.stop", Json::object());
    return;
  }
  const auto open = open_clip(core);
  if (!open) return;
  const ClipSpan span = span_of(open->clip);
  const bool loop = core.state.audio_editor_loop;
  // Tested before the whole-clip case, so a selection on the clip takes priority over the clip
  // itself.
  if (auto part = selection_on_clip(core.engine.session().edit, open->track, span)) {
    if (loop) {
      host.play_looped(part->start, *part);
    } else {
      (void)core.run("transport.play_selection", Json::object());
    }
    return;
  }
  if (loop) {
    // Without a selection the loop covers the whole clip and starts at its beginning, wherever the
    // transport stands.
    host.play_looped(span.start, davud_time::Range{span.start, span.end});
  } else {
    (void)core.run("transport.toggle", Json::object());
  }
}

}  // namespace

// Describes the selection when part of it lies on the clip, and otherwise the cursor and the
// clip's bounds. A selection of 48000 to 72000 at 48 kHz reports 0.500 s.
std::string status_text(const davud_model::session::Session& session, const OpenClip& open) {
  const std::uint32_t hz = session.sample_rate.hz;
  const ClipSpan span = span_of(open.clip);
  // Translated first, then the values put in.
  const auto filled = [](std::string_view english, std::initializer_list<std::pair<std::string_view, std::string>> values) {
    std::string text(i18n::tr(english));
    for (const auto& [mark, value] : values) {
      // Marks are searched by name, so a translation may put them in any order. One that is
      // missing is skipped, and the first occurrence alone is replaced.
      if (const auto at = text.find(mark); at != std::string::npos) text.replace(at, mark.size(), value);
    }
    return text;
  };
  if (auto part = selection_on_clip(session.edit, open.track, span)) {
    return filled("Selection %A to %B  (%S s)",
                  {{"%A", time_text(part->start, hz)},
                   {"%B", time_text(part->end, hz)},
                   {"%S", fmt::format("{:.3f}", static_cast<double>(part->end - part->start) /
                                                    rate(session))}});
  }
  const auto& selected = session.edit.selected_tracks;
  const bool track_selected = std::ranges::find(selected, open.track) != selected.end();
  // The selection's start serves as the cursor when this track is selected, moved to the nearest
  // end of the clip if it lies outside. For an unselected track, the clip's start is shown.
  const std::int64_t cursor = track_selected ? clamp_to(session.edit.selection.start, span) : span.start;
  return filled("Cursor %A   |   Clip %B to %C",
                {{"%A", time_text(cursor, hz)}, {"%B", time_text(span.start, hz)}, {"%C", time_text(span.end, hz)}});
}

// Rounded up, so 4.2 seconds read as 5. The last number seen is 1, because cut_notice removes the
// warning when nothing remains.
std::string cut_notice_text(double remaining) {
  return fmt::format("{}   {}",
                     i18n::tr("Heads-up: cutting removes time from this audio. Everything after the cut now plays "
                              "earlier and may fall out of sync with the other tracks."),
                     static_cast<std::int64_t>(std::ceil(remaining)));
}

void show(AppCore& core, const Host& host, Window& window) {
  const auto open = open_clip(core);
  // The clip can vanish while the editor is open, for instance through an undo. Clearing the id
  // then closes the editor.
  if (!open) {
    core.state.audio_editor_clip.reset();
    return;
  }
  davud_kit::ui::Context& kit = docking::kit_context(core);
  const ImVec2 cursor = ImGui::GetCursorScreenPos();
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const Rect editor{round32(cursor.x), round32(cursor.y), round32(cursor.x + std::max(avail.x, 1.0F)),
                    round32(cursor.y + std::max(avail.y, 1.0F))};
  // Claims the whole area in ImGui's layout, since draw list calls take up no space. The cursor
  // then goes back to the corner, so the real items are placed on top.
  ImGui::Dummy(ImVec2(editor.width(), editor.height()));
  ImGui::SetCursorScreenPos(cursor);
  const float x0 = editor.left, y0 = editor.top, x1 = editor.right, y1 = editor.bottom;
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  painter.AddRectFilled(ImVec2(x0, y0), ImVec2(x1, y1), window_colour(kPage));
  painter.AddRectFilled(ImVec2(x0, y0), ImVec2(x1, y0 + 46.0F), window_colour(kHeader));
  // One point along y0 + 45.5: the row below y0 + 45, filled whole so that it stays crisp.
  painter.AddRectFilled(ImVec2(x0, y0 + 45.0F), ImVec2(x1, y0 + 46.0F), window_colour(kHeaderLine));

  ImFont* bold = fonts::family_in_atlas("bold");
  text_at(painter, bold, 9.0F, x0 + 16.0F, y0 + 14.0F, "AUDIO EDITOR", dim_text());
  const auto* track = core.engine.session().track(open->track);
  text_at(painter, bold, 13.0F, x0 + 16.0F, y0 + 31.0F,
          fmt::format("{}  |  {}", open->clip.name, track != nullptr ? track->name : std::string()), bright_text());

  bool close = false;
  const float row_middle = y0 + 23.0F;
  const Rect close_rect{x1 - 12.0F - 58.0F, row_middle - 11.0F, x1 - 12.0F, row_middle + 11.0F};
  // The button appears when at least 320 points remain to its left for the title, which takes an
  // editor 390 points wide. In a narrower one close_key is not called at all, and Escape still
  // closes.
  if (close_rect.left >= x0 + 320.0F && close_key(kit, close_rect)) close = true;
  effect_row(core, *open, close_rect.left - 8.0F, row_middle);

  const std::optional<View> stored = load_view(kit.memory(), open->clip.id);
  // The header takes 46 points, the strip below it 24, and the keys sit between that strip and the
  // waveform. The max keeps the waveform at least one point high in a very low window.
  const CanvasPlace place{{x0 + 12.0F, y0 + 122.0F, x1 - 12.0F, std::max(y1 - 38.0F, y0 + 123.0F)},
                          {x0, y0 + 46.0F, x1, y0 + 70.0F}};
  // Needs the waveform's width, because a clip without a usable stored view is fitted into it.
  View view = usable_view(stored, span_of(open->clip), open->clip.length, place.wave.width());
  canvas(core, kit, host.input, *open, view, place);

  const Rect fade_in_rect{x0 + 12.0F, y0 + 81.0F, x0 + 128.0F, y0 + 111.0F};
  const Rect fade_out_rect{x1 - 128.0F, y0 + 81.0F, x1 - 12.0F, y0 + 111.0F};
  const ImVec2 centre((x0 + x1) * 0.5F, y0 + 96.0F);
  volume_key(core, kit, {centre.x - 23.0F, centre.y - 15.0F, centre.x + 23.0F, centre.y + 15.0F});
  // Built after canvas() has run, so the fade keys turn pointer positions into samples with the
  // same view the canvas ended up with.
  const WaveGeometry wave{place.wave, view};
  fade_key(core, kit, fade_in_rect, true, wave);
  fade_key(core, kit, fade_out_rect, false, wave);
  cut_notice(core, window, *open, {fade_in_rect.right, fade_in_rect.top, fade_out_rect.left, fade_in_rect.bottom},
             centre);
  status_line(core, *open, editor);

  const ImGuiIO& io = ImGui::GetIO();
  // Escape goes first to an open popup or a text field being edited. It closes the editor when
  // neither is there to use it.
  const bool popup_open = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
  if (ImGui::IsKeyPressed(ImGuiKey_Escape, false) && !popup_open && !io.WantTextInput) close = true;
  // The playhead moves without any input, so frames are requested for as long as the transport
  // plays.
  if (core.engine.transport().playing) window.request_repaint();
  // Cleared last: the fade and volume keys call open_clip() during the frame and need the id to be
  // still there.
  if (close) core.state.audio_editor_clip.reset();
}

// True means the key is used up, even when the command behind it had nothing to do. False leaves
// it to the caller.
bool take_key(AppCore& core, const Host& host, shortcuts::Key key, const shortcuts::Modifiers& m) {
  using shortcuts::Key;
  if (!core.state.audio_editor_clip) return false;
  // Any of the three modifiers counts as the command key, so one set of shortcuts serves the
  // different platforms.
  const bool command = m.ctrl || m.command || m.mac_cmd;
  const bool chord = command && !m.shift && !m.alt;
  const bool plain = !command && !m.shift && !m.alt;
  if (chord && key == Key::A) {
    select_all(core);
    return true;
  }
  if (chord && key == Key::C) {
    copy(core);
    return true;
  }
  if (chord && key == Key::V) {
    paste(core);
    return true;
  }
  if (chord && key == Key::X) {
    // Copying has to come first, while the selected audio is still in the clip. The cut's message
    // then replaces the copy's in the status.
    copy(core);
    (void)cut_selection(core);
    return true;
  }
  // Nothing to cut still keeps the key from the hidden timeline behind the editor.
  if (plain && (key == Key::Delete || key == Key::Backspace)) {
    (void)cut_selection(core);
    return true;
  }
  // Unlike the shortcuts above, Space also needs the clip to be found. If it has gone, the key is
  // passed on instead of being swallowed.
  if (key == Key::Space && plain && open_clip(core)) {
    space(core, host);
    return true;
  }
  return false;
}

}  // namespace davud_ui::audio_editor
