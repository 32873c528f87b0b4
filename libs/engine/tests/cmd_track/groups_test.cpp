// Track groups through Engine::execute.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "davud/engine/cmd/track/groups.h"
#include "track_fixture.h"

namespace groups_test {

using namespace track_fixture;
using davud_model::Rgb;
using davud_model::markers::Group;

// The order is part of what is tested, because the expected colours are picked by position and
// wrap after the sixteenth. Moving an entry here without the same change in the engine breaks
// those checks.
constexpr Rgb kPalette[16] = {{98, 120, 211},  {106, 155, 211}, {90, 188, 185},  {107, 185, 115},
                              {151, 193, 87},  {218, 217, 85},  {225, 180, 76},  {218, 136, 85},
                              {211, 94, 100},  {194, 97, 153},  {171, 109, 204}, {137, 116, 212},
                              {137, 149, 172}, {178, 155, 118}, {127, 171, 152}, {190, 129, 145}};

class CmdTrackGroups : public TrackTest {
 protected:
  // Goes through `at`, so a missing group throws and fails the test. Fetch the group again after a
  // command that adds or deletes groups, since the reference may no longer hold.
  const Group& group_at(std::size_t i) const { return engine.session().groups.at(i); }
  // Puts a group into the session directly, past the naming and lettering that `track.group` does.
  // That allows states such as a group without members or a letter chosen at will.
  void put_group(std::string name, std::string letter, std::vector<TrackId> members = {}) {
    Group g;
    g.id = engine.session_mut().alloc();
    g.name = std::move(name);
    g.letter = std::move(letter);
    g.members = std::move(members);
    engine.session_mut().groups.push_back(std::move(g));
  }
};

TEST_F(CmdTrackGroups, GroupHasDefaultsAndTheNextTrackColour) {
  const Json result = run("track.group", {{"tracks", {"A", "B"}}});
  const Group& g = group_at(0);
  EXPECT_EQ(result, (Json{{"group", g.id}}));
  EXPECT_EQ(g.name, "Group 1");
  EXPECT_EQ(g.letter, "a");
  EXPECT_EQ(g.members, (std::vector<TrackId>{track(0), track(1)}));
  EXPECT_TRUE(g.edit && g.mix && g.active);
  EXPECT_EQ(g.attributes, (std::vector<std::string>{"volume", "mute", "solo", "record"}));
  EXPECT_EQ(g.color, kPalette[3]) << "three tracks: the fourth colour";
  // The string "no" does not switch `mix` off: a value that is not a real false counts as true
  // here, while `edit` with false is honoured. The name loses its outer spaces.
  run("track.group", {{"track", "C"}, {"name", "  Drums "}, {"edit", false}, {"mix", "no"}});
  EXPECT_EQ(group_at(1).name, "Drums");
  EXPECT_EQ(group_at(1).letter, "b");
  EXPECT_FALSE(group_at(1).edit);
  EXPECT_TRUE(group_at(1).mix);
  run("track.group", {{"track", "C"}, {"name", "Drums"}});
  EXPECT_EQ(group_at(2).name, "Drums") << "names need not be unique";
  // A name of spaces counts as none given. The number is the lowest free one, not the count of
  // groups: three exist by now, but only "Group 1" is taken, so this one is "Group 2".
  run("track.group", {{"track", "C"}, {"name", "   "}});
  EXPECT_EQ(group_at(3).name, "Group 2");
}

TEST_F(CmdTrackGroups, FreeNamesAndLetters) {
  put_group("Group 1", "a");
  put_group("Group 3", "c");
  // Gaps are filled first: with 1 and 3, a and c taken, the new group gets 2 and b.
  run("track.group", {{"track", "A"}});
  EXPECT_EQ(engine.session().groups.back().name, "Group 2");
  EXPECT_EQ(engine.session().groups.back().letter, "b");
  reset();
  for (char letter = 'a'; letter < 'z'; ++letter) put_group(std::string("g") + letter, std::string(1, letter));
  // The loop stops at y, so this uses up the last letter. With none free, the next group shares z
  // instead of being refused.
  put_group("last", "z");
  run("track.group", {{"track", "A"}});
  EXPECT_EQ(engine.session().groups.back().letter, "z");
}

TEST_F(CmdTrackGroups, QuickGroupPaintsAFreeColourReproducibly) {
  using davud_engine::cmd::track::quick_group_start;
  // The first track carries the start colour and the last group the next one.
  put_group("old", "a");
  const std::size_t seeded = quick_group_start(engine.session().next_id);
  track_mut(0).color = kPalette[seeded];
  // Together with the line before, this blocks the first two candidates, so the search must settle
  // on the third. The remainder keeps the positions in range: a start of 15 would block 15 and 0
  // and give 1.
  engine.session_mut().groups.back().color = kPalette[(seeded + 1) % 16];
  // The twin is copied after the colours are painted and before the command runs, so both engines
  // begin from the same `next_id` and the same used colours.
  Engine twin(engine.session());
  run("track.group_quick", {{"tracks", {"A", "B", "A"}}});
  const Rgb expected = kPalette[(seeded + 2) % 16];
  const Group& g = engine.session().groups.back();
  EXPECT_EQ(g.color, expected);
  EXPECT_EQ(g.name, "Group 1");
  // A was named twice in the request but is a member once.
  EXPECT_EQ(g.members, (std::vector<TrackId>{track(0), track(1)}));
  EXPECT_EQ(track_at(0).color, expected);
  EXPECT_EQ(track_at(1).color, expected);
  ASSERT_TRUE(twin.execute("track.group_quick", {{"tracks", {"A", "B"}}}).has_value());
  EXPECT_EQ(twin.session().groups.back().color, expected) << "the same state gives the same colour";
}

// The start is the generator's first output reduced to 16 values, which is its last hex digit:
// ...CDAF gives 15 and ...5CC1 gives 1.
TEST(CmdTrackQuickGroupStart, SplitMixSixtyFourFirstOutput) {
  using davud_engine::cmd::track::quick_group_start;
  // SplitMix64 seeded with 0 gives 0xE220A8397B1DCDAF first; with 1, 0x910A2DEC89025CC1.
  EXPECT_EQ(quick_group_start(0), 0xFU);
  EXPECT_EQ(quick_group_start(1), 0x1U);
}

TEST_F(CmdTrackGroups, LeavingGroupsDeletesEmptyOnes) {
  put_group("solo", "a", {track(0)});
  put_group("trio", "b", {track(0), track(1), track(2)});
  put_group("empty", "c");
  // A leaves "solo" and "trio", so two groups changed. Two are deleted as well, but not the same
  // two: "solo", which is now empty, and "empty", which had no members to begin with.
  EXPECT_EQ(run("track.leave_groups", {{"track", "A"}}), (Json{{"groups_changed", 2}, {"groups_deleted", 2}}));
  ASSERT_EQ(engine.session().groups.size(), 1U);
  EXPECT_EQ(group_at(0).members, (std::vector<TrackId>{track(1), track(2)}));
}

TEST_F(CmdTrackGroups, FindingDeletingAndToggling) {
  put_group("x", "a");
  put_group("b", "c");
  put_group("y", "b");
  // The id is kept before the deletion, because afterwards position 1 holds another group. "b"
  // fits both the second group's name and the third one's letter, and the earlier group wins.
  const std::uint64_t named_b = group_at(1).id;
  run("track.ungroup", {{"group", "b"}});
  EXPECT_EQ(engine.session().group(named_b), nullptr) << "the first group named or lettered b";
  EXPECT_EQ(engine.session().groups.size(), 2U);
  for (const Json& refused : {Json(2.0), Json(-1), Json("nope"), Json(nullptr), Json(999999)}) {
    EXPECT_EQ(fail("track.ungroup", {{"group", refused}}), bad("track.ungroup", "unknown `group`")) << refused;
  }
  EXPECT_EQ(fail("track.group_toggle", Json::object()), bad("track.group_toggle", "unknown `group`"));
  // Sets a known start, so the two toggles must answer false and then true. The same group is
  // addressed once by name and once by id.
  engine.session_mut().groups[0].active = true;
  EXPECT_EQ(run("track.group_toggle", {{"group", "x"}}), (Json{{"active", false}}));
  EXPECT_EQ(run("track.group_toggle", {{"group", group_at(0).id}}), (Json{{"active", true}}));
}

TEST_F(CmdTrackGroups, Modify) {
  run("track.group", {{"tracks", {"A", "B"}}});
  run("track.group", {{"track", "C"}, {"name", "Other"}});
  const std::uint64_t id = group_at(0).id;
  // The new members keep the order of the request and lose the repeat: C, A, C becomes C, A. The
  // number 1 for `mix` reads as true.
  const Json result = run("track.group_modify", {{"group", id}, {"name", " Keys "}, {"tracks", {"C", "A", "C"}}, {"edit", false}, {"mix", 1}});
  EXPECT_EQ(result, (Json{{"edit", false}, {"group", id}, {"mix", true}, {"name", "Keys"},
                          {"tracks", {track(2).value, track(0).value}}}));
  // The check for a name already in use must leave out the group being changed, or saving it under
  // its own name would fail.
  EXPECT_EQ(run("track.group_modify", {{"group", "Keys"}, {"name", "Keys"}}).at("name"), "Keys");
  // Long names are cut and not refused: 300 characters go in, 256 remain.
  run("track.group_modify", {{"group", id}, {"name", std::string(300, 'n')}});
  EXPECT_EQ(group_at(0).name, std::string(256, 'n'));
  struct Case {
    Json params;
    const char* message;
  };
  // Unlike `track.group`, which accepts a second "Drums", changing a group to another group's name
  // is refused.
  const Case cases[] = {
      {{{"group", id}, {"tracks", "A"}}, "`tracks` must be an array of track ids or names"},
      {{{"group", id}, {"tracks", Json::array()}}, "a group needs at least one track"},
      {{{"group", id}, {"tracks", {"Z"}}}, "unknown track \"Z\""},
      {{{"group", id}, {"name", " "}}, "`name` must not be empty"},
      {{{"group", id}, {"tracks", {"A"}}, {"name", "Other"}}, "a group named `Other` already exists"},
      {{{"name", "x"}}, "unknown `group`"},
  };
  for (const Case& c : cases) EXPECT_EQ(fail("track.group_modify", c.params), bad("track.group_modify", c.message)) << c.params;
}

}  // namespace groups_test
