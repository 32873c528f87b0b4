/*
 * Draws the header bar with its wordmark, the Timeline and Console switch and the vents, and
 * reports where the switch was drawn. header_bar draws the wordmark first, because its width
 * decides where header_geometry puts everything to the right. It then leaves the drawn rectangles
 * in the kit's memory, and header_report reads them from there, so a report describes the last
 * frame drawn.
 */
#include "davud/ui/brand/header_bar.h"

#include <imgui.h>

#include "davud/ui/app_core.h"
#include "davud/ui/brand/bars.h"
#include "davud/ui/brand/wordmark.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/widgets/painted.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::brand {

namespace {

using davud_kit::layout::Rect;

constexpr float kWordmarkSize = 12.5F;
constexpr float kWordmarkLeft = 14.0F;

// What the last frame drew, kept in the kit's memory for the report.
struct Drawn {
  std::optional<Rect> timeline;
  std::optional<Rect> console;
  bool console_current = false;
};

// Derived from a constant root rather than ImGui's id stack, so drawing and reporting reach the
// same entry whatever window is current.
davud_kit::ui::Id drawn_key() { return davud_kit::ui::derive(0, "davud_header_drawn"); }

// Writes left, top, width and height, not the four edges that Rect holds.
nlohmann::ordered_json rect_json(const Rect& r) {
  return nlohmann::ordered_json::array({r.left, r.top, r.width(), r.height()});
}

}  // namespace

HeaderColours header_colours() {
  using widgets::opaque;
  using widgets::themed;
  return {themed(opaque(204, 206, 210), opaque(12, 13, 16)), themed(opaque(100, 103, 109), opaque(9, 10, 12)),
          themed(opaque(224, 226, 228), opaque(11, 12, 15)), themed(opaque(75, 158, 88), opaque(64, 52, 160)),
          widgets::white,                                     themed(opaque(68, 70, 76), opaque(138, 144, 158))};
}

// Lays the bar out from the wordmark's right edge, u. With u at 100 the track spans 118 to 274,
// the segments 120 to 196 and 196 to 272, and the vents may start at 302. With the audio editor
// open there is no switch: the three rectangles stay empty and the vents may start at 128.
HeaderGeometry header_geometry(const davud_kit::layout::Rect& rect, float wordmark_width, bool audio_editor_open) {
  HeaderGeometry g;
  const float cy = rect.center_y();
  const float u = rect.left + kWordmarkLeft + wordmark_width;
  if (audio_editor_open) {
    g.vents_left_limit = u + 28.0F;
    return g;
  }
  g.track = davud_kit::layout::Rect{u + 18.0F, cy - 13.0F, u + 18.0F + 156.0F, cy + 13.0F};
  g.timeline = davud_kit::layout::Rect{u + 20.0F, cy - 11.0F, u + 96.0F, cy + 11.0F};
  g.console = davud_kit::layout::Rect{u + 96.0F, cy - 11.0F, u + 172.0F, cy + 11.0F};
  g.vents_left_limit = u + 18.0F + 156.0F + 28.0F;
  return g;
}

// With the mix in a window of its own, this window still shows the timeline, so Console is not
// marked current.
bool console_is_current(const AppCore& core) {
  return core.state.window == state::MainWindow::Mix && !core.state.mix_separate;
}

