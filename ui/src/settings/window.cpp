// The Settings window's frame: the page list, the title, the close button and
// the scrolling body that each page draws into.

#include "davud/ui/settings/window.h"

#include <imgui.h>

#include <algorithm>
#include <string>
#include <vector>

#include "davud/kit/imgui/windows.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/look/icons.h"
#include "davud/ui/cards/cards.h"
#include "davud/ui/settings/controllers_page.h"
#include "davud/ui/settings/pages.h"
#include "davud/ui/settings/routing_page.h"
#include "davud/ui/settings/shortcuts_page.h"
#include "davud/ui/app_core.h"
#include "davud/ui/settings/host.h"
#include "davud/ui/widgets/colours.h"
#include "davud/ui/widgets/forwarding.h"
#include "davud/ui/widgets/region.h"
#include "davud/ui/widgets/text.h"
#include "davud/ui/widgets/window.h"

namespace davud_ui::settings {

namespace {

using widgets::Anchor;
using widgets::Family;
using widgets::packed;
using widgets::white_at;

// Used both for the fixed size of the window and for the rectangle that body() lays out. The body
// does not ask the window for its size, so both have to come from these constants.
constexpr float kWidth = 780.0F;
constexpr float kHeight = 520.0F;

// The flag under this id is set while the window is drawn and cleared when window() closes it. The
// first frame after that is thereby known as an opening.
davud_kit::ui::Id was_open_id() { return davud_kit::ui::derive(0, "settings_was_open"); }

// What the last pass that drew the window announced in it.
struct Drawn {
  // In screen coordinates, as are the rectangles of the controls. report() moves them to the
  // caller's origin.
  Rect window{};
  // A copy of the part of the access list that belongs to this window, so report() can use it
  // outside the drawing pass.
  std::vector<davud_kit::ui::AccessNode> controls;
};
davud_kit::ui::Id drawn_id() { return davud_kit::ui::derive(0, "settings_drawn"); }

// These words go into the report as they are, so whoever reads the report depends on them. A role
// without a case of its own becomes "other".
std::string_view role_word(davud_kit::ui::Role role) {
  using davud_kit::ui::Role;
  switch (role) {
    case Role::Button: return "button";
    case Role::Tab: return "tab";
    case Role::Splitter: return "splitter";
    case Role::Slider: return "slider";
    case Role::Label: return "label";
    case Role::ComboBox: return "combo_box";
    case Role::ListBox: return "list_item";
    case Role::Window: return "window";
    case Role::CheckBox: return "check_box";
    case Role::TextField: return "text_field";
    case Role::RadioButton: return "radio_button";
    case Role::Other: break;
  }
  return "other";
}

// The keys have to match those in kPages. A page listed there without a branch here would appear
// in the list, yet open with an empty body.
void draw_page(AppCore& core, const Host& host, davud_kit::ui::Context& kit, std::string_view key, bool just_opened) {
  if (key == "audio") return audio(core, host, kit, just_opened);
  if (key == "recording") return recording(core, kit);
  if (key == "playback") return playback(core, kit);
  if (key == "editing") return editing(core, kit);
  if (key == "midi") return midi(core, host, kit);
  if (key == "appearance") return appearance(core, host, kit);
  if (key == "quist") return quist(core, host, kit);
  if (key == "about") return about(core, host, kit);
  if (key == "routing") return panels::windows::io_body(core, kit);
  if (key == "shortcuts") return panels::windows::shortcuts_body(core, kit);
  if (key == "controllers") return surface::page::section(core, host.controllers, kit);
}

// The page rows; a click switches the page at once.
void page_list(AppCore& core, davud_kit::ui::Context& kit, const Rect& r, davud_kit::ui::Id window_id) {
  ImDrawList& p = *ImGui::GetWindowDrawList();
  p.AddRectFilled(ImVec2(r.left, r.top), ImVec2(r.left + 196.0F, r.bottom), packed({0, 0, 0, 46}), 12.0F,
                  ImDrawFlags_RoundCornersLeft);
  p.AddLine(ImVec2(r.left + 196.0F, r.top), ImVec2(r.left + 196.0F, r.bottom), packed(white_at(12)), 1.0F);
  widgets::draw_text(p, Family::Bold, 15.0F, r.left + 18.0F, r.top + 26.0F, Anchor::LeftCenter, text_colour(),
                     i18n::tr("Settings"));
  for (std::size_t i = 0; i < kPages.size(); ++i) {
    const Page& page = kPages[i];
    // Rows are 30 points high at a pitch of 32, which leaves a gap of 2. The third row, with i at
    // 2, starts 116 points below the window's top.
    const float top = r.top + 52.0F + 32.0F * static_cast<float>(i);
    const Rect row{r.left + 10.0F, top, r.left + 186.0F, top + 30.0F};
    const davud_kit::ui::Id id = davud_kit::ui::derive(window_id, "settings_tab", std::string(page.key));
    const auto response = widgets::sense(kit, row, id, widgets::Sense::clicks());
    // The click is applied before "selected" is computed, and body() draws this list before the
    // title and the page. All three therefore show the new page in the same frame.
    if (response.clicked) core.state.settings_tab = std::string(page.key);
    const bool selected = core.state.settings_tab == page.key;
    // The announced label is the untranslated one, while the drawn text goes through i18n::tr. A
    // reader of the report thus finds the tab by the same name in any language.
    widgets::announce(kit, id, davud_kit::ui::Role::Tab, page.label, row, {}, selected);
    if (selected) {
      p.AddRectFilled(ImVec2(row.left, row.top), ImVec2(row.right, row.bottom), packed(accent_colour()), 7.0F);
    } else if (response.hovered) {
      p.AddRectFilled(ImVec2(row.left, row.top), ImVec2(row.right, row.bottom), packed(white_at(12)), 7.0F);
    }
    const float mid = row.center_y();
    const Rgba ink = selected ? widgets::white : muted_colour();
    icons::draw(p, icons::Rect{{row.left + 18.0F - 7.5F, mid - 7.5F}, {row.left + 18.0F + 7.5F, mid + 7.5F}},
                page.icon, packed(ink));
    widgets::draw_text(p, Family::Proportional, 12.5F, row.left + 36.0F, mid, Anchor::LeftCenter,
                       selected ? widgets::white : text_colour(), i18n::tr(page.label));
  }
}

// The close button; true when clicked.
bool close_button(davud_kit::ui::Context& kit, const Rect& r) {
  const float cx = r.right - 24.0F;
  const float cy = r.top + 26.0F;
  // The area that reacts is a square of 24 points, larger than the cross, which spans 8. The same
  // centre serves the hover circle, so moving it moves everything.
  const Rect box{cx - 12.0F, cy - 12.0F, cx + 12.0F, cy + 12.0F};
  const davud_kit::ui::Id id = davud_kit::ui::derive(0, "settings_close");
  const auto response = widgets::sense(kit, box, id, widgets::Sense::clicks());
  widgets::announce(kit, id, davud_kit::ui::Role::Button, "Close", box);
  ImDrawList& p = *ImGui::GetWindowDrawList();
  if (response.hovered) p.AddCircleFilled(ImVec2(cx, cy), 11.0F, packed(white_at(20)));
  const ImU32 ink = packed(response.hovered ? text_colour() : muted_colour());
  p.AddLine(ImVec2(cx - 4.0F, cy - 4.0F), ImVec2(cx + 4.0F, cy + 4.0F), ink, 1.4F);
  p.AddLine(ImVec2(cx + 4.0F, cy - 4.0F), ImVec2(cx - 4.0F, cy + 4.0F), ink, 1.4F);
  return response.clicked;
}

// The whole body; true when the close button was clicked.
bool body(AppCore& core, const Host& host, davud_kit::ui::Context& kit, davud_kit::ui::Id window_id, bool just_opened) {
  // Everything is placed from the cursor position at entry and not by ImGui's layout, so the
  // function must run first inside the window.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const Rect r{at.x, at.y, at.x + kWidth, at.y + kHeight};
  page_list(core, kit, r, window_id);
  // Looked up after page_list, which may have just changed the tab. A key without a page gives an
  // empty title.
  const auto shown = page(core.state.settings_tab);
  widgets::draw_text(*ImGui::GetWindowDrawList(), Family::Bold, 15.0F, r.left + 222.0F, r.top + 26.0F,
                     Anchor::LeftCenter, text_colour(), shown ? i18n::tr(shown->label) : std::string_view());
  const bool closed = close_button(kit, r);
  ImGui::SetCursorScreenPos(ImVec2(r.left + 220.0F, r.top + 50.0F));
  // The tab is part of the child's name, so ImGui keeps a separate scroll position for every page
  // and a switch does not carry the old one over.
  const std::string scroll_id = "settings_body:" + core.state.settings_tab;
  // With the constants above the child measures 546 by 456 points. EndChild must follow whatever
  // BeginChild returns, and the pushed item width and style must be popped before it.
  ImGui::BeginChild(scroll_id.c_str(), ImVec2(r.right - 14.0F - (r.left + 220.0F), r.bottom - 14.0F - (r.top + 50.0F)),
                    false, ImGuiWindowFlags_NoBackground);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 6.0F));
  ImGui::PushItemWidth(ImGui::GetContentRegionAvail().x - 12.0F);
  // Room for the scroll bar: the pages see the body's width less 12 points.
  {
    // The block limits the life of this object to the drawing of the page, so it is gone before
    // the item width and style are popped.
    const davud_kit::imgui::RightEdge edge(davud_kit::imgui::current_work_rect().left +
                                           ImGui::GetContentRegionAvail().x - 12.0F);
    draw_page(core, host, kit, core.state.settings_tab, just_opened);
  }
  ImGui::PopItemWidth();
  ImGui::PopStyleVar();
  ImGui::EndChild();
  // The page was placed by hand, so the cursor is set to the bottom edge and an empty item is put
  // there. ImGui measures content by its items, and moving the cursor alone does not extend a
  // window.
  ImGui::SetCursorScreenPos(ImVec2(r.left, r.bottom));
  ImGui::Dummy(ImVec2(0, 0));
  return closed;
}

}  // namespace

