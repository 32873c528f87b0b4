// The one-band equaliser against sox's biquad effects, which implement the
// same cookbook shapes: an impulse filtered by sox, measured by DFT, must match
// both our drawn curve and our running filter.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "davud/dsp/plugins/eq.h"
#include "frequency_response.h"

namespace davud_dsp::plugins::eq {
namespace eq_sox_test_detail {

constexpr float kSoxRate = 48000.0f;
constexpr std::size_t kSoxLength = 1 << 14;
// sox clips its float output to full scale: a quiet impulse keeps boosted
// responses below it.
constexpr float kSoxImpulse = 0.125f;

bool have_sox() { return std::system("command -v sox >/dev/null 2>&1") == 0; }

// The impulse response of a sox effect chain, as 32-bit floats.
std::vector<float> sox_impulse_response(const std::string& effect) {
  const std::string dir = DAVUD_TEST_TMP;
  const std::string in = dir + "/impulse.f32", out = dir + "/response.f32";
  {
    std::vector<float> impulse(kSoxLength, 0.0f);
    impulse[0] = kSoxImpulse;
    std::ofstream file(in, std::ios::binary);
    file.write(reinterpret_cast<const char*>(impulse.data()), static_cast<std::streamsize>(impulse.size() * sizeof(float)));
  }
  const std::string command = "sox -D -t f32 -r 48000 -c 1 '" + in + "' -t f32 '" + out + "' " + effect + " 2>&1";
  if (std::system(command.c_str()) != 0) return {};
  std::ifstream file(out, std::ios::binary);
  std::vector<float> samples(kSoxLength, 0.0f);
  file.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
  samples.resize(static_cast<std::size_t>(file.gcount()) / sizeof(float));
  for (float& x : samples) x /= kSoxImpulse;
  return samples;
}

struct SoxCase {
  const char* name;
  float type;
  float freq;
  float q;
  float gain;
  std::string effect;
};

TEST(EqSoxTest, OneBandMatchesSoxForEveryType) {
  ASSERT_TRUE(have_sox()) << "sox is not installed (scripts/setup installs it)";
  const SoxCase cases[] = {
      {"peak", 0, 1000, 1.4f, 6, "equalizer 1000 1.4q 6"},
      {"peak cut", 0, 300, 0.7f, -9, "equalizer 300 0.7q -9"},
      {"low shelf", 1, 120, 0.707f, 4, "bass 4 120 0.707q"},
      {"high shelf", 2, 8000, 0.707f, -5, "treble -5 8000 0.707q"},
      {"high pass", 3, 200, 0.707f, 0, "highpass -2 200 0.707q"},
      {"low pass", 4, 5000, 2.0f, 0, "lowpass -2 5000 2q"},
      {"notch", 5, 1000, 8.0f, 0, "bandreject 1000 8q"},
      {"band pass", 6, 1500, 0.9f, 0, "bandpass 1500 0.9q"},
  };
  const float probes[] = {50, 120, 300, 700, 1000, 1500, 3000, 5000, 8000, 15000};
  for (const SoxCase& c : cases) {
    const auto sox = sox_impulse_response(c.effect);
    ASSERT_EQ(sox.size(), kSoxLength) << c.name << ": sox failed on " << c.effect;

    const Setting settings[] = {{"type", c.type}, {"freq", c.freq}, {"q", c.q}, {"gain", c.gain}};
    const auto drawn = eq1_response(settings, probes, kSoxRate);

    Eq1 eq;
    eq.prepare(kSoxRate, 512, 1);
    for (const auto& [id, value] : settings) eq.set_param(id, value);
    eq.reset();
    std::vector<float> ours(kSoxLength, 0.0f);
    ours[0] = 1.0f;
    const std::span<float> channels[] = {ours};
    eq.process(channels, ours.size());

    for (std::size_t i = 0; i < std::size(probes); ++i) {
      const double by_sox = davud_dsp_test::response_db(sox, probes[i], kSoxRate);
      if (by_sox < -60.0) continue;  // deep in a stop band both are just small
      EXPECT_NEAR(drawn[i], by_sox, 0.02) << c.name << " at " << probes[i] << " Hz";
      EXPECT_NEAR(davud_dsp_test::response_db(ours, probes[i], kSoxRate), by_sox, 0.02) << c.name << " at " << probes[i] << " Hz";
    }
  }
}

}  // namespace eq_sox_test_detail
}  // namespace davud_dsp::plugins::eq
