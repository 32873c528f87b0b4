// A/B compare: the first switch stores A and changes nothing; later switches
// exchange the settings; engine quality, operating level and bypass stay.

#include "strip_fixture.h"

namespace sulm_ab_compare_test {

using sulm_testing::TreeProcessor;

TEST(SulmAbCompare, SwitchExchangesSettingsButKeepsFixedIds) {
  TreeProcessor p;
  // Only air and linPhase are set before the first switch; noise, quality, opLevel and bypass go
  // into slot A at their starting values. The later check that noise returns to 1 relies on that
  // starting value.
  p.set_plain("air", 4);
  p.set_plain("linPhase", 1);
  tkv::ab_switch(p.apvts, p.compare, tkv::ab_fixed_parameter_ids);
  EXPECT_TRUE(p.compare.is_b);
  EXPECT_FLOAT_EQ(p.plain("air"), 4.0f) << "the first switch changes no parameter";

  // Slot B's settings.
  p.set_plain("air", -6);
  p.set_plain("linPhase", 0);
  p.set_plain("quality", 0);
  p.set_plain("opLevel", 2);
  p.set_plain("bypass", 1);
  p.set_plain("noise", 0);
  p.presets.set_current_name("B name");
  tkv::ab_switch(p.apvts, p.compare, tkv::ab_fixed_parameter_ids);
  EXPECT_FALSE(p.compare.is_b);
  EXPECT_FLOAT_EQ(p.plain("air"), 4.0f);
  EXPECT_EQ(p.plain("linPhase"), 1.0f);
  EXPECT_EQ(p.plain("noise"), 1.0f);
  EXPECT_EQ(p.plain("quality"), 0.0f) << "quality stays across switches";
  EXPECT_EQ(p.plain("opLevel"), 2.0f);
  EXPECT_EQ(p.plain("bypass"), 1.0f);
  // The preset name takes no part in the exchange: the name given while B was active is still
  // there after the return to A.
  EXPECT_EQ(p.presets.current_name(), "B name");

  // A third switch shows that the second one stored B before loading A, since air -6 and noise 0
  // can only come from that save.
  tkv::ab_switch(p.apvts, p.compare, tkv::ab_fixed_parameter_ids);
  EXPECT_FLOAT_EQ(p.plain("air"), -6.0f);
  EXPECT_EQ(p.plain("noise"), 0.0f);
}

TEST(SulmAbCompare, CopyFillsTheOtherSlotWithoutChangingParameters) {
  TreeProcessor p;
  p.set_plain("makeup", 5);
  tkv::ab_copy(p.apvts, p.compare);
  EXPECT_FALSE(p.compare.is_b);
  p.set_plain("makeup", 11);
  // The copy already filled the slot, so this switch loads its 5 instead of counting as a first
  // switch, which would have kept 11.
  tkv::ab_switch(p.apvts, p.compare, tkv::ab_fixed_parameter_ids);
  EXPECT_TRUE(p.compare.is_b);
  EXPECT_FLOAT_EQ(p.plain("makeup"), 5.0f);
}

TEST(SulmAbCompare, UnknownIdsInTheSlotAreSkipped) {
  TreeProcessor p;
  p.compare.slot = p.apvts.copyState();
  juce::ValueTree stranger("PARAM");
  stranger.setProperty("id", "notOurs", nullptr).setProperty("value", 3.0, nullptr);
  // Index 0 puts the stranger ahead of the real entries, so a loop that stopped at an unknown id
  // would leave air at 1.
  p.compare.slot.addChild(stranger, 0, nullptr);
  p.set_plain("air", 1);
  tkv::ab_switch(p.apvts, p.compare, tkv::ab_fixed_parameter_ids);
  EXPECT_FLOAT_EQ(p.plain("air"), 0.0f);
}

}  // namespace sulm_ab_compare_test
