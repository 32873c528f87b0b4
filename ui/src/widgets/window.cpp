/*
 * Builds and shows the application's floating tool windows with Dear ImGui. A caller makes a
 * Window value, adjusts it through chained methods and passes its body to show_body in each pass.
 * The body is then drawn either in a window inside the main viewport or in an operating-system
 * window of its own. Both routes find the window of the pass before by its toolkit name. The
 * second also keeps its size, its opening record and a size still to be applied in kit memory,
 * under keys derived from the window id, so what one pass measures takes effect in the next.
 */
#include "davud/ui/widgets/window.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "davud/kit/buttons.h"
#include "davud/kit/imgui/windows.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/look/icons.h"
#include "davud/ui/widgets/own_window_class.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::widgets {

namespace {

// In each pair the first colour goes with the pale window fill and the second with the dark one,
// so the three pairs must be changed together to keep text readable.
Rgba title_colour() { return themed(opaque(24, 25, 28), opaque(228, 231, 238)); }
Rgba glyph_colour() { return themed(opaque(68, 70, 76), opaque(138, 144, 158)); }
Rgba window_fill() { return themed(opaque(216, 218, 222), opaque(26, 28, 33)); }

// ImGui hashes only what follows the three hash signs, so the translated title may change with the
// language while the window keeps its identity and position. Id 0x2a gives the suffix
// davud.window.0000002a.
std::string toolkit_name(std::string_view title, Id id) {
  return fmt::format("{}###davud.window.{:08x}", i18n::tr(title), id);
}

// The work area leaves out space taken by main menu and status bars, so windows placed from it do
// not start beneath them.
davud_kit::layout::Rect content_rect() {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  return {vp->WorkPos.x, vp->WorkPos.y, vp->WorkPos.x + vp->WorkSize.x, vp->WorkPos.y + vp->WorkSize.y};
}

// Takes the full area rather than the work area, since it serves as the shadow's clip and the
// shadow may run under the bars. A null viewport falls back to the main one.
davud_kit::layout::Rect viewport_rect(const ImGuiViewport* viewport) {
  if (viewport == nullptr) viewport = ImGui::GetMainViewport();
  return {viewport->Pos.x, viewport->Pos.y, viewport->Pos.x + viewport->Size.x, viewport->Pos.y + viewport->Size.y};
}

// The first flag is the application's request, the second the platform backend's word that it can
// carry it out. Either alone is not enough.
bool can_open_os_windows() {
  const ImGuiIO& io = ImGui::GetIO();
  return (io.ConfigFlags & ImGuiConfigFlags_ViewportsEnable) != 0 &&
         (io.BackendFlags & ImGuiBackendFlags_PlatformHasViewports) != 0;
}

// Rejects NaN, infinity and anything 20000 or more from zero on either axis, so (-32000, 100)
// fails. Callers then use another position or leave the window where it is.
bool finite_near(std::pair<float, float> p) {
  return std::isfinite(p.first) && std::isfinite(p.second) && std::fabs(p.first) < 20000.0F &&
         std::fabs(p.second) < 20000.0F;
}

// Holds a size from the end of one pass of show_own to the start of the next. It is separate from
// own_size_key, which holds the remembered size.
Id pending_size_key(Id window_id) { return davud_kit::ui::derive(window_id, "window-own-command-size"); }

// The title bar drawn over the top of an inline window's body.
void draw_title_bar(Kit& kit, const Window& w, float x0, float y0, const davud_kit::layout::Rect& previous, float content_right) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const std::string_view shown = i18n::tr(w.title);
  const auto [tw, th] = text_size(Family::Bold, 13.5F, shown);
  float edge = content_right;
  // Last pass's right edge, less the same padding as on the left. With a previous window from 100
  // to 500 and x0 at 114, the edge is 500 - 14 = 486. A window not shown before has an empty
  // rectangle, so the body's own reach is used instead.
  if (previous.width() > 40.0F) edge = previous.right - (x0 - previous.left);
  // Keeps the close button off the title: its left side is 23 before right, which leaves at least
  // 17 after the text.
  const float right = std::max(tw + x0 + 40.0F, edge);
  const float yc = y0 + 13.0F;
  painter.PushClipRect(ImVec2(x0 - 2.0F, y0 - 2.0F), ImVec2(right + 2.0F, y0 + 28.0F), true);
  draw_text(painter, Family::Bold, 13.5F, x0 + 2.0F, yc - th / 2.0F, Anchor::LeftTop, title_colour(), shown);
  const Rect label{x0, yc - 9.0F, x0 + tw, yc + 9.0F};
  announce(kit, davud_kit::ui::derive(w.id, "window_title"), davud_kit::ui::Role::Label, w.title, label);
  // The button exists only when the caller supplied an open flag. A click clears that flag after
  // the body has run, so the window goes away at the next show_body call.
  if (w.open != nullptr) {
    const Rect button{right - 11.0F - 12.0F, yc - 12.0F, right - 11.0F + 12.0F, yc + 12.0F};
    const Id close_id = davud_kit::ui::derive(w.id, "window_close");
    // Input is sensed before anything is painted, so the glyph's colour matches the hover state of
    // this same pass.
    const Response r = sense(kit, button, close_id, Sense::clicks());
    Rgba glyph = glyph_colour();
    if (r.hovered) {
      painter.AddCircleFilled(ImVec2(button.center_x(), button.center_y()), 11.0F, packed({20, 20, 20, 20}));
      glyph = title_colour();
    }
    const float cx = button.center_x();
    const float cy = button.center_y();
    painter.AddLine(ImVec2(cx - 4, cy - 4), ImVec2(cx + 4, cy + 4), packed(glyph), 1.4F);
    painter.AddLine(ImVec2(cx - 4, cy + 4), ImVec2(cx + 4, cy - 4), packed(glyph), 1.4F);
    announce(kit, close_id, davud_kit::ui::Role::Button, "Close", button);
    if (r.clicked) *w.open = false;
  }
  painter.PopClipRect();
}

