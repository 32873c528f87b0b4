// Merge MIDI and Merge Markers through Engine::execute.

#include <gtest/gtest.h>

#include "edit_fixture.h"

namespace paste_merge_test {

using namespace edit_fixture;
using davud_midi::sequence::Note;
using davud_midi::sequence::Sequence;
using davud_model::clip::MidiContent;
using davud_model::markers::MarkerKind;

// Merges copied MIDI clips and markers into a session that already has content. Most MIDI tests
// build a source on track C, copy it, empty the track and merge onto track A, where notes join a
// MIDI clip under the paste position and everything else is placed as clips of its own. Expected
// note positions are in ticks and clip positions in samples, so the tests convert between the two.
constexpr std::int64_t kBar = 96'000;  // samples of one 4/4 bar at 120 BPM and 48 kHz
// Four beats of 960 ticks. With 96,000 samples to the bar, one tick is 25 samples.
constexpr std::int64_t kBarTicks = 3840;

class CmdEditPasteMerge : public EditTest {
 protected:
  // Note ticks count from the clip's start. Every clip also gets one controller event, so a target
  // that has taken in one other clip must hold two.
  ClipId midi(std::size_t index, std::int64_t start, std::int64_t length, std::vector<std::int64_t> note_ticks) {
    Sequence sequence;
    for (const std::int64_t tick : note_ticks) sequence.notes.push_back(Note{64, 100, 64, 0, tick, 240});
    sequence.ctrls.push_back({0, 0, davud_midi::sequence::Cc{7}, 90});
    const ClipId id = engine.session_mut().new_clip_id();
    return put_clip(index, Clip::midi(id, "midi", start, length, std::move(sequence)));
  }

  // Copies track C (index 2) over [0, length) and empties it again.
  void copy_from_c(std::int64_t length) {
    run("edit.copy", {{"tracks", {"C"}}, {"start", 0}, {"end", length}});
    // Emptied directly in the session rather than by a command, so the clipboard keeps what was
    // just copied.
    track_mut(2).clipsets[0].clips.clear();
  }