void window(AppCore& core, const Host& host, davud_kit::ui::Context& kit) {
  // A request for the old Preferences window shows this window instead.
  if (core.state.show_preferences) {
    // Cleared at once, so that one request opens the window once and does not reopen it after the
    // user closes it.
    core.state.show_preferences = false;
    (void)command(core, nlohmann::ordered_json{{"value", true}});
  }
  if (!core.state.show_settings) return;
  // A stored tab may name no known page. It is corrected before drawing, since the list, the title
  // and the page all depend on it.
  if (!page(core.state.settings_tab)) core.state.settings_tab = "audio";
  // The old value must be read before the new one is written, or the first frame would not be
  // recognised. Only the audio page is told about it.
  const bool was_open = kit.memory().get<bool>(was_open_id()).value_or(false);
  kit.memory().insert(was_open_id(), true);
  const bool just_opened = !was_open;
  const davud_kit::ui::Id id = davud_kit::ui::derive(0, "settings_window");
  widgets::Window frame =
      widgets::window_with_id(kit, "Settings", id).fixed_size({kWidth, kHeight}).resizable(false);
  // The body draws its own title and close button, so the window's bar is left out.
  frame.title_bar = false;
  // The body fills the window to its edges: it draws its own margins.
  widgets::Frame edge = widgets::window_frame();
  edge.inner = {0, 0, 0, 0};
  frame.settings.frame = edge;
  frame.frame = edge;
  bool closed = false;
  // Counts what other parts of the interface have announced so far. If 12 nodes exist now and 40
  // after drawing, the last 28 are the window's.
  const std::size_t announced = kit.access().nodes().size();
  Drawn drawn;
  // The frame is moved from here and must not be used again. The callback fills variables outside
  // it, which are read once show() returns.
  std::move(frame).show(kit, [&] {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    drawn.window = Rect{at.x, at.y, at.x + kWidth, at.y + kHeight};
    closed = body(core, host, kit, id, just_opened);
  });
  const auto& nodes = kit.access().nodes();
  // The min keeps the start within the list should it have become shorter. In that case nothing is
  // copied.
  drawn.controls.assign(nodes.begin() + static_cast<std::ptrdiff_t>(std::min(announced, nodes.size())), nodes.end());
  kit.memory().insert(drawn_id(), std::move(drawn));
  const bool text_focused = ImGui::GetIO().WantTextInput;
  // Escape closes the window unless a text field has the keyboard or a dialog is open, as those
  // have their own use for it. Key repeat is off, so holding it counts once.
  if (ImGui::IsKeyPressed(ImGuiKey_Escape, false) && !text_focused && !host.dialog_open()) closed = true;
  // Both ways of closing end here. Clearing the stored flag makes the next showing count as an
  // opening.
  if (closed) {
    core.state.show_settings = false;
    kit.memory().insert(was_open_id(), false);
  }
}

