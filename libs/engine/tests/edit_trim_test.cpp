/*
 * Checks moving the edges of clips and the limits that hold them: neighbours, timeline zero, the
 * length of the source, and in ripple mode the room before a locked clip. trimmed returns the
 * resulting clip, while trim_clip also changes the track and moves later clips when asked to
 * ripple. The range and edge trims work on a whole track, and trim_mates finds the clips on
 * grouped tracks that share an edge.
 */
#include <gtest/gtest.h>

#include <limits>

#include "davud/engine/edit/trim.h"
#include "edit_fixture.h"

namespace edit_trim_test_detail {

using namespace edit_test;
namespace ed = davud_engine::edit;
using davud_model::clip::AudioContent;

// The fixture's audio clips play a source of 100,000 frames.
struct TrimFixture : EditFixture {
  // Material limits are looked up by source id in session.sources, so the source has to be
  // registered before any test trims an audio clip.
  TrimFixture() {
    davud_model::source::Source src;
    src.id = SourceId{900};
    src.frames = 100000;
    session.sources.push_back(src);
  }
};

class TrimTest : public ::testing::Test, public TrimFixture {};

// The span is where the whole source would lie on the timeline: it begins at start - offset *
// stretch and is frames * stretch long. With stretch 2 that is 5000 - 2000 = 3000, up to 3000 +
// 200000 = 203000. A MIDI clip or an unknown source has no span.
TEST_F(TrimTest, MaterialSpanFollowsOffsetAndStretch) {
  Clip c = audio(5000, 1000, 1000);
  EXPECT_EQ(ed::material_len(session, c), 100000);
  EXPECT_EQ(ed::material_span(session, c), (ed::MaterialSpan{4000, 104000}));
  c.stretch = 2.0;
  EXPECT_EQ(ed::material_span(session, c), (ed::MaterialSpan{3000, 203000}));
  const Clip midi = Clip::midi(ClipId{1}, "m", 0, 10, {});
  EXPECT_FALSE(ed::material_span(session, midi));
  EXPECT_FALSE(ed::material_len(session, audio(0, 10, 0, SourceId{12345})));
}

// The clip runs from 5000 to 6000, and its start stops at the latest of three limits: the previous
// clip's end, the start of the material, and zero. With offset 1000 the material starts at 4000,
// which wins over the neighbour's 3000. The end stays at 6000 throughout, so a start past it stops
// at 5999.
TEST_F(TrimTest, TrimmedStartStopsAtNeighboursZeroAndMaterial) {
  struct Case {
    const char* name;
    std::int64_t previous_end;  // 0: no previous clip
    std::int64_t offset;
    std::int64_t requested;
    std::int64_t want_start;
  } cases[] = {
      {"previous clip", 3000, 5000, 0, 3000},
      {"material", 3000, 1000, 0, 4000},
      {"timeline zero", 0, 50000, -100, 0},
      {"shortening", 3000, 1000, 4500, 4500},
      {"past the end gives one sample", 0, 0, 9000, 5999},
  };
  for (const Case& k : cases) {
    TrimFixture f;
    const TrackId t = f.track();
    if (k.previous_end > 0) f.add(t, 1000, k.previous_end - 1000);
    const ClipId id = f.add(t, 5000, 1000, k.offset);
    const auto got = ed::trimmed(f.session, id, k.requested, std::nullopt, false);
    ASSERT_TRUE(got) << k.name;
    EXPECT_EQ(got->start, k.want_start) << k.name;
    EXPECT_EQ(got->end(), 6000) << k.name;
  }
}

TEST_F(TrimTest, TrimmedEndKeepsAnOverlapButDoesNotExtendIt) {
  const TrackId t = track();
  const ClipId a = add(t, 0, 2000);
  add(t, 1500, 1000);
  // The next clip starts at 1500, inside this one. The end may stay at 2000 but not move further
  // over the neighbour.
  EXPECT_EQ(ed::trimmed(session, a, std::nullopt, 5000, false)->end(), 2000);
  EXPECT_EQ(ed::trimmed(session, a, std::nullopt, 1800, false)->end(), 1800);
  // An end before the start still leaves one sample.
  EXPECT_EQ(ed::trimmed(session, a, std::nullopt, -50, false)->length, 1);
}

TEST_F(TrimTest, MidiHasNoMaterialLimit) {
  const TrackId t = track(TrackKind::Midi);
  const ClipId m = put(t, Clip::midi(session.new_clip_id(), "m", 5000, 1000, {}));
  EXPECT_EQ(ed::trimmed(session, m, 10, 90000, false)->start, 10);
  EXPECT_EQ(ed::trimmed(session, m, 10, 90000, false)->end(), 90000);
}

TEST_F(TrimTest, LockedOrMissingClipIsRefused) {
  const TrackId t = track();
  const ClipId locked = add_locked(t, 0, 100);
  EXPECT_FALSE(ed::trimmed(session, locked, 50, std::nullopt, false));
  EXPECT_FALSE(ed::trim_clip(session, ClipId{4242}, 50, std::nullopt, false));
}

TEST_F(TrimTest, RippleStartTrimKeepsTheStartAndMovesLaterClips) {
  const TrackId t = track();
  const ClipId a = add(t, 1000, 1000, 5000);
  add(t, 3000, 500);
  add_locked(t, 9000, 10);
  // The start moves 200 earlier, which reveals 200 more samples of source: the offset goes from
  // 5000 to 4800. In ripple mode that growth appears at the end instead, so the clip stays at 1000
  // and the one at 3000 moves to 3200.
  const auto got = ed::trim_clip(session, a, 800, std::nullopt, true);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->start, 1000);
  EXPECT_EQ(got->length, 1200);
  EXPECT_EQ(std::get<AudioContent>(got->content).offset, 4800);
  EXPECT_EQ(extents(t), (std::vector<Extent>{{1000, 1200}, {3200, 500}, {9000, 10}}));
}

