// Clip level copy, cut, clear and paste through Engine::execute.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "davud/engine/clipboard.h"
#include "edit_fixture.h"

namespace clip_level_test {

using namespace edit_fixture;

using Pairs = std::vector<std::pair<std::int64_t, float>>;

// Checks that clip levels are sampled into the clipboard and written back as clip gain and
// envelopes. The clipboard holds one list of (position, dB) pairs per track, with positions
// counted from the start of the copied range, plus the length of that range. A clip's level is its
// gain plus its envelope, whose positions count from the clip's start. Copy adds the two together,
// and paste writes the sum back as an absolute envelope, or as plain gain when the result is
// constant. Most tests build clips or a clipboard by hand, run one command and compare the pairs
// or points.
class CmdEditClipLevel : public EditTest {
 protected:
  // Adds the target tracks to parameters such as `at`, replacing any `tracks` already there.
  Json on(std::vector<std::size_t> tracks, Json params = Json::object()) {
    params["tracks"] = Json::array();
    for (const auto index : tracks) params["tracks"].push_back(track(index).value);
    return params;
  }
  // Builds a whole new clipboard, so nothing from an earlier copy stays in its other fields.
  void set_clipboard(std::vector<Pairs> lists, std::int64_t length) {
    davud_engine::Clipboard board;
    board.points = std::move(lists);
    board.length = length;
    engine.clipboard() = std::move(board);
  }
};

TEST_F(CmdEditClipLevel, CopySamplesEdgesAndEnvelopePointsInsideTheRange) {
  struct Case {
    const char* what;
    std::vector<Clip> clips;  // on track A
    std::int64_t start, end;
    Pairs want;
  };
  // Clips are built by hand here because the cases need chosen ids, gains and envelopes before any
  // of them is put on the track.
  auto audio = [](std::uint64_t id, std::int64_t start, std::int64_t length, float gain, std::vector<GainPoint> env) {
    Clip clip = Clip::audio(ClipId{id}, "c", davud_model::SourceId{1}, 0, start, length);
    clip.gain_db = gain;
    clip.gain_env = std::move(env);
    return clip;
  };
  // Each overlap gives pairs at its first and last sample plus the envelope points between. For
  // the abutting clips the range starts at 500, so the second clip, at 1000, begins at pair
  // position 500, and its envelope point 200 lands on 700 with -9 - 6 = -15. Its points 0 and 499
  // fall on the two edges and must not appear twice. For the interpolated case the last sample is
  // 599, where the envelope reads -5.99.
  const std::vector<Case> cases = {
      {"flat clip, middle", {audio(101, 1000, 2000, -6.0F, {})}, 1500, 2500, {{0, -6.0F}, {999, -6.0F}}},
      {"range wider than the clip", {audio(101, 1000, 100, -2.0F, {})}, 0, 5000, {{1000, -2.0F}, {1099, -2.0F}}},
      {"abutting clips, envelope points on lo and hi - 1 once",
       {audio(101, 0, 1000, -3.0F, {}), audio(102, 1000, 1000, -9.0F, {{0, 0.0F}, {200, -6.0F}, {499, -6.0F}})},
       500, 1500, {{0, -3.0F}, {499, -3.0F}, {500, -9.0F}, {700, -15.0F}, {999, -15.0F}}},
      {"envelope interpolated at the edges", {audio(101, 0, 1000, 0.0F, {{0, 0.0F}, {1000, -10.0F}})}, 100, 600,
       {{0, -1.0F}, {499, -5.99F}}},
      {"a one-sample overlap gives one pair", {audio(101, 0, 1000, -1.0F, {})}, 999, 2000, {{0, -1.0F}}},
      {"a MIDI clip has a level too", {Clip::midi(ClipId{101}, "m", 0, 100, {})}, 0, 100, {{0, 0.0F}, {99, 0.0F}}},
  };
  for (const auto& c : cases) {
    // The cases share one track, so clips left from the one before would add pairs of their own.
    track_mut(0).clipsets[0].clips.clear();
    for (const auto& clip : c.clips) put_clip(0, clip);
    const Json answer = run("edit.copy_clip_level", range({0}, c.start, c.end));
    // `points` counts the pairs, and `length` is the whole range asked for, even when the clip
    // covers only part of it.
    EXPECT_EQ(answer, (Json{{"points", c.want.size()}, {"length", c.end - c.start}})) << c.what;
    ASSERT_EQ(engine.clipboard().points.size(), 1U) << c.what;
    const auto& got = engine.clipboard().points[0];
    ASSERT_EQ(got.size(), c.want.size()) << c.what;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].first, c.want[i].first) << c.what << " pair " << i;
      EXPECT_NEAR(got[i].second, c.want[i].second, 1e-4) << c.what << " pair " << i;
    }
  }
}

