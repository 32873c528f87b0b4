// The Large Time Display.

#include "davud/ui/panels/transport/big_counter.h"

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include <fmt/format.h>

#include "davud/ui/app_core.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/toolbar/strip.h"
#include "davud/ui/toolbar/time_box.h"
#include "davud/ui/widgets/text.h"
#include "davud/ui/widgets/window.h"

namespace davud_ui::panels::transport {

namespace {

using widgets::opaque;
using widgets::Rgba;

Rgba face_colour() { return widgets::themed(opaque(224, 226, 228), opaque(8, 9, 11)); }
Rgba digit_colour() { return widgets::themed(opaque(18, 108, 40), opaque(232, 236, 248)); }
Rgba label_colour() { return widgets::themed(opaque(54, 57, 63), opaque(132, 138, 152)); }
Rgba play_colour() { return widgets::themed(opaque(62, 116, 180), opaque(120, 126, 255)); }
Rgba red_colour() { return widgets::themed(opaque(195, 42, 35), opaque(255, 64, 64)); }
Rgba viewport_colour() { return widgets::themed(opaque(204, 206, 210), opaque(20, 21, 25)); }

// Counts code points, not bytes: a UTF-8 continuation byte has 10 as its top two bits and is
// skipped. An "é" stored as C3 A9 therefore counts once. face_sizes needs this count because the
// digits are fitted by how many glyphs stand side by side.
std::size_t characters(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}

// cy is the vertical centre of the text, while the meaning of x depends on align: negative makes
// it the left edge, zero the centre, positive the right edge. For text 40 wide at x = 100, the
// left edge lands at 100, 80 or 60.
void text_at(ImDrawList& painter, widgets::Family family, float size, float x, float cy, int align, Rgba colour,
             std::string_view text) {
  const auto [w, h] = widgets::text_size(family, size, text);
  const float left = align < 0 ? x : (align == 0 ? x - w / 2.0F : x - w);
  widgets::draw_text(painter, family, size, left, cy - h / 2.0F, widgets::Anchor::LeftTop, colour, text);
}

}  // namespace

std::string_view format_name(davud_time::format::TimeFormat format) {
  using davud_time::format::TimeFormat;
  switch (format) {
    case TimeFormat::BarsBeats:
      return "Bars & Beats";
    case TimeFormat::MinSecs:
      return "Time";
    case TimeFormat::Timecode:
      return "Timecode";
    case TimeFormat::FeetFrames:
      return "Film Feet";
    case TimeFormat::Samples:
      return "Samples";
  }
  // Reached only by a value outside the listed enumerators; it then reads the same as MinSecs.
  return "Time";
}

FaceTexts face_texts(const AppCore& core) {
  using davud_time::format::TimeFormat;
  const auto& session = core.engine.session();
  const auto& transport = core.engine.transport();
  // One position feeds both counters and the tempo and meter lookup, so all the texts describe the
  // same moment.
  const std::int64_t p = toolbar::current_position(core);
  const TimeFormat main = session.edit.main_counter;
  // The second counter must differ from the main one: bars and beats normally, minutes and seconds
  // when bars are already the main format.
  const TimeFormat second = main == TimeFormat::BarsBeats ? TimeFormat::MinSecs : TimeFormat::BarsBeats;
  const toolbar::TimeAt time = toolbar::time_at(session, p);
  FaceTexts texts;
  texts.main = session.format_position(p, main);
  texts.second = session.format_position(p, second);
  texts.tempo = fmt::format("{:.2f} BPM", time.bpm);
  texts.meter = toolbar::meter_text(time);
  texts.label = std::string(format_name(main));
  // The cast to unsigned char is required, since std::toupper is undefined for negative char
  // values.
  for (char& c : texts.label) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Recording wins over playing. big_counter_face picks the status colour by comparing these exact
  // strings, so change them in both places.
  texts.status = transport.recording ? "REC" : (transport.playing ? "PLAY" : "STOP");
  return texts;
}

// The digits take the smaller of a height limit and a width limit. A face 600 by 170 gets a band
// of 34, which leaves 136 above it and a height limit of 97.9. Eleven characters give a width
// limit of 564 / 6.82 = 82.7, so 82.7 is used.
FaceSizes face_sizes(const Rect& face, std::size_t characters) {
  FaceSizes sizes;
  sizes.band = std::clamp(0.2F * face.height(), 18.0F, 44.0F);
  sizes.split = face.bottom - sizes.band;
  // Counting at least six characters keeps the division off zero for an empty text and stops very
  // short texts from swelling.
  const auto n = static_cast<float>(std::max<std::size_t>(characters, 6));
  sizes.digits = std::clamp(std::min((sizes.split - face.top) * 0.72F, (face.width() - 36.0F) / (n * 0.62F)), 18.0F,
                            400.0F);
  return sizes;
}

// Mixes 55% of the digit colour with 45% of the red, channel by channel, and makes the result
// opaque. Digits of 232, 236, 248 with red 255, 64, 64 become 242, 159, 165.
widgets::Rgba recording_tint(widgets::Rgba digit, widgets::Rgba red) {
  auto ch = [](std::uint8_t d, std::uint8_t r) {
    return static_cast<std::uint8_t>(
        std::clamp(std::round(static_cast<float>(d) * 0.55F + static_cast<float>(r) * 0.45F), 0.0F, 255.0F));
  };
  return {ch(digit.r, red.r), ch(digit.g, red.g), ch(digit.b, red.b), 255};
}

void big_counter_face(AppCore& core) {
  const FaceTexts texts = face_texts(core);
  const bool recording = core.engine.transport().recording;
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  // Rounds to steps of 1/32. The size is held to at least 1 first, so a collapsed content region
  // still gives a positive rectangle.
  auto snap = [](float v) { return std::round(v * 32.0F) / 32.0F; };
  const Rect a{origin.x, origin.y, origin.x + snap(std::max(avail.x, 1.0F)), origin.y + snap(std::max(avail.y, 1.0F))};
  // The face is painted straight into the draw list, which takes no layout space; the dummy item
  // reserves it.
  ImGui::Dummy(ImVec2(a.width(), a.height()));
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  // Must be matched by the PopClipRect below, so don't return early between the two.
  painter.PushClipRect(ImVec2(a.left, a.top), ImVec2(a.right, a.bottom), true);
  const Rect f{a.left + 10, a.top + 10, a.right - 10, a.bottom - 10};
  painter.AddRectFilled(ImVec2(f.left, f.top), ImVec2(f.right, f.bottom), widgets::packed(face_colour()), 10.0F);
  painter.AddRect(ImVec2(f.left - 0.5F, f.top - 0.5F), ImVec2(f.right + 0.5F, f.bottom + 0.5F),
                  widgets::packed(Rgba{0, 0, 0, 90}), 10.0F, 1.0F);
  painter.AddLine(ImVec2(f.left + 10, f.bottom + 1), ImVec2(f.right - 10, f.bottom + 1),
                  widgets::packed(Rgba{10, 10, 10, 10}), 1.0F);
  if (recording) {
    painter.AddRect(ImVec2(f.left + 0.75F, f.top + 0.75F), ImVec2(f.right - 0.75F, f.bottom - 0.75F),
                    widgets::packed(red_colour()), 10.0F, 1.5F);
  }
  const FaceSizes sizes = face_sizes(f, characters(texts.main));
  const Rgba digits = recording ? recording_tint(digit_colour(), red_colour()) : digit_colour();
  // The digits sit slightly below the middle of the space above the band, by 0.12 of the band's
  // height, which leaves room for the label and status at the top.
  text_at(painter, widgets::Family::Monospace, sizes.digits, f.center_x(), (f.top + sizes.split) / 2.0F + 0.12F * sizes.band,
          0, digits, texts.main);
  text_at(painter, widgets::Family::Bold, 9.5F, f.left + 16, f.top + 13, -1, label_colour(), texts.label);
  const Rgba status = texts.status == "REC" ? red_colour() : (texts.status == "PLAY" ? play_colour() : label_colour());
  text_at(painter, widgets::Family::Bold, 9.5F, f.right - 16, f.top + 13, 1, status, texts.status);
  painter.AddLine(ImVec2(f.left + 16, sizes.split - 1), ImVec2(f.right - 16, sizes.split - 1),
                  widgets::packed(Rgba{8, 8, 8, 8}), 1.0F);
  const Rgba base = digit_colour();
  auto dim = [](std::uint8_t c) {
    return static_cast<std::uint8_t>(std::clamp(std::round(static_cast<float>(c) * 0.62F), 0.0F, 255.0F));
  };
  const Rgba band = widgets::times(Rgba{dim(base.r), dim(base.g), dim(base.b), 255}, 158.0F / 255.0F);
  const float band_size = std::clamp(sizes.band / 2.0F, 10.0F, 20.0F);
  const float band_y = f.bottom - sizes.band / 2.0F - 2.0F;
  text_at(painter, widgets::Family::Monospace, band_size, f.left + 16, band_y, -1, band, texts.second);
  text_at(painter, widgets::Family::Monospace, band_size, f.center_x(), band_y, 0, band, texts.tempo);
  text_at(painter, widgets::Family::Monospace, band_size, f.right - 16, band_y, 1, band, texts.meter);
  painter.PopClipRect();
  // Asks for another repaint while playing, so that the counter keeps moving without any user
  // input.
  if (core.engine.transport().playing) core.repaint_wanted = true;
}

void big_counter(AppCore& core, davud_kit::ui::Context& kit) {
  if (!core.state.show_big_counter) return;
  bool open = true;
  widgets::Window window = widgets::window_with_id(kit, "Large Time Display", davud_kit::ui::derive(0, "davud.time"))
                               .default_size({620.0F, 190.0F});
  // The window writes the user's close request through this pointer, so the local must outlive
  // show(). The flag in the core's state is cleared only afterwards.
  window.open = &open;
  // Pushed before the window begins, because ImGui reads the background colour at that point, and
  // popped once show() has returned.
  ImGui::PushStyleColor(ImGuiCol_WindowBg, widgets::packed(viewport_colour()));
  std::move(window).show(kit, [&] {
    big_counter_face(core);
    return 0;
  });
  ImGui::PopStyleColor();
  if (!open) core.state.show_big_counter = false;
}

}  // namespace davud_ui::panels::transport
