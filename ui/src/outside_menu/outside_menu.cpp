/*
 * Runs a popup menu in an OS window of its own, so that its rows can reach past the main window's
 * edges. One menu is open at a time, kept as an Open in the kit's memory. In each pass an anchor
 * calls offer, directly or through menu or field, which opens and closes the menu on clicks and
 * marks the anchor as still present. show runs after the anchors, draws the rows and leaves a pick
 * under the anchor's id, where that anchor's next offer takes it. report reads the same stored
 * state without changing it.
 */
#include "davud/ui/outside_menu/outside_menu.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "davud/kit/imgui/windows.h"
#include "davud/kit/ui/ids.h"
#include "davud/ui/docking/floating.h"
#include "davud/ui/i18n/translate.h"
#include "davud/ui/look/theme.h"
#include "davud/ui/widgets/text.h"

namespace davud_ui::outside_menu {

namespace {

// Separators have no label and add no width; a list without labels gives 0.
float label_width(const std::vector<Item>& items, widgets::Family family, float size) {
  float widest = 0.0F;
  for (const auto& item : items) {
    if (item.label) widest = std::max(widest, widgets::text_size(family, size, *item.label).first);
  }
  return widest;
}

// fraction must lie between 0 and 1, since a larger one could push a channel past 255 and into its
// neighbour's bits. Opaque white at 0.6 becomes 153 in all four channels.
ImU32 with_alpha(ImU32 colour, float fraction) {
  const auto alpha = static_cast<float>((colour >> IM_COL32_A_SHIFT) & 0xFF) * fraction;
  // Premultiplied: every channel scales with the alpha.
  const auto scale = [&](int shift) {
    return static_cast<ImU32>(std::lround(static_cast<float>((colour >> shift) & 0xFF) * fraction)) << shift;
  };
  return scale(IM_COL32_R_SHIFT) | scale(IM_COL32_G_SHIFT) | scale(IM_COL32_B_SHIFT) |
         (static_cast<ImU32>(std::lround(alpha)) << IM_COL32_A_SHIFT);
}

// The rectangle of the OS window that holds the current ImGui window.
std::optional<Rect> current_window_rect() {
  const ImGuiViewport* viewport = davud_kit::imgui::current_window_viewport();
  if (!viewport) return std::nullopt;
  return Rect{viewport->Pos.x, viewport->Pos.y, viewport->Pos.x + viewport->Size.x, viewport->Pos.y + viewport->Size.y};
}

std::optional<Rect> main_window_rect() {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  if (!viewport) return std::nullopt;
  return Rect{viewport->Pos.x, viewport->Pos.y, viewport->Pos.x + viewport->Size.x, viewport->Pos.y + viewport->Size.y};
}

davud_kit::ui::Color colour_of(theme::Colour c) {
  return {theme::red(c), theme::green(c), theme::blue(c), theme::alpha(c)};
}

// True just in the frame a button goes down, so a button that is held does not count as a new
// press.
bool pointer_pressed() {
  for (int button = 0; button < ImGuiMouseButton_COUNT; ++button) {
    if (ImGui::IsMouseClicked(button)) return true;
  }
  return false;
}

}  // namespace

// These ids derive from 0 and not from a widget, so offer, show, close and report reach the same
// entries wherever they are called from.
davud_kit::ui::Id open_id() { return davud_kit::ui::derive(0, "davud.outside_menu.open"); }
davud_kit::ui::Id pick_id() { return davud_kit::ui::derive(0, "davud.outside_menu.pick"); }
davud_kit::ui::Id seen_id() { return davud_kit::ui::derive(0, "davud.outside_menu.seen"); }
davud_kit::ui::Id repaint_id() { return davud_kit::ui::derive(0, "davud.outside_menu.repaint"); }
davud_kit::ui::Id drawn_id() { return davud_kit::ui::derive(0, "davud.outside_menu.drawn"); }

float rows_height(const std::vector<Item>& items) {
  float height = 0.0F;
  for (const auto& item : items) height += item.label ? kRowHeight : kSeparatorHeight;
  return height;
}

Point below_corner(const Rect& anchor) { return {anchor.left, anchor.bottom + 2.0F}; }

// Example with rows 24 high: the anchor's centre is at 300 and the third row is checked, so above
// is 48 and the corner lands at 300 - 12 - 48 - 4 = 236. With no checked row, above stays 0 and
// the first row sits level with the anchor.
Point beside_corner(const Rect& anchor, const std::vector<Item>& items) {
  // The checked row comes out level with the anchor.
  float above = 0.0F;
  // A separator is skipped even if it is marked checked, and the first of several checked rows
  // counts.
  const auto checked = std::ranges::find_if(items, [](const Item& item) { return item.label && item.checked; });
  if (checked != items.end()) above = rows_height(std::vector<Item>(items.begin(), checked));
  return {anchor.right - 4.0F, anchor.center_y() - 12.0F - above - 4.0F};
}

// Rows beyond kMaxRowsHeight do not make the popup taller; show tests the same limit to decide
// whether they scroll.
Point popup_size(const Open& open) {
  return {std::max(open.min_width, 96.0F), std::min(rows_height(open.items), kMaxRowsHeight) + 2.0F * kInset};
}

// Moves the corner vertically to fit the joint height of the anchor's window and the main window;
// the horizontal position is left as it is. If either rectangle is unknown, the wanted corner is
// returned unchanged.
Point placed_corner(const Open& open, float height, const std::optional<Rect>& main_window) {
  Point corner = open.corner;
  if (!open.window || !main_window) return corner;
  const float top = std::min(open.window->top, main_window->top);
  const float bottom = std::max(open.window->bottom, main_window->bottom);
  // A menu below the anchor flips above it when it would cross the bottom, with the same gap of 2.
  // With bottom 1000, an anchor from 960 to 980 and height 200, the corner 982 would end at 1182,
  // so it becomes 960 - 2 - 200 = 758.
  if (open.placement == Placement::Below) {
    if (corner[1] + height > bottom) corner[1] = std::max(open.anchor_top - 2.0F - height, top);
  } else {
    // A menu beside the anchor slides up just as far as needed. The top limit is applied last, so
    // a popup taller than the space keeps its first rows in view.
    corner[1] = std::max(std::min(corner[1], bottom - height), top);
  }
  return corner;
}

bool closes_before_drawing(const Open& open, const FrameInput& input) {
  // The anchor must have offered the menu in the previous pass.
  if (!input.seen || *input.seen + 1 < input.pass) return true;
  if (input.escape) return true;
  // A press on the anchor itself is the anchor's to judge: its click closes
  // the menu there, where this press would close it and the click open it again.
  return input.pressed_in_main && !open.anchor_rect.contains(input.pointer[0], input.pointer[1]);
}

// The seen mark stays behind; offer overwrites it when it opens the next menu. Dropping the drawn
// rows keeps report from pairing them with a later menu.
void close(Kit& kit) {
  kit.memory().remove<Open>(open_id());
  kit.memory().remove<Drawn>(drawn_id());
  floating::forget(kit, kWindowKey);
}

namespace {

// The frame after this one must be drawn even without input, so that the
// anchor and the popup see the change.
void want_repaint(Kit& kit) { kit.memory().insert(repaint_id(), true); }

}  // namespace

// Refuses separators, disabled rows and an index past the end, as the anchor's rows may have
// changed since the menu was drawn.
bool picked_row(const std::vector<Item>& items, std::size_t index) {
  return index < items.size() && items[index].label && items[index].enabled;
}

Picked offer(Kit& kit, const davud_kit::ui::Response& anchor, std::vector<Item> items, float min_width, bool below) {
  auto& memory = kit.memory();
  // take removes the pick, so the anchor hears of it once. The answer has to be worked out before
  // items is moved into the new menu below.
  const auto pick = memory.take<Pick>(anchor.id);
  // The pick is judged against the rows the anchor offers now: the menu it
  // came from has closed by the time the anchor takes it.
  const Picked answer = pick ? Picked{picked_row(items, pick->index), pick->index} : Picked{};
  const auto open = memory.get<Open>(open_id());
  const bool mine = open && open->anchor == anchor.id;
  // Keeps the menu alive: without a fresh mark, closes_before_drawing ends it.
  if (mine) memory.insert(seen_id(), kit.pass());
  if (anchor.clicked) {
    if (mine) {
      close(kit);
    } else {
      Open next;
      next.corner = below ? below_corner(anchor.rect) : beside_corner(anchor.rect, items);
      // The open menu keeps the rows and the anchor's rectangle as they were at the click; later
      // changes to either do not reach the popup.
      next.items = std::move(items);
      next.anchor = anchor.id;
      next.anchor_rect = anchor.rect;
      next.anchor_top = anchor.rect.top;
      // Read here because the anchor's window is the current one during this call; in show it no
      // longer need be.
      next.window = current_window_rect();
      next.min_width = min_width;
      next.placement = below ? Placement::Below : Placement::Beside;
      // Opening this one replaces any other open menu.
      floating::forget(kit, kWindowKey);
      memory.insert(open_id(), std::move(next));
      // Needed at once: show in this same pass would find no mark, or an old one, and close the
      // new menu before drawing it.
      memory.insert(seen_id(), kit.pass());
    }
    want_repaint(kit);
  } else if (mine && !anchor.hovered && ImGui::GetCurrentContext() &&
             ImGui::IsWindowHovered(ImGuiHoveredFlags_RootAndChildWindows) && pointer_pressed()) {
    // A press elsewhere in the anchor's window.
    close(kit);
    want_repaint(kit);
  }
  return answer;
}

Picked menu(Kit& kit, const davud_kit::ui::Response& anchor, std::vector<Item> items, float min_width) {
  // Family and size must match what show draws for a menu below its anchor, or the labels may not
  // fit. A widest label of 100 asks for 130. Measured before items is moved away.
  const float widest = items.empty() ? 0.0F : label_width(items, widgets::Family::Proportional, 12.5F);
  return offer(kit, anchor, std::move(items), std::max(min_width, widest + 30.0F), true);
}

Picked field_as_written(Kit& kit, const davud_kit::ui::Response& anchor, const std::vector<std::string>& labels,
                        std::optional<std::size_t> selected) {
  std::vector<Item> items;
  items.reserve(labels.size());
  for (std::size_t index = 0; index < labels.size(); ++index) {
    // An empty selected equals no index, so no row is checked then.
    items.push_back(Item{labels[index], true, selected == index});
  }
  // Bold at 11.5 is what show uses for rows beside the anchor. The popup is at least 8 wider than
  // the anchor.
  const float widest = items.empty() ? 0.0F : label_width(items, widgets::Family::Bold, 11.5F);
  return offer(kit, anchor, std::move(items), std::max(anchor.rect.width() + 8.0F, widest + 28.0F), false);
}

Picked field(Kit& kit, const davud_kit::ui::Response& anchor, const std::vector<std::string>& labels,
             std::optional<std::size_t> selected) {
  std::vector<std::string> shown;
  shown.reserve(labels.size());
  // Translating keeps the order, so a picked index is valid for the caller's untranslated labels
  // too.
  for (const auto& label : labels) shown.emplace_back(i18n::tr(label));
  return field_as_written(kit, anchor, shown, selected);
}

// Returns true when another frame is wanted. Closing asks for one, so that the anchor can take a
// pick and the popup is seen to go.
bool show(Kit& kit) {
  auto& memory = kit.memory();
  // The anchors drawn before this call may have asked for the next frame.
  bool repaint = memory.take<bool>(repaint_id()).value_or(false);
  auto open = memory.get<Open>(open_id());
  if (!open) return repaint;
  const auto closed = [&] {
    close(kit);
    return true;
  };
  if (open->items.empty()) return closed();
  const ImGuiIO& io = ImGui::GetIO();
  FrameInput input;
  input.seen = memory.get<std::uint64_t>(seen_id());
  input.pass = kit.pass();
  input.escape = ImGui::IsKeyPressed(ImGuiKey_Escape, false);
  // The popup lies in a viewport of its own, so presses on its rows do not count here.
  input.pressed_in_main = pointer_pressed() && ImGui::GetMainViewport() &&
                          ImGui::GetMainViewport()->ID == io.MouseHoveredViewport;
  input.pointer = Point{io.MousePos.x, io.MousePos.y};
  // Without OS windows of its own the popup would be cut at the main window's edges.
  if (closes_before_drawing(*open, input) || !floating::native()) return closed();
  const Point size = popup_size(*open);
  const auto main_rect = main_window_rect();
  const Point corner = placed_corner(*open, size[1], main_rect);
  const Point main_corner = main_rect ? Point{main_rect->left, main_rect->top} : Point{0, 0};

  floating::NativeWindowSpec popup;
  popup.key = std::string(kWindowKey);
  popup.title = "outside-menu";
  popup.default_size = size;
  // The corner is in screen coordinates and the offset counts from the main window's top left: 758
  // with the main window at 100 gives 658.
  popup.offset = {corner[0] - main_corner[0], corner[1] - main_corner[1]};
  popup.fit = true;
  popup.on_top = true;
  constexpr auto inset = static_cast<std::int8_t>(kInset);
  popup.frame.inner = {inset, inset, inset, inset};
  const auto tokens = theme::Tokens::current();
  popup.frame.fill = colour_of(tokens[theme::Token::window]);
  popup.frame.stroke = colour_of(tokens[theme::Token::border]);
  popup.frame.stroke_width = 1.0F;
  // The drawing callback just notes the pick and the focus; closing waits until the window is
  // finished.
  std::optional<std::size_t> picked;
  bool focused = false;
  std::vector<Rect> drawn;
  const bool closed_by_os = floating::show_native(kit, popup, [&] {
    focused = ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows);
    const bool beside = open->placement == Placement::Beside;
    const float row_width = size[0] - 2.0F * kInset;
    const ImU32 text = tokens[theme::Token::text];
    const ImU32 highlight = tokens[theme::Token::accent];
    // The checked row stands out in the highlight colour while the keyboard
    // walks the rows; under the pointer a plain row lights up more softly.
    const bool emphasis = ImGui::GetIO().NavVisible;
    const bool scrolls = rows_height(open->items) > kMaxRowsHeight;
    // Rows touch: 24 apart, as the placement beside the anchor counts them.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0F, 0.0F));
    if (scrolls) ImGui::BeginChild("rows", ImVec2(row_width, kMaxRowsHeight));
    // Fetched after BeginChild, because a child window has its own draw list and clipping.
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    for (std::size_t index = 0; index < open->items.size(); ++index) {
      const Item& item = open->items[index];
      const ImVec2 at = ImGui::GetCursorScreenPos();
      if (!item.label) {
        ImGui::Dummy(ImVec2(row_width, kSeparatorHeight));
        const float y = at.y + kSeparatorHeight * 0.5F;
        painter.AddLine(ImVec2(at.x, y), ImVec2(at.x + row_width, y), with_alpha(tokens[theme::Token::divider], 0.8F));
        // Separators are recorded as well, so that drawn has the same indices as the items, which
        // report relies on.
        drawn.push_back(Rect{at.x, at.y, at.x + row_width, at.y + kSeparatorHeight});
        continue;
      }
      // The index keeps rows with equal labels apart.
      ImGui::PushID(static_cast<int>(index));
      ImGui::BeginDisabled(!item.enabled);
      const bool clicked = ImGui::InvisibleButton(item.label->c_str(), ImVec2(row_width, kRowHeight));
      ImGui::EndDisabled();
      const bool hovered = item.enabled && ImGui::IsItemHovered();
      ImGui::PopID();
      const ImVec2 end(at.x + row_width, at.y + kRowHeight);
      if (hovered) {
        painter.AddRectFilled(at, end, item.checked && emphasis ? highlight : with_alpha(highlight, 0.55F));
      } else if (item.checked) {
        // The colours are premultiplied, so 14 in all four channels is white at about 5 percent.
        painter.AddRectFilled(at, end, emphasis ? highlight : IM_COL32(14, 14, 14, 14));
      }
      const auto family = beside ? widgets::Family::Bold : widgets::Family::Proportional;
      widgets::draw_text(painter, family, beside ? 11.5F : 12.5F, at.x + 8.0F, at.y + kRowHeight * 0.5F,
                         widgets::Anchor::LeftCenter, colour_of(item.enabled ? text : with_alpha(text, 0.6F)), *item.label);
      kit.access().announce(davud_kit::ui::AccessNode{.id = ImGui::GetItemID(),
                                                      .role = davud_kit::ui::Role::Label,
                                                      .label = *item.label,
                                                      .enabled = item.enabled,
                                                      .selected = item.checked,
                                                      .rect = {at.x, at.y, end.x, end.y},
                                                      .checked = item.checked});
      drawn.push_back(Rect{at.x, at.y, end.x, end.y});
      if (clicked && item.enabled) picked = index;
    }
    if (scrolls) ImGui::EndChild();
    ImGui::PopStyleVar();
  });
  // Stored under the anchor's id, not the menu's, since the menu is closed just below.
  if (picked) memory.insert(open->anchor, Pick{*picked});
  // A press on the anchor takes the focus from the popup; the anchor's click
  // then closes the menu, which this loss must not do first.
  const ImGuiIO& now = ImGui::GetIO();
  const bool on_anchor = ImGui::IsAnyMouseDown() && open->anchor_rect.contains(now.MousePos.x, now.MousePos.y);
  // Losing focus counts once the popup has had it; a new window that is not focused yet would
  // otherwise close at once.
  const bool lost_focus = open->had_focus && !focused && !on_anchor;
  if (picked || closed_by_os || lost_focus) return closed();
  memory.insert(drawn_id(), Drawn{std::move(drawn)});
  if (focused && !open->had_focus) {
    open->had_focus = true;
    // open is a copy, so had_focus must be written back or a later loss of focus would go
    // unnoticed.
    memory.insert(open_id(), *open);
  }
  return repaint;
}

