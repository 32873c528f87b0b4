/*
 * Pins the processor registry to a hand-written table and checks the contract callers rely on when
 * they look up or create a processor by id. The table is compared row by row with builtin_infos(),
 * so a processor added, removed, moved or given another parameter count needs the same edit in the
 * table. The other tests check that each description is consistent in itself, that lookup and
 * creation refuse unknown ids, and that new instances report their record, start at their defaults
 * and can process straight away.
 */
#include <gtest/gtest.h>

#include <set>

#include "davud/dsp/registry.h"

namespace davud_dsp {
namespace registry_test_detail {

// One expected registry row. Only the number of parameters is kept, so a renamed or retuned
// parameter passes here as long as the count stays the same.
struct Entry {
  const char* id;
  const char* name;
  const char* short_name;
  Category category;
  bool instrument;
  std::size_t params;
};

// The registry in its fixed order.
const Entry kTable[] = {
    {"eq_1band", "Zazu EQ", "Zazu", Category::Eq, false, 5},
    {"eq_7band", "Zedav EQ", "Zedav", Category::Eq, false, 28},
    {"compressor", "Diro Zovidazudu", "Grip", Category::Dynamics, false, 11},
    {"expander_gate", "Zova Vuro", "Hush", Category::Dynamics, false, 6},
    {"de_esser", "Silk De-Esser", "Silk", Category::Dynamics, false, 4},
    {"maximizer", "Vudava Limiter", "Vudava", Category::Dynamics, false, 3},
    {"channel_strip", "Desk Strip", "Desk", Category::Dynamics, false, 22},
    {"room_reverb", "Cove Room", "Cove", Category::Reverb, false, 8},
    {"plate_reverb", "Zizor Plate", "Zizor", Category::Reverb, false, 8},
    {"mod_delay", "Drift Delay", "Drift", Category::Delay, false, 6},
    {"auto_pan", "Sway Pan", "Sway", Category::Modulation, false, 14},
    {"chorus", "Shimmer Chorus", "Shimmer", Category::Modulation, false, 6},
    {"flanger", "Jet Flanger", "Jet", Category::Modulation, false, 5},
    {"phaser", "Swirl Phaser", "Swirl", Category::Modulation, false, 6},
    {"ring_mod", "Halo Ring Mod", "Halo", Category::Modulation, false, 7},
    {"saturator", "Warm Saturator", "Warm", Category::Harmonic, false, 5},
    {"tape_machine", "Reel Tape", "Reel", Category::Harmonic, false, 7},
    {"lofi", "Grit Crusher", "Grit", Category::Harmonic, false, 4},
    {"rectifier", "Edge Rectifier", "Edge", Category::Harmonic, false, 3},
    {"subharmonic", "Deep Sub", "Deep", Category::Harmonic, false, 17},
    {"pitch_shifter", "Glide Pitch", "Glide", Category::PitchShift, false, 3},
    {"time_shift", "Align Delay", "Align", Category::Other, false, 2},
    {"gain", "Lift Gain", "Lift", Category::Other, false, 1},
    {"trim", "Poise Level", "Poise", Category::Other, false, 2},
    {"invert", "Flip Polarity", "Flip", Category::Other, false, 0},
    {"dc_offset_removal", "Zero DC", "Zero", Category::Other, false, 1},
    {"signal_generator", "Beacon Tone", "Beacon", Category::Other, false, 3},
    {"dither", "Grain Dither", "Grain", Category::Dither, false, 2},
    {"subtractive_synth", "Zuvaz Synth", "Zuvaz", Category::Instrument, true, 19},
    {"deruro", "Deruro", "Deruro", Category::Instrument, true, 3},
    {"drum_synth", "Zara Drums", "Zara", Category::Instrument, true, 11},
    {"sampler", "Ruri Sampler", "Ruri", Category::Instrument, true, 19},
};

TEST(RegistryTest, ListsTheBuiltinsInOrder) {
  const auto& infos = builtin_infos();
  // Stops the test on a size mismatch, because the loop uses one index for both lists.
  ASSERT_EQ(std::size(kTable), infos.size());
  for (std::size_t i = 0; i < infos.size(); ++i) {
    const PluginInfo& info = *infos[i];
    const Entry& e = kTable[i];
    EXPECT_EQ(info.id, e.id);
    EXPECT_EQ(info.name, e.name) << e.id;
    EXPECT_EQ(info.short_name, e.short_name) << e.id;
    EXPECT_EQ(info.category, e.category) << e.id;
    EXPECT_EQ(info.is_instrument, e.instrument) << e.id;
    EXPECT_EQ(info.params.size(), e.params) << e.id;
    // Compares addresses: lookup by id must return the very record that is in the list, not an
    // equal copy.
    EXPECT_EQ(plugin_info(e.id), &info) << e.id;
  }
}

TEST(RegistryTest, EveryDescriptionIsValid) {
  for (const PluginInfo* described : builtin_infos()) {
    const PluginInfo& info = *described;
    std::set<std::string> ids;
    for (const ParamInfo& p : info.params) {
      // insert() reports false in second when the id is already in the set, which is how a
      // duplicate within one processor shows up.
      EXPECT_TRUE(ids.insert(p.id).second) << info.id << " repeats " << p.id;
      EXPECT_LE(p.min, p.max) << info.id << "." << p.id;
      // A default inside the range comes back from clamp() unchanged, while one outside would be
      // moved and differ.
      EXPECT_EQ(p.clamp(p.default_value), p.default_value) << info.id << "." << p.id << " default out of range";
      if (p.unit == Unit::Choice) {
        // The value of a choice is its index counted from zero, so max is the last index: three
        // choices need a max of 2.
        EXPECT_EQ(p.choices.size(), static_cast<std::size_t>(p.max) + 1) << info.id << "." << p.id;
      }
    }
  }
}

TEST(RegistryTest, UnknownIdsGiveNothing) {
  // Near misses in case, a trailing space, a bare prefix, prefixed ids and the empty string must
  // all fail, so matching has to be exact.
  for (const char* id : {"EQ_1BAND", "Eq_1band", "eq_1band ", "vst3:0123456789ABCDEF", "clap:com.example.eq", "", "eq"}) {
    EXPECT_EQ(plugin_info(id), nullptr) << id;
    EXPECT_EQ(create(id), nullptr) << id;
  }
}

TEST(RegistryTest, CreatedInstancesDescribeThemselvesAndStartAtDefaults) {
  for (const char* id : {"eq_1band", "eq_7band", "compressor"}) {
    auto instance = create(id);
    ASSERT_NE(instance, nullptr) << id;
    EXPECT_EQ(&instance->info(), plugin_info(id));
    // Read before any set_param call, so these are the values a fresh instance starts with.
    for (const ParamInfo& p : instance->info().params) EXPECT_EQ(instance->param(p.id), p.default_value) << id << "." << p.id;
    EXPECT_EQ(instance->param("nope"), std::nullopt);
    // An unknown parameter id is refused through the return value, and reading one gives nullopt.
    EXPECT_FALSE(instance->set_param("nope", 1.0f));
    EXPECT_EQ(instance->save_state(), std::nullopt);
    EXPECT_EQ(instance->open_editor().error(), "no editor");
  }
}

TEST(RegistryTest, EveryIdIsDescribedAndInstancesCarryTheirRecord) {
  for (std::size_t i = 0; i < std::size(kTable); ++i) {
    const PluginInfo* info = plugin_info(kTable[i].id);
    ASSERT_NE(info, nullptr) << kTable[i].id;
    // A kind not built yet gives nothing; a built one describes itself with its record.
    if (auto instance = create(kTable[i].id)) {
      // Compares by value, so every field that PluginInfo's equality covers must match the
      // looked-up record.
      EXPECT_EQ(instance->info(), *info) << kTable[i].id;
    }
  }
  EXPECT_EQ(plugin_info("flanger")->name, "Jet Flanger");
  EXPECT_EQ(plugin_info("chorus")->name, "Shimmer Chorus");
  EXPECT_TRUE(plugin_info("invert")->params.empty());
}

// No prepare() call comes before process(): a created instance must already be usable, with room
// for two channels.
TEST(RegistryTest, CreatedInstancesProcessAtOnceOnTwoChannels) {
  auto eq = create("eq_1band");
  ASSERT_TRUE(eq->set_param("gain", 12.0f));
  std::vector<float> a(64, 0.5f), b(64, 0.5f), c(64, 0.5f);
  // The spans view the vectors' own storage, so process() works in place and the checks below read
  // its output from a, b and c.
  const std::span<float> channels[] = {a, b, c};
  eq->process(channels, 64);
  EXPECT_NE(a, std::vector<float>(64, 0.5f));
  // Both channels got the same input and settings, so any difference would mean that they are
  // treated unequally or share filter state.
  EXPECT_EQ(a, b);
  EXPECT_EQ(c, std::vector<float>(64, 0.5f));  // prepared for two channels
}

}  // namespace registry_test_detail
}  // namespace davud_dsp
