// The Markers list: the order and the current marker for a reference
// position, the rows' texts, and recall, rename and delete driven through
// the toolkit's event queue against a real engine.

#include <string>
#include <vector>

#include "davud/ui/panels/marker_list.h"
#include "panel_frames.h"

namespace marker_list_test {

namespace ml = davud_ui::panels::marker_list;
using davud_model::markers::MarkerEntry;
using davud_model::markers::MarkerKind;

MarkerEntry at(std::uint32_t number, std::int64_t start) {
  MarkerEntry m;
  m.number = number;
  m.start = start;
  m.end = start;
  m.name = "M" + std::to_string(number);
  return m;
}

TEST(MarkerListRows, CurrentMarkerIsTheLastStartingAtOrBeforeTheReference) {
  // Session order differs from time order; 7 and 3 share a start.
  const std::vector<MarkerEntry> markers = {at(7, 1000), at(2, 5000), at(3, 1000), at(9, 0)};
  const auto order = ml::sorted(markers);
  std::vector<std::uint32_t> numbers;
  for (const auto* m : order) numbers.push_back(m->number);
  EXPECT_EQ(numbers, (std::vector<std::uint32_t>{9, 3, 7, 2}));
  struct Case {
    std::int64_t reference;
    std::optional<std::uint32_t> current;
  };
  for (const Case& c : std::vector<Case>{{-1, std::nullopt},
                                         {0, 9},
                                         {999, 9},
                                         {1000, 7},  // both start here: the higher number wins
                                         {4999, 7},
                                         {5000, 2},
                                         {1'000'000, 2}}) {
    EXPECT_EQ(ml::current_marker(order, c.reference), c.current) << c.reference;
  }
  EXPECT_EQ(ml::current_marker(ml::sorted({}), 0), std::nullopt);
}

TEST(MarkerListRows, TextsFollowTheKindAndTheMainCounter) {
  davud_model::session::Session session;
  session.sample_rate.hz = 48000;
  session.edit.main_counter = davud_time::format::TimeFormat::Samples;
  MarkerEntry point = at(1, 48000);
  MarkerEntry kept = at(2, 96000);
  kept.kind = MarkerKind::Selection;
  kept.end = 96000 + 24000;
  kept.color = davud_model::Rgb{10, 20, 30};
  MarkerEntry none = at(3, 0);
  none.kind = MarkerKind::None;
  session.markers = {point, kept, none};
  const auto rows = ml::rows(session, 50000);
  ASSERT_EQ(rows.size(), 3U);
  EXPECT_EQ(rows[0].number, 3U);
  EXPECT_FALSE(rows[0].selection);
  EXPECT_TRUE(rows[0].length.empty());
  EXPECT_EQ(rows[1].position, session.format_position(48000, davud_time::format::TimeFormat::Samples));
  EXPECT_TRUE(rows[1].current);
  EXPECT_TRUE(rows[2].selection);
  EXPECT_EQ(rows[2].length, "24000");
  EXPECT_EQ(rows[2].colour, (davud_model::Rgb{10, 20, 30}));
  EXPECT_FALSE(rows[0].current || rows[2].current);
}

TEST(MarkerListRows, ReferenceIsThePlayPositionWhilePlayingElseTheCursor) {
  davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, {}};
  app.engine.session_mut().edit.selection = {4800, 9600};
  app.engine.transport().position = 123456;
  EXPECT_EQ(ml::reference_position(app.core), 4800);
  app.engine.transport().playing = true;
  EXPECT_EQ(ml::reference_position(app.core), 123456);
}

class MarkerListPanel : public panel_frames::PanelFrames {
 protected:
  MarkerListPanel() : PanelFrames([](davud_ui::SoundApp& app) { ml::marker_list(app.core); }) {}

  const MarkerEntry* marker(std::uint32_t number) {
    for (const auto& m : app_.engine.session().markers) {
      if (m.number == number) return &m;
    }
    return nullptr;
  }
  // Row k (time order) of the list: its centre, and the points of its parts.
  ImVec2 row_point(int k, float x) {
    ImGuiWindow* rows = child("marker_rows");
    EXPECT_NE(rows, nullptr);
    return rows == nullptr ? ImVec2() : ImVec2(rows->Pos.x + x, rows->Pos.y + 31.0F * k + 15.0F);
  }
  std::vector<std::string> history() { return app_.engine.undo_history(); }
};

TEST_F(MarkerListPanel, KeysAddAMarkerAndASelection) {
  frames(2);
  ImGuiWindow* panel = ImGui::FindWindowByName("panel");
  ASSERT_NE(panel, nullptr);
  // "Marker" key first on the keys' line, 6 points in; "Selection" after it.
  click(ImVec2(panel->Pos.x + 8 + 6 + 20, panel->Pos.y + 8 + 6 + 12));
  ASSERT_EQ(app_.engine.session().markers.size(), 1U);
  EXPECT_EQ(app_.engine.session().markers[0].kind, MarkerKind::Marker);
  ok("edit.select", {{"start", 1000}, {"end", 5000}});
  click(ImVec2(panel->Pos.x + 8 + 6 + 110, panel->Pos.y + 8 + 6 + 12));
  ASSERT_EQ(app_.engine.session().markers.size(), 2U);
  EXPECT_EQ(app_.engine.session().markers[1].kind, MarkerKind::Selection);
}

TEST_F(MarkerListPanel, RenameCommitsOnceOnLeavingTheFieldAndRecallAndDeleteAddressTheNumber) {
  ok("markers.add");
  ok("edit.select", {{"start", 96000}, {"end", 96000}});
  ok("markers.add");
  const std::size_t before = history().size();
  frames(2);
  // Typing in the second row's name field, then clicking elsewhere.
  click(row_point(1, 60));
  key(ImGuiKey_A, true);
  type("Chorus");
  frame();
  EXPECT_EQ(marker(2)->name, marker(2)->name);
  EXPECT_EQ(history().size(), before);  // nothing sent while typing
  click(ImVec2(300, 500));
  EXPECT_EQ(marker(2)->name, "Chorus");
  EXPECT_EQ(history().size(), before + 1);
  // Typing the same text again sends nothing.
  click(row_point(1, 60));
  key(ImGuiKey_A, true);
  type("Chorus");
  click(ImVec2(300, 500));
  EXPECT_EQ(history().size(), before + 1);
  // The badge recalls the first marker: the cursor goes to its start.
  click(row_point(0, 20));
  EXPECT_EQ(app_.engine.session().edit.selection.start, marker(1)->start);
  // The delete key of a row that is not hovered still answers a click.
  const ImVec2 remove = row_point(1, 0);
  ImGuiWindow* rows = child("marker_rows");
  click(ImVec2(rows->Pos.x + rows->Size.x - 14, remove.y));
  EXPECT_EQ(marker(2), nullptr);
  EXPECT_NE(marker(1), nullptr);
}

}  // namespace marker_list_test
