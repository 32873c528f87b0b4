#include "davud/mix/params.h"

#include <gtest/gtest.h>

#include "davud/mix/strip.h"
#include "davud/model/insert.h"
#include "davud/model/track.h"
#include "probe_plugin.h"

namespace davud_mix::strip {
namespace params_test_detail {

using davud_model::automation::AutomationLane;
using davud_model::automation::AutomationMode;
using davud_model::automation::AutoParam;
using Sent = std::vector<std::pair<std::string, float>>;

class ApplyParams : public ::testing::Test {
 protected:
  std::shared_ptr<davud_mix_test::ProbeLog> log = std::make_shared<davud_mix_test::ProbeLog>();
  PluginSlot slot;
  davud_model::mixer::Insert insert = davud_model::mixer::Insert::create("probe");
  davud_model::track::Track track;

  void SetUp() override {
    slot.instance = std::make_unique<davud_mix_test::Probe>(log);
    insert.params = {{"mix", 0.5F}, {"attack", 10.0F}, {"ratio", 4.0F}};
  }
  void add_lane(std::uint8_t slot_number, std::string name, std::vector<std::pair<std::int64_t, float>> points) {
    AutomationLane lane;
    lane.param = AutoParam::plugin(slot_number, std::move(name));
    for (auto [at, v] : points) lane.points.push_back({at, v, 0.0F});
    track.automation.push_back(std::move(lane));
  }
  // One block after the session arrived: the slot looks at its stored values again.
  Sent run(std::size_t index, std::int64_t position = 0) {
    log->params.clear();
    slot.settled = false;
    apply_params(slot, insert, track, index, position);
    return log->params;
  }
};

TEST_F(ApplyParams, SendsOnlyChangedValuesInNameOrder) {
  EXPECT_EQ(run(0), (Sent{{"attack", 10.0F}, {"mix", 0.5F}, {"ratio", 4.0F}}));
  EXPECT_EQ(run(0), Sent{});
  insert.params["mix"] = 0.5F;
  EXPECT_EQ(run(0), Sent{});
  insert.params["mix"] = 0.25F;
  EXPECT_EQ(run(0), (Sent{{"mix", 0.25F}}));
  insert.params["knee"] = 1.0F;  // a new parameter resends them all
  EXPECT_EQ(run(0).size(), 4U);
}

TEST_F(ApplyParams, ReplacedParameterOfTheSameCountIsSent) {
  run(0);
  // Same count, same values by position, but "mix" became "gain": the
  // processor has never received "gain".
  insert.params = {{"attack", 10.0F}, {"gain", 0.5F}, {"ratio", 4.0F}};
  EXPECT_EQ(run(0), (Sent{{"attack", 10.0F}, {"gain", 0.5F}, {"ratio", 4.0F}}));
  EXPECT_EQ(run(0), Sent{});
}

// A renamed parameter is sent whichever byte of its name changed, for names
// of every length the check reads in its own way.
TEST_F(ApplyParams, ARenameInAnyByteOfANameIsSent) {
  const char* const names[] = {"a", "ab", "abc", "abcd", "abcdefg", "abcdefgh", "abcdefghi", "low_shelf_gain",
                               "abcdefghijklmnop", "high_shelf_frequency"};
  for (const std::string name : names) {
    for (const std::size_t at : {std::size_t{0}, name.size() / 2, name.size() - 1}) {
      std::string renamed = name;
      renamed[at] = '~';  // sorts after every letter, so the order by name holds
      insert.params = {{name, 0.5F}};
      run(0);
      insert.params = {{renamed, 0.5F}};
      EXPECT_EQ(run(0), (Sent{{renamed, 0.5F}})) << name << " -> " << renamed;
    }
  }
}

TEST_F(ApplyParams, LanesFollowTheAutomationMode) {
  add_lane(0, "mix", {{0, 0.0F}, {100, 1.0F}});
  track.mixer.automation_mode = AutomationMode::Off;
  EXPECT_EQ(run(0, 50), (Sent{{"attack", 10.0F}, {"mix", 0.5F}, {"ratio", 4.0F}}));
  track.mixer.automation_mode = AutomationMode::Read;
  EXPECT_EQ(run(0, 25), (Sent{{"mix", 0.25F}}));
  EXPECT_EQ(run(0, 75), (Sent{{"mix", 0.75F}}));
}

TEST_F(ApplyParams, SlotNumbersPickTheLanes) {
  add_lane(2, "ratio", {{0, 8.0F}});
  add_lane(254, "attack", {{0, 1.0F}});
  add_lane(255, "mix", {{0, 0.0F}});
  struct Case {
    std::size_t index;
    Sent sent;
  };
  const Case cases[] = {
      {2, {{"attack", 10.0F}, {"mix", 0.5F}, {"ratio", 8.0F}}},
      {kInstrumentSlotIndex, {{"attack", 1.0F}, {"mix", 0.5F}, {"ratio", 4.0F}}},
      {255, {{"attack", 10.0F}, {"mix", 0.0F}, {"ratio", 4.0F}}},
      {kCurveSlotIndex, {{"attack", 10.0F}, {"mix", 0.5F}, {"ratio", 4.0F}}},
      {0, {{"attack", 10.0F}, {"mix", 0.5F}, {"ratio", 4.0F}}},
  };
  for (const Case& c : cases) {
    slot.values.clear();
    EXPECT_EQ(run(c.index), c.sent) << c.index;
  }
}

TEST_F(ApplyParams, FirstLaneOfAParameterDecides) {
  add_lane(0, "mix", {});  // earlier and empty: the stored value stays
  add_lane(0, "mix", {{0, 0.9F}});
  add_lane(0, "unknown", {{0, 3.0F}});
  EXPECT_EQ(run(0), (Sent{{"attack", 10.0F}, {"mix", 0.5F}, {"ratio", 4.0F}}));
}

}  // namespace params_test_detail
}  // namespace davud_mix::strip