// The frame's shadow: a rounded rectangle the size of the window grown by the
// spread and moved by the offset, full at its middle and fading to nothing
// across the blur width, as stacked rectangles of equal alpha whose stack
// gives the shadow's alpha. It is painted into the window's own draw list and
// its commands are moved to the front, so that it lies under the window's fill
// and over whatever is behind the window; the window's clip would cut it off.
void paint_shadow(ImDrawList& painter, const davud_kit::layout::Rect& window, const Frame& f,
                  const davud_kit::layout::Rect& clip) {
  // The code below reads the last draw command, so an empty buffer has to leave here.
  if (f.shadow.a == 0 || painter.CmdBuffer.empty()) return;
  constexpr int kLayers = 16;
  const float blur = f.blur;
  const ImVec2 offset(f.shadow_offset.first, f.shadow_offset.second);
  const float grow = f.spread;
  const float total = f.shadow.a / 255.0F;
  // Sixteen layers of alpha e cover 1 - (1 - e)^16, solved here for e. A shadow alpha of 150 gives
  // a total of 0.588 and about 0.054 per layer, or 14 of 255. The cap at 0.999 keeps a full shadow
  // from making each single layer opaque.
  const float each = 1.0F - std::pow(1.0F - std::min(total, 0.999F), 1.0F / kLayers);
  // Premultiplied: the colour's channels are scaled as its alpha is.
  const float scale = each / std::max(total, 1e-6F);
  const ImU32 layer = IM_COL32(static_cast<int>(f.shadow.r * scale), static_cast<int>(f.shadow.g * scale),
                               static_cast<int>(f.shadow.b * scale), static_cast<int>(std::lround(each * 255.0F)));
  // The shadow needs commands of its own to be movable, so a command that already holds geometry
  // is closed first. An empty one is reused.
  if (painter.CmdBuffer.back().ElemCount != 0) painter.AddDrawCmd();
  const int first = painter.CmdBuffer.Size - 1;
  const ImVec4 kept = painter._CmdHeader.ClipRect;
  const ImVec4 wide(clip.left, clip.top, clip.right, clip.bottom);
  // The header is the pattern for commands still to come, while the last command already exists
  // with the old clip, so both have to change.
  painter._CmdHeader.ClipRect = wide;
  painter.CmdBuffer.back().ClipRect = wide;
  for (int i = 0; i < kLayers; ++i) {
    // With a blur of 48 and no spread, the layers reach from 22.5 inside the window's edge to 22.5
    // outside it, in steps of 3.
    const float out = grow - blur / 2.0F + blur * (static_cast<float>(i) + 0.5F) / kLayers;
    const ImVec2 a(window.left + offset.x - out, window.top + offset.y - out);
    const ImVec2 b(window.right + offset.x + out, window.bottom + offset.y + out);
    // Inner layers can turn inside out on a small window: 40 wide with 22.5 taken from both sides
    // leaves -5.
    if (b.x <= a.x || b.y <= a.y) continue;
    // The radius grows and shrinks with the layer to keep the corners concentric. A corner of 12
    // becomes 34.5 on the outermost layer and 0 on the innermost.
    painter.AddRectFilled(a, b, layer, std::max(static_cast<float>(f.corners[0]) + out, 0.0F));
  }
  // Ends the shadow's last command, so that the body's drawing goes into a new one with the
  // window's own clip back in force.
  painter.AddDrawCmd();
  painter._CmdHeader.ClipRect = kept;
  painter.CmdBuffer.back().ClipRect = kept;
  const int open = painter.CmdBuffer.Size - 1;
  // Brings the commands from first onward to the front and leaves the open one last, because ImGui
  // appends to the last command. With the fill at 0, the shadow at 1 and the open command at 2,
  // the order becomes 1, 0, 2. Each command carries its own index offset, so moving it does not
  // change what it draws.
  std::rotate(painter.CmdBuffer.begin(), painter.CmdBuffer.begin() + first, painter.CmdBuffer.begin() + open);
}

}  // namespace

