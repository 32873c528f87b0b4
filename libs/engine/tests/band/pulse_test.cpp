// The beat finder against aubio's beat tracker on rendered pulses.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "davud/engine/cmd/assist_session/pulse.h"

namespace band_test {
namespace pulse_test_detail {

using davud_engine::cmd::assist_session::pulse_of;

// Compares the tempo from pulse_of with the one aubio hears in the same sox-made pulse, then
// checks input that is too short, silent or just long enough. Each tool runs through a shell pipe
// whose text is collected here, and a non-zero exit fails the test with that text. Rendering has
// to come before aubio runs, since both find the WAV by a name built from the tempo.
std::string output_of(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << command << ": " << out;
  return out;
}

// A kick-like pulse at `bpm` for `seconds`, as mono floats at 44.1 kHz and as
// a WAV file for aubio.
std::vector<float> render(const std::filesystem::path& dir, double bpm, int beats, const std::string& name) {
  // The tone takes 0.15 s of each beat and silence the rest: 0.35 s at 120 BPM, 0.475 s at 96. The
  // tempo must stay below 400 BPM for any gap to remain.
  const double gap = 60.0 / bpm - 0.15;
  const std::string synth = " synth 0.15 sine 55 fade 0 0.15 0.12 gain -3 pad 0 " + std::to_string(gap) +
                            " repeat " + std::to_string(beats - 1);
  const auto raw = dir / (name + ".f32");
  output_of("sox -n -r 44100 -c 1 -e floating-point -b 32 -t raw '" + raw.string() + "'" + synth + " 2>&1");
  // Same synth text as the raw file, so aubio and pulse_of judge the same pulse.
  output_of("sox -n -r 44100 -c 1 '" + (dir / (name + ".wav")).string() + "'" + synth + " 2>&1");
  std::ifstream in(raw, std::ios::binary);
  std::vector<float> samples;
  float v = 0;
  while (in.read(reinterpret_cast<char*>(&v), sizeof v)) samples.push_back(v);
  return samples;
}

TEST(Pulse, TempoAgreesWithAubiosBeats) {
  const auto dir = std::filesystem::path(DAVUD_TEST_TMP) / "pulse";
  std::filesystem::create_directories(dir);
  for (double bpm : {96.0, 120.0}) {
    auto samples = render(dir, bpm, 40, "pulse" + std::to_string(static_cast<int>(bpm)));
    auto pulse = pulse_of(samples, 44100.0);
    ASSERT_TRUE(pulse) << bpm;
    std::istringstream beats(output_of("aubio beat '" + (dir / ("pulse" + std::to_string(static_cast<int>(bpm)) + ".wav")).string() + "'"));
    std::vector<double> times;
    double t = 0;
    while (beats >> t) times.push_back(t);
    // More than eight beats also guarantees that `gaps` is not empty when its middle element is
    // read.
    ASSERT_GT(times.size(), 8U) << "aubio beat found too few beats";
    std::vector<double> gaps;
    for (std::size_t i = 1; i < times.size(); ++i) gaps.push_back(times[i] - times[i - 1]);
    // The median keeps one missed or extra beat from shifting the tempo, as a mean would.
    std::nth_element(gaps.begin(), gaps.begin() + static_cast<std::ptrdiff_t>(gaps.size() / 2), gaps.end());
    const double aubio_bpm = 60.0 / gaps[gaps.size() / 2];
    EXPECT_NEAR(pulse->bpm, aubio_bpm, aubio_bpm * 0.02) << "aubio heard " << aubio_bpm;
    EXPECT_NEAR(pulse->bpm, bpm, bpm * 0.02);
    // The phase is in seconds and lies within one beat, under about 0.5 s at 120 BPM.
    EXPECT_LT(pulse->phase, 60.0 / pulse->bpm);
    // One strength value per 1/200 s, with a partial frame at the end dropped: 882000 samples at
    // 220.5 each give 4000.
    EXPECT_EQ(pulse->strength.size(), static_cast<std::size_t>(samples.size() / (44100.0 / 200.0)));
  }
}

TEST(Pulse, TooShortOrSilentHasNoPulse) {
  EXPECT_FALSE(pulse_of(std::vector<float>(44100 * 7, 0.1F), 44100.0));
  EXPECT_FALSE(pulse_of(std::vector<float>(44100 * 10, 0.0F), 44100.0));
  std::vector<float> eight(8 * 200 * 5, 0.0F);  // exactly 1600 frames at 1 kHz
  // A click every 500 samples at 1 kHz is 120 BPM, and 8 s of it is enough to find a pulse.
  for (std::size_t i = 0; i < eight.size(); i += 500) eight[i] = 1.0F;
  EXPECT_TRUE(pulse_of(eight, 1000.0));
}

}  // namespace pulse_test_detail
}  // namespace band_test
