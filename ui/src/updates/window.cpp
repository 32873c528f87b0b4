/*
 * Shows the window that offers a new release. banner decides from the Known whether there is
 * something to announce, has banner_window draw it, and acts on the clicks it returns by opening
 * the link and postponing the next reminder. banner_window also leaves a Drawn record in the kit's
 * memory, from which banner_report later tells where the window and its buttons were. Nearly
 * everything is painted straight into ImGui's draw list, which does not move the layout cursor, so
 * painted areas are matched by calls to reserve.
 */
#include "davud/ui/updates/window.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>

#include "davud/ui/brand/pictures.h"
#include "davud/ui/i18n/lang.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/text_case.h"
#include "davud/ui/updates/check.h"
#include "davud/ui/updates/in_app.h"
#include "davud/utf8/encode.h"
#include "davud/ui/widgets/text.h"
#include "davud/ui/widgets/window.h"

namespace davud_ui::updates {

namespace {

using davud_kit::layout::Rect;
using widgets::Rgba;

constexpr float kWidth = 640.0F;
constexpr float kHeight = 540.0F;
constexpr float kPillWidth = 88.0F;

Rgba text_colour() { return widgets::themed(widgets::opaque(24, 25, 28), widgets::opaque(228, 231, 238)); }
Rgba secondary_colour() { return widgets::themed(widgets::opaque(68, 70, 76), widgets::opaque(138, 144, 158)); }

ImFont* font(widgets::Family family) { return widgets::font_of(family); }

// Text wrapped to `width` with its top-left at (x, y); answers its height.
float wrapped(ImDrawList& painter, widgets::Family family, float size, float x, float y, float width, Rgba colour,
              std::string_view text) {
  ImFont* f = font(family);
  // ImGui takes a wrap width of zero or less as no wrapping at all, so a column squeezed to
  // nothing still gets one point.
  const float wrap = std::max(width, 1.0F);
  const ImVec2 extent = f->CalcTextSizeA(size, FLT_MAX, wrap, text.data(), text.data() + text.size());
  painter.AddText(f, size, ImVec2(x, y), widgets::packed(colour), text.data(), text.data() + text.size(), wrap);
  return extent.y;
}

// What the last frame drew, for the report.
struct Drawn {
  // The kit's pass in which this was drawn; banner_report uses it to tell a current record from a
  // stale one.
  std::uint64_t pass = 0;
  Rect window;
  Rect install;
  Rect later;
  std::string version;
};
// Derived from 0 and not from a window, so that banner_report finds the same entry from outside
// the window.
davud_kit::ui::Id drawn_key() { return davud_kit::ui::derive(0, "software_update_drawn"); }

// Reserves `height` at the cursor of the current window, `width` wide.
void reserve(float width, float height) { ImGui::Dummy(ImVec2(std::max(width, 0.0F), std::max(height, 0.0F))); }

}  // namespace

std::string upper(std::string_view text) {
  static const text_case::UpperCase capitals;
  return capitals(text);
}

widgets::Rgba key_fill(bool primary, bool hovered) {
  if (!primary) return hovered ? widgets::Rgba{30, 30, 30, 30} : widgets::Rgba{16, 16, 16, 16};
  const widgets::Rgba base = widgets::themed(widgets::opaque(75, 158, 88), widgets::opaque(64, 52, 160));
  if (!hovered) return base;
  auto lift = [](std::uint8_t c) {
    // Brightens by 12 percent; the added 0.5 makes the cast round to nearest. 158 gives 177.46 and
    // so 177. The cap comes before the cast because a float beyond 255 does not convert to a byte
    // in a defined way.
    return static_cast<std::uint8_t>(std::min(static_cast<float>(c) * 1.12F + 0.5F, 255.0F));
  };
  return {lift(base.r), lift(base.g), lift(base.b), 255};
}

davud_kit::ui::Response key(davud_kit::ui::Context& kit, const davud_kit::layout::Rect& rect, std::string_view label,
                            bool primary) {
  // The id is made from the untranslated label, so it stays the same when the language changes.
  // Two keys with the same label would share one id.
  const davud_kit::ui::Id id = davud_kit::ui::derive(0, "update_key", std::string(label));
  // Has to come before the painting, since the fill depends on whether the key is hovered.
  const davud_kit::ui::Response response = davud_kit::ui::interact(kit, rect, id, davud_kit::ui::Sense::clicks());
  kit.access().announce({.id = id, .role = davud_kit::ui::Role::Button, .label = std::string(label), .rect = rect});
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  painter.AddRectFilled(ImVec2(rect.left, rect.top), ImVec2(rect.right, rect.bottom),
                        widgets::packed(key_fill(primary, response.hovered)), 6.0F);
  widgets::draw_text(painter, widgets::Family::Bold, 12.0F, rect.center_x(), rect.center_y(), widgets::Anchor::Center,
                     primary ? widgets::white : text_colour(), i18n::tr(label));
  if (response.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return response;
}

void pill(GroupKind kind) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // Claimed before the kind is looked at, so a Plain group, which paints nothing, takes up the
  // same room as the others.
  reserve(kPillWidth, 22.0F);
  std::string_view label;
  widgets::Rgba fill;
  switch (kind) {
    case GroupKind::New: label = "NEW", fill = widgets::opaque(52, 148, 78); break;
    case GroupKind::Improved: label = "IMPROVED", fill = widgets::opaque(54, 110, 190); break;
    case GroupKind::Fixed: label = "FIXED", fill = widgets::opaque(86, 94, 108); break;
    case GroupKind::Plain: return;
  }
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  painter.AddRectFilled(at, ImVec2(at.x + kPillWidth, at.y + 22.0F), widgets::packed(fill), 6.0F);
  widgets::draw_text(painter, widgets::Family::Bold, 10.5F, at.x + kPillWidth / 2.0F, at.y + 11.0F,
                     widgets::Anchor::Center, widgets::white, i18n::tr(label));
}

void version_notes(std::string_view version, std::string_view date, const std::optional<std::string>& notes_text,
                   std::optional<float> room) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  // Without a given room the notes fill the width that the current window has left.
  const float width = room.value_or(ImGui::GetContentRegionAvail().x);
  ImVec2 at = ImGui::GetCursorScreenPos();
  const std::string title = "DAVUD FREE " + std::string(version);
  const auto [title_w, title_h] = widgets::text_size(widgets::Family::Bold, 15.0F, title);
  widgets::draw_text(painter, widgets::Family::Bold, 15.0F, at.x, at.y, widgets::Anchor::LeftTop, text_colour(), title);
  float row_height = title_h;
  // A date that release_date cannot read is left out, and the title stands alone.
  if (auto shown = release_date(date, i18n::lang() == i18n::Lang::En)) {
    const auto [date_w, date_h] = widgets::text_size(widgets::Family::Proportional, 12.0F, *shown);
    // Beside the title when it fits, else on the next line.
    const float gap = ImGui::GetStyle().ItemSpacing.x;
    const bool beside = title_w + gap + date_w <= width;
    const float x = beside ? at.x + title_w + gap : at.x;
    // Beside the title, the smaller date is lowered by the difference in height, so that the two
    // text boxes end on the same line.
    const float y = beside ? at.y + title_h - date_h : at.y + title_h;
    widgets::draw_text(painter, widgets::Family::Proportional, 12.0F, x, y, widgets::Anchor::LeftTop,
                       secondary_colour(), *shown);
    if (!beside) row_height += date_h;
  }
  reserve(width, row_height);
  // ImGui adds ItemSpacing.y after each item, so it is taken off here and this item moves the
  // cursor by 4 points in all. With a larger spacing, reserve clamps the height to zero and the
  // spacing alone remains.
  reserve(width, 4.0F - ImGui::GetStyle().ItemSpacing.y);
  if (!notes_text) return;
  for (const Group& group : groups(*notes_text)) {
    // From here on, at is the top left of this group; the pill, the text column and the final
    // reserve are measured from it.
    at = ImGui::GetCursorScreenPos();
    pill(group.kind);
    const float column_x = at.x + kPillWidth + 8.0F;
    // With a width of 550 the text column starts 96 points in and is 454 wide.
    const float column_w = width - kPillWidth - 8.0F;
    float y = at.y;
    bool first = true;
    // Puts 3 points between entries but none before the first, be it the title or an item, so the
    // text starts level with the pill.
    auto gap = [&] {
      if (!first) y += 3.0F;
      first = false;
    };
    if (!group.title.empty()) {
      gap();
      y += wrapped(painter, widgets::Family::Bold, 12.5F, column_x, y, column_w, text_colour(), group.title);
    }
    const float bullet_w = widgets::text_size(widgets::Family::Proportional, 12.5F, "\u2022 ").first;
    for (const std::string& item : group.items) {
      gap();
      widgets::draw_text(painter, widgets::Family::Proportional, 12.5F, column_x, y, widgets::Anchor::LeftTop,
                         secondary_colour(), "\u2022");
      // The item is wrapped to the right of its bullet, so continuation lines hang under the text,
      // and y moves on by the wrapped height.
      y += wrapped(painter, widgets::Family::Proportional, 12.5F, column_x + bullet_w, y, column_w - bullet_w,
                   text_colour(), item);
    }
    // The pill left the cursor below itself. Going back lets one item cover the pill and the text
    // side by side: text 13 points high still takes the pill's 22, plus 8 to the next group.
    ImGui::SetCursorScreenPos(at);
    reserve(width, std::max(y - at.y, 22.0F) + 8.0F - ImGui::GetStyle().ItemSpacing.y);
  }
}

