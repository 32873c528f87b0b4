// What every one of these processors owes the host: made by id with the
// registry's description, silence in gives silence out, no NaN or infinity
// for any parameter value in range and any input within +-4, a setting that
// survives being read back and applied to a fresh instance, and a truthful
// latency.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "davud/dsp/registry.h"
#include "fx_a_ids.h"

namespace davud_dsp {
namespace fx_a_contract_test_detail {

using davud_dsp_test::fx_a::kIds;

// The generator is taken by reference, so successive calls continue one sequence and give
// different noise, yet a fixed seed repeats the whole run.
std::vector<std::vector<float>> noise_block(std::mt19937& rng, std::size_t channels, std::size_t frames, float amplitude) {
  std::uniform_real_distribution<float> dist(-amplitude, amplitude);
  std::vector<std::vector<float>> out(channels, std::vector<float>(frames));
  for (auto& ch : out)
    for (float& s : ch) s = dist(rng);
  return out;
}

void process(Plugin& p, std::vector<std::vector<float>>& audio) {
  // The spans are views of the vectors, so the processor overwrites the caller's audio. The frame
  // count comes from the first channel, so there must be at least one.
  std::vector<std::span<float>> spans(audio.begin(), audio.end());
  p.process(spans, audio.front().size());
}

TEST(FxAContractTest, MadeByIdWithTheRegistryDescription) {
  for (const char* id : kIds) {
    auto p = create(id);
    ASSERT_NE(p, nullptr) << id;
    ASSERT_NE(plugin_info(id), nullptr) << id;
    // Compares addresses, not contents: an instance must refer to the registry's own description
    // object.
    EXPECT_EQ(&p->info(), plugin_info(id)) << id;
    for (const ParamInfo& info : p->info().params) EXPECT_EQ(p->param(info.id), info.default_value) << id << " " << info.id;
    EXPECT_FALSE(p->save_state().has_value());
  }
}

TEST(FxAContractTest, SilenceInSilenceOut) {
  for (const char* id : kIds) {
    if (std::string(id) == "signal_generator") continue;  // makes its tone whatever the input
    auto p = create(id);
    std::vector<std::vector<float>> audio(2, std::vector<float>(4096, 0.0f));
    process(*p, audio);
    // The comparison is exact, so even a tiny residue such as a denormal or added noise fails;
    // negative zero still compares equal.
    for (const auto& ch : audio)
      for (float s : ch) ASSERT_EQ(s, 0.0f) << id;
  }
}

TEST(FxAContractTest, NeverOutputsNonFiniteSamples) {
  std::mt19937 rng(1234);
  for (const char* id : kIds) {
    auto p = create(id);
    const auto& params = p->info().params;
    // Every parameter at its min, max and default, then random settings.
    std::vector<std::vector<float>> settings;
    // Here all parameters move together: all at minimum, then all at maximum, then all at default.
    for (int corner = 0; corner < 3; ++corner) {
      std::vector<float> s;
      for (const ParamInfo& info : params) s.push_back(corner == 0 ? info.min : corner == 1 ? info.max : info.default_value);
      settings.push_back(s);
    }
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int r = 0; r < 12; ++r) {
      std::vector<float> s;
      for (const ParamInfo& info : params) s.push_back(info.from_normalized(unit(rng)));
      settings.push_back(s);
    }
    for (const auto& setting : settings) {
      // Values pair with parameters by position. The instance isn't reset between settings, so
      // filters and envelopes carry their state across abrupt changes: 15 settings of 4 blocks of
      // 700 frames make 42000 frames on one instance.
      for (std::size_t k = 0; k < params.size(); ++k) p->set_param(params[k].id, setting[k]);
      for (int block = 0; block < 4; ++block) {
        auto audio = noise_block(rng, 2, 700, 4.0f);
        process(*p, audio);
        for (const auto& ch : audio)
          for (float s : ch) ASSERT_TRUE(std::isfinite(s)) << id;
      }
    }
  }
}

TEST(FxAContractTest, SettingsSurviveBeingReadBackIntoAFreshInstance) {
  std::mt19937 rng(99);
  for (const char* id : kIds) {
    auto a = create(id);
    auto b = create(id);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (const ParamInfo& info : a->info().params) a->set_param(info.id, info.from_normalized(unit(rng)));
    for (const ParamInfo& info : a->info().params) ASSERT_TRUE(b->set_param(info.id, *a->param(info.id)));
    // Both are reset after their settings are in place, so the two runs begin from the same point.
    a->reset();
    b->reset();
    auto x = noise_block(rng, 2, 2048, 0.8f);
    auto y = x;
    process(*a, x);
    process(*b, y);
    // The skip comes after processing, so only the comparison is left out for this id.
    if (std::string(id) == "dither") continue;  // the random state differs by design
    EXPECT_EQ(x, y) << id;
  }
}

TEST(FxAContractTest, ReportLatencyAndTail) {
  for (const char* id : kIds) {
    auto p = create(id);
    EXPECT_EQ(p->latency(), std::string(id) == "maximizer" ? 71u : 0u) << id;
    EXPECT_EQ(p->tail_samples(), 0u) << id;
  }
  auto shift = create("time_shift");
  // A delay the user asks for counts as tail, not as latency: 300 samples of delay give a tail of
  // 300 and a latency of 0.
  shift->set_param("delay_samples", 300);
  EXPECT_EQ(shift->tail_samples(), 300u);
  EXPECT_EQ(shift->latency(), 0u);
}

TEST(FxAContractTest, ExtraListsAndSamplesPastTheShortestListAreLeftAlone) {
  std::mt19937 rng(5);
  for (const char* id : kIds) {
    auto p = create(id);  // prepared for two channels
    auto audio = noise_block(rng, 3, 256, 0.5f);
    // Resized before the spans are taken, so they have lengths 256, 200 and 256 while 256 frames
    // are requested. Processing must stop at the shortest of the first two: frames 200 to 255 of
    // the first list stay as they were, and the third list is untouched.
    audio[1].resize(200);
    const auto before = audio;
    std::vector<std::span<float>> spans(audio.begin(), audio.end());
    p->process(spans, 256);
    EXPECT_EQ(audio[2], before[2]) << id << ": a third list";
    for (std::size_t i = 200; i < 256; ++i) ASSERT_EQ(audio[0][i], before[0][i]) << id << ": frame " << i;
  }
}

}  // namespace fx_a_contract_test_detail
}  // namespace davud_dsp
