/*
 * Checks the geometry behind the edit window with tables of inputs and exact expected numbers,
 * without drawing a frame. Track heights and folder visibility feed the row rebuild, while column
 * widths and ruler heights feed the main area. The rebuild stores the content height in
 * EditLayout, and scrolling is clamped against that height. Sizes are in points, and a Rect is
 * left, top, right, bottom.
 */
#include "davud/ui/state/edit_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "davud/model/session.h"

namespace edit_window_layout_test {

using namespace davud_ui::edit_window::layout;
using davud_ui::edit_window::layout::Rect;
using davud_model::session::Session;
using davud_model::track::Clipset;
using davud_model::track::Track;
using davud_model::track::TrackHeight;
using davud_model::track::TrackKind;

// Drops whatever tracks create() put in, so the row counts and indexes in the tests refer just to
// the tracks they add.
Session empty_session() {
  Session session = Session::create("layout", 48'000);
  session.tracks.clear();
  return session;
}

Track make_track(std::uint64_t id, TrackHeight height) {
  Track track = Track::create(davud_model::TrackId{id}, "t" + std::to_string(id), TrackKind::Audio,
                              davud_model::mixer::ChannelFormat::stereo(), {});
  track.height = height;
  return track;
}

// Heights are held to 16..440 points, except that a fit height may pass 440: custom(1000) gives
// 440, fit(1000) stays 1000. In the clipsets view each clipset after the first adds a lane of 46
// points, so size(4) with three is 88 + 2 * 46 = 180.
TEST(TrackRowHeight, FollowsTheHeightSettingAndClipsetLanes) {
  const struct {
    TrackHeight height;
    std::string view;
    std::size_t clipsets;
    float points;
  } cases[] = {
      {TrackHeight::fit(1000), "waveform", 1, 1000.0F},  {TrackHeight::custom(1000), "waveform", 1, 440.0F},
      {TrackHeight::custom(3), "waveform", 1, 16.0F},    {TrackHeight::fit(3), "waveform", 1, 16.0F},
      {TrackHeight::size(1), "waveform", 1, 16.0F},      {TrackHeight::size(4), "waveform", 1, 88.0F},
      {TrackHeight::size(7), "waveform", 1, 440.0F},     {TrackHeight::size(4), "clipsets", 3, 88.0F + 92.0F},
      {TrackHeight::size(4), "clipsets", 1, 88.0F},      {TrackHeight::size(4), "clipsets", 0, 88.0F},
      {TrackHeight::size(4), "waveform", 3, 88.0F},
  };
  for (const auto& c : cases) {
    Track track = make_track(1, c.height);
    track.view = c.view;
    // A new track already has one clipset; left in, the case with 0 would have one and the case
    // with 3 would have four.
    track.clipsets.clear();
    for (std::size_t i = 0; i < c.clipsets; ++i) track.clipsets.push_back(Clipset::create("v" + std::to_string(i)));
    EXPECT_EQ(track_height(track), c.points) << c.view << " " << c.clipsets;
    // The lane takes its sides from the timeline and its top from the row. Its height is the
    // track's own without the extra clipset lanes, so with three clipsets it ends above the bottom
    // of the row.
    const Rect lane = lane_rect(track, Rect{0, 50, 900, 50 + track_height(track)}, Rect{300, 40, 880, 600});
    EXPECT_EQ(lane, (Rect{300, 50, 880, 50 + track.height.points()}));
  }
}

// Without columns the header is 150 points wide; instruments and comments add 75 each and io adds
// 94. Flags match by exact spelling, so edit_view.IO and the unknown edit_view.bogus add nothing.
TEST(HeaderColumns, ShownByTheirFlagsInTableOrder) {
  const struct {
    std::vector<std::string> flags;
    std::vector<std::string_view> keys;
    float width;
  } cases[] = {
      {{}, {}, 150.0F},
      {{"edit_view.all"}, {"instruments", "inserts_ae", "inserts_fj", "sends_ae", "sends_fj", "io", "comments"}, 694.0F},
      {{"edit_view.io", "edit_view.instruments"}, {"instruments", "io"}, 150.0F + 75.0F + 94.0F},
      {{"edit_view.comments", "edit_view.bogus"}, {"comments"}, 225.0F},
      {{"edit_view.IO"}, {}, 150.0F},
  };
  for (const auto& c : cases) {
    davud_model::session::EditState edit;
    edit.flags.clear();
    for (const auto& flag : c.flags) edit.flags.insert(flag);
    // The third case inserts io before instruments and still expects instruments first: the order
    // comes from the column table, not from the flags.
    const auto columns = edit_columns(edit);
    std::vector<std::string_view> keys;
    for (const auto& column : columns) keys.push_back(column.key);
    EXPECT_EQ(keys, c.keys);
    EXPECT_EQ(header_width(columns), c.width);
  }
  EXPECT_EQ(header_columns()[1].title, "MODULES 1\u20135");
}

// The timeline ends 12 points short of the right edge and 14 short of the bottom. Its top lies the
// ruler height plus 6 down, with at least 16 counted for the rulers: 51 gives 57, 0 gives 22. The
// minimum size is the header width plus 64 and the ruler height plus 100, here without the floor
// of 16.
TEST(MainAreaGeometry, FromColumnsAndRulers) {
  const Rect area{10, 20, 1210, 820};
  const auto none = std::vector<HeaderColumn>{};
  // Indexes 0 and 5 are instruments and io, 75 + 94 points, so reordering the column table changes
  // this case.
  const auto two = std::vector<HeaderColumn>{header_columns()[0], header_columns()[5]};
  const struct {
    std::vector<HeaderColumn> columns;
    float ruler_rows;
    Rect timeline;
    std::pair<float, float> minimum;
  } cases[] = {
      {none, 3 * 17.0F, {160, 20 + 57, 1198, 806}, {214, 151}},
      {none, 17.0F + 120.0F, {160, 20 + 143, 1198, 806}, {214, 237}},  // the BPM editor: 103 taller
      {two, 0.0F, {10 + 150 + 75 + 94, 20 + 16 + 6, 1198, 806}, {383, 100}},
  };
  for (const auto& c : cases) {
    const MainGeometry g = main_geometry(area, c.columns, c.ruler_rows);
    EXPECT_EQ(g.timeline, c.timeline);
    EXPECT_EQ(g.top_strip, (Rect{10, 20, 1210, c.timeline.top}));
    EXPECT_EQ(g.corner, (Rect{10, 20, c.timeline.left, c.timeline.top}));
    EXPECT_EQ(minimum_size(c.columns, c.ruler_rows), c.minimum);
  }
}

// Closing track 1 takes out track 2 and also track 3, two levels down. Track 5 names a folder that
// does not exist and is shown as if it had none. Track 6 is its own folder and is left out, so the
// walk up the parents must end on a loop.
TEST(VisibleTracks, HiddenAndClosedFoldersAtAnyDepthAreLeftOut) {
  Session session = empty_session();
  Track outer = make_track(1, TrackHeight::size(3));
  outer.kind = TrackKind::Folder;
  outer.folder_open = false;
  Track inner = make_track(2, TrackHeight::size(3));
  inner.kind = TrackKind::Folder;
  inner.folder = davud_model::TrackId{1};
  Track deep = make_track(3, TrackHeight::size(3));
  deep.folder = davud_model::TrackId{2};
  Track hidden = make_track(4, TrackHeight::size(3));
  hidden.hidden = true;
  Track orphan = make_track(5, TrackHeight::size(3));
  orphan.folder = davud_model::TrackId{99};
  Track looped = make_track(6, TrackHeight::size(3));
  looped.folder = davud_model::TrackId{6};
  for (Track* t : {&outer, &inner, &deep, &hidden, &orphan, &looped}) session.tracks.push_back(*t);

  std::vector<std::uint64_t> ids;
  for (const Track* t : visible_tracks(session)) ids.push_back(t->id.value);
  EXPECT_EQ(ids, (std::vector<std::uint64_t>{1, 5}));

  // Opening the outer folder is enough for track 3 to appear, because the inner one was left at
  // its default, open.
  session.tracks.mut(0).folder_open = true;
  ids.clear();
  for (const Track* t : visible_tracks(session)) ids.push_back(t->id.value);
  EXPECT_EQ(ids, (std::vector<std::uint64_t>{1, 2, 3, 5}));
}

// The first row starts at the timeline's top less the scroll, 100 - 20 = 80, and 1 point separates
// the rows. The second is 50 + 46 = 96 high for its two clipsets. The content height of 186 counts
// a gap after the last row too.
TEST(EditLayoutRows, RebuiltFromTheVisibleTracksWithGapsAndScroll) {
  Session session = empty_session();
  session.tracks.push_back(make_track(7, TrackHeight::size(4)));
  Track clipsets = make_track(8, TrackHeight::custom(50));
  clipsets.view = "clipsets";
  clipsets.clipsets.push_back(Clipset::create("second"));
  session.tracks.push_back(clipsets);

  EditLayout layout;
  layout.timeline = Rect{300, 100, 1000, 200};
  layout.scroll_y = 20;
  layout.rebuild_rows(session, 10);
  ASSERT_EQ(layout.rows.size(), 2U);
  EXPECT_EQ(layout.rows[0].second, (Rect{10, 80, 1000, 168}));
  EXPECT_EQ(layout.rows[1].second, (Rect{10, 169, 1000, 169 + 96}));
  EXPECT_EQ(layout.content_h, 88 + 1 + 96 + 1);

  session.tracks.erase(0);
  // The second track has moved to index 0. With no rows left, the rebuild also has to take the
  // scroll of 20 back to 0.
  session.tracks.erase(0);
  layout.rebuild_rows(session, 10);
  EXPECT_TRUE(layout.rows.empty());
  EXPECT_EQ(layout.content_h, 0.0F);
  EXPECT_EQ(layout.scroll_y, 0.0F);
}

// A view scrolled further than the rows now reach (a smaller project, tracks
// deleted) shows the last of them again instead of an empty track area.
TEST(EditLayoutRows, AScrollPastTheRowsComesBackToThem) {
  Session session = empty_session();
  for (std::uint64_t id = 1; id <= 3; ++id) session.tracks.push_back(make_track(id, TrackHeight::custom(50)));
  EditLayout layout;
  layout.timeline = Rect{300, 100, 1000, 200};
  const struct {
    float scroll;
    float first_top;
  } cases[] = {
      {0.0F, 100.0F},     // at the top
      {30.0F, 70.0F},     // within reach: kept
      {1000.0F, 7.0F},    // 153 of rows, 100 shown and 40 past the end: at most 93
      {-5.0F, 100.0F},    // never above the first row
      {std::nanf(""), 100.0F},
  };
  for (const auto& c : cases) {
    // The cases share one layout, so each sets its own scroll. The rebuild clamps it first and
    // places the rows by the result; NaN counts as 0.
    layout.scroll_y = c.scroll;
    layout.rebuild_rows(session, 10);
    ASSERT_EQ(layout.rows.size(), 3U);
    EXPECT_EQ(layout.rows[0].second.top, c.first_top) << c.scroll;
  }
}

// The upper limit is content height - visible height + 40, but at least 0: 0 - 500 + 40 is
// negative and pins the scroll to 0. A NaN step leaves the scroll where it was, at 200.
TEST(EditLayoutScroll, ClampedBetweenTheFirstRowAndFortyPointsPastTheEnd) {
  const struct {
    float content_h;
    float start;
    float dy;
    float visible;
    float expected;
  } cases[] = {
      {1010, 0, -30, 500, 0},      // a step up at the top stays there
      {1010, 0, 10000, 500, 550},  // 1010 - 500 + 40
      {1010, 300, 100, 500, 400},
      {0, 0, 100, 500, 0},         // no rows, a high timeline
      {0, 0, 100, 20, 20},         // the limit is 40 - visible height
      {1010, 200, std::numeric_limits<float>::quiet_NaN(), 500, 200},
  };
  for (const auto& c : cases) {
    EditLayout layout;
    layout.content_h = c.content_h;
    layout.scroll_y = c.start;
    layout.scroll_by(c.dy, c.visible);
    EXPECT_EQ(layout.scroll_y, c.expected) << c.content_h << " " << c.dy << " " << c.visible;
  }
}

// The wheel holds a natural logarithm, so the height is base * exp(log_factor), rounded to a whole
// point and then held to 16..440: 46 * 1.5 = 69, 100 * 10 becomes 440. The rounding is what lets
// the floats be compared exactly.
TEST(HeightWheelFactor, ScalesRoundsAndClamps) {
  const struct {
    float base;
    float log_factor;
    float height;
  } cases[] = {
      {100, std::log(2.0F), 200}, {100, std::log(10.0F), 440}, {100, std::log(0.01F), 16},
      {88, 0.0F, 88},             {46, std::log(1.5F), 69},
  };
  for (const auto& c : cases) {
    HeightWheel wheel;
    wheel.log_factor = c.log_factor;
    EXPECT_EQ(wheel.height(c.base), c.height) << c.base;
  }
}

TEST(EditLayoutJson, KeysInOrderAndNonFiniteAsNull) {
  EditLayout layout;
  layout.timeline = Rect{150, 120, 988, 586};
  layout.rows = {{davud_model::TrackId{3}, Rect{0, 120, 988, 208}}};
  layout.scroll_y = 0;
  // JSON has no infinity, so this value has to come out as null.
  layout.content_h = std::numeric_limits<float>::infinity();
  layout.last_scroll = 4800;
  const nlohmann::ordered_json json = layout.to_json();
  std::vector<std::string> keys;
  for (const auto& item : json.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"timeline", "rows", "scroll_y", "content_h", "zoom_back", "follow_hold",
                                            "last_scroll", "last_follow_to"}));
  // Comparing the text also pins the number forms: coordinates keep their .0, while the track id
  // and last_scroll are integers.
  EXPECT_EQ(json.dump(),
            R"({"timeline":[150.0,120.0,988.0,586.0],"rows":[[3,[0.0,120.0,988.0,208.0]]],"scroll_y":0.0,)"
            R"("content_h":null,"zoom_back":null,"follow_hold":false,"last_scroll":4800,"last_follow_to":null})");

  layout.zoom_back = 12.5F;
  layout.last_follow_to = -7;
  layout.follow_hold = true;
  const nlohmann::ordered_json second = layout.to_json();
  EXPECT_EQ(second["zoom_back"], 12.5);
  EXPECT_EQ(second["last_follow_to"], -7);
  EXPECT_EQ(second["follow_hold"], true);

  // Less the main window's corner: in the window's own points.
  const nlohmann::ordered_json moved = layout.to_json({160.0F, 100.0F});
  EXPECT_EQ(moved["timeline"].dump(), "[-10.0,20.0,828.0,486.0]");
  EXPECT_EQ(moved["rows"].dump(), "[[3,[-160.0,20.0,828.0,108.0]]]");
}

}  // namespace edit_window_layout_test
