// The Tracks and Groups panel: folder depth, the reorder gap under the
// pointer and the move it makes, and the gestures (dot, click, drag, group
// toggle, gutter) through the toolkit's event queue against a real engine.

#include <string>
#include <vector>

#include "davud/ui/panels/panel_helpers.h"
#include "davud/ui/panels/tracks.h"
#include "panel_frames.h"

namespace tracks_test {

namespace tr = davud_ui::panels::tracks;
namespace pn = davud_ui::panels;
using davud_model::TrackId;

TEST(TracksReorder, SlotIsTheGapNearestThePointerAndTargetSkipsNoMoves) {
  // Row 2 of 5 with its middle at y = 100, rows 20 points apart.
  struct Case {
    float y;
    std::size_t slot;
    std::optional<std::size_t> target;
  };
  const std::vector<Case> cases = {
      {100.0F, 3, std::nullopt},  // its own lower gap: stays
      {99.0F, 2, std::nullopt},   // its own upper gap: stays
      {81.0F, 2, std::nullopt},
      {79.0F, 1, 1},
      {-500.0F, 0, 0},           // above the first track
      {121.0F, 4, 3},
      {1000.0F, 5, 4},           // below the last: the last index
  };
  for (const Case& c : cases) {
    const std::size_t slot = tr::reorder_slot(2, 5, c.y, 100.0F, 20.0F);
    EXPECT_EQ(slot, c.slot) << c.y;
    EXPECT_EQ(tr::reorder_target(2, slot), c.target) << c.y;
  }
  // The first track dragged below the last goes to count - 1.
  EXPECT_EQ(tr::reorder_target(0, tr::reorder_slot(0, 4, 10'000.0F, 8.5F, 21.0F)), std::optional<std::size_t>(3));
}

TEST(TracksRows, DepthFollowsFoldersStopsAtMissingOnesAndCycles) {
  davud_model::session::Session s;
  auto add = [&](std::uint64_t id, std::optional<std::uint64_t> folder) {
    auto t = davud_model::track::Track::create(TrackId{id}, "T" + std::to_string(id),
                                               davud_model::track::TrackKind::Folder, {}, {});
    if (folder) t.folder = TrackId{*folder};
    s.tracks.push_back(t);
  };
  add(1, std::nullopt);
  add(2, 1);
  add(3, 2);
  add(4, 3);
  add(5, 77);  // its folder is gone
  add(6, 7);   // 6 and 7 hold each other
  add(7, 6);
  struct Case {
    std::uint64_t id;
    std::size_t depth;
  };
  for (const Case& c : std::vector<Case>{{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 0}, {6, 1}, {7, 1}}) {
    EXPECT_EQ(tr::folder_depth(s, TrackId{c.id}), c.depth) << c.id;
  }
  EXPECT_FLOAT_EQ(tr::name_inset(3) - tr::name_inset(0), 30.0F);
  EXPECT_FLOAT_EQ(tr::name_inset(12), tr::name_inset(8));
}

TEST(GutterScroll, ThumbAndTargetsStayWithinTheContent) {
  pn::ScrollOutput area;
  area.visible = {0, 100, 10, 300};  // 200 points visible
  area.content = 1000;
  area.largest = 800;
  area.offset = 400;
  auto thumb = pn::gutter_thumb(area);
  ASSERT_TRUE(thumb.has_value());
  EXPECT_FLOAT_EQ(thumb->bottom - thumb->top, 40.0F);
  EXPECT_FLOAT_EQ(thumb->top, 100.0F + 160.0F * 0.5F);
  struct Case {
    std::optional<float> drag;
    std::optional<float> click;
    std::optional<float> target;
  };
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, std::nullopt},
      {std::nullopt, 110.0F, 200.0F},  // above the thumb: one view up
      {std::nullopt, 290.0F, 600.0F},  // below it: one view down
      {std::nullopt, 200.0F, 400.0F},  // on it: unchanged
      {80.0F, std::nullopt, 800.0F},   // half the travel: half the content
      {-1000.0F, std::nullopt, 0.0F},
  };
  for (const Case& c : cases) EXPECT_EQ(pn::gutter_target(area, *thumb, c.drag, c.click), c.target);
  // A list that fits shows no thumb.
  area.content = 200.5F;
  EXPECT_FALSE(pn::gutter_thumb(area).has_value());
  // A very long list keeps a 20-point thumb; a tiny view divides by 1.
  area.content = 1'000'000;
  area.largest = area.content - 200;
  EXPECT_FLOAT_EQ(pn::gutter_thumb(area)->bottom - pn::gutter_thumb(area)->top, 20.0F);
  area.visible = {0, 0, 10, 15};
  area.content = 100;
  area.largest = 85;
  area.offset = 0;
  thumb = pn::gutter_thumb(area);
  ASSERT_TRUE(thumb.has_value());
  EXPECT_LE(thumb->travel, 0.0F);
  EXPECT_FLOAT_EQ(*pn::gutter_target(area, *thumb, 10.0F, std::nullopt), 85.0F);
}

class TracksPanel : public panel_frames::PanelFrames {
 protected:
  TracksPanel() : PanelFrames([](davud_ui::SoundApp& app) { tr::tracks_and_groups(app.core); }, ImVec2(300, 400)) {}

  void tracks(int n) {
    for (int i = 0; i < n; ++i) ok("track.new", {{"name", "T" + std::to_string(i)}, {"kind", "audio"}});
    frames(2);
  }
  ImVec2 row(int i, float x = 80.0F) {
    ImGuiWindow* list = child("tracks_scroll");
    EXPECT_NE(list, nullptr);
    const float pitch = 17.0F + ImGui::GetStyle().ItemSpacing.y;
    return list == nullptr ? ImVec2() : ImVec2(list->Pos.x + x, list->Pos.y - list->Scroll.y + pitch * i + 8.5F);
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& t : app_.engine.session().tracks) out.push_back(t.name);
    return out;
  }
};

TEST_F(TracksPanel, DragReordersDotHidesAndClickSelects) {
  tracks(4);
  const std::size_t before = steps();
  // Dropped on its own gap: nothing.
  drag(row(1), ImVec2(row(1).x, row(1).y + 6.0F));
  EXPECT_EQ(steps(), before);
  // The first track below the last.
  drag(row(0), ImVec2(row(0).x, row(3).y + 15.0F));
  EXPECT_EQ(names(), (std::vector<std::string>{"T1", "T2", "T3", "T0"}));
  EXPECT_EQ(app_.engine.undo_history().back(), "Move Track");
  // The dot of a shown track hides it, of a hidden one shows it.
  click(row(2, 10.0F));
  EXPECT_TRUE(app_.engine.session().tracks[2].hidden);
  click(row(2, 10.0F));
  EXPECT_FALSE(app_.engine.session().tracks[2].hidden);
  // A click on the name selects that track alone.
  click(row(1));
  EXPECT_EQ(app_.engine.session().edit.selected_tracks, (std::vector<TrackId>{app_.engine.session().tracks[1].id}));
}

TEST_F(TracksPanel, GroupRowTogglesAndAClickInTheGutterScrollsTheList) {
  tracks(40);
  ok("edit.select", {{"tracks", nlohmann::ordered_json::array({app_.engine.session().tracks[0].id.value})}});
  ok("track.group", {{"name", "Drums"}});
  frames(2);
  ASSERT_EQ(app_.engine.session().groups.size(), 1U);
  const bool was = app_.engine.session().groups[0].active;
  ImGuiWindow* groups = child("groups_scroll");
  ASSERT_NE(groups, nullptr);
  const float pitch = 17.0F + ImGui::GetStyle().ItemSpacing.y;
  click(ImVec2(groups->Pos.x + 60.0F, groups->Pos.y + pitch + 8.5F));
  EXPECT_NE(app_.engine.session().groups[0].active, was);
  // Below the thumb in the strip at the right edge: one view further down.
  ImGuiWindow* list = child("tracks_scroll");
  ASSERT_NE(list, nullptr);
  EXPECT_FLOAT_EQ(list->Scroll.y, 0.0F);
  click(ImVec2(300.0F - 8.0F - 5.0F, list->Pos.y + list->Size.y - 4.0F));
  frames(2);
  EXPECT_NEAR(list->Scroll.y, list->Size.y, 1.0F);
}

}  // namespace tracks_test
