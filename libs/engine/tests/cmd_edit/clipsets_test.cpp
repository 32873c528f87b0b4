// Copying and moving the edit range into other versions of a track, through
// Engine::execute.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "davud/engine/cmd/edit/clipsets.h"
#include "edit_fixture.h"

namespace clipsets_test {

using namespace edit_fixture;

// (start, length) of a version's clips.
using Extents = std::vector<std::pair<std::int64_t, std::int64_t>>;

// Checks the commands that put the clips of an edit range into another version of the same track:
// a new one, a duplicate of the main one, or a chosen target. Track A starts with clips at 0 to
// 1000, 1500 to 2500 and 3000 to 3500, and most tests use the range 500 to 2000, which cuts
// through the first two. The helpers reduce a version to its clip extents or ids, so each test can
// compare the main version and the receiving one separately. Copying leaves the main version as it
// was, while moving also removes the range from it.
class CmdEditClipsets : public EditTest {
 protected:
  CmdEditClipsets() {
    track_mut(0).name = "Vox";
    first = add_clip(0, 0, 1000);
    second = add_clip(0, 1500, 1000);
    third = add_clip(0, 3000, 500);
  }

  // `at` throws when the version does not exist, so a command that failed to add one ends the test
  // instead of reading past the list.
  Extents extents(std::size_t track_index, std::size_t clipset) const {
    Extents out;
    for (const auto& clip : track_at(track_index).clipsets.at(clipset).clips) out.emplace_back(clip.start, clip.length);
    return out;
  }

  std::vector<std::uint64_t> ids(std::size_t track_index, std::size_t clipset) const {
    std::vector<std::uint64_t> out;
    for (const auto& clip : track_at(track_index).clipsets.at(clipset).clips) out.push_back(clip.id.value);
    return out;
  }

  // The target is kept in the edit state's number values, keyed by the track's id, which is why
  // the version index is passed as a double.
  void set_target(std::size_t track_index, double index) {
    edit_mut().values["clipset.target." + std::to_string(track(track_index).value)] = index;
  }

  // Expected answer of the commands that list their tracks, from pairs of track index and version
  // index.
  Json answer(std::vector<std::pair<std::size_t, std::size_t>> tracks_and_sets) const {
    Json list = Json::array();
    for (const auto& [t, set] : tracks_and_sets) list.push_back({{"track", track(t).value}, {"clipset", set}});
    return {{"tracks", list}};
  }