TEST_F(CmdEditClipLevel, CopyReplacesTheClipboardWithOneListPerTrack) {
  add_clip_at_level(0, 0, 1000, -6.0F);
  engine.clipboard().named_values = {{"gain", 1.0}};
  engine.clipboard().clips = {{}};
  const auto before = engine.snapshot();
  // `points` is 2 for the two pairs of track 0. It does not count the three lists.
  EXPECT_EQ(run("edit.copy_clip_level", range({0, 2, 1}, 0, 500)), Json::parse(R"({"points": 2, "length": 500})"));
  davud_engine::Clipboard want;
  want.points = {{{0, -6.0F}, {499, -6.0F}}, {}, {}};
  want.length = 500;
  // The empty lists matter to a later paste, which hands lists to tracks by position: dropping
  // them would shift every list after them.
  EXPECT_EQ(engine.clipboard(), want) << "tracks without clips still give a list";
  EXPECT_EQ(engine.snapshot(), before);
  EXPECT_TRUE(engine.undo_history().empty());
}

TEST_F(CmdEditClipLevel, PasteHoldsTheFormerLevelOutsideThePasteRange) {
  const ClipId id = add_clip(0, 0, 1000);
  set_clipboard({{{0, -6.0F}, {99, -6.0F}}}, 100);
  EXPECT_EQ(run("edit.paste_clip_level", on({0}, {{"at", 400}})), Json::parse(R"({"clips": 1})"));
  // The points at 399 and 500 pin the old level one sample before the paste and right after its
  // last sample, 499. Without them the envelope would slope towards -6 dB over the rest of the
  // clip. The points at 0 and 1000 close the envelope at both ends of the clip.
  const std::vector<GainPoint> want = {{0, 0.0F}, {399, 0.0F}, {400, -6.0F}, {499, -6.0F}, {500, 0.0F}, {1000, 0.0F}};
  EXPECT_EQ(clip(id).gain_env, want);
  EXPECT_EQ(clip(id).gain_db, 0.0F);
  EXPECT_EQ(engine.undo_history(), std::vector<std::string>{"Paste Clip Level"});
  EXPECT_EQ(engine.clipboard().points.size(), 1U) << "paste leaves the clipboard";
}

TEST_F(CmdEditClipLevel, PasteCases) {
  struct Case {
    const char* what;
    float gain;
    std::vector<GainPoint> env;  // clip at 200..300
    std::vector<Pairs> lists;
    std::int64_t length, at;
    float want_gain;
    std::vector<GainPoint> want_env;
  };
  // In the third case the paste at 250 falls on envelope position 50. The old level at 49 is 2 - 4
  // * 0.49 = 0.04 and at 51 it is -0.04. Both already contain the gain of 2, so the gain itself
  // becomes 0. In the fourth case the paste covers 100 to 300 and its first pair lies before the
  // clip. That pair is dropped, not interpolated to the clip's edge, so only -2 remains and turns
  // into plain gain.
  const std::vector<Case> cases = {
      {"a constant over the whole clip is a plain level", 0.0F, {{0, -3.0F}, {100, 3.0F}}, {{{0, -4.0F}, {99, -4.0F}}},
       100, 200, -4.0F, {}},
      {"a clipboard length of 0 pastes one sample", 0.0F, {}, {{{0, -5.0F}}}, 0, 210,
       0.0F, {{0, 0.0F}, {9, 0.0F}, {10, -5.0F}, {11, 0.0F}, {100, 0.0F}}},
      {"gain and envelope become one absolute envelope", 2.0F, {{0, 0.0F}, {100, -4.0F}}, {{{0, -10.0F}}}, 1, 250,
       0.0F, {{0, 2.0F}, {49, 0.04F}, {50, -10.0F}, {51, -0.04F}, {100, -2.0F}}},
      {"a paste starting before the clip keeps only the pairs inside it", 0.0F, {}, {{{0, -1.0F}, {150, -2.0F}}},
       200, 100, -2.0F, {}},
      {"an empty list leaves the level as it was", -3.0F, {}, {{}}, 50, 220, -3.0F, {}},
  };
  for (const auto& c : cases) {
    track_mut(0).clipsets[0].clips.clear();
    const ClipId id = add_clip_at_level(0, 200, 100, c.gain, c.env);
    set_clipboard(c.lists, c.length);
    run("edit.paste_clip_level", on({0}, {{"at", c.at}}));
    EXPECT_NEAR(clip(id).gain_db, c.want_gain, 1e-4) << c.what;
    // Sizes are compared first because the loop indexes both envelopes by the expected size.
    ASSERT_EQ(clip(id).gain_env.size(), c.want_env.size()) << c.what;
    for (std::size_t i = 0; i < c.want_env.size(); ++i) {
      EXPECT_EQ(clip(id).gain_env[i].first, c.want_env[i].first) << c.what << " point " << i;
      EXPECT_NEAR(clip(id).gain_env[i].second, c.want_env[i].second, 1e-4) << c.what << " point " << i;
    }
  }
}