Frame window_frame() {
  Frame f;
  f.stroke_width = 1.0F;
  // In premultiplied form, four equal channels are white at that opacity, here 22 of 255.
  f.stroke = {22, 22, 22, 22};
  f.shadow = {0, 0, 0, 150};
  f.shadow_offset = {0, 18};
  f.blur = 48;
  f.spread = 0;
  f.inner = {14, 14, 10, 10};
  f.fill = window_fill();
  f.corners = {12, 12, 12, 12};
  f.outer = {0, 0, 0, 0};
  return f;
}

// The id comes from the untranslated title alone, so two windows with one title share an id and
// its stored state. Use window_with_id to tell them apart.
Window window(Kit& kit, std::string_view title) {
  return window_with_id(kit, title, davud_kit::ui::derive(0, title));
}

Window window_with_id(Kit& /*kit*/, std::string_view title, Id id) {
  Window w;
  w.title = std::string(title);
  w.id = id;
  const davud_kit::layout::Rect content = content_rect();
  w.settings.title = w.title;
  w.settings.id = id;
  w.settings.frame = window_frame();
  w.settings.default_pos = {content.center_x(), content.center_y()};
  const auto previous = davud_kit::imgui::find_window(toolkit_name(title, id).c_str());
  const bool shown_before = previous && previous->was_active;
  // A window that was not on screen in the last pass is centred again, wherever it stood when it
  // was closed.
  if (!shown_before) {
    w.settings.forced_centre = w.settings.default_pos;
  } else if (previous->pos.y < content.top - 0.5F) {
    // A window whose top went above the content area is brought back down, keeping its horizontal
    // centre. With forced_top set, show_inline does not read the second number, so 0 serves there.
    w.settings.forced_centre = std::pair{previous->pos.x + previous->size.x / 2.0F, 0.0F};
    w.settings.forced_top = content.top;
  }
  return w;
}