BannerClicks banner_window(davud_kit::ui::Context& kit, const Release& release, bool escape) {
  BannerClicks clicks;
  // Escape counts as choosing to be reminded later. The buttons below only ever set the flags to
  // true, so this is not lost.
  clicks.later = escape;
  widgets::Frame frame = widgets::window_frame();
  // Without inner margins the content starts at the window's corner, which the fixed coordinates
  // below rely on.
  frame.inner = {0, 0, 0, 0};
  widgets::Window window =
      widgets::window_with_id(kit, i18n::tr("Software Update"), davud_kit::ui::derive(0, "software_update"))
          .fixed_size({kWidth, kHeight});
  // The header band carries the title.
  window.title_bar = false;
  window.settings.frame = frame;
  window.frame = frame;
  std::move(window).show(kit, [&] {
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    const float x0 = origin.x, y0 = origin.y;
    // The header band with the title.
    painter.AddRectFilled(origin, ImVec2(x0 + kWidth, y0 + 38.0F), widgets::packed({0, 0, 0, 60}), 12.0F,
                          ImDrawFlags_RoundCornersTop);
    const std::string title = upper(i18n::tr("Software Update"));
    widgets::draw_text(painter, widgets::Family::Bold, 11.5F, x0 + kWidth / 2.0F, y0 + 19.0F, widgets::Anchor::Center,
                       secondary_colour(), title);
    // Painted text is no widget of its own, so the title is announced by hand, with the whole band
    // as its rectangle.
    kit.access().announce({.id = davud_kit::ui::derive(0, "update_title"),
                           .role = davud_kit::ui::Role::Label,
                           .label = title,
                           .rect = {x0, y0, x0 + kWidth, y0 + 38.0F}});
    // 592 by 464 points: margins of 24 at the sides, 56 above, which includes the 38 of the header
    // band, and 20 below.
    const Rect body{x0 + 24.0F, y0 + 56.0F, x0 + kWidth - 24.0F, y0 + kHeight - 20.0F};
    // The mark and the two lines beside it.
    brand::mark_animated(kit, painter, {body.left, body.top, body.left + 30.0F, body.top + 30.0F}, 1.0F, 1.0F);
    const float text_x = body.left + 36.0F;
    const float text_w = body.right - text_x;
    const std::string headline = std::string(i18n::tr("A new version of")) + " DAVUD FREE " + std::string(i18n::tr("is available"));
    float y = body.top;
    y += wrapped(painter, widgets::Family::Bold, 15.0F, text_x, y, text_w, text_colour(), headline) + 2.0F;
    y += wrapped(painter, widgets::Family::Proportional, 12.5F, text_x, y, text_w, secondary_colour(),
                 available_line(release.version));
    // Continues below the text or the 30-point mark, whichever reaches further down.
    y = std::max(y, body.top + 30.0F) + 6.0F + 8.0F;
    const auto [notes_w, notes_h] = widgets::draw_text(painter, widgets::Family::Bold, 10.5F, body.left, y,
                                                       widgets::Anchor::LeftTop, secondary_colour(),
                                                       upper(i18n::tr("Release Notes")));
    (void)notes_w;
    y += notes_h + 6.0F;
    // The notes box with its scroll area.
    const float box_h = std::max(120.0F, body.bottom - y - 34.0F - 16.0F);
    // The box ends 50 points above the body's bottom, 18 above the buttons, unless its minimum
    // height of 120 takes over.
    painter.AddRectFilled(ImVec2(body.left, y), ImVec2(body.right, y + box_h), widgets::packed({0, 0, 0, 70}), 10.0F);
    // Moved in by half a point so that the one-point line lies inside the filled box.
    painter.AddRect(ImVec2(body.left + 0.5F, y + 0.5F), ImVec2(body.right - 0.5F, y + box_h - 0.5F),
                    widgets::packed({14, 14, 14, 14}), 10.0F, 1.0F);
    // Margins of 16 and 12 points, which the child's size takes off twice, once for each side.
    ImGui::SetCursorScreenPos(ImVec2(body.left + 16.0F, y + 12.0F));
    // The box is painted already, so the child must not lay its own background over it.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
    if (ImGui::BeginChild("update_notes", ImVec2(body.width() - 32.0F, box_h - 24.0F), ImGuiChildFlags_None)) {
      // Ten points narrower than the room, clear of the scroll bar.
      const float room = ImGui::GetContentRegionAvail().x - 10.0F;
      const std::string_view language = i18n::code(i18n::lang());
      version_notes(release.version, release.date, notes_from(release.notes, language), room);
      for (const Past& past : release.history) {
        reserve(room, 6.0F - ImGui::GetStyle().ItemSpacing.y);
        const ImVec2 line = ImGui::GetCursorScreenPos();
        // The child has its own draw list, clipped to the scroll area; painter belongs to the
        // window around it and would draw the line outside that clipping.
        ImGui::GetWindowDrawList()->AddLine(line, ImVec2(line.x + room, line.y), ImGui::GetColorU32(ImGuiCol_Separator));
        reserve(room, 6.0F - ImGui::GetStyle().ItemSpacing.y);
        version_notes(past.version, past.date, notes_from(past.notes, language), room);
      }
    }
    // ImGui wants EndChild after every BeginChild, even one that returned false, so it stands
    // outside the if.
    ImGui::EndChild();
    ImGui::PopStyleColor();
    // The buttons at the bottom right of the body.
    const Rect install{body.right - 150.0F, body.bottom - 32.0F, body.right, body.bottom};
    // Placed leftwards from the install button: a gap of 12, then 160 points of width.
    const Rect later{install.left - 12.0F - 160.0F, body.bottom - 32.0F, install.left - 12.0F, body.bottom};
    if (key(kit, install, "Install Update", true).clicked) clicks.install = true;
    if (key(kit, later, "Remind Me Later", false).clicked) clicks.later = true;
    const ImVec2 pos = ImGui::GetWindowPos();
    const ImVec2 size = ImGui::GetWindowSize();
    // Replaced on each frame that draws the window, with the pass number that shows its age.
    kit.memory().insert(drawn_key(), Drawn{kit.pass(), {pos.x, pos.y, pos.x + size.x, pos.y + size.y}, install, later,
                                           release.version});
    // The child moved the cursor, so it goes back to the corner and the full size is reserved; the
    // content then measures 640 by 540 whatever was painted.
    ImGui::SetCursorScreenPos(origin);
    reserve(kWidth, kHeight);
  });
  return clicks;
}

