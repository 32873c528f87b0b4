// The readers the mixer commands share: slots, the track and slot a command
// addresses, mix-group followers and the bend of an automation line.

#include <gtest/gtest.h>

#include "davud/engine/cmd/mix/readers.h"
#include "mix_fixture.h"

namespace mix_readers_test {

using namespace mix_fixture;
using davud_engine::cmd::mix::curve_param;
using davud_engine::cmd::mix::grouped_ids;
using davud_engine::cmd::mix::slot_of;
using davud_engine::cmd::mix::track_slot;

// An empty `slot` stands for a value that the reader must refuse.
struct SlotCase {
  Json value;
  std::optional<std::size_t> slot;
};

TEST(MixSlotOf, ReadsNumbersLettersAndDigitTexts) {
  // Blanks are trimmed beyond ASCII, including the no-break space U+00A0 and the ideographic space
  // U+3000. A number must be an integer, so 2.0 is refused although it is whole. A digit text too
  // long for an integer gives no slot rather than a wrapped one.
  const std::vector<SlotCase> cases = {
      {0, 0},       {"a", 0},        {9, 9},       {"9", 9},     {"j", 9},      {"J", 9},
      {" j ", 9},   {"\t\u00a0j\u3000", 9},        {"+3", 3},    {"03", 3},     {"c", 2},
      {10, {}},     {"10", {}},      {"k", {}},    {-1, {}},     {"-1", {}},    {2.0, {}},
      {"2.5", {}},  {"+", {}},       {"-", {}},    {"", {}},     {"   ", {}},   {true, {}},
      {nullptr, {}}, {Json::array({1}), {}},        {"1 2", {}},  {"99999999999999999999999", {}},
      {"ab", {}},
  };
  for (const SlotCase& c : cases) {
    EXPECT_EQ(slot_of(Json{{"slot", c.value}}, "slot"), c.slot) << c.value.dump();
  }
  EXPECT_EQ(slot_of(Json{{"other", 1}}, "slot"), std::nullopt);
  // Params that are not an object count as having no slot, without an exception.
  EXPECT_EQ(slot_of(Json::array({1}), "slot"), std::nullopt);
}

class MixTrackSlot : public MixTest {};

TEST_F(MixTrackSlot, TakesTheFirstTrackAndTheSlot) {
  // Two tracks are addressed, B and C, and only the first is taken. The letter "b" reads as slot
  // 1.
  const Json params = on({1, 2}, {{"slot", "b"}});
  const auto found = track_slot(engine, params, "mix.send_level");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->first, track(1));
  EXPECT_EQ(found->second, 1U);
}

TEST_F(MixTrackSlot, RefusesAMissingOrWrongSlotUnderTheCommandsId) {
  // A missing slot, one past 9 and a null all get the same message.
  for (const Json& params : {on({0}), on({0}, {{"slot", 12}}), on({0}, {{"slot", nullptr}})}) {
    const auto found = track_slot(engine, params, "mix.send_level");
    ASSERT_FALSE(found.has_value());
    EXPECT_EQ(found.error().display(), bad("mix.send_level", "`slot` must be 0..9 or a..j"));
  }
  // The slot is valid here, so the refusal comes from the track: none is passed and none is
  // selected.
  const auto none = track_slot(engine, Json{{"slot", 1}}, "mix.insert_remove");
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().display(), bad("mix.insert_remove", "no tracks: pass `track`/`tracks` or select tracks"));
}

class MixGroupedIds : public MixTest {};

TEST_F(MixGroupedIds, FollowsOnlyActiveMixGroupsLinkingTheAttribute) {
  // Reads the groups from the session on each call, so groups added or cleared between calls are
  // seen.
  const auto ids = [&](std::size_t index, std::string_view attribute) {
    return grouped_ids(engine.session().groups, track(index), attribute);
  };
  EXPECT_EQ(ids(0, "mute"), (std::vector<TrackId>{track(0)}));
  add_mix_group({2, 0, 1}, {"mute"});
  // The asked track comes first and the others follow in the order of the group's members, so {2,
  // 0, 1} asked for 0 gives 0, 2, 1.
  EXPECT_EQ(ids(0, "mute"), (std::vector<TrackId>{track(0), track(2), track(1)}));
  // Attribute names are matched exactly, including their case.
  EXPECT_EQ(ids(0, "Mute"), (std::vector<TrackId>{track(0)}));
  EXPECT_EQ(ids(0, "volume"), (std::vector<TrackId>{track(0)}));

  struct Switched {
    bool active, mix;
  };
  // Each round switches off one of the two flags. Either one alone must be enough to unlink the
  // group.
  for (const Switched s : {Switched{false, true}, Switched{true, false}}) {
    // A group left from before would still link the tracks and hide the effect of the flag.
    engine.session_mut().groups.clear();
    add_mix_group({2, 0, 1}, {"mute"}, s.active, s.mix);
    EXPECT_EQ(ids(0, "mute"), (std::vector<TrackId>{track(0)})) << s.active << s.mix;
  }
}

TEST_F(MixGroupedIds, ListsAMemberOfTwoGroupsOnce) {
  add_mix_group({0, 1}, {"volume"});
  // The first group gives tracks 0 and 1, and this one adds only 2, as the others are already
  // listed.
  add_mix_group({2, 0, 1}, {"volume"});
  EXPECT_EQ(grouped_ids(engine.session().groups, track(0), "volume"),
            (std::vector<TrackId>{track(0), track(1), track(2)}));
}

TEST(MixCurveParam, AcceptsMinusOneToOneAndRefusesTheRest) {
  const auto read = [](const Json& params) {
    const auto curve = curve_param(params);
    EXPECT_TRUE(curve.has_value()) << params.dump();
    // The fallback of 99 lies outside the accepted range, so a refusal cannot pass for a value. An
    // accepted result may itself be empty, which means that no curve was given.
    return curve.value_or(std::optional<float>(99.0F));
  };
  EXPECT_EQ(read(Json{{"curve", 1}}), std::optional<float>(1.0F));
  EXPECT_EQ(read(Json{{"curve", -1}}), std::optional<float>(-1.0F));
  EXPECT_EQ(read(Json{{"curve", 0.25}}), std::optional<float>(0.25F));
  EXPECT_EQ(read(Json{{"curve", nullptr}}), std::optional<float>());
  EXPECT_EQ(read(Json::object()), std::optional<float>());
  EXPECT_EQ(read(Json::array()), std::optional<float>());
  // The bounds themselves are accepted above, and 1.0001 is just past the upper one. Texts and
  // booleans are not converted to numbers.
  for (const Json& value : {Json(1.0001), Json(-2), Json("0.5"), Json(true), Json::array()}) {
    const auto read = curve_param(Json{{"curve", value}});
    ASSERT_FALSE(read.has_value()) << value.dump();
    // `curve_param` is given no command id, and its errors name automation.set_point.
    EXPECT_EQ(read.error().display(),
              bad("automation.set_point", "`curve` must be a number from -1 (slow start) to 1 (fast start)"));
  }
}

}  // namespace mix_readers_test
