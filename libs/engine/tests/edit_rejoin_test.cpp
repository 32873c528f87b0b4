/*
 * Checks joining neighbouring audio clips back into one, merging MIDI clips over a range, and
 * moving a MIDI clip's start while its notes stay put on the timeline. Each test fills a track in
 * the fixture's session, runs an edit on it and reads the clips back. Audio pieces join when their
 * source offsets line up and their mute and gain agree. Clips are placed in samples but notes in
 * ticks, 25 samples to a tick.
 */
#include <gtest/gtest.h>

#include "davud/engine/edit/placement.h"
#include "davud/engine/edit/rejoin.h"
#include "davud/engine/edit/split.h"
#include "edit_fixture.h"

namespace edit_rejoin_test_detail {

using namespace edit_test;
namespace ed = davud_engine::edit;
using davud_midi::sequence::Note;
using davud_midi::sequence::Sequence;
using davud_model::clip::MidiContent;

class RejoinTest : public ::testing::Test, public EditFixture {};

// 120 BPM at 48 kHz: 25 samples per tick.
constexpr std::int64_t kSamplesPerTick = 25;

// The cut falls 1500 samples into the clip, between the two envelope points, where the level is -3
// + 5 * 1500 / 4000 = -1.125 dB. Both pieces need that level at the seam for the joined curve to
// match.
TEST_F(RejoinTest, SeparatedClipRejoinsToTheOriginal) {
  const TrackId t = track();
  Clip c = audio(1000, 5000, 300);
  c.fade_in.len = 100;
  c.fade_out.len = 200;
  c.gain_env = {{0, -3.0F}, {4000, 2.0F}};
  put(t, c);
  ed::separate_at(session, t, 2500);
  EXPECT_EQ(ed::rejoin(session, t, 2499, 2501), 1U);
  ASSERT_EQ(clips(t).size(), 1U);
  Clip got = clips(t)[0];
  // Each side of the cut may leave one point at the seam, hence up to two more than before.
  EXPECT_LE(got.gain_env.size(), c.gain_env.size() + 2);
  for (std::int64_t p = 0; p < 5000; p += 125) EXPECT_NEAR(got.env_db_at(p), c.env_db_at(p), 1e-4) << p;
  // The curve was compared by level above. Putting the original points back lets the next line
  // compare the rest of the clip exactly.
  got.gain_env = c.gain_env;
  EXPECT_EQ(got, c);
}

// Pieces line up when the second offset equals the first offset plus the distance between the
// starts: 0 + 1000 for contiguous pieces, 0 + 3000 across the gap, which the join bridges. An
// overlap is refused even though its offset of 900 lines up.
TEST_F(RejoinTest, WhichPiecesJoin) {
  struct Case {
    const char* name;
    std::int64_t second_offset;  // the second piece starts at 1000
    bool second_muted;
    float second_gain;
    std::int64_t second_start;
    std::size_t joins;
  } cases[] = {
      {"contiguous", 1000, false, 0.0F, 1000, 1},
      {"slipped", 1001, false, 0.0F, 1000, 0},
      {"muted differs", 1000, true, 0.0F, 1000, 0},
      {"gain differs", 1000, false, 1.0F, 1000, 0},
      {"gap with lined-up offsets", 3000, false, 0.0F, 3000, 1},
      {"overlap", 900, false, 0.0F, 900, 0},
  };
  for (const Case& k : cases) {
    EditFixture f;
    const TrackId t = f.track();
    f.add(t, 0, 1000, 0);
    Clip b = f.audio(k.second_start, 1000, k.second_offset);
    b.muted = k.second_muted;
    b.gain_db = k.second_gain;
    f.put(t, b);
    EXPECT_EQ(ed::rejoin(f.session, t, 0, 5000), k.joins) << k.name;
    EXPECT_TRUE(sorted_by_start_id(f.clips(t))) << k.name;
  }
}

TEST_F(RejoinTest, ThreePiecesJoinInOneCall) {
  const TrackId t = track();
  add(t, 0, 100, 0);
  add(t, 100, 100, 100);
  add(t, 200, 100, 200);
  // The result counts joins, not pieces, so three pieces give 2.
  EXPECT_EQ(ed::rejoin(session, t, 0, 300), 2U);
  EXPECT_EQ(extents(t), (std::vector<Extent>{{0, 300}}));
  EXPECT_EQ(ed::rejoin(session, TrackId{999}, 0, 300), 0U);
}

TEST_F(RejoinTest, SeamOutsideTheWindowDoesNotJoin) {
  const TrackId t = track();
  add(t, 0, 100, 0);
  add(t, 100, 100, 100);
  // The seam is at 100. This window starts after it, and the next one ends one sample before it.
  EXPECT_EQ(ed::rejoin(session, t, 150, 300), 0U);
  EXPECT_EQ(ed::rejoin(session, t, -50, 99), 0U);
}

TEST_F(RejoinTest, EnvelopeSeamHoldsThePreviousLevel) {
  const TrackId t = track();
  add(t, 0, 1000, 0);
  Clip b = audio(1000, 1000, 1000);
  b.gain_env = {{0, 3.0F}};
  put(t, b);
  ASSERT_EQ(ed::rejoin(session, t, 0, 2000), 1U);
  const Clip& got = clips(t)[0];
  // The first piece has no envelope and plays at 0 dB. The point at 999 holds that level up to the
  // seam, and the second piece's own point moves from 0 to 1000.
  EXPECT_EQ(got.gain_env, (std::vector<davud_model::clip::GainPoint>{{999, 0.0F}, {1000, 3.0F}}));
}

TEST_F(RejoinTest, ConsolidateMidi) {
  const TrackId audio_track = track();
  EXPECT_FALSE(ed::consolidate_midi(session, audio_track, 0, 100));
  EXPECT_FALSE(ed::consolidate_midi(session, TrackId{999}, 0, 100));

  const TrackId t = track(TrackKind::Instrument);
  Sequence first;
  first.notes = {Note{}, Note{}};
  first.notes[0].start = 0;
  first.notes[0].length = 960;
  first.notes[1].start = 100;
  first.notes[1].length = 5000;  // crosses the clip's end
  put(t, Clip::midi(session.new_clip_id(), "a", 0, 400 * kSamplesPerTick, first));
  Sequence muted;
  muted.notes = {Note{}};
  Clip m = Clip::midi(session.new_clip_id(), "b", 1000 * kSamplesPerTick, 100 * kSamplesPerTick, muted);
  m.muted = true;
  put(t, m);
  Sequence later;
  later.notes = {Note{}};
  later.notes[0].start = 10;
  put(t, Clip::midi(session.new_clip_id(), "c", 2000 * kSamplesPerTick, 400 * kSamplesPerTick, later));

  ASSERT_TRUE(ed::consolidate_midi(session, t, 0, 3000 * kSamplesPerTick));
  ASSERT_EQ(clips(t).size(), 1U);
  const Clip& got = clips(t)[0];
  // The new clip fills the requested range, although the last source clip ends at tick 2400.
  EXPECT_EQ(Extent(got.start, got.length), Extent(0, 3000 * kSamplesPerTick));
  EXPECT_EQ(got.name, session.track(t)->name);
  const Sequence& seq = *std::get<MidiContent>(got.content).sequence;
  // Two notes come from the first clip and one from the last; the muted clip gives none.
  ASSERT_EQ(seq.notes.size(), 3U);
  EXPECT_EQ(seq.notes[1].start, 100);
  // The first clip ends at tick 400, so the note starting at 100 is cut from 5000 ticks to 300.
  EXPECT_EQ(seq.notes[1].length, 300);
  EXPECT_EQ(seq.notes[2].start, 2010);

  // An empty range still places an empty clip of the range's length.
  ASSERT_TRUE(ed::consolidate_midi(session, t, 5000000, 5000100));
  EXPECT_EQ(clips(t).back().length, 100);
  EXPECT_TRUE(std::get<MidiContent>(clips(t).back().content).sequence->notes.empty());
}

TEST_F(RejoinTest, RebaseMidiStart) {
  Sequence seq;
  seq.notes = {Note{}, Note{}};
  seq.notes[0].start = 100;
  seq.notes[1].start = 600;
  Clip c = Clip::midi(ClipId{1}, "m", 0, 48000, seq);
  c.start = 480 * kSamplesPerTick;
  // The clip's start is moved first and the old start is passed in. The start went from tick 0 to
  // 480, so the note at 100 now lies before the clip and is dropped, and the one at 600 becomes
  // 600 - 480 = 120.
  ed::rebase_midi_start(c, 0, session.tempo, 48000);
  auto notes = std::get<MidiContent>(c.content).sequence->notes;
  ASSERT_EQ(notes.size(), 1U);
  EXPECT_EQ(notes[0].start, 120);
  // Moving the start earlier keeps every note, later in the clip.
  c.start = 0;
  // Going back adds the 480 ticks again, 120 + 480 = 600, but the dropped note does not return.
  ed::rebase_midi_start(c, 480 * kSamplesPerTick, session.tempo, 48000);
  notes = std::get<MidiContent>(c.content).sequence->notes;
  ASSERT_EQ(notes.size(), 1U);
  EXPECT_EQ(notes[0].start, 600);
}

}  // namespace edit_rejoin_test_detail