// Keeps a height set earlier; without one the height is 0, which stands for fitting the content.
// On a fresh window default_width(300) gives 300 by 0 with fit_height set, but after default_size
// of 500 by 400 it gives 300 by 400.
Window Window::default_width(float w) && {
  const float h = size ? size->h : 0.0F;
  size = Size{w, h};
  fit_height = h <= 0.0F;
  settings.default_size = Size{w, settings.default_size ? settings.default_size->h : 0.0F};
  return std::move(*this);
}

Window Window::default_size(Size s) && {
  size = s;
  settings.default_size = s;
  return std::move(*this);
}

// Equal minimum and maximum sizes pin the inline window. show_own does not read them and goes by
// size and resizable_flag.
Window Window::fixed_size(Size s) && {
  size = s;
  resizable_flag = false;
  settings.min_size = s;
  settings.max_size = s;
  settings.default_size = s;
  settings.resizable = false;
  return std::move(*this);
}

// The setting is stored twice because show_inline reads the copy in settings and show_own reads
// resizable_flag.
Window Window::resizable(bool on) && {
  resizable_flag = on;
  settings.resizable = on;
  return std::move(*this);
}

// own is a request: without viewport support the window is shown inline.
bool Window::shown_in_own_window() const { return own && can_open_os_windows(); }

// Returns nothing when the open flag is false, in which case the body does not run, and also when
// ImGui reports the window as not visible.
std::optional<Response> Window::show_body(Kit& kit, const std::function<void()>& body) {
  if (open != nullptr && !*open) return std::nullopt;
  return shown_in_own_window() ? show_own(kit, body) : show_inline(kit, body);
}

std::optional<Response> Window::show_inline(Kit& kit, const std::function<void()>& body) {
  const InlineSettings& s = settings;
  if (s.forced_centre && s.forced_top) {
    // The pivot makes the point the middle of the window's top edge, so the window's height does
    // not matter.
    ImGui::SetNextWindowPos(ImVec2(s.forced_centre->first, *s.forced_top), ImGuiCond_Always, ImVec2(0.5F, 0.0F));
  } else if (s.forced_centre) {
    ImGui::SetNextWindowPos(ImVec2(s.forced_centre->first, s.forced_centre->second), ImGuiCond_Always,
                            ImVec2(0.5F, 0.5F));
  } else {
    // Applies only while the window has no position yet, so a place the user dragged it to is
    // kept.
    ImGui::SetNextWindowPos(ImVec2(s.default_pos.first, s.default_pos.second), ImGuiCond_FirstUseEver,
                            ImVec2(0.5F, 0.5F));
  }
  if (s.default_size && s.default_size->w > 0.0F) {
    // Set when the window appears and not in every pass, or the user could not resize it. A height
    // of 0 makes ImGui fit that axis to the content.
    ImGui::SetNextWindowSize(ImVec2(s.default_size->w, std::max(s.default_size->h, 0.0F)), ImGuiCond_Appearing);
  }
  if (s.min_size || s.max_size) {
    const Size lo = s.min_size.value_or(Size{0, 0});
    const Size hi = s.max_size.value_or(Size{FLT_MAX, FLT_MAX});
    ImGui::SetNextWindowSizeConstraints(ImVec2(lo.w, lo.h), ImVec2(hi.w, hi.h));
  }
  // Keeps the window inside the main viewport, even when ImGui could move it out into one of its
  // own.
  ImGui::SetNextWindowViewport(ImGui::GetMainViewport()->ID);
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoCollapse |
                           ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoDocking;
  if (!s.resizable) flags |= ImGuiWindowFlags_NoResize;
  if (!size || size->h <= 0.0F) flags |= ImGuiWindowFlags_AlwaysAutoResize;
  const Frame& f = s.frame;
  // ImGui takes one padding per axis, so only the left and top margins are read here.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(f.inner.left, f.inner.top));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, f.corners[0]);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, f.stroke_width);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, packed(f.fill));
  ImGui::PushStyleColor(ImGuiCol_Border, packed(f.stroke));
  const std::string name = toolkit_name(title, id);
  const auto before = davud_kit::imgui::find_window(name.c_str());
  // Copied before Begin, which may move or resize the window, because the title bar is laid out
  // from last pass's rectangle.
  const davud_kit::layout::Rect previous = before && before->was_active ? before->rect() : davud_kit::layout::Rect{};
  const bool visible = ImGui::Begin(name.c_str(), nullptr, flags);
  // Begin has already used these styles. Popping them now keeps them from reaching child windows
  // and popups opened by the body.
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(3);
  std::optional<Response> out;
  if (visible) {
    // Painted before the body, while the list holds little beyond the window's own background.
    paint_shadow(*ImGui::GetWindowDrawList(), davud_kit::imgui::current_window_rect(), f,
                 viewport_rect(davud_kit::imgui::current_window_viewport()));
    if (!title_bar) {
      body();
    } else {
      const ImVec2 origin = ImGui::GetCursorScreenPos();
      const auto [tw, th] = text_size(Family::Bold, 13.5F, i18n::tr(title));
      // Reserves the title's row. ImGui adds the item spacing after the dummy, so it is subtracted
      // to start the body 34 below the origin. The cap at 520 stops a long title from widening the
      // window without end.
      ImGui::Dummy(ImVec2(std::min(tw + 40.0F, 520.0F), 34.0F - ImGui::GetStyle().ItemSpacing.y));
      body();
      // The content's reach is known only once the body has run, so the title bar is drawn last,
      // into the space reserved above.
      const float content_right = davud_kit::imgui::current_content_reach().x;
      draw_title_bar(kit, *this, origin.x, origin.y, previous, content_right);
    }
    Response r;
    r.id = id;
    const ImVec2 self_pos = davud_kit::imgui::current_window_pos();
    const ImVec2 self_size = davud_kit::imgui::current_window_size();
    r.rect = {self_pos.x, self_pos.y, self_pos.x + self_size.x, self_pos.y + self_size.y};
    r.hovered = ImGui::IsWindowHovered();
    announce(kit, id, davud_kit::ui::Role::Window, title, r.rect);
    out = r;
  }
  // ImGui requires End after each Begin, even when Begin returned false.
  ImGui::End();
  return out;
}

