// Track versions through Engine::execute.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "davud/engine/cmd/track/versions.h"
#include "track_fixture.h"

namespace versions_test {

using namespace track_fixture;
using davud_model::track::Clipset;

// Track 0 is renamed while its first version keeps the name "A". Default version names can thus be
// seen to come from the track's name and not from the version before.
class CmdTrackVersions : public TrackTest {
 protected:
  CmdTrackVersions() { track_mut(0).name = "Guitar"; }
  std::vector<std::string> version_names(std::size_t index) const {
    std::vector<std::string> out;
    for (const auto& v : track_at(index).clipsets) out.push_back(v.name);
    return out;
  }
};

// A new version starts empty and becomes active, and its default name ends in its number among the
// versions: the second is "Guitar.02".
TEST_F(CmdTrackVersions, NewAndDuplicate) {
  add_clip(0, 0, 100);
  add_clip(0, 200, 100);
  add_clip(0, 400, 100);
  // A copy, not a reference, so that it still holds the first version's clips and ids after the
  // commands below.
  const auto old = track_at(0).clipsets[0];
  EXPECT_EQ(run("track.clipset_new", {{"track", "Guitar"}}), (Json{{"tracks", {track(0).value}}}));
  EXPECT_EQ(version_names(0), (std::vector<std::string>{"A", "Guitar.02"}));
  EXPECT_EQ(track_at(0).active_clipset, 1U);
  EXPECT_TRUE(track_at(0).clips().empty());
  // Duplicating copies the active version, so the one with the three clips must be selected again
  // first; "Guitar.02" is empty.
  run("track.clipset_select", {{"track", "Guitar"}, {"index", 0}});
  run("track.clipset_duplicate", {{"track", "Guitar"}});
  EXPECT_EQ(version_names(0), (std::vector<std::string>{"A", "Guitar.02", "Guitar.03"}));
  EXPECT_EQ(track_at(0).active_clipset, 2U);
  // The loop below indexes three clips, so the test must end here if there are fewer.
  ASSERT_EQ(extents(0), (std::vector<Extent>{{0, 100}, {200, 100}, {400, 100}}));
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NE(track_at(0).clips()[i].id, old.clips[i].id);
  EXPECT_EQ(track_at(0).clipsets[0], old) << "the original keeps its clips and ids";
  run("track.clipset_new", {{"tracks", {"B", "C"}}, {"name", "Take B"}});
  EXPECT_EQ(track_at(1).clipsets.back().name, "Take B");
  EXPECT_EQ(track_at(2).clipsets.back().name, "Take B");
}

TEST_F(CmdTrackVersions, DefaultNamesHaveTwoDigitsAtLeast) {
  // One version exists already, so nine more make ten, and the number 10 gets no leading zero.
  for (int i = 0; i < 9; ++i) run("track.clipset_new", {{"track", "Guitar"}});
  EXPECT_EQ(track_at(0).clipsets.back().name, "Guitar.10");
}

TEST_F(CmdTrackVersions, SelectByIndexOrExactName) {
  // Guitar ends up with three versions and B with two, which the first refusal below relies on.
  run("track.clipset_new", {{"tracks", {"Guitar", "B"}}});
  run("track.clipset_new", {{"track", "Guitar"}});
  run("track.clipset_select", {{"track", "Guitar"}, {"index", 1}, {"name", "x"}});
  EXPECT_EQ(track_at(0).active_clipset, 1U) << "the index wins";
  run("track.clipset_select", {{"track", "Guitar"}, {"name", "Guitar.03"}});
  EXPECT_EQ(track_at(0).active_clipset, 2U);
  // Index 2 exists on Guitar but not on B, and one track without it refuses the whole command.
  // Names must match in case, and giving neither index nor name gets the same message.
  const Json refused[] = {
      {{"tracks", {"Guitar", "B"}}, {"index", 2}},
      {{"track", "Guitar"}, {"index", 5}},
      {{"track", "Guitar"}, {"name", "guitar.02"}},
      {{"track", "Guitar"}, {"index", -1}},
      {{"track", "Guitar"}},
  };
  for (const Json& params : refused) {
    EXPECT_EQ(fail("track.clipset_select", params), bad("track.clipset_select", "no such version")) << params;
  }
}

// Of four versions the third is active, so three are deleted and the active index has to move from
// 2 to 0. B has just its active version and adds nothing to the count.
TEST_F(CmdTrackVersions, DeleteUnusedKeepsTheActiveOne) {
  for (int i = 0; i < 3; ++i) run("track.clipset_new", {{"track", "Guitar"}});
  run("track.clipset_select", {{"track", "Guitar"}, {"index", 2}});
  EXPECT_EQ(run("track.clipset_delete_unused", {{"tracks", {"Guitar", "B"}}}), (Json{{"deleted", 3}}));
  EXPECT_EQ(version_names(0), std::vector<std::string>{"Guitar.03"});
  EXPECT_EQ(track_at(0).active_clipset, 0U);
  EXPECT_EQ(run("track.clipset_delete_unused", {{"track", "B"}}), (Json{{"deleted", 0}}));
}

class CmdTrackPromote : public CmdTrackVersions {
 protected:
  // Guitar plays its main version (a clip over 0..3 s); version 1 holds a
  // take over 0.5..2.5 s.
  CmdTrackPromote() {
    // The order matters: clips are added to the active version. This one goes into version 0, the
    // new version then becomes active and receives the take, and the last call switches back to
    // version 0.
    main_clip = add_clip(0, 0, 3 * kRate);
    run("track.clipset_new", {{"tracks", {"Guitar", "B"}}});
    take = add_clip(0, kRate / 2, 2 * kRate);
    run("track.clipset_select", {{"tracks", {"Guitar", "B"}}, {"index", 0}});
  }
  // Overwrites any `clipset` in the parameters with 1. Tests of other indexes must call the
  // command directly.
  Json promote(Json params) {
    params["clipset"] = 1;
    return run("track.clipset_promote", params);
  }
  ClipId main_clip, take;
};

TEST_F(CmdTrackPromote, CopiesTheRangeWithCrossfades) {
  const Json result = promote({{"track", "Guitar"}, {"start", kRate}, {"end", 2 * kRate}, {"crossfade_ms", 20}});
  ASSERT_EQ(result.at("clips").size(), 1U);
  EXPECT_EQ(track_at(0).active_clipset, 0U);
  // The take lies over the middle second, crossfaded 480 samples each way around both ends.
  EXPECT_EQ(extents(0), (std::vector<Extent>{{0, kRate}, {kRate - 480, kRate + 480}, {2 * kRate - 480, kRate + 480}}));
  const ClipId pasted{result["clips"][0].get<std::uint64_t>()};
  EXPECT_EQ(clip(pasted).fade_in.len, 960);
  EXPECT_EQ(track_at(0).clipsets[1].clips.size(), 1U) << "the source version is unchanged";
}

TEST_F(CmdTrackPromote, CrossfadeTimesAreClamped) {
  // 2000 ms is cut to 24'000 samples, which is 500 ms at 48 kHz; a negative time gives no fade;
  // and 1 ms gives 48 samples.
  const std::pair<double, std::int64_t> cases[] = {{2000, 2 * 12'000}, {-10, 0}, {1, 48}};
  for (const auto& [ms, fade] : cases) {
    // This also discards what the constructor set up, so the name, the clips and the second
    // version are made again.
    reset();
    track_mut(0).name = "Guitar";
    add_clip(0, 0, 3 * kRate);
    run("track.clipset_new", {{"track", "Guitar"}});
    add_clip(0, 0, 3 * kRate);
    run("track.clipset_select", {{"track", "Guitar"}, {"index", 0}});
    const Json result = promote({{"track", "Guitar"}, {"start", kRate}, {"end", 2 * kRate}, {"crossfade_ms", ms}});
    const ClipId pasted{result["clips"][0].get<std::uint64_t>()};
    EXPECT_EQ(clip(pasted).fade_in.len, fade) << ms;
  }
}

TEST_F(CmdTrackPromote, ListModeSkipsWhatSingleModeRefuses) {
  // With version 1 active on B, promoting version 1 has nothing to do there. The list call skips B
  // and the unknown id 999999, leaving Guitar's one clip.
  run("track.clipset_select", {{"track", "B"}, {"index", 1}});
  const Json result = promote({{"tracks", {track(1).value, track(0).value, 999999}}, {"start", kRate}, {"end", 2 * kRate}});
  EXPECT_EQ(result.at("clips").size(), 1U);
  struct Case {
    Json params;
    const char* message;
  };
  // These rely on B still playing version 1: version 0 is then a valid source, so the case with
  // equal start and end fails on its empty range. A `clipset` of 1.5 is refused, not rounded.
  const Case cases[] = {
      {{{"track", "B"}, {"clipset", 1}, {"start", 0}, {"end", 10}}, "that version is already active"},
      {{{"track", "B"}, {"clipset", 7}, {"start", 0}, {"end", 10}}, "no such version"},
      {{{"track", "B"}, {"clipset", 0}, {"start", 10}, {"end", 10}}, "give `start` and `end`"},
      {{{"track", "B"}, {"clipset", 1.5}, {"start", 0}, {"end", 10}}, "`clipset` index required"},
      {{{"tracks", {"B"}}, {"clipset", 0}, {"start", 0}, {"end", 10}}, "`track` required"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fail("track.clipset_promote", c.params), bad("track.clipset_promote", c.message)) << c.params;
  }
}

}  // namespace versions_test
