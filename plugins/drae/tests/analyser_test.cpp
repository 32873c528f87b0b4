// The analyser's pitch, lowest note and band measurement.

#include "analyser.h"
#include "tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

using namespace drae_testing;

namespace analyser_test_detail {

struct Run {
  std::vector<float> pitches;
};

// Feeds the signal one sample at a time and reads the pitch once at the end of each hop, so a
// result counts once rather than for every sample. Hops without a pitch are left out, which is why
// the list can be empty. The hum detector is new on each call, but the analyser keeps its state
// for the caller to inspect.
Run analyse(drae::Analyser& a, const std::vector<float>& signal) {
  drae::HumDetector hum;
  hum.prepare(48000, a.size());
  a.set_context(-30.0f, -100.0f, true);
  Run r;
  for (std::size_t t = 0; t < signal.size(); ++t) {
    a.push(signal[t], hum);
    if ((t + 1) % static_cast<std::size_t>(a.hop()) == 0 && a.pitch_hz() > 0.0f) r.pitches.push_back(a.pitch_hz());
  }
  return r;
}

// Takes a copy because nth_element reorders it. An even count gives the upper middle value, so 1,
// 2, 3, 4 gives 3; an empty list gives 0, which fails the pitch comparisons below.
double median(std::vector<float> v) {
  if (v.empty()) return 0.0;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// Six harmonics at 0.3, 0.15, 0.1 and so on; the levels sum to 0.735, below full scale.
std::vector<float> harmonic_tone(std::size_t n, double hz, double rate) {
  std::vector<float> out(n, 0.0f);
  for (int h = 1; h <= 6; ++h) {
    const auto part = sine(n, h * hz, rate, 0.3f / static_cast<float>(h));
    for (std::size_t i = 0; i < n; ++i) out[i] += part[i];
  }
  return out;
}

}  // namespace analyser_test_detail
using namespace analyser_test_detail;

TEST(DraeAnalyser, SoxBassNotesAgreeWithAubiopitch) {
  // Missing tools fail the test instead of skipping it.
  ASSERT_TRUE(have("sox") && have("aubiopitch")) << "sox and aubiopitch are needed";
  for (double hz : {55.0, 82.41, 110.0, 196.0}) {
    SCOPED_TRACE(hz);
    const std::string wav = scratch("note.wav"), raw = scratch("note.f32");
    ASSERT_EQ(run("sox -n -r 48000 -b 32 -e floating-point " + wav + " synth 2 sawtooth " + std::to_string(hz) +
                  " lowpass 1200 vol 0.5"), 0);
    ASSERT_EQ(run("sox " + wav + " -t raw " + raw), 0);
    std::string text;
    ASSERT_EQ(run("aubiopitch -B 4096 -H 1024 -i " + wav, &text), 0);
    std::vector<float> judged;
    std::istringstream lines(text);
    double time, f;
    while (lines >> time >> f)
      if (time > 0.3 && f > 0) judged.push_back(static_cast<float>(f));
    ASSERT_FALSE(judged.empty());
    // A new analyser for each note keeps the previous note's state out of the result.
    drae::Analyser a;
    a.prepare(48000);
    const auto r = analyse(a, read_floats(raw));
    ASSERT_FALSE(r.pitches.empty());
    // Two percent is 1.1 Hz at 55 Hz, well within a semitone, so a neighbouring note or an octave
    // error fails.
    EXPECT_NEAR(median(r.pitches), median(judged), 0.02 * hz);
    EXPECT_NEAR(median(r.pitches), hz, 0.02 * hz);
  }
}

// The half-hertz tolerance excludes the next semitone down, near 38.9 Hz, as well as the octave at
// 82.4 Hz.
TEST(DraeAnalyser, LowE41HzKeepsTheLowestNote) {
  drae::Analyser a;
  a.prepare(48000);
  const auto r = analyse(a, harmonic_tone(48000 * 4, 41.2, 48000));
  EXPECT_NEAR(median(r.pitches), 41.2, 0.5);
  EXPECT_NEAR(a.lowest_note_hz(), 41.2, 0.5);
  EXPECT_TRUE(a.analysed());
}

TEST(DraeAnalyser, LowestNoteMovesHalfwayEveryEightPitches) {
  drae::Analyser a;
  a.prepare(48000);
  // 7 pitched frames leave the start value; the 8th moves it halfway.
  const auto note = harmonic_tone(static_cast<std::size_t>(a.hop()) * 12, 98.0, 48000);
  // Twelve hops can give at most 12 pitches, too few for a second move at the 16th. Half the way
  // from 41.2 to 98 would be 69.6; the checks accept anything strictly between the ends.
  analyse(a, note);
  const float after = a.lowest_note_hz();
  EXPECT_GT(after, 41.2f);
  EXPECT_LT(after, 98.0f);
}

TEST(DraeAnalyser, SilenceMeasuresNoBands) {
  drae::Analyser a;
  a.prepare(48000);
  const auto r = analyse(a, std::vector<float>(48000, 0.0f));
  EXPECT_FALSE(a.analysed());
  EXPECT_TRUE(r.pitches.empty());
  // An upper bound instead of an exact level, so the test does not depend on how the logarithm of
  // zero is floored.
  EXPECT_LT(a.frame_level_db(), -200.0f);
  EXPECT_LT(a.noise_band_levels()[3], -200.0f) << "the floor of silence is taken at the first quiet frame";
}
