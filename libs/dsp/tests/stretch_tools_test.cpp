// Time stretch and pitch shift judged by independent tools, with Rubber Band
// run on the same input for comparison: aubiopitch measures the pitch of the
// results, aubioonset finds the attacks of a stretched click train, sox makes
// the input tone and converts between raw floats and WAV.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "davud/dsp/offline/stretch.h"
#include "signals.h"

namespace stretch_tools_test {

using davud_dsp::offline::pitch_shift;
using davud_dsp::offline::time_stretch;
using test_signals::cents;
using Channels = std::vector<std::vector<float>>;

constexpr int kRate = 44'100;

bool have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

std::string scratch(const std::string& name) { return std::string(DAVUD_TEST_TMP) + "/" + name; }

// Returns what the command wrote to its standard output. The exit status is dropped and a pipe
// that fails to open gives an empty string, so a failed tool shows up later as a result without
// rows.
std::string output_of(const std::string& command) {
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    pclose(pipe);
  }
  return text;
}

// Has sox write headerless mono floats, then takes the sample count from the file size, which
// tellg gives because the file is opened at its end. An empty vector means that sox failed.
std::vector<float> read_wav(const std::string& wav) {
  const std::string raw = wav + ".f32";
  if (std::system(("sox '" + wav + "' -t f32 -c 1 '" + raw + "' 2>/dev/null").c_str()) != 0) return {};
  std::ifstream file(raw, std::ios::binary | std::ios::ate);
  std::vector<float> samples(static_cast<std::size_t>(file.tellg()) / sizeof(float));
  file.seekg(0);
  file.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
  return samples;
}

bool write_wav(const std::string& wav, const std::vector<float>& samples) {
  const std::string raw = wav + ".f32";
  {
    // The inner scope closes the file, and so flushes it, before sox reads it.
    std::ofstream file(raw, std::ios::binary);
    file.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
  }
  // Raw data has no header, so sox must be told the rate, sample type and channel count.
  return std::system(("sox -t f32 -r " + std::to_string(kRate) + " -c 1 '" + raw + "' -b 32 -e float '" + wav + "'")
                         .c_str()) == 0;
}

// Splits tool output into rows of numbers. A row ends at the first field that is not a number, and
// rows without numbers are dropped, so callers may read row[0] unchecked but must test the size
// before row[1].
std::vector<std::vector<double>> columns_of(const std::string& text) {
  std::vector<std::vector<double>> rows;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::vector<double> row;
    double v = 0.0;
    while (fields >> v) row.push_back(v);
    if (!row.empty()) rows.push_back(row);
  }
  return rows;
}

// Median pitch (Hz) aubiopitch finds between 20 % and 80 % of the file. YIN,
// because the spectral variant reads a pure tone several cents off.
double median_pitch(const std::string& wav, double seconds) {
  std::vector<double> found;
  for (const auto& row : columns_of(output_of("aubiopitch -i '" + wav + "' -p yin -u Hz 2>/dev/null"))) {
    // Each row is a time and a pitch. For a 4.5 s file this keeps 0.9 s to 3.6 s, and frames
    // reported with a pitch of 0 are left out.
    if (row.size() == 2 && row[0] > 0.2 * seconds && row[0] < 0.8 * seconds && row[1] > 0.0) found.push_back(row[1]);
  }
  if (found.empty()) return 0.0;
  // Only the middle element has to be in place, so a partial sort is enough. With an even count it
  // is the upper of the two middle values: 439, 440, 441 and 442 give 441.
  std::nth_element(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(found.size() / 2), found.end());
  return found[found.size() / 2];
}

// Onset times in seconds; aubioonset always reports the file's start, which is left out.
std::vector<double> onsets(const std::string& wav) {
  std::vector<double> times;
  for (const auto& row : columns_of(output_of("aubioonset -i '" + wav + "' 2>/dev/null"))) {
    // The earliest click lies at 0.25 s, or 0.2 s at the smallest ratio of 0.8, so a cut at 0.1 s
    // loses none.
    if (row[0] > 0.1) times.push_back(row[0]);
  }
  return times;
}

