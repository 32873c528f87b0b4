// The editor's operations on the engine: the commands and parameters they
// send, what they leave in the session and the status line, the cut notice,
// the selection gesture, and the gain and fade keys' commits.

#include "davud/ui/audio_editor/operations.h"

#include <gtest/gtest.h>

#include <cmath>

#include "davud/ui/audio_editor/keys.h"
#include "davud/ui/audio_editor/window.h"
#include "davud/ui/frame/hosts.h"
#include "editor_fixture.h"

namespace operations_test {

namespace ae = davud_ui::audio_editor;
using editor_fixture::EditorTest;
using editor_fixture::Json;
using editor_fixture::kEdited;
using editor_fixture::kLength;
using editor_fixture::kStart;

// Every test here starts with the editor already open on kEdited, then calls the editor functions
// through app.core and reads the outcome back from the engine's session, the journal of commands
// and the status line. The tests set the selection first, because the operations take their range
// or cursor from it. App state carries over between the steps of one test, so later expectations
// build on earlier edits.
class Operations : public EditorTest {
 protected:
  // Opening only sets which clip the editor is on. A test of the closed editor undoes it by
  // resetting app.state.audio_editor_clip.
  Operations() { ae::open(app.core, kEdited); }
  // Dereferences without a check, so it may be called only while the editor is open on a clip that
  // can be edited.
  ae::OpenClip edited() const { return *ae::open_clip(app.core); }
  // Looks the clip up again on each call, so the length read after a cut or paste is the new one.
  std::int64_t edited_length() const { return clip(kEdited)->length; }
};

// The result is the overlap of selection and clip, with the end exclusive. For the clip 100 to
// 300, a selection of 50 to 250 gives 100 to 250, while 300 to 400 only touches the end, leaves
// zero samples and so counts as no range.
TEST(SelectionOnClip, ClampedToTheClipAndOnlyOnItsTrack) {
  const davud_model::TrackId mine{1};
  const davud_model::TrackId other{2};
  struct Case {
    const char* name;
    davud_time::Range selection;
    std::vector<davud_model::TrackId> tracks;
    std::optional<std::pair<std::int64_t, std::int64_t>> expected;
  };
  const Case cases[] = {
      {"inside", {150, 250}, {mine}, std::pair{150, 250}},
      {"starts before", {50, 250}, {other, mine}, std::pair{100, 250}},
      {"ends after", {150, 900}, {mine}, std::pair{150, 300}},
      {"another track", {150, 250}, {other}, std::nullopt},
      {"misses the clip", {300, 400}, {mine}, std::nullopt},
      {"empty", {150, 150}, {mine}, std::nullopt},
  };
  for (const Case& c : cases) {
    davud_model::session::EditState edit;
    edit.selection = c.selection;
    edit.selected_tracks = c.tracks;
    const auto range = ae::selection_on_clip(edit, mine, {100, 300});
    // Must stop the test on a mismatch: the next line dereferences c.expected whenever a range
    // came back.
    ASSERT_EQ(range.has_value(), c.expected.has_value()) << c.name;
    if (range) { EXPECT_EQ(std::pair(range->start, range->end), *c.expected) << c.name; }
  }
}

// The cursor is the start of the selection and counts only when the clip's track is selected;
// otherwise the paste goes to the clip's start. The end is a valid position too: a cursor at 900
// gives 300, which appends after the last sample.
TEST(PastePosition, CursorKeptInsideTheClip) {
  const davud_model::TrackId mine{1};
  struct Case {
    const char* name;
    std::int64_t cursor;
    bool selected;
    std::int64_t expected;
  };
  for (const Case c : {Case{"cursor inside", 180, true, 180}, Case{"track not selected", 180, false, 100},
                       Case{"cursor before", 20, true, 100}, Case{"cursor after", 900, true, 300}}) {
    davud_model::session::EditState edit;
    edit.selection = {c.cursor, c.cursor};
    if (c.selected) edit.selected_tracks = {mine};
    EXPECT_EQ(ae::paste_position(edit, mine, {100, 300}), c.expected) << c.name;
  }
}

TEST(EdgeGrabbing, NearerEdgeWithinFourPoints) {
  struct Case {
    float x;
    ae::Edge expected;
  };
  for (const Case c : {Case{100.0F, ae::Edge::Start}, Case{96.0F, ae::Edge::Start}, Case{95.9F, ae::Edge::None},
                       Case{200.0F, ae::Edge::End}, Case{204.0F, ae::Edge::End}, Case{150.0F, ae::Edge::None}}) {
    EXPECT_EQ(ae::edge_at(c.x, 100.0F, 200.0F), c.expected) << c.x;
  }
  // Edges three points apart: the end wins a tie, the start wins when nearer.
  EXPECT_EQ(ae::edge_at(101.5F, 100.0F, 103.0F), ae::Edge::End);
  // Here the start is 0.5 away and the end 2.5. At 101.5 both are 1.5 away, which is the tie.
  EXPECT_EQ(ae::edge_at(100.5F, 100.0F, 103.0F), ae::Edge::Start);
}

TEST_F(Operations, CopyTellsTheSecondsCopied) {
  select(kStart + 12'000, kStart + 36'000);
  ae::copy(app.core);
  EXPECT_EQ(app.status, "Copied 0.500 s");
  ASSERT_TRUE(app.engine.audio_clipboard());
  // front() is the first channel, so its size counts samples per channel.
  EXPECT_EQ(app.engine.audio_clipboard()->front().size(), 24'000U);
  // A selection on another track copies the whole clip.
  select(kStart + 12'000, kStart + 36'000, {1});
  ae::copy(app.core);
  EXPECT_EQ(app.status, "Copied 1.000 s");
  // Starting before the clip is clamped to its start.
  select(0, kStart + 24'000);
  ae::copy(app.core);
  EXPECT_EQ(app.status, "Copied 0.500 s");
}

// The cut names its range in the command itself, and the notice is armed only by the first cut in
// a clip. The warnings count is compared to show that a successful cut raises none.
TEST_F(Operations, CutSendsTheRangeAndArmsTheNoticeOnce) {
  select(kStart + 12'000, kStart + 36'000);
  const auto warnings = app.warnings;
  EXPECT_TRUE(ae::cut_selection(app.core));
  EXPECT_EQ(app.status, "Cut 0.500 s");
  EXPECT_EQ(app.warnings, warnings);
  EXPECT_EQ(last_command(), (std::pair<std::string, Json>{
                                "clip.edit_audio",
                                Json{{"clip", kEdited.value}, {"op", "cut"}, {"start", kStart + 12'000},
                                     {"end", kStart + 36'000}}}));
  EXPECT_EQ(edited_length(), kLength - 24'000);
  ASSERT_TRUE(app.state.cut_notice);
  EXPECT_EQ(app.state.cut_notice->first, kEdited.value);
  // The second half of the pair is NaN right after the cut. NaN never equals itself, so it has to
  // be tested with isnan and not by comparison.
  EXPECT_TRUE(std::isnan(app.state.cut_notice->second));

  // Cleared by hand so that a second arming would show. The clip must stay remembered apart from
  // the notice itself, or this reset would make the next cut arm it again.
  app.state.cut_notice.reset();
  select(kStart + 1'000, kStart + 2'000);
  EXPECT_TRUE(ae::cut_selection(app.core));
  EXPECT_FALSE(app.state.cut_notice) << "a second cut in the same clip";
}

// An empty selection ends the operation before the engine is asked, so the return value is false
// and even the old status text stays.
TEST_F(Operations, NothingToCutRunsNothing) {
  select(kStart + 100, kStart + 100);
  const auto journal = journal_size();
  app.status = "before";
  EXPECT_FALSE(ae::cut_selection(app.core));
  EXPECT_EQ(journal_size(), journal);
  EXPECT_EQ(app.status, "before");
}

TEST_F(Operations, ARefusedCutIsTriedButArmsNothing) {
  // Reaches past both ends of the clip, so after clamping the range is the whole clip, which the
  // engine refuses to cut.
  select(0, 10 * kStart);
  const auto journal = journal_size();
  // True means that a cut was attempted, not that it succeeded. The refusal shows only in the
  // status line and in the unchanged journal.
  EXPECT_TRUE(ae::cut_selection(app.core));
  EXPECT_EQ(journal_size(), journal);
  EXPECT_NE(app.status.find("a cut cannot take the whole clip"), std::string::npos) << app.status;
  EXPECT_FALSE(app.state.cut_notice);
  // A refused cut must not mark the clip as noticed, or the first cut that does succeed would arm
  // no notice.
  EXPECT_TRUE(app.state.cut_noticed.empty());
}

// The command carries only the position; the samples come from the engine's clipboard. The clip
// grows by exactly what was copied, here 4,800 samples.
TEST_F(Operations, PasteInsertsAtTheCursorAndOnlyWithSomethingCopied) {
  select(kStart + 1'000, kStart + 1'000);
  const auto journal = journal_size();
  ae::paste(app.core);
  EXPECT_EQ(journal_size(), journal) << "an empty clipboard sends nothing";
  select(kStart, kStart + 4'800);
  ae::copy(app.core);
  // Copy needs a range and paste a cursor, both read from the same selection, so it has to be
  // moved between the two calls.
  select(kStart + 1'000, kStart + 1'000);
  ae::paste(app.core);
  EXPECT_EQ(app.status, "Pasted");
  EXPECT_EQ(last_command(), (std::pair<std::string, Json>{
                                "clip.edit_audio", Json{{"clip", kEdited.value}, {"op", "paste"}, {"at", kStart + 1'000}}}));
  EXPECT_EQ(edited_length(), kLength + 4'800);
}

// The selection supplies start and end, and the caller's fields are laid over them: 100 to 200
// becomes 0 to 50 from the clip's start, and bend is passed along.
TEST_F(Operations, EditLetsTheCallerOverrideTheRange) {
  select(kStart + 100, kStart + 200);
  EXPECT_TRUE(ae::edit(app.core, "fade_in", Json{{"start", kStart}, {"end", kStart + 50}, {"bend", 0.5}}));
  EXPECT_EQ(last_command().second,
            (Json{{"clip", kEdited.value}, {"op", "fade_in"}, {"start", kStart}, {"end", kStart + 50}, {"bend", 0.5}}));
  // Without a selection on the clip the engine takes the whole clip.
  select(0, 0, {});
  EXPECT_TRUE(ae::edit(app.core, "fade_out", Json::object()));
  // Neither start nor end may appear here; leaving them out is how the whole clip is asked for.
  EXPECT_EQ(last_command().second, (Json{{"clip", kEdited.value}, {"op", "fade_out"}}));
  // Unlike cut_selection, edit returns false when the engine refuses the command.
  EXPECT_FALSE(ae::edit(app.core, "bogus", Json::object()));
  EXPECT_NE(app.status.find("`op` is cut"), std::string::npos) << app.status;
}

TEST_F(Operations, SelectAllTakesTheClipOnItsTrackAlone) {
  // Begins on another track, so the test fails if select_all adds the clip's track to the selected
  // ones and does not replace them.
  select(0, 10, {1});
  ae::select_all(app.core);
  const auto& edit = app.engine.session().edit;
  EXPECT_EQ(edit.selection.start, kStart);
  EXPECT_EQ(edit.selection.end, kStart + kLength);
  EXPECT_EQ(edit.selected_tracks, std::vector<davud_model::TrackId>{track(0)});
}

TEST_F(Operations, EverythingIsSilentWhenClosed) {
  app.state.audio_editor_clip.reset();
  select(kStart + 100, kStart + 200);
  const auto journal = journal_size();
  EXPECT_FALSE(ae::edit(app.core, "cut", Json::object()));
  EXPECT_FALSE(ae::cut_selection(app.core));
  ae::copy(app.core);
  ae::paste(app.core);
  ae::select_all(app.core);
  // 6 dB is well above the smallest gain that is printed, so only the closed editor can keep this
  // from running.
  ae::commit_gain(app.core, 6.0F);
  EXPECT_EQ(journal_size(), journal);
  // select_all would have moved the start to kStart; finding the old value proves it did nothing.
  EXPECT_EQ(app.engine.session().edit.selection.start, kStart + 100);
}

// One view and one session run through press, drag, release, edge grab and click, so each step
// relies on the anchor and selection left by the one before. A sample is left_sample plus (x -
// left) times samples per point: x 300 gives kStart - 1,000 + 3,000, which is kStart + 2,000.
TEST_F(Operations, TheGestureSelectsDragsAndLocates) {
  // One point is 10 samples; the clip starts at x 100.
  ae::View view{std::nullopt, 10.0, kStart - 1'000};
  const float left = 0.0F;
  ae::Pointer press;
  press.hovered = press.held = press.pressed_now = press.primary_down = true;
  press.press_x = press.latest_x = 300.0F;
  ae::select_by_hand(app.core, press, edited(), view, left);
  EXPECT_EQ(view.anchor, kStart + 2'000);
  EXPECT_EQ(app.engine.transport().position, kStart + 2'000);

  ae::Pointer drag = press;
  // Only the frame with pressed_now sets the anchor. Were it still true, the anchor would jump
  // along with the pointer and nothing would be selected.
  drag.pressed_now = false;
  drag.latest_x = 200.0F;
  ae::select_by_hand(app.core, drag, edited(), view, left);
  // The pointer is now left of the anchor, so the two swap places to keep start before end.
  EXPECT_EQ(app.engine.session().edit.selection.start, kStart + 1'000);
  EXPECT_EQ(app.engine.session().edit.selection.end, kStart + 2'000);
  EXPECT_EQ(app.engine.session().edit.selected_tracks, std::vector<davud_model::TrackId>{track(0)});
  EXPECT_EQ(app.engine.transport().position, kStart + 1'000);

  ae::Pointer up;
  up.hovered = true;
  up.latest_x = 200.0F;
  // The return value tells that the pointer is over an edge: the selection starts at kStart +
  // 1,000, which lies at x 200.
  EXPECT_TRUE(ae::select_by_hand(app.core, up, edited(), view, left)) << "over the start edge";
  EXPECT_FALSE(view.anchor);

  // A press on the end edge keeps the start fixed; beyond the clip clamps.
  ae::Pointer grab = press;
  // The end edge is at x 300, so 302 is within reach. The anchor becomes the opposite edge, not
  // the sample under the pointer, which would be kStart + 2,020.
  grab.press_x = grab.latest_x = 302.0F;
  ae::select_by_hand(app.core, grab, edited(), view, left);
  EXPECT_EQ(view.anchor, kStart + 1'000);
  grab.pressed_now = false;
  // Maps to kStart + 89,000, far behind the clip's end.
  grab.latest_x = 9'000.0F;
  ae::select_by_hand(app.core, grab, edited(), view, left);
  EXPECT_EQ(app.engine.session().edit.selection.start, kStart + 1'000);
  EXPECT_EQ(app.engine.session().edit.selection.end, kStart + kLength);

  // A click leaves an empty selection there and moves the play position.
  ae::Pointer click;
  // A click arrives with the button already up, so neither held nor pressed_now is set and the
  // position comes from click_x.
  click.hovered = click.clicked = true;
  click.click_x = click.latest_x = 150.0F;
  ae::select_by_hand(app.core, click, edited(), view, left);
  EXPECT_EQ(app.engine.session().edit.selection.start, kStart + 500);
  EXPECT_EQ(app.engine.session().edit.selection.end, kStart + 500);
  EXPECT_EQ(app.engine.transport().position, kStart + 500);
}

TEST_F(Operations, WhilePlayingTheGestureLeavesThePlayPosition) {
  ae::View view{std::nullopt, 10.0, kStart - 1'000};
  app.engine.transport().playing = true;
  app.engine.transport().position = 5;
  ae::Pointer press;
  // Press and click are both set in one frame, so both ways of moving the play position are tried
  // while playing.
  press.hovered = press.held = press.pressed_now = press.primary_down = press.clicked = true;
  press.press_x = press.latest_x = press.click_x = 300.0F;
  ae::select_by_hand(app.core, press, edited(), view, 0.0F);
  EXPECT_EQ(app.engine.transport().position, 5);
  EXPECT_EQ(app.engine.session().edit.selection.start, kStart + 2'000);
}

// Up is negative dy, and 70 points span 24 dB: 35 points up give 12 dB, or a tenth of that with
// ctrl. The result is limited to 24 dB either way, so 20 dB plus 24 dB ends at 24.
TEST(Fader, SeventyPointsAreTwentyFourDecibels) {
  struct Case {
    float db;
    float dy;
    bool ctrl;
    float expected;
  };
  for (const Case c : {Case{0, -35, false, 12.0F}, Case{0, -35, true, 1.2F}, Case{0, 35, false, -12.0F},
                       Case{20, -70, false, 24.0F}, Case{-20, 700, false, -24.0F}, Case{3, 0, false, 3.0F}}) {
    EXPECT_NEAR(ae::fader_after_drag(c.db, c.dy, c.ctrl), c.expected, 1e-5) << c.dy;
  }
  EXPECT_EQ(ae::volume_message(3.0F), "Volume +3.0 dB");
  // One decimal with the sign always written. -0.25 is exact in binary, so it is a true tie and
  // rounds to the even digit, -0.2.
  EXPECT_EQ(ae::volume_message(-0.25F), "Volume -0.2 dB");
}

// The pointer sets the inner end of the fade while the outer end stays on the clip's edge, and at
// least one sample remains: a pointer at 0 gives 1,000 to 1,001. Bend is (middle - y) / half
// height, limited to -1 to 1, so y 150 gives 0.5 and y 400 gives -2, cut to -1.
TEST(FadeDrag, LengthFromThePointerAndBendFromItsHeight) {
  const ae::ClipSpan span{1'000, 5'000};
  struct Case {
    const char* name;
    bool fade_in;
    std::int64_t pointer;
    float y;
    ae::FadeShape expected;
  };
  // The waveform's middle is at 200, its half height 100.
  const Case cases[] = {
      {"fade in to the pointer", true, 3'000, 200.0F, {1'000, 3'000, 0.0F}},
      {"fade in before the clip", true, 0, 200.0F, {1'000, 1'001, 0.0F}},
      {"fade out from the pointer", false, 3'000, 150.0F, {3'000, 5'000, 0.5F}},
      {"fade out past the end", false, 9'000, 200.0F, {4'999, 5'000, 0.0F}},
      {"top edge is full", false, 3'000, 100.0F, {3'000, 5'000, 1.0F}},
      {"above the top", true, 3'000, -50.0F, {1'000, 3'000, 1.0F}},
      {"below the bottom is hollow", true, 3'000, 400.0F, {1'000, 3'000, -1.0F}},
  };
  for (const Case& c : cases) {
    // Exact comparison of floats works because the chosen heights divide without a remainder.
    EXPECT_EQ(ae::fade_shape(c.fade_in, c.pointer, span, c.y, 200.0F, 100.0F), c.expected) << c.name;
  }
}

TEST_F(Operations, GainPrintsIntoTheSelectionOrNothingBelowATwentiethDecibel) {
  // Ends behind the clip, so the command below must carry the clamped end, kStart + kLength.
  select(kStart + 12'000, kStart + 60'000);
  ae::commit_gain(app.core, 3.0F);
  EXPECT_EQ(app.status, "Volume +3.0 dB");
  EXPECT_EQ(last_command(), (std::pair<std::string, Json>{
                                "clip.edit_audio", Json{{"clip", kEdited.value}, {"op", "gain"}, {"db", 3.0},
                                                        {"start", kStart + 12'000}, {"end", kStart + kLength}}}));
  const auto journal = journal_size();
  ae::commit_gain(app.core, 0.04F);
  ae::commit_gain(app.core, -0.04F);
  EXPECT_EQ(journal_size(), journal);
  // Every ordered comparison with NaN is false, so a plain check for a magnitude below 0.05 would
  // let it through to the engine.
  ae::commit_gain(app.core, std::nanf(""));
  EXPECT_EQ(journal_size(), journal);
}

// take_key returns whether the editor used up the key; false leaves it for whoever handles keys
// next. The clip shortened by the first Ctrl+X is the one the later steps work on.
TEST_F(Operations, TheEditorsKeysComeFirst) {
  using davud_ui::shortcuts::Key;
  using davud_ui::shortcuts::Modifiers;
  const Modifiers ctrl{.ctrl = true, .command = true};
  // Ctrl+A selects the clip on its track.
  EXPECT_TRUE(ae::take_key(app.core, davud_ui::frame::audio_editor_host(app), Key::A, ctrl));
  EXPECT_EQ(app.engine.session().edit.selection.start, kStart);
  EXPECT_EQ(app.engine.session().edit.selection.end, kStart + kLength);
  // With Shift or Alt the chords are not the editor's.
  EXPECT_FALSE(ae::take_key(app.core, davud_ui::frame::audio_editor_host(app), Key::C,
                            Modifiers{.ctrl = true, .shift = true, .command = true}));
  EXPECT_FALSE(ae::take_key(app.core, davud_ui::frame::audio_editor_host(app), Key::V,
                            Modifiers{.alt = true, .ctrl = true, .command = true}));
  // Ctrl+X copies, then cuts.
  select(kStart + 4'800, kStart + 9'600);
  // The order matters: after the cut the samples are no longer in the clip to be copied.
  EXPECT_TRUE(ae::take_key(app.core, davud_ui::frame::audio_editor_host(app), Key::X, ctrl));
  EXPECT_EQ(app.engine.audio_clipboard()->front().size(), 4'800U);
  EXPECT_EQ(edited_length(), kLength - 4'800);
  // Without a selection Ctrl+X still copies the whole clip; Delete cuts nothing
  // and keeps the key from the timeline behind the editor.
  select(0, 0, {});
  EXPECT_TRUE(ae::take_key(app.core, davud_ui::frame::audio_editor_host(app), Key::X, ctrl));
  // The whole clip is 4,800 samples shorter by now because of the cut above.
  EXPECT_EQ(app.engine.audio_clipboard()->front().size(), static_cast<std::size_t>(kLength - 4'800));
  const auto journal = journal_size();
  EXPECT_TRUE(ae::take_key(app.core, davud_ui::frame::audio_editor_host(app), Key::Delete, {}));
  EXPECT_EQ(journal_size(), journal);
  EXPECT_NE(clip(kEdited), nullptr);
  // Closed, the editor takes nothing.
  app.state.audio_editor_clip.reset();
  EXPECT_FALSE(ae::take_key(app.core, davud_ui::frame::audio_editor_host(app), Key::A, ctrl));
  EXPECT_FALSE(ae::take_key(app.core, davud_ui::frame::audio_editor_host(app), Key::Delete, {}));
}

// All cases share one app, so the second Space is also what makes the next case begin stopped.
// Playback starts at the selection if there is one, otherwise at the clip's start.
TEST_F(Operations, SpacePlaysTheSelectionOrTheClipAndStops) {
  using davud_ui::shortcuts::Key;
  struct Case {
    const char* name;
    bool loop;
    bool selection;
    std::int64_t from;
    std::optional<davud_time::Range> range;
  };
  const Case cases[] = {
      {"loop over the selection", true, true, kStart + 100, davud_time::Range{kStart + 100, kStart + 900}},
      {"loop over the clip", true, false, kStart, davud_time::Range{kStart, kStart + kLength}},
      {"the selection once", false, true, kStart + 100, std::nullopt},
  };
  for (const Case& c : cases) {
    app.state.audio_editor_loop = c.loop;
    if (c.selection) {
      select(kStart + 100, kStart + 900);
    } else {
      select(0, 0, {});
    }
    EXPECT_TRUE(ae::take_key(app.core, davud_ui::frame::audio_editor_host(app), Key::Space, {})) << c.name;
    EXPECT_TRUE(app.engine.transport().playing) << c.name;
    ASSERT_TRUE(app.live.silent_transport) << c.name;
    EXPECT_EQ(app.live.silent_transport->position, c.from) << c.name;
    // Without looping the range stays unset even though a selection exists; only the starting
    // position comes from the selection.
    EXPECT_EQ(app.live.silent_transport->loop_range, c.range) << c.name;
    // Space again stops.
    EXPECT_TRUE(ae::take_key(app.core, davud_ui::frame::audio_editor_host(app), Key::Space, {})) << c.name;
    EXPECT_FALSE(app.engine.transport().playing) << c.name;
  }
  // A modifier makes it a different chord, which the editor leaves alone even while it is open.
  EXPECT_FALSE(ae::take_key(app.core, davud_ui::frame::audio_editor_host(app), Key::Space,
                            davud_ui::shortcuts::Modifiers{.shift = true}));
}

}  // namespace operations_test
