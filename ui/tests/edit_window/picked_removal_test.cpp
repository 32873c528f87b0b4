// Delete on a picked fade or breakpoint: one command each, the pick used
// once, and a pick of something gone passes the key on.

#include "davud/ui/edit_window/picked_removal.h"

#include <gtest/gtest.h>

#include "fake_gesture_host.h"
#include "gesture_fixture.h"

namespace edit_window_picked_removal_test {

using namespace davud_ui::edit_window;
using namespace davud_ui::edit_window::input;
using namespace gesture_fixture;
using davud_model::automation::AutoParam;
using fake_gesture_host::FakeHost;

// Clip 10 with a 4000-sample fade-out and no fade-in; a volume lane with two
// points at 20000 and one at 30000.
Session picked_session() {
  auto clip = audio(10, 10'000, 50'000);
  clip.fade_in.len = 0;
  clip.fade_out.len = 4'000;
  auto session = session_of({track(1, {clip})});
  session.tracks.mut(0).lane_mut(AutoParam::volume()).points = {{20'000, -6.0F, 0.0F}, {20'000, -3.0F, 0.0F},
                                                                 {30'000, 0.0F, 0.0F}};
  return session;
}

TEST(PickedRemoval, FadePickRemovesThatSideOnce) {
  struct Case {
    std::optional<PickedFade> pick;
    bool removed;
    std::string side;
  };
  const Case cases[] = {
      {PickedFade{ClipId{10}, false}, true, "out"},
      {PickedFade{ClipId{10}, true}, false, ""},  // no fade-in: the key deletes the selection instead
      {PickedFade{ClipId{77}, false}, false, ""},  // the clip is gone
      {std::nullopt, false, ""},
  };
  for (const auto& c : cases) {
    FakeHost host(picked_session());
    auto pick = c.pick;
    EXPECT_EQ(remove_picked_fade(host, pick), c.removed);
    EXPECT_FALSE(pick);
    if (c.removed) {
      ASSERT_EQ(host.run_ids(), std::vector<std::string>{"edit.fades_delete"});
      EXPECT_EQ(host.runs[0].second["side"], c.side);
      EXPECT_EQ(host.engine().session().find_clip(ClipId{10})->clip->fade_out.len, 0);
      EXPECT_FALSE(remove_picked_fade(host, pick));  // a second Delete finds no pick
    } else {
      EXPECT_TRUE(host.runs.empty());
    }
  }
}

TEST(PickedRemoval, PointPickRemovesEveryPointAtItsTime) {
  FakeHost host(picked_session());
  std::optional<drag::PickedPoint> pick = drag::PickedPoint{AutoParam::volume(), TrackId{1}, 20'000};
  EXPECT_TRUE(remove_picked_point(host, pick));
  EXPECT_FALSE(pick);
  const auto* lane = host.engine().session().tracks[0].lane(AutoParam::volume());
  ASSERT_EQ(lane->points.size(), 1U);
  EXPECT_EQ(lane->points[0].at, 30'000);
  EXPECT_EQ(host.engine().undo_history().size(), 1U);
  // Undone: the pick of a point that is gone again passes the key on.
  pick = drag::PickedPoint{AutoParam::volume(), TrackId{1}, 25'000};
  EXPECT_FALSE(remove_picked_point(host, pick));
  EXPECT_FALSE(pick);
  pick = drag::PickedPoint{AutoParam::pan(0), TrackId{1}, 30'000};
  EXPECT_FALSE(remove_picked_point(host, pick));
  pick = drag::PickedPoint{AutoParam::volume(), TrackId{9}, 30'000};
  EXPECT_FALSE(remove_picked_point(host, pick));
  EXPECT_EQ(host.run_ids(), std::vector<std::string>{"automation.clear"});
}

}  // namespace edit_window_picked_removal_test
