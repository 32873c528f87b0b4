/*
 * Checks the geometry of the video lane and the choice of the picture under the transport, without
 * a pool, threads or real movie files. The helpers build a small 48 kHz session in memory, and the
 * tests pass it with clips and a view to the functions under test. Positions, offsets and lengths
 * are in samples, screen places are in points, and movie times are in seconds, so most expected
 * values are conversions between the three.
 */
#include "davud/ui/video_track/lane.h"

#include <gtest/gtest.h>

#include <cmath>

#include "davud/ui/video_track/timing.h"

namespace davud_ui::video_track {

namespace lane_test {

using davud_model::track::TrackKind;

davud_model::track::Track video_track(std::uint64_t id, std::vector<davud_model::clip::Clip> clips) {
  auto track = davud_model::track::Track::create(davud_model::TrackId{id}, "Video " + std::to_string(id),
                                                 TrackKind::Video, davud_model::mixer::ChannelFormat::stereo(), {});
  // The clips go into the track's active clipset, the one a newly created track points at.
  for (auto& c : clips) track.clipsets.at(track.active_clipset).clips.push_back(std::move(c));
  return track;
}

davud_model::clip::Clip clip(std::uint64_t id, std::uint64_t source, std::int64_t offset, std::int64_t start,
                             std::int64_t length) {
  return davud_model::clip::Clip::video(davud_model::ClipId{id}, "c", davud_model::SourceId{source}, offset, start,
                                        length);
}

// 48 kHz; source 5 is a 1920 × 1080 movie at /films/a.mp4, source 6 is offline.
davud_model::session::Session session() {
  auto s = davud_model::session::Session::create("t", 48000);
  davud_model::source::VideoSource a;
  a.id = 5;
  a.path = "/films/a.mp4";
  a.width = 1920;
  a.height = 1080;
  a.frame_rate = 25.0;
  s.videos.push_back(a);
  // The offline source is a copy of the first, so it keeps the 1920 × 1080 size and the rate of
  // 25; just its id, path and offline reason differ.
  davud_model::source::VideoSource gone = a;
  gone.id = 6;
  gone.path = "/films/gone.mp4";
  gone.offline = "file not found";
  s.videos.push_back(gone);
  return s;
}

}  // namespace lane_test

using namespace lane_test;

TEST(VideoLaneTest, StripKeepsRoomForNamesAndRoundsThumbnailHeights) {
  struct Row {
    float lane_height;
    bool names;
    float ppp;
    std::optional<float> top_offset;
    std::uint32_t height;
  };
  // The strip leaves 2 points free at the top and bottom, or 15 at the top with a name band. Its
  // height in pixels is rounded up to a multiple of 16 and held to 16 to 256: 40 points with names
  // leave 40 - 15 - 2 = 23, so 32.
  const Row rows[] = {
      {30.0F, false, 1.5F, 2.0F, 48},   // strip 26: ceil(39 / 16) × 16
      {40.0F, true, 1.0F, 15.0F, 32},   // the name band
      {39.0F, true, 1.0F, 2.0F, 48},    // too low for the band
      {9.0F, false, 1.0F, std::nullopt, 0},  // strip of 5 points: nothing
      {10.0F, false, 1.0F, 2.0F, 16},   // 6 points: the least height
      {400.0F, false, 2.0F, 2.0F, 256}, // the most
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.lane_height);
    const auto strip = strip_of(Rect{0, 100, 500, 100 + r.lane_height}, r.ppp, r.names);
    ASSERT_EQ(strip.has_value(), r.top_offset.has_value());
    // Rows that expect no strip end here, before the optional is dereferenced.
    if (!strip) continue;
    EXPECT_FLOAT_EQ(strip->top, 100 + *r.top_offset);
    EXPECT_FLOAT_EQ(strip->bottom, 100 + r.lane_height - 2);
    EXPECT_EQ(strip->thumb_height, r.height);
  }
}

