// The loudness meter on EBU Tech 3341 / 3342-style test signals made by sox,
// judged by libebur128 (loudness, range) and by the signals' known true peaks.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "davud/dsp/meter/loudness.h"
#include "loudness_oracle.h"
#include "loudness_sox.h"

namespace davud_dsp_test::loudness_sox_test {
namespace loudness_sox_test_detail {

using davud_dsp::meter::LoudnessMeter;
using namespace davud_dsp_test::loudness_oracle;
using namespace davud_dsp_test::loudness_sox;

struct Programme {
  const char* name;
  std::vector<Segment> segments;
};

// Tech 3341 cases 1 to 3 and 5, shortened: each result is -23 or -33 LUFS.
const Programme kLoudnessProgrammes[] = {
    {"tone at -23 dBFS", {{5.0, "sine 1000", -23.0}}},
    {"tone at -33 dBFS", {{5.0, "sine 1000", -33.0}}},
    {"-36/-23/-36", {{3.0, "sine 1000", -36.0}, {6.0, "sine 1000", -23.0}, {3.0, "sine 1000", -36.0}}},
    {"-26/-20/-26", {{4.0, "sine 1000", -26.0}, {4.1, "sine 1000", -20.0}, {4.0, "sine 1000", -26.0}}},
};

struct Layout {
  std::uint32_t rate;
  std::size_t channels;
};

std::string describe(const Layout& l) { return std::to_string(l.rate) + " Hz x " + std::to_string(l.channels); }

class LoudnessAgainstLibebur128 : public ::testing::TestWithParam<Layout> {};

// Momentary and short-term at every half second (short-term once 3 s exist,
// where both measure the same window) and integrated at the end, within 0.01 LU.
TEST_P(LoudnessAgainstLibebur128, MomentaryShortTermAndIntegrated) {
  const Layout layout = GetParam();
  for (const Programme& programme : kLoudnessProgrammes) {
    const Planar audio = sox_audio(layout.rate, layout.channels, programme.segments);
    ASSERT_FALSE(audio.empty() || audio[0].empty());
    const std::string what = std::string(programme.name) + " at " + describe(layout);
    LoudnessMeter meter(static_cast<float>(layout.rate), layout.channels);
    Oracle oracle(layout.rate, layout.channels);
    const std::size_t frames = audio[0].size();
    const std::size_t half_second = 5 * meter.step;
    for (std::size_t done = 0; done + half_second <= frames; done += half_second) {
      feed(meter, audio, done, half_second);
      oracle.add(audio, done, half_second);
      EXPECT_NEAR(meter.momentary_lufs(), oracle.momentary(), 0.01) << what << " at " << done + half_second;
      if (meter.blocks >= LoudnessMeter::kRingSteps) {
        EXPECT_NEAR(meter.short_term_lufs(), oracle.short_term(), 0.01) << what << " at " << done + half_second;
      }
    }
    const std::size_t rest = frames % half_second;
    feed(meter, audio, frames - rest, rest);
    oracle.add(audio, frames - rest, rest);
    const Readings want = oracle.read();
    EXPECT_NEAR(meter.integrated_lufs(), want.integrated, 0.01) << what;
    // The tone's level in every channel reads as LUFS in stereo; other layouts
    // add their summed channel weights. The shortened sequences let the
    // blocks across each change weigh a little more than in the full signals.
    double weights = 0.0;
    for (const float w : meter.weights) weights += w;
    const double level = programme.segments.size() == 1 ? programme.segments[0].gain_db : -23.0;
    EXPECT_NEAR(meter.integrated_lufs(), level + 10.0 * std::log10(weights / 2.0), 0.25) << what;
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, LoudnessAgainstLibebur128,
                         ::testing::Values(Layout{44100, 1}, Layout{44100, 2}, Layout{44100, 6}, Layout{48000, 1},
                                           Layout{48000, 2}, Layout{48000, 6}, Layout{96000, 1}, Layout{96000, 2},
                                           Layout{96000, 6}));

class RangeAgainstLibebur128 : public ::testing::TestWithParam<Layout> {};

// Tech 3342 cases 1 to 4 (the first three shortened): ranges of 10, 5, 20 and
// 15 LU. The short-term values come every 100 ms (every second in
// libebur128), so both agree only where the percentiles fall on the level
// plateaus, not on the 3 s transitions: case 4 needs its full 20 s segments
// and, being long, runs at 48 kHz only.
TEST_P(RangeAgainstLibebur128, LoudnessRange) {
  const Layout layout = GetParam();
  const Programme programmes[] = {
      {"-20/-30", {{8.0, "sine 1000", -20.0}, {8.0, "sine 1000", -30.0}}},
      {"-20/-15", {{8.0, "sine 1000", -20.0}, {8.0, "sine 1000", -15.0}}},
      {"-40/-20", {{8.0, "sine 1000", -40.0}, {8.0, "sine 1000", -20.0}}},
      {"-50/-35/-20/-35/-50",
       {{20.0, "sine 1000", -50.0},
        {20.0, "sine 1000", -35.0},
        {20.0, "sine 1000", -20.0},
        {20.0, "sine 1000", -35.0},
        {20.0, "sine 1000", -50.0}}},
  };
  const double ranges[] = {10.0, 5.0, 20.0, 15.0};
  for (std::size_t i = 0; i < std::size(programmes); ++i) {
    if (programmes[i].segments.size() > 2 && layout.rate != 48000) continue;
    const Planar audio = sox_audio(layout.rate, layout.channels, programmes[i].segments);
    ASSERT_FALSE(audio.empty() || audio[0].empty());
    const std::string what = std::string(programmes[i].name) + " at " + describe(layout);
    LoudnessMeter meter(static_cast<float>(layout.rate), layout.channels);
    Oracle oracle(layout.rate, layout.channels);
    feed(meter, audio, 0, audio[0].size());
    oracle.add(audio, 0, audio[0].size());
    EXPECT_NEAR(meter.loudness_range(), oracle.read().range, 0.1) << what;
    EXPECT_NEAR(meter.loudness_range(), ranges[i], 0.1) << what;
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, RangeAgainstLibebur128,
                         ::testing::Values(Layout{44100, 2}, Layout{48000, 2}, Layout{96000, 1}));

// Tech 3341 cases 15 to 18: sines at -6 dBFS whose samples miss the crest;
// the true peak must read -6.0 dBTP within +0.2 / -0.4 dB. They fade in and
// out: an abrupt start would ring the interpolator above the crest. Tech
// 3341 defines them at 48 kHz; sox's synth does not make clean tones this
// close to a quarter of the rate at 96 kHz, so 96 kHz is left out.
class TruePeakOfSoxTones : public ::testing::TestWithParam<Layout> {};

TEST_P(TruePeakOfSoxTones, WithinTheTech3341Tolerance) {
  const Layout layout = GetParam();
  struct Case {
    double divisor;        // frequency = rate / divisor
    double phase_percent;  // of a period
  } cases[] = {{4.0, 0.0}, {4.0, 12.5}, {6.0, 100.0 / 6.0}, {8.0, 67.5 / 3.6}};
  for (const Case& c : cases) {
    const std::string wave =
        "sine " + std::to_string(double(layout.rate) / c.divisor) + " 0 " + std::to_string(c.phase_percent) +
        " fade h 0.1 1 0.1";
    const Planar audio = sox_audio(layout.rate, layout.channels, {{1.0, wave, -6.0}});
    ASSERT_FALSE(audio.empty() || audio[0].empty());
    const std::string what = "rate/" + std::to_string(c.divisor) + " at " + describe(layout);
    LoudnessMeter meter(static_cast<float>(layout.rate), layout.channels);
    feed(meter, audio, 0, audio[0].size());
    const double dbtp = davud_dsp::meter::true_peak_dbtp(meter.true_peak);
    EXPECT_LE(dbtp, -6.0 + 0.2) << what;
    EXPECT_GE(dbtp, -6.0 - 0.4) << what;
    EXPECT_GE(dbtp, sample_peak_db(audio) - 1e-4) << what;
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, TruePeakOfSoxTones,
                         ::testing::Values(Layout{44100, 2}, Layout{48000, 1}, Layout{48000, 2}, Layout{48000, 6}));

}  // namespace loudness_sox_test_detail
}  // namespace davud_dsp_test::loudness_sox_test