namespace {

nlohmann::ordered_json rect_from(const Rect& rect, const Point& origin) {
  return nlohmann::ordered_json::array(
      {rect.left - origin[0], rect.top - origin[1], rect.right - origin[0], rect.bottom - origin[1]});
}

}  // namespace

// Gives null when no menu is open. Rectangles come from the last pass that show drew and are
// relative to origin; a row with no drawn rectangle yet gets null, and so does a separator's
// label.
nlohmann::ordered_json report(Kit& kit, const Point& origin) {
  const auto open = kit.memory().get<Open>(open_id());
  if (!open) return nullptr;
  const auto drawn = kit.memory().get<Drawn>(drawn_id()).value_or(Drawn{});
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  for (std::size_t index = 0; index < open->items.size(); ++index) {
    const Item& item = open->items[index];
    rows.push_back({{"label", item.label ? nlohmann::ordered_json(*item.label) : nlohmann::ordered_json(nullptr)},
                    {"enabled", item.enabled},
                    {"checked", item.checked},
                    {"rect", index < drawn.rows.size() ? rect_from(drawn.rows[index], origin)
                                                       : nlohmann::ordered_json(nullptr)}});
  }
  return {{"anchor", rect_from(open->anchor_rect, origin)},
          {"placement", open->placement == Placement::Below ? "below" : "beside"},
          {"rows", std::move(rows)}};
}

}  // namespace davud_ui::outside_menu