// Must run inside an ImGui window, at the point in its layout where the bar belongs. Shapes go
// straight to the draw list, and a single Dummy at the end claims the space.
void header_bar(AppCore& core, davud_kit::ui::Context& kit) {
  const ImVec2 cursor = ImGui::GetCursorScreenPos();
  const ImVec2 window_pos = ImGui::GetWindowPos();
  const float width = ImGui::GetWindowWidth();
  const Rect bar{window_pos.x, cursor.y, window_pos.x + width, cursor.y + kHeaderHeight};
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  // The bar starts at the window's edge, not at the cursor, so it also covers the padding. Passing
  // false replaces the current clip rectangle instead of narrowing it, which would cut that part
  // off.
  painter.PushClipRect(ImVec2(bar.left, bar.top), ImVec2(bar.right, bar.bottom), false);
  const HeaderColours colours = header_colours();
  painter.AddRectFilled(ImVec2(bar.left, bar.top), ImVec2(bar.right, bar.bottom), widgets::packed(colours.background));
  painter.AddLine(ImVec2(bar.left, bar.bottom - 0.5F), ImVec2(bar.right, bar.bottom - 0.5F),
                  widgets::packed(colours.bottom_line), 1.0F);
  const auto [word_width, word_height] = [&] {
    // The height is measured beforehand because the wordmark is placed by its top edge and has to
    // be centred in the bar.
    const float h = wordmark_galley(kWordmarkSize, 1.0F, 0).height;
    return wordmark_at(painter, bar.left + kWordmarkLeft, bar.center_y() - h / 2.0F, kWordmarkSize, 1.0F);
  }();
  (void)word_height;
  const bool editor_open = core.state.audio_editor_clip.has_value();
  const HeaderGeometry geometry = header_geometry(bar, word_width, editor_open);
  Drawn drawn;
  // header_geometry sets track, timeline and console together, so this one test also covers the
  // two dereferenced below.
  if (geometry.track) {
    const Rect& track = *geometry.track;
    painter.AddRectFilled(ImVec2(track.left, track.top), ImVec2(track.right, track.bottom),
                          widgets::packed(colours.track), 4.0F);
    painter.AddRect(ImVec2(track.left + 0.5F, track.top + 0.5F), ImVec2(track.right - 0.5F, track.bottom - 0.5F),
                    widgets::packed({10, 10, 10, 10}), 4.0F, 1.0F);
    const bool console_current = console_is_current(core);
    drawn.console_current = console_current;
    const davud_kit::ui::Id bar_id = ImGui::GetID("davud_header");
    const struct {
      std::string_view label;
      Rect rect;
      bool current;
      std::string_view command;
    } segments[] = {{"Timeline", *geometry.timeline, !console_current, "window.edit"},
                    {"Console", *geometry.console, console_current, "window.mix"}};
    for (const auto& segment : segments) {
      // The id and the announced label use the untranslated text, so they stay the same in every
      // language; only the painted text is translated.
      const davud_kit::ui::Id id = davud_kit::ui::derive(bar_id, "view_switch", std::string(segment.label));
      // Runs before the segment is painted, since hovering decides its background. The current
      // segment takes clicks too, but they run no command.
      const davud_kit::ui::Response response = davud_kit::ui::interact(kit, segment.rect, id, davud_kit::ui::Sense::clicks());
      kit.access().announce({.id = id,
                             .role = davud_kit::ui::Role::Tab,
                             .label = std::string(segment.label),
                             .selected = segment.current,
                             .rect = segment.rect});
      if (segment.current) {
        widgets::bevel_face(painter, segment.rect, 2.75F, colours.current_face, false);
      } else if (response.hovered) {
        painter.AddRectFilled(ImVec2(segment.rect.left, segment.rect.top), ImVec2(segment.rect.right, segment.rect.bottom),
                              widgets::packed({14, 14, 14, 14}), 3.0F);
      }
      widgets::draw_text(painter, widgets::Family::Bold, 11.5F, segment.rect.center_x(), segment.rect.center_y(),
                         widgets::Anchor::Center, segment.current ? colours.current_label : colours.other_label,
                         i18n::tr(segment.label));
      // The switch runs the same commands as the menu; its answer is not shown.
      if (response.clicked && !segment.current) (void)core.run(segment.command, nlohmann::ordered_json::object());
    }
    // Recorded only when the switch was drawn. With the audio editor open both stay empty, and the
    // insert below replaces the previous frame's rectangles with that.
    drawn.timeline = *geometry.timeline;
    drawn.console = *geometry.console;
  }
  vents(painter, bar, geometry.vents_left_limit);
  painter.PopClipRect();
  kit.memory().insert(drawn_key(), drawn);
  // Draw list calls do not move the layout cursor. Without this item the next content would start
  // on top of the bar.
  ImGui::Dummy(ImVec2(std::max(ImGui::GetContentRegionAvail().x, 1.0F), kHeaderHeight));
}

// Subtracts the given corner, so a segment at 120 with the corner at 20 is reported at 100. The
// answer is JSON null before the first frame and whenever the last one had no switch.
nlohmann::ordered_json header_report(davud_kit::ui::Context& kit, float corner_x, float corner_y) {
  const auto drawn = kit.memory().get<Drawn>(drawn_key());
  if (!drawn || !drawn->timeline || !drawn->console) return nullptr;
  auto in_window = [&](const Rect& r) {
    return rect_json({r.left - corner_x, r.top - corner_y, r.right - corner_x, r.bottom - corner_y});
  };
  return {{"Timeline", in_window(*drawn->timeline)},
          {"Console", in_window(*drawn->console)},
          {"current", drawn->console_current ? "Console" : "Timeline"}};
}

}  // namespace davud_ui::brand