nlohmann::ordered_json banner_report(davud_kit::ui::Context& kit, float corner_x, float corner_y) {
  const auto drawn = kit.memory().get<Drawn>(drawn_key());
  // A record from this pass or the one before counts as on show. Drawn in pass 10, it is reported
  // in 10 and 11 and gives null from 12 on. Adding on the left avoids an unsigned subtraction that
  // could wrap.
  if (!drawn || drawn->pass + 1 < kit.pass()) return nullptr;
  auto rect = [&](const Rect& r) {
    // Left, top, width and height, with the position relative to the given corner.
    return nlohmann::ordered_json::array({r.left - corner_x, r.top - corner_y, r.width(), r.height()});
  };
  return {{"window", rect(drawn->window)},
          {"install", rect(drawn->install)},
          {"later", rect(drawn->later)},
          {"version", drawn->version}};
}

void banner(AppCore& core, ThisRun& run, bool dialog_open, davud_kit::ui::Context& kit) {
  // A working copy: changes to it are lost unless keep writes them back, as the last step does.
  Known state = known(core, run);
  const std::uint64_t now = now_seconds();
  const auto release = state.announces(now);
  if (!release) return;
  // Key repeat is off, so holding Escape counts once. While a dialog is open, the key press is
  // left to that dialog.
  const bool escape = ImGui::IsKeyPressed(ImGuiKey_Escape, false) && !dialog_open;
  const BannerClicks clicks = banner_window(kit, *release, escape);
  if (clicks.install && run.open_link) run.open_link(release->link);
  // Installing postpones as well: both choices set later_until one interval ahead of now.
  if (clicks.install || clicks.later) {
    remind_later(state, now);
    keep(core, run, state);
  }
}

}  // namespace davud_ui::updates