TEST_F(TrimTest, RippleEndTrimIsLimitedByTheRoomBeforeALockedClip) {
  const TrackId t = track();
  const ClipId a = add(t, 0, 1000);
  add(t, 1000, 500);
  add_locked(t, 2000, 10);
  // The room after 1000 is 2000 - 1500 = 500.
  const auto got = ed::trim_clip(session, a, std::nullopt, 5000, true);
  ASSERT_TRUE(got);
  // The asked growth of 4000 is cut to 500, and the next clip then ends exactly where the locked
  // one starts.
  EXPECT_EQ(got->end(), 1500);
  EXPECT_EQ(extents(t), (std::vector<Extent>{{0, 1500}, {1500, 500}, {2000, 10}}));
}

TEST_F(TrimTest, TrimToRange) {
  const TrackId t = track();
  add(t, 0, 10000);    // spans the range: trimmed to it
  add(t, 2000, 1000);  // inside: untouched
  add(t, 9000, 500);   // touches only at the edge
  Clip faded = audio(4000, 4000);
  faded.fade_out.len = 3000;
  put(t, faded);
  // Counts the clips that were changed: the one spanning the range and the faded one, which
  // reached past 5000.
  EXPECT_EQ(ed::trim_to(session, t, 1000, 5000), 2U);
  EXPECT_EQ(extents(t), (std::vector<Extent>{{1000, 4000}, {2000, 1000}, {4000, 1000}, {9000, 500}}));
  // The faded clip is now 1000 long, so its fade of 3000 is shortened to fit.
  EXPECT_EQ(clips(t)[2].fade_out.len, 1000);
  EXPECT_EQ(ed::trim_to(session, TrackId{999}, 0, 1), 0U);
}

TEST_F(TrimTest, TrimEdgesAtAPosition) {
  const TrackId t = track();
  add(t, 0, 1000);
  add(t, 500, 1000);
  EXPECT_EQ(ed::trim_start_to(session, t, 700), 2U);
  EXPECT_EQ(extents(t), (std::vector<Extent>{{700, 300}, {700, 800}}));
  EXPECT_EQ(ed::trim_end_to(session, t, 900), 2U);
  EXPECT_EQ(extents(t), (std::vector<Extent>{{700, 200}, {700, 200}}));
  // Both clips now start at 700, so an end there would leave them empty; they are left as they
  // are.
  EXPECT_EQ(ed::trim_end_to(session, t, 700), 0U);
}

TEST_F(TrimTest, TrimMatesComeFromActiveEditGroups) {
  const TrackId t = track();
  const TrackId u = track();
  const TrackId v = track();
  const ClipId a = add(t, 1000, 500);
  const ClipId mate = add(u, 1000, 900);
  add_locked(v, 1000, 500);
  add(u, 0, 1000);  // its end is the edge, not its start
  davud_model::markers::Group group;
  group.members = {t, u, v};
  group.edit = true;
  group.active = false;
  session.groups.push_back(group);
  EXPECT_TRUE(ed::trim_mates(session, a, true).empty());
  session.groups[0].active = true;
  // The last argument picks the start edge. The mate starts at 1000 like the trimmed clip, and its
  // different length does not matter. The locked clip on the third track starts there too but is
  // left out.
  EXPECT_EQ(ed::trim_mates(session, a, true), (std::vector<ClipId>{mate}));
  // For the end edge at 1500 the only other clip ending there is the locked one.
  EXPECT_TRUE(ed::trim_mates(session, a, false).empty());
  EXPECT_TRUE(ed::trim_mates(session, ClipId{999}, true).empty());
}

}  // namespace edit_trim_test_detail
