/*
 * Runs two splashes over the main viewport: one at launch, which follows the plug-in scan, and one
 * shown on request. Each keeps its state in the context's memory under its own key: a request
 * function inserts it, and the per-frame function loads it, lets launch_frame or brand_frame
 * advance it, then writes it back or removes it. Its presence there is what launching and
 * splash_showing test. Both splashes paint through cover, which also catches the mouse, and share
 * splash_card for the picture, texts and progress bar.
 */
#include "davud/ui/brand/splash.h"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "davud/kit/imgui/windows.h"
#include "davud/ui/brand/bars.h"
#include "davud/ui/brand/pictures.h"
#include "davud/ui/brand/wordmark.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/records/updates/known.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::brand {

namespace {

using davud_kit::layout::Rect;
using widgets::Rgba;

Rgba white_at(float a) { return widgets::times(widgets::white, std::clamp(a, 0.0F, 1.0F)); }

davud_kit::ui::Id splash_key() { return davud_kit::ui::derive(0, "davud_splash"); }

// A text of `family` at `size`, left edge x, vertically centred on y; answers its width.
float text_left(ImDrawList& painter, widgets::Family family, float size, float x, float y, Rgba colour,
                std::string_view text) {
  return widgets::draw_text(painter, family, size, x, y, widgets::Anchor::LeftCenter, colour, text).first;
}

bool pressed_now() { return davud_kit::ui::any_pressed() || davud_kit::ui::any_key_pressed(); }

// A foreground area over the whole content rectangle that takes every click
// and drag, so nothing behind it reacts.
template <class F>
void cover(davud_kit::ui::Context& kit, const char* name, F&& paint) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  // Set on each frame before Begin, so the cover follows the viewport when the window is moved or
  // resized.
  ImGui::SetNextWindowPos(viewport->Pos);
  ImGui::SetNextWindowSize(viewport->Size);
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground |
                                      ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0F);
  if (ImGui::Begin(name, nullptr, kFlags)) {
    // Repeated on each frame, so a window that came forward since the last one does not stay above
    // the cover and take its input.
    davud_kit::imgui::bring_current_window_to_front();
    const Rect content{viewport->Pos.x, viewport->Pos.y, viewport->Pos.x + viewport->Size.x,
                       viewport->Pos.y + viewport->Size.y};
    (void)davud_kit::ui::interact(kit, content, davud_kit::ui::derive(davud_kit::ui::derive(0, name), "cover"),
                                  davud_kit::ui::Sense::clicks_and_drags());
    // The window itself only gathers input. The painting goes to the foreground list, which ImGui
    // draws above its windows.
    paint(*ImGui::GetForegroundDrawList(), content);
  }
  // ImGui wants End even when Begin answered false, and the two style pushes have to be popped on
  // both paths.
  ImGui::End();
  ImGui::PopStyleVar(2);
}

}  // namespace

