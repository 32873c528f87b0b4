/*
 * Draws the tour page in the current ImGui window: a back button, the list of clips, an optional
 * demo button, and the chosen clip's moving picture with its caption. show() reports a click
 * through the TourChoice it returns and does not switch clips itself; the caller passes the new
 * clip in a later call. What must last between calls, the player and its texture, lives in the
 * Stage handed in. Each call takes the player's waiting pictures, puts the latest into the texture
 * and then draws it.
 */
#include "davud/ui/tour/page.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "davud/ui/i18n/translate.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/tour/clips.h"
#include "davud/ui/widgets/region.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::tour {

namespace {

using widgets::Rgba;

constexpr float kListWidth = 300.0F;
constexpr float kShape = 1.882353F;  // 1600 : 850

Rgba token(theme::Colour c) { return {theme::red(c), theme::green(c), theme::blue(c), theme::alpha(c)}; }
// With all four bytes equal this is white at v/255 strength in premultiplied alpha, so a larger v
// gives a brighter overlay.
Rgba grey(std::uint8_t v) { return {v, v, v, v}; }
ImVec2 at(float x, float y) { return ImVec2(x, y); }

// Red, green and blue times k, at most 255, alpha kept.
Rgba brighter(Rgba c, float k) {
  // The cap must come before the cast, as a float above 255 does not fit the byte: with k = 1.12,
  // 200 becomes 224, while 240 gives 268.8, rounds to 269 and ends as 255.
  auto up = [k](std::uint8_t v) { return static_cast<std::uint8_t>(std::min(255.0F, std::round(static_cast<float>(v) * k))); };
  return {up(c.r), up(c.g), up(c.b), c.a};
}

void text_in(ImDrawList& p, widgets::Family family, float size, float x, float cy, Rgba colour, std::string_view text) {
  widgets::draw_text(p, family, size, x, cy, widgets::Anchor::LeftCenter, colour, text);
}

// Here y is the top of the first line, unlike text_in(), whose cy is the middle of its single
// line. Without a font nothing is drawn.
void wrapped(ImDrawList& p, float size, float x, float y, float width, Rgba colour, std::string_view text) {
  ImFont* font = widgets::font_of(widgets::Family::Proportional);
  if (font == nullptr) return;
  p.AddText(font, size, at(x, y), widgets::packed(colour), text.data(), text.data() + text.size(), width);
}

// Takes the picture by value so that its pixels can be moved on rather than copied; callers move
// theirs in.
video_track::Image image_of(Picture picture) {
  return video_track::Image{picture.width, picture.height, std::move(picture.rgba)};
}

}  // namespace

// Resetting the player closes its channel, which ends the decoding thread. The texture goes too,
// so that the next clip does not start on the last one's picture.
void Stage::stop() {
  player.reset();
  texture.reset();
}

// Height of one list row with its gap, from 30 to 58. A demo block first takes 116 off the space:
// from 48 to 748 with 12 clips, 584 / 12 gives about 48.7, and without the demo 700 / 12 is cut to
// 58. At the lower limit a long list runs past the bottom instead of shrinking further.
float row_pitch(float top, float bottom, std::size_t count, bool demo) {
  if (count == 0) return 30.0F;
  const float pitch = (bottom - top - (demo ? 116.0F : 0.0F)) / static_cast<float>(count);
  if (std::isnan(pitch)) return 30.0F;
  return std::clamp(pitch, 30.0F, 58.0F);
}

// Largest rectangle of the clip's shape that fits right of the list (300 wide plus a gap of 36),
// with 74 kept below for the caption. With left 0, right 1336, top 48 and bottom 522 the free
// height is 400, so the width is about 753 rather than 1000, and centring puts the left edge near
// 459.5. A page too small for it gives an empty rectangle.
Rect picture_rect(const Rect& rect, float top) {
  const float x0 = rect.left + 336.0F;
  float width = std::min(rect.right - x0, (rect.bottom - top - 74.0F) * kShape);
  if (std::isnan(width) || width < 0.0F) width = 0.0F;
  const float height = width / kShape;
  const float left = x0 + (rect.right - x0 - width) / 2.0F;
  return Rect{left, top, left + width, top + height};
}

