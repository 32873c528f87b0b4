/*
 * Checks cutting clips in two at a timeline position. split_clip works on a single clip and
 * returns both pieces, while separate_at cuts the clips of a track that straddle the position,
 * taking new ids from session.next_id. The left piece keeps the old id. separate_at also numbers
 * automatic names at once; separate_at_if leaves names alone, so several cuts can be made first
 * and auto_name_new_clips can number the new pieces afterwards in time order.
 */
#include <gtest/gtest.h>

#include "davud/engine/edit/split.h"
#include "edit_fixture.h"

namespace edit_split_test_detail {

using namespace edit_test;
namespace ed = davud_engine::edit;
using davud_midi::sequence::CtrlEvent;
using davud_midi::sequence::Note;
using davud_midi::sequence::Sequence;
using davud_model::clip::AudioContent;
using davud_model::clip::MidiContent;

class SplitTest : public ::testing::Test, public EditFixture {};

// Both pieces must keep at least one sample, so the position has to lie after the start and before
// the end. A clip from 1000 to 1500 can be cut at 1001 and 1499 but not at its edges, and a clip
// of one sample not at all.
TEST_F(SplitTest, CutsOnlyStrictlyInside) {
  const Clip c = audio(1000, 500);
  const Clip one = audio(0, 1);
  struct Case {
    const Clip* clip;
    std::int64_t at;
    bool cuts;
  } cases[] = {{&c, 1000, false}, {&c, 1500, false}, {&c, 999, false}, {&c, 1001, true},
               {&c, 1499, true},  {&one, 0, false},  {&one, 1, false}};
  for (const Case& k : cases) {
    EXPECT_EQ(ed::split_clip(*k.clip, k.at, ClipId{77}, session.tempo, 48000).has_value(), k.cuts) << k.at;
  }
}

// The clip runs from 1000 to 5000 and is cut 1000 samples in. Envelope and snap point count from
// the clip's start, so in the right piece they move back by 1000.
TEST_F(SplitTest, PiecesDivideOffsetFadesSnapAndEnvelope) {
  Clip c = audio(1000, 4000, 100);
  c.stretch = 2.0;
  c.fade_in.len = 300;
  c.fade_out.len = 3500;
  c.snap_point = 2500;
  c.gain_env = {{0, 0.0F}, {2000, -10.0F}};
  const auto pieces = ed::split_clip(c, 2000, ClipId{77}, session.tempo, 48000);
  ASSERT_TRUE(pieces);
  const Clip& l = pieces->left;
  const Clip& r = pieces->right;
  EXPECT_EQ(l.id, c.id);
  EXPECT_EQ(r.id, ClipId{77});
  EXPECT_EQ(Extent(l.start, l.length), Extent(1000, 1000));
  EXPECT_EQ(Extent(r.start, r.length), Extent(2000, 3000));
  // Stretch 2: 1,000 timeline samples are 500 source frames.
  EXPECT_EQ(std::get<AudioContent>(r.content).offset, 600);
  EXPECT_EQ(std::get<AudioContent>(l.content).offset, 100);
  EXPECT_EQ(l.fade_in.len, 300);
  // The edges made by the cut get no fade; the old fades stay on the outer edges.
  EXPECT_EQ(l.fade_out, davud_model::clip::Fade{});
  EXPECT_EQ(r.fade_in, davud_model::clip::Fade{});
  // The fade-out of 3500 is longer than the right piece, so it is limited to that piece's 3000
  // samples.
  EXPECT_EQ(r.fade_out.len, 3000);
  // The snap point at 2500 lies in the right piece, at 2500 - 1000 = 1500; the left piece falls
  // back to 0.
  EXPECT_EQ(l.snap_point, 0);
  EXPECT_EQ(r.snap_point, 1500);
  // The ramp falls 10 dB over 2000 samples and is cut halfway, so the right piece begins at -5 dB.
  EXPECT_FLOAT_EQ(r.env_db_at(0), -5.0F);
  EXPECT_FLOAT_EQ(r.env_db_at(1000), -10.0F);
}

TEST_F(SplitTest, MidiNotesGoWhereTheyStart) {
  // 120 BPM at 48 kHz: 960 ticks are 24,000 samples, so 25 samples per tick.
  Sequence seq;
  seq.notes = {Note{}, Note{}, Note{}};
  seq.notes[0].start = 0;
  seq.notes[0].length = 5000;
  // The cut at sample 12000 is tick 480, so this note is the last tick on the left and the next
  // one the first on the right.
  seq.notes[1].start = 479;
  seq.notes[2].start = 480;
  seq.ctrls = {CtrlEvent{}, CtrlEvent{}};
  seq.ctrls[0].tick = 479;
  seq.ctrls[1].tick = 600;
  const Clip c = Clip::midi(ClipId{5}, "m", 0, 48000, seq);
  const auto pieces = ed::split_clip(c, 12000, ClipId{6}, session.tempo, 48000);
  ASSERT_TRUE(pieces);
  const Sequence& l = *std::get<MidiContent>(pieces->left.content).sequence;
  const Sequence& r = *std::get<MidiContent>(pieces->right.content).sequence;
  ASSERT_EQ(l.notes.size(), 2U);
  EXPECT_EQ(l.notes[0].length, 5000);  // kept whole
  EXPECT_EQ(l.notes[1].start, 479);
  ASSERT_EQ(r.notes.size(), 1U);
  EXPECT_EQ(r.notes[0].start, 0);
  ASSERT_EQ(l.ctrls.size(), 1U);
  ASSERT_EQ(r.ctrls.size(), 1U);
  // Events on the right count from the cut: 600 - 480 = 120.
  EXPECT_EQ(r.ctrls[0].tick, 120);
}

TEST_F(SplitTest, SeparateHandsTheHighestIdToTheEarliestCut) {
  const TrackId t = track();
  const ClipId a = add(t, 0, 1000);
  const ClipId b = add(t, 200, 1000);
  // Fixing the counter makes the ids predictable: two cuts take 50 and 51 and leave it at 52.
  session.next_id = 50;
  EXPECT_EQ(ed::separate_at(session, t, 500), 2U);
  EXPECT_EQ(session.next_id, 52U);
  std::vector<std::pair<std::int64_t, ClipId>> got;
  for (const Clip& c : clips(t)) got.emplace_back(c.start, c.id);
  // Both right pieces start at 500, so their order in the track is decided by id.
  const std::vector<std::pair<std::int64_t, ClipId>> want = {{0, a}, {200, b}, {500, ClipId{50}}, {500, ClipId{51}}};
  EXPECT_EQ(got, want);
  // The right piece of a (the earlier clip) took 51.
  EXPECT_EQ(clip(ClipId{51}).length, 500);
  EXPECT_EQ(clip(ClipId{50}).length, 700);
}

TEST_F(SplitTest, ZeroCounterHandsOutOne) {
  const TrackId t = track();
  add(t, 0, 1000);
  // Id 0 is not given to a clip; a counter at 0 starts with 1.
  session.next_id = 0;
  ed::separate_at(session, t, 10);
  EXPECT_TRUE(session.find_clip(ClipId{1}).has_value());
}

TEST_F(SplitTest, MissingTrackOrPositionOutsideCutsNothing) {
  const TrackId t = track();
  add(t, 0, 1000);
  EXPECT_EQ(ed::separate_at(session, TrackId{12345}, 10), 0U);
  // 1000 is the clip's end, which is not inside it.
  EXPECT_EQ(ed::separate_at(session, t, 1000), 0U);
  auto& tr = session.tracks.mut(*session.track_index(t));
  // Position 10 does lie inside the clip, so the count of 0 in the next check comes from the
  // changed active_clipset.
  tr.active_clipset = 9;
  EXPECT_EQ(ed::separate_at(session, t, 10), 0U);
}

TEST_F(SplitTest, AutoNamesCountInTimeOrder) {
  const TrackId t = track();
  davud_model::session::AutoName scheme{"Take", 3, 0, "", 40};
  session.auto_names[40] = scheme;
  Clip a = audio(0, 1000);
  Clip b = audio(2000, 1000);
  a.auto_name = 40;
  b.auto_name = 40;
  put(t, a);
  put(t, b);
  // Two cuts at once on one track need two straddling clips at one position.
  Clip c = audio(0, 3000);
  c.auto_name = 40;
  put(t, c);
  EXPECT_EQ(ed::separate_at(session, t, 500), 2U);
  // The two clips starting at 0 are cut and each right piece takes a number, 3 and 4, leaving the
  // counter at 5. The clip at 2000 is not cut and uses none.
  EXPECT_EQ(session.auto_names[40].number, 5U);
  std::vector<std::string> names;
  for (const Clip& x : clips(t)) {
    if (x.start == 500) names.push_back(x.name);
  }
  EXPECT_EQ(names.size(), 2U);
  EXPECT_NE(std::find(names.begin(), names.end(), "Take3"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "Take4"), names.end());
}

TEST_F(SplitTest, SeparateIfKeepsNamesAndAutoNameNewClipsNumbersByTime) {
  const TrackId t = track();
  session.auto_names[40] = davud_model::session::AutoName{"Cut", 1, 0, "-x", 40};
  Clip c = audio(0, 3000);
  c.auto_name = 40;
  c.name = "orig";
  put(t, c);
  Clip d = audio(5000, 1000);
  put(t, d);
  // These ids tell old clips from new ones later, so they must be collected before the first cut.
  std::unordered_set<ClipId> before;
  for (const Clip& x : clips(t)) before.insert(x.id);
  // The later cut is made first, so ids and time disagree. Numbering by time still gives Cut1-x to
  // the piece at 1000 and Cut2-x to the one at 2000.
  EXPECT_EQ(ed::separate_at_if(session, t, 2000, [](const Clip&) { return true; }), 1U);
  EXPECT_EQ(ed::separate_at_if(session, t, 1000, [](const Clip&) { return true; }), 1U);
  // The predicate turns down the only clip that straddles 5500, so nothing is cut.
  EXPECT_EQ(ed::separate_at_if(session, t, 5500, [](const Clip& x) { return x.start != 5000; }), 0U);
  for (const Clip& x : clips(t)) {
    if (x.start < 5000) {
      EXPECT_EQ(x.name, "orig");
    }
  }
  ed::auto_name_new_clips(session, t, before, [](const Clip&) { return true; });
  std::vector<std::string> names;
  for (const Clip& x : clips(t)) names.push_back(x.name);
  // The first and last clips were in the set of old ids and keep their names.
  EXPECT_EQ(names, (std::vector<std::string>{"orig", "Cut1-x", "Cut2-x", "a"}));
  EXPECT_EQ(session.auto_names[40].number, 3U);
}

}  // namespace edit_split_test_detail
