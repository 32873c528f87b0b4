// The tape machine's playback filters run as a wavefront (each filter one
// sample behind the one before it, all five in one vector step). Whatever
// the path, block length or signal, every sample and every filter state
// must come out bit for bit as Biquad::process and DcBlocker::process give
// them one after another: through the first and last steps of a block,
// across blocks, and where a value leaves the range the fast step takes
// (tiny states flushed, overflowing and non-finite samples).

#include "davud/dsp/plugins/tape_chain.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "davud/dsp/biquad.h"
#include "davud/dsp/util.h"

namespace davud_dsp::plugins::tape::chain {
namespace tape_chain_test_detail {

struct ChainSetting {
  const char* name;
  float rate, bump_hz, bump_db, roll_off_hz;
};

// The filters of one channel, and the same filters run one at a time.
struct ScalarChain {
  Biquad de, head, dip, roll;
  DcBlocker dc;
  float process(float x) { return roll.process(dip.process(head.process(dc.process(de.process(x))))); }
};

Channel designed(const ChainSetting& s) {
  Channel c;
  c.de_emphasis.set_coeffs(Coeffs::design(Shape::HighShelf, 3000, 0.7f, -4, s.rate));
  c.head_bump.set_coeffs(Coeffs::design(Shape::Peak, s.bump_hz, 1.1f, s.bump_db, s.rate));
  c.bump_dip.set_coeffs(Coeffs::design(Shape::Peak, 2.2f * s.bump_hz, 1.4f, -0.45f * s.bump_db, s.rate));
  c.roll_off.set_coeffs(Coeffs::design(Shape::LowPass, s.roll_off_hz, 0.62f, 0, s.rate));
  return c;
}

ScalarChain scalar_of(const Channel& c, float rate) {
  ScalarChain s;
  s.de.set_coeffs(c.de_emphasis.coeffs());
  s.head.set_coeffs(c.head_bump.coeffs());
  s.dip.set_coeffs(c.bump_dip.coeffs());
  s.roll.set_coeffs(c.roll_off.coeffs());
  s.dc = DcBlocker(8.0f, rate);
  return s;
}

// Audio with, in places, what takes a lane off the fast step: samples that
// decay to silence (states flushed), tiny and negative-zero samples, a
// sample so large the filters overflow, infinities and NaN.
std::vector<float> signal(std::size_t n, std::uint32_t seed) {
  std::vector<float> x(n);
  std::uint32_t state = seed;
  for (std::size_t i = 0; i < n; ++i) {
    state = state * 1664525u + 1013904223u;
    const float noise = static_cast<float>(state >> 8) / 16777216.0f - 0.5f;
    const std::size_t phase = i % 3000;
    x[i] = phase < 900 ? 1.6f * noise : (phase < 2400 ? 0.0f : 1e-30f * noise);
    // From the zero state: values below the flush level, then values
    // whose states fall below it now and then.
    if (i < 600) x[i] = (i < 300 ? 1e-30f : 1e-21f) * noise;
  }
  const float inf = std::numeric_limits<float>::infinity();
  for (std::size_t i : {101u, 102u}) x[i] = -0.0f;
  if (n > 4000) x[3333] = 3e38f, x[3350] = inf, x[3351] = -inf, x[3390] = std::numeric_limits<float>::quiet_NaN();
  return x;
}

void expect_same_bits(const std::vector<float>& want, const std::vector<float>& got, const char* what) {
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (std::bit_cast<std::uint32_t>(want[i]) != std::bit_cast<std::uint32_t>(got[i]) && ++wrong <= 3) {
      ADD_FAILURE() << what << " sample " << i << ": " << got[i] << ", one filter at a time " << want[i];
    }
  }
  EXPECT_EQ(wrong, 0u) << what;
}

void expect_same_state(const Biquad& want, const Biquad& got, const char* what) {
  EXPECT_EQ(std::bit_cast<std::uint32_t>(want.s1()), std::bit_cast<std::uint32_t>(got.s1())) << what;
  EXPECT_EQ(std::bit_cast<std::uint32_t>(want.s2()), std::bit_cast<std::uint32_t>(got.s2())) << what;
}

TEST(TapeChain, EveryBlockGivesTheBitsOfTheFiltersOneAfterAnother) {
  const ChainSetting settings[] = {
      {"7.5 ips at 48 kHz", 48000, 48, 2.6f, 11000}, {"30 ips at 48 kHz", 48000, 105, 1.4f, 21000},
      {"15 ips at 8 kHz", 8000, 72, 2.0f, 3600},     {"no bump at 192 kHz", 192000, 72, 0.0f, 17000},
  };
  // Lengths around the wavefront's depth (its first and last four steps)
  // and the processor's chunk, one after another so that states carry on;
  // then short blocks, after each of which the states are compared.
  std::vector<std::size_t> lengths = {0, 1, 2, 3, 4, 5, 6, 7, 9, 31, 256, 255, 4, 1, 256, 1000, 3, 8000, 256};
  lengths.insert(lengths.end(), 1200, 9);
  std::vector<saturation::Path> paths{saturation::Path::kBaseline};
  if (saturation::path_available(saturation::Path::kAvx2)) paths.push_back(saturation::Path::kAvx2);

  for (const ChainSetting& setting : settings) {
    for (const saturation::Path path : paths) {
      for (const std::size_t channel_count : {1u, 2u}) {
        SCOPED_TRACE(::testing::Message() << setting.name << (path == saturation::Path::kAvx2 ? ", avx2, " : ", baseline, ")
                                          << channel_count << " channel(s)");
        Channel channels[2] = {designed(setting), designed(setting)};
        ScalarChain scalar[2] = {scalar_of(channels[0], setting.rate), scalar_of(channels[1], setting.rate)};
        const float dc_coefficient = DcBlocker(8.0f, setting.rate).coefficient();
        std::size_t total = 0;
        for (std::size_t n : lengths) total += n;
        const std::vector<float> in[2] = {signal(total, 7), signal(total, 1234)};
        std::vector<float> got[2] = {in[0], in[1]}, want[2] = {in[0], in[1]};
        std::size_t start = 0;
        for (std::size_t n : lengths) {
          Channel* channel_list[2] = {&channels[0], &channels[1]};
          float* samples[2] = {got[0].data() + start, got[1].data() + start};
          run(path, channel_list, samples, channel_count, n, dc_coefficient);
          for (std::size_t c = 0; c < channel_count; ++c) {
            for (std::size_t i = start; i < start + n; ++i) want[c][i] = scalar[c].process(want[c][i]);
            expect_same_state(scalar[c].de, channels[c].de_emphasis, "de-emphasis state");
            expect_same_state(scalar[c].head, channels[c].head_bump, "head bump state");
            expect_same_state(scalar[c].dip, channels[c].bump_dip, "bump dip state");
            expect_same_state(scalar[c].roll, channels[c].roll_off, "roll-off state");
          }
          start += n;
          if (::testing::Test::HasFailure()) break;
        }
        for (std::size_t c = 0; c < channel_count; ++c) expect_same_bits(want[c], got[c], c == 0 ? "first channel" : "second channel");
        if (channel_count == 1) expect_same_bits(in[1], got[1], "the channel left out");
      }
    }
  }
}

}  // namespace tape_chain_test_detail
}  // namespace davud_dsp::plugins::tape::chain
