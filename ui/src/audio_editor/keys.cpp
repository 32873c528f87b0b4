/*
 * Draws the volume and fade keys of the audio editor and turns what the user does with them into
 * edits of the open clip. Kit memory carries state from frame to frame: whether the volume window
 * is open, the fader's pending gain, and the fade shape being dragged. A drag changes that stored
 * state alone, and the edit command is sent once, when the drag stops. A plain click on a fade key
 * sends the edit without a shape. Results and errors reach the user through core.status.
 */
#include "davud/ui/audio_editor/keys.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "davud/kit/imgui/windows.h"
#include "davud/kit/ui/ids.h"
#include "davud/ui/app_core.h"
#include "davud/ui/audio_editor/operations.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/look/fonts.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/widgets/colours.h"
#include "davud/ui/widgets/painted.h"
#include "davud/ui/widgets/region.h"
#include "davud/ui/widgets/window.h"

namespace davud_ui::audio_editor {

namespace {

using widgets::Rgba;
using Json = nlohmann::ordered_json;

constexpr float kFaderWidth = 60.0F;
constexpr float kFaderHeight = 174.0F;
constexpr float kFaderTravel = 70.0F;
// Decibels at either end of the fader, reached after kFaderTravel points from the middle. One
// point of movement is therefore about 0.34 dB.
constexpr float kFaderRange = 24.0F;
// Gains closer to zero than this count as no change. They would also read as 0.0 in the message,
// which shows one decimal.
constexpr float kSmallestGain = 0.05F;

ImU32 key_col(Rgba c) { return widgets::packed(c); }
ImVec2 at(float x, float y) { return {x, y}; }

// Alpha is scaled along with the colour channels, so the result fades as a whole instead of
// turning darker. With k = 0.55, {125, 133, 199, 199} becomes {69, 73, 109, 109}.
Rgba scaled_rgba(Rgba c, float k) {
  auto byte = [k](std::uint8_t v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v * k), 0L, 255L)); };
  return {byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
}

// y is the middle of the line, not its top, so half the measured height is taken off. A null font
// falls back to the current ImGui font, which lets callers pass a failed atlas lookup straight in.
void text_left_middle(ImDrawList& painter, ImFont* font, float size, float x, float y, std::string_view text, Rgba c) {
  ImFont* use = font != nullptr ? font : ImGui::GetFont();
  const ImVec2 extent = use->CalcTextSizeA(size, 1e9F, 0.0F, text.data(), text.data() + text.size());
  painter.AddText(use, size, at(x, y - extent.y * 0.5F), key_col(c), text.data(), text.data() + text.size());
}

// JSON has no way to write NaN or infinity, so such values are sent as an explicit null.
Json number_or_null(float value) { return std::isfinite(value) ? Json(static_cast<double>(value)) : Json(nullptr); }

// A click on the key itself, by pointer or keyboard.
bool clicked(const davud_kit::ui::Response& response) { return response.clicked; }

}  // namespace

// These ids derive from 0 and not from the current region, so the same key comes out wherever they
// are computed. A reader of the stored value needs no knowledge of the window that wrote it.
davud_kit::ui::Id volume_open_id() noexcept { return davud_kit::ui::derive(0, "audio_editor_volume_open"); }
davud_kit::ui::Id volume_db_id() noexcept { return davud_kit::ui::derive(0, "audio_editor_volume_db"); }
davud_kit::ui::Id fade_shape_id(bool is_fade_in) noexcept {
  return davud_kit::ui::derive(0, "audio_editor_fade_shape", is_fade_in);
}

// Screen y grows downwards, hence the negative divisor: dragging up 35 points gives -35 / -70 * 24
// = +12 dB, or +1.2 dB with ctrl held. The change is added to the db passed in, so dy must be the
// movement since that db was last updated, not the distance from the press.
float fader_after_drag(float db, float dy, bool ctrl) noexcept {
  float change = dy / -kFaderTravel * kFaderRange;
  if (ctrl) change *= 0.1F;
  return std::clamp(db + change, -kFaderRange, kFaderRange);
}

