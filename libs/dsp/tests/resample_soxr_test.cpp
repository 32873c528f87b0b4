// The offline resampler beside libsoxr (very high quality), judged against
// the ideal signal computed at the output rate: tones and sweeps keep an SNR
// of 80 dB or more, and tones that cannot exist at the new rate leave
// nothing 80 dB above silence. Both converters' figures are printed.

#include <gtest/gtest.h>
#include <soxr.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "davud/dsp/offline/resample.h"

namespace davud_dsp::offline::resample_soxr_test {
namespace resample_soxr_test_detail {

constexpr double kAmplitude = 0.5;

// A tone (f0 == f1) or a linear sweep from f0 to f1 over `seconds`, sampled at `rate`.
std::vector<float> signal(double f0, double f1, double rate, double seconds) {
  const auto length = static_cast<std::size_t>(std::llround(rate * seconds));
  std::vector<float> out(length);
  for (std::size_t i = 0; i < length; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double phase = 2.0 * std::numbers::pi * (f0 * t + (f1 - f0) * t * t / (2.0 * seconds));
    out[i] = static_cast<float>(kAmplitude * std::sin(phase));
  }
  return out;
}

std::vector<float> soxr_convert(const std::vector<float>& input, double from, double to, std::size_t out_len) {
  std::vector<float> out(out_len, 0.0F);
  std::size_t done = 0;
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
  const soxr_error_t error =
      soxr_oneshot(from, to, 1, input.data(), input.size(), nullptr, out.data(), out_len, &done, &io, &quality, nullptr);
  EXPECT_EQ(error, nullptr) << error;
  EXPECT_EQ(done, out_len);
  return out;
}

// 10 log10(power of reference / power of the difference) over the samples
// that lie at least `margin` from either end.
double snr_db(const std::vector<float>& got, const std::vector<float>& reference, std::size_t margin) {
  double signal_power = 0.0;
  double noise_power = 0.0;
  for (std::size_t i = margin; i + margin < std::min(got.size(), reference.size()); ++i) {
    signal_power += static_cast<double>(reference[i]) * reference[i];
    const double e = static_cast<double>(got[i]) - reference[i];
    noise_power += e * e;
  }
  return 10.0 * std::log10(signal_power / std::max(noise_power, 1e-300));
}

// Level of what is left, relative to the input signal's power, in dB.
double residue_db(const std::vector<float>& got, std::size_t margin) {
  double power = 0.0;
  std::size_t counted = 0;
  for (std::size_t i = margin; i + margin < got.size(); ++i, ++counted) power += static_cast<double>(got[i]) * got[i];
  return 10.0 * std::log10(std::max(power / static_cast<double>(counted), 1e-300) / (kAmplitude * kAmplitude / 2.0));
}

struct QualityCase {
  std::uint32_t from;
  std::uint32_t to;
  double f0;
  double f1;
  // libsoxr's own passband bends by up to 0.01 dB near its edge (about 76 dB
  // SNR at 18 kHz from 44.1 kHz); only below that is it an 80 dB reference.
  bool soxr_is_reference = true;
};

TEST(ResampleSoxrTest, TonesAndSweepsKeep80DbSnr) {
  const QualityCase cases[] = {
      {44'100, 48'000, 1'000.0, 1'000.0},
      {44'100, 48'000, 10'000.0, 10'000.0},  // its image at 34.1 kHz would fold to 13.9 kHz
      {44'100, 48'000, 19'000.0, 19'000.0, false},
      {44'100, 48'000, 20.0, 19'000.0},
      {48'000, 44'100, 1'000.0, 1'000.0},
      {48'000, 44'100, 15'000.0, 15'000.0},
      {48'000, 44'100, 20.0, 18'000.0},
      {48'000, 96'000, 1'000.0, 1'000.0},
      {48'000, 96'000, 20'000.0, 20'000.0},  // its image sits at 28 kHz
      {48'000, 96'000, 20.0, 20'000.0},
  };
  constexpr double kSeconds = 0.5;
  constexpr std::size_t kMargin = 2'048;  // clear of both converters' edge effects
  for (const QualityCase& c : cases) {
    const std::string what = std::to_string(c.from) + " -> " + std::to_string(c.to) + " Hz, " +
                             (c.f0 == c.f1 ? "tone " : "sweep " + std::to_string(static_cast<int>(c.f0)) + " .. ") +
                             std::to_string(static_cast<int>(c.f1)) + " Hz";
    SCOPED_TRACE(what);
    const std::vector<float> input = signal(c.f0, c.f1, c.from, kSeconds);
    const std::vector<float> ideal = signal(c.f0, c.f1, c.to, kSeconds);
    const std::vector<float> ours = resample(std::vector<std::vector<float>>{input}, c.from, c.to)[0];
    const std::vector<float> theirs = soxr_convert(input, c.from, c.to, ours.size());
    ASSERT_EQ(ours.size(), ideal.size());
    const double ours_db = snr_db(ours, ideal, kMargin);
    const double soxr_db = snr_db(theirs, ideal, kMargin);
    const double beside_db = snr_db(ours, theirs, kMargin);
    std::printf("%-45s SNR ours %6.1f dB, libsoxr %6.1f dB, ours against libsoxr %6.1f dB\n", what.c_str(), ours_db,
                soxr_db, beside_db);
    EXPECT_GE(ours_db, 80.0);
    if (c.soxr_is_reference) {
      EXPECT_GE(soxr_db, 80.0);  // the measurement holds for the reference
      EXPECT_GE(beside_db, 80.0);
    }
  }
}

TEST(ResampleSoxrTest, TonesBeyondTheNewNyquistLeaveNoAlias) {
  // Falling from 48 kHz to 44.1 kHz, a tone at f would fold to 44.1 kHz - f.
  const QualityCase cases[] = {{48'000, 44'100, 22'700.0, 22'700.0}, {48'000, 44'100, 23'000.0, 23'000.0},
                               {48'000, 44'100, 23'900.0, 23'900.0}, {48'000, 44'100, 22'700.0, 23'900.0}};
  for (const QualityCase& c : cases) {
    const std::string what = std::to_string(static_cast<int>(c.f0)) + " .. " + std::to_string(static_cast<int>(c.f1)) +
                             " Hz at " + std::to_string(c.from) + " -> " + std::to_string(c.to) + " Hz";
    SCOPED_TRACE(what);
    const std::vector<float> input = signal(c.f0, c.f1, c.from, 0.5);
    const std::vector<float> ours = resample(std::vector<std::vector<float>>{input}, c.from, c.to)[0];
    const std::vector<float> theirs = soxr_convert(input, c.from, c.to, ours.size());
    const double ours_db = residue_db(ours, 2'048);
    const double soxr_db = residue_db(theirs, 2'048);
    std::printf("%-45s alias ours %6.1f dB, libsoxr %6.1f dB\n", what.c_str(), ours_db, soxr_db);
    EXPECT_LE(ours_db, -80.0);
  }
}

}  // namespace resample_soxr_test_detail
}  // namespace davud_dsp::offline::resample_soxr_test
