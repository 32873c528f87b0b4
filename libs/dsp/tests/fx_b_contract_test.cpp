// What every reverb, pitch and modulated-delay processor promises through the
// registry: its description, silence in gives silence out, no non-finite
// output for any parameter setting and loud input, its parameters as its
// whole state, its latency, and no allocation on the audio thread.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "realtime_drive.h"
#include "davud/dsp/registry.h"
#include "fx_b_fixture.h"

namespace davud_dsp {
namespace fx_b_contract_test_detail {

using davud_dsp_test::fx_b::run_blocks;

// One row of expected facts about a processor. The params field is a count, and latency is in
// samples.
struct Expected {
  const char* id;
  const char* name;
  const char* short_name;
  Category category;
  std::size_t params;
  std::size_t latency;
};

// The suite at the end of the file is instantiated from this table, so adding a row puts a
// processor through every parameterised test here.
const Expected kProcessors[] = {
    {"room_reverb", "Cove Room", "Cove", Category::Reverb, 8, 0},
    {"plate_reverb", "Zizor Plate", "Zizor", Category::Reverb, 8, 0},
    {"mod_delay", "Drift Delay", "Drift", Category::Delay, 6, 0},
    {"chorus", "Shimmer Chorus", "Shimmer", Category::Modulation, 6, 0},
    {"flanger", "Jet Flanger", "Jet", Category::Modulation, 5, 0},
    {"pitch_shifter", "Glide Pitch", "Glide", Category::PitchShift, 3, 1201},
    {"phaser", "Swirl Phaser", "Swirl", Category::Modulation, 6, 0},
    {"ring_mod", "Halo Ring Mod", "Halo", Category::Modulation, 7, 0},
    {"tape_machine", "Reel Tape", "Reel", Category::Harmonic, 7, 0},
    {"saturator", "Warm Saturator", "Warm", Category::Harmonic, 5, 0},
    {"lofi", "Grit Crusher", "Grit", Category::Harmonic, 4, 0},
    {"rectifier", "Edge Rectifier", "Edge", Category::Harmonic, 3, 0},
    {"auto_pan", "Sway Pan", "Sway", Category::Modulation, 14, 0},
    {"subharmonic", "Deep Sub", "Deep", Category::Harmonic, 17, 0},
};

class FxBContractTest : public ::testing::TestWithParam<Expected> {};

std::vector<std::vector<float>> noise(std::mt19937& rng, std::size_t channels, std::size_t frames, float amplitude) {
  std::uniform_real_distribution<float> dist(-amplitude, amplitude);
  std::vector<std::vector<float>> out(channels, std::vector<float>(frames));
  for (auto& channel : out) {
    for (float& s : channel) s = dist(rng);
  }
  return out;
}

TEST_P(FxBContractTest, CreatedByIdWithItsDescription) {
  const Expected& e = GetParam();
  auto p = create(e.id);
  ASSERT_NE(p, nullptr);
  const PluginInfo& info = p->info();
  // The instance must share the registry's description object, not hold a copy. The field checks
  // that follow then compare that object with the table.
  EXPECT_EQ(&info, plugin_info(e.id));
  EXPECT_EQ(info.id, e.id);
  EXPECT_EQ(info.name, e.name);
  EXPECT_EQ(info.short_name, e.short_name);
  EXPECT_EQ(info.category, e.category);
  EXPECT_FALSE(info.is_instrument);
  EXPECT_EQ(info.params.size(), e.params);
  for (const ParamInfo& param : info.params) EXPECT_EQ(p->param(param.id), param.default_value) << param.id;
  EXPECT_FALSE(p->set_param("no_such_param", 1.0f));
  EXPECT_EQ(p->latency(), e.latency);
  EXPECT_FALSE(p->takes_key());
  EXPECT_FALSE(p->save_state().has_value());
}

TEST_P(FxBContractTest, SilenceGivesSilence) {
  auto p = create(GetParam().id);
  ASSERT_NE(p, nullptr);
  std::vector<std::vector<float>> x(2, std::vector<float>(8192, 0.0f));
  // At the default block of 512 frames this makes 16 calls, so state carried from block to block
  // is exercised too.
  run_blocks(*p, x);
  for (const auto& channel : x) {
    for (float s : channel) ASSERT_EQ(s, 0.0f);
  }
}

TEST_P(FxBContractTest, NeverOutputsNonFiniteSamples) {
  const Expected& e = GetParam();
  auto p = create(e.id);
  ASSERT_NE(p, nullptr);
  const auto& params = p->info().params;
  std::mt19937 rng(1234);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  // Each parameter at its extremes with the rest at their defaults, then
  // random settings; every run feeds noise up to +-4.
  std::vector<std::vector<std::pair<std::size_t, float>>> settings;
  // A setting is a list of parameter index and value pairs. Each parameter adds two one-entry
  // settings, and the full lists below add 14 more, so 17 parameters give 34 + 14 = 48 runs.
  for (std::size_t i = 0; i < params.size(); ++i) {
    settings.push_back({{i, params[i].min}});
    settings.push_back({{i, params[i].max}});
  }
  std::vector<std::pair<std::size_t, float>> all_min, all_max;
  for (std::size_t i = 0; i < params.size(); ++i) {
    all_min.emplace_back(i, params[i].min);
    all_max.emplace_back(i, params[i].max);
  }
  settings.push_back(all_min);
  settings.push_back(all_max);
  for (int r = 0; r < 12; ++r) {
    std::vector<std::pair<std::size_t, float>> random;
    for (std::size_t i = 0; i < params.size(); ++i) random.emplace_back(i, params[i].from_normalized(unit(rng)));
    settings.push_back(random);
  }
  for (const auto& setting : settings) {
    // A setting may list just one parameter and the instance is reused, so the defaults go in
    // first; otherwise extremes from earlier runs would linger and the runs would no longer be
    // independent.
    for (const ParamInfo& param : params) p->set_param(param.id, param.default_value);
    for (const auto& [index, value] : setting) p->set_param(params[index].id, value);
    p->reset();
    auto x = noise(rng, 2, 6000, 4.0f);
    // 6000 frames in blocks of 256 make 23 full blocks and a last one of 112, so a short final
    // block is covered as well.
    run_blocks(*p, x, 256);
    for (const auto& channel : x) {
      for (float s : channel) {
        // The setting's index comes from its address, which works only because the loop variable
        // is a reference into the vector.
        ASSERT_TRUE(std::isfinite(s)) << e.id << " setting " << (&setting - settings.data());
        // Feedback that runs away can stay finite for a long time, so a ceiling is checked as
        // well: 10000 is 2500 times the loudest input.
        ASSERT_LT(std::fabs(s), 10000.0f) << e.id << " setting " << (&setting - settings.data());
      }
    }
  }
}

TEST_P(FxBContractTest, ParametersAreTheWholeState) {
  // Built-in processors keep no opaque state: copying the parameter values
  // into a new instance reproduces the sound exactly.
  const Expected& e = GetParam();
  auto a = create(e.id);
  auto b = create(e.id);
  ASSERT_NE(a, nullptr);
  std::mt19937 rng(99);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (const ParamInfo& param : a->info().params) a->set_param(param.id, param.from_normalized(unit(rng)));
  // With no opaque state to restore, loading must be refused; the parameters alone then carry the
  // sound across.
  EXPECT_FALSE(b->load_state({}));
  for (const ParamInfo& param : a->info().params) {
    const auto value = a->param(param.id);
    ASSERT_TRUE(value.has_value());
    EXPECT_TRUE(b->set_param(param.id, *value));
    // The value must come back bit for bit equal in effect, so setting a value that was read out
    // may not round it again.
    EXPECT_EQ(b->param(param.id), value) << param.id;
  }
  // Resetting after the last parameter change gives both instances the same starting point before
  // they hear the same noise.
  a->reset();
  b->reset();
  auto x = noise(rng, 2, 4096, 1.0f);
  auto y = x;
  run_blocks(*a, x);
  run_blocks(*b, y);
  // Exact equality also means that any randomness inside a processor must start the same way in
  // each instance.
  EXPECT_EQ(x, y);
  EXPECT_EQ(a->tail_samples(), b->tail_samples());
  EXPECT_EQ(a->latency(), b->latency());
}

TEST_P(FxBContractTest, NoAllocationOnTheAudioThread) {
  davud_dsp_test::expect_audio_thread_allocates_nothing(GetParam().id);
}

// The id becomes the test's name suffix. GoogleTest needs these to be unique and made of letters,
// digits and underscores, so a table id must keep to that.
INSTANTIATE_TEST_SUITE_P(Processors, FxBContractTest, ::testing::ValuesIn(kProcessors),
                         [](const ::testing::TestParamInfo<Expected>& info) { return std::string(info.param.id); });

}  // namespace fx_b_contract_test_detail
}  // namespace davud_dsp