// Describes the window as JSON, or gives null when it is closed or has not been drawn yet. The
// stored drawing outlives the window, so show_settings has to be tested first, or a closed window
// would still be reported.
nlohmann::ordered_json report(const AppCore& core, davud_kit::ui::Context& kit, std::array<float, 2> origin) {
  using Json = nlohmann::ordered_json;
  if (!core.state.show_settings) return nullptr;
  const auto drawn = kit.memory().get<Drawn>(drawn_id());
  if (!drawn) return nullptr;
  // Gives left, top, right and bottom, not a width and height. With an origin of 100, 50, a corner
  // at 320, 102 is reported as 220, 52.
  const auto rect = [&](const Rect& r) {
    return Json::array({r.left - origin[0], r.top - origin[1], r.right - origin[0], r.bottom - origin[1]});
  };
  Json controls = Json::array();
  for (const auto& node : drawn->controls) {
    controls.push_back(Json{{"checked", node.checked},
                            {"label", node.label},
                            {"rect", rect(node.rect)},
                            {"role", role_word(node.role)},
                            {"selected", node.selected},
                            {"value", node.value}});
  }
  const auto wanted = shortcuts::taking_key(kit);
  // The page and the awaited key are read now, while the controls and the window's rectangle come
  // from the last drawn pass. Right after a change of tab from elsewhere they can differ by a
  // frame.
  return Json{{"controls", std::move(controls)},
              {"key_wanted", wanted ? Json(*wanted) : Json(nullptr)},
              {"page", core.state.settings_tab},
              {"rect", rect(drawn->window)}};
}

}  // namespace davud_ui::settings
