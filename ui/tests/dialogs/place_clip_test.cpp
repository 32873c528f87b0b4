// Placing clips at a typed position: which clip leads a move, how a trim
// keeps one sample, how typed text in each row moves the state (and when it
// is ignored), and the one command the placement stands for. Through the
// dialog host: the Start field opens focused with its text selected, typing
// over it and Enter moves the clip in one undo step.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

#include "../edit_window/gesture_fixture.h"
#include "../imgui_null_frame.h"
#include "davud/ui/dialogs/host.h"
#include "davud/ui/dialogs/dialog.h"
#include "davud/ui/dialogs/place_clip.h"
#include "davud/ui/frame/hosts_dialogs.h"
#include "davud/ui/sound_app.h"

namespace place_clip_test {

using namespace gesture_fixture;
namespace hosts = davud_ui::frame;
using davud_time::format::TimeFormat;
using davud_ui::dialogs::place_at::PlaceAt;
using Json = nlohmann::ordered_json;
namespace pa = davud_ui::dialogs::place_at;

// Track 1: clip 10 at 20,000 (hit point 300), clip 11 at 5,000 (edit-locked),
// clip 12 at 40,000 (time-locked); track 2: clip 20 at 10,000. Source 1 holds
// 48,000 frames stamped at 1,000.
Session placing_session() {
  // The arguments of audio() are id, start and length. The list order is not the timeline order:
  // clip 10 comes first although clip 11 starts earlier.
  auto session = session_of({track(1, {audio(10, 20'000, 1'000), audio(11, 5'000, 1'000), audio(12, 40'000, 500)}),
                             track(2, {audio(20, 10'000, 10'000)})});
  // The indices below follow the list above, not the timeline, so 0 is clip 10, 1 is clip 11 and 2
  // is clip 12. Reordering that list would move the hit point and the locks to other clips.
  auto& clips = session.tracks.mut(0).clipsets.at(session.tracks[0].active_clipset).clips;
  clips.mut(0).snap_point = 300;
  clips.mut(1).edit_locked = true;
  clips.mut(2).time_locked = true;
  davud_model::source::Source source;
  source.id = SourceId{1};
  source.name = "take";
  source.path = "take.wav";
  source.frames = 48'000;
  source.time_reference = 1'000;
  session.sources.push_back(source);
  // A placement takes its text format from this counter, so typed text and expected values can be
  // plain sample numbers.
  session.edit.main_counter = TimeFormat::Samples;
  return session;
}

std::vector<ClipId> ids(std::initializer_list<std::uint64_t> values) {
  std::vector<ClipId> out;
  for (const auto v : values) out.push_back(ClipId{v});
  return out;
}

// Start, length and hit point of the state come from one leading clip, the earliest that may move,
// while the target keeps the ids as passed. With clips 10 and 20 the leader is 20, at 10,000 on
// the other track, and so the hit point is 0 and not the 300 of clip 10.
TEST(PlaceAt, AMoveIsLedByTheEarliestMovableClip) {
  const Session session = placing_session();
  struct Case {
    const char* what;
    std::vector<ClipId> clips;
    std::int64_t delta;
    std::optional<std::int64_t> start;  // none: no state
    // Length and hit keep these defaults in the case without a state, where the loop ends before
    // comparing them.
    std::int64_t length = 0;
    std::int64_t hit = 0;
  };
  const std::vector<Case> cases{
      {"the locked earlier clip is passed over", ids({11, 10}), 0, 20'000, 1'000, 300},
      {"the drag offset is added", ids({10}), 2'500, 22'500, 1'000, 300},
      {"across tracks the earliest start leads", ids({10, 20}), 0, 10'000, 10'000, 0},
      {"only locked or unknown clips", ids({11, 12, 99}), 0, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto state = PlaceAt::clips(session, c.clips, std::nullopt, c.delta);
    // Once this holds, a present state also means a present c.start, which the lines below
    // dereference.
    ASSERT_EQ(state.has_value(), c.start.has_value()) << c.what;
    if (!state) continue;
    EXPECT_EQ(state->start, *c.start) << c.what;
    EXPECT_EQ(state->length, c.length) << c.what;
    EXPECT_EQ(state->hit, c.hit) << c.what;
    EXPECT_EQ(std::get<pa::Clips>(state->target).ids, c.clips) << c.what << ": every id stays listed";
    EXPECT_EQ(state->format, TimeFormat::Samples) << c.what;
    EXPECT_TRUE(state->focus) << c.what;
  }
}

// The stamp is the source's time reference minus the session's timecode start, plus the offset at
// which the clip reads its source. A source placed whole has no such offset.
TEST(PlaceAt, TheRecordedTimeStampCountsFromTheTimecodeStart) {
  Session session = placing_session();
  session.sources[0].time_reference = 0;
  session.timecode_start = 86'400'000;
  auto& clip = session.tracks.mut(0).clipsets.at(session.tracks[0].active_clipset).clips.mut(0);
  // Makes the clip read source 1 from frame 500 on, so the offset shows up in the sum.
  clip.content = davud_model::clip::AudioContent{SourceId{1}, 500};
  const auto state = PlaceAt::clips(session, ids({10}), std::nullopt, 0);
  ASSERT_TRUE(state);
  // 0 - 86,400,000 + 500 gives -86,399,500: a recording stamped before the timecode start stays
  // negative and is not clamped to 0.
  EXPECT_EQ(state->time_stamp, -86'400'000 + 500);
  const auto midi_clip = PlaceAt::clips(session_of({track(1, {midi(7, 0, 100)})}), ids({7}), std::nullopt, 0);
  ASSERT_TRUE(midi_clip);
  EXPECT_FALSE(midi_clip->time_stamp) << "a MIDI clip has no recording time";
  // Uses a fresh placing_session(), because the local one had its time reference and timecode
  // start changed above; here the stamp is the source's own 1,000.
  const auto source = PlaceAt::source(placing_session(), SourceId{1}, TrackId{2}, 3'000);
  ASSERT_TRUE(source);
  EXPECT_EQ(source->time_stamp, 1'000);
  EXPECT_EQ(source->length, 48'000);
  EXPECT_EQ(source->start, 3'000);
  EXPECT_FALSE(PlaceAt::source(placing_session(), SourceId{5}, TrackId{2}, 0)) << "an unknown source";
}

// Only the side that would empty the clip is limited. A start trim to 25,000 stops at 20,000 - 1 =
// 19,999 with length 1, and an end trim to 4,000 stops at length 1. Outwards the position is taken
// as given: start 2,000 makes the length 20,000 - 2,000 = 18,000, and end 30,000 makes it 20,000.
TEST(PlaceAt, ATrimKeepsAtLeastOneSample) {
  const Session session = placing_session();  // clip 20 covers 10,000 .. 20,000
  struct Case {
    bool at_start;
    std::int64_t pos;
    std::int64_t start;
    std::int64_t length;
  };
  const std::vector<Case> cases{
      {true, 12'000, 12'000, 8'000},
      {true, 25'000, 19'999, 1},  // past the end: one sample before it
      {true, 2'000, 2'000, 18'000},
      {false, 15'000, 10'000, 5'000},
      {false, 4'000, 10'000, 1},  // before the start: one sample after it
      {false, 30'000, 10'000, 20'000},
  };
  for (const Case& c : cases) {
    const auto state = PlaceAt::trim(session, ClipId{20}, c.at_start, c.pos);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->start, c.start) << c.at_start << " " << c.pos;
    EXPECT_EQ(state->length, c.length) << c.at_start << " " << c.pos;
    // A trim state carries neither a hit point nor a recording time, even though clip 20 is an
    // audio clip.
    EXPECT_EQ(state->hit, 0);
    EXPECT_FALSE(state->time_stamp);
  }
  EXPECT_FALSE(PlaceAt::trim(session, ClipId{99}, true, 0));
}

// Row 0 is the start, row 1 the hit point and row 2 the end. In a move each row shifts the whole
// clip: 50,000 typed as hit point gives start 50,000 - 300 = 49,700, and as end 50,000 - 1,000 =
// 49,000. Positions from -2^40 to 2^40 are the accepted range tested here, and refused text leaves
// start and length as they were.
TEST(PlaceAt, TypedPositionsMoveTheRowTheyWereTypedIn) {
  const Session session = placing_session();
  const PlaceAt move = *PlaceAt::clips(session, ids({10}), std::nullopt, 0);  // 20,000, length 1,000, hit 300
  // Both trims begin at the clip's present edges, so a refused row must still show 10,000 and
  // 10,000.
  const PlaceAt start_trim = *PlaceAt::trim(session, ClipId{20}, true, 10'000);
  const PlaceAt end_trim = *PlaceAt::trim(session, ClipId{20}, false, 20'000);
  struct Case {
    const char* what;
    // Refers to one of the three states above, which therefore have to outlive the case list.
    const PlaceAt& from;
    int row;
    const char* text;
    // What typed() returns: true when the text moved the state, false when the text or the row was
    // not accepted.
    bool taken;
    std::int64_t start;
    std::int64_t length;
  };
  const std::vector<Case> cases{
      {"start", move, 0, "50000", true, 50'000, 1'000},
      {"hit point", move, 1, "50000", true, 49'700, 1'000},
      {"end: the duration stays", move, 2, "50000", true, 49'000, 1'000},
      {"text that is no position", move, 0, "later", false, 20'000, 1'000},
      {"beyond 2^40", move, 0, "1099511627777", false, 20'000, 1'000},
      {"at -2^40", move, 0, "-1099511627776", true, -1'099'511'627'776, 1'000},
      {"start trim: the end stays", start_trim, 0, "12000", true, 12'000, 8'000},
      {"start trim past the end is left to the command", start_trim, 0, "30000", true, 30'000, -10'000},
      {"start trim ignores the end row", start_trim, 2, "15000", false, 10'000, 10'000},
      {"end trim", end_trim, 2, "15000", true, 10'000, 5'000},
      {"end trim ignores the start row", end_trim, 0, "15000", false, 10'000, 10'000},
  };
  for (const Case& c : cases) {
    // Works on a copy, so one case's typing does not reach the next case that starts from the same
    // state. Unlike PlaceAt::trim, typed() does not hold a trim to one sample: 30,000 as start
    // gives length 20,000 - 30,000 = -10,000.
    PlaceAt state = c.from;
    EXPECT_EQ(state.typed(session, c.row, c.text), c.taken) << c.what;
    EXPECT_EQ(state.start, c.start) << c.what;
    EXPECT_EQ(state.length, c.length) << c.what;
  }
  // Row 1, the hit point, is shown for a move only, since a trim has none.
  EXPECT_FALSE(start_trim.shown(1));
  EXPECT_FALSE(end_trim.shown(1));
  EXPECT_TRUE(move.shown(1));
}

// A move is sent as a difference from the leader's current start, not as a position. For clips 10
// and 20 the leader stands at 10,000, so a start of 4,000 becomes "by" -6,000. With no difference
// and no target track there is no command; a trim and a source send absolute positions instead.
TEST(PlaceAt, ThePlacementIsOneCommand) {
  const Session session = placing_session();
  // Builds the state at its unmoved position, then overwrites the start as typing would. The clips
  // must include a movable one, because the optional is dereferenced unchecked.
  const auto moved = [&](std::vector<ClipId> clips, std::optional<TrackId> track, std::int64_t start) {
    PlaceAt state = *PlaceAt::clips(session, std::move(clips), track, 0);
    state.start = start;
    return state;
  };
  PlaceAt source = *PlaceAt::source(session, SourceId{1}, TrackId{2}, 7'000);
  // The same state is asked for its command on a session that lost the source, or the clips, after
  // the state was made.
  Session without_source = session;
  without_source.sources.clear();
  const Session without_clips = session_of({track(1)});
  struct Case {
    const char* what;
    PlaceAt state;
    // The session command() is asked about, which can differ from the one the state was built on.
    // It is a reference, so the sessions above must outlive the cases.
    const Session& on;
    std::optional<pa::Call> call;
  };
  const std::vector<Case> cases{
      {"nothing moves", moved(ids({10}), std::nullopt, 20'000), session, std::nullopt},
      {"a move by the typed difference", moved(ids({10, 20}), std::nullopt, 4'000), session,
       pa::Call{"edit.move_clips", Json{{"clips", {10, 20}}, {"by", -6'000}, {"crossfade", true}}}},
      {"another track even without a shift", moved(ids({10}), TrackId{2}, 20'000), session,
       pa::Call{"edit.move_clips", Json{{"clips", {10}}, {"by", 0}, {"crossfade", true}, {"track", 2}}}},
      {"the locked clip is sent but does not lead", moved(ids({11, 10}), std::nullopt, 21'000), session,
       pa::Call{"edit.move_clips", Json{{"clips", {11, 10}}, {"by", 1'000}, {"crossfade", true}}}},
      {"a start trim", *PlaceAt::trim(session, ClipId{20}, true, 12'000), session,
       pa::Call{"edit.trim_clip", Json{{"clip", 20}, {"start", 12'000}}}},
      {"an end trim", *PlaceAt::trim(session, ClipId{20}, false, 15'000), session,
       pa::Call{"edit.trim_clip", Json{{"clip", 20}, {"end", 15'000}}}},
      {"a source", source, session,
       pa::Call{"clip.place_source", Json{{"source", 1}, {"track", 2}, {"at", 7'000}}}},
      {"a source deleted meanwhile", source, without_source, std::nullopt},
      {"clips deleted meanwhile", moved(ids({10}), std::nullopt, 0), without_clips, std::nullopt},
  };
  for (const Case& c : cases) {
    // An empty optional on both sides means nothing is to be run, which covers an unmoved clip as
    // well as a deleted target.
    EXPECT_EQ(c.state.command(c.on), c.call) << c.what;
  }
}

// ---- through the dialog host ----

class PlaceClipDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    // ImGui reads the display size and frame time from here when a frame begins, so they are set
    // before the first frame.
    frames.io().DisplaySize = ImVec2(1200, 800);
    frames.io().DeltaTime = 1.0F / 60.0F;
    ASSERT_TRUE(app.run("track.new", Json{{"kind", "midi"}, {"name", "Keys"}}).has_value());
    // The ids come from the session after each command ran. The new track is taken as the first
    // one and the new clip as the first on it.
    track = app.engine.session().tracks.front().id;
    ASSERT_TRUE(app.run("midi.new_clip", Json{{"track", track.value}, {"start", 48'000}, {"length", 24'000}}));
    clip = app.engine.session().tracks.front().clips().front().id;
  }
  // Draws one frame of the dialog host, with any input handed to ImGui's event queue through the
  // given callback.
  void frame(const std::function<void(ImGuiIO&)>& queue = {}) {
    frames.frame(
        [&] {
          if (queue) queue(frames.io());
        },
        {}, [&] { davud_ui::dialogs::show(app.core, hosts::dialogs_host(app)); });
  }
  // Press and release go into separate frames, so the key is seen held for one frame and is up
  // again before the next key.
  void key(ImGuiKey key) {
    frame([&](ImGuiIO& io) { io.AddKeyEvent(key, true); });
    frame([&](ImGuiIO& io) { io.AddKeyEvent(key, false); });
  }
  // Puts the state straight into the pending slot instead of running a command. The format is
  // forced to samples because this session's main counter is not set here. After the two frames
  // the Start field has the focus and its text is selected, which the typing in the tests relies
  // on.
  void open() {
    auto state = PlaceAt::clips(app.engine.session(), {clip}, std::nullopt, 0);
    ASSERT_TRUE(state);
    state->format = TimeFormat::Samples;
    app.dialogs->pending = std::move(*state);
    frame();
    frame();
  }
  // Looks the clip up anew at each call, so it shows the position after the latest command. The
  // clip must still exist.
  std::int64_t clip_start() const { return app.engine.session().find_clip(clip)->clip->start; }
  std::size_t steps() const { return app.engine.undo_history().size(); }

  // Declared before app, so it is constructed first and destroyed last.
  davud_ui::testing::NullFrames frames;
  davud_ui::SoundApp app{davud_engine::Engine{}, nullptr, {}};
  TrackId track;
  ClipId clip;
};

TEST_F(PlaceClipDialog, TypingOverTheSelectedStartAndEnterMovesTheClipOnce) {
  // Counted after SetUp, whose own commands are thus left out of the comparison.
  const auto before = steps();
  open();
  EXPECT_EQ(app.dialogs->open_name(), "place_at");
  EXPECT_EQ(std::get<PlaceAt>(*app.dialogs->pending).texts[0], "48000");
  // Nothing is cleared first: the characters replace the selected "48000". Without the selection
  // the field would hold both numbers and the start would not be 96,000.
  frame([](ImGuiIO& io) { io.AddInputCharactersUTF8("96000"); });
  EXPECT_EQ(std::get<PlaceAt>(*app.dialogs->pending).start, 96'000) << "the state follows each keystroke";
  key(ImGuiKey_Enter);
  EXPECT_FALSE(app.dialogs->pending);
  EXPECT_EQ(clip_start(), 96'000) << app.status;
  // Typing changes the pending state only; the single undo step comes from Enter.
  EXPECT_EQ(steps(), before + 1);
}

TEST_F(PlaceClipDialog, EscapeAndAnUnchangedOkMoveNothing) {
  const auto before = steps();
  open();
  // Moves the pending start to 1,000, which Escape then has to throw away.
  frame([](ImGuiIO& io) { io.AddInputCharactersUTF8("1000"); });
  key(ImGuiKey_Escape);
  EXPECT_FALSE(app.dialogs->pending);
  // The state is built again from the clip, so it starts at 48,000 and Enter finds a difference of
  // 0, hence no command and no undo step.
  open();
  key(ImGuiKey_Enter);
  EXPECT_FALSE(app.dialogs->pending) << "OK closes even with nothing to do";
  EXPECT_EQ(clip_start(), 48'000);
  EXPECT_EQ(steps(), before);
}

}  // namespace place_clip_test