std::string volume_message(float db) { return fmt::format("Volume {:+.1f} dB", db); }

// A fade in runs from the clip's start to the pointer, a fade out from the pointer to the clip's
// end. The pointer is clamped to the clip and the fade keeps at least one sample: with a clip of
// 1000 to 5000 and a pointer at 200, a fade in becomes 1000 to 1001.
FadeShape fade_shape(bool is_fade_in, std::int64_t pointer, ClipSpan span, float y, float middle, float half) noexcept {
  FadeShape shape;
  const std::int64_t p = clamp_to(pointer, span);
  if (is_fade_in) {
    shape.start = span.start;
    shape.end = std::max(p, span.start + 1);
  } else {
    shape.start = std::min(p, span.end - 1);
    shape.end = span.end;
  }
  // Height above the middle line sets the curve, from -1 at the bottom to 1 at the top. With half
  // = 60, a pointer 30 points above the middle gives 0.5. A flat area has no height to divide by,
  // so it yields a straight 0.
  const float bend = half > 0.0F ? (middle - y) / half : 0.0F;
  shape.bend = std::isfinite(bend) ? std::clamp(bend, -1.0F, 1.0F) : 0.0F;
  return shape;
}

void commit_gain(AppCore& core, float db) {
  // Written as a negated >= so that NaN, which fails every comparison, is turned away together
  // with tiny gains.
  if (!(std::abs(db) >= kSmallestGain)) return;
  const auto open = open_clip(core);
  if (!open) return;
  Json params{{"clip", open->clip.id.value}, {"op", "gain"}, {"db", number_or_null(db)}};
  // The part of the selection lying on this clip limits the gain. Without one, start and end are
  // left out of the parameters altogether.
  if (auto range = selection_on_clip(core.engine.session().edit, open->track, span_of(open->clip))) {
    params["start"] = range->start;
    params["end"] = range->end;
  }
  auto done = core.run("clip.edit_audio", params);
  core.status = done ? volume_message(db) : done.error();
}

// Draws the fader and updates db in place, returning true when the gain should be applied. It
// sends nothing itself: volume_key commits the gain and resets db. The cap is drawn before the
// input is handled, so a movement shows from the next frame on.
bool gain_fader(davud_kit::ui::Context& kit, float& db) {
  const bool light = theme::is_light();
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const widgets::Rect rect{origin.x, origin.y, origin.x + kFaderWidth, origin.y + kFaderHeight};
  const auto id = widgets::region_id("audio_editor_gain_fader");
  const auto response = widgets::sense(kit, rect, id, davud_kit::ui::Sense::clicks_and_drags());
  // Painting through the draw list takes up no layout space. This item does, and it gives the
  // auto-resizing volume window its size.
  ImGui::Dummy(ImVec2(kFaderWidth, kFaderHeight));
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const float cx = rect.center_x();
  const float cy = rect.center_y();
  painter.AddRectFilled(at(cx - 11, cy - 77), at(cx + 11, cy + 77), key_col({0, 0, 0, 50}), 11.0F);
  painter.AddRect(at(cx - 11, cy - 77), at(cx + 11, cy + 77), key_col({14, 14, 14, 14}), 11.0F, 1.0F);
  painter.AddRectFilled(at(cx - 1.5F, cy - 72), at(cx + 1.5F, cy + 72),
                        key_col(light ? Rgba{120, 123, 129, 255} : Rgba{6, 7, 9, 255}), 2.0F);
  const Rgba mark = light ? Rgba{68, 70, 76, 255} : Rgba{138, 144, 158, 255};
  const Rgba accent = light ? Rgba{62, 116, 180, 255} : Rgba{120, 126, 255, 255};
  static constexpr std::array<std::pair<float, const char*>, 5> kMarks{
      {{-70.0F, "+24"}, {-35.0F, "+12"}, {0.0F, "0"}, {35.0F, "-12"}, {70.0F, "-24"}}};
  ImFont* mono = fonts::family_in_atlas("monospace");
  for (const auto& [offset, label] : kMarks) {
    const Rgba c = offset == 0.0F ? accent : mark;
    painter.AddLine(at(cx + 13, cy + offset), at(cx + 16, cy + offset), key_col(c), 1.0F);
    text_left_middle(painter, mono, 8.5F, cx + 19, cy + offset, label, c);
  }
  // Inverse of the drag mapping, and on the same scale as the marks: +12 dB puts the cap 35 points
  // above the middle, level with the "+12" label.
  const float cap_y = cy - db * kFaderTravel / kFaderRange;
  widgets::chrome_cap(kit, painter, {cx - 9.0F, cap_y - 17.28F, cx + 9.0F, cap_y + 17.28F}, cap_y);

  bool commit = false;
  // Takes precedence over a drag in the same frame. Zero lies below kSmallestGain, so the commit
  // that follows sends no edit and just leaves the fader centred.
  if (response.double_clicked) {
    db = 0.0F;
    commit = true;
  } else if (response.dragged) {
    db = fader_after_drag(db, response.drag_dy, widgets::modifiers().command);
  }
  if (response.drag_stopped) commit = true;
  if (response.hovered || response.dragged) {
    davud_kit::ui::set_cursor(davud_kit::ui::Cursor::ResizeVertical);
    widgets::tooltip(response, i18n::tr("Double-click for 0 dB"));
  }
  widgets::announce(kit, id, davud_kit::ui::Role::Slider, "Volume change", rect, fmt::format("{:.1f} dB", db));
  return commit;
}

