/*
 * Checks where the two curves of a crossfade meet and how far its edges can move. The first tests
 * work on bare fades, finding the meeting point of a fade-in and a fade-out and the bends that put
 * it at a given place. The later ones build a session with one overlapping pair, name the
 * crossfade by the clip that fades in, and read the result back from both clips. Each row of the
 * move table is first asked as a question and then applied as an edit, and the two answers must
 * agree.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "davud/engine/edit/crossfade.h"
#include "fade_fixture.h"

namespace edit_crossfade_test {

namespace ed = davud_engine::edit;
using davud_model::ClipId;
using davud_model::clip::Fade;
using davud_model::clip::FadeShape;
using fade_test::TrackSession;

Fade fade(FadeShape shape, float curvature = 0.0F) {
  Fade f;
  f.len = 1'000;
  f.shape = shape;
  f.curvature = curvature;
  return f;
}

// Equal shapes mirror each other and meet halfway: the linear pair at gain 0.5, the equal-power
// pair at the square root of 0.5, about 0.707.
TEST(FadesCrossTest, CrossingPoints) {
  const auto linear = ed::fades_cross(fade(FadeShape::Linear), fade(FadeShape::Linear));
  EXPECT_NEAR(linear.along, 0.5F, 1e-6F);
  EXPECT_NEAR(linear.gain, 0.5F, 1e-6F);
  const auto power = ed::fades_cross(fade(FadeShape::EqualPower), fade(FadeShape::EqualPower));
  EXPECT_NEAR(power.along, 0.5F, 1e-6F);
  EXPECT_NEAR(power.gain, std::sqrt(0.5F), 1e-5F);
  // A bend of 0.8 lifts the fade-in above its straight line, so it meets the falling line before
  // the middle.
  const auto bent = ed::fades_cross(fade(FadeShape::Linear, 0.8F), fade(FadeShape::Linear));
  EXPECT_LT(bent.along, 0.5F);
}

TEST(CrossfadeBendsTest, LimitsAndSymmetry) {
  const Fade lin = fade(FadeShape::Linear);
  const Fade pow = fade(FadeShape::EqualPower);
  const auto flat = ed::crossfade_bends(lin, lin, 0.5F, 0.5F);
  EXPECT_NEAR(flat.fade_in, 0.0F, 1e-6F);
  EXPECT_NEAR(flat.fade_out, 0.0F, 1e-6F);
  // Unbent equal-power curves meet at about 0.707, so meeting at 0.5 takes a negative bend on
  // both.
  const auto power = ed::crossfade_bends(pow, pow, 0.5F, 0.5F);
  EXPECT_LT(power.fade_in, 0.0F);
  EXPECT_FLOAT_EQ(power.fade_in, power.fade_out);

  struct Same {
    float along, gain, along_as, gain_as;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The asked point is held off the edges, 0 acting as 0.06 and 1 as 0.94. A NaN coordinate acts
  // as 0.5 while the other keeps its value.
  for (const Same& c : {Same{0.0F, 0.5F, 0.06F, 0.5F}, Same{0.5F, 1.0F, 0.5F, 0.94F}, Same{nan, 0.3F, 0.5F, 0.3F},
                        Same{0.2F, nan, 0.2F, 0.5F}}) {
    const auto got = ed::crossfade_bends(pow, lin, c.along, c.gain);
    const auto want = ed::crossfade_bends(pow, lin, c.along_as, c.gain_as);
    EXPECT_FLOAT_EQ(got.fade_in, want.fade_in) << c.along << " " << c.gain;
    EXPECT_FLOAT_EQ(got.fade_out, want.fade_out) << c.along << " " << c.gain;
  }
}

// Y = clip 1 on [0, 11000), X = clip 2 on [10000, 20000): a 1000-sample crossfade.
struct XfadeSession : TrackSession {
  // The offsets say where each clip begins in its source, so x_offset is also the number of
  // samples X can grow to the left.
  explicit XfadeSession(std::int64_t x_offset = 10'000, std::int64_t y_offset = 0) {
    audio(1, 0, 11'000, y_offset);
    audio(2, 10'000, 10'000, x_offset);
  }
};

TEST(CentreCrossfadeTest, StoredBendsCrossWhereAsked) {
  XfadeSession t;
  const auto bends = ed::centre_crossfade(t.session, ClipId{2}, 0.3F, 0.6F);
  ASSERT_TRUE(bends.has_value());
  EXPECT_EQ(t.clip(2).fade_in.curvature, bends->fade_in);
  EXPECT_EQ(t.clip(1).fade_out.curvature, bends->fade_out);
  const auto cross = ed::fades_cross(t.clip(2).fade_in, t.clip(1).fade_out);
  EXPECT_NEAR(cross.along, 0.3F, 2e-3F);
  EXPECT_NEAR(cross.gain, 0.6F, 2e-3F);
  // Clip 1 has no earlier clip under its start, so there is no crossfade to name by it.
  EXPECT_FALSE(ed::centre_crossfade(t.session, ClipId{1}, 0.5F, 0.5F).has_value());
}

// The slide moves both edges of the crossfade, the two changes one edge each; start and end are
// the timeline positions that result.
struct MoveCase {
  const char* name;
  std::int64_t x_offset, y_offset;
  std::int64_t slide, start_change, end_change;
  std::int64_t start, end;
};

constexpr std::int64_t kFar = 1'000'000'000;
// Leaves Y 200 source samples after its end, so the crossfade can end at 11'200 at the latest.
constexpr std::int64_t kYShortTail = static_cast<std::int64_t>(fade_test::kSourceFrames) - 11'000 - 200;

// The slide is applied first, then the start change, then the end change, each held to its limits.
// In the last row the slide stops at [1, 1'001), the start then moves right to 1'001 - 32 = 969,
// and the end stops one sample before X's end, at 19'999.
const MoveCase kMoveCases[] = {
    {"unchanged", 10'000, 0, 0, 0, 0, 10'000, 11'000},
    {"left_stops_after_y_start", 10'000, 0, -kFar, 0, 0, 1, 1'001},
    {"left_stops_at_x_material", 300, 0, -kFar, 0, 0, 9'700, 10'700},
    {"right_stops_before_x_end", 10'000, 0, kFar, 0, 0, 18'999, 19'999},
    {"right_stops_at_y_material", 10'000, kYShortTail, kFar, 0, 0, 10'200, 11'200},
    {"start_drag_keeps_32", 10'000, 0, 0, kFar, 0, 10'968, 11'000},
    {"end_drag_keeps_32", 10'000, 0, 0, 0, -kFar, 10'000, 10'032},
    {"slide_then_widen", 10'000, 0, -500, -100, 200, 9'400, 10'700},
    {"saturating_changes", 10'000, 0, std::numeric_limits<std::int64_t>::min(),
     std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max(), 969, 19'999},
};

class CrossfadeMoved : public testing::TestWithParam<MoveCase> {};

TEST_P(CrossfadeMoved, StaysWithinBothClipsMaterial) {
  const MoveCase& c = GetParam();
  XfadeSession t(c.x_offset, c.y_offset);
  const auto span = ed::crossfade_moved(t.session, ClipId{2}, c.slide, c.start_change, c.end_change);
  ASSERT_TRUE(span.has_value());
  EXPECT_EQ(*span, (std::pair<std::int64_t, std::int64_t>{c.start, c.end}));

  // Applying the same request must give the same range, so asking beforehand must not have moved
  // the clips.
  const auto applied = ed::adjust_crossfade(t.session, ClipId{2}, c.slide, c.start_change, c.end_change);
  ASSERT_EQ(applied, span);
  const auto& x = t.clip(2);
  const auto& y = t.clip(1);
  EXPECT_EQ(x.start, c.start);
  EXPECT_EQ(x.end(), 20'000) << "X keeps its end";
  // The offset moves with the start, so the audio stays where it was on the timeline. With offset
  // 300 and a start of 9'700 it becomes 0.
  EXPECT_EQ(std::get<davud_model::clip::AudioContent>(x.content).offset, c.x_offset + (c.start - 10'000));
  EXPECT_EQ(y.end(), c.end);
  EXPECT_EQ(x.fade_in.len, std::min(x.length, c.end - c.start));
  EXPECT_EQ(y.fade_out.len, std::min(y.length, c.end - c.start));
  const auto xf = ed::crossfade_of(t.session, ClipId{2});
  ASSERT_TRUE(xf.has_value());
  EXPECT_EQ(xf->start, c.start);
  EXPECT_EQ(xf->end, c.end);
}

// The row name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Table, CrossfadeMoved, testing::ValuesIn(kMoveCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CrossfadeMovedTest, NoCrossfadeGivesNone) {
  XfadeSession t;
  EXPECT_FALSE(ed::crossfade_moved(t.session, ClipId{1}, 10, 0, 0).has_value());
  EXPECT_FALSE(ed::adjust_crossfade(t.session, ClipId{1}, 10, 0, 0).has_value());
  EXPECT_FALSE(ed::crossfade_moved(t.session, ClipId{42}, 10, 0, 0).has_value());
}

}  // namespace edit_crossfade_test
