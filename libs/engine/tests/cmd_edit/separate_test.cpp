// The split commands through Engine::execute: separating at the selection, on
// the grid and at transients, rejoining, and merging a range into one clip.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "davud/midi/sequence.h"
#include "davud/model/markers.h"
#include "edit_fixture.h"

namespace separate_cmd_test {

using namespace edit_fixture;

// Each test puts clips on the tracks, sends one or more commands as JSON through run or fail, and
// compares the answer and the (start, length) pairs left on a track. The answers count cuts, joins
// or merged tracks, not the pieces that remain. Where a test repeats a command over cases, it
// resets the session first, because cuts from an earlier case would change the next count. Track
// and range come either from the parameters or, when these leave them out, from the edit
// selection.
class SeparateCmd : public EditTest {
 protected:
  SeparateCmd() : EditTest(split_fade_session()) {}

  std::uint64_t tid(std::size_t index) const { return track(index).value; }
  // Gives direct access to the active clip set for clips that need Clip::midi. Nothing sorts the
  // set here, so callers push clips in start order.
  davud_model::track::Clipset& clipset(std::size_t index) {
    auto& t = track_mut(index);
    return t.clipsets[t.active_clipset];
  }
};

// `separated` is the number of cuts made and `after` the extents left on the one track used, in
// clip order.
struct SeparateCase {
  const char* name;
  Json params;  // "track" is added
  std::uint64_t separated;
  std::vector<Extent> after;
};

TEST_F(SeparateCmd, SplitsAtOnePositionOrAtBothRangeEdges) {
  // The clip covers 1000 to 9000. At 48 kHz, 0.05 s is 2400, which leaves 1400 samples before the
  // cut and 6600 after it. A cut needs clip material on both sides, so 1000, the clip's own start,
  // gives none.
  const std::vector<SeparateCase> cases = {
      {"at wins over the range", {{"at", 3000}, {"start", 5000}, {"end", 6000}}, 1, {{1000, 2000}, {3000, 6000}}},
      {"at in seconds", {{"at", {{"seconds", 0.05}}}}, 1, {{1000, 1400}, {2400, 6600}}},
      {"empty range splits at its start", {{"start", 2000}, {"end", 2000}}, 1, {{1000, 1000}, {2000, 7000}}},
      {"a range splits at both edges", {{"start", 2000}, {"end", 4000}}, 2, {{1000, 1000}, {2000, 2000}, {4000, 5000}}},
      {"length gives the end", {{"start", 2000}, {"length", 500}}, 2, {{1000, 1000}, {2000, 500}, {2500, 6500}}},
      {"no clip straddles", {{"at", 500}}, 0, {{1000, 8000}}},
      {"a clip edge is no split", {{"at", 1000}}, 0, {{1000, 8000}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The pieces from the case before must go, or the counts and extents would include them.
    reset(split_fade_session());
    add_clip(kA, 1000, 8000);
    Json params = c.params;
    params["track"] = tid(kA);
    // The extra parentheses keep the macro from reading the commas inside the braces as argument
    // separators.
    EXPECT_EQ(run("edit.separate", params), (Json{{"separated", c.separated}}));
    EXPECT_EQ(extents(kA), c.after);
  }
}

TEST_F(SeparateCmd, CountsEverySplitOnEveryTrack) {
  add_clip(kA, 1000, 8000);
  add_clip(kB, 0, 9000);
  // The command below gets no parameters, so this selection alone supplies the tracks and the
  // range. Two edges on two tracks make 4 cuts.
  select({kA, kB}, 2000, 4000);
  EXPECT_EQ(run("edit.separate", Json::object()), (Json{{"separated", 4}}));
  EXPECT_EQ(extents(kB), (std::vector<Extent>{{0, 2000}, {2000, 2000}, {4000, 5000}}));
  // One undo step named after the row brings all of it back.
  ASSERT_FALSE(engine.undo_history().empty());
  EXPECT_EQ(engine.undo_history().back(), "At Selection");
  ASSERT_TRUE(engine.undo());
  EXPECT_EQ(extents(kA), (std::vector<Extent>{{1000, 8000}}));
}

TEST_F(SeparateCmd, OnGridSplitsAtEveryGridLineUpToTenThousand) {
  engine.session_mut().edit.grid = davud_time::grid::Samples{10};
  // Of the 10,000 lines only 50010, 50020 and so on to 50090 fall strictly inside this clip. That
  // makes 9 cuts and 10 pieces; the lines on the clip's two edges cut nothing.
  add_clip(kA, 50'000, 100);
  // [0, 100000) holds exactly 10,000 lines of a 10-sample grid: allowed.
  EXPECT_EQ(run("edit.separate_on_grid", {{"track", tid(kA)}, {"start", 0}, {"end", 100'000}}),
            (Json{{"separated", 9}}));
  EXPECT_EQ(extents(kA).size(), 10U);

  reset(split_fade_session());
  // The grid is part of the session, so it has to be set again after the reset.
  engine.session_mut().edit.grid = davud_time::grid::Samples{10};
  add_clip(kA, 50'000, 100);
  // One sample more brings the line at 100000 into the range, which makes 10,001 lines. The limit
  // counts lines in the range, not cuts: the clip would still get just 9.
  EXPECT_EQ(fail("edit.separate_on_grid", {{"track", tid(kA)}, {"start", 0}, {"end", 100'001}}),
            bad("edit.separate_on_grid", "the range contains more than 10,000 grid boundaries"));
}

TEST_F(SeparateCmd, OnGridWithClipsAndMarkersUsesTheirPositionsUncapped) {
  auto& session = engine.session_mut();
  session.edit.grid = davud_time::grid::Samples{1};  // would be millions of lines
  session.edit.grid_clips_markers = true;
  session.add_marker("verse", davud_model::markers::MarkerKind::Marker, 3000, 3000);
  add_clip(kA, 1000, 8000);
  add_clip(kB, 5000, 100);  // its edges split A too
  // The cuts in A are the marker at 3000 and the edges of B at 5000 and 5100. With the range far
  // beyond 10,000 one-sample lines, success shows that the grid's own lines and their limit don't
  // apply here.
  EXPECT_EQ(run("edit.separate_on_grid", {{"track", tid(kA)}, {"start", 0}, {"end", 10'000'000}}),
            (Json{{"separated", 3}}));
  EXPECT_EQ(extents(kA), (std::vector<Extent>{{1000, 2000}, {3000, 2000}, {5000, 100}, {5100, 3900}}));
}

// A 1 kHz tone that fades in from silence and then rises by 5, 10 and 15 dB,
// 200 ms apart, each change a smooth 10 ms ramp so that no step clicks: the
// more sensitive the detector, the smaller the rise it takes for a transient.
float rising_tone(std::int64_t frame, std::size_t) {
  static constexpr float kLevels[] = {0.0F, 0.01F, 0.01778F, 0.05623F, 0.31623F};
  constexpr std::int64_t kStep = 9'600, kRamp = 480;
  // The cap at 4 keeps the index inside the five levels; from frame 38,400 on the last level
  // simply holds.
  const std::int64_t step = std::min<std::int64_t>(frame / kStep, 4);
  const std::int64_t into = frame - step * kStep;
  float level = kLevels[step];
  // Step 0 has no level before it, so the ramp must be skipped there or the index would be -1.
  if (step > 0 && into < kRamp) {
    // x runs from 0 to 1 along half a cosine, so each ramp starts exactly at the previous level.
    // At frame 19,440 the step is 2 and `into` is 240, so x is 0.5 and the level lies midway
    // between 0.01 and 0.01778.
    const float x = 0.5F - 0.5F * std::cos(3.14159265F * static_cast<float>(into) / static_cast<float>(kRamp));
    level = kLevels[step - 1] + (kLevels[step] - kLevels[step - 1]) * x;
  }
  return level * std::sin(2.0F * 3.14159265F * 1000.0F * static_cast<float>(frame) / 48'000.0F);
}

TEST_F(SeparateCmd, AtTransientsClampsTheSensitivityAndTakesOtherValuesAsAHalf) {
  // Each case is judged against a second run with `same_as`, not against fixed numbers, so it
  // holds whatever the detector finds.
  struct Case {
    Json sensitivity;
    Json same_as;
  };
  const std::vector<Case> cases = {
      {-3, 0}, {7, 1}, {"high", 0.5}, {nullptr, 0.5}, {Json::array({1}), 0.5}, {0.5, 0.5}};
  // Rebuilds session, audio and clip on each call, so two results differ only through the
  // sensitivity. A null pointer leaves the key out, while a JSON null is sent as a value.
  // Returning the extents too means that the cut positions must agree, not just the count.
  const auto split_with = [&](const Json* sensitivity) {
    reset(split_fade_session());
    load_audio(rising_tone);
    add_clip(kA, 0, 48'000);
    Json params = {{"track", tid(kA)}, {"start", 0}, {"end", 48'000}};
    if (sensitivity != nullptr) params["sensitivity"] = *sensitivity;
    const Json answer = run("edit.separate_at_transients", params);
    return std::pair{answer, extents(kA)};
  };
  const Json zero = 0;
  const Json one = 1;
  const Json half = 0.5;
  // The fixture only shows the clamping because the scale's ends and middle differ.
  EXPECT_EQ(split_with(&zero).first, (Json{{"separated", 0}}));
  EXPECT_EQ(split_with(&half).first, (Json{{"separated", 1}}));
  EXPECT_EQ(split_with(&one).first, (Json{{"separated", 3}}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sensitivity.dump());
    EXPECT_EQ(split_with(&c.sensitivity), split_with(&c.same_as));
  }
  // A missing key must act like 0.5, the value the last case compares with.
  EXPECT_EQ(split_with(nullptr), split_with(&cases.back().same_as));
}

TEST_F(SeparateCmd, RejoinOfAnEmptyRangeJoinsTheSeamOfASplitThere) {
  add_clip(kA, 1000, 8000);
  EXPECT_EQ(run("edit.separate", {{"track", tid(kA)}, {"at", 4000}}), (Json{{"separated", 1}}));
  // 6000 lies inside the second piece, away from the seam at 4000, so nothing joins. This runs
  // first because the next call removes the only seam.
  EXPECT_EQ(run("edit.rejoin", {{"track", tid(kA)}, {"start", 6000}, {"end", 6000}}), (Json{{"joined", 0}}));
  EXPECT_EQ(run("edit.rejoin", {{"track", tid(kA)}, {"start", 4000}, {"end", 4000}}), (Json{{"joined", 1}}));
  EXPECT_EQ(extents(kA), (std::vector<Extent>{{1000, 8000}}));
}

TEST_F(SeparateCmd, RejoinAddsUpTheJoinsOfEveryTrack) {
  add_clip(kA, 0, 9000);
  add_clip(kB, 0, 9000);
  select({kA, kB}, 2000, 4000);
  EXPECT_EQ(run("edit.separate", Json::object()), (Json{{"separated", 4}}));
  // The tracks still come from the selection, but the range is widened by the parameters to take
  // in both seams on each track.
  EXPECT_EQ(run("edit.rejoin", {{"start", 0}, {"end", 9000}}), (Json{{"joined", 4}}));
  EXPECT_EQ(extents(kA), (std::vector<Extent>{{0, 9000}}));
  EXPECT_EQ(extents(kB), (std::vector<Extent>{{0, 9000}}));
}

// The second channel is the first one negated, so swapped channels would show. The values repeat
// every 1000 frames: frame 1500 gives 0.5 on the first channel and -0.5 on the second.
float ramp(std::int64_t frame, std::size_t channel) {
  return static_cast<float>(frame % 1000) / 1000.0F * (channel == 0 ? 1.0F : -1.0F);
}

TEST_F(SeparateCmd, ConsolidateRendersTheRangeIntoOneClipOfANewSource) {
  load_audio(ramp);
  add_clip(kA, 1000, 3000, kSource, 500);
  add_clip(kA, 6000, 2000, kSource, 100);
  EXPECT_EQ(run("edit.consolidate", {{"track", tid(kA)}, {"start", 2000}, {"end", 7000}}),
            (Json{{"consolidated", 1}}));
  // The parts outside 2000 to 7000 stay as clips of their own, which puts the merged clip at index
  // 1.
  EXPECT_EQ(extents(kA), (std::vector<Extent>{{1000, 1000}, {2000, 5000}, {7000, 1000}}));

  const Clip& merged = engine.session().tracks[kA].clips()[1];
  const auto source = merged.audio_source();
  ASSERT_TRUE(source.has_value());
  const auto* entry = engine.session().source(*source);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->name, "A_consolidated");
  EXPECT_EQ(merged.name, "A_consolidated");
  const auto audio_data = engine.session().pool.get(*source);
  ASSERT_NE(audio_data, nullptr);
  ASSERT_EQ(audio_data->channels().size(), 2U);
  ASSERT_EQ(audio_data->channels()[0].size(), 5000U);
  // Timeline 2000 is frame 1500 of the first clip; 4000..6000 is the gap; 6000 is frame 100 of the second.
  EXPECT_FLOAT_EQ(audio_data->channels()[0][0], ramp(1500, 0));
  // Index 1999 is timeline 3999, the last frame before the gap: 3999 - 1000 + 500 = 3499 in the
  // source.
  EXPECT_FLOAT_EQ(audio_data->channels()[1][1999], ramp(3499, 1));
  EXPECT_FLOAT_EQ(audio_data->channels()[0][3000], 0.0F);
  EXPECT_FLOAT_EQ(audio_data->channels()[0][4000], ramp(100, 0));
}

TEST_F(SeparateCmd, ConsolidateCountsEachTrackThatGotOneClip) {
  load_audio(ramp);
  auto& midi = clipset(kM);
  davud_midi::sequence::Sequence notes;
  davud_midi::sequence::Note note;
  note.length = 480;
  notes.notes.push_back(note);
  midi.clips.push_back(Clip::midi(engine.session_mut().new_clip_id(), "m1", 1000, 2000, notes));
  midi.clips.push_back(Clip::midi(engine.session_mut().new_clip_id(), "m2", 4000, 2000, notes));
  // B has no clip in the range: silence still becomes one clip. F holds no clips at all.
  EXPECT_EQ(run("edit.consolidate",
                {{"tracks", Json::array({tid(kM), tid(kA), tid(kB), tid(kF)})}, {"start", 0}, {"end", 8000}}),
            (Json{{"consolidated", 3}}));
  EXPECT_EQ(extents(kM), (std::vector<Extent>{{0, 8000}}));
  EXPECT_EQ(extents(kA), (std::vector<Extent>{{0, 8000}}));
  EXPECT_EQ(extents(kB), (std::vector<Extent>{{0, 8000}}));
  // A folder on its own is a success with a count of 0, not an error.
  EXPECT_EQ(run("edit.consolidate", {{"track", tid(kF)}, {"start", 0}, {"end", 8000}}), (Json{{"consolidated", 0}}));
}

TEST_F(SeparateCmd, ConsolidateRefusesAnEmptyOrOverlongRangeAndKeepsTheMidiPassToo) {
  // A selected clip lets the row run; the empty edit selection still refuses.
  select({kA}, 500, 500);
  engine.session_mut().edit.selected_clips.push_back(add_clip(kA, 0, 1000));
  EXPECT_EQ(fail("edit.consolidate", Json::object()), bad("edit.consolidate", "selection is empty"));

  auto& midi = clipset(kM);
  midi.clips.push_back(Clip::midi(engine.session_mut().new_clip_id(), "m1", 1000, 2000, {}));
  midi.clips.push_back(Clip::midi(engine.session_mut().new_clip_id(), "m2", 4000, 2000, {}));
  // A stereo render holds at most 2^28 frames, 5592 s at 48 kHz.
  const std::int64_t too_long = (std::int64_t{1} << 28) + 1;
  // The range is one frame over the limit. M comes first and has clips to merge, yet the whole
  // command fails with an error that names A.
  EXPECT_EQ(fail("edit.consolidate", {{"tracks", Json::array({tid(kM), tid(kA)})}, {"start", 0}, {"end", too_long}}),
            bad("edit.consolidate", "selection is too long to consolidate on `A` (at most 5592 s)"));
}

TEST_F(SeparateCmd, ReaderErrorsComeFirstAndChangeNothing) {
  add_clip(kA, 0, 9000);
  const std::vector<std::string> ids = {"edit.separate", "edit.separate_on_grid", "edit.separate_at_transients",
                                        "edit.rejoin", "edit.consolidate"};
  for (const auto& id : ids) {
    SCOPED_TRACE(id);
    EXPECT_EQ(fail(id, {{"start", 0}, {"end", 100}}), bad(id, "no tracks: pass `track`/`tracks` or select tracks"));
    // No range is given here, and still the error is about the track: tracks are read before
    // positions.
    EXPECT_EQ(fail(id, {{"tracks", Json::array({"A", "nope"})}}), bad(id, "unknown track \"nope\""));
    EXPECT_EQ(fail(id, {{"track", "A"}, {"start", "soon"}}), bad(id, "cannot parse position `soon`"));
  }
  EXPECT_EQ(fail("edit.separate", {{"track", "A"}, {"at", true}}),
            bad("edit.separate", "`at` must be samples, {seconds}, or a time string"));
}

}  // namespace separate_cmd_test
