#include "davud/ui/edit_window/hit_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "gesture_fixture.h"

namespace edit_window_hit_test_test {

using namespace davud_ui::edit_window::input;
using namespace gesture_fixture;
using davud_model::clip::FadeShape;

constexpr float kLeft = 100.0F;  // a clip starting at sample s lies at x = 100 + s / 100

TEST(TimelineMapping, XAndSampleFollowTheZoom) {
  Session session = session_of({track(1)});
  session.edit.zoom.scroll = 1000;
  EXPECT_FLOAT_EQ(x_at(session, kLeft, 1000), 100.0F);
  EXPECT_FLOAT_EQ(x_at(session, kLeft, 6000), 150.0F);
  EXPECT_EQ(sample_at(session, kLeft, 150.0F), 6000);
  EXPECT_EQ(sample_at(session, kLeft, 0.0F), 0);  // never before the session start
  session.edit.zoom.samples_per_px = 2.0;
  EXPECT_EQ(sample_at(session, kLeft, 100.25F), 1001);  // half a sample rounds away from zero
  EXPECT_EQ(sample_at(session, kLeft, 99.75F), 999);
  session.edit.zoom.samples_per_px = std::nan("");
  EXPECT_FLOAT_EQ(x_at(session, kLeft, 1001), 200.0F);  // NaN zoom counts as 0.01
  EXPECT_EQ(sample_at(session, kLeft, 150.0F), 1000);   // NaN offset gives 0
  session.edit.zoom.samples_per_px = 0.001;
  EXPECT_FLOAT_EQ(x_at(session, kLeft, 1001), 200.0F);
}

TEST(ClipZone, ZonesBandsAndTolerances) {
  // Clip 1000..11000 shows at x 110..210: corner width 20, edge width 12.
  const struct {
    bool name_strip;
    bool midi;
    std::int64_t length;
    float px;
    float py;
    std::optional<ClipZone> expected;
  } cases[] = {
      {true, false, 10000, 102.0F, 60.0F, ClipZone::StartEdge},   // 8 points beside the start
      {true, false, 10000, 101.5F, 60.0F, std::nullopt},          // 8.5 points beside it
      {true, false, 10000, 218.0F, 60.0F, ClipZone::EndEdge},
      {true, false, 10000, 218.5F, 60.0F, std::nullopt},
      {true, false, 10000, 115.0F, 10.0F, ClipZone::FadeIn},
      {true, false, 10000, 105.0F, 10.0F, ClipZone::FadeIn},      // 5 points out still reaches the corner
      {true, false, 10000, 104.5F, 10.0F, ClipZone::StartEdge},   // 5.5 out: only the edge band
      {true, false, 10000, 205.0F, 10.0F, ClipZone::FadeOut},
      {true, false, 10000, 115.0F, 35.0F, ClipZone::FadeIn},      // band: 1 + 13 + 21.25 below the top
      {true, false, 10000, 115.0F, 35.5F, ClipZone::StartEdge},
      {false, false, 10000, 115.0F, 34.5F, ClipZone::FadeIn},     // without the strip: 1 + 34
      {false, false, 10000, 115.0F, 35.5F, ClipZone::StartEdge},
      {true, false, 10000, 135.0F, 10.0F, ClipZone::Name},
      {true, false, 10000, 135.0F, 14.5F, ClipZone::Body},
      {false, false, 10000, 135.0F, 0.5F, ClipZone::Name},        // the top row when no strip shows
      {false, false, 10000, 135.0F, 1.5F, ClipZone::Body},
      {true, false, 10000, 160.0F, 101.0F, std::nullopt},         // below the lane
      {true, false, 10000, 160.0F, -1.0F, std::nullopt},
      {true, true, 10000, 115.0F, 10.0F, ClipZone::StartEdge},    // MIDI has no fade corners
      {true, true, 10000, 205.0F, 10.0F, ClipZone::EndEdge},
      // 10 points wide: corner 3, edge 2.5; 4 points in hits neither.
      {true, false, 1000, 114.0F, 10.0F, ClipZone::Name},
      {true, false, 1000, 114.0F, 50.0F, ClipZone::Body},
      {true, false, 1000, 112.5F, 50.0F, ClipZone::StartEdge},
      // 4 points wide, pointer half way: taken as nearer the start.
      {true, false, 400, 112.0F, 10.0F, ClipZone::FadeIn},
      {true, false, 400, 112.0F, 60.0F, ClipZone::StartEdge},
  };
  for (const auto& c : cases) {
    Session session = session_of({track(1)});
    session.edit.set_flag("view.clip.name", c.name_strip);
    const Clip clip = c.midi ? midi(5, 1000, c.length) : audio(5, 1000, c.length);
    EXPECT_EQ(clip_zone(session, kLeft, 0.0F, 100.0F, clip, c.px, c.py), c.expected)
        << c.px << "," << c.py << " strip " << c.name_strip << " midi " << c.midi << " len " << c.length;
  }
}

TEST(ClipZone, TheZoneClipIsTopMostThenOnlyThenNearest) {
  // 1: 1000..3000 (x 110..130), 2: 2000..4000 (x 120..140) over it, 3: 8000..9000 (x 180..190).
  const Session session = session_of({track(1, {audio(1, 1000, 2000), audio(2, 2000, 2000), audio(3, 8000, 1000)})});
  const Track& t = session.tracks[0];
  const struct {
    std::int64_t sample;
    float px;
    std::uint64_t expected;
  } cases[] = {
      {2500, 125.0F, 2},  // the later clip lies on top
      {1500, 115.0F, 1},
      {5000, 150.0F, 2},  // in the gap: 10 points from clip 2, 30 from clip 3
      {7000, 170.0F, 3},
      {6000, 160.0F, 2},  // equal distances: the earlier in the list
  };
  for (const auto& c : cases) {
    const Clip* got = zone_clip(session, t, kLeft, c.sample, c.px);
    ASSERT_NE(got, nullptr) << c.sample;
    EXPECT_EQ(got->id.value, c.expected) << c.sample;
  }
  const Session lone = session_of({track(1, {audio(9, 1000, 100)})});
  EXPECT_EQ(zone_clip(lone, lone.tracks[0], kLeft, 90000, 1000.0F)->id.value, 9u);  // the only clip, however far
  const Session empty = session_of({track(1)});
  EXPECT_EQ(zone_clip(empty, empty.tracks[0], kLeft, 0, 100.0F), nullptr);
}

TEST(TrimEdge, ZoneFirstThenTheNearerHalf) {
  const Clip clip = audio(4, 1000, 1000);
  const struct {
    std::optional<ClipZone> zone;
    bool under;
    std::int64_t at;
    std::optional<bool> start;
  } cases[] = {
      {ClipZone::StartEdge, false, 1900, true},
      {ClipZone::FadeIn, false, 1900, true},
      {ClipZone::EndEdge, false, 1100, false},
      {ClipZone::FadeOut, false, 1100, false},
      {ClipZone::Body, true, 1499, true},
      {ClipZone::Body, true, 1500, false},  // exactly the middle trims the end
      {ClipZone::Name, false, 1200, std::nullopt},
      {std::nullopt, false, 1200, std::nullopt},
  };
  for (const auto& c : cases) {
    LaneHits hits;
    hits.zone = c.zone;
    hits.zone_clip = clip;
    if (c.under) hits.under = clip;
    const auto got = trim_edge_at(c.at, hits);
    ASSERT_EQ(got.has_value(), c.start.has_value()) << c.at;
    if (got) {
      EXPECT_EQ(got->start, *c.start) << c.at;
      EXPECT_EQ(got->clip.id, clip.id);
    }
  }
}

TEST(FadeHandles, RowReachAndTheNearerOfTwo) {
  const struct {
    std::int64_t length;
    std::int64_t fade_in;
    std::int64_t fade_out;
    float px;
    float py;
    std::optional<bool> expected;
  } cases[] = {
      // 1000..11000 with 2000-sample fades: handles at x 130 and 190, row at y 14.
      {10000, 2000, 2000, 131.0F, 14.0F, true},
      {10000, 2000, 2000, 141.0F, 25.0F, true},
      {10000, 2000, 2000, 141.5F, 14.0F, std::nullopt},
      {10000, 2000, 2000, 131.0F, 25.5F, std::nullopt},
      {10000, 2000, 2000, 189.0F, 20.0F, false},
      {10000, 0, 2000, 131.0F, 14.0F, std::nullopt},  // no fade, no handle
      // Both handles at x 120: a tie picks the fade-in.
      {2000, 1000, 1000, 121.0F, 14.0F, true},
      // Handles at 118 and 122: the nearer wins.
      {2000, 800, 800, 121.0F, 14.0F, false},
      {2000, 800, 800, 119.0F, 14.0F, true},
  };
  for (const auto& c : cases) {
    Session session = session_of({track(1)});
    Clip clip = audio(1, 1000, c.length);
    clip.fade_in.len = c.fade_in;
    clip.fade_out.len = c.fade_out;
    EXPECT_EQ(fade_handle_at(session, kLeft, Rect{0, 0, 1000, 100}, clip, c.px, c.py), c.expected)
        << c.px << "," << c.py << " " << c.fade_in << "/" << c.fade_out;
  }
  // A handle left of the lane does not count.
  Session session = session_of({track(1)});
  Clip clip = audio(1, 1000, 10000);
  clip.fade_in.len = 2000;
  EXPECT_EQ(fade_handle_at(session, kLeft, Rect{140, 0, 1000, 100}, clip, 130.0F, 14.0F), std::nullopt);
}

TEST(FadeCurveHandles, OnlyOnFadesAtLeast32PointsWide) {
  // Fade-in from x 110; equal power: y = 99 - 85 * 0.7071 ~ 38.9 in a 100-point lane with the strip.
  const struct {
    std::int64_t fade_in;
    std::int64_t fade_out;
    FadeShape shape;
    float curvature;
    float px;
    float py;
    std::optional<bool> expected;
  } cases[] = {
      {3100, 0, FadeShape::EqualPower, 0.0F, 125.5F, 39.0F, std::nullopt},  // 31 points wide
      {3200, 0, FadeShape::EqualPower, 0.0F, 126.0F, 39.0F, true},          // 32 points
      {3200, 0, FadeShape::EqualPower, 0.0F, 137.0F, 49.8F, true},          // an 11-point square
      {3200, 0, FadeShape::EqualPower, 0.0F, 137.0F, 50.5F, std::nullopt},
      {3200, 0, FadeShape::Linear, 0.0F, 126.0F, 56.5F, true},              // y = 99 - 42.5
      {3200, 0, FadeShape::Exponential, 0.0F, 126.0F, 88.4F, true},         // y = 99 - 85 * 0.125
      {3200, 0, FadeShape::Linear, 1.0F, 126.0F, 21.0F, true},              // bent up to 16/17: kept 7 inside
      {0, 3200, FadeShape::EqualPower, 0.0F, 194.0F, 39.0F, false},         // the fade-out's middle at 11000 - 1600
  };
  for (const auto& c : cases) {
    Session session = session_of({track(1)});
    Clip clip = audio(1, 1000, 10000);
    clip.fade_in = {c.fade_in, c.shape, c.curvature};
    clip.fade_out = {c.fade_out, c.shape, c.curvature};
    EXPECT_EQ(fade_curve_handle_at(session, kLeft, Rect{0, 0, 1000, 100}, clip, c.px, c.py), c.expected)
        << c.fade_in << " " << c.px << "," << c.py;
  }
}

TEST(FadeMarks, NeedRoomVisibilityAndNoCrossfade) {
  // Clip 1000..11000 (x 110..210) with a 2000-sample fade-in: its mark at x 130.
  const auto with_fade_in = [](Clip clip, std::int64_t len) {
    clip.fade_in.len = len;
    return clip;
  };
  {
    const Session session = session_of({track(1, {with_fade_in(audio(1, 1000, 10000), 2000)})});
    const auto mark = fade_mark_at(session.tracks[0], session, kLeft, 8.0F, 132.0F);
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->clip.value, 1u);
    EXPECT_TRUE(mark->fade_in);
    EXPECT_FLOAT_EQ(mark->distance, 2.0F);
    EXPECT_FALSE(fade_mark_at(session.tracks[0], session, kLeft, 8.0F, 134.5F));  // beyond 4 points
  }
  {  // a mark 7 points from the clip start has no room
    const Session session = session_of({track(1, {with_fade_in(audio(1, 1000, 10000), 700)})});
    EXPECT_FALSE(fade_mark_at(session.tracks[0], session, kLeft, 8.0F, 117.0F));
  }
  {  // hidden under a later clip that covers it
    const Session session =
        session_of({track(1, {with_fade_in(audio(1, 1000, 10000), 2000), audio(2, 2500, 3000)})});
    EXPECT_FALSE(fade_mark_at(session.tracks[0], session, kLeft, 8.0F, 130.0F));
  }
  {  // a locked clip offers none
    Clip clip = with_fade_in(audio(1, 1000, 10000), 2000);
    clip.edit_locked = true;
    const Session session = session_of({track(1, {clip})});
    EXPECT_FALSE(fade_mark_at(session.tracks[0], session, kLeft, 8.0F, 130.0F));
  }
  {  // a fade-in that is one side of a crossfade offers none
    Clip early = audio(1, 0, 5000);
    early.fade_out.len = 2000;
    const Session session = session_of({track(1, {early, with_fade_in(audio(2, 3000, 10000), 2000)})});
    EXPECT_FALSE(fade_mark_at(session.tracks[0], session, kLeft, 8.0F, 150.0F));
  }
}

