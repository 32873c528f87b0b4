/*
 * Pins down how fades are previewed, drawn and grabbed, and how a crossfade is told from a plain
 * overlap. The cases sit largely in tables whose label or inputs are streamed into a failure, so
 * the broken row can be found. The preview, curve and handle checks work on bare clips and fades,
 * while the crossfade and neighbour checks first put clips into a track's clip set, because the
 * answer depends on what else lies there.
 */
#include "davud/ui/edit_window/fade_curves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <utility>

namespace edit_window_fade_curves_test {

using namespace davud_ui::edit_window;
using namespace davud_ui::edit_window::clips;
using davud_ui::edit_window::clips::Point;
using davud_model::ClipId;
using davud_model::clip::Clip;
using davud_model::clip::Fade;
using davud_model::clip::FadeShape;

Clip clip_of(std::uint64_t id, std::int64_t start, std::int64_t length) {
  Clip clip = Clip::audio(ClipId{id}, "c", davud_model::SourceId{1}, 0, start, length);
  clip.fade_in = Fade{};
  clip.fade_out = Fade{};
  return clip;
}

// The dragged fade's length is the distance from the pointer's position to the clip's own edge,
// held between 1 and the clip's length. For the clip at 1,000 to 5,000, a fade-in dragged to 2,000
// is 1,000 long, one dragged to 200 would be -800 and becomes 1, and one dragged to 9,000 becomes
// 4,000. A drag keeps an existing shape and curvature; a clip with no fade set yet gets an
// S-curve.
TEST(PreviewFades, DragsAndBendsOfTheRunningGesture) {
  Clip plain = clip_of(5, 1'000, 4'000);  // ends at 5,000
  Clip shaped = plain;
  shaped.fade_in = Fade{500, FadeShape::Logarithmic, 0.3F};
  shaped.fade_out = Fade{700, FadeShape::Exponential, -0.2F};
  const struct {
    const char* what;
    const Clip* clip;
    // Names its clip by id, so a gesture for clip 6 must leave clip 5's fades as they are. In a
    // crossfade bend the first id takes the first value on its fade-in, and the second id takes
    // the second value on its fade-out.
    std::optional<FadeGesture> gesture;
    Fade in;
    Fade out;
  } cases[] = {
      {"no gesture", &shaped, std::nullopt, shaped.fade_in, shaped.fade_out},
      {"fade-in before the start", &plain, FadeDrag{ClipId{5}, 200, true}, {1, FadeShape::SCurve, 0.0F}, {}},
      {"fade-in past the end", &plain, FadeDrag{ClipId{5}, 9'000, true}, {4'000, FadeShape::SCurve, 0.0F}, {}},
      {"existing fade-in keeps its shape", &shaped, FadeDrag{ClipId{5}, 2'000, true},
       {1'000, FadeShape::Logarithmic, 0.3F}, shaped.fade_out},
      {"fade-out before the start", &plain, FadeDrag{ClipId{5}, 0, false}, {}, {4'000, FadeShape::SCurve, 0.0F}},
      {"fade-out past the end", &shaped, FadeDrag{ClipId{5}, 6'000, false}, shaped.fade_in,
       {1, FadeShape::Exponential, -0.2F}},
      {"another clip's drag", &shaped, FadeDrag{ClipId{6}, 2'000, true}, shaped.fade_in, shaped.fade_out},
      {"bend", &shaped, FadeBend{ClipId{5}, 0.9F, false}, shaped.fade_in, {700, FadeShape::Exponential, 0.9F}},
      {"crossfade bend, incoming", &shaped, CrossfadeBend{ClipId{5}, ClipId{4}, -0.5F, 0.5F},
       {500, FadeShape::Logarithmic, -0.5F}, shaped.fade_out},
      {"crossfade bend, outgoing", &shaped, CrossfadeBend{ClipId{6}, ClipId{5}, -0.5F, 0.5F}, shaped.fade_in,
       {700, FadeShape::Exponential, 0.5F}},
  };
  for (const auto& c : cases) {
    const auto [in, out] = clip_preview_fades(*c.clip, c.gesture);
    EXPECT_EQ(in, c.in) << c.what;
    EXPECT_EQ(out, c.out) << c.what;
  }
}

// The count is bounded at both ends: zero width still gives 2 segments, and 5,000 points at 4
// pixels each, 20,000 pixels across, give 4,096. A width of -10 counts like 10. A scale that is
// not a number gives the same 42 as a scale of 1, and an infinite width gives 64.
TEST(FadeCurve, SegmentCountFollowsTheDevicePixels) {
  const struct {
    float width;
    float height;
    float ppp;
    std::uint32_t n;
  } cases[] = {
      {10, 40, 1, 42},      {0, 40, 1, 2},        {-10, 40, 1, 42},     {2'000, 50, 2, 4'000},
      {5'000, 50, 4, 4'096}, {10, 40, 100, 160},  {10, 40, std::numeric_limits<float>::quiet_NaN(), 42},
      {std::numeric_limits<float>::infinity(), 40, 1, 64},
  };
  for (const auto& c : cases) EXPECT_EQ(curve_segments(c.width, c.height, c.ppp), c.n) << c.width << " " << c.ppp;
}

// Four segments need five points. Screen y grows downwards, so gain 0 lies on the rect's bottom at
// 110 and gain 1 on its top at 10. The exponential fade-out has gain 0.125 half way, which puts
// that point at 110 - 12.5 = 97.5.
TEST(FadeCurve, PointsRiseForAFadeInAndFallForAFadeOut) {
  const layout::Rect rect{0, 10, 100, 110};
  const Fade linear{100, FadeShape::Linear, 0.0F};
  const auto in = fade_curve_points(4, 20, 60, rect, linear, true);
  ASSERT_EQ(in.size(), 5U);
  EXPECT_EQ(in[0].x, 20.0F);
  EXPECT_EQ(in[0].y, 110.0F);
  EXPECT_EQ(in[2].x, 40.0F);
  EXPECT_EQ(in[2].y, 60.0F);
  EXPECT_EQ(in[4].y, 10.0F);
  const auto out = fade_curve_points(4, 20, 60, rect, Fade{100, FadeShape::Exponential, 0.0F}, false);
  EXPECT_EQ(out[0].y, 10.0F);
  EXPECT_EQ(out[2].y, 110.0F - 100.0F * 0.125F);
  EXPECT_EQ(out[4].y, 110.0F);
}

// The handle sits half way between the two x values, at the height of the shape's gain there.
// Equal power has gain 0.7071, so y is 100 - 70.71. A curvature of 1 lifts the linear midpoint to
// 0.94, y 6, which the margin turns into 7. A curvature that is not a number acts like 0.
TEST(FadeHandles, AtTheShapesMidpointKeptInsideTheRect) {
  const layout::Rect rect{0, 0, 100, 100};
  const struct {
    Fade fade;
    float y;
  } cases[] = {
      {{10, FadeShape::Linear, 0.0F}, 50.0F},
      {{10, FadeShape::EqualPower, 0.0F}, 100.0F - 70.710677F},
      {{10, FadeShape::SCurve, 0.0F}, 50.0F},
      {{10, FadeShape::Exponential, 0.0F}, 87.5F},
      {{10, FadeShape::Logarithmic, 0.0F}, 12.5F},
      {{10, FadeShape::Linear, 1.0F}, 7.0F},    // 0.94 of the height: held 7 points below the top
      {{10, FadeShape::Linear, -1.0F}, 93.0F},  // and 7 points above the bottom
      {{10, FadeShape::Linear, std::numeric_limits<float>::quiet_NaN()}, 50.0F},
  };
  for (const auto& c : cases) {
    const Point p = fade_control_position(c.fade, 10, 30, rect);
    EXPECT_EQ(p.x, 20.0F);
    EXPECT_NEAR(p.y, c.y, 1e-3F) << static_cast<int>(c.fade.shape) << " " << c.fade.curvature;
  }
  const Point centre = crossfade_centre(100, 300, rect, Fade{10, FadeShape::Linear, 0.0F},
                                        Fade{10, FadeShape::Linear, 0.0F});
  EXPECT_NEAR(centre.x, 200.0F, 1e-3F);
  EXPECT_NEAR(centre.y, 50.0F, 1e-3F);
}

TEST(InCrossfade, BothSidesOnlyForAPlainOverlap) {
  // P from 0 to 1,000 fading out over 200; C from 800 to 2,000 fading in over 200.
  const struct {
    const char* what;
    // Alters the two clips before they are copied into the track; a change made after push_back
    // would not reach the stored ones.
    std::function<void(Clip&, Clip&)> change;
    bool crossfade;
  } cases[] = {
      {"a plain crossfade", [](Clip&, Clip&) {}, true},
      {"P reaches past C's end", [](Clip& p, Clip&) { p.length = 2'500; }, false},
      {"P reaches exactly to C's end", [](Clip& p, Clip&) { p.length = 2'000; }, false},
      {"no overlap", [](Clip& p, Clip&) { p.length = 800; }, false},
      {"C without a fade-in", [](Clip&, Clip& c) { c.fade_in.len = 0; }, false},
      {"P edit-locked", [](Clip& p, Clip&) { p.edit_locked = true; }, false},
      {"C time-locked", [](Clip&, Clip& c) { c.time_locked = true; }, false},
      {"P is MIDI", [](Clip& p, Clip&) { p.content = davud_model::clip::MidiContent{}; }, false},
  };
  // The list order is the layering (Send to Back, Bring to Front), not the
  // order in time: either way round the two clips make the same crossfade.
  for (const bool p_below : {true, false}) {
    for (const auto& c : cases) {
      Clip p = clip_of(1, 0, 1'000);
      p.fade_out = Fade{200, FadeShape::Linear, 0.0F};
      Clip x = clip_of(2, 800, 1'200);
      x.fade_in = Fade{200, FadeShape::Linear, 0.0F};
      c.change(p, x);
      auto track = davud_model::track::Track::create(davud_model::TrackId{1}, "t", davud_model::track::TrackKind::Audio,
                                                     davud_model::mixer::ChannelFormat::stereo(), {});
      track.clipsets[0].clips.push_back(p_below ? p : x);
      track.clipsets[0].clips.push_back(p_below ? x : p);
      EXPECT_EQ(in_crossfade(track, x, true), c.crossfade) << c.what << " " << p_below;
      EXPECT_EQ(in_crossfade(track, p, false), c.crossfade) << c.what << " " << p_below;
      // P has nothing before it, so its fade-in side is no crossfade, whatever the row changed.
      EXPECT_FALSE(in_crossfade(track, p, true)) << c.what << " " << p_below;
    }
  }
  // A clip found in no clip set has no neighbours.
  auto track = davud_model::track::Track::create(davud_model::TrackId{1}, "t", davud_model::track::TrackKind::Audio,
                                                 davud_model::mixer::ChannelFormat::stereo(), {});
  EXPECT_FALSE(neighbours(track, clip_of(9, 0, 10)).found);
}

// The clips are 500 long and all overlap, so the order has to come from the start and then the id,
// not from where a clip ends.
TEST(Neighbours, AreTheClipsBeforeAndAfterInTimeWhateverTheLayering) {
  // Clips 1 at 0, 2 at 100, and 3 and 4 both at 200 (their ids order them),
  // layered 3, 1, 4, 2 from the bottom.
  auto track = davud_model::track::Track::create(davud_model::TrackId{1}, "t", davud_model::track::TrackKind::Audio,
                                                 davud_model::mixer::ChannelFormat::stereo(), {});
  for (const auto& [id, start] : {std::pair{3, 200}, {1, 0}, {4, 200}, {2, 100}})
    track.clipsets[0].clips.push_back(clip_of(static_cast<std::uint64_t>(id), start, 500));
  const struct {
    std::uint64_t id;
    std::int64_t start;
    std::optional<std::uint64_t> before, after;
  } cases[] = {{1, 0, std::nullopt, 2}, {2, 100, 1, 3}, {3, 200, 2, 4}, {4, 200, 3, std::nullopt}};
  for (const auto& c : cases) {
    // Asks with a newly made clip instead of the stored one, so the lookup cannot depend on the
    // clip's address.
    const auto near = neighbours(track, clip_of(c.id, c.start, 500));
    ASSERT_TRUE(near.found) << c.id;
    EXPECT_EQ(near.predecessor ? std::optional(near.predecessor->id.value) : std::nullopt, c.before) << c.id;
    EXPECT_EQ(near.successor ? std::optional(near.successor->id.value) : std::nullopt, c.after) << c.id;
  }
}

}  // namespace edit_window_fade_curves_test