// Draws the round volume key and, while it is open, the window with the fader below it. The open
// flag and the pending gain live in kit memory, since nothing else here outlasts the frame.
void volume_key(AppCore& core, davud_kit::ui::Context& kit, const KeyRect& rect) {
  auto& memory = kit.memory();
  // Read once, before the click is handled, so the whole frame works from one answer. A click that
  // opens the window therefore shows it on the next frame.
  const bool was_open = memory.get<bool>(volume_open_id()).value_or(false);
  const auto id = widgets::region_id("audio_editor_volume_key");
  const auto response = widgets::sense(kit, rect, id, davud_kit::ui::Sense::clicks());
  widgets::announce(kit, id, davud_kit::ui::Role::Button, "Volume", rect);
  const bool lit = was_open || response.hovered || response.held;
  const Rgba colour = lit ? Rgba{160, 170, 255, 255} : Rgba{125, 133, 199, 199};
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const float cx = rect.center_x();
  const float cy = rect.center_y();
  if (lit) painter.AddCircleFilled(at(cx, cy), 14.5F, key_col({19, 20, 31, 31}), 32);
  std::vector<ImVec2> arc;
  for (int i = 0; i <= 28; ++i) {
    // With y pointing down, 0.75 pi is the lower left, and the sweep of 1.5 pi runs over the top
    // to the lower right, leaving a quarter circle open at the bottom. Step 14 of 28 lands on 1.5
    // pi, straight up.
    const float angle = 0.75F * std::numbers::pi_v<float> + 1.5F * std::numbers::pi_v<float> * static_cast<float>(i) / 28.0F;
    arc.push_back(at(cx + 10.5F * std::cos(angle), cy + 10.5F * std::sin(angle)));
  }
  const Rgba dim = scaled_rgba(colour, 0.55F);
  painter.AddPolyline(arc.data(), static_cast<int>(arc.size()), key_col(dim), dim.a == 0 ? 0.0F : 1.6F);
  painter.AddCircleFilled(at(cx, cy), 6.8F, key_col({28, 30, 44, 255}), 32);
  painter.AddCircle(at(cx, cy), 6.8F, key_col(colour), 32, 1.6F);
  painter.AddLine(at(cx, cy - 2.2F), at(cx, cy - 6.0F), key_col(colour), 2.0F);
  const Rgba ends = scaled_rgba(colour, 0.7F);
  // The two ticks lie on the diagonals where the arc ends and run from radius 12 to radius 14: 12
  // * 0.7071 is 8.485 and 14 * 0.7071 is 9.900.
  painter.AddLine(at(cx - 8.485F, cy + 8.485F), at(cx - 9.900F, cy + 9.900F), key_col(ends), 1.2F);
  painter.AddLine(at(cx + 8.485F, cy + 8.485F), at(cx + 9.900F, cy + 9.900F), key_col(ends), 1.2F);
  widgets::tooltip(response, i18n::tr("Volume of the selection, or of the whole clip when nothing is selected"));
  if (clicked(response)) {
    // Toggling also clears the pending gain, so the fader starts centred each time the window is
    // opened.
    memory.insert(volume_open_id(), !was_open);
    memory.insert(volume_db_id(), 0.0F);
  }
  if (!was_open) return;

  float db = memory.get<float>(volume_db_id()).value_or(0.0F);
  const float left = cx - 37.0F;
  const float top = rect.bottom + 6.0F;
  // Set on every frame, so the window follows its key when the editor is resized or moved.
  ImGui::SetNextWindowPos(at(left, top));
  const widgets::Frame frame = widgets::window_frame();
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(6.0F, 8.0F));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, static_cast<float>(frame.corners[0]));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, frame.stroke_width);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, key_col(frame.fill));
  ImGui::PushStyleColor(ImGuiCol_Border, key_col(frame.stroke));
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove |
                                      ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
  // Starts as an empty rectangle at the window's corner and takes the real bounds once the window
  // has been laid out. The outside-click test below depends on it.
  widgets::Rect area{left, top, left, top};
  if (ImGui::Begin("##audio_editor_volume", nullptr, kFlags)) {
    davud_kit::imgui::bring_current_window_to_front();
    if (gain_fader(kit, db)) {
      // The fader is relative: after a commit it returns to 0, and the next drag adds to what is
      // already applied. Two drags of +3 dB make two separate edits of +3 dB.
      commit_gain(core, db);
      db = 0.0F;
    }
    const ImVec2 pos = ImGui::GetWindowPos();
    const ImVec2 size = ImGui::GetWindowSize();
    area = {pos.x, pos.y, pos.x + size.x, pos.y + size.y};
  }
  // ImGui wants End for each Begin, whatever Begin returned, so it stays outside the if. The pop
  // counts must match the two colours and three style variables pushed above.
  ImGui::End();
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(3);
  // Written back after the commit, so both a running drag and the reset to 0 carry over to the
  // next frame.
  memory.insert(volume_db_id(), db);

  const ImGuiIO& io = ImGui::GetIO();
  bool close = ImGui::IsKeyPressed(ImGuiKey_Escape, false);
  // The first button pressed in this frame decides, by where it went down. A press on the key
  // itself does not close the window: closing on the press would let the click at release find the
  // window shut and open it again.
  for (int button = 0; button < ImGuiMouseButton_COUNT && !close; ++button) {
    if (!ImGui::IsMouseClicked(button)) continue;
    const ImVec2 p = io.MouseClickedPos[button];
    close = !rect.contains(p.x, p.y) && !area.contains(p.x, p.y);
    break;
  }
  if (close) memory.insert(volume_open_id(), false);
}

