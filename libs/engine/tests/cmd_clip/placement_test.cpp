// Loops, hit points, snapping to the grid, placing sources and naming the
// clips of a selection, through Engine::execute.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "clip_fixture.h"

namespace clip_placement_test {

using namespace clip_fixture;  // NOLINT

// Each test builds clips directly in the session, runs a placement command with JSON parameters
// and checks the answer along with the clips it leaves behind. Tables that need a clean track call
// reset for each row; that puts in a new session, so clips and the grid have to be set up again
// after it. The PlaceSource table instead lets its clips and tracks pile up and compares the track
// count with the one taken just before each command. Refusals are compared as whole messages, with
// bad building the expected text from the command id and the reason.
class ClipPlacement : public ClipTest {
 protected:
  ClipPlacement() : ClipTest(split_fade_session()) {}

  // The parameters are taken by value, so a table row can be passed in and still be printed
  // unchanged in a failure message.
  Json on(ClipId id, Json params = Json::object()) {
    params["clip"] = id.value;
    return params;
  }
  std::vector<Extent> track_extents(std::size_t index) const { return extents(index); }
  // The ids come in the track's clip order, with nullopt for a clip that belongs to no loop.
  std::vector<std::optional<std::uint64_t>> loop_ids(std::size_t index) const {
    std::vector<std::optional<std::uint64_t>> out;
    for (const Clip& c : track_at(index).clips()) out.push_back(c.loop_id);
    return out;
  }
};

TEST_F(ClipPlacement, LoopModes) {
  struct Case {
    Json params;
    std::optional<std::int64_t> next;  // a later clip on the track (length 100)
    std::vector<Extent> copies;        // the extents after the looped clip
  };
  // `count` includes the original, so 1 makes no copies and 2.5 makes two, as a total of three
  // would. `length` is measured from the start of the looped clip: 2500 is 1000 + 1000 + 500, and
  // 900 is already covered by the clip itself. A `count` that is not a number, such as "9", falls
  // back to the default of three copies.
  const std::vector<Case> cases = {
      {Json::object(), std::nullopt, {{1000, 1000}, {2000, 1000}, {3000, 1000}}},
      {Json{{"count", 1}}, std::nullopt, {}},
      {Json{{"count", 0}}, std::nullopt, {}},
      {Json{{"count", 2.5}}, std::nullopt, {{1000, 1000}, {2000, 1000}}},
      {Json{{"count", "9"}}, std::nullopt, {{1000, 1000}, {2000, 1000}, {3000, 1000}}},
      {Json{{"length", 2500}}, std::nullopt, {{1000, 1000}, {2000, 500}}},
      {Json{{"length", 900}}, std::nullopt, {}},
      {Json{{"fill", true}}, 3500, {{1000, 1000}, {2000, 1000}, {3000, 500}, {3500, 100}}},
      // Without a later clip the project end is the limit: here the clip itself.
      {Json{{"fill", true}}, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    reset(split_fade_session());
    const ClipId looped = add_clip(kA, 0, 1000);
    if (c.next) add_clip(kA, *c.next, 100);
    // In the row with a later clip, the last extent is that clip and not a copy. Its four extents
    // therefore mean three loops, the third cut to 500 so that it ends at 3500, where the later
    // clip starts.
    const std::int64_t made = static_cast<std::int64_t>(c.copies.size()) - (c.next ? 1 : 0);
    EXPECT_EQ(run("clip.loop", on(looped, c.params)), (Json{{"loops", made}})) << c.params.dump();
    std::vector<Extent> expected = {{0, 1000}};
    expected.insert(expected.end(), c.copies.begin(), c.copies.end());
    EXPECT_EQ(track_extents(kA), expected) << c.params.dump();
    // A clip that gained no copies must not be marked as part of a loop.
    if (made == 0) {
      EXPECT_FALSE(clip(looped).loop_id.has_value()) << c.params.dump();
    }
  }
}

TEST_F(ClipPlacement, LoopCopiesShareTheLoopIdAndAreShortenedAtTheEnd) {
  const ClipId looped = add_clip(kA, 0, 1000);
  clip_mut(looped).snap_point = 600;
  clip_mut(looped).fade_out.len = 700;
  clip_mut(looped).gain_db = -3.0F;
  // The new loop id is the session's next free id, so it has to be read before the command runs.
  const std::uint64_t next = engine.session().next_id;
  run("clip.loop", on(looped, Json{{"length", 2500}}));
  EXPECT_EQ(clip(looped).loop_id, next);
  const auto& clips = track_at(kA).clips();
  ASSERT_EQ(clips.size(), 3U);
  EXPECT_EQ(loop_ids(kA), (std::vector<std::optional<std::uint64_t>>{next, next, next}));
  EXPECT_EQ(clips[1].snap_point, 600);
  EXPECT_EQ(clips[1].gain_db, -3.0F);
  EXPECT_NE(clips[1].id, looped);
  EXPECT_EQ(clips[2].length, 500);
  // Only 500 samples are left for the last copy. The hit point at 600 would lie outside it and
  // goes back to 0, while the fade of 700 is shortened to the copy's full length.
  EXPECT_EQ(clips[2].snap_point, 0);
  EXPECT_EQ(clips[2].fade_out.len, 500);

  // An existing loop id is kept for the next copies.
  reset(split_fade_session());
  const ClipId again = add_clip(kA, 0, 1000);
  clip_mut(again).loop_id = 77;
  // A count of 2 makes one copy, and both clips must carry 77 instead of a freshly taken id.
  run("clip.loop", on(again, Json{{"count", 2}}));
  EXPECT_EQ(loop_ids(kA), (std::vector<std::optional<std::uint64_t>>{77, 77}));
}

// The menu item reads "Loop Clip..." for the dialog it opens; the command and its undo step are the loop itself.
TEST_F(ClipPlacement, TheLoopsUndoStepIsNamedWithoutTheMenusDots) {
  const ClipId looped = add_clip(kA, 0, 1000);
  run("clip.loop", on(looped, Json{{"count", 2}}));
  ASSERT_FALSE(engine.undo_history().empty());
  EXPECT_EQ(engine.undo_history().back(), "Loop Clip");
}

TEST_F(ClipPlacement, LoopCountIsCappedAndCopiesOverwrite) {
  const ClipId looped = add_clip(kA, 0, 10);
  add_clip(kA, 15, 100);  // covered by the copies
  // The total is capped at 512 with the original, so 600 gives 511 copies and the last one starts
  // at 511 * 10 = 5110. The clip at 15 has to be gone, or the track would hold 513.
  EXPECT_EQ(run("clip.loop", on(looped, Json{{"count", 600}})), (Json{{"loops", 511}}));
  EXPECT_EQ(track_at(kA).clips().size(), 512U);
  EXPECT_EQ(track_extents(kA).back(), (Extent{5110, 10}));
}

TEST_F(ClipPlacement, LoopRefusesTooManyCopiesAndLeavesEverything) {
  const ClipId first = add_clip(kA, 0, 1000);
  const ClipId tiny = add_clip(kB, 0, 1);
  clip_mut(tiny).name = "tiny";
  // The gap behind the one-sample clip runs from 1 to 2001 and would take 2000 copies. One clip
  // over the limit refuses the command for the whole list.
  add_clip(kB, 2001, 10);
  EXPECT_EQ(fail("clip.loop", Json{{"clips", Json{first.value, tiny.value}}, {"fill", true}}),
            bad("clip.loop", "\u201ctiny\u201d would need 2000 loops to fill that; a clip loops at most 1000 times"));
  EXPECT_EQ(fail("clip.loop", Json{{"clips", Json{first.value}}, {"length", "not a time"}}),
            bad("clip.loop", "cannot parse position `not a time`"));
}

TEST_F(ClipPlacement, HitPoints) {
  struct Case {
    Json at;
    std::int64_t expected;
  };
  const ClipId c = add_clip(kA, 1000, 1000);
  // `at` is a timeline position, while the hit point is stored relative to the clip's start at
  // 1000 and held between 0 and its length. So 500 gives 0, 5000 gives 1000, and 0.03125 s is
  // sample 1500, which gives 500.
  for (const Case& k : {Case{500, 0}, Case{5000, 1000}, Case{1250, 250}, Case{Json{{"seconds", 0.03125}}, 500}}) {
    run("clip.identify_snap_point", on(c, Json{{"at", k.at}}));
    EXPECT_EQ(clip(c).snap_point, k.expected) << k.at.dump();
  }
  // Without `at`, the start of the edit selection.
  edit_mut().selection = davud_time::Range{1100, 1200};
  run("clip.identify_snap_point", on(c));
  EXPECT_EQ(clip(c).snap_point, 100);

  const ClipId other = add_clip(kB, 0, 100);
  // Only a clip that had a hit point is counted. The clip on track B has none and 4242 names no
  // clip, yet neither causes a refusal.
  EXPECT_EQ(run("clip.remove_snap_point", Json{{"clips", Json{c.value, other.value, 4242}}}), (Json{{"clips", 1}}));
  EXPECT_EQ(clip(c).snap_point, 0);
  const std::size_t undo_steps = engine.undo_list().size();
  EXPECT_EQ(run("clip.remove_snap_point", Json{{"clips", Json{c.value}}}), (Json{{"clips", 0}}));
  EXPECT_EQ(engine.undo_list().size(), undo_steps);  // nothing changed, no step
}

TEST_F(ClipPlacement, QuantizeSnapsTheHitPoint) {
  edit_mut().grid = davud_time::grid::Samples{1000};
  struct Case {
    // The anchor goes to the nearest grid line and the clip moves by the same distance. With start
    // 1010 and hit point 100, the anchor 1110 goes to 1000, a shift of -110, so the clip lands on
    // 900. With 1990 and 10 the anchor is already on 2000 and nothing moves.
    std::int64_t start, snap, moved_to;
  };
  // A hit point inside the clip is the anchor; one at or past the end is not.
  for (const Case& c : {Case{1010, 100, 900}, Case{1010, 0, 1000}, Case{1600, 0, 2000}, Case{1990, 10, 1990},
                        Case{1400, 1000, 1000}}) {
    reset(split_fade_session());
    edit_mut().grid = davud_time::grid::Samples{1000};
    const ClipId id = add_clip(kA, c.start, 1000);
    clip_mut(id).snap_point = c.snap;
    // The clip is counted even when it was already on the grid, and the unknown id 999 is passed
    // over.
    EXPECT_EQ(run("clip.quantize_to_grid", Json{{"clips", Json{id.value, 999}}}), (Json{{"clips", 1}}));
    EXPECT_EQ(start_of(id), c.moved_to) << c.start << " " << c.snap;
  }
}

TEST_F(ClipPlacement, PlaceSource) {
  add_source(SourceId{501}, 4800);  // mono
  edit_fixture::add_source(engine.session_mut(), SourceId{502}, "six", 6, 100);
  struct Case {
    Json params;
    std::int64_t start;
    bool new_track;
    std::uint32_t channels;  // of the track the clip is on
  };
  // A negative position is held at 0. Without `track` a new track is made, mono for the mono
  // source and stereo for the six-channel one. On a named track the mono source leaves the two
  // channels as they are.
  const std::vector<Case> cases = {
      {Json{{"source", 501}, {"at", 1000}, {"track", "A"}}, 1000, false, 2},
      {Json{{"source", 501}, {"at", -50}, {"track", "B"}}, 0, false, 2},
      {Json{{"source", 502}, {"at", 20}}, 20, true, 2},
      {Json{{"source", 501}, {"at", 20}}, 20, true, 1},
  };
  for (const Case& c : cases) {
    const std::size_t tracks = engine.session().tracks.size();
    const Json answer = run("clip.place_source", c.params);
    const ClipId made{answer["clip"].get<std::uint64_t>()};
    const TrackId on{answer["track"].get<std::uint64_t>()};
    EXPECT_EQ(start_of(made), c.start) << c.params.dump();
    EXPECT_EQ(engine.session().tracks.size(), tracks + (c.new_track ? 1 : 0)) << c.params.dump();
    EXPECT_EQ(engine.session().track(on)->channels(), c.channels) << c.params.dump();
    EXPECT_EQ(engine.session().find_clip(made)->track, on);
    const SourceId source{c.params["source"].get<std::uint64_t>()};
    EXPECT_EQ(clip(made).length, static_cast<std::int64_t>(engine.session().source(source)->frames));
    EXPECT_EQ(clip(made).name, engine.session().source(source)->name);
  }
  // The last row made the newest track, which takes its name from the source.
  EXPECT_EQ(engine.session().tracks.back().name, "take 501");
}

TEST_F(ClipPlacement, PlaceSourceInRippleMakesRoom) {
  add_source(SourceId{501}, 500);
  const ClipId after = add_clip(kA, 1000, 100);
  mode(EditMode::Ripple);
  // The placed source is 500 samples long, so the clip that starts at the insertion point moves by
  // that much, from 1000 to 1500.
  run("clip.place_source", Json{{"source", 501}, {"at", 1000}, {"track", "A"}});
  EXPECT_EQ(start_of(after), 1500);
}

TEST_F(ClipPlacement, PlaceSourceRefusals) {
  add_source(SourceId{501}, 500);
  struct Case {
    Json params;
    const char* message;
  };
  // The id must be a non-negative number, so even the text form of an existing id is refused. The
  // last row names a track that exists but does not hold audio.
  const std::vector<Case> cases = {
      {Json::object(), "`source` id required"},
      {Json{{"source", -1}}, "`source` id required"},
      {Json{{"source", "501"}}, "`source` id required"},
      {Json{{"source", 501}, {"at", "nonsense"}}, "cannot parse position `nonsense`"},
      {Json{{"source", 501}, {"track", "nowhere"}}, "no track named `nowhere`"},
      {Json{{"source", 9}}, "no such audio file"},
      {Json{{"source", 501}, {"track", "M"}}, "audio files go on audio tracks"},
  };
  for (const Case& c : cases) EXPECT_EQ(fail("clip.place_source", c.params), bad("clip.place_source", c.message));
}

TEST_F(ClipPlacement, CaptureNamesTheTargets) {
  const ClipId a = add_clip(kA, 0, 100), b = add_clip(kB, 0, 100);
  edit_mut().selected_clips = {a, b};
  EXPECT_EQ(run("clip.capture"), (Json{{"clips", 2}}));
  EXPECT_EQ(clip(a).name, "Captured");
  // An empty name counts as given and is stored as it is, without falling back to "Captured". The
  // `clips` list takes the place of the selection, so the first clip keeps its name.
  run("clip.capture", Json{{"name", ""}, {"clips", Json{b.value}}});
  EXPECT_EQ(clip(b).name, "");
  EXPECT_EQ(clip(a).name, "Captured");
}

}  // namespace clip_placement_test
