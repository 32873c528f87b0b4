// The sampler against sox: a sample played a fifth above its root is the
// same signal as sox's `speed` effect resampling it by 2^(7/12). Both must
// agree sample by sample, away from the ends, within the difference of the
// two interpolators on a smooth signal.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "davud/dsp/plugins/sampler.h"
#include "instrument_fixture.h"

namespace davud_dsp::plugins::sampler {
namespace sampler_sox_test_detail {

using namespace davud_dsp_test::instruments;

// The shell's exit status is the answer: 0 when it finds sox on the path.
bool sox_available() { return std::system("command -v sox >/dev/null 2>&1") == 0; }

// Returns sox's output, or an empty vector when the command fails, which the caller's length check
// then catches.
std::vector<float> sox_speed(const std::vector<float>& input, double ratio) {
  const std::string dir = DAVUD_TEST_TMP;
  const std::string in = dir + "/sampler_in.f32";
  const std::string out = dir + "/sampler_out.f32";
  {
    // The inner scope closes the stream, so all samples are on disk before sox opens the file.
    std::ofstream file(in, std::ios::binary);
    file.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size() * sizeof(float)));
  }
  // Raw floats carry no header, so format, rate and channel count must be spelled out. -D turns
  // dither off, which would otherwise add noise.
  std::string command = "sox -D -t f32 -r 48000 -c 1 '";
  // to_string keeps six decimals, so sox gets 1.498307. Over some 32,000 outputs that shifts the
  // position by less than 0.003 input samples.
  command.append(in).append("' -t f32 '").append(out).append("' speed ").append(std::to_string(ratio)).append(" 2>&1");
  if (std::system(command.c_str()) != 0) return {};
  std::ifstream file(out, std::ios::binary);
  std::vector<float> samples(input.size(), 0.0f);
  file.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
  // Faster playback gives fewer samples than the input, about 32,036 of 48,000, so the buffer is
  // cut to the bytes really read.
  samples.resize(static_cast<std::size_t>(file.gcount()) / sizeof(float));
  return samples;
}

TEST(SamplerSoxTest, AFifthUpMatchesSoxSpeed) {
  ASSERT_TRUE(sox_available()) << "sox is not installed (scripts/setup installs it)";
  constexpr std::size_t kFrames = 48000;
  std::vector<float> input(kFrames);
  for (std::size_t i = 0; i < kFrames; ++i) {
    const double t = static_cast<double>(i) / 48000.0;
    input[i] = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 220.0 * t) + 0.2 * std::sin(2 * std::numbers::pi * 1234.5 * t));
  }
  const double ratio = std::exp2(7.0 / 12.0);
  const auto expected = sox_speed(input, ratio);
  ASSERT_GT(expected.size(), 20000u);

  Sampler s;
  s.prepare(48000.0f, 512, 1);
  s.set_param("velocity", 0);
  s.set_param("attack", 0.1f);
  s.set_sample(std::make_shared<VectorSource>(48000.0f, std::vector<std::vector<float>>{input}));
  // Note 67 is seven semitones above the root at 60.
  s.note_on(0, 67, 127);
  const auto played = render_mono(s, expected.size());

  double error = 0.0;
  double signal = 0.0;
  // Skips the attack and the edge effects of both interpolators.
  for (std::size_t i = 2000; i + 2000 < expected.size(); ++i) {
    error += (played[i] - expected[i]) * (played[i] - expected[i]);
    signal += expected[i] * expected[i];
  }
  // The floor keeps the division finite if the signals are identical. 60 dB means an error
  // amplitude of one thousandth.
  const double snr_db = 10.0 * std::log10(signal / std::max(error, 1e-30));
  EXPECT_GT(snr_db, 60.0);
  RecordProperty("snr_db", std::to_string(snr_db));
}

}  // namespace sampler_sox_test_detail
}  // namespace davud_dsp::plugins::sampler
