/*
 * Drives the edit window's scrolling and zooming with wheel input, bar drags and track reveals,
 * and checks where the view ends up. Horizontal scroll, zoom and track heights live in the
 * engine's session; the row scroll, the content height, the running height gesture and the scroll
 * saved for the zoom toggle live in the layout, so most tests pass both. A layout needs its rows
 * built from the session before wheel steps can find the row under the pointer. Several tests feed
 * a series of steps to one engine and layout, because what a step does depends on what earlier
 * ones left there.
 */
#include "davud/ui/state/edit_scroll.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "davud/model/session.h"

namespace edit_window_scroll_test {

using namespace davud_ui::edit_window;
using davud_model::session::Session;
using davud_model::track::Track;
using davud_model::track::TrackHeight;
using davud_model::track::TrackKind;

constexpr layout::Rect kArea{0, 100, 1012, 614};
// Left, top, right, bottom: the view is 850 wide and 500 high. The area around it leaves 150 for
// the headers on the left, 12 for the vertical bar on the right and 14 for the horizontal bar
// below.
constexpr layout::Rect kTimeline{150, 100, 1000, 600};

Track make_track(std::uint64_t id, TrackHeight height) {
  Track track = Track::create(davud_model::TrackId{id}, "t" + std::to_string(id), TrackKind::Audio,
                              davud_model::mixer::ChannelFormat::stereo(), {});
  track.height = height;
  return track;
}

// An engine on a session of the given custom heights, track ids 1, 2, ...
davud_engine::Engine engine_with(std::vector<std::uint16_t> heights, double samples_per_px = 100.0,
                                 std::int64_t scroll = 0) {
  Session session = Session::create("scroll", 48'000);
  // The session must hold just the tracks listed, so that ids and row positions can be worked out
  // from the heights: the first is track 1 at the top.
  session.tracks.clear();
  std::uint64_t id = 1;
  for (const auto h : heights) session.tracks.push_back(make_track(id++, TrackHeight::custom(h)));
  // Keeps ids handed out later clear of the small ones given to the tracks here.
  session.next_id = 1000;
  session.edit.zoom.samples_per_px = samples_per_px;
  session.edit.zoom.scroll = scroll;
  return davud_engine::Engine{std::move(session)};
}

std::vector<float> heights_of(const davud_engine::Engine& engine) {
  std::vector<float> out;
  for (const auto& track : engine.session().tracks) out.push_back(track.height.points());
  return out;
}

// The scroll is set before the rows are built, and the rows start at the area's left edge, so the
// headers belong to them.
layout::EditLayout laid_out(const davud_engine::Engine& engine, float scroll_y = 0.0F) {
  layout::EditLayout layout;
  layout.timeline = kTimeline;
  layout.scroll_y = scroll_y;
  layout.rebuild_rows(engine.session(), kArea.left);
  return layout;
}

// The inverse of drawing: at 100 samples per point and scroll 0, x = 250 is 100 points into the
// timeline and gives sample 10,000. The timeline's left edge gives the scroll itself.
std::int64_t position_at(const davud_engine::Engine& engine, float x) {
  const auto& zoom = engine.session().edit.zoom;
  return zoom.scroll + std::llround((x - kTimeline.left) * zoom.samples_per_px);
}

TEST(Pan, KeepsTheFractionOfASampleAndStaysInRange) {
  // A pan moves by points times samples per point, so 5 points at 100 give 500. The scroll is a
  // whole number, so in the first case each pan of 0.25 would be lost if its fraction were not
  // carried to the next. The fourth case asks for 1e15 samples and stops at 2^40; a pan that is
  // not a number leaves the scroll at 700.
  const struct {
    double spp;
    std::int64_t scroll;
    std::vector<double> pans;
    std::int64_t expected;
  } cases[] = {
      {0.25, 1000, {1.0, 1.0, 1.0, 1.0}, 1001},  // four quarter-sample pans add up to one sample
      {100.0, 1000, {-50.0}, 0},                 // never before the session start
      {100.0, 0, {5.0}, 500},
      {1'000'000.0, 0, {1e9}, std::int64_t{1} << 40},
      {100.0, 700, {std::numeric_limits<double>::quiet_NaN()}, 700},
  };
  for (const auto& c : cases) {
    auto engine = engine_with({88}, c.spp, c.scroll);
    // One layout serves all pans of a case; a fresh one for each pan would not test the carrying
    // over.
    layout::EditLayout layout;
    for (const double dx : c.pans) scroll::pan(engine, layout, dx);
    EXPECT_EQ(engine.session().edit.zoom.scroll, c.expected) << c.spp << " " << c.scroll;
  }
}

TEST(ScrollAndZoom, WheelScrollsRowsWithinTheirRange) {
  auto engine = engine_with(std::vector<std::uint16_t>(10, 100));
  auto layout = laid_out(engine);
  // Each row takes its height plus one point: 10 x 101 = 1010.
  EXPECT_EQ(layout.content_h, 1010.0F);
  scroll::WheelInput up{.pointer = scroll::Point{500, 300}, .dy = 50.0F};
  scroll::scroll_and_zoom(engine, layout, up, kArea, kTimeline);
  EXPECT_EQ(layout.scroll_y, 0.0F);
  scroll::WheelInput down{.pointer = scroll::Point{500, 300}, .dy = -2000.0F};
  scroll::scroll_and_zoom(engine, layout, down, kArea, kTimeline);
  // The rows may scroll 40 points past the end of the content: 1010 - 500 + 40 = 550. The wheel
  // asked for 2000.
  EXPECT_EQ(layout.scroll_y, 550.0F);
  // Nothing moves under a layer above the area or outside it.
  layout.scroll_y = 100.0F;
  down.covered = true;
  scroll::scroll_and_zoom(engine, layout, down, kArea, kTimeline);
  down.covered = false;
  // y = 700 lies below the area's bottom at 614. The cover is lifted first, so that the position
  // alone has to stop the scroll.
  down.pointer = scroll::Point{500, 700};
  scroll::scroll_and_zoom(engine, layout, down, kArea, kTimeline);
  EXPECT_EQ(layout.scroll_y, 100.0F);
}

TEST(ScrollAndZoom, AxisLockFollowsTheFirstSixPointsOfAGesture) {
  auto engine = engine_with(std::vector<std::uint16_t>(10, 100), 10.0, 10'000);
  auto layout = laid_out(engine, 200.0F);
  // 7 sideways and 2 down first, then mostly vertical frames: still horizontal.
  const struct {
    float dx;
    float dy;
  } frames[] = {{7.0F, -2.0F}, {1.0F, -20.0F}, {1.0F, -20.0F}};
  // Followed by hand at 10 samples per point: 10,000, then 9,930, 9,920 and 9,910. The 20 points
  // down in the later frames must not reach the rows.
  std::int64_t scroll_pos = 10'000;
  for (const auto& f : frames) {
    scroll::WheelInput input{.pointer = scroll::Point{500, 300}, .dx = f.dx, .dy = f.dy, .gesture = true};
    scroll::scroll_and_zoom(engine, layout, input, kArea, kTimeline);
    scroll_pos -= static_cast<std::int64_t>(f.dx * 10);
    EXPECT_EQ(engine.session().edit.zoom.scroll, scroll_pos);
    EXPECT_EQ(layout.scroll_y, 200.0F);
  }
  // The gesture ends; a single step goes by its larger component, vertical on a tie.
  scroll::WheelInput tie{.pointer = scroll::Point{500, 300}, .dx = 10.0F, .dy = -10.0F};
  // This input is not marked as a gesture, so the horizontal lock from the frames above must be
  // gone: 200 + 10 = 210, and the time stays.
  scroll::scroll_and_zoom(engine, layout, tie, kArea, kTimeline);
  EXPECT_EQ(layout.scroll_y, 210.0F);
  EXPECT_EQ(engine.session().edit.zoom.scroll, scroll_pos);
}

TEST(ScrollAndZoom, ZoomKeepsTheTimeUnderThePointer) {
  const struct {
    float pointer_x;
    float anchor_x;  // the x whose time stays put
  } cases[] = {
      {600.0F, 600.0F},
      {40.0F, kTimeline.left},    // over the headers: the timeline's left edge
      {1005.0F, kTimeline.right},  // over the scroll bar: its right edge
  };
  for (const auto& c : cases) {
    auto engine = engine_with({88}, 512.0, 480'000);
    auto layout = laid_out(engine);
    // Read before the zoom, at the x that should hold still. For x = 600 it is 480,000 + 450 x 512
    // = 710,400; at 256 samples per point the scroll has to become 710,400 - 450 x 256 = 595,200.
    const std::int64_t before = position_at(engine, c.anchor_x);
    scroll::WheelInput input{.pointer = scroll::Point{c.pointer_x, 300}, .zoom = 2.0F};
    scroll::scroll_and_zoom(engine, layout, input, kArea, kTimeline);
    EXPECT_EQ(engine.session().edit.zoom.samples_per_px, 256.0);
    // The scroll is rounded to whole samples, hence the tolerance of one.
    EXPECT_NEAR(static_cast<double>(position_at(engine, c.anchor_x)), static_cast<double>(before), 1.0)
        << c.pointer_x;
  }
}

TEST(HeightWheel, AllTracksScaleAroundTheRowUnderThePointer) {
  auto engine = engine_with({100, 200, 50, 280});
  auto layout = laid_out(engine);
  // Pointer halfway down the second row (rows at 100, 201, 402).
  const float pointer_y = 201.0F + 100.0F;
  // The factor is e^(step / 500), so a step of 500 x ln 1.5 makes every height one and a half
  // times as large.
  scroll::height_wheel_step(engine, layout, 500.0F * std::log(1.5F), pointer_y, 10.0, kTimeline);
  EXPECT_EQ(heights_of(engine), (std::vector<float>{150, 300, 75, 420}));
  EXPECT_EQ(layout.content_h, 150 + 300 + 75 + 420 + 4);
  // The second row's middle (151 + 150 from the content top) stays under the pointer.
  EXPECT_NEAR(layout.scroll_y, 151.0F + 150.0F - (pointer_y - kTimeline.top), 0.01F);
  // Four tracks changed, yet one undo takes them all back.
  EXPECT_EQ(engine.undo_history().size(), 1U);
}

TEST(HeightWheel, StopsAtTheLimitsAndTurningBackRestoresProportions) {
  auto engine = engine_with({400, 100});
  auto layout = laid_out(engine);
  scroll::height_wheel_step(engine, layout, 500.0F, 300, 1.0, kTimeline);  // e^1: 400 -> 440, 100 -> 272
  EXPECT_EQ(heights_of(engine), (std::vector<float>{440, 272}));
  // The factor stops growing once the smallest track reaches the limit, at ln(440 / 100) = ln 4.4,
  // and not at the 11 the two steps add up to.
  scroll::height_wheel_step(engine, layout, 5000.0F, 300, 1.2, kTimeline);  // until the smallest is 440
  EXPECT_EQ(heights_of(engine), (std::vector<float>{440, 440}));
  const float saturated = layout.height_wheel->log_factor;
  // A further step at the limit must not pile up, or the user would have to turn back through it
  // before anything moved.
  scroll::height_wheel_step(engine, layout, 5000.0F, 300, 1.4, kTimeline);
  EXPECT_EQ(layout.height_wheel->log_factor, saturated);
  // Turning back by ln 4.4 brings the factor to 1. Heights are worked out from those at the start
  // of the gesture, so 400 and 100 return although both tracks stood at 440.
  scroll::height_wheel_step(engine, layout, -500.0F * std::log(4.4F), 300, 1.6, kTimeline);
  EXPECT_EQ(heights_of(engine), (std::vector<float>{400, 100}));
  EXPECT_EQ(engine.undo_history().size(), 1U);  // one gesture, one undo step
}

TEST(HeightWheel, AGestureIsOneUndoStepUntilASecondPasses) {
  const struct {
    double second_step_at;
    std::size_t undo_steps;
  } cases[] = {{0.5, 1}, {1.5, 2}};
  for (const auto& c : cases) {
    auto engine = engine_with({100, 100});
    auto layout = laid_out(engine);
    // The time is given by hand, so the pause between two steps is exact: 0.5 s continues the
    // gesture, 1.5 s starts another and with it a second undo step.
    scroll::WheelInput input{.pointer = scroll::Point{500, 150}, .dy = 50.0F, .time = 0.0, .alt = true,
                             .alt_at_wheel = true};
    scroll::scroll_and_zoom(engine, layout, input, kArea, kTimeline);
    input.time = c.second_step_at;
    scroll::scroll_and_zoom(engine, layout, input, kArea, kTimeline);
    EXPECT_EQ(engine.undo_history().size(), c.undo_steps) << c.second_step_at;
  }
}

TEST(HeightWheel, AFrameWithoutAltWheelEndsTheGesture) {
  auto engine = engine_with({100, 100});
  auto layout = laid_out(engine);
  scroll::WheelInput alt_step{.pointer = scroll::Point{500, 150}, .dy = 50.0F, .alt = true, .alt_at_wheel = true};
  scroll::scroll_and_zoom(engine, layout, alt_step, kArea, kTimeline);
  // No wheel movement and no Alt here. None of the three inputs sets a time, so a pause cannot be
  // what splits the undo steps; this frame has to do it.
  scroll::scroll_and_zoom(engine, layout, scroll::WheelInput{.pointer = scroll::Point{500, 150}}, kArea, kTimeline);
  EXPECT_FALSE(layout.height_wheel);
  scroll::scroll_and_zoom(engine, layout, alt_step, kArea, kTimeline);
  EXPECT_EQ(engine.undo_history().size(), 2U);
}

TEST(HeightWheel, AnOutsideChangeStartsFromTheNewHeights) {
  auto engine = engine_with({100, 100});
  auto layout = laid_out(engine);
  scroll::height_wheel_step(engine, layout, 500.0F * std::log(2.0F), 150, 0.0, kTimeline);
  EXPECT_EQ(heights_of(engine), (std::vector<float>{200, 200}));
  // Closes the gesture's undo step, so the command below is not merged into it.
  engine.end_merge();
  ASSERT_TRUE(engine.execute("track.height", {{"tracks", {1}}, {"height", 50}}));
  scroll::height_wheel_step(engine, layout, 500.0F * std::log(2.0F), 150, 0.2, kTimeline);
  // 50 and 200 doubled. Had the gesture gone on from its first heights of 100 with a factor of 4,
  // both tracks would be 400.
  EXPECT_EQ(heights_of(engine), (std::vector<float>{100, 400}));
}

TEST(ScrollBars, ThumbsHaveTheirMinimumLengthsAndFollowTheView) {
  auto engine = engine_with({88}, 100.0, 0);
  // No clips: the range is 30 s = 1,440,000 samples, the view 850 x 100 = 85,000.
  const layout::Rect bar{150, 600, 1000, 614};
  const auto thumb = scroll::horizontal_thumb(engine.session(), bar, kTimeline);
  EXPECT_EQ(thumb.range, 1'440'000.0);
  EXPECT_FLOAT_EQ(thumb.thumb.width(), 850.0F * 85'000.0F / 1'440'000.0F);
  EXPECT_EQ(thumb.thumb.top, 603.0F);
  EXPECT_EQ(thumb.thumb.bottom, 611.0F);

  auto zoomed_in = engine_with({88}, 1.0, 0);
  // In proportion the thumb would be 850 x 850 / 1,440,000, about half a point, too small to grab;
  // 24 is the least.
  EXPECT_EQ(scroll::horizontal_thumb(zoomed_in.session(), bar, kTimeline).thumb.width(), 24.0F);

  // Dragging across the whole bar moves across the whole range.
  layout::EditLayout layout;
  scroll::horizontal_drag(engine, layout, thumb.range, 850.0F, bar.width());
  EXPECT_EQ(engine.session().edit.zoom.scroll, 1'440'000);

  layout.content_h = 100'000.0F;
  layout.scroll_y = 0.0F;
  const layout::Rect strip{1000, 100, 1012, 600};
  const auto vthumb = scroll::vertical_thumb(layout, strip);
  ASSERT_TRUE(vthumb);
  // In proportion 500 x 500 / 100,000 = 2.5 points, raised to the least height of 20.
  EXPECT_EQ(vthumb->height(), 20.0F);
  EXPECT_EQ(vthumb->left, 1002.0F);
  layout.content_h = 400.0F;
  // Content of 400 fits in the strip's 500, so there is nothing to scroll and no thumb.
  EXPECT_FALSE(scroll::vertical_thumb(layout, strip));
  layout.content_h = 1000.0F;
  // 100 of the bar's 500 points is a fifth, and a fifth of 1000 is 200.
  scroll::vertical_drag(layout, 100.0F, 500.0F);
  EXPECT_EQ(layout.scroll_y, 200.0F);
}

TEST(ScrollIntoView, PutsTheTrackAtTheTopOrLeavesAnUnshownOneAlone) {
  auto engine = engine_with({100, 100, 100, 100, 100, 100, 100, 100});
  Session session = engine.session();
  // Counted from 0, so this hides track 8. A copy of the session is changed; the engine keeps its
  // own.
  session.tracks.mut(7).hidden = true;
  const struct {
    std::uint64_t track;
    float expected;
  } cases[] = {{3, 202.0F}, {7, 606.0F}, {8, 33.0F}, {99, 33.0F}};
  // Seven shown rows: 707 points; the limit is 707 - 500 + 40 = 247.
  for (const auto& c : cases) {
    layout::EditLayout layout;
    layout.scroll_y = 33.0F;
    scroll::scroll_into_view(session, layout, davud_model::TrackId{c.track}, 500.0F);
    // Track 3 has two rows above it, 2 x 101 = 202. Track 7 would need 606 and stops at 247. The
    // hidden track 8 and the unknown 99 keep the 33 set beforehand.
    EXPECT_EQ(layout.scroll_y, std::min(c.expected, 247.0F)) << c.track;
  }
}

// A row below the view comes up until its bottom shows, one above comes
// down to its top, one in view stays put, and one taller than the view shows
// its top; a track not shown moves nothing.
TEST(RevealTrack, ScrollsAsLittleAsItTakesToShowTheWholeRow) {
  auto engine = engine_with({100, 100, 100, 100, 100, 100, 100, 100});
  Session session = engine.session();
  session.tracks.mut(7).hidden = true;
  // Track 6, made taller than the 300 points of view. The shown rows then add up to 6 x 101 + 441
  // = 1047, so the scroll limit does not touch any expected value.
  session.tracks.mut(5).height = TrackHeight::custom(440);
  const struct {
    std::uint64_t track;
    float from;
    float expected;
  } cases[] = {
      {2, 0.0F, 0.0F},       // rows 101..201 show in 0..300
      {4, 0.0F, 103.0F},     // 303..403: its bottom at the view's bottom
      {1, 150.0F, 0.0F},     // 0..100: scrolled back to its top
      {6, 0.0F, 505.0F},     // 505..945, taller than the view: its top
      {8, 150.0F, 150.0F},   // hidden
      {99, 150.0F, 150.0F},  // no such track
  };
  for (const auto& c : cases) {
    layout::EditLayout layout;
    layout.scroll_y = c.from;
    scroll::reveal_track(session, layout, davud_model::TrackId{c.track}, 300.0F);
    EXPECT_EQ(layout.scroll_y, c.expected) << c.track;
  }
}

TEST(FollowZoomToggle, SavesTheRowScrollAndPutsItBack) {
  // Rows enough for the scroll of 30 to be within reach.
  auto engine = engine_with({100, 100, 100, 100, 100, 100});
  Session session = engine.session();
  auto layout = laid_out(engine, 30.0F);
  session.edit.zoom_toggle = davud_model::session::ZoomToggle{};
  // Track 3 is listed before track 2 on purpose: the row highest on the screen counts, not the
  // first in the list.
  session.edit.zoom_toggle->heights = {{davud_model::TrackId{3}, TrackHeight::custom(100)},
                                       {davud_model::TrackId{2}, TrackHeight::custom(100)}};
  scroll::follow_zoom_toggle(session, layout);
  EXPECT_EQ(layout.zoom_back, 30.0F);
  EXPECT_EQ(layout.scroll_y, 101.0F);  // the first enlarged row from the top is track 2
  layout.scroll_y = 5.0F;
  // The toggle is still on and the old scroll already saved, so a scroll made meanwhile is left
  // alone and the saved 30 is not overwritten.
  scroll::follow_zoom_toggle(session, layout);
  EXPECT_EQ(layout.scroll_y, 5.0F);
  session.edit.zoom_toggle.reset();
  scroll::follow_zoom_toggle(session, layout);
  // Back to the scroll from before the toggle, not to the 5 set while it was on.
  EXPECT_EQ(layout.scroll_y, 30.0F);
  EXPECT_FALSE(layout.zoom_back);
}

TEST(ZoomToggleCommand, AltCancelsOtherwiseFitsTheTimeline) {
  const auto cancel = scroll::zoom_toggle_command(true, kTimeline);
  EXPECT_STREQ(cancel.id, "view.zoom_toggle_cancel");
  EXPECT_EQ(cancel.params, nlohmann::ordered_json::object());
  const auto fit = scroll::zoom_toggle_command(false, kTimeline);
  EXPECT_STREQ(fit.id, "view.zoom_toggle");
  // Compared as text, so the order of the keys and the decimals count too.
  EXPECT_EQ(fit.params.dump(), R"({"width_px":850.0,"height_px":500.0})");
}

}  // namespace edit_window_scroll_test