TEST(VideoLaneTest, RatioComesFromTheMovieThenTheSourceThenSixteenNinths) {
  davud_model::source::VideoSource source;
  EXPECT_FLOAT_EQ(picture_ratio(source, nullptr), 16.0F / 9.0F);
  source.width = 640;
  source.height = 480;
  EXPECT_FLOAT_EQ(picture_ratio(source, nullptr), 4.0F / 3.0F);
  davud_video::movie::MovieInfo info;
  info.width = 720;
  info.height = 576;
  info.pixel_aspect = 64.0 / 45.0;
  // Pixels that aren't square count: 720 × 64/45 = 1024, and 1024 / 576 = 1.7778.
  EXPECT_NEAR(picture_ratio(source, &info), 1.7778F, 1e-3);
  // Movie info with no height leads straight to 16:9; the source's own 640 × 480 isn't tried
  // again.
  info.height = 0;
  EXPECT_FLOAT_EQ(picture_ratio(source, &info), 16.0F / 9.0F);
}

TEST(VideoLaneTest, TilesStartAtTheOneCoveringTheViewAndKeepTheirMovieTimes) {
  const auto s = session();
  // 480 samples a point: a 46-point tile spans 22080 samples.
  const LaneView view{100.0F, 480000, 480.0};
  const auto c = clip(1, 5, 0, 0, 48000 * 60);
  // The clip's edges, drawn in by a point, lie at 100 - 1000 + 1 = -899 and 100 + 5000 - 1 = 5099,
  // while the view shows 100 to 300.
  const float inner_left = 100.0F + (0 - 480000) / 480.0F + 1.0F;  // far left of the view
  const float inner_right = 100.0F + (48000.0F * 60 - 480000) / 480.0F - 1.0F;
  const auto tiles = tiles_of(s, c, 0, view, inner_left, inner_right, 100.0F, 300.0F, 46.0F);
  ASSERT_FALSE(tiles.empty());
  // The first tile may begin left of the view but must reach into it. In steps of 46 from -899
  // that is the one from 67 to 113.
  EXPECT_LE(tiles.front().left, 100.0F);
  EXPECT_GT(tiles.front().left + 46.0F, 100.0F);
  // The 200 visible points hold just over four tiles of 46, and a cut one at either end makes six
  // at most.
  EXPECT_LE(tiles.size(), 6U);
  for (const Tile& t : tiles) {
    // A tile's time follows from its left edge, even outside the view: at 67 points, 480000 - 33 ×
    // 480 = 464160 samples, or 9.67 s.
    const double sample = 480000 + std::round((t.left - 100.0) * 480.0);
    EXPECT_NEAR(t.seconds, sample / 48000.0, 1e-9);
  }
}

TEST(VideoLaneTest, LastTileIsCutNotSqueezedAndAtMost401Tiles) {
  const auto s = session();
  const LaneView view{0.0F, 0, 100.0};
  const auto short_clip = clip(1, 5, 0, 0, 7000);  // 70 points
  const auto tiles = tiles_of(s, short_clip, 0, view, 1.0F, 69.0F, 1.0F, 69.0F, 46.0F);
  ASSERT_EQ(tiles.size(), 2U);
  EXPECT_FLOAT_EQ(tiles[1].right, 69.0F);
  // The second tile starts at 1 + 46 = 47 and has 22 points left before 69, so it shows the left
  // 22/46 of its picture at full scale.
  EXPECT_NEAR(tiles[1].u, 22.0F / 46.0F, 1e-6);
  EXPECT_FLOAT_EQ(tiles[0].u, 1.0F);
  const auto long_clip = clip(2, 5, 0, 0, 48000LL * 3600);
  // An hour at 100 samples a point is 1,728,000 points wide, so the cap ends the row, not the
  // clip.
  EXPECT_EQ(tiles_of(s, long_clip, 0, view, 1.0F, 1e9F, 1.0F, 1e9F, 8.0F).size(), 401U);
}