TEST(Seams, ExactJoinsWithoutCrowdingHandles) {
  const struct {
    std::int64_t b_start;
    std::int64_t b_fade_in;
    std::vector<std::int64_t> expected;
  } cases[] = {
      {5000, 0, {5000}},
      {5001, 0, {}},      // one-sample gap
      {4999, 0, {}},      // one-sample overlap
      {5000, 1300, {}},   // b's fade-in handle 13 points from the seam
      {5000, 1400, {5000}},
  };
  for (const auto& c : cases) {
    Clip b = audio(2, c.b_start, 4000);
    b.fade_in.len = c.b_fade_in;
    // Stored out of order: the seam is judged on the clips sorted by start.
    const Session session = session_of({track(1, {b, audio(1, 1000, 4000)})});
    const auto clips = lane_clips(session.tracks[0]);
    EXPECT_EQ(seam_crossfade(clips, session, kLeft), c.expected) << c.b_start << " " << c.b_fade_in;
  }
}

TEST(Snap, GridModesAlwaysOtherModesByTheFlag) {
  using davud_model::session::EditMode;
  // A sixteenth at 120 BPM and 48 kHz is 6000 samples.
  const struct {
    EditMode mode;
    bool flag;
    std::int64_t expected;
  } cases[] = {
      {EditMode::Grid, false, 6000},     {EditMode::GridRelative, false, 6000}, {EditMode::FreeMove, false, 6100},
      {EditMode::FreeMove, true, 6000},  {EditMode::Ripple, false, 6100},       {EditMode::PlaceAt, true, 6000},
  };
  for (const auto& c : cases) {
    Session session = session_of({track(1)});
    session.edit.edit_mode = c.mode;
    session.edit.set_flag("edit.snap_to_grid", c.flag);
    EXPECT_EQ(snap(session, 6100), c.expected) << static_cast<int>(c.mode) << " " << c.flag;
  }
}