// Sizes are written for a card 640 wide and scaled by r, so a card 1280 wide doubles them. `t` is
// the time in seconds that drives the reveal and the status; a null `art` leaves the plain dark
// ground.
void splash_card(davud_kit::ui::Context& kit, ImDrawList& painter, const davud_kit::layout::Rect& rect,
                 const widgets::PictureTexture* art, double t, float opacity, const std::optional<ScanState>& scan) {
  const float x0 = rect.left, y0 = rect.top, x1 = rect.right, y1 = rect.bottom;
  const float w = rect.width();
  const float r = w / 640.0F;
  const float o = std::clamp(opacity, 0.0F, 1.0F);
  painter.AddRectFilled(ImVec2(x0, y0), ImVec2(x1, y1), widgets::packed(widgets::times(widgets::opaque(2, 3, 6), o)));
  if (art != nullptr) paint_picture(painter, *art, rect, white_at(o));
  // Inset by half a unit so that the one-unit line lies inside the card's edge instead of
  // straddling it.
  painter.AddRect(ImVec2(x0 + 0.5F, y0 + 0.5F), ImVec2(x1 - 0.5F, y1 - 0.5F),
                  widgets::packed(widgets::times({25, 25, 25, 25}, o)), 0.0F, 1.0F);
  brask_logo_in(kit, painter, x0 + 28.0F * r, y0 + 32.0F * r, 12.0F * r, white_at(std::min(1.0F, 0.92F * o)));
  // The argument is 0 at 0.15 s and 1 at 0.65 s, so the wordmark and the texts come in during that
  // half second.
  const auto reveal = static_cast<float>(ease_out(2.0 * (t - 0.15)));
  // Starts 6 units below the card's middle and rises to it as reveal reaches 1.
  const float yc = (y0 + y1) / 2.0F + 6.0F * (1.0F - reveal);
  const float word_size = 21.0F * r;
  wordmark_left(painter, x0 + 28.0F * r, yc, word_size, reveal);
  const float text_x = x0 + 28.0F * r + 1.0F;
  // 10.5 is half the wordmark's size of 21, so this line and the next are offset 16 and 36 from
  // about its lower edge.
  text_left(painter, widgets::Family::Monospace, 12.5F * r, text_x, yc + 10.5F * r + 16.0F * r,
            white_at(std::min(1.0F, 0.82F * reveal) * o), updates::kRunningVersion);
  text_left(painter, widgets::Family::Proportional, 10.5F * r, text_x, yc + 10.5F * r + 36.0F * r,
            white_at(0.5F * reveal * o), "Built for What\u2019s Next.");
  const Status shown = status(t, scan);
  const float status_y = y1 - 30.0F * r;
  // The width is kept because the detail follows on the same line, 10 scaled units after the
  // status text.
  const float status_width = text_left(painter, widgets::Family::Proportional, 10.5F * r, x0 + 28.0F * r, status_y,
                                       white_at(0.7F * reveal * o), shown.text);
  if (!shown.detail.empty()) {
    text_left(painter, widgets::Family::Proportional, 10.0F * r, x0 + 28.0F * r + status_width + 10.0F * r, status_y,
              white_at(0.45F * reveal * o), shown.detail);
  }
  const std::string_view legal = i18n::tr("\u00A9 2026 Brask Audio. All rights reserved.");
  // Measured first because text_left wants a left edge, while this text has to end 28 scaled units
  // before the card's right edge.
  const float legal_width = widgets::text_size(widgets::Family::Proportional, 9.5F * r, legal).first;
  text_left(painter, widgets::Family::Proportional, 9.5F * r, x1 - 28.0F * r - legal_width, status_y,
            white_at(0.42F * reveal * o), legal);
  painter.AddRectFilled(ImVec2(x0, y1 - 3.0F * r), ImVec2(x1, y1), widgets::packed(widgets::times({17, 17, 17, 17}, o)));
  // The bar is a share of the card's width: 0.6 on a 640 wide card fills 384. At zero only the
  // track is drawn.
  const auto progress = static_cast<float>(std::clamp(shown.progress, 0.0, 1.0));
  if (progress > 0.0F) gradient_rect(painter, {x0, y1 - 3.0F * r, x0 + w * progress, y1}, 0.0F, o);
}

davud_kit::ui::Id launch_key() { return davud_kit::ui::derive(0, "davud_launch"); }

// Stores a fresh Launch with no start time; launch_frame stamps it on the first frame, so time
// before that does not count. The two sizes travel along for the restore callback.
void request_launch_splash(davud_kit::ui::Context& kit, std::array<float, 2> window_size, std::array<float, 2> min_size) {
  Launch launch;
  launch.window_size = window_size;
  launch.min_size = min_size;
  kit.memory().insert(launch_key(), launch);
}

bool launching(davud_kit::ui::Context& kit) { return kit.memory().get<Launch>(launch_key()).has_value(); }

