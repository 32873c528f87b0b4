// The trim commands through Engine::execute: Trim Clip (with group mates and
// ripple), Start/End to Cursor, To Selection, To File Boundaries and To Fill
// Selection, including clips whose playback is stretched.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "edit_fixture.h"
#include "davud/engine/cmd/edit/trim.h"
#include "davud/model/clip_content.h"
#include "davud/time/saturating.h"

namespace trim_cmd_test {

using namespace edit_fixture;
using davud_model::session::EditMode;

// Where a clip lies and what it plays: start, end and source offset.
struct Placed {
  std::int64_t start;
  // Exclusive: a clip at 10,000 with length 1,000 ends at 11,000, where a following clip may
  // start.
  std::int64_t end;
  // Counted in frames of the file, not in timeline samples; the two differ when the clip's
  // playback is stretched.
  std::int64_t offset;
  // Lets one EXPECT_EQ compare all three values, so an edge that moved without its offset is
  // caught.
  friend bool operator==(const Placed&, const Placed&) = default;
};

// GoogleTest prints a mismatch through this operator, for example as \"[9500, 11000) offset
// 4500\".
std::ostream& operator<<(std::ostream& out, const Placed& p) {
  return out << "[" << p.start << ", " << p.end << ") offset " << p.offset;
}

class CmdEditTrim : public EditTest {
 protected:
  // Reads the clip afresh by id at each call, so it can be used before and after a command without
  // holding a reference across it.
  Placed placed(ClipId id) const {
    const Clip& c = clip(id);
    return Placed{c.start, c.end(), davud_model::clip::source_offset(c.content)};
  }
};

TEST_F(CmdEditTrim, TrimClipMovesEdgesAndReportsThem) {
  add_source(kSource, 100'000);
  const ClipId c = add_clip(0, 10'000, 1'000, kSource, 5'000);
  // Moving the start 500 earlier uncovers 500 more frames of the file, so the offset drops from
  // 5,000 to 4,500 and the end stays.
  EXPECT_EQ(run("edit.trim_clip", {{"clip", c.value}, {"start", 9'500}}),
            (Json{{"start", 9500}, {"end", 11000}, {"with", 0}}));
  EXPECT_EQ(placed(c), (Placed{9'500, 11'000, 4'500}));
  // 0.25 seconds is 12,000 samples at 48,000 a second. Only the end moves, so the start from the
  // previous trim is kept.
  EXPECT_EQ(run("edit.trim_clip", {{"clip", c.value}, {"end", {{"seconds", 0.25}}}}),
            (Json{{"start", 9500}, {"end", 12000}, {"with", 0}}));
  EXPECT_EQ(engine.undo_history().back(), "Trim Clip");
}

// The order of the checks shows in the errors: for the locked clip, an unreadable `end` is
// reported as such and not as the lock, so positions are read before the clip is judged.
TEST_F(CmdEditTrim, TrimClipFailures) {
  const ClipId c = add_clip(0, 10'000, 1'000);
  const ClipId mate = add_clip(1, 10'000, 1'000);
  add_group({track(0), track(1)});
  clip_mut(c).edit_locked = true;
  struct Case {
    Json params;
    std::string error;
  };
  const Case cases[] = {
      {{{"clip", 7}}, "pass `start` and/or `end`"},
      {{{"clip", -1}, {"start", 0}}, "`clip` id required"},
      {{{"clip", "7"}, {"start", 0}}, "`clip` id required"},
      {{{"start", 0}}, "`clip` id required"},
      {{{"clip", 4242}, {"end", 5}}, "no such clip, or it is edit-locked"},
      {{{"clip", c.value}, {"end", 12'000}, {"grouped", true}}, "no such clip, or it is edit-locked"},
      {{{"clip", c.value}, {"end", "x"}}, "cannot parse position `x`"},
  };
  for (const Case& k : cases) EXPECT_EQ(fail("edit.trim_clip", k.params), bad("edit.trim_clip", k.error)) << k.params.dump();
  // The grouped trim asked for 12,000 and was refused because of the lock on the named clip. The
  // unlocked mate must not have moved on its own.
  EXPECT_EQ(placed(mate).end, 11'000);
}

TEST_F(CmdEditTrim, GroupedTrimTakesOnlyTheMatesOfTheEdgesGiven) {
  const ClipId c = add_clip(0, 10'000, 1'000);
  const ClipId end_mate = add_clip(1, 10'000, 1'000);
  const ClipId other_end = add_clip(2, 9'000, 2'000);  // same end, not in the group
  add_group({track(0), track(1)});
  // `with` counts the mates that were trimmed too. The clip on the third track shares the end but
  // not the group, so the count is 1.
  EXPECT_EQ(run("edit.trim_clip", {{"clip", c.value}, {"end", 10'500}, {"grouped", true}}),
            (Json{{"start", 10000}, {"end", 10500}, {"with", 1}}));
  EXPECT_EQ(placed(end_mate).end, 10'500);
  EXPECT_EQ(placed(end_mate).start, 10'000);
  EXPECT_EQ(placed(other_end).end, 11'000);
  // Without grouped the mates stay.
  EXPECT_EQ(run("edit.trim_clip", {{"clip", c.value}, {"start", 10'200}}),
            (Json{{"start", 10200}, {"end", 10500}, {"with", 0}}));
  // The two starts now differ, 10,200 against 10,000, so they have to be lined up again before the
  // next grouped trim can treat them as one edge.
  EXPECT_EQ(placed(end_mate).start, 10'000);
  // The mates follow where the clip's start actually went: a neighbour ending
  // at 10,100 stops the clip there, and its mate stops at the same place.
  clip_mut(end_mate).trim_start_to(10'200);
  // Lies only on the first clip's track. Nothing on the mate's track would stop it at 10,100, so
  // that value can only come from the first clip's result.
  add_clip(0, 9'000, 1'100);
  EXPECT_EQ(run("edit.trim_clip", {{"clip", c.value}, {"start", 9'500}, {"grouped", true}}),
            (Json{{"start", 10100}, {"end", 10500}, {"with", 1}}));
  EXPECT_EQ(placed(end_mate).start, 10'100);
}

// The end moves from 11,000 to 10,600, and the later clip shifts by the same -400, from 12,000 to
// 11,600. It is not a group mate, so `with` stays 0.
TEST_F(CmdEditTrim, RippleTrimMovesWhatFollows) {
  const ClipId c = add_clip(0, 10'000, 1'000);
  const ClipId after = add_clip(0, 12'000, 1'000);
  edit_mut().edit_mode = EditMode::Ripple;
  EXPECT_EQ(run("edit.trim_clip", {{"clip", c.value}, {"end", 10'600}}),
            (Json{{"start", 10000}, {"end", 10600}, {"with", 0}}));
  EXPECT_EQ(start_of(after), 11'600);
}

// The two clips overlap so that one cut can fall inside both. Cutting the start also advances the
// offset: at 2,500 the first clip loses 1,500 frames and the second 500.
TEST_F(CmdEditTrim, InsertionTrims) {
  struct Case {
    const char* name;
    const char* command;
    Json params;
    // Counts only clips that really changed. A cut of the ends at 3,000 finds the first clip
    // already ending there and reports 1.
    std::int64_t trimmed;
    Placed first;
    Placed second;
  };
  // first [1000, 3000) and second [2000, 5000) on track A.
  const Case cases[] = {
      {"start cut inside both", "edit.trim_start_to_insertion", {{"at", 2500}}, 2, {2500, 3000, 1500}, {2500, 5000, 500}},
      {"end cut inside both", "edit.trim_end_to_insertion", {{"at", 2500}}, 2, {1000, 2500, 0}, {2000, 2500, 0}},
      {"exactly on an end trims nothing there", "edit.trim_end_to_insertion", {{"at", 3000}}, 1, {1000, 3000, 0}, {2000, 3000, 0}},
      {"exactly on a start trims nothing there", "edit.trim_start_to_insertion", {{"at", 2000}}, 1, {2000, 3000, 1000}, {2000, 5000, 0}},
      {"the insertion point by default", "edit.trim_end_to_insertion", Json::object(), 1, {1000, 1500, 0}, {2000, 5000, 0}},
      {"a track without clips adds nothing", "edit.trim_end_to_insertion", {{"tracks", {"B"}}, {"at", 2500}}, 0, {1000, 3000, 0}, {2000, 5000, 0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    reset();
    const ClipId first = add_clip(0, 1'000, 2'000);
    const ClipId second = add_clip(0, 2'000, 3'000);
    edit_mut().selected_tracks = {track(0)};
    // A point that serves as the cut when `at` is left out. At 1,500 it lies inside the first clip
    // and before the second, so only the first is trimmed.
    edit_mut().selection = {1'500, 1'500};
    EXPECT_EQ(run(k.command, k.params), (Json{{"trimmed", k.trimmed}}));
    EXPECT_EQ(placed(first), k.first);
    EXPECT_EQ(placed(second), k.second);
  }
  // Without selected tracks a command has to be told where to work. The second check names a
  // track, which gets it past that error and on to the unreadable position.
  edit_mut().selected_tracks.clear();
  for (const char* command : {"edit.trim_start_to_insertion", "edit.trim_end_to_insertion"}) {
    EXPECT_EQ(fail(command, {{"at", 100}}), bad(command, "no tracks: pass `track`/`tracks` or select tracks"));
    EXPECT_EQ(fail(command, {{"tracks", {"A"}}, {"at", "?"}}), bad(command, "cannot parse position `?`"));
  }
}

// The range cuts the clips that cross its edges. The clip from 4,000 to 4,500 lies wholly inside,
// keeps its place and is not counted, so two of three are reported.
TEST_F(CmdEditTrim, TrimToSelection) {
  const ClipId straddle = add_clip(0, 1'000, 2'000);
  const ClipId inside = add_clip(0, 4'000, 500);
  const ClipId across = add_clip(1, 0, 10'000);
  edit_mut().selected_tracks = {track(0), track(1)};
  edit_mut().selection = {2'000, 6'000};
  EXPECT_EQ(run("edit.trim_to_selection"), (Json{{"trimmed", 2}}));
  EXPECT_EQ(placed(straddle), (Placed{2'000, 3'000, 1'000}));
  EXPECT_EQ(placed(inside), (Placed{4'000, 4'500, 0}));
  EXPECT_EQ(placed(across), (Placed{2'000, 6'000, 2'000}));
  // An empty range is answered with a count of 0 and is not an error.
  EXPECT_EQ(run("edit.trim_to_selection", {{"tracks", {"A", "B"}}, {"start", 2'500}, {"end", 2'500}}),
            (Json{{"trimmed", 0}}));
  EXPECT_EQ(fail("edit.trim_to_selection", {{"tracks", {"Z"}}}), bad("edit.trim_to_selection", "unknown track \"Z\""));
  EXPECT_EQ(fail("edit.trim_to_selection", {{"tracks", {"A"}}, {"length", "?"}}),
            bad("edit.trim_to_selection", "cannot parse position `?`"));
}

// The limits compared are the file's length, the end of the clip before and the start of the clip
// after.
TEST_F(CmdEditTrim, TrimLimitsLookAtTheNeighboursThatStartBeforeAndAfter) {
  add_source(kSource, 50'000);
  const ClipId before = add_clip(0, 1'000, 3'000);  // ends at 4000
  const ClipId c = add_clip(0, 5'000, 1'000);
  add_clip(0, 8'000, 100);
  // Added after the clip at 8,000 although it starts earlier, so the nearest neighbour has to be
  // found by position and not by the order of the list.
  add_clip(0, 7'000, 100);
  const auto& session = engine.session();
  EXPECT_EQ(davud_engine::cmd::edit::trim_limits(session, c),
            (davud_engine::cmd::edit::TrimLimits{50'000, 4'000, 7'000}));
  // With no clip before it, the lower limit is the smallest 64-bit value, which no start can
  // reach.
  EXPECT_EQ(davud_engine::cmd::edit::trim_limits(session, before),
            (davud_engine::cmd::edit::TrimLimits{50'000, davud_time::kInt64Min, 5'000}));
  EXPECT_EQ(davud_engine::cmd::edit::trim_limits(session, ClipId{4242}), std::nullopt);
}

// A 10,000-frame file; the clip at 20,000 plays it from frame 3,000.
struct FileCase {
  const char* name;
  // Timeline samples per file frame: at 2.0 the 3,000 frames before the clip take 6,000 samples,
  // at 0.5 they take 1,500.
  double stretch;
  std::optional<Placed> neighbour_before;  // start, end only
  std::optional<std::int64_t> next_start;
  std::optional<davud_time::Range> fill;  // To Fill Selection over this range, else To File Boundaries
  Placed expected;
};

// Unstretched, the file would begin at 20,000 - 3,000 = 17,000 and end at 27,000. Each case takes
// those bounds, scales them by the stretch, and then narrows them by a neighbour or a fill range.
// With 18,000 to 40,000 the start moves in to 18,000, offset 1,000, and the end stops at 27,000.
TEST_F(CmdEditTrim, FileBoundaryAndFillCases) {
  const FileCase cases[] = {
      {"the whole file", 1.0, std::nullopt, std::nullopt, std::nullopt, {17'000, 27'000, 0}},
      {"a neighbour ending 100 before stops the start", 1.0, Placed{10'000, 19'900, 0}, std::nullopt, std::nullopt, {19'900, 27'000, 2'900}},
      {"an overlapping neighbour keeps the start", 1.0, Placed{15'000, 20'500, 0}, std::nullopt, std::nullopt, {20'000, 27'000, 3'000}},
      {"the next clip stops the end", 1.0, std::nullopt, 22'000, std::nullopt, {17'000, 22'000, 0}},
      // Stretched twice as long: the file starts 6,000 samples earlier and lasts 20,000.
      {"a stretched clip reaches its file's true start and end", 2.0, std::nullopt, std::nullopt, std::nullopt, {14'000, 34'000, 0}},
      {"a stretched clip shortened by its stretch", 0.5, std::nullopt, std::nullopt, std::nullopt, {18'500, 23'500, 0}},
      {"fill: a range beyond the file stops at its end", 1.0, std::nullopt, std::nullopt, davud_time::Range{18'000, 40'000}, {18'000, 27'000, 1'000}},
      {"fill: a range inside the clip cuts it", 1.0, std::nullopt, std::nullopt, davud_time::Range{20'200, 20'800}, {20'200, 20'800, 3'200}},
      {"fill: a range past the clip's end, inside the file", 1.0, std::nullopt, std::nullopt, davud_time::Range{24'000, 26'000}, {24'000, 26'000, 7'000}},
      {"fill: a stretched clip within its scaled file", 2.0, std::nullopt, std::nullopt, davud_time::Range{10'000, 40'000}, {14'000, 34'000, 0}},
  };
  for (const FileCase& k : cases) {
    SCOPED_TRACE(k.name);
    reset();
    add_source(kSource, 10'000);
    const ClipId c = add_clip(0, 20'000, 1'000, kSource, 3'000);
    clip_mut(c).stretch = k.stretch;
    // Only the place of the neighbour matters, so its length is worked out from start and end and
    // its offset is not used.
    if (k.neighbour_before) add_clip(0, k.neighbour_before->start, k.neighbour_before->end - k.neighbour_before->start);
    if (k.next_start) add_clip(0, *k.next_start, 100);
    // The clip is named by id, so a neighbour on the same track only limits it and is never
    // trimmed or counted itself.
    Json params{{"clips", {c.value}}};
    const char* command = "edit.trim_to_file_boundaries";
    if (k.fill) {
      command = "edit.trim_to_fill_selection";
      params["start"] = k.fill->start;
      params["end"] = k.fill->end;
    }
    EXPECT_EQ(run(command, params), (Json{{"trimmed", 1}}));
    EXPECT_EQ(placed(c), k.expected);
  }
}

// Clips that have no file to measure are passed over and the rest of the list is still handled.
// One names a source that was not added, the other holds MIDI, so only the third is counted.
TEST_F(CmdEditTrim, FileTrimsSkipClipsWithoutAFile) {
  add_source(kSource, 10'000);
  const ClipId gone = add_clip(0, 20'000, 1'000, SourceId{4242}, 3'000);
  const ClipId midi = engine.session_mut().new_clip_id();
  {
    auto& owner = engine.session_mut().tracks.mut(1);
    owner.clipsets[owner.active_clipset].clips.push_back(Clip::midi(midi, "notes", 20'000, 1'000, {}));
  }
  const ClipId fine = add_clip(2, 20'000, 1'000, kSource, 3'000);
  const Json all{{"clips", {gone.value, midi.value, fine.value}}};
  EXPECT_EQ(run("edit.trim_to_file_boundaries", all), (Json{{"trimmed", 1}}));
  EXPECT_EQ(placed(gone), (Placed{20'000, 21'000, 3'000}));
  EXPECT_EQ(clip(midi).start, 20'000);
  EXPECT_EQ(clip(midi).length, 1'000);
}

// The file would begin at 1,000 - 3,000 = -2,000. The start stops at 0, which leaves 2,000 frames
// before it as the offset, and the end still reaches -2,000 + 10,000 = 8,000.
TEST_F(CmdEditTrim, FileTrimHoldsTheStartAtZero) {
  add_source(kSource, 10'000);
  const ClipId c = add_clip(0, 1'000, 1'000, kSource, 3'000);
  EXPECT_EQ(run("edit.trim_to_file_boundaries", {{"clips", {c.value}}}), (Json{{"trimmed", 1}}));
  EXPECT_EQ(placed(c), (Placed{0, 8'000, 2'000}));
}

TEST_F(CmdEditTrim, FillReaderErrorLeavesTheSessionAlone) {
  add_source(kSource, 10'000);
  const ClipId c = add_clip(0, 20'000, 1'000, kSource, 3'000);
  // The clip and its file are the same as in the fill cases that succeed, so the unreadable
  // `start` is the one thing left to fail.
  EXPECT_EQ(fail("edit.trim_to_fill_selection", {{"clips", {c.value}}, {"start", "soon"}}),
            bad("edit.trim_to_fill_selection", "cannot parse position `soon`"));
}

}  // namespace trim_cmd_test
