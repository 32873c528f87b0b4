/*
 * Checks the factory preset table against the parameter ranges and defaults, and the comparison
 * that tells whether current values still match a preset. Presets are stored as settings, turned
 * into a flat array of parameter values by `values_of`, and then compared by `preset_differs` or
 * turned back by `settings_of`.
 */
#include "factory_presets.h"

#include <gtest/gtest.h>

namespace factory_presets_test_detail {

using vek::factory_presets;
using vek::ParamValues;
using vek::preset_differs;

// Defaults live in both the parameter specs and the member initialisers of `ChainSettings`.
// Changing one means changing the other and the first preset too.
TEST(FactoryPresets, NeutralFoundationHoldsTheDefaults) {
  const ParamValues values = vek::values_of(factory_presets[0].values, false);
  for (std::size_t i = 0; i < values.size(); ++i)
    EXPECT_FLOAT_EQ(values[i], vek::param_specs[i].default_value) << vek::param_specs[i].id;
  EXPECT_EQ(factory_presets[0].values, vek::ChainSettings{});
}

// Position matters because presets are selected by index. The loop is bounded by the preset table,
// so a preset added there needs its name added here.
TEST(FactoryPresets, NamesInOrder) {
  const char* names[] = {"Neutral Foundation",      "Mix - Quiet Glue",       "Mix - Open Horizon",
                         "Master - Velvet Lift",    "Master - Focused Center", "Master - Warm Detail",
                         "Drums - Compact Punch",   "Drums - Parallel Room",  "Vocals - Smooth Stack",
                         "Vocals - Air and Body",   "Music - Soft Focus",     "Music - Wide Canopy",
                         "Color - Copper Contour",  "Color - Amber Edge"};
  for (std::size_t i = 0; i < factory_presets.size(); ++i) EXPECT_STREQ(factory_presets[i].name, names[i]);
}

TEST(FactoryPresets, EveryValueLiesInItsRange) {
  for (const vek::FactoryPreset& preset : factory_presets) {
    const ParamValues values = vek::values_of(preset.values, false);
    for (std::size_t i = 0; i < values.size(); ++i) {
      EXPECT_GE(values[i], vek::param_specs[i].min) << preset.name << " " << vek::param_specs[i].id;
      EXPECT_LE(values[i], vek::param_specs[i].max) << preset.name << " " << vek::param_specs[i].id;
    }
    // The index comes from the element's address, which works only because the loop takes each
    // preset by reference. An untouched preset must not differ from itself.
    EXPECT_FALSE(preset_differs(values, static_cast<int>(&preset - factory_presets.data()))) << preset.name;
  }
}

TEST(FactoryPresets, SpotValues) {
  const vek::ChainSettings& punch = factory_presets[6].values;
  EXPECT_EQ(punch.ratio, 1);
  EXPECT_TRUE(punch.hpf_on);
  EXPECT_FLOAT_EQ(punch.release, 140.0f);
  EXPECT_FLOAT_EQ(punch.makeup, 1.2f);
  const vek::ChainSettings& air = factory_presets[9].values;
  EXPECT_FLOAT_EQ(air.high_freq, 16000.0f);
  EXPECT_FLOAT_EQ(air.hpf_freq, 60.0f);
  EXPECT_TRUE(factory_presets[13].values.edge_on);
  EXPECT_FLOAT_EQ(factory_presets[13].values.output_trim, -1.0f);
  EXPECT_FLOAT_EQ(factory_presets[11].values.width_hpf, 300.0f);
}

TEST(FactoryPresets, DifferenceTolerances) {
  struct Case {
    const char* what;
    int index;
    float delta;
    bool differs;
  };
  // Pairs bracket each tolerance: a release change of 0.5 ms still matches, while 1 ms counts as
  // an edit. Adding 1 to a switch or to the ratio flips it, and bypass is ignored since it isn't
  // part of a preset.
  const Case cases[] = {
      {"release", vek::p_release, 1.0f, true},         {"release", vek::p_release, 0.5f, false},
      {"compBlend", vek::p_comp_blend, 0.0005f, false}, {"compBlend", vek::p_comp_blend, 0.001f, true},
      {"inputTrim", vek::p_input_trim, 0.005f, false},  {"inputTrim", vek::p_input_trim, 0.01f, true},
      {"hpfFreq", vek::p_hpf_freq, 0.05f, false},       {"hpfFreq", vek::p_hpf_freq, 0.1f, true},
      {"hpfOn", vek::p_hpf_on, 1.0f, true},             {"ratio", vek::p_ratio, 1.0f, true},
      {"bypass", vek::p_bypass, 1.0f, false},           {"highFreq", vek::p_high_freq, 1.0f, true},
  };
  for (const Case& c : cases) {
    ParamValues values = vek::values_of(factory_presets[0].values, false);
    values[static_cast<std::size_t>(c.index)] += c.delta;
    EXPECT_EQ(preset_differs(values, 0), c.differs) << c.what << " +" << c.delta;
  }
}

TEST(FactoryPresets, OutsideIndicesAlwaysDiffer) {
  const ParamValues values = vek::values_of(factory_presets[0].values, false);
  // Valid indices are 0 to 13, so -1 and 14 are the nearest ones outside.
  for (int index : {-1, 14, 99}) EXPECT_TRUE(preset_differs(values, index)) << index;
}

// The comparison is exact for every member, so switches and the ratio must survive the conversion
// too. Bypass is passed as true here and must not disturb the settings.
TEST(FactoryPresets, SettingsRoundTripThroughValues) {
  for (const vek::FactoryPreset& preset : factory_presets)
    EXPECT_EQ(vek::settings_of(vek::values_of(preset.values, true)), preset.values) << preset.name;
}

}  // namespace factory_presets_test_detail
