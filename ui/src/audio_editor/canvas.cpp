/*
 * Draws the audio editor's waveform pane and handles the pointer on it. canvas first applies wheel
 * zoom and scroll to the view, then lets the selection code use the pointer, stores the view and
 * only then draws, so ruler, waveform, selection, fades and playhead share one up-to-date view.
 * Sample positions become screen positions through x_of. Fade shapes and the volume preview are
 * read from the kit's memory and not written here.
 */
#include "davud/ui/audio_editor/canvas.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "davud/kit/ui/ids.h"
#include "davud/ui/app_core.h"
#include "davud/ui/audio_editor/keys.h"
#include "davud/ui/audio_editor/operations.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/look/fonts.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/waveform/draw.h"
#include "davud/ui/widgets/colours.h"
#include "davud/ui/widgets/region.h"

namespace davud_ui::audio_editor {

namespace {

using widgets::Rgba;

// Seconds between ruler ticks, in ascending order because ruler_step takes the first that fits.
constexpr std::array<double, 14> kSteps{0.001, 0.005, 0.01, 0.05, 0.1, 0.25, 0.5, 1, 2, 5, 10, 30, 60, 300};
constexpr float kLinePoints = 40.0F;  // points per wheel notch
constexpr float kEdgeReach = 4.0F;

constexpr Rgba kRulerFill{10, 10, 10, 255};
constexpr Rgba kTickLine{90, 90, 90, 255};
constexpr Rgba kTickLabel{150, 150, 150, 255};
constexpr Rgba kWave{52, 184, 124, 255};
constexpr Rgba kSelectionFill{240, 242, 240, 255};
constexpr Rgba kSelectedWave{14, 92, 56, 255};
constexpr Rgba kEdge{235, 235, 235, 255};
constexpr Rgba kCursor{210, 210, 210, 255};
constexpr Rgba kFadeCurve{171, 189, 179, 204};
constexpr Rgba kFadeBoundary{214, 236, 224, 255};

ImU32 col(Rgba c) { return widgets::packed(c); }

Rgba playhead_colour() { return theme::is_light() ? Rgba{210, 48, 42, 255} : Rgba{170, 178, 255, 255}; }
Rgba grab_colour() { return theme::is_light() ? Rgba{62, 116, 180, 255} : Rgba{120, 126, 255, 255}; }

// A rate of zero is treated as 48 kHz, which keeps the divisions by it valid.
double rate_of(std::uint32_t rate) { return rate == 0 ? 48'000.0 : static_cast<double>(rate); }

void vertical(ImDrawList& painter, float x, float top, float bottom, Rgba c, float width) {
  painter.AddLine(ImVec2(x, top), ImVec2(x, bottom), col(c), width);
}

void context_menu(AppCore& core, const OpenClip& open) {
  // EndPopup may only be called when BeginPopup returned true, hence the early return.
  if (!ImGui::BeginPopup("##audio_editor_menu")) return;
  ImGui::Dummy(ImVec2(160.0F, 0.0F));
  if (ImGui::MenuItem(std::string(i18n::tr("Select All")).c_str())) select_all(core);
  if (ImGui::MenuItem(std::string(i18n::tr("Copy")).c_str())) copy(core);
  if (ImGui::MenuItem(std::string(i18n::tr("Paste")).c_str(), nullptr, false,
                      core.engine.audio_clipboard().has_value())) {
    paste(core);
  }
  const auto& edit_state = core.engine.session().edit;
  const bool selected = edit_state.selection.start < edit_state.selection.end &&
                        std::ranges::find(edit_state.selected_tracks, open.track) != edit_state.selected_tracks.end();
  const ClipSpan span = span_of(open.clip);
  // Both ranges are half-open, so touching is not overlapping: a clip ending at 1000 and a
  // selection starting at 1000 leave Silence greyed out.
  const bool overlaps = selected && edit_state.selection.start < span.end && span.start < edit_state.selection.end;
  if (ImGui::MenuItem(std::string(i18n::tr("Silence")).c_str(), nullptr, false, overlaps)) {
    if (edit(core, "silence", nlohmann::ordered_json::object())) core.status = "Silenced";
  }
  ImGui::Separator();
  const std::string loop =
      core.state.audio_editor_loop ? fmt::format("\u2714 {}", i18n::tr("Loop")) : std::string(i18n::tr("Loop"));
  if (ImGui::MenuItem(loop.c_str())) {
    core.state.audio_editor_loop = !core.state.audio_editor_loop;
    // Switching the loop either way stops running playback; the command's result is ignored on
    // purpose.
    if (core.engine.transport().playing) (void)core.run("transport.stop", nlohmann::ordered_json::object());
  }
  ImGui::EndPopup();
}

void ruler(AppCore& core, const View& view, const CanvasPlace& place) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const auto& r = place.ruler;
  // The first tick can lie left of the visible part, so ticks and labels are clipped to the ruler.
  painter.PushClipRect(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), true);
  painter.AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.right, r.bottom), col(kRulerFill));
  const std::uint32_t rate = core.engine.session().sample_rate.hz;
  ImFont* mono = fonts::family_in_atlas("monospace");
  ImFont* font = mono != nullptr ? mono : ImGui::GetFont();
  // Ticks are measured from the waveform's left edge, not the ruler's, so they stand above the
  // samples they name.
  for (const Tick& tick : ruler_ticks(view, place.wave.left, r.right, rate)) {
    vertical(painter, tick.x, r.top + 17.0F, r.bottom, kTickLine, 1.0F);
    const std::string label = time_text(tick.sample, rate);
    const ImVec2 size = font->CalcTextSizeA(10.0F, 1e9F, 0.0F, label.c_str());
    painter.AddText(font, 10.0F, ImVec2(tick.x + 3.0F, r.top + 10.0F - size.y * 0.5F), col(kTickLabel), label.c_str());
  }
  painter.PopClipRect();
}

}  // namespace

