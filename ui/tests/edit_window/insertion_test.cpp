/*
 * Checks where a press on a lane puts the insertion point and which span a new MIDI clip gets.
 * insertion_params and midi_clip_span are plain calculations on a session, so tables of cases
 * cover them. place_insertion and new_midi_clip act through commands; these tests run them on a
 * FakeHost, which records the commands, and then read the document back from its engine. Times are
 * in samples.
 */
#include "davud/ui/edit_window/insertion.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "fake_gesture_host.h"
#include "gesture_fixture.h"

namespace edit_window_insertion_test {

using namespace davud_ui::edit_window::input;
using namespace gesture_fixture;
using davud_model::session::EditMode;
using fake_gesture_host::FakeHost;
using Json = nlohmann::ordered_json;

// A beat lasts half a second, or 24,000 samples, and four of them make 96,000. The expected spans
// hold only while the fixture's session keeps this tempo and meter.
constexpr std::int64_t kBar = 96'000;  // 4/4 at 120 BPM and 48 kHz

// A plain press gives a start and no end. With extend and a selected track, a position before the
// selection moves its start and a later one moves its end: 120,000 is nearer to the start at
// 96,000, yet the end moves there. When extending, tracks are named just where the press adds one:
// track 3 gives {2, 3}, track 2 gives no tracks key.
TEST(InsertionPoint, PlainShiftAndSnapping) {
  const struct {
    EditMode mode;
    bool snap_flag;
    std::vector<std::uint64_t> selected;
    std::uint64_t track;
    std::int64_t at;
    bool extend;
    Json expected;
  } cases[] = {
      {EditMode::FreeMove, false, {2}, 1, 6100, false, {{"tracks", {1}}, {"start", 6100}}},
      {EditMode::Grid, false, {2}, 1, 6100, false, {{"tracks", {1}}, {"start", 6000}}},  // the grid mode snaps always
      {EditMode::GridRelative, false, {}, 1, 6100, false, {{"tracks", {1}}, {"start", 6000}}},
      {EditMode::FreeMove, true, {}, 1, 6100, false, {{"tracks", {1}}, {"start", 6000}}},
      {EditMode::Ripple, true, {}, 1, 6100, false, {{"tracks", {1}}, {"start", 6000}}},
      {EditMode::PlaceAt, false, {}, 1, 6100, false, {{"tracks", {1}}, {"start", 6100}}},
      {EditMode::FreeMove, false, {}, 1, 6100, true, {{"tracks", {1}}, {"start", 6100}}},  // Shift with none selected
      // Selection 96,000..192,000 on track 2.
      {EditMode::FreeMove, false, {2}, 2, 250'000, true, {{"start", 96'000}, {"end", 250'000}}},  // right: start kept
      {EditMode::FreeMove, false, {2}, 2, 50'000, true, {{"start", 50'000}, {"end", 192'000}}},   // left: end kept
      {EditMode::FreeMove, false, {2}, 2, 120'000, true, {{"start", 96'000}, {"end", 120'000}}},
      {EditMode::FreeMove, false, {2}, 3, 300'000, true, {{"tracks", {2, 3}}, {"start", 96'000}, {"end", 300'000}}},
      {EditMode::FreeMove, false, {2}, 3, 10'000, true, {{"tracks", {2, 3}}, {"start", 10'000}, {"end", 192'000}}},
  };
  for (const auto& c : cases) {
    Session session = session_of({track(1), track(2), track(3)});
    session.edit.edit_mode = c.mode;
    session.edit.set_flag("edit.snap_to_grid", c.snap_flag);
    for (const auto id : c.selected) session.edit.selected_tracks.push_back(TrackId{id});
    // Set even where no track is selected, so the Shift case with an empty track list shows that a
    // time range alone is not enough to extend.
    session.edit.selection = {96'000, 192'000};
    // ordered_json compares its keys in order, so the parameters must come as tracks, start, end.
    EXPECT_EQ(insertion_params(session, TrackId{c.track}, c.at, c.extend), c.expected)
        << c.track << " at " << c.at << " extend " << c.extend;
  }
}

TEST(InsertionPoint, RunsSelectAndRelaysOutOnlyWhenTheDocumentChanged) {
  FakeHost host(session_of({track(1), track(2)}));
  place_insertion(host, TrackId{2}, 48'000, false);
  EXPECT_EQ(host.run_ids(), std::vector<std::string>{"edit.select"});
  EXPECT_EQ(host.engine().session().edit.selection.start, 48'000);
  EXPECT_EQ(host.engine().session().edit.selection.end, 48'000);
  EXPECT_EQ(host.engine().session().edit.selected_tracks, std::vector<TrackId>{TrackId{2}});
  EXPECT_EQ(host.repaints, 1);
  // Read after the first placement, so the comparison below sees the second one alone: a repeat
  // that leaves the revision as it was must not add a repaint.
  const auto revision = host.engine().revision();
  place_insertion(host, TrackId{2}, 48'000, false);  // the same place again
  EXPECT_EQ(host.repaints, host.engine().revision() == revision ? 1 : 2);
}

// The span runs from the earlier to the later of the two positions, widened to whole bars and then
// cut back to the neighbouring clips. With a clip on 96,000..150,000, a press at 160,000 takes the
// bar 96,000..192,000 and begins it at 150,000.
TEST(NewMidiClipSpan, WholeBarsBetweenTheNeighbours) {
  const struct {
    std::vector<std::pair<std::int64_t, std::int64_t>> clips;  // (start, length)
    std::int64_t start;
    std::int64_t at;
    // Start and end, unlike the clips above, which are given as start and length.
    std::optional<std::pair<std::int64_t, std::int64_t>> expected;
  } cases[] = {
      {{}, 100'000, 100'000, std::pair{kBar, 2 * kBar}},             // a click inside bar 2: exactly that bar
      {{}, kBar, kBar, std::pair{kBar, 2 * kBar}},                   // on a bar line: the bar that starts there
      {{}, 200'000, 10'000, std::pair{0, 3 * kBar}},                 // dragged back from bar 3 to bar 1
      {{}, 10'000, 200'000, std::pair{0, 3 * kBar}},
      {{{kBar, 54'000}}, 160'000, 160'000, std::pair{150'000, 2 * kBar}},  // begins where the earlier clip ends
      {{{0, 100'000}, {150'000, 100'000}}, 120'000, 120'000, std::pair{100'000, 150'000}},  // fills a short gap
      {{{150'000, 100'000}}, 120'000, 250'000, std::pair{kBar, 150'000}},  // stops at the next clip
      {{{0, 100'000}}, 100'000, 100'000, std::pair{100'000, 2 * kBar}},    // a clip ending at the press counts
  };
  for (const auto& c : cases) {
    std::vector<Clip> clips;
    std::uint64_t id = 10;
    for (const auto& [start, length] : c.clips) clips.push_back(midi(id++, start, length));
    const Session session = session_of({track(1, clips, TrackKind::Midi)});
    EXPECT_EQ(midi_clip_span(session, TrackId{1}, c.start, c.at), c.expected) << c.start << " -> " << c.at;
  }
  const Session session = session_of({track(1, {}, TrackKind::Midi)});
  EXPECT_EQ(midi_clip_span(session, TrackId{9}, 0, 0), std::nullopt);
}

TEST(NewMidiClipSpan, MakesTheClipAndSelectsIt) {
  FakeHost host(session_of({track(1, {}, TrackKind::Midi), track(2)}));
  const auto steps = host.engine().undo_history().size();
  new_midi_clip(host, TrackId{1}, 200'000, 10'000);
  EXPECT_EQ(host.run_ids(), (std::vector<std::string>{"midi.new_clip", "edit.select"}));
  const auto& clips = host.engine().session().tracks[0].clips();
  ASSERT_EQ(clips.size(), 1u);
  EXPECT_EQ(clips[0].start, 0);
  EXPECT_EQ(clips[0].length, 3 * kBar);
  EXPECT_EQ(host.engine().session().edit.selected_clips, std::vector<ClipId>{clips[0].id});
  // Two commands ran but the history grew by one: selecting the new clip adds no undo step.
  EXPECT_EQ(host.engine().undo_history().size(), steps + 1);

  // A refused command (an audio track takes no MIDI clip) changes nothing and selects nothing.
  const auto before = host.engine().session();
  new_midi_clip(host, TrackId{2}, 0, 0);
  // The last command is the refused one, so no select followed it.
  EXPECT_EQ(host.run_ids().back(), "midi.new_clip");
  EXPECT_FALSE(host.status.empty());
  EXPECT_EQ(host.engine().session(), before);
}

}  // namespace edit_window_insertion_test
