/*
 * Checks the preset catalogue from both ends: first as data, then by running each preset through a
 * live processor. The data tests look presets up by processor id and compare them with the table
 * of counts and with the parameter descriptions in the registry. The sound test creates a
 * processor for each preset, applies it and measures the level that comes out.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "davud/dsp/factory_presets.h"
#include "davud/dsp/registry.h"

namespace davud_dsp::factory_presets {
namespace factory_presets_test_detail {

// Preset counts of the catalogue, by id.
const std::pair<const char*, std::size_t> kCounts[] = {
    {"eq_1band", 10},    {"eq_7band", 13},  {"compressor", 11},       {"expander_gate", 7}, {"de_esser", 6},
    {"maximizer", 6},    {"channel_strip", 9}, {"time_shift", 10},    {"gain", 8},          {"trim", 7},
    {"dc_offset_removal", 5}, {"signal_generator", 9}, {"dither", 5},
    {"room_reverb", 10}, {"plate_reverb", 8}, {"mod_delay", 10}, {"auto_pan", 9}, {"chorus", 9}, {"flanger", 8},
    {"phaser", 8}, {"ring_mod", 9}, {"saturator", 9}, {"tape_machine", 9}, {"lofi", 8}, {"rectifier", 5},
    {"subharmonic", 9}, {"pitch_shifter", 11},
};

TEST(FactoryPresetsTest, IdsWithoutPresetsGiveNothing) {
  // The upper-case id expects nothing although its lower-case form has ten presets, so lookup must
  // stay case-sensitive. The empty id must also give an empty result.
  for (const char* id : {"invert", "sampler", "subtractive_synth", "vst3:0123", "EQ_1BAND", ""}) EXPECT_TRUE(factory_presets(id).empty()) << id;
}

TEST(FactoryPresetsTest, CountsAndNamesAsCatalogued) {
  std::size_t total = 0, ids = 0;
  for (const auto& [id, count] : kCounts) {
    EXPECT_EQ(factory_presets(id).size(), count) << id;
    total += factory_presets(id).size();
    ++ids;
  }
  EXPECT_EQ(ids, 27u);
  EXPECT_EQ(total, 228u);
  EXPECT_EQ(factory_presets("eq_1band")[0].name, "Rumble Cut 80 Hz");
  EXPECT_EQ(factory_presets("trim")[6].name, "Polarity Flipped, Down 6 dB");
  EXPECT_EQ(factory_presets("dither")[0].name, "16 Bit, Shaped, for CD");
  EXPECT_EQ(factory_presets("channel_strip")[8].name, "Electric Guitar");
}

TEST(FactoryPresetsTest, EveryValueNamesAParameterWithinItsRange) {
  for (const PluginInfo* info : builtin_infos()) {
    // The set is new for each processor, so a name must be unique within one processor but may
    // recur in another.
    std::set<std::string> names;
    for (const Preset& preset : factory_presets(info->id)) {
      EXPECT_TRUE(names.insert(std::string(preset.name)).second) << info->id << ": " << preset.name;
      EXPECT_FALSE(preset.values().empty()) << preset.name;
      for (const PresetValue& pair : preset.values()) {
        const ParamInfo* param = info->param(pair.id);
        // ASSERT rather than EXPECT, because the next check dereferences the pointer.
        ASSERT_NE(param, nullptr) << info->id << ": " << preset.name << " names " << pair.id;
        // Clamping must hand back exactly the same float, so a value even slightly out of range
        // fails.
        EXPECT_EQ(param->clamp(pair.value), pair.value) << info->id << ": " << preset.name << " " << pair.id;
      }
    }
  }
}

TEST(FactoryPresetsTest, ApplyingSetsUnlistedParametersToTheirDefaults) {
  auto eq = create("eq_1band");
  // Both values are moved off zero first; otherwise the zero checks below would pass even if
  // applying a preset left old settings behind.
  eq->set_param("gain", 6);
  eq->set_param("output_gain", -3);
  apply_preset(*eq, factory_presets("eq_1band")[0]);
  EXPECT_EQ(eq->param("type"), 3.0f);
  EXPECT_EQ(eq->param("freq"), 80.0f);
  EXPECT_EQ(eq->param("q"), 0.707f);
  EXPECT_EQ(eq->param("gain"), 0.0f);
  EXPECT_EQ(eq->param("output_gain"), 0.0f);
}

// Every preset of every processor that exists loads and makes sound from
// program material ("Silence" is silent by intent).
TEST(FactoryPresetsTest, EveryPresetLoadsAndIsAudible) {
  std::mt19937 rng(7);
  std::normal_distribution<float> noise(0.0f, 0.05f);
  std::vector<float> program(48000);
  for (std::size_t i = 0; i < program.size(); ++i)
    program[i] = 0.2f * std::sin(0.0577f * static_cast<float>(i)) + 0.1f * std::sin(0.61f * static_cast<float>(i)) +
                 0.2f * std::sin(0.00982f * static_cast<float>(i)) + noise(rng);  // 75 Hz: bass for the sub-bass presets
  for (const PluginInfo* info : builtin_infos()) {
    for (const Preset& preset : factory_presets(info->id)) {
      auto p = create(info->id);
      if (!p) continue;  // a kind not built yet
      apply_preset(*p, preset);
      for (const PresetValue& pair : preset.values()) EXPECT_EQ(p->param(pair.id), pair.value) << info->id << ": " << preset.name;
      p->reset();
      // Processing writes in place, so each preset gets fresh copies and the program stays intact
      // for the next one.
      auto left = program, right = program;
      const std::span<float> channels[] = {left, right};
      p->process(channels, left.size());
      double energy = 0;
      // Only the last 24000 of 48000 samples count, which keeps latency and the onset of the
      // effect out of the measured level.
      for (std::size_t i = left.size() / 2; i < left.size(); ++i) {
        ASSERT_TRUE(std::isfinite(left[i])) << info->id << ": " << preset.name;
        energy += static_cast<double>(left[i]) * left[i];
      }
      // The tiny term keeps the logarithm finite: zero energy gives 10 * log10(1e-30) = -300 dB,
      // well under the -200 limit. The audible limit of -40 dB is an RMS of 0.01.
      const double rms_db = 10 * std::log10(energy / static_cast<double>(left.size() / 2) + 1e-30);
      if (preset.name == "Silence") {
        EXPECT_LT(rms_db, -200) << info->id;
      } else {
        EXPECT_GT(rms_db, -40) << info->id << ": " << preset.name;
      }
    }
  }
}

}  // namespace factory_presets_test_detail
}  // namespace davud_dsp::factory_presets
