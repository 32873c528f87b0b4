// The loudness meter on the EBU's own test cases at their full lengths and
// with the EBU's tolerances, at 44.1, 48 and 96 kHz: Tech 3341 cases 1 to 5
// (loudness) and 15 to 18 (true peak), Tech 3342 cases 1 to 4 (loudness
// range). The signals are stereo 1 kHz sines made by sox; the true-peak
// sines at 96 kHz are made here (see below).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "davud/dsp/meter/loudness.h"
#include "loudness_oracle.h"
#include "loudness_sox.h"

namespace davud_dsp_test::loudness_ebu_test {
namespace loudness_ebu_test_detail {

using davud_dsp::meter::LoudnessMeter;
using namespace davud_dsp_test::loudness_oracle;
using namespace davud_dsp_test::loudness_sox;

// Stereo 1 kHz sine segments, each `seconds` long at `dbfs` per channel.
Planar tone_sequence(std::uint32_t rate, const std::vector<std::pair<double, double>>& seconds_and_dbfs) {
  std::vector<Segment> segments;
  for (const auto& [seconds, dbfs] : seconds_and_dbfs) segments.push_back({seconds, "sine 1000", dbfs});
  return sox_audio(rate, 2, segments);
}

LoudnessMeter measured(std::uint32_t rate, const Planar& audio) {
  LoudnessMeter meter(static_cast<float>(rate), 2);
  feed(meter, audio, 0, audio[0].size());
  return meter;
}

class EbuCases : public ::testing::TestWithParam<std::uint32_t> {};

// Tech 3341 cases 1 to 5: momentary, short-term and integrated loudness
// within +-0.1 LU of the expected value (cases 1 and 2 read all three, the
// others the integrated loudness).
TEST_P(EbuCases, Tech3341LoudnessCases) {
  const std::uint32_t rate = GetParam();
  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> tones;
    double expected;
    bool momentary_and_short_term;
  };
  const Case cases[] = {
      {"case 1: 20 s at -23 dBFS", {{20.0, -23.0}}, -23.0, true},
      {"case 2: 20 s at -33 dBFS", {{20.0, -33.0}}, -33.0, true},
      {"case 3: -36/-23/-36 dBFS for 10/60/10 s", {{10.0, -36.0}, {60.0, -23.0}, {10.0, -36.0}}, -23.0, false},
      {"case 4: -72/-36/-23/-36/-72 dBFS for 10/10/60/10/10 s",
       {{10.0, -72.0}, {10.0, -36.0}, {60.0, -23.0}, {10.0, -36.0}, {10.0, -72.0}},
       -23.0,
       false},
      {"case 5: -26/-20/-26 dBFS for 20/20.1/20 s", {{20.0, -26.0}, {20.1, -20.0}, {20.0, -26.0}}, -23.0, false},
  };
  for (const Case& c : cases) {
    const Planar audio = tone_sequence(rate, c.tones);
    ASSERT_FALSE(audio.empty() || audio[0].empty()) << c.name;
    const LoudnessMeter meter = measured(rate, audio);
    const std::string what = std::string(c.name) + " at " + std::to_string(rate) + " Hz";
    EXPECT_NEAR(meter.integrated_lufs(), c.expected, 0.1) << what;
    if (c.momentary_and_short_term) {
      EXPECT_NEAR(meter.momentary_lufs(), c.expected, 0.1) << what;
      EXPECT_NEAR(meter.short_term_lufs(), c.expected, 0.1) << what;
    }
  }
}

// Tech 3342 cases 1 to 4: loudness range within +-1 LU.
TEST_P(EbuCases, Tech3342LoudnessRangeCases) {
  const std::uint32_t rate = GetParam();
  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> tones;
    double expected;
  };
  const Case cases[] = {
      {"case 1: -20/-30 dBFS, 20 s each", {{20.0, -20.0}, {20.0, -30.0}}, 10.0},
      {"case 2: -20/-15 dBFS, 20 s each", {{20.0, -20.0}, {20.0, -15.0}}, 5.0},
      {"case 3: -40/-20 dBFS, 20 s each", {{20.0, -40.0}, {20.0, -20.0}}, 20.0},
      {"case 4: -50/-35/-20/-35/-50 dBFS, 20 s each",
       {{20.0, -50.0}, {20.0, -35.0}, {20.0, -20.0}, {20.0, -35.0}, {20.0, -50.0}},
       15.0},
  };
  for (const Case& c : cases) {
    const Planar audio = tone_sequence(rate, c.tones);
    ASSERT_FALSE(audio.empty() || audio[0].empty()) << c.name;
    EXPECT_NEAR(measured(rate, audio).loudness_range(), c.expected, 1.0)
        << c.name << " at " << std::to_string(rate) << " Hz";
  }
}

// Tech 3341 cases 15 to 18: 1 s stereo sines at -6 dBFS whose samples miss
// the crest (at 48 kHz: 12 kHz with phase 0 and 45 degrees, 8 kHz with 60,
// 6 kHz with 67.5); the true peak reads -6.0 dBTP within +0.2 / -0.4 dB. At
// other rates the frequencies keep their ratio to the rate, so the samples
// miss the crest by the same amount. The tones fade in and out over 0.1 s
// (a hard start would ring above the crest). sox makes them at 44.1 and
// 48 kHz; at 96 kHz its synth is not clean this close to a quarter of the
// rate, so they are made here.
TEST_P(EbuCases, Tech3341TruePeakCases) {
  const std::uint32_t rate = GetParam();
  struct Case {
    const char* name;
    double divisor;        // frequency = rate / divisor
    double phase_degrees;  // of the sine at the first sample
  };
  const Case cases[] = {
      {"case 15", 4.0, 0.0}, {"case 16", 4.0, 45.0}, {"case 17", 6.0, 60.0}, {"case 18", 8.0, 67.5}};
  for (const Case& c : cases) {
    const double frequency = double(rate) / c.divisor;
    Planar audio;
    if (rate != 96000) {
      const std::string wave = "sine " + std::to_string(frequency) + " 0 " +
                               std::to_string(c.phase_degrees / 3.6) + " fade h 0.1 1 0.1";
      audio = sox_audio(rate, 2, {{1.0, wave, -6.0}});
    } else {
      const double amplitude = std::pow(10.0, -6.0 / 20.0);
      const std::size_t frames = rate, fade = rate / 10;
      std::vector<float> tone(frames);
      for (std::size_t i = 0; i < frames; ++i) {
        // sox's half-sine fade: sin(pi/2 x) over the fade's length x.
        const std::size_t edge = std::min(i, frames - 1 - i);
        const double gain = edge >= fade ? 1.0 : std::sin(std::numbers::pi / 2.0 * double(edge) / double(fade));
        tone[i] = static_cast<float>(
            gain * amplitude *
            std::sin(2.0 * std::numbers::pi * (frequency * double(i) / rate + c.phase_degrees / 360.0)));
      }
      audio = {tone, tone};
    }
    ASSERT_FALSE(audio.empty() || audio[0].empty()) << c.name;
    const double dbtp = davud_dsp::meter::true_peak_dbtp(measured(rate, audio).true_peak);
    const std::string what = std::string(c.name) + " at " + std::to_string(rate) + " Hz";
    EXPECT_LE(dbtp, -6.0 + 0.2) << what;
    EXPECT_GE(dbtp, -6.0 - 0.4) << what;
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, EbuCases, ::testing::Values(44100u, 48000u, 96000u),
                         [](const auto& info) { return std::to_string(info.param) + "Hz"; });

}  // namespace loudness_ebu_test_detail
}  // namespace davud_dsp_test::loudness_ebu_test