// Negative positions count as 0. Seconds are padded to six characters: 3,144,000 samples at 48 kHz
// are 65.5 seconds and give "1:05.500".
std::string time_text(std::int64_t position, std::uint32_t rate) {
  const double seconds = static_cast<double>(std::max<std::int64_t>(position, 0)) / rate_of(rate);
  const double minutes = std::floor(seconds / 60.0);
  return fmt::format("{}:{:06.3f}", static_cast<std::int64_t>(minutes), seconds - minutes * 60.0);
}

// Picks the smallest step that keeps ticks at least 90 points apart. At 48 kHz and 100 samples per
// point a second is 480 points wide, so 0.1 gives 48 and is too tight, while 0.25 gives 120 and is
// taken. Zoomed out beyond the table, the step is 600 seconds.
double ruler_step(std::uint32_t rate, double samples_per_point) noexcept {
  const double r = rate_of(rate);
  for (double step : kSteps) {
    if (step * r / samples_per_point >= 90.0) return step;
  }
  return 600.0;
}

std::vector<Tick> ruler_ticks(const View& view, float left, float right, std::uint32_t rate) {
  std::vector<Tick> ticks;
  // Written as a negated comparison so that NaN is rejected along with zero and negative zoom.
  if (!(view.samples_per_point > 0.0)) return ticks;
  const double r = rate_of(rate);
  const double step = ruler_step(rate, view.samples_per_point);
  // Starts at the tick on or just left of the edge, so its label can still reach into view. Each
  // position is computed from k instead of by adding steps, which avoids a growing rounding error.
  for (double k = std::floor(static_cast<double>(view.left_sample) / r / step);; k += 1.0) {
    const std::int64_t sample = saturating_trunc(k * step * r);
    const float x = x_of(view, left, sample);
    // The negated test also ends the loop on NaN, and the size check bounds it if x never passes
    // the right edge.
    if (!(x <= right) || ticks.size() > 10'000) break;
    ticks.push_back({sample, x});
  }
  return ticks;
}

// Points run left to right for both kinds; a fade-out merely mirrors u. The exponent is 2 to the
// power of -2b: a bend of 0 gives 1, a straight line, while 1 gives 0.25, lifting the midpoint
// gain from 0.5 to about 0.84, and -1 gives 4, lowering it to about 0.06.
std::array<std::array<float, 2>, 49> fade_curve(bool is_fade_in, float bend, float xs, float xe, float top,
                                                float bottom) noexcept {
  std::array<std::array<float, 2>, 49> points{};
  // A non-finite bend becomes 0 first, because clamp would let NaN through.
  const float b = std::clamp(std::isfinite(bend) ? bend : 0.0F, -1.0F, 1.0F);
  const float exponent = std::exp2(-2.0F * b);
  for (int i = 0; i <= 48; ++i) {
    const float t = static_cast<float>(i) / 48.0F;
    const float u = std::clamp(is_fade_in ? t : 1.0F - t, 0.0F, 1.0F);
    const float gain = std::pow(u, exponent);
    points[static_cast<std::size_t>(i)] = {xs + t * (xe - xs), bottom - (bottom - top) * gain};
  }
  return points;
}

void canvas(AppCore& core, davud_kit::ui::Context& kit, const synthetic::Feed& input, const OpenClip& open, View& view,
            const CanvasPlace& place) {
  const auto& wave = place.wave;
  const float L = wave.left;
  // The clip's id is part of the widget id, so a press begun on one clip does not carry over to
  // another.
  const auto id = davud_kit::ui::derive(widgets::region_id(), "audio_editor_wave", open.clip.id.value);
  const auto response = widgets::sense(kit, wave, id, davud_kit::ui::Sense::clicks_and_drags());
  widgets::announce(kit, id, davud_kit::ui::Role::Other, "Audio Editor waveform", wave);
  const ImGuiIO& io = ImGui::GetIO();
  const bool pointer_known = ImGui::IsMousePosValid(&io.MousePos);

  // Wheel movement counts only over the waveform. The changed view is the caller's own object, and
  // the code below already works with it.
  if (response.hovered) {
    WheelInput wheel;
    wheel.zoom = input.zoom_delta();
    wheel.dx = io.MouseWheelH * kLinePoints;
    wheel.dy = io.MouseWheel * kLinePoints;
    wheel.ctrl = io.KeyCtrl || io.KeySuper;
    // Without a valid mouse position the zoom is anchored at the middle of the waveform.
    wheel.pointer_x = pointer_known ? io.MousePos.x : wave.center_x();
    view = zoom_and_scroll(view, wheel, L, open.clip.length);
  }

  Pointer pointer;
  pointer.hovered = response.hovered;
  pointer.clicked = response.clicked;
  pointer.held = response.held;
  // These two are the global button state, not limited to the waveform; hovered and held say
  // whether the press concerns it.
  pointer.pressed_now = ImGui::IsMouseClicked(ImGuiMouseButton_Left);
  pointer.primary_down = ImGui::IsMouseDown(ImGuiMouseButton_Left);
  // The origin reported by the widget wins; the toolkit's last click position is the fallback
  // while held.
  if (response.press_origin) pointer.press_x = response.press_origin->first;
  else if (pointer.held) pointer.press_x = io.MouseClickedPos[ImGuiMouseButton_Left].x;
  if (pointer_known) {
    pointer.latest_x = io.MousePos.x;
    pointer.click_x = io.MousePos.x;
  }
  if (select_by_hand(core, pointer, open, view, L)) davud_kit::ui::set_cursor(davud_kit::ui::Cursor::ResizeHorizontal);
  store_view(kit.memory(), open.clip.id, view);

  // Opened before context_menu runs, so the menu can appear in the same frame.
  if (response.secondary_clicked) ImGui::OpenPopup("##audio_editor_menu");
  context_menu(core, open);
  ruler(core, view, place);

  ImDrawList& painter = *ImGui::GetWindowDrawList();
  painter.PushClipRect(ImVec2(wave.left, wave.top), ImVec2(wave.right, wave.bottom), true);
  const auto& session = core.engine.session();
  const ClipSpan span = span_of(open.clip);
  const auto shown = selection_on_clip(session.edit, open.track, span);
  const bool track_selected =
      std::ranges::find(session.edit.selected_tracks, open.track) != session.edit.selected_tracks.end();
  const auto* track = session.track(open.track);
  // Falls back to stereo when the track cannot be found.
  const std::size_t channels = track != nullptr ? track->channels() : 2;
  const auto source = open.clip.audio_source();
  const auto audio = source ? session.pool.get(*source) : nullptr;
  // If the source is not in the pool, only waveform and selection are skipped; cursor, fades and
  // playhead are still drawn.
  if (audio) {
    const waveform::Rect rect{std::max(x_of(view, L, span.start), L), wave.top + 6.0F,
                              std::min(x_of(view, L, span.end), wave.right), wave.bottom - 6.0F};
    waveform::Fade fade;
    bool fading = false;
    // A fade shape bends the drawn waveform only while the left button is down. The fade-in is
    // looked up first and just one of the two is used.
    if (ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
      for (bool is_in : {true, false}) {
        if (auto shape = kit.memory().get<FadeShape>(fade_shape_id(is_in))) {
          fade = waveform::Fade{shape->start, shape->end, shape->bend, is_in};
          fading = true;
          break;
        }
      }
    }
    if (!fading) fade = waveform::Fade{0, 0, 0.0F, true};  // empty: changes nothing
    float gain = 1.0F;
    if (kit.memory().get<bool>(volume_open_id()).value_or(false)) {
      const float db = kit.memory().get<float>(volume_db_id()).value_or(0.0F);
      // Decibels become a factor: 6 dB is about 2.0, -6 dB about 0.5. Below 0.05 dB the gain stays
      // exactly 1, which the comparison further down relies on.
      if (std::abs(db) >= 0.05F) gain = std::pow(10.0F, db / 20.0F);
    }
    const waveform::WaveView wave_view{&painter, &session, {L, wave.top, wave.right, wave.bottom}, 1.0F};
    auto draw = [&](Rgba colour) {
      waveform::draw_zoomed_with_fade(wave_view, view.samples_per_point, view.left_sample, open.clip, *audio, channels,
                                      rect, colour, fade);
    };
    // With no selection the volume preview scales the whole waveform. With one, the base is drawn
    // unscaled and only the selected part gets the gain.
    if (gain != 1.0F && !shown) {
      waveform::with_gain(gain, [&] { draw(kWave); });
    } else {
      draw(kWave);
      if (shown) {
        const float xs = std::max(x_of(view, L, shown->start), L);
        const float xe = std::min(x_of(view, L, shown->end), wave.right);
        // The fill hides the base waveform, so the same waveform is drawn again in the darker
        // colour, clipped to the selection. Reversing the order would cover it.
        painter.AddRectFilled(ImVec2(xs, wave.top), ImVec2(xe, wave.bottom), col(kSelectionFill));
        painter.PushClipRect(ImVec2(xs, wave.top), ImVec2(xe, wave.bottom), true);
        waveform::with_gain(gain, [&] { draw(kSelectedWave); });
        painter.PopClipRect();
        const bool inside = pointer_known && io.MousePos.x >= wave.left && io.MousePos.x <= wave.right &&
                            io.MousePos.y >= wave.top && io.MousePos.y <= wave.bottom;
        for (float x : {xs, xe}) {
          const bool grabbed = inside && std::abs(io.MousePos.x - x) <= kEdgeReach;
          vertical(painter, x, wave.top, wave.bottom, grabbed ? grab_colour() : kEdge, grabbed ? 2.0F : 1.0F);
        }
      }
    }
  }
  // No visible selection on a selected track leaves an edit cursor, held within the clip's span by
  // clamp_to.
  if (!shown && track_selected) {
    vertical(painter, x_of(view, L, clamp_to(session.edit.selection.start, span)), wave.top, wave.bottom, kCursor, 1.0F);
  }
  // The outlines depend only on a stored shape, not on the mouse button, unlike the bending of the
  // waveform above.
  for (bool is_in : {true, false}) {
    const auto shape = kit.memory().get<FadeShape>(fade_shape_id(is_in));
    if (!shape) continue;
    const float xs = x_of(view, L, shape->start);
    const float xe = x_of(view, L, shape->end);
    const auto points = fade_curve(is_in, shape->bend, xs, xe, wave.top, wave.bottom);
    std::array<ImVec2, 49> line{};
    for (std::size_t i = 0; i < points.size(); ++i) line[i] = ImVec2(points[i][0], points[i][1]);
    painter.AddPolyline(line.data(), 49, col(kFadeCurve), 1.5F);
    // The boundary marks the full-level side: the end of a fade-in, the start of a fade-out.
    vertical(painter, is_in ? xe : xs, wave.top, wave.bottom, kFadeBoundary, 1.0F);
  }
  // Drawn last so that it lies on top, yet before the clip is popped, so a position outside the
  // pane stays hidden.
  vertical(painter, x_of(view, L, core.engine.transport().position), wave.top, wave.bottom, playhead_colour(), 1.5F);
  painter.PopClipRect();
}

}  // namespace davud_ui::audio_editor
