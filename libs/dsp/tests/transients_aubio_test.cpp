// Attack positions on sox-made material against the onsets aubioonset finds
// in the same file, and against the times the material was made with.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "davud/dsp/offline/transients.h"
#include "tool_audio.h"

namespace transients_aubio_test {

using davud_dsp::offline::detect_transients;

// Both tools must place every attack within 10 ms of the other (aubio's
// default onset detector reports a few milliseconds early), and ours within
// 2 ms of where sox started the sound.
constexpr double kToolTolerance = 0.010;
constexpr double kTruthTolerance = 0.002;

struct Sound {
  double pad;     // silence before it, seconds
  double length;  // seconds
  std::string synth;  // sox synth type, frequency and shaping effects
};

struct Material {
  const char* name;
  int rate;
  std::vector<Sound> sounds;
};

const Material kMaterials[] = {
    {"plucks_48k",
     48'000,
     {{0.3, 0.4, "pluck 220 fade 0 0.4 0.1 gain -3"},
      {0.3, 0.4, "pluck 330 fade 0 0.4 0.1 gain -3"},
      {0.3, 0.4, "pluck 440 fade 0 0.4 0.1 gain -3"},
      {0.3, 0.4, "pluck 165 fade 0 0.4 0.1 gain -3"}}},
    {"decays_and_bursts_48k",
     48'000,
     {{0.25, 0.5, "sine 440 fade l 0 0.5 0.5"},
      {0.35, 0.3, "whitenoise fade 0 0.3 0.29 gain -10"},
      {0.2, 0.6, "pluck 98 fade 0 0.6 0.1 gain -3"},
      {0.3, 0.4, "square 300 fade 0.001 0.4 0.35 gain -12"},
      {0.25, 0.3, "pluck 660 fade 0 0.3 0.1 gain -3"},
      {0.3, 0.5, "sine 150 fade l 0 0.5 0.5 gain -3"}}},
    {"plucks_44k1",
     44'100,
     {{0.2, 0.5, "pluck 196 fade 0 0.5 0.1 gain -3"},
      {0.45, 0.3, "pluck 523 fade 0 0.3 0.1 gain -3"},
      {0.25, 0.6, "pluck 82 fade 0 0.6 0.1 gain -3"}}},
};

class AubioOnsetTable : public testing::TestWithParam<Material> {};

TEST_P(AubioOnsetTable, AttacksAgreeWithAubioonset) {
  ASSERT_TRUE(tool_audio::have("sox")) << "sox is not installed (scripts/setup installs it)";
  ASSERT_TRUE(tool_audio::have("aubioonset")) << "aubioonset is not installed (scripts/setup installs aubio-tools)";
  const Material& m = GetParam();
  std::string effects;
  std::vector<double> truth;
  double t = 0.0;
  for (const Sound& s : m.sounds) {
    if (!effects.empty()) effects += " : ";
    effects += "synth " + std::to_string(s.length) + " " + s.synth + " pad " + std::to_string(s.pad) + " 0";
    t += s.pad;
    truth.push_back(t);
    t += s.length;
  }
  effects += " pad 0 0.2";
  const std::string wav = tool_audio::scratch(std::string(m.name) + ".wav");
  ASSERT_TRUE(tool_audio::sox_make(wav, m.rate, effects)) << effects;
  const std::vector<float> samples = tool_audio::sox_read(wav);
  ASSERT_FALSE(samples.empty());

  std::string printed;
  ASSERT_TRUE(tool_audio::run("aubioonset -i '" + wav + "' 2>/dev/null", printed));
  std::vector<double> aubio;
  for (const auto& row : tool_audio::rows(printed, 1)) aubio.push_back(row[0]);

  const std::span<const float> chans[] = {samples};
  std::vector<double> ours;
  for (const std::uint64_t p : detect_transients(chans, static_cast<float>(m.rate), 0.5F)) {
    ours.push_back(static_cast<double>(p) / m.rate);
  }

  ASSERT_EQ(ours.size(), aubio.size()) << "ours and aubioonset found different numbers of attacks";
  ASSERT_EQ(ours.size(), truth.size());
  for (std::size_t i = 0; i < ours.size(); ++i) {
    EXPECT_NEAR(ours[i], aubio[i], kToolTolerance) << "attack " << i;
    EXPECT_NEAR(ours[i], truth[i], kTruthTolerance) << "attack " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, AubioOnsetTable, testing::ValuesIn(kMaterials),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace transients_aubio_test