TEST(LevelIcon, ShownForChangedLevelOrTheInfoFlagOnWideEnoughClips) {
  const struct {
    float gain_db;
    bool info;
    std::int64_t length;
    Rect lane;
    bool midi;
    bool shown;
  } cases[] = {
      {0.0F, false, 10000, {0, 0, 1000, 100}, false, false},
      {0.0F, true, 10000, {0, 0, 1000, 100}, false, true},
      {0.02F, false, 10000, {0, 0, 1000, 100}, false, true},
      {-0.02F, false, 10000, {0, 0, 1000, 100}, false, true},
      {0.005F, false, 10000, {0, 0, 1000, 100}, false, false},
      {0.02F, false, 4800, {0, 0, 1000, 100}, false, true},   // 48 points visible
      {0.02F, false, 4700, {0, 0, 1000, 100}, false, false},  // 47
      {0.02F, false, 10000, {0, 0, 1000, 29}, false, false},  // lane under 30 high
      {0.02F, false, 10000, {0, 0, 1000, 30}, false, true},
      {0.02F, false, 10000, {0, 0, 1000, 100}, true, false},  // MIDI: never
  };
  for (const auto& c : cases) {
    Session session = session_of({track(1)});
    session.edit.set_flag("view.clip.level_info", c.info);
    Clip clip = c.midi ? midi(1, 1000, c.length) : audio(1, 1000, c.length);
    clip.gain_db = c.gain_db;
    const auto icon = clip_level_icon(session, kLeft, c.lane, clip);
    EXPECT_EQ(icon.has_value(), c.shown) << c.gain_db << " " << c.length << " " << c.lane.bottom;
    if (icon) {
      EXPECT_EQ(*icon, (Rect{114, c.lane.bottom - 16, 123, c.lane.bottom - 3}));
    }
  }
  // The visible part counts: a clip starting left of the lane is measured from the lane's edge.
  Session session = session_of({track(1)});
  Clip clip = audio(1, 1000, 20000);
  clip.gain_db = 3.0F;
  EXPECT_EQ(clip_level_icon(session, kLeft, Rect{170, 0, 1000, 100}, clip), (Rect{174, 84, 183, 97}));
  EXPECT_FALSE(clip_level_icon(session, kLeft, Rect{170, 0, 217, 100}, clip));
}

}  // namespace edit_window_hit_test_test