  // Ids of the clips made in the constructor, in time order. Tests use them to tell copies from
  // originals.
  ClipId first, second, third;
};

TEST(CmdEditClipsetName, AtLeastTwoDigits) {
  using davud_engine::cmd::edit_more::clipset_name;
  // The number is padded to two digits and not cut when it needs more.
  EXPECT_EQ(clipset_name("Bass", 2), "Bass.02");
  EXPECT_EQ(clipset_name("Bass", 10), "Bass.10");
  EXPECT_EQ(clipset_name("Bass", 100), "Bass.100");
  EXPECT_EQ(clipset_name("", 1), ".01");
}

TEST_F(CmdEditClipsets, CopyToNewVersionPlaysItFromThenOn) {
  // Kept whole, so the comparison below covers ids and levels of the main version as well as its
  // extents.
  const auto main_before = track_at(0).clipsets[0];
  // This command answers with a plain count of tracks and switches to the new version. The other
  // commands here answer with a list of tracks and versions and leave the main one active.
  EXPECT_EQ(run("edit.copy_to_new_clipset", range({0}, 500, 2000)), Json::parse(R"({"tracks": 1})"));
  ASSERT_EQ(track_at(0).clipsets.size(), 2U);
  EXPECT_EQ(track_at(0).clipsets[1].name, "Vox.02");
  EXPECT_EQ(track_at(0).active_clipset, 1U);
  EXPECT_EQ(extents(0, 1), (Extents{{500, 500}, {1500, 500}}));
  for (const auto id : ids(0, 1)) EXPECT_GT(id, third.value) << "copies get new ids";
  EXPECT_EQ(track_at(0).clipsets[0], main_before);
  EXPECT_EQ(engine.undo_history(), std::vector<std::string>{"New Version"});
}

TEST_F(CmdEditClipsets, CopyToNewVersionCountsEveryTrackEvenWithoutClips) {
  const TrackId folder = add_track(TrackKind::Folder, "F");
  // The range has no length, so both tracks receive versions without clips. The same empty range
  // is an error for a move, as the failure cases show.
  Json params = range({0}, 100, 100);
  params["tracks"].push_back(folder.value);
  EXPECT_EQ(run("edit.copy_to_new_clipset", params), Json::parse(R"({"tracks": 2})")) << "an empty range is no error";
  EXPECT_TRUE(extents(0, 1).empty());
  const auto& f = engine.session().tracks.back();
  ASSERT_EQ(f.clipsets.size(), 2U) << "the folder also gets an empty version";
  EXPECT_EQ(f.clipsets[1].name, "F.02");
}

TEST_F(CmdEditClipsets, MoveToNewVersionClearsTheMainOne) {
  struct Case {
    davud_model::session::EditMode mode;
    Extents main_after;
  };
  // The move takes 1500 samples out. With FreeMove the gap stays and the later pieces remain at
  // 2000 and 3000. With Ripple they close up by 1500, to 500 and 1500.
  const Case cases[] = {
      {davud_model::session::EditMode::FreeMove, {{0, 500}, {2000, 500}, {3000, 500}}},
      {davud_model::session::EditMode::Ripple, {{0, 500}, {500, 500}, {1500, 500}}},
  };
  for (const auto& c : cases) {
    // Each mode needs an untouched session, and the reset drops what the constructor set up, so
    // the name and the three clips are made again.
    reset();
    track_mut(0).name = "Vox";
    add_clip(0, 0, 1000);
    add_clip(0, 1500, 1000);
    add_clip(0, 3000, 500);
    edit_mut().edit_mode = c.mode;
    EXPECT_EQ(run("edit.move_to_new_clipset", range({0}, 500, 2000)), answer({{0, 1}}));
    EXPECT_EQ(track_at(0).active_clipset, 0U) << "the main version stays active";
    EXPECT_EQ(track_at(0).clipsets[1].name, "Vox.02");
    EXPECT_EQ(extents(0, 1), (Extents{{500, 500}, {1500, 500}}));
    EXPECT_EQ(extents(0, 0), c.main_after) << davud_model::session::name(c.mode);
  }
}

TEST_F(CmdEditClipsets, CopyToDuplicateHoldsTheMainClipsWithThePiecesOnTop) {
  EXPECT_EQ(run("edit.copy_to_duplicate_clipset", range({0}, 500, 2000)), answer({{0, 1}}));
  EXPECT_EQ(track_at(0).active_clipset, 0U);
  // The copied main clips give way under the pieces: the clip from 0 to 1000 becomes 0 to 500 plus
  // the piece at 500, and the one from 1500 to 2500 becomes the piece at 1500 plus 2000 to 2500.
  // The third clip lies outside the range and stays whole.
  EXPECT_EQ(extents(0, 1), (Extents{{0, 500}, {500, 500}, {1500, 500}, {2000, 500}, {3000, 500}}));
  const auto copies = ids(0, 1);
  for (const auto id : copies) {
    EXPECT_NE(id, first.value);
    EXPECT_NE(id, second.value);
    EXPECT_NE(id, third.value);
  }
  EXPECT_EQ(extents(0, 0), (Extents{{0, 1000}, {1500, 1000}, {3000, 500}})) << "copying leaves the main version";

  // The second command again works from the main version, since that one is still active. Its new
  // version gets index 2, and the clips come over uncut because the range covers them fully.
  EXPECT_EQ(run("edit.move_to_duplicate_clipset", range({0}, 0, 4000)), answer({{0, 2}}));
  EXPECT_EQ(track_at(0).clipsets[2].name, "Vox.03");
  EXPECT_TRUE(extents(0, 0).empty());
  EXPECT_EQ(extents(0, 2), (Extents{{0, 1000}, {1500, 1000}, {3000, 500}}));
}

TEST_F(CmdEditClipsets, CopyAndMoveToTheTargetVersion) {
  track_mut(0).clipsets.push_back(davud_model::track::Clipset::create("Vox alt"));
  // The choice stays in force for both commands below.
  set_target(0, 1);
  EXPECT_EQ(run("edit.copy_to_target_clipset", range({0}, 500, 2000)), answer({{0, 1}}));
  EXPECT_EQ(extents(0, 1), (Extents{{500, 500}, {1500, 500}}));
  EXPECT_EQ(track_at(0).clipsets.size(), 2U);
  EXPECT_EQ(run("edit.move_to_target_clipset", range({0}, 3000, 3500)), answer({{0, 1}}));
  // The moved clip joins the pieces from the earlier copy: a target version is added to, not
  // replaced.
  EXPECT_EQ(extents(0, 1), (Extents{{500, 500}, {1500, 500}, {3000, 500}}));
  EXPECT_EQ(extents(0, 0), (Extents{{0, 1000}, {1500, 1000}}));
  EXPECT_EQ(engine.undo_history(), (std::vector<std::string>{"Target Version", "Target Version"}));
}

TEST_F(CmdEditClipsets, TracksWithoutClipsAreLeftOutOfTheAnswer) {
  const TrackId folder = add_track(TrackKind::Folder, "F");
  const TrackId aux = add_track(TrackKind::Aux, "Bus");
  Json params = range({}, 0, 100);
  params["tracks"] = {folder.value, aux.value};
  // A move passes over tracks that have no clips to give, and they get no new version either. This
  // differs from copying to a new version, where even the folder receives one.
  EXPECT_EQ(run("edit.move_to_new_clipset", params), Json::parse(R"({"tracks": []})"));
  for (const auto& t : engine.session().tracks) {
    if (t.id == folder || t.id == aux) {
      EXPECT_EQ(t.clipsets.size(), 1U) << t.name;
    }
  }
}

TEST_F(CmdEditClipsets, FailuresChangeNothing) {
  track_mut(1).clipsets.push_back(davud_model::track::Clipset::create("B alt"));
  set_target(1, 0);  // the main version of B
  set_target(2, 5);  // C has one version only
  struct Case {
    const char* id;
    Json params;
    std::string message;
  };
  // A missing target, as on track A, and an index past the last version, as on C, give the same
  // message. B's target of 0 does name a version, but it is the main one, which has a message of
  // its own.
  const std::vector<Case> cases = {
      {"edit.copy_to_target_clipset", range({2}, 0, 100),
       "choose a target version first (Track › Set as Target Version)"},
      {"edit.move_to_target_clipset", range({0}, 0, 100),
       "choose a target version first (Track › Set as Target Version)"},
      {"edit.copy_to_target_clipset", range({1}, 0, 100), "the target version is the main version"},
      {"edit.move_to_new_clipset", range({0, 1}, 100, 100), "the selection is empty"},
      {"edit.copy_to_duplicate_clipset", Json::parse(R"({"start": 0, "end": 10})"),
       "no tracks: pass `track`/`tracks` or select tracks"},
      {"edit.copy_to_new_clipset", Json::parse(R"({"track": 424242})"), "no track with id 424242"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fail(c.id, c.params), bad(c.id, c.message)) << c.id << " " << c.params.dump();
  }
  // Track A is changed before C fails: the engine puts the whole session back.
  set_target(0, 0);
  track_mut(0).clipsets.push_back(davud_model::track::Clipset::create("Vox alt"));
  set_target(0, 1);
  // Track C still has the target index 5 set above, so the command can serve A but not C.
  EXPECT_EQ(fail("edit.move_to_target_clipset", range({0, 2}, 0, 4000)),
            bad("edit.move_to_target_clipset", "choose a target version first (Track › Set as Target Version)"));
}

}  // namespace clipsets_test