// The window follows its content unless it is resizable, has a real height and does not fit its
// height. A size of 100 by 0 plans 240 by 360 and fits; a resizable 500 by 400 is kept and does
// not.
OwnPlan own_plan(const std::optional<Size>& size, bool resizable, bool fit_height) {
  OwnPlan plan;
  plan.fits = !(resizable && !fit_height && size && size->h > 0.0F);
  if (size && size->w > 0.0F && size->h > 0.0F) {
    plan.default_size = *size;
  } else if (size) {
    plan.default_size = {std::max(size->w, 240.0F), 360.0F};
  } else {
    plan.default_size = {480.0F, 360.0F};
  }
  return plan;
}

Size clamp_remembered(Size s) { return {std::clamp(s.w, 160.0F, 6000.0F), std::clamp(s.h, 90.0F, 6000.0F)}; }

Id own_size_key(Id window_id) { return davud_kit::ui::derive(window_id, "window-own-size"); }
Id own_spawn_key(Id window_id) { return davud_kit::ui::derive(window_id, "window-own-spawn"); }

// A window seen within the last two passes counts as still open: seen at 10, it is kept at 12 and
// opens afresh at 13. A fresh 480 by 360 window centred on (640, 400) starts at (400, 220).
Spawn next_spawn(const std::optional<Spawn>& previous, std::uint64_t now, std::pair<float, float> centre,
                 Size remembered) {
  if (previous && previous->seen + 2 >= now) {
    Spawn kept = *previous;
    kept.seen = now;
    return kept;
  }
  return {{centre.first - remembered.w / 2.0F, centre.second - remembered.h / 2.0F}, remembered, now, now};
}

