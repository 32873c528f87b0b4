#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "davud/kit/combo/combo_box.h"
#include "davud/kit/docking/show.h"
#include "imgui_harness.h"

// ImGui knows a widget by 32 bits; the kit by 64. Ids that agree in the 32
// bits ImGui would be given must still be two widgets to the kit and to
// ImGui: one pressed, focused, opened or recorded, never the other as well.

namespace kit_ids_test {

namespace ui = davud_kit::ui;
namespace dm = davud_kit::docking::model;
namespace ds = davud_kit::docking::surface;
namespace combo = davud_kit::combo;

// Two different values v whose ids `id_of(v)` have the same low 32 bits,
// found among the first million values (where 32-bit ids meet by chance).
std::optional<std::pair<std::uint32_t, std::uint32_t>> meeting_low_halves(
    const std::function<ui::Id(std::uint32_t)>& id_of) {
  std::unordered_map<std::uint32_t, std::uint32_t> seen;
  for (std::uint32_t v = 0; v < (1U << 20); ++v) {
    const auto low = static_cast<std::uint32_t>(id_of(v));
    if (const auto [it, fresh] = seen.emplace(low, v); !fresh) return std::pair{it->second, v};
  }
  return std::nullopt;
}

TEST(KitIds, ImGuiIsGivenOneIdPerKitIdAndReadsBackTheKitId) {
  kit_test::Headless h;
  const ui::Id a = 0x00000001'0000ABCDULL;
  const ui::Id b = 0x00000002'0000ABCDULL;
  const ui::Id imgui_made = 0x0000ABCDULL;
  const std::uint32_t ia = h.kit().imgui_id(a);
  const std::uint32_t ib = h.kit().imgui_id(b);
  EXPECT_NE(ia, ib);
  EXPECT_EQ(h.kit().imgui_id(a), ia);  // kept from pass to pass
  EXPECT_EQ(h.kit().kit_id(ia), a);
  EXPECT_EQ(h.kit().kit_id(ib), b);
  EXPECT_EQ(h.kit().imgui_id(imgui_made), 0xABCDU);
  EXPECT_EQ(h.kit().imgui_id(0), 0U);
  EXPECT_EQ(h.kit().kit_id(0), 0U);
}

// Ids made from positions come and go; the 32-bit ids they were given are
// let go once they have not been handed to ImGui for a while, while an id in
// use keeps its own.
TEST(KitIds, IdsNotHandedToImGuiForAWhileAreLetGo) {
  kit_test::Headless h;
  const ui::Id kept = ui::derive(0, "kept");
  std::uint32_t given = 0;
  h.frame([&] {
    for (std::uint32_t i = 0; i < 1000; ++i) h.kit().imgui_id(ui::derive(0, "spot", i));
    given = h.kit().imgui_id(kept);
  });
  EXPECT_EQ(h.kit().imgui_ids().size(), 1001U);
  while (h.kit().pass() <= 2 * ui::ImGuiIds::keep + 2) {
    h.frame([&] { EXPECT_EQ(h.kit().imgui_id(kept), given); });
  }
  EXPECT_EQ(h.kit().imgui_ids().size(), 1U);
  EXPECT_EQ(h.kit().kit_id(given), kept);
}

// Two widgets side by side whose ids share their low 32 bits: a press and
// a click on the right one reach it alone, and the focus it takes and the
// drag it holds read back as its own id.
TEST(KitIds, WidgetsWhoseLowHalvesMeetArePressedFocusedAndDraggedApart) {
  kit_test::Headless h;
  const ui::Id left = 0x00000001'00C0FFEEULL;
  const ui::Id right = 0x00000002'00C0FFEEULL;
  ui::Response l, r;
  ui::Id dragged = 0;
  const auto frame = [&] {
    l = ui::interact(h.kit(), {0, 0, 100, 40}, left, ui::Sense::clicks_and_drags());
    r = ui::interact(h.kit(), {120, 0, 220, 40}, right, ui::Sense::clicks_and_drags());
    dragged = ui::dragged_id(h.kit());
  };
  h.move(170, 20);
  h.frame(frame);
  h.press(frame);
  h.frame(frame);
  EXPECT_TRUE(r.held);
  EXPECT_FALSE(l.held);
  EXPECT_FALSE(l.hovered);
  EXPECT_EQ(dragged, right);
  h.release(frame);
  EXPECT_TRUE(r.clicked);
  EXPECT_FALSE(l.clicked);
  h.frame(frame);
  EXPECT_TRUE(r.has_focus);
  EXPECT_FALSE(l.has_focus);
  EXPECT_EQ(ui::focused_id(h.kit()), right);
}

// A docking content over named panels, so that two panels whose tab ids
// meet in their low halves can be found.
class NamedPanels : public ds::DockContent<std::string> {
public:
  void body(ui::Region& /*region*/, const std::string& /*panel*/) override {}
  std::string logical_label(const std::string& panel) override { return panel; }
};

std::string panel_name(std::uint32_t n) { return "P" + std::to_string(n); }

// Two tabs of one group whose ids agree in their low 32 bits are two
// interactive elements: both are owned and recorded with their own
// rectangles, a click on the second activates it, and the recorded tab focus
// names it.
TEST(KitIds, TabsWhoseIdsMeetInTheirLowHalvesAreRecordedClickedAndFocusedApart) {
  kit_test::Headless h;
  ds::DockArea<std::string> area;
  area.id = ui::derive(0, "davud-docking");
  const auto pair = meeting_low_halves([&](std::uint32_t n) { return ui::derive(area.id, "tab", panel_name(n)); });
  ASSERT_TRUE(pair.has_value());
  const std::string first = panel_name(pair->first);
  const std::string second = panel_name(pair->second);
  const ui::Id first_tab = ui::derive(area.id, "tab", first);
  const ui::Id second_tab = ui::derive(area.id, "tab", second);

  NamedPanels content;
  const ds::DockStyle style = ds::DockStyle::from_visuals({});
  dm::Layout<std::string> layout;
  layout.root = dm::Node<std::string>(dm::Tabs<std::string>{std::vector<std::string>{first, second}, 0});
  std::vector<dm::Action<std::string>> actions;
  const auto run = [&] {
    auto out = ds::show_content(area, h.kit(), layout, style, content);
    ASSERT_FALSE(out.error.has_value());
    actions.insert(actions.end(), out.actions.begin(), out.actions.end());
  };
  h.frame(run);
  const auto hits = h.kit().memory().get<ds::hits::HitRects<std::string>>(ds::hits::key(area.id));
  ASSERT_TRUE(hits.has_value());
  const auto rect_of = [&](ui::Id id) -> std::optional<ui::Rect> {
    const auto it = std::find_if(hits->rects.begin(), hits->rects.end(), [&](const auto& e) { return e.first == id; });
    if (it == hits->rects.end()) return std::nullopt;
    return it->second;
  };
  const auto first_rect = rect_of(first_tab);
  const auto second_rect = rect_of(second_tab);
  ASSERT_TRUE(first_rect.has_value());
  ASSERT_TRUE(second_rect.has_value());
  EXPECT_LE(first_rect->right, second_rect->left);
  ASSERT_NE(first_tab, second_tab);

  h.click(second_rect->center_x(), second_rect->center_y(), run);
  h.frame(run);
  std::vector<std::string> activated;
  for (const auto& a : actions) {
    if (const auto* v = a.as<dm::Action<std::string>::Activate>()) activated.push_back(v->panel);
  }
  EXPECT_EQ(activated, std::vector<std::string>{second});
  const auto focus = h.kit().memory().get<ds::TabFocus<std::string>>(ds::tab_focus_key(area.id));
  ASSERT_TRUE(focus.has_value());
  EXPECT_EQ(focus->panel, second);
}

// A combo box's id salt, made from a key text as callers make theirs.
ui::Id salt(std::uint32_t n) { return ui::derive(0, "device-" + std::to_string(n)); }

// Two combo boxes in one window whose button ids agree in their low 32 bits:
// a click opens the second one's list alone, and only the second carries
// the open class.
TEST(KitIds, CombosWhoseButtonIdsMeetInTheirLowHalvesOpenApart) {
  kit_test::Headless h;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> salts;
  h.frame([&] {
    const ImGuiID parent = ImGui::GetCurrentWindow()->IDStack.back();
    salts = meeting_low_halves([&](std::uint32_t n) { return ui::mix(parent, salt(n)); });
  });
  ASSERT_TRUE(salts.has_value());
  ui::Response upper, lower;
  const auto run = [&] {
    upper = combo::ComboBox::with(salt(salts->first)).value_text("upper").show_button(h.kit());
    lower = combo::ComboBox::with(salt(salts->second))
                .value_text("lower")
                .show<bool>(h.kit(), [](combo::Menu& menu) { return menu.show_ui([] { ImGui::TextUnformatted("row"); }).has_value(); })
                .first;
  };
  h.frame(run);
  ASSERT_NE(upper.id, lower.id);
  EXPECT_EQ(static_cast<std::uint32_t>(upper.id), static_cast<std::uint32_t>(lower.id));
  EXPECT_LE(upper.rect.bottom, lower.rect.top);
  h.click(lower.rect.center_x(), lower.rect.center_y(), run);
  h.frame(run);
  EXPECT_TRUE(combo::popup_open(h.kit(), combo::popup_id(lower.id)));
  EXPECT_FALSE(combo::popup_open(h.kit(), combo::popup_id(upper.id)));
  EXPECT_TRUE(combo::classes_of(h.kit(), lower.id).contains(combo::combo_box_open_class));
  EXPECT_FALSE(combo::classes_of(h.kit(), upper.id).contains(combo::combo_box_open_class));
}

}  // namespace kit_ids_test
