/*
 * Checks making, finding and removing fades and crossfades on the clips of one track. Tests place
 * clips at chosen starts, lengths and source offsets, run one edit, and compare the clip edges and
 * fade lengths that are left. Source offsets matter because a clip can grow over its neighbour
 * only as far as its source has samples. A crossfade is found by overlap and belongs to the later
 * clip, at its start, which is why lookups by the earlier clip's id find nothing.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "davud/engine/edit/fades.h"
#include "fade_fixture.h"

namespace edit_fades_test {

namespace ed = davud_engine::edit;
using davud_model::ClipId;
using davud_model::clip::FadeShape;
using fade_test::TrackSession;

// Two clips of the long source with a fade range; what create_fades leaves.
struct CreateCase {
  const char* name;
  // An offset is the clip's first sample in the source, so right_off is also how far the right
  // clip can grow to the left.
  std::int64_t left_start, left_len, left_off;
  std::int64_t right_start, right_len, right_off;
  std::int64_t from, to;
  // A crossfade counts once though it sets two fades; plain fades count one each.
  std::uint64_t count;
  std::int64_t left_end, left_fade_out;
  std::int64_t right_start_after, right_off_after, right_fade_in;
};

// In short_head the right clip can start no earlier than 10'000 - 300 = 9'700, so its fade-in is
// 11'000 - 9'700 = 1'300 long while the left one still fades over all 2'000. In gap nothing grows:
// the left clip fades from 9'000 to its end, 1'000 samples, and the right one from 10'001 to
// 11'000, 999 samples.
const CreateCase kCreateCases[] = {
    // Enough material on both sides: both curves cover the whole range.
    {"butted", 0, 10'000, 0, 10'000, 10'000, 10'000, 9'000, 11'000, 1, 11'000, 2'000, 9'000, 9'000, 2'000},
    // The right clip has only 300 samples before it.
    {"short_head", 0, 10'000, 0, 10'000, 10'000, 300, 9'000, 11'000, 1, 11'000, 2'000, 9'700, 0, 1'300},
    // The left clip ends 500 samples before its source does.
    {"short_tail", 0, 10'000, fade_test::kSourceFrames - 10'500, 10'000, 10'000, 10'000, 9'000, 11'000, 1, 10'500,
     1'500, 9'000, 9'000, 2'000},
    // A one-sample gap: no crossfade, a plain fade at each reached edge.
    {"gap", 0, 10'000, 0, 10'001, 10'000, 10'000, 9'000, 11'000, 2, 10'000, 1'000, 10'001, 10'000, 999},
    // An overlap is no butt joint either.
    {"overlap", 0, 10'100, 0, 10'000, 10'000, 10'000, 9'000, 11'000, 2, 10'100, 1'100, 10'000, 10'000, 1'000},
    // A range wholly inside one clip makes nothing.
    {"inside", 0, 10'000, 0, 10'000, 10'000, 10'000, 2'000, 3'000, 0, 10'000, 0, 10'000, 10'000, 0},
    // The joint must lie strictly inside the range.
    {"joint_at_range_end", 0, 10'000, 0, 10'000, 10'000, 10'000, 9'000, 10'000, 1, 10'000, 1'000, 10'000, 10'000, 0},
};

class CreateFades : public testing::TestWithParam<CreateCase> {};

TEST_P(CreateFades, LeavesTheExpectedEdgesAndFades) {
  const CreateCase& c = GetParam();
  TrackSession t;
  t.audio(1, c.left_start, c.left_len, c.left_off);
  t.audio(2, c.right_start, c.right_len, c.right_off);
  EXPECT_EQ(ed::create_fades(t.session, t.track, c.from, c.to, FadeShape::SCurve), c.count);
  const auto& left = t.clip(1);
  const auto& right = t.clip(2);
  EXPECT_EQ(left.end(), c.left_end);
  EXPECT_EQ(left.fade_out.len, c.left_fade_out);
  EXPECT_EQ(right.start, c.right_start_after);
  // Start and offset must move by the same amount, or the right clip's audio would shift on the
  // timeline.
  EXPECT_EQ(std::get<davud_model::clip::AudioContent>(right.content).offset, c.right_off_after);
  EXPECT_EQ(right.end(), c.right_start + c.right_len) << "the right clip's end never moves";
  EXPECT_EQ(right.fade_in.len, c.right_fade_in);
  // Shape and bend are compared only where a fade-in was made.
  if (c.right_fade_in > 0) {
    EXPECT_EQ(right.fade_in.shape, FadeShape::SCurve);
    EXPECT_EQ(right.fade_in.curvature, 0.0F);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, CreateFades, testing::ValuesIn(kCreateCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An empty range, a reversed one and an unknown track each give zero and leave the clip without a
// fade.
TEST(CreateFadesTest, RefusesEmptyRangesAndUnknownTracks) {
  TrackSession t;
  t.audio(1, 0, 1'000, 0);
  EXPECT_EQ(ed::create_fades(t.session, t.track, 500, 500, FadeShape::Linear), 0U);
  EXPECT_EQ(ed::create_fades(t.session, t.track, 600, 500, FadeShape::Linear), 0U);
  EXPECT_EQ(ed::create_fades(t.session, davud_model::TrackId{999}, 0, 500, FadeShape::Linear), 0U);
  EXPECT_EQ(t.clip(1).fade_in.len, 0);
}

// The middle clip takes part in both crossfades, one at each end. Offsets from 5'000 up give the
// later clips source samples to grow back into.
TEST(CreateFadesTest, ChainOfButtedClipsCrossfadesEveryJoint) {
  TrackSession t;
  t.audio(1, 0, 1'000, 5'000);
  t.audio(2, 1'000, 1'000, 6'000);
  t.audio(3, 2'000, 1'000, 7'000);
  EXPECT_EQ(ed::create_fades(t.session, t.track, 500, 2'500, FadeShape::Linear), 2U);
  // Every clip stays sorted by start.
  const auto& clips = t.session.track(t.track)->clips();
  for (std::size_t i = 1; i < clips.size(); ++i) EXPECT_LE(clips[i - 1].start, clips[i].start);
  EXPECT_TRUE(ed::crossfade_of(t.session, ClipId{2}).has_value());
  EXPECT_TRUE(ed::crossfade_of(t.session, ClipId{3}).has_value());
}

// Whatever the crossfades move, the clip set is left in (start, id) order.
TEST(CreateFadesTest, ClipsStayInStartAndIdOrder) {
  struct Placed {
    std::uint64_t id;
    std::int64_t start, length, offset;
  };
  struct Case {
    const char* name;
    std::vector<Placed> clips;
    std::int64_t from, to;
  };
  // In the first row clip 3 moves back to 10, where clip 5 already starts, so the two must trade
  // places in the list: (10, 3) comes before (10, 5).
  const std::vector<Case> cases = {
      // The later clip (lower id) moves back onto the earlier one's start.
      {"one_sample_clips_butted", {{5, 10, 1, 0}, {3, 11, 1, 100}}, 0, 20},
      {"three_one_sample_clips", {{9, 10, 1, 0}, {7, 11, 1, 100}, {2, 12, 1, 200}}, 0, 20},
      {"long_clips_in_id_order", {{1, 0, 1'000, 5'000}, {2, 1'000, 1'000, 6'000}}, 500, 1'500},
  };
  for (const Case& c : cases) {
    TrackSession t;
    for (const Placed& p : c.clips) t.audio(p.id, p.start, p.length, p.offset);
    EXPECT_GT(ed::create_fades(t.session, t.track, c.from, c.to, FadeShape::Linear), 0U) << c.name;
    const auto& clips = t.session.track(t.track)->clips();
    for (std::size_t i = 1; i < clips.size(); ++i) {
      // Strictly less, so a clip listed twice would fail as well.
      EXPECT_LT(std::pair(clips[i - 1].start, clips[i - 1].id.value), std::pair(clips[i].start, clips[i].id.value))
          << c.name << " at " << i;
    }
  }
}

// The overlap [9'000, 10'001) is 1'001 samples long, and half of it rounds down to 500. Both clips
// therefore meet at 9'500, the earlier one losing 501 samples and the later one 500.
TEST(DeleteFadeTest, CrossfadeIsCutAtTheMiddleOfTheOverlap) {
  TrackSession t;
  // The helper returns a reference to the clip it placed, so the fade can be set on the spot.
  t.audio(1, 0, 10'001, 0).fade_out.len = 1'001;
  t.audio(2, 9'000, 11'000, 9'000).fade_in.len = 1'001;
  EXPECT_EQ(ed::delete_fade(t.session, ClipId{2}, true), ed::FadeRemoved::Crossfade);
  EXPECT_EQ(t.clip(1).end(), 10'001 - 501);
  EXPECT_EQ(t.clip(2).start, 9'000 + 500);
  EXPECT_EQ(t.clip(2).end(), 20'000);
  EXPECT_EQ(t.clip(1).fade_out.len, 0);
  EXPECT_EQ(t.clip(2).fade_in.len, 0);
}

TEST(DeleteFadeTest, PlainFadesAndNothing) {
  TrackSession t;
  t.audio(1, 0, 10'001, 0);  // overlaps clip 2 but has no fade-out
  t.audio(2, 9'000, 11'000, 9'000).fade_in.len = 1'001;
  t.session.find_clip_mut(ClipId{2})->fade_out.len = 0;
  // The flag picks the side: true is the fade-in, false the fade-out, which has no length here.
  EXPECT_EQ(ed::delete_fade(t.session, ClipId{2}, false), ed::FadeRemoved::Nothing);
  // An overlap alone is not removed as a crossfade. The earlier clip has no fade-out, so just the
  // fade-in goes and both clips keep their edges.
  EXPECT_EQ(ed::delete_fade(t.session, ClipId{2}, true), ed::FadeRemoved::Fade);
  // The whole fade returns to its default, shape and bend included, not just its length.
  EXPECT_EQ(t.clip(2).fade_in, davud_model::clip::Fade{});
  EXPECT_EQ(t.clip(1).end(), 10'001) << "a plain fade leaves the overlap";
  EXPECT_EQ(ed::delete_fade(t.session, ClipId{77}, true), ed::FadeRemoved::Nothing);
}

TEST(DeleteFadesTest, CountsClipsWithFadesAndSplitsOverlaps) {
  TrackSession t;
  t.audio(1, 0, 10'001, 0).fade_out.len = 1'001;
  t.audio(2, 9'000, 11'000, 9'000).fade_in.len = 1'001;
  t.audio(3, 30'000, 1'000, 0);
  // This counts clips, not joints, so the one crossfade gives 2; clip 3 lies in the range but has
  // no fade to count.
  EXPECT_EQ(ed::delete_fades(t.session, t.track, 0, 40'000), 2U);
  EXPECT_EQ(t.clip(1).end(), 9'500);
  EXPECT_EQ(t.clip(2).start, 9'500);
  // An empty range touches the clips holding its start.
  t.session.find_clip_mut(ClipId{3})->fade_in.len = 10;
  EXPECT_EQ(ed::delete_fades(t.session, t.track, 30'000, 30'000), 1U);
  EXPECT_EQ(t.clip(3).fade_in.len, 0);
  EXPECT_EQ(ed::delete_fades(t.session, t.track, 31'000, 31'000), 0U);
}

// Neither clip has a fade here, so the overlap alone makes the crossfade. It runs from the later
// clip's start at 800 to the earlier clip's end at 1'000.
TEST(CrossfadeOfTest, FindsOnlyUnlockedAudioPartnersEndingInside) {
  TrackSession t;
  t.audio(1, 0, 1'000, 0);
  t.audio(2, 800, 1'000, 0);
  const auto xf = ed::crossfade_of(t.session, ClipId{2});
  ASSERT_TRUE(xf.has_value());
  EXPECT_EQ(*xf, (ed::Crossfade{t.track, ClipId{1}, 800, 1'000}));
  EXPECT_FALSE(ed::crossfade_of(t.session, ClipId{1}).has_value());
  // The last argument widens the hit range on both sides: 1'004 is within 5 of the end at 1'000,
  // while 1'006 and 794 are each 6 away from the nearer edge.
  const auto hit = ed::crossfade_at(t.session, t.track, 1'004, 5);
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->clip, ClipId{2});
  EXPECT_FALSE(ed::crossfade_at(t.session, t.track, 1'006, 5).has_value());
  EXPECT_FALSE(ed::crossfade_at(t.session, t.track, 794, 5).has_value());

  // A lock on either clip is enough to rule the crossfade out. The time lock is tried on the
  // earlier clip and the edit lock on the later one, with the first cleared in between so that
  // each is tested alone.
  t.session.find_clip_mut(ClipId{1})->time_locked = true;
  EXPECT_FALSE(ed::crossfade_of(t.session, ClipId{2}).has_value());
  t.session.find_clip_mut(ClipId{1})->time_locked = false;
  t.session.find_clip_mut(ClipId{2})->edit_locked = true;
  EXPECT_FALSE(ed::crossfade_of(t.session, ClipId{2}).has_value());
}

// The partner must be audio and must end inside the later clip. Clip 1 in the second session ends
// at 5'000, well past clip 2's end at 2'000, so the overlap has no side where one clip hands over
// to the other.
TEST(CrossfadeOfTest, IgnoresMidiAndContainedClips) {
  TrackSession t;
  t.midi(1, 0, 1'000);
  t.audio(2, 800, 1'000, 0);
  EXPECT_FALSE(ed::crossfade_of(t.session, ClipId{2}).has_value());
  TrackSession u;
  u.audio(1, 0, 5'000, 0);
  u.audio(2, 1'000, 1'000, 0);  // starts and ends inside clip 1
  EXPECT_FALSE(ed::crossfade_of(u.session, ClipId{2}).has_value());
  // Even a fade-in on the contained clip does not turn the overlap into a crossfade.
  u.session.find_clip_mut(ClipId{2})->fade_in.len = 7;
  EXPECT_FALSE(ed::crossfade_fades(u.session, ClipId{2}).has_value());
}

// The inner range is the part of the landing clip left between its two crossfades, in timeline
// positions.
struct LandingCase {
  const char* name;
  std::int64_t start, length;
  std::int64_t inner_start, inner_end;
  std::int64_t left_fade, right_fade;  // on the neighbours [0, 1000) and [2000, 3000)
};

// In both_edges the clip covers [800, 2'300): it overlaps the left neighbour by 1'000 - 800 = 200
// and the right one by 2'300 - 2'000 = 300, leaving [1'000, 2'000). In fully_inside it lies within
// the left neighbour and reaches neither of its edges, so no fade is made and the inner range is
// the whole clip.
const LandingCase kLandingCases[] = {
    {"both_edges", 800, 1'500, 1'000, 2'000, 200, 300}, {"left_only", 800, 700, 1'000, 1'500, 200, 0},
    {"fully_inside", 100, 500, 100, 600, 0, 0},         {"wide", 700, 1'600, 1'000, 2'000, 300, 300},
    {"no_neighbour", 1'200, 500, 1'200, 1'700, 0, 0},
};

class CrossfadeLanding : public testing::TestWithParam<LandingCase> {};

TEST_P(CrossfadeLanding, MakesCrossfadesAtOverlappedEdges) {
  const LandingCase& c = GetParam();
  TrackSession t;
  t.audio(1, 0, 1'000, 0);
  t.audio(2, 2'000, 1'000, 0);
  // The landing clip is not placed on the track; the call sets its fades directly, along with
  // those of the neighbours.
  auto landing = davud_model::clip::Clip::audio(ClipId{9}, "m", t.source, 0, c.start, c.length);
  const auto inner = ed::crossfade_landing(t.session, t.track, landing);
  EXPECT_EQ(inner, (std::pair<std::int64_t, std::int64_t>{c.inner_start, c.inner_end}));
  EXPECT_EQ(t.clip(1).fade_out.len, c.left_fade);
  EXPECT_EQ(t.clip(2).fade_in.len, c.right_fade);
  EXPECT_EQ(landing.fade_in.len, c.left_fade);
  EXPECT_EQ(landing.fade_out.len, c.right_fade);
}

INSTANTIATE_TEST_SUITE_P(Table, CrossfadeLanding, testing::ValuesIn(kLandingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The neighbours overlap each other, so the inner range would run backwards, from 1'000 to 900.
// The call then returns the clip's full range and leaves the fades alone.
TEST(CrossfadeLandingTest, OverlapsLongerThanTheClipMakeNothing) {
  std::pair<std::int64_t, std::int64_t> inner;
  TrackSession u;
  u.audio(1, 0, 1'000, 0);
  u.audio(2, 900, 1'000, 0);
  auto narrow = davud_model::clip::Clip::audio(ClipId{9}, "m", u.source, 0, 700, 600);
  // h = 300 and t = 1300 - 900 = 400: 700 > 600, so nothing changes.
  inner = ed::crossfade_landing(u.session, u.track, narrow);
  EXPECT_EQ(inner, (std::pair<std::int64_t, std::int64_t>{700, 1'300}));
  EXPECT_EQ(u.clip(1).fade_out.len, 0);
  EXPECT_EQ(narrow.fade_in.len, 0);
}

}  // namespace edit_fades_test