std::optional<Response> Window::show_own(Kit& kit, const std::function<void()>& body) {
  const OwnPlan plan = own_plan(size, resizable_flag, fit_height);
  const Id size_key = own_size_key(id);
  Size remembered = kit.memory().get<Size>(size_key).value_or(plan.default_size);
  // Stores the planned size on first showing, so the key has a value before any measurement. The
  // clamp below affects only the local copy.
  if (!kit.memory().get<Size>(size_key)) kit.memory().insert(size_key, remembered);
  remembered = clamp_remembered(remembered);

  const ImGuiViewport* main = ImGui::GetMainViewport();
  std::pair<float, float> fallback{0.0F, 0.0F};
  std::pair<float, float> centre{640.0F, 400.0F};
  if (main != nullptr && main->Size.x > 0.0F && main->Size.y > 0.0F) {
    fallback = {main->Pos.x, main->Pos.y};
    centre = {main->Pos.x + main->Size.x / 2.0F, main->Pos.y + main->Size.y / 2.0F};
  }

  const std::uint64_t now = kit.pass();
  const Spawn spawn = next_spawn(kit.memory().get<Spawn>(own_spawn_key(id)), now, centre, remembered);
  kit.memory().insert(own_spawn_key(id), spawn);
  const std::pair<float, float> pos = finite_near(spawn.pos) ? spawn.pos : fallback;
  // spawned is never later than now, so the unsigned subtraction cannot wrap.
  const bool young = now - spawn.spawned < 30;

  const std::string name = toolkit_name(title, id);
  const auto before = davud_kit::imgui::find_window(name.c_str());
  Size current_outer = spawn.size;
  if (before && before->was_active) current_outer = {before->size.x, before->size.y};
  // Place and size are forced on the opening pass, and again whenever the window was not active in
  // the last pass.
  if (now == spawn.spawned || !before || !before->was_active) {
    ImGui::SetNextWindowPos(ImVec2(pos.first, pos.second), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(spawn.size.w, spawn.size.h), ImGuiCond_Always);
  } else if (young && before && finite_near({before->pos.x, before->pos.y})) {
    // In its first 30 passes the window is centred again as its size settles. If 480 by 360 at
    // (400, 220) shrinks to 300 by 200, it moves to (490, 300). Differences of up to 2 are
    // ignored.
    const ImVec2 wanted(centre.first - current_outer.w / 2.0F, centre.second - current_outer.h / 2.0F);
    if (std::hypot(wanted.x - before->pos.x, wanted.y - before->pos.y) > 2.0F) {
      ImGui::SetNextWindowPos(wanted, ImGuiCond_Always);
    }
  }
  // Comes after the sizes set above, because the last call before Begin wins.
  if (auto pending = kit.memory().take<Size>(pending_size_key(id))) {
    ImGui::SetNextWindowSize(ImVec2(pending->w, pending->h), ImGuiCond_Always);
  }
  ImGui::SetNextWindowSizeConstraints(ImVec2(200.0F, 100.0F), ImVec2(FLT_MAX, FLT_MAX));

  const bool active_app = kit.memory().get<bool>(davud_kit::ui::derive(0, "davud.app_active")).value_or(true);
  ImGuiWindowClass window_class;
  // The topmost flag goes into exactly one of the two masks, since ImGui does not allow them to
  // overlap. NoAutoMerge keeps the window separate even over the main one, and clearing
  // NoDecoration gives it the system's frame, which is why ImGui's title bar, border and rounding
  // are turned off below.
  window_class.ViewportFlagsOverrideSet = ImGuiViewportFlags_NoAutoMerge | (active_app ? ImGuiViewportFlags_TopMost : 0);
  window_class.ViewportFlagsOverrideClear = ImGuiViewportFlags_NoDecoration | (active_app ? 0 : ImGuiViewportFlags_TopMost);
  window_class.ClassId = kOwnToolWindowClass;
  ImGui::SetNextWindowClass(&window_class);

  Frame::Margin margin{14, 14, 12, 12};
  Rgba fill = window_fill();
  if (frame) {
    margin = frame->inner;
    fill = frame->fill;
  }
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoCollapse |
                           ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoDocking;
  if (plan.fits) flags |= ImGuiWindowFlags_NoResize;
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(margin.left, margin.top));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0F);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0F);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, packed(fill));
  // Begin clears this when the window is asked to close. The caller's flag follows only after End.
  bool os_open = true;
  const bool visible = ImGui::Begin(name.c_str(), open != nullptr ? &os_open : nullptr, flags);
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(3);
  std::optional<Response> out;
  std::optional<Size> measured;
  if (visible) {
    forward_keys(kit);
    // The group gives the body's whole extent as one item. Adding the margins turns it into the
    // window size that the content needs.
    ImGui::BeginGroup();
    body();
    ImGui::EndGroup();
    const ImVec2 took = ImGui::GetItemRectSize();
    measured = Size{took.x + static_cast<float>(margin.left + margin.right),
                    took.y + static_cast<float>(margin.top + margin.bottom)};
    if (davud_kit::ui::dragged_id(kit) != 0) kit.memory().insert(davud_kit::ui::derive(0, "davud.floating.hand"), true);
    const ImVec2 self_pos = davud_kit::imgui::current_window_pos();
    const ImVec2 self_size = davud_kit::imgui::current_window_size();
    // Only a window that does not follow its content records its actual size here. For the others
    // the key is handed to fit_to.
    if (!plan.fits) kit.memory().insert(size_key, Size{self_size.x, self_size.y});
    Response r;
    r.id = id;
    r.rect = {self_pos.x, self_pos.y, self_pos.x + self_size.x, self_pos.y + self_size.y};
    r.hovered = ImGui::IsWindowHovered();
    announce(kit, id, davud_kit::ui::Role::Window, title, r.rect);
    out = r;
  }
  ImGui::End();
  if (plan.fits && measured) {
    // This pass's Begin has already used its size, so a new one waits in memory for the next. The
    // last argument is true on the opening pass and the two after it.
    if (auto next = fit_to(kit, id, size_key, spawn.size, *measured, now - spawn.spawned < 3)) {
      kit.memory().insert(pending_size_key(id), *next);
    }
  }
  if (!os_open && open != nullptr) *open = false;
  return out;
}