TourChoice show(davud_kit::ui::Context& kit, const Rect& rect, std::uint32_t clip, Stage& stage, bool demo) {
  using widgets::Anchor;
  using widgets::Family;
  const auto table = clips();
  // A clip number past the end shows the last clip. The table must hold at least one entry.
  const std::uint32_t index = std::min<std::uint32_t>(clip, static_cast<std::uint32_t>(table.size() - 1));
  // The page lies on the Welcome screen's near-black backdrop in both
  // themes: its texts keep the dark theme's inks, the accent follows the theme.
  const theme::Tokens& dark = theme::Tokens::dark();
  const Rgba strong = token(dark[theme::Token::text]);
  const Rgba muted = token(dark[theme::Token::text_dim]);
  const Rgba accent = token(theme::Tokens::current().at(23));
  ImDrawList& p = *ImGui::GetWindowDrawList();
  const widgets::Id parent = widgets::region_id();
  TourChoice choice;
  const float ox = rect.left;
  const float oy = rect.top;

  // Back.
  {
    const Rect back{ox, oy, ox + 96.0F, oy + 30.0F};
    const auto response = widgets::sense(kit, back, davud_kit::ui::derive(parent, "tour_back"), widgets::Sense::clicks());
    p.AddRectFilled(at(back.left, back.top), at(back.right, back.bottom),
                    widgets::packed(response.hovered ? grey(28) : grey(14)), 6.0F);
    p.AddRect(at(back.left, back.top), at(back.right, back.bottom), widgets::packed(grey(26)), 6.0F, 1.0F);
    const std::string label = "\u2039  " + std::string(i18n::tr("Back"));
    widgets::draw_text(p, Family::Bold, 12.0F, back.center_x(), back.center_y(), Anchor::Center, strong, label);
    if (response.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    // The name announced is the untranslated text; only the drawn label goes through tr(). The
    // rows and the demo button do the same.
    widgets::announce(kit, response.id, davud_kit::ui::Role::Button, "Back", back);
    if (response.clicked) choice = {TourChoice::Kind::Back, 0};
  }
  text_in(p, Family::Bold, 16.0F, ox + 114.0F, oy + 15.0F, strong, i18n::tr("Feature Tour"));

  // The clip list.
  const float top = oy + 48.0F;
  const float pitch = row_pitch(top, rect.bottom, table.size(), demo);
  for (std::size_t i = 0; i < table.size(); ++i) {
    const float row_top = top + static_cast<float>(i) * pitch;
    const Rect row{ox, row_top, ox + kListWidth, row_top + pitch - 6.0F};
    // The row number is part of the id, which keeps the rows apart although they share one name.
    const auto response = widgets::sense(kit, row, davud_kit::ui::derive(parent, "tour_clip", i), widgets::Sense::clicks());
    const bool chosen = i == index;
    if (chosen || response.hovered) {
      p.AddRectFilled(at(row.left, row.top), at(row.right, row.bottom), widgets::packed(chosen ? grey(22) : grey(12)), 10.0F);
    }
    if (chosen) {
      p.AddRectFilled(at(ox, row.top + 12.0F), at(ox + 3.0F, row.bottom - 12.0F), widgets::packed(accent), 2.0F);
    }
    char number[24];  // room for any row number, not just the few a tour has
    std::snprintf(number, sizeof number, "%02zu", i + 1);
    text_in(p, Family::Monospace, 10.5F, ox + 16.0F, row.center_y(), muted, number);
    text_in(p, Family::Bold, 13.0F, ox + 44.0F, row.center_y(), chosen ? strong : muted, i18n::tr(table[i].title));
    if (response.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    widgets::announce(kit, response.id, davud_kit::ui::Role::ListBox, table[i].title, row, {}, chosen);
    // A click on the row already chosen reports nothing, so the caller is not told to pick the
    // same clip again.
    if (response.clicked && !chosen) choice = {TourChoice::Kind::Pick, static_cast<std::uint32_t>(i)};
  }

  // The demo block.
  if (demo) {
    // End of the last row's slot; the block hangs from it. With top 48 and ten rows of 58 it is
    // 628, so the button spans 652 to 692 and the note starts at 702.
    const float b = top + static_cast<float>(table.size()) * pitch;
    p.AddLine(at(ox, b + 10.0F), at(ox + kListWidth, b + 10.0F), widgets::packed(grey(16)), 1.0F);
    const Rect button{ox, b + 24.0F, ox + kListWidth, b + 64.0F};
    const auto response = widgets::sense(kit, button, davud_kit::ui::derive(parent, "tour_demo"), widgets::Sense::clicks());
    p.AddRectFilled(at(button.left, button.top), at(button.right, button.bottom),
                    widgets::packed(response.hovered ? brighter(accent, 1.12F) : accent), 6.0F);
    widgets::draw_text(p, Family::Bold, 12.5F, button.center_x(), button.center_y(), Anchor::Center, widgets::white,
                       i18n::tr("Open the Demo Song"));
    if (response.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    widgets::announce(kit, response.id, davud_kit::ui::Role::Button, "Open the Demo Song", button);
    if (response.clicked) choice = {TourChoice::Kind::Demo, 0};
    wrapped(p, 11.5F, ox, b + 74.0F, kListWidth, muted,
            i18n::tr("A finished mix to try it all on: five instruments, buses, effects and markers."));
  }

  // The picture, its backdrop first.
  const Rect picture = picture_rect(rect, top);
  p.AddRectFilled(at(picture.left - 1.0F, picture.top - 1.0F), at(picture.right + 1.0F, picture.bottom + 1.0F),
                  widgets::packed(Rgba{0, 0, 0, 160}), 12.0F);
  // The player is made on the first call and again whenever the index changes. It gets an empty
  // redraw callback, so new pictures show up only when this function is called again.
  if (!stage.player || stage.player->clip() != index) {
    stage.stop();
    stage.player = std::make_unique<Player>(index, table[index].animation, std::function<void()>{});
  }
  // Every take frees the channel for the worker, which may send again at once, so the loop goes on
  // until nothing waits and keeps just the latest picture.
  std::optional<Picture> newest;
  while (auto taken = stage.player->newest()) newest = std::move(taken);
  if (newest) {
    if (!stage.texture) {
      stage.texture = std::make_shared<video_track::TextureCell>("tour-clip", image_of(std::move(*newest)), stage.bin);
    } else {
      stage.texture->replace(image_of(std::move(*newest)));
    }
  }
  stage.bin->sweep();
  if (stage.texture) {
    // The reference carries the texture data and not a finished texture id, so ImGui can look the
    // id up when it renders, after the upload.
    ImTextureRef ref;
    ref._TexData = stage.texture->data();
    p.AddImage(ref, at(picture.left, picture.top), at(picture.right, picture.bottom));
  }
  p.AddRect(at(picture.left - 1.0F, picture.top - 1.0F), at(picture.right + 1.0F, picture.bottom + 1.0F),
            widgets::packed(grey(30)), 12.0F, 1.0F);

  // The chosen clip's caption.
  text_in(p, Family::Bold, 17.0F, picture.left, picture.bottom + 26.0F, strong, i18n::tr(table[index].title));
  // The title's middle lies 26 below the picture and this text starts at 42, inside the 74 that
  // picture_rect() leaves free.
  wrapped(p, 13.0F, picture.left, picture.bottom + 42.0F, picture.width(), muted, i18n::tr(table[index].text));
  widgets::announce(kit, davud_kit::ui::derive(parent, "tour_says"), davud_kit::ui::Role::Label, table[index].text,
                    Rect{picture.left, picture.bottom + 40.0F, picture.right, picture.bottom + 70.0F});
  return choice;
}

}  // namespace davud_ui::tour