// A missing tool fails the test instead of skipping it, and the fatal assertion in SetUp keeps the
// test body from running.
class StretchToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"sox", "rubberband", "aubiopitch", "aubioonset"}) {
      ASSERT_TRUE(have(tool)) << tool << " is not installed (scripts/setup installs it)";
    }
  }
};

// A non-zero semitones selects pitch_shift and leaves ratio unread; otherwise time_stretch gets
// ratio. The rubberband arguments must ask for the same change, or the printed comparison means
// nothing.
struct ToolCase {
  const char* name;
  double ratio;      // time ratio (1 for a pitch shift)
  float semitones;   // 0 for a stretch
  std::string rubberband;  // the same operation for rubberband
};

class StretchPitchToolsTest : public StretchToolsTest, public ::testing::WithParamInterface<ToolCase> {};

// Both programs get the same sine and both results are measured with aubiopitch, but only ours is
// held to a pitch limit. rubberband just has to run; its figures are printed and recorded.
TEST_P(StretchPitchToolsTest, PitchAndLengthBesideRubberBand) {
  const ToolCase& c = GetParam();
  const double hz = 440.0, seconds = 3.0;
  const std::string in = scratch(std::string(c.name) + "_in.wav");
  ASSERT_EQ(std::system(("sox -n -r " + std::to_string(kRate) + " -c 1 -b 32 -e float '" + in +
                         "' synth 3 sine 440 vol 0.5").c_str()),
            0);
  const std::vector<float> source = read_wav(in);
  ASSERT_EQ(source.size(), static_cast<std::size_t>(seconds * kRate));

  const Channels result = c.semitones != 0.0F ? pitch_shift(Channels{source}, c.semitones, kRate)
                                              : time_stretch(Channels{source}, c.ratio, kRate);
  // Stretching the 132,300 source samples by 0.75 wants 99,225; a pitch shift keeps 132,300.
  const std::size_t want_len = c.semitones != 0.0F ? source.size() : static_cast<std::size_t>(std::llround(source.size() * c.ratio));
  ASSERT_EQ(result[0].size(), want_len);
  const std::string ours = scratch(std::string(c.name) + "_ours.wav");
  ASSERT_TRUE(write_wav(ours, result[0]));

  const std::string theirs = scratch(std::string(c.name) + "_rubberband.wav");
  ASSERT_EQ(std::system(("rubberband -q " + c.rubberband + " '" + in + "' '" + theirs + "' >/dev/null 2>&1").c_str()), 0);
  const std::size_t their_len = read_wav(theirs).size();

  const double want_hz = hz * std::exp2(c.semitones / 12.0);
  const double out_seconds = static_cast<double>(want_len) / kRate;
  const double our_hz = median_pitch(ours, out_seconds);
  // The length from rubberband may differ from want_len, so its time window is taken from its own
  // file.
  const double their_hz = median_pitch(theirs, static_cast<double>(their_len) / kRate);
  std::printf("[ %s ] length: ours %zu, rubberband %zu (wanted %zu); pitch: ours %.2f Hz (%+.2f cents), "
              "rubberband %.2f Hz (%+.2f cents), wanted %.2f Hz\n",
              c.name, result[0].size(), their_len, want_len, our_hz, cents(our_hz, want_hz), their_hz,
              cents(their_hz, want_hz), want_hz);
  RecordProperty("rubberband_cents", std::to_string(cents(their_hz, want_hz)));
  RecordProperty("our_cents", std::to_string(cents(our_hz, want_hz)));
  EXPECT_NEAR(cents(our_hz, want_hz), 0.0, 5.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, StretchPitchToolsTest,
                         ::testing::Values(ToolCase{"stretch_1_5", 1.5, 0.0F, "-t 1.5"},
                                           ToolCase{"stretch_0_75", 0.75, 0.0F, "-t 0.75"},
                                           ToolCase{"stretch_2_5", 2.5, 0.0F, "-t 2.5"},
                                           ToolCase{"pitch_up_5", 1.0, 5.0F, "-p 5"},
                                           ToolCase{"pitch_down_7", 1.0, -7.0F, "-p -7"}),
                         [](const auto& info) { return std::string(info.param.name); });

class ClickTrainToolsTest : public StretchToolsTest, public ::testing::WithParamInterface<double> {};

TEST_P(ClickTrainToolsTest, OnsetsLandAtTheScaledTimes) {
  // Short decaying noise bursts every 0.3 s from 0.25 s on, over a quiet tone bed.
  const double ratio = GetParam();
  // Ten clicks fit, from 0.25 s to 2.95 s. The last burst ends near sample 132,095 of about
  // 141,120, so at + j stays in range; later clicks or longer bursts need a longer train.
  std::vector<float> train(static_cast<std::size_t>(3.2 * kRate), 0.0F);
  std::vector<double> clicks;
  unsigned seed = 17;
  for (double t = 0.25; t < 3.0; t += 0.3) {
    clicks.push_back(t);
    const auto at = static_cast<std::size_t>(std::llround(t * kRate));
    for (std::size_t j = 0; j < 2'000; ++j) {
      seed = seed * 1664525U + 1013904223U;
      // The shift keeps 23 bits, which a float holds exactly, and the scaling maps them to the
      // range from -1 to just under 1. With the fixed seed the noise is the same on each run.
      const float noise = static_cast<float>(seed >> 9) / 4194304.0F - 1.0F;
      // The burst falls by a factor of e every 300 samples, about 6.8 ms, so it is down to about
      // 0.001 when it is cut off after 2,000.
      train[at + j] += 0.8F * std::exp(-static_cast<float>(j) / 300.0F) * noise;
    }
  }
  for (std::size_t i = 0; i < train.size(); ++i) train[i] += 0.01F * std::sin(2.0F * 3.14159265F * 220.0F * i / kRate);

  const std::string in = scratch("clicks_in.wav");
  ASSERT_TRUE(write_wav(in, train));
  const auto stretched = time_stretch(Channels{train}, ratio, kRate);
  const std::string ours = scratch("clicks_ours.wav");
  ASSERT_TRUE(write_wav(ours, stretched[0]));
  const std::string theirs = scratch("clicks_rubberband.wav");
  ASSERT_EQ(std::system(("rubberband -q -t " + std::to_string(ratio) + " '" + in + "' '" + theirs + "' >/dev/null 2>&1")
                            .c_str()),
            0);

  // Finds the onset nearest to each click's scaled time and returns the largest distance. At ratio
  // 1.5 the click at 0.55 s is looked for at 0.825 s. With no onsets at all the result is 1e9,
  // which fails the limit.
  const auto worst_miss = [&](const std::vector<double>& found) {
    double worst = 0.0;
    for (const double t : clicks) {
      double nearest = 1e9;
      for (const double f : found) nearest = std::min(nearest, std::abs(f - t * ratio));
      worst = std::max(worst, nearest);
    }
    return worst;
  };
  const auto ours_found = onsets(ours);
  const auto theirs_found = onsets(theirs);
  std::printf("[ clicks x%.2f ] onsets: ours %zu, worst miss %.1f ms; rubberband %zu, worst miss %.1f ms; clicks %zu\n",
              ratio, ours_found.size(), 1000.0 * worst_miss(ours_found), theirs_found.size(),
              1000.0 * worst_miss(theirs_found), clicks.size());
  EXPECT_LE(worst_miss(ours_found), 0.010);
  // worst_miss ignores extra onsets and lets two clicks share one, so the count has to match as
  // well.
  EXPECT_EQ(ours_found.size(), clicks.size());
}

INSTANTIATE_TEST_SUITE_P(Ratios, ClickTrainToolsTest, ::testing::Values(0.8, 1.5, 2.0));

}  // namespace stretch_tools_test