// One key with two gestures. A click applies the fade with no shape of its own, leaving the range
// to the selection if there is one. A drag stores a shape on each frame and applies the last one
// when it stops.
void fade_key(AppCore& core, davud_kit::ui::Context& kit, const KeyRect& rect, bool is_fade_in,
              const WaveGeometry& wave) {
  auto& memory = kit.memory();
  // Both fade keys pass through this function, so the direction is part of the id. Without it they
  // would share one id and react to each other's input.
  const auto id = davud_kit::ui::derive(widgets::region_id(), "audio_editor_fade", is_fade_in);
  const auto response = widgets::sense(kit, rect, id, davud_kit::ui::Sense::clicks_and_drags());
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const float cy = rect.center_y();
  const widgets::Rect box{rect.left + 2.0F, cy - 11.0F, rect.left + 32.0F, cy + 11.0F};
  const Rgba fill = response.held ? Rgba{30, 74, 54, 255} : response.hovered ? Rgba{28, 50, 40, 255} : Rgba{20, 34, 28, 255};
  painter.AddRectFilled(at(box.left, box.top), at(box.right, box.bottom), key_col(fill), 5.0F);
  const ImVec2 p0 = is_fade_in ? at(box.left + 6, box.bottom - 5) : at(box.left + 6, box.top + 5);
  const ImVec2 p1 = is_fade_in ? at(box.right - 6, box.top + 5) : at(box.right - 6, box.bottom - 5);
  std::array<ImVec2, 13> curve{};
  for (int i = 0; i <= 12; ++i) {
    const float t = static_cast<float>(i) / 12.0F;
    // Half a cosine eases the icon's line in and out: t = 0.25 has covered about 15 % of the
    // height and t = 0.5 exactly half.
    curve[static_cast<std::size_t>(i)] =
        at(p0.x + t * (p1.x - p0.x), p0.y + (0.5F - 0.5F * std::cos(std::numbers::pi_v<float> * t)) * (p1.y - p0.y));
  }
  painter.AddPolyline(curve.data(), 13, key_col({52, 184, 124, 255}), 2.0F);
  const std::string_view label = i18n::tr(is_fade_in ? "Fade In" : "Fade Out");
  text_left_middle(painter, fonts::family_in_atlas("bold"), 11.0F, box.right + 8.0F, cy, label,
                   response.hovered || response.held ? Rgba{226, 242, 233, 255} : Rgba{176, 196, 186, 255});
  widgets::announce(kit, id, davud_kit::ui::Role::Button, label, rect);
  widgets::tooltip(response,
                   i18n::tr(is_fade_in
                                ? "Fade In: drag into the waveform to shape it (across for its length, up or down for its "
                                  "curve); a click fades the selection, or the first half second. It is printed into the "
                                  "audio when you let go"
                                : "Fade Out: drag into the waveform to shape it (across for its length, up or down for its "
                                  "curve); a click fades the selection, or the last half second. It is printed into the "
                                  "audio when you let go"));
  const char* op = is_fade_in ? "fade_in" : "fade_out";
  const char* applied = is_fade_in ? "Fade In applied" : "Fade Out applied";
  // The end of a drag must not count as a click too, or a second, unshaped fade would be applied
  // on top of the dragged one.
  if (clicked(response) && !response.drag_stopped) {
    if (edit(core, op, Json::object())) core.status = applied;
  }
  // Looked up after the click's edit, so the span below comes from the session as it now stands.
  const auto open = open_clip(core);
  const auto pointer = davud_kit::ui::pointer();
  if (response.dragged && open && pointer) {
    const ClipSpan span = span_of(open->clip);
    const std::int64_t p = sample_at(wave.view, wave.area.left, pointer->first);
    const FadeShape shape = fade_shape(is_fade_in, p, span, pointer->second, wave.area.center_y(),
                                       wave.area.height() * 0.5F);
    // Overwritten on each frame of the drag. The frame in which the drag stops takes its shape
    // from here and does not work it out again from the pointer.
    memory.insert(fade_shape_id(is_fade_in), shape);
    core.repaint_wanted = true;
  }
  if (response.drag_stopped) {
    // take() also removes the stored shape, so one drag can apply one fade at most.
    const auto shape = memory.take<FadeShape>(fade_shape_id(is_fade_in));
    if (shape && shape->start < shape->end) {
      // edit() fills in the selection's range first and then lets these values replace it, so a
      // dragged fade ignores the selection.
      const Json extra{{"start", shape->start}, {"end", shape->end}, {"bend", number_or_null(shape->bend)}};
      if (edit(core, op, extra)) core.status = applied;
    }
  } else if (!response.dragged) {
    // With no drag going on, a leftover shape is dropped here, so one that was never applied
    // cannot linger in memory.
    memory.remove<FadeShape>(fade_shape_id(is_fade_in));
  }
}

}  // namespace davud_ui::audio_editor