TEST_F(CmdEditClipLevel, PasteCyclesTheListsOverTheTargetTracks) {
  add_track(TrackKind::Audio, "D");
  add_track(TrackKind::Audio, "E");
  std::vector<ClipId> clips;
  for (std::size_t t = 0; t < 5; ++t) clips.push_back(add_clip(t, 0, 100));
  // Each list is constant over the full length of the clips, so every paste ends up in `gain_db`
  // alone and one number per track is enough to check.
  set_clipboard({{{0, -1.0F}, {99, -1.0F}}, {{0, -2.0F}, {99, -2.0F}}, {{0, -3.0F}, {99, -3.0F}}}, 100);
  EXPECT_EQ(run("edit.paste_clip_level", on({0, 1, 2, 3, 4}, {{"at", 0}})), Json::parse(R"({"clips": 5})"));
  // Track t takes list t modulo 3, so the fourth and fifth tracks start again with -1 and -2.
  const float want[] = {-1.0F, -2.0F, -3.0F, -1.0F, -2.0F};
  for (std::size_t t = 0; t < 5; ++t) EXPECT_EQ(clip(clips[t]).gain_db, want[t]) << "track " << t;
}

TEST_F(CmdEditClipLevel, PasteSkipsClipsOutsideAndDefaultsToTheEditCursor) {
  const ClipId before = add_clip_at_level(0, 0, 100, -1.0F);
  const ClipId inside = add_clip_at_level(0, 100, 100, -1.0F);
  const ClipId after = add_clip_at_level(0, 200, 100, -1.0F);
  set_clipboard({{{0, -7.0F}, {99, -7.0F}}}, 100);
  // An empty selection acts as a cursor at 100, and the paste covers 100 to 200. The clips ending
  // at 100 and starting at 200 only touch that range and must not be counted or changed.
  select({0}, 100, 100);
  EXPECT_EQ(run("edit.paste_clip_level"), Json::parse(R"({"clips": 1})"));
  EXPECT_EQ(clip(before).gain_db, -1.0F);
  EXPECT_EQ(clip(inside).gain_db, -7.0F);
  EXPECT_EQ(clip(after).gain_db, -1.0F);
}

TEST_F(CmdEditClipLevel, CopyThenPasteCarriesAShapeToAnotherTrack) {
  add_clip_at_level(0, 0, 1000, -2.0F, {{0, 0.0F}, {500, -10.0F}, {1000, 0.0F}});
  const ClipId target = add_clip(1, 5000, 1000);
  run("edit.copy_clip_level", range({0}, 0, 1000));
  run("edit.paste_clip_level", on({1}, {{"at", 5000}}));
  for (const std::int64_t x : {0, 250, 500, 750, 999}) {
    const auto& got = clip(target);
    const auto& source = *engine.session().tracks[0].clips().begin();
    // Only the sums are compared, because the two clips split them differently: the source has a
    // gain of -2 with a relative envelope, while the target holds the absolute levels.
    EXPECT_NEAR(got.gain_db + got.env_db_at(x), source.gain_db + source.env_db_at(x), 1e-3) << x;
  }
}

