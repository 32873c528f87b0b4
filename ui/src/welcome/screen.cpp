/*
 * Draws the full-window welcome screen and carries out what the user picks on it. For a frame,
 * show() checks whether the session has changed, refreshes the recent rows and lets the parts draw
 * through one shared Frame. A click in a part does not act at once: it stores a WelcomeAction in
 * the Frame, where a later pick replaces an earlier one. When the window has ended, carry_out
 * applies that one action, which may close the screen, change its page or open a project. The
 * controls announced while drawing are kept, so that report() can describe them as JSON.
 */
#include "davud/ui/welcome.h"

#include <imgui.h>
#include <misc/cpp/imgui_stdlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>

#include "davud/ui/app_core.h"
#include "davud/ui/docking/main_area.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/plugins/preset_names.h"
#include "davud/ui/records/updates/known.h"
#include "davud/ui/welcome/files.h"
#include "davud/ui/welcome/screen_parts.h"
#include "davud/ui/widgets/region.h"
#include "davud/ui/widgets/text.h"
#include "davud/ui/window.h"

namespace davud_ui::welcome {

namespace {

using widgets::Anchor;
using widgets::Family;
using widgets::Rgba;

ImVec2 at(float x, float y) { return ImVec2(x, y); }
// The value goes into the alpha as well, so grey(14) is a faint veil over the backdrop and not a
// solid dark grey.
Rgba grey(std::uint8_t v) { return {v, v, v, v}; }

// A fan of 40 triangles, its colour at the centre fading to nothing on an
// ellipse r wide and 0.7 r high.
void halo(ImDrawList& p, float cx, float cy, float r, Rgba colour) {
  const ImU32 centre = widgets::packed(colour);
  const ImU32 rim = 0;
  // Shapes are drawn through the font texture; its white pixel leaves the vertex colours
  // unchanged.
  const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
  // The reserved counts must match what the loop writes: 40 triangles with three vertices and
  // three indices each.
  p.PrimReserve(40 * 3, 40 * 3);
  for (int i = 0; i < 40; ++i) {
    const float a0 = 2.0F * std::numbers::pi_v<float> * static_cast<float>(i) / 40.0F;
    const float a1 = 2.0F * std::numbers::pi_v<float> * static_cast<float>(i + 1) / 40.0F;
    // Read before the vertices are written, because PrimWriteVtx moves this index on.
    const auto base = static_cast<ImDrawIdx>(p._VtxCurrentIdx);
    p.PrimWriteVtx(at(cx, cy), uv, centre);
    p.PrimWriteVtx(at(cx + r * std::cos(a0), cy + 0.7F * r * std::sin(a0)), uv, rim);
    p.PrimWriteVtx(at(cx + r * std::cos(a1), cy + 0.7F * r * std::sin(a1)), uv, rim);
    p.PrimWriteIdx(base);
    p.PrimWriteIdx(static_cast<ImDrawIdx>(base + 1));
    p.PrimWriteIdx(static_cast<ImDrawIdx>(base + 2));
  }
}

template <class T>
void choose(std::optional<WelcomeAction>& chosen, T action) {
  chosen = WelcomeAction(std::move(action));
}

// What the parts of one frame share. Its references point at objects that show() holds or was
// given, so a Frame must not outlive that call; chosen carries the pick back.
struct Frame {
  const Host& host;
  Welcome& welcome;
  davud_kit::ui::Context& kit;
  ImDrawList& p;
  Colours colours;
  Card card;
  float y = 0;  // the top of the content
  std::optional<WelcomeAction> chosen;
};

void header(Frame& f) {
  draw_wordmark(f.p, f.card.left, f.card.top + 16.0F, 30.0F);
  draw_spaced(f.p, Family::Proportional, 12.0F, 0.6F, f.card.left + 2.0F, f.card.top + 40.0F, f.colours.muted,
              "Built for What\u2019s Next.");
}

void close_button(Frame& f) {
  const float x = f.card.right - 28.0F;
  const float y = f.card.top + 6.0F;
  const davud_kit::layout::Rect box{x, y, x + 28.0F, y + 28.0F};
  const auto response =
      widgets::sense(f.kit, box, widgets::region_id("welcome_close"), widgets::Sense::clicks());
  const ImVec2 c(box.center_x(), box.center_y());
  if (response.hovered) f.p.AddCircleFilled(c, 14.0F, widgets::packed(grey(22)));
  const ImU32 ink = widgets::packed(response.hovered ? f.colours.strong : f.colours.muted);
  f.p.AddLine(at(c.x - 5, c.y - 5), at(c.x + 5, c.y + 5), ink, 1.5F);
  f.p.AddLine(at(c.x - 5, c.y + 5), at(c.x + 5, c.y - 5), ink, 1.5F);
  widgets::tooltip(response, i18n::tr("Close"));
  widgets::announce(f.kit, response.id, davud_kit::ui::Role::Button, "Close Welcome", box);
  // Key repeat is off, so that holding Escape on the tour goes back to the start page without
  // closing the screen as well.
  const bool escape = ImGui::IsKeyPressed(ImGuiKey_Escape, false);
  if (response.clicked || escape) {
    // From the tour, the cross and Escape lead back to the start page; from there they close the
    // screen.
    if (f.welcome.page.kind == WelcomePage::Kind::Start) {
      choose(f.chosen, action::Close{});
    } else {
      choose(f.chosen, action::SetPage{WelcomePage{}});
    }
  }
}

void version_line(Frame& f) {
  const std::string text = std::string(i18n::tr("Version")) + " " + std::string(updates::kRunningVersion);
  // The text is measured first because it is drawn from its left top corner yet has to end at the
  // card's right edge.
  const auto [w, h] = widgets::text_size(Family::Proportional, 9.5F, text);
  widgets::draw_text(f.p, Family::Proportional, 9.5F, f.card.right - w, f.card.bottom - 2.0F - h, Anchor::LeftTop,
                     widgets::times(f.colours.muted, 0.42F), text);
}

void name_box(Frame& f) {
  const float L = f.card.left;
  const float C = f.card.column;
  const float Y = f.y;
  caption(f.p, L, Y + 4.0F, "New Project", f.colours);
  f.p.AddRectFilled(at(L, Y + 28.0F), at(L + C, Y + 88.0F), widgets::packed(Rgba{0, 0, 0, 110}), 12.0F);
  f.p.AddRect(at(L, Y + 28.0F), at(L + C, Y + 88.0F), widgets::packed(grey(28)), 12.0F, 1.0F);
  ImGui::SetCursorScreenPos(at(L + 18.0F, Y + 40.0F));
  bool enter = false;
  // The field starts 18 from the left and is C - 142 wide, so it ends at C - 124 and leaves 12
  // before the Create button at C - 112.
  if (ImGui::BeginChild("welcome_name_area", ImVec2(C - 142.0F, 36.0F), ImGuiChildFlags_None,
                        ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoBackground)) {
    ImGui::PushFont(widgets::font_of(Family::Proportional), 19.0F);
    ImGui::PushStyleColor(ImGuiCol_Text, widgets::packed(f.colours.strong));
    ImGui::PushStyleColor(ImGuiCol_FrameBg, 0);
    ImGui::SetNextItemWidth(-1.0F);
    ImGui::InputTextWithHint("##welcome_name", std::string(i18n::tr("Name of the project")).c_str(), &f.welcome.name);
    // Enter ends the editing of a one-line field, so the key counts in the frame in which this
    // field is left. Enter pressed while the field is not being edited creates nothing.
    enter = ImGui::IsItemDeactivated() &&
            (ImGui::IsKeyPressed(ImGuiKey_Enter, false) || ImGui::IsKeyPressed(ImGuiKey_KeypadEnter, false));
    // These calls describe the last item submitted, so they have to follow the input field
    // directly.
    const ImVec2 a = ImGui::GetItemRectMin();
    const ImVec2 b = ImGui::GetItemRectMax();
    widgets::announce(f.kit, ImGui::GetItemID(), davud_kit::ui::Role::TextField, "Name of the new project",
                      {a.x, a.y, b.x, b.y}, f.welcome.name);
    ImGui::PopStyleColor(2);
    ImGui::PopFont();
  }
  // ImGui wants EndChild whatever BeginChild returned, so it stands outside the if.
  ImGui::EndChild();
  // The button and Enter lead to the same action; the name is not passed along, as carry_out reads
  // it from Welcome.
  if (key(f.kit, f.p, {L + C - 112.0F, Y + 40.0F, L + C - 14.0F, Y + 76.0F}, "Create", true, f.colours) || enter) {
    choose(f.chosen, action::Create{});
  }
  const std::string home = f.host.home_folder();
  if (!home.empty()) {
    // Measured so that the folder's text ends at the right edge of the column.
    const auto [w, h] = widgets::text_size(Family::Monospace, 10.5F, home);
    (void)h;
    widgets::draw_text(f.p, Family::Monospace, 10.5F, L + C - w, Y + 102.0F, Anchor::LeftCenter,
                       widgets::times(f.colours.muted, 0.8F), home);
  }
}

void recent_row(Frame& f, const Recent& row, float width) {
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const davud_kit::layout::Rect r{origin.x, origin.y, origin.x + width, origin.y + 50.0F};
  // The id comes from the path and not from the shown name, so two projects of the same name in
  // different folders stay apart.
  const auto response = widgets::allocate(f.kit, width, 50.0F,
                                          davud_kit::ui::derive(widgets::region_id(), "welcome_recent_row", row.path),
                                          widgets::Sense::clicks());
  const float m = r.center_y();
  // A row whose file is missing is dimmed and says so in its second line; it takes no hover
  // colour, hand cursor or click.
  const float k = row.exists ? 1.0F : 0.45F;
  if (response.hovered && row.exists) {
    f.p.AddRectFilled(at(r.left, r.top + 1.0F), at(r.right, r.bottom - 1.0F), widgets::packed(grey(14)), 8.0F);
  }
  // The list is a child window with a draw list of its own, which clips these texts as the list
  // scrolls.
  ImDrawList& p = *ImGui::GetWindowDrawList();
  widgets::draw_text(p, Family::Bold, 13.5F, r.left + 14.0F, m - 8.0F, Anchor::LeftCenter,
                     widgets::times(f.colours.strong, k), row.name);
  const std::string second = row.exists ? row.folder : std::string(i18n::tr("Not found"));
  // Cuts a long folder 110 before the right edge, where the day stands.
  p.PushClipRect(at(r.left + 14.0F, m + 2.0F), at(r.right - 110.0F, r.bottom), true);
  widgets::draw_text(p, Family::Proportional, 10.5F, r.left + 14.0F, m + 3.0F, Anchor::LeftTop,
                     widgets::times(f.colours.muted, k), second);
  p.PopClipRect();
  const float day_w = widgets::text_size(Family::Proportional, 11.5F, row.day).first;
  widgets::draw_text(p, Family::Proportional, 11.5F, r.right - 14.0F - day_w, m, Anchor::LeftCenter,
                     widgets::times(f.colours.muted, k), row.day);
  p.AddLine(at(r.left, r.bottom - 0.5F), at(r.right, r.bottom - 0.5F), widgets::packed(grey(12)), 1.0F);
  if (response.hovered && row.exists) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  widgets::announce(f.kit, response.id, davud_kit::ui::Role::Button, "Open " + row.name, r);
  if (response.clicked && row.exists) choose(f.chosen, action::OpenRecent{row.path});
}

void recent_list(Frame& f) {
  const float L = f.card.left;
  const float C = f.card.column;
  const float Y = f.y;
  const auto& rows = f.welcome.recent.rows;
  caption(f.p, L, Y + 140.0F, "Recent Projects", f.colours);
  if (key(f.kit, f.p, {L + C - 164.0F, Y + 132.0F, L + C - 72.0F, Y + 158.0F}, "Browse...", false, f.colours)) {
    choose(f.chosen, action::Browse{});
  }
  // With no rows there is nothing to clear, and the button is neither drawn nor sensed.
  if (!rows.empty() &&
      key(f.kit, f.p, {L + C - 64.0F, Y + 132.0F, L + C, Y + 158.0F}, "Clear", false, f.colours)) {
    choose(f.chosen, action::ClearRecent{});
  }
  f.p.AddLine(at(L, Y + 168.0F), at(L + C, Y + 168.0F), widgets::packed(grey(18)), 1.0F);
  ImGui::SetCursorScreenPos(at(L, Y + 169.0F));
  // ImGui reads a child height of zero or less as a distance from the window's end, hence the
  // minimum of 1. A card 520 high leaves 520 - 1 - 257 = 262.
  const float height = std::max(1.0F, f.card.bottom - 1.0F - (Y + 169.0F));
  // Without spacing the 50-high rows touch, so there are no dead strips between them.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0F, 0.0F));
  if (ImGui::BeginChild("welcome_recent", ImVec2(C, height), ImGuiChildFlags_None, ImGuiWindowFlags_NoBackground)) {
    const float width = ImGui::GetContentRegionAvail().x;
    // A click in a row is merely noted in the Frame, so the list cannot change while it is being
    // walked.
    for (const Recent& row : rows) recent_row(f, row, width);
    if (rows.empty()) {
      ImGui::Dummy(ImVec2(0.0F, 22.0F));
      ImGui::PushFont(widgets::font_of(Family::Proportional), 12.5F);
      ImGui::PushStyleColor(ImGuiCol_Text, widgets::packed(f.colours.muted));
      ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
      ImGui::TextUnformatted(std::string(i18n::tr("The projects you open or save show here.")).c_str());
      ImGui::PopTextWrapPos();
      ImGui::PopStyleColor();
      ImGui::PopFont();
      // The disk is asked for the demo while the list is empty, and the button appears when the
      // demo is found.
      if (demo()) {
        ImGui::Dummy(ImVec2(0.0F, 14.0F));
        const ImVec2 o = ImGui::GetCursorScreenPos();
        // Reserves the button's area in the scrolling layout, because key() is given a fixed
        // rectangle.
        ImGui::Dummy(ImVec2(190.0F, 34.0F));
        if (key(f.kit, *ImGui::GetWindowDrawList(), {o.x, o.y, o.x + 190.0F, o.y + 34.0F}, "Open the Demo Song", false,
                f.colours)) {
          choose(f.chosen, action::OpenDemo{});
        }
      }
    }
  }
  ImGui::EndChild();
  ImGui::PopStyleVar();
}

void doors(Frame& f) {
  // The same gap of 56 as in card_in, which makes the doors as wide as the left column.
  const float left = f.card.left + f.card.column + 56.0F;
  const float height = f.card.bottom - f.card.top;
  // 382 is the 88 above f.y, the gap of 14 and the 280 of three doors (98 + 98 + 84). A card 600
  // high gives 218, and the last door ends exactly at the card's bottom.
  const float first = f.y + std::clamp(height - 382.0F, 170.0F, 240.0F) + 14.0F;
  struct Door {
    std::string_view title, subtitle;
  };
  // The position in this table also picks the icon in door() and the action below, so the three
  // must be reordered together.
  static constexpr Door kDoors[] = {
      {"Feature Tour", "The main things DAVUD does, each in five seconds"},
      {"User Guide", "Every window, key and function, explained"},
      {"Support", "Write to us: we answer every message"},
  };
  for (int k = 0; k < 3; ++k) {
    const float top = first + 98.0F * static_cast<float>(k);
    const davud_kit::layout::Rect rect{left, top, f.card.right, top + 84.0F};
    if (!door(f.kit, f.p, rect, k, kDoors[k].title, kDoors[k].subtitle, f.colours).clicked) continue;
    if (k == 0) choose(f.chosen, action::SetPage{WelcomePage{WelcomePage::Kind::Tour, 0}});
    // The guide is looked up at the click, and guide_url falls back to the product page when there
    // is none.
    if (k == 1) choose(f.chosen, action::OpenUrl{guide_url(guide())});
    if (k == 2) choose(f.chosen, action::OpenUrl{support_url(updates::kRunningVersion)});
  }
}

void tour_page(Frame& f) {
  const davud_kit::layout::Rect rect{f.card.left, f.y, f.card.right, f.card.bottom};
  Welcome& welcome = f.welcome;
  const tour::TourChoice choice = tour::show(f.kit, rect, welcome.page.clip, welcome.player, demo().has_value());
  // Stay leaves chosen alone, so a pick of the close button, drawn earlier in the frame, is kept.
  switch (choice.kind) {
    case tour::TourChoice::Kind::Back:
      choose(f.chosen, action::SetPage{WelcomePage{}});
      break;
    case tour::TourChoice::Kind::Pick:
      choose(f.chosen, action::SetPage{WelcomePage{WelcomePage::Kind::Tour, choice.clip}});
      break;
    case tour::TourChoice::Kind::Demo:
      choose(f.chosen, action::OpenDemo{});
      break;
    case tour::TourChoice::Kind::Stay:
      break;
  }
}

// Hands out a copy, which SessionWatch can keep and compare in later frames.
std::optional<std::string> engine_path(const AppCore& core) {
  const auto path = core.engine.path();
  if (!path) return std::nullopt;
  return *path;
}

}  // namespace

void Welcome::open(Welcome& state) {
  state.showing = true;
  state.name = "Untitled";
  state.page = WelcomePage{};
  state.player.stop();
  // Makes the next refresh() rebuild the rows, so that missing files and days are read from the
  // disk again.
  state.recent.paths.clear();
  // A new watch takes the path of the next frame as its starting point; the old one could close
  // the screen at once.
  state.watch = SessionWatch{};
}

void Welcome::close() {
  showing = false;
  // The kept controls belong to the last frame drawn and would be out of date once the screen is
  // gone.
  drawn.clear();
  page = WelcomePage{};
  player.stop();
}

// A content area of 1280 by 800 gives a card 1160 wide (1184 is over the limit) and 728 high, at
// left 60 and top 36, with a column of (1160 - 56) / 2 = 552.
Card card_in(const davud_kit::layout::Rect& content) {
  const float w = std::clamp(content.width() - 96.0F, 760.0F, 1160.0F);
  const float h = std::clamp(content.height() - 72.0F, 520.0F, 760.0F);
  const float left = content.center_x() - w / 2.0F;
  const float top = content.center_y() - h / 2.0F;
  return Card{left, top, left + w, top + h, (w - 56.0F) / 2.0F};
}

void carry_out(AppCore& core, const Host& host, const WelcomeAction& chosen,
               const std::function<void(const std::string&)>& open_url) {
  Welcome& welcome = host.welcome;
  // The branches are picked by type when compiling. There is no final else, so a new action
  // without a branch would compile and do nothing.
  std::visit(
      [&](const auto& act) {
        using A = std::decay_t<decltype(act)>;
        if constexpr (std::is_same_v<A, action::Close>) {
          welcome.close();
        } else if constexpr (std::is_same_v<A, action::Create>) {
          // Typed blanks are trimmed, and a blank name becomes "Untitled".
          const std::string name = project_name(welcome.name);
          welcome.close();
          host.new_project(name);
        } else if constexpr (std::is_same_v<A, action::Browse>) {
          welcome.close();
          host.invoke_menu("session.open", "File > Open Project...");
        } else if constexpr (std::is_same_v<A, action::OpenRecent>) {
          welcome.close();
          const nlohmann::ordered_json params{{"path", act.path}};
          // When ask_to_save returns true, this branch opens nothing itself; the command and its
          // parameters have been handed to the host.
          if (!host.ask_to_save("session.open", params)) {
            host.open_project(params, "Could not open " + act.path + ": ");
          }
        } else if constexpr (std::is_same_v<A, action::ClearRecent>) {
          // Clears the stored list and not the rows; the rows follow at the next refresh().
          core.state.recent_sessions.clear();
          host.prefs_save_requested = true;
        } else if constexpr (std::is_same_v<A, action::OpenUrl>) {
          // An empty std::function throws when called, so a caller without a way to open links may
          // pass none.
          if (open_url) open_url(act.url);
        } else if constexpr (std::is_same_v<A, action::SetPage>) {
          welcome.page = act.page;
          // Picking another clip also comes through here, so the player stops before the new page
          // is shown.
          welcome.player.stop();
        } else if constexpr (std::is_same_v<A, action::OpenDemo>) {
          welcome.close();
          open_demo(core, host);
        }
      },
      chosen);
}

nlohmann::ordered_json report(const Welcome& welcome, std::array<float, 2> origin) {
  // A hidden screen is reported as JSON null and not as an empty object.
  if (!welcome.showing) return nullptr;
  nlohmann::ordered_json controls = nlohmann::ordered_json::array();
  for (const auto& d : welcome.drawn) {
    // Rectangles are given relative to origin: a left edge at 700 with an origin at 100 is
    // reported as 600.
    controls.push_back({{"label", d.label},
                        {"rect", {d.rect.left - origin[0], d.rect.top - origin[1], d.rect.right - origin[0],
                                  d.rect.bottom - origin[1]}},
                        {"selected", d.selected}});
  }
  const bool tour = welcome.page.kind == WelcomePage::Kind::Tour;
  return {{"page", tour ? "tour" : "start"},
          {"clip", tour ? nlohmann::ordered_json(welcome.page.clip) : nlohmann::ordered_json(nullptr)},
          {"name", welcome.name},
          {"controls", std::move(controls)}};
}

void show(AppCore& core, const Host& host, Window& window) {
  Welcome& welcome = host.welcome;
  if (!welcome.showing) return;
  // The first frame after open() records the engine's path. If it differs later, a session was
  // changed by some other way and the screen gives way to it.
  if (welcome.watch.changed(engine_path(core))) {
    welcome.close();
    return;
  }
  // Comes before any drawing, so the rows match the stored list in this same frame.
  welcome.recent.refresh(core.state.recent_sessions);

  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->Pos);
  ImGui::SetNextWindowSize(viewport->Size);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0F, 0.0F));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0F);
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground |
                                      ImGuiWindowFlags_NoDocking | ImGuiWindowFlags_NoScrollWithMouse;
  std::optional<WelcomeAction> chosen;
  if (ImGui::Begin("welcome_screen", nullptr, kFlags)) {
    const davud_kit::layout::Rect content{viewport->Pos.x, viewport->Pos.y, viewport->Pos.x + viewport->Size.x,
                                          viewport->Pos.y + viewport->Size.y};
    ImDrawList& p = *ImGui::GetWindowDrawList();
    auto& kit = docking::kit_context(core);
    // Marks how many nodes were announced before this screen; those added from here on are its own
    // controls.
    const std::size_t announced = kit.access().nodes().size();
    Frame f{host, welcome, kit, p, colours_now(), card_in(content), 0.0F, std::nullopt};
    f.y = f.card.top + 88.0F;
    p.AddRectFilled(at(content.left, content.top), at(content.right, content.bottom),
                    widgets::packed(widgets::opaque(0x0D, 0x0D, 0x10)));
    // The halos reach beyond the window's edges, so they are clipped to the content.
    p.PushClipRect(at(content.left, content.top), at(content.right, content.bottom), true);
    const float w = content.width();
    halo(p, content.center_x() - 0.08F * w, content.top - 40.0F, 0.6F * w, widgets::times(f.colours.accent, 0.2F));
    halo(p, content.right - 0.12F * w, content.bottom, 0.45F * w, Rgba{4, 11, 15, 26});
    p.PopClipRect();
    header(f);
    close_button(f);
    version_line(f);
    p.AddLine(at(f.card.left, f.card.top + 74.0F), at(f.card.right, f.card.top + 74.0F), widgets::packed(grey(16)),
              1.0F);
    if (welcome.page.kind == WelcomePage::Kind::Tour) {
      tour_page(f);
      // Asks for the next frame after 0.06 seconds, about 16 a second, so that the tour moves on
      // without input. The start page makes no such request.
      window.request_repaint_after(0.06);
    } else {
      name_box(f);
      recent_list(f);
      doors(f);
    }
    // The last control drawn wins; the close button and Escape were drawn first.
    chosen = std::move(f.chosen);
    welcome.drawn.clear();
    const auto& nodes = kit.access().nodes();
    // The minimum keeps the start within the list if it has become shorter than the mark.
    for (std::size_t i = std::min(announced, nodes.size()); i < nodes.size(); ++i) {
      welcome.drawn.push_back({nodes[i].label, nodes[i].rect, nodes[i].selected});
    }
  }
  // End and the two style pops run even when Begin returned false, as ImGui's stacks must balance
  // in every frame.
  ImGui::End();
  ImGui::PopStyleVar(2);
  // Carried out after drawing, because an action may close the screen or clear the recent list,
  // which the parts were still reading.
  if (chosen) {
    // The web, mail and file links all go through open_folder; the text it returns on failure is
    // shown as a warning.
    carry_out(core, host, *chosen, [&core](const std::string& url) {
      if (auto failed = app::preset_bar::open_folder(url)) core.warn(*failed);
    });
  }
}

}  // namespace davud_ui::welcome
