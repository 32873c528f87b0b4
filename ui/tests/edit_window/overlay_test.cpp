/*
 * Checks the rules behind what is laid over the tracks: whether the view follows playback, when
 * the edit cursor blinks, how marker lines are coloured and which span the selected clips cover.
 * The functions are called directly with plain values, without drawing a frame. Just the follow
 * rule carries state from call to call, kept in an EditLayout, so its frames must run in order.
 */
#include "davud/ui/edit_window/overlay.h"

#include <gtest/gtest.h>

#include <limits>
#include <tuple>
#include <vector>

#include "davud/model/clip.h"
#include "davud/model/track.h"

namespace overlay_test {

namespace overlay = davud_ui::edit_window::overlay;
using davud_ui::edit_window::layout::EditLayout;

// The words are compared by exact spelling, so "Page" does not follow although "page" does.
TEST(Overlay, FollowingTheWordsOfScrolling) {
  for (const char* on : {"continuous", "center", "page"}) EXPECT_TRUE(overlay::follows(on)) << on;
  for (const char* off : {"none", "Page", "", "after_playback"}) EXPECT_FALSE(overlay::follows(off)) << off;
}

// Playback frames under the follow rule: the view's scroll as the frame
// finds it, whether the play cursor is inside the lanes, and whether the
// view jumps; the play position stays at 7000, where a jump puts the view.
TEST(Overlay, FollowRuleStopsAfterTheUsersScrollUntilTheCursorIsSeenAgain) {
  struct Frame {
    std::int64_t scroll;
    bool inside;
    bool fires;
  };
  struct Story {
    const char* name;
    bool following;
    std::vector<Frame> frames;
  };
  const std::vector<Story> stories{
      {"the cursor leaving the lanes scrolls each frame until it is seen",
       true,
       {{0, true, false}, {0, false, true}, {7000, false, true}, {7000, true, false}}},
      {"after a manual scroll nothing follows until the cursor is seen again",
       true,
       {{0, true, false}, {9000, false, false}, {9000, false, false}, {9000, true, false}, {9000, false, true}}},
      {"the view's own jump does not count as the user's",
       true,
       {{0, false, true}, {7000, false, true}, {7000, false, true}}},
      {"without following nothing fires",
       false,
       {{0, true, false}, {0, false, false}, {4000, false, false}}},
  };
  for (const auto& story : stories) {
    SCOPED_TRACE(story.name);
    // Each story starts with a fresh layout, so a pause after a manual scroll does not carry over
    // into the next one.
    EditLayout layout;
    const std::int64_t play = 7000;
    for (std::size_t i = 0; i < story.frames.size(); ++i) {
      SCOPED_TRACE(i);
      const Frame& f = story.frames[i];
      // A scroll that differs from the last frame's and was not the view's own jump counts as the
      // user's. In the second story 0 to 9000 pauses following, and the frame with the cursor
      // inside ends the pause, so the last frame fires again.
      EXPECT_EQ(overlay::follow_step(layout, story.following, f.inside, f.scroll, play), f.fires);
      // The scroll is recorded even when nothing fires or following is off, since the next frame
      // compares against it.
      EXPECT_EQ(layout.last_scroll, f.scroll);
      // The jump target lasts just for the frame after a jump; a frame that does not fire clears
      // it.
      EXPECT_EQ(layout.last_follow_to.has_value(), f.fires);
    }
  }
}

// The cursor shows in even half seconds since the restart and hides in odd ones. At 11.75 that is
// 1.75 s, in the fourth half second, so it is hidden and flips after 0.25 s. A time that is not a
// number leaves it visible.
TEST(Overlay, EditCursorBlinksEveryHalfSecondAfterARestart) {
  struct Row {
    double since, now;
    bool shows;
    double next;
  };
  for (const Row& r : {Row{10.0, 10.0, true, 0.5}, Row{10.0, 10.49, true, 0.01}, Row{10.0, 10.5, false, 0.5},
                       Row{10.0, 10.9, false, 0.1}, Row{10.0, 11.0, true, 0.5}, Row{10.0, 11.75, false, 0.25}}) {
    SCOPED_TRACE(r.now);
    EXPECT_EQ(overlay::blink_shows(r.since, r.now), r.shows);
    EXPECT_NEAR(overlay::blink_next_flip(r.since, r.now), r.next, 1e-9);
  }
  EXPECT_TRUE(overlay::blink_shows(0.0, std::numeric_limits<double>::quiet_NaN()));
}

TEST(Overlay, MarkerLinesAreAmberOrTheMarkersColourDimmed) {
  davud_model::markers::MarkerEntry plain;
  EXPECT_EQ(overlay::marker_line_colour(plain, false), (davud_ui::widgets::Rgba{64, 55, 18, 70}));
  davud_model::markers::MarkerEntry red = plain;
  red.color = davud_model::Rgb{200, 10, 0};
  // Each channel is scaled to 0.4 and so is the alpha: 200 becomes 80, 10 becomes 4 and 255
  // becomes 102.
  EXPECT_EQ(overlay::marker_line_colour(red, false), (davud_ui::widgets::Rgba{80, 4, 0, 102}));
}

// The span runs from the earliest start to the latest end, whatever the order of selection and
// including gaps: clips 13 and 12 give 200 to 3000 + 400. Ids without a clip, such as 99, are
// passed over, and if none is found there is no span.
TEST(Overlay, SelectedClipMarksSpanTheClipsFoundOnTheTracks) {
  auto session = davud_model::session::Session::create("o", 48'000);
  auto track = davud_model::track::Track::create(davud_model::TrackId{1}, "A", davud_model::track::TrackKind::Audio,
                                                 davud_model::mixer::ChannelFormat::mono(), {});
  for (auto [id, start, length] : {std::tuple{11, 1000, 500}, std::tuple{12, 3000, 400}, std::tuple{13, 200, 100}}) {
    davud_model::clip::Clip clip;
    clip.id = davud_model::ClipId{static_cast<std::uint64_t>(id)};
    clip.start = start;
    clip.length = length;
    track.clipsets[0].clips.push_back(clip);
  }
  session.tracks.push_back(track);
  struct Row {
    std::vector<std::uint64_t> selected;
    std::optional<std::pair<std::int64_t, std::int64_t>> span;
  };
  for (const Row& r : {Row{{}, std::nullopt}, Row{{99}, std::nullopt}, Row{{11}, std::pair{1000, 1500}},
                       Row{{12, 11}, std::pair{1000, 3400}}, Row{{13, 99, 12}, std::pair{200, 3400}}}) {
    session.edit.selected_clips.clear();
    for (auto id : r.selected) session.edit.selected_clips.push_back(davud_model::ClipId{id});
    EXPECT_EQ(overlay::selected_clips_span(session), r.span);
  }
}

}  // namespace overlay_test