  // Reads the whole sequence in stored order, including notes past the clip's visible end.
  std::vector<std::int64_t> note_starts(ClipId id) const {
    std::vector<std::int64_t> out;
    for (const Note& n : std::get<MidiContent>(clip(id).content).sequence->notes) out.push_back(n.start);
    return out;
  }
};

TEST_F(CmdEditPasteMerge, OntoAnEmptyTrackEveryClipIsPlaced) {
  midi(2, 0, kBar, {0});
  add_clip(2, kBar, kBar);
  copy_from_c(2 * kBar);
  // There is no clip to join, so the MIDI clip is placed as well as the audio one. They keep their
  // distance: 1,000 and 1,000 + 96,000.
  EXPECT_EQ(run("edit.paste_merge_midi", {{"tracks", {"A"}}, {"at", 1000}}), (Json{{"merged", 0}, {"placed", 2}}));
  EXPECT_EQ(extents(0), (std::vector<Extent>{{1000, kBar}, {1000 + kBar, kBar}}));
}

TEST_F(CmdEditPasteMerge, NotesJoinTheClipUnderThePastePositionWhichGrowsUpToTheNextClip) {
  midi(2, 0, kBar, {0, 960});
  copy_from_c(kBar);
  struct Case {
    std::int64_t at;
    std::optional<std::int64_t> next;  // start of a clip after the target
    std::int64_t length_after;
  };
  // The copied clip is one bar long. Pasted at one bar it ends with the target; at one and a half
  // it ends at two and a half, and the target grows to there unless the next clip, 1,000 samples
  // past bar two, stops it first.
  const Case cases[] = {
      {kBar, std::nullopt, 2 * kBar},                 // inside: nothing to grow
      {kBar + kBar / 2, std::nullopt, 2 * kBar + kBar / 2},
      {kBar + kBar / 2, 2 * kBar + 1000, 2 * kBar + 1000},
  };
  for (const Case& c : cases) {
    const ClipId target = midi(0, 0, 2 * kBar, {0});
    if (c.next) add_clip(0, *c.next, 500);
    EXPECT_EQ(run("edit.paste_merge_midi", {{"tracks", {"A"}}, {"at", c.at}}), (Json{{"merged", 1}, {"placed", 0}}));
    // The target starts at 0, so the paste position is also the offset inside it: 96,000 / 25 =
    // 3,840 and 144,000 / 25 = 5,760.
    const std::int64_t offset = c.at / 25;  // ticks at 120 BPM and 48 kHz
    EXPECT_EQ(note_starts(target), (std::vector<std::int64_t>{0, offset, offset + 960}));
    EXPECT_EQ(std::get<MidiContent>(clip(target).content).sequence->ctrls.size(), 2U);
    EXPECT_EQ(clip(target).length, c.length_after);
    // Clears the target and the next clip for the following case; the clipboard is used again.
    track_mut(0).clipsets[0].clips.clear();
  }
}

TEST_F(CmdEditPasteMerge, NotesBeyondTheEndTheNextClipAllowsStayInTheSequence) {
  midi(2, 0, kBar, {0, 3000});
  copy_from_c(kBar);
  const ClipId target = midi(0, 0, 2 * kBar, {});
  add_clip(0, 2 * kBar + 1000, 500);
  run("edit.paste_merge_midi", {{"tracks", {"A"}}, {"at", kBar + kBar / 2}});
  EXPECT_EQ(clip(target).length, 2 * kBar + 1000);
  // 5760 + 3000 ticks lies past the new end (7720 ticks) and is kept all the same.
  EXPECT_EQ(note_starts(target), (std::vector<std::int64_t>{5760, 8760}));
}

TEST_F(CmdEditPasteMerge, AMergeNeverShortensATargetThatOverlapsTheNextClip) {
  midi(2, 0, kBar, {0});
  copy_from_c(kBar);
  const ClipId target = midi(0, 0, 2 * kBar, {0});
  add_clip(0, kBar, 2 * kBar);  // overlaps the target's second bar
  run("edit.paste_merge_midi", {{"tracks", {"A"}}, {"at", kBar / 2 + kBar}});
  // The next clip starts at 96,000, before the target's end at 192,000. That start only limits
  // growth; taken as the new end it would cut off the second bar.
  EXPECT_EQ(clip(target).length, 2 * kBar);
}

TEST_F(CmdEditPasteMerge, AudioOnTheClipboardIsPlacedOverWhatLiesThere) {
  add_clip(2, 0, 1000);
  copy_from_c(1000);
  const ClipId target = midi(0, 0, kBar, {0});
  EXPECT_EQ(run("edit.paste_merge_midi", {{"tracks", {"A"}}, {"at", 500}}), (Json{{"merged", 0}, {"placed", 1}}));
  // The audio takes 500 to 1,500 and cuts the MIDI clip in two around it.
  EXPECT_EQ(extents(0), (std::vector<Extent>{{0, 500}, {500, 1000}, {1500, kBar - 1500}}));
  // The part on the left keeps the target's id.
  EXPECT_EQ(clip(target).length, 500);
}

TEST_F(CmdEditPasteMerge, TheOffsetComesFromTickPositionsAcrossATempoChange) {
  engine.session_mut().tempo = davud_time::tempo::TempoMap(davud_time::tempo::TempoMapData{{{0, 120.0}, {kBarTicks, 60.0}}, {}});
  midi(2, 0, 1000, {0});
  copy_from_c(1000);
  const ClipId target = midi(0, 0, 4 * kBar, {});
  // One beat at 60 BPM after the first bar: 48,000 samples, 960 ticks.
  run("edit.paste_merge_midi", {{"tracks", {"A"}}, {"at", kBar + 48'000}});
  // A fixed 25 samples per tick would turn the 48,000 samples after the bar into 1,920 ticks; at
  // 60 BPM they are 960.
  EXPECT_EQ(note_starts(target), (std::vector<std::int64_t>{kBarTicks + 960}));
}

TEST_F(CmdEditPasteMerge, MergesKeepACutClipboardAndNegativePositionsStartAtZero) {
  midi(2, 0, 1000, {0});
  run("edit.cut", {{"tracks", {"C"}}, {"start", 0}, {"end", 1000}});
  run("edit.paste_merge_midi", {{"tracks", {"A"}}, {"at", -5000}});
  EXPECT_EQ(extents(0), (std::vector<Extent>{{0, 1000}}));
  // The merge leaves the clipboard marked as cut.
  EXPECT_TRUE(engine.clipboard().cut);
  EXPECT_EQ(fail("edit.paste_merge_midi", {{"at", 0}}),
            "bad parameters for `edit.paste_merge_midi`: no tracks: pass `track`/`tracks` or select tracks");
}

TEST_F(CmdEditPasteMerge, MarkersAreAddedOnceAtTheInsertionPoint) {
  auto& session = engine.session_mut();
  const auto first = session.add_marker("Verse", MarkerKind::Marker, 100, 300);
  // Sets fields that the add_marker call doesn't pass, so the checks below show that they travel
  // with the copy.
  for (auto& m : session.markers) {
    if (m.id != first) continue;
    m.comments = "loud";
    m.color = davud_model::Rgb{1, 2, 3};
    m.ruler = 3;
  }
  session.add_marker("Chorus", MarkerKind::Marker, 500, 500);
  run("edit.copy", {{"tracks", {"A"}}, {"start", 0}, {"end", 1000}});
  EXPECT_EQ(run("edit.paste_merge_markers", {{"at", 10'000}}), (Json{{"added", 2}}));
  // The same markers at the same place are recognised and not added twice.
  EXPECT_EQ(run("edit.paste_merge_markers", {{"at", 10'000}}), (Json{{"added", 0}}));
  const auto& markers = engine.session().markers;
  ASSERT_EQ(markers.size(), 4U);
  EXPECT_EQ(markers[2].name, "Verse");
  // The copied range starts at 0, so each marker lands at the insertion point plus its own start:
  // 10,000 + 100.
  EXPECT_EQ(markers[2].start, 10'100);
  EXPECT_EQ(markers[2].end, 10'300);
  EXPECT_EQ(markers[2].comments, "loud");
  EXPECT_EQ(markers[2].color, (std::optional<davud_model::Rgb>{davud_model::Rgb{1, 2, 3}}));
  EXPECT_EQ(markers[2].ruler, 3);
  // Numbers go on from the two markers already there instead of repeating 1 and 2, and the ids are
  // new as well.
  EXPECT_EQ(markers[2].number, 3U);
  EXPECT_EQ(markers[3].start, 10'500);
  EXPECT_EQ(markers[3].number, 4U);
  EXPECT_NE(markers[2].id, markers[0].id);
}

TEST_F(CmdEditPasteMerge, MergeMarkersNeedsMarkersOnTheClipboard) {
  add_clip(0, 0, 100);
  run("edit.copy", {{"tracks", {"A"}}, {"start", 0}, {"end", 100}});
  // Without parameters the command is refused as unavailable; with `at` given it gets further and
  // fails with its own, longer message.
  EXPECT_EQ(fail("edit.paste_merge_markers"), "`edit.paste_merge_markers` is not available: no markers on the clipboard");
  EXPECT_EQ(fail("edit.paste_merge_markers", {{"at", 0}}),
            "bad parameters for `edit.paste_merge_markers`: no markers on the clipboard (copy a range that contains "
            "markers)");
}

}  // namespace paste_merge_test