// Answers true while the splash covers the window, and false both when no launch is stored and on
// the frame that ends it. `restore` is called at most once per launch, because launch_frame
// records when it asked for it.
bool launch_splash(davud_kit::ui::Context& kit, const ScanState& scan, const std::function<void(const Launch&)>& restore,
                   std::optional<double> frozen, bool pressed) {
  auto stored = kit.memory().get<Launch>(launch_key());
  if (!stored) return false;
  // A working copy: launch_frame writes its time stamps into it, and the insert further down saves
  // them. Without that insert the clock would start again on each frame.
  Launch launch = *stored;
  const double now = ImGui::GetTime();
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  const LaunchFrame frame =
      launch_frame(launch, now, pressed || pressed_now(), scan, viewport->Size.x, viewport->Size.y, frozen);
  // Has to come before the end is handled: in a window that is already large enough, one frame can
  // ask for both.
  if (frame.restore && restore) restore(launch);
  if (frame.end) {
    kit.memory().remove<Launch>(launch_key());
    forget_lent_splash_art(kit);
    return false;
  }
  kit.memory().insert(launch_key(), launch);
  const Texture art = splash_art(kit);
  cover(kit, "davud_launch", [&](ImDrawList& painter, const Rect& content) {
    // After the restore there is no card, only a dark fill that hides the window while it grows.
    // The card's time stops at 3 s because a scan can run on for longer.
    if (frame.card) {
      splash_card(kit, painter, content, art.get(), std::min(frame.elapsed, 3.0), 1.0F, scan);
    } else {
      painter.AddRectFilled(ImVec2(content.left, content.top), ImVec2(content.right, content.bottom),
                            widgets::packed(widgets::opaque(1, 2, 4)));
    }
  });
  return true;
}

// A negative start means not started yet; brand_frame replaces it with the time of the first
// frame. Asking again during a splash starts it over.
void request_splash(davud_kit::ui::Context& kit) { kit.memory().insert(splash_key(), -1.0); }

bool splash_showing(davud_kit::ui::Context& kit) {
  return kit.memory().get<double>(splash_key()).has_value();
}

// brand_frame may stamp `start` through its reference, so the value is written back below for the
// next frame to count from.
void splash(davud_kit::ui::Context& kit, std::optional<double> frozen) {
  auto stored = kit.memory().get<double>(splash_key());
  if (!stored) return;
  double start = *stored;
  const BrandFrame frame = brand_frame(start, ImGui::GetTime(), pressed_now(), frozen);
  if (frame.remove) {
    kit.memory().remove<double>(splash_key());
    return;
  }
  kit.memory().insert(splash_key(), start);
  const Texture art = splash_art(kit);
  cover(kit, "davud_splash", [&](ImDrawList& painter, const Rect& content) {
    const auto [card_w, card_h] = card_size(content.width(), content.height());
    const float left = content.center_x() - card_w / 2.0F;
    const float top = content.center_y() - card_h / 2.0F;
    const Rect card{left, top, left + card_w, top + card_h};
    // Ten faint rectangles, from 4 to 49 units larger than the card and all shifted 10 down, add
    // up to a soft shadow: dark near the card, where all ten overlap, and faint at the rim. They
    // go first so that the card covers their middle.
    for (int k = 0; k < 10; ++k) {
      const float grow = 4.0F + 5.0F * static_cast<float>(k);
      painter.AddRectFilled(ImVec2(card.left - grow, card.top - grow + 10.0F),
                            ImVec2(card.right + grow, card.bottom + grow + 10.0F), widgets::packed({0, 0, 0, 14}),
                            10.0F + 5.0F * static_cast<float>(k));
    }
    // The card fades in over the first 0.35 s. No scan is passed, so the status texts follow time
    // alone.
    splash_card(kit, painter, card, art.get(), frame.elapsed, static_cast<float>(ease_out(frame.elapsed / 0.35)),
                std::nullopt);
  });
}

}  // namespace davud_ui::brand