Response close_button(Kit& kit, std::string_view hover_text) {
  using davud_kit::buttons::IconButton;
  using davud_kit::buttons::IconButtonStyle;
  using davud_kit::buttons::IconVisuals;
  const Rgba hover_fill = themed(opaque(200, 203, 208), opaque(54, 58, 69));
  const Rgba outline = themed(opaque(108, 111, 117), opaque(40, 43, 51));
  const Rgba strong = themed(opaque(24, 25, 28), opaque(228, 231, 238));
  IconButtonStyle style;
  style.inactive = {0.0F, {}, {}, glyph_colour()};
  style.hovered = {1.0F, outline, hover_fill, strong};
  style.pressed = IconVisuals{1.0F, outline, rgb_times(hover_fill, 0.9F), strong};
  style.selected = style.hovered;
  style.corner_radius = {3, 3, 3, 3};
  style.focus_width = 1.0F;
  style.focus_color = themed(opaque(62, 116, 180), opaque(120, 126, 255));
  const float side = std::max(ImGui::GetFrameHeight(), 14.0F);
  const IconButton button{hover_text, {side, side}, style, false};
  // The hover text is part of the id, so two close buttons in one region need different texts.
  const Id id = davud_kit::ui::derive(region_id(), "close_button", std::string(hover_text));
  Response r = button.show(kit, id, [](const davud_kit::ui::Painter& p, const davud_kit::layout::Rect& rect,
                                       davud_kit::ui::Color colour) {
    // A button 20 wide has an inset of 5.6 on each side, leaving 8.8 for the icon.
    const float inset = 0.28F * rect.width();
    icons::draw(*p.list, {{rect.left + inset, rect.top + inset}, {rect.right - inset, rect.bottom - inset}}, "close",
                packed(colour));
  });
  tooltip(r, hover_text);
  return r;
}

}  // namespace davud_ui::widgets