TEST_F(CmdEditClipLevel, ClearAndCut) {
  const ClipId a = add_clip_at_level(0, 0, 100, -6.0F, {{0, 0.0F}, {50, -3.0F}});
  const ClipId b = add_clip_at_level(1, 0, 100, 4.0F);
  // The count is of the ids given, so the unknown 999 is included in the 2.
  EXPECT_EQ(run("edit.clear_clip_level", Json::parse("{\"clips\": [" + std::to_string(a.value) + ", 999]}")),
            Json::parse(R"({"clips": 2})"));
  EXPECT_EQ(clip(a).gain_db, 0.0F);
  EXPECT_TRUE(clip(a).gain_env.empty());
  EXPECT_EQ(clip(b).gain_db, 4.0F);

  // Cut copies from the range on the tracks, then resets the clips named.
  Json params = range({1}, 0, 100);
  // The range on track B decides what is copied and `clip` decides what is reset. The copy must
  // come first, since the clipboard has to hold 4 dB and not the 0 left after the reset.
  params["clip"] = b.value;
  EXPECT_EQ(run("edit.cut_clip_level", params), Json::parse(R"({"clips": 1})"));
  EXPECT_EQ(clip(b).gain_db, 0.0F);
  EXPECT_EQ(engine.clipboard().points, (std::vector<Pairs>{{{0, 4.0F}, {99, 4.0F}}}));
  EXPECT_EQ(engine.undo_history(), (std::vector<std::string>{"Clip Level", "Clip Level"}));
}

TEST_F(CmdEditClipLevel, ClearWithNoClipsStillTakesTheSession) {
  const auto revision = engine.revision();
  EXPECT_EQ(run("edit.clear_clip_level", Json::parse(R"({"clips": []})")), Json::parse(R"({"clips": 0})"));
  // The revision grows although no clip was changed, so callers cannot take a new revision as
  // proof of a change.
  EXPECT_GT(engine.revision(), revision);
}

TEST_F(CmdEditClipLevel, FailuresChangeNothing) {
  const ClipId id = add_clip_at_level(0, 0, 100, -6.0F);
  // Without a copied level the paste cases would be refused as not available before their
  // parameters were looked at.
  set_clipboard({{{0, 1.0F}}}, 10);
  struct Case {
    const char* id;
    Json params;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"edit.copy_clip_level", range({0}, 50, 50), "the selection is empty"},
      {"edit.copy_clip_level", Json::parse(R"({"start": 0, "end": 10})"), "no tracks: pass `track`/`tracks` or select tracks"},
      {"edit.copy_clip_level", Json::parse(R"({"tracks": ["nope"], "start": 0, "end": 10})"), "unknown track \"nope\""},
      {"edit.cut_clip_level", range({0}, 60, 60), "the selection is empty"},
      {"edit.cut_clip_level", on({0}, {{"start", "not a time"}}), "cannot parse position `not a time`"},
      {"edit.paste_clip_level", on({0}, {{"at", true}}), "`at` must be samples, {seconds}, or a time string"},
      {"edit.paste_clip_level", Json::parse(R"({"at": 0})"), "no tracks: pass `track`/`tracks` or select tracks"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fail(c.id, c.params), bad(c.id, c.message)) << c.id << " " << c.params.dump();
  }
  EXPECT_EQ(clip(id).gain_db, -6.0F) << "a failed cut resets nothing";
}

// Availability depends on there being a list, not on the list having pairs. Copying track C, which
// has no clips, is enough, and the paste then runs and reports 0 clips.
TEST_F(CmdEditClipLevel, PasteIsAvailableAfterCopyingATrackWithoutClips) {
  EXPECT_EQ(engine.execute("edit.paste_clip_level", Json::object()).error().display(),
            "`edit.paste_clip_level` is not available: no clip level has been copied");
  run("edit.copy_clip_level", range({2}, 0, 100));
  select({2}, 0, 0);
  EXPECT_EQ(run("edit.paste_clip_level"), Json::parse(R"({"clips": 0})"));
}

}  // namespace clip_level_test