TEST(VideoLaneTest, SyncOffsetMovesMovieTimeAndTilesNeverAskBeforeZero) {
  auto s = session();
  s.edit.values["video.sync_offset"] = 48000.0;
  const auto c = clip(1, 5, 0, 48000, 48000 * 10);
  // Movie time is the clip's offset plus the distance from its start, less the sync offset: (0 + 0
  // - 48000) / 48000 = -1 s. It may be negative here; the tiles raise it to 0 below.
  EXPECT_DOUBLE_EQ(movie_secs(s, 48000, 0, 48000), -1.0);
  const LaneView view{0.0F, 0, 480.0};
  const auto tiles = tiles_of(s, c, 0, view, 101.0F, 1099.0F, 101.0F, 500.0F, 46.0F);
  ASSERT_FALSE(tiles.empty());
  EXPECT_DOUBLE_EQ(tiles.front().seconds, 0.0);
  // A NaN sync offset counts as none: (24000 + 72000 - 48000) / 48000 = 1 s.
  s.edit.values["video.sync_offset"] = std::nan("");
  EXPECT_DOUBLE_EQ(movie_secs(s, 48000, 24000, 72000), 1.0);
}

TEST(PictureAtTest, FindsTheUnmutedClipOnAnActiveVideoTrack) {
  auto s = session();
  auto muted = clip(1, 5, 0, 0, 48000);
  muted.muted = true;
  // This clip covers all the queried positions, so a search that took inactive tracks would find a
  // picture in the rows that expect none.
  auto inactive = video_track(1, {clip(2, 5, 0, 0, 480000)});
  inactive.inactive = true;
  s.tracks.push_back(inactive);
  s.tracks.push_back(video_track(2, {muted, clip(3, 5, 96000, 48000, 48000), clip(4, 6, 0, 200000, 48000),
                                     clip(5, 99, 0, 300000, 48000)}));
  s.edit.values["video.sync_offset"] = 48000.0;
  struct Row {
    std::int64_t at;
    std::optional<double> seconds;
    bool available;
    std::string movie;
  };
  // A clip's start belongs to it and its end doesn't: 95999 still finds clip 3, 96000 finds
  // nothing. For an offline source the movie field carries the reason in place of the path, and
  // the time may stay negative.
  const Row rows[] = {
      {24000, std::nullopt, true, ""},           // only the muted clip and the inactive track
      {48000, 1.0, true, "/films/a.mp4"},        // offset 2 s minus the 1 s sync offset
      {95999, 95999.0 / 48000.0 + 0.0, true, "/films/a.mp4"},
      {96000, std::nullopt, true, ""},           // between clips
      {200000, -1.0, false, "file not found"},   // offline source: its reason
      {300000, std::nullopt, true, ""},          // the source is not in the session
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.at);
    const auto got = picture_at(s, r.at);
    ASSERT_EQ(got.has_value(), r.seconds.has_value());
    if (!got) continue;
    if (r.at == 95999) {
      EXPECT_NEAR(got->seconds, (96000.0 + 47999.0 - 48000.0) / 48000.0, 1e-12);
    } else {
      EXPECT_DOUBLE_EQ(got->seconds, *r.seconds);
    }
    EXPECT_EQ(got->available, r.available);
    EXPECT_EQ(got->movie, r.movie);
    EXPECT_DOUBLE_EQ(got->frame_rate, 25.0);
  }
  EXPECT_EQ(picture_at(s, 48000)->key, MovieKey::of(davud_model::SourceId{5}, "/films/a.mp4"));
  // The key of an offline source is still made from its path, not from the reason shown in its
  // place.
  EXPECT_EQ(picture_at(s, 200000)->key, MovieKey::of(davud_model::SourceId{6}, "/films/gone.mp4"));
  EXPECT_TRUE(online(s));
  s.edit.flags.insert("video.offline");
  EXPECT_FALSE(online(s));
}

}  // namespace davud_ui::video_track
