// The model's short-time transform pair: reflection, framing and window, and the
// forward and inverse transforms judged against numpy's rfft written from
// the transforms' definition.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>

#include "davud/stems/stft.h"
#include "davud/stems/worker/job_files.h"

namespace stft_test {

namespace fs = std::filesystem;
using davud_stems::StftFrames;

const fs::path kNumpy = fs::path(DAVUD_SOURCE_DIR) / "libs/stems/tests/numpy_check.py";

// Runs the numpy transcription; fails loudly without python3-numpy.
void numpy(const std::string& args) {
  ASSERT_EQ(std::system("/usr/bin/python3 -c 'import numpy' 2>/dev/null"), 0) << "python3-numpy judges these tests";
  const std::string command = "/usr/bin/python3 '" + kNumpy.string() + "' " + args;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

void write_stft(const fs::path& path, const StftFrames& z) {
  std::ofstream out(path, std::ios::binary);
  const std::uint64_t frames = z.frames;
  out.write(reinterpret_cast<const char*>(&frames), 8);
  for (bool imaginary : {false, true}) {
    for (const auto& v : z.values) {
      const double d = imaginary ? v.imag() : v.real();
      out.write(reinterpret_cast<const char*>(&d), 8);
    }
  }
}

StftFrames read_stft(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::uint64_t frames = 0;
  in.read(reinterpret_cast<char*>(&frames), 8);
  StftFrames z;
  z.frames = frames;
  const std::size_t count = 2048 * frames;
  std::vector<double> re(count);
  std::vector<double> im(count);
  in.read(reinterpret_cast<char*>(re.data()), static_cast<std::streamsize>(count * 8));
  in.read(reinterpret_cast<char*>(im.data()), static_cast<std::streamsize>(count * 8));
  for (std::size_t i = 0; i < count; ++i) z.values.emplace_back(static_cast<float>(re[i]), static_cast<float>(im[i]));
  return z;
}

// A segment's worth of music-like signal: tones, a sweep and (by default) noise.
std::vector<float> signal(std::size_t n, float noise_level = 0.1F) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> noise(-noise_level, noise_level);
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / 44100.0;
    x[i] = static_cast<float>(0.3 * std::sin(2 * M_PI * 110 * t) + 0.2 * std::sin(2 * M_PI * (300 + 100 * t) * t)) +
           noise(random);
  }
  return x;
}

TEST(StemsStftTest, ReflectionRepeatsAsOftenAsNeeded) {
  struct Case {
    std::vector<float> x;
    std::size_t before, after;
    std::vector<float> expected;
  };
  const Case cases[] = {
      {{1, 2, 3}, 4, 4, {1, 2, 3, 2, 1, 2, 3, 2, 1, 2, 3}},
      {{1, 2}, 3, 3, {2, 1, 2, 1, 2, 1, 2, 1}},
      {{5}, 2, 1, {5, 5, 5, 5}},
      {{}, 2, 2, {0, 0, 0, 0}},
      {{1, 2, 3, 4}, 0, 0, {1, 2, 3, 4}},
  };
  for (const auto& c : cases) EXPECT_EQ(davud_stems::reflect_pad(c.x, c.before, c.after), c.expected);
}

TEST(StemsStftTest, FrameCountsAndWindow) {
  const std::pair<std::size_t, std::size_t> cases[] = {{0, 0}, {1, 1}, {1024, 1}, {1025, 2}, {343'980, 336}};
  for (const auto& [length, frames] : cases) {
    const auto z = davud_stems::to_stft(std::vector<float>(length, 0.25F));
    EXPECT_EQ(z.frames, frames) << length;
    EXPECT_EQ(z.values.size(), 2048 * frames) << length;
  }
  // A one-sample signal reflects into a constant: all its energy is at 0 Hz.
  const auto one = davud_stems::to_stft(std::vector<float>{0.5F});
  EXPECT_NEAR(one.values[0].real(), 0.5F * 2048.0F / 64.0F, 1e-3);
  EXPECT_NEAR(std::abs(one.values[5]), 0.0F, 1e-5);
  const auto w = davud_stems::hann();
  ASSERT_EQ(w.size(), 4096U);
  EXPECT_EQ(w[0], 0.0F);
  EXPECT_EQ(w[2048], 1.0F);
  EXPECT_FLOAT_EQ(w[1024], 0.5F);
}

TEST(StemsStftTest, ForwardAndInverseAgreeWithNumpy) {
  const fs::path dir = fs::path(DAVUD_TEST_TMP) / "stft numpy";
  fs::create_directories(dir);
  // A whole segment, and a short signal whose end is reflected several times.
  for (const std::size_t length : {std::size_t{343'980}, std::size_t{1500}}) {
    const auto x = signal(length);
    ASSERT_TRUE(davud_stems::worker::write_stereo(dir / "x.raw", {x, x}));
    numpy("forward " + quoted(dir / "x.raw") + " " + quoted(dir / "z.bin"));
    const auto ours = davud_stems::to_stft(x);
    const auto theirs = read_stft(dir / "z.bin");
    ASSERT_EQ(ours.frames, theirs.frames);
    ASSERT_EQ(ours.values.size(), theirs.values.size());
    float worst = 0.0F;
    for (std::size_t i = 0; i < ours.values.size(); ++i) worst = std::max(worst, std::abs(ours.values[i] - theirs.values[i]));
    EXPECT_LT(worst, 1e-5F) << length;

    // The inverse of the same short-time transform, both ways.
    write_stft(dir / "z.bin", ours);
    numpy("inverse " + quoted(dir / "z.bin") + " " + std::to_string(ours.frames) + " " + std::to_string(length) + " " +
          quoted(dir / "y.raw"));
    const auto back = davud_stems::worker::read_stereo(dir / "y.raw");
    ASSERT_TRUE(back.has_value()) << back.error();
    const auto y = davud_stems::from_stft(ours.values, ours.frames, length);
    ASSERT_EQ(y.size(), back->left.size());
    float worst_back = 0.0F;
    for (std::size_t i = 0; i < y.size(); ++i) worst_back = std::max(worst_back, std::abs(y[i] - back->left[i]));
    EXPECT_LT(worst_back, 1e-5F) << length;
  }
}

TEST(StemsStftTest, InverseUndoesForwardAwayFromTheEnds) {
  // No noise: what lies at half the sample rate is lost with bin 2048.
  const auto x = signal(343'980, 0.0F);
  const auto z = davud_stems::to_stft(x);
  const auto y = davud_stems::from_stft(z.values, z.frames, x.size());
  ASSERT_EQ(y.size(), x.size());
  float worst = 0.0F;
  for (std::size_t i = 1536; i < x.size() - 1536; ++i) worst = std::max(worst, std::abs(y[i] - x[i]));
  // Bin 2048 of each frame is dropped; the signal has little up there.
  EXPECT_LT(worst, 2e-3F);
  // Fewer frames cover the first samples than the window sum counts.
  const std::vector<float> level(343'980, 0.5F);
  const auto zl = davud_stems::to_stft(level);
  EXPECT_NEAR(davud_stems::from_stft(zl.values, zl.frames, level.size())[0], 0.25F, 0.01F);
  // No window covers samples beyond the frames: they come back as 0.
  const auto past = davud_stems::from_stft(z.values, z.frames, z.frames * 1024 + 3584 + 10);
  EXPECT_EQ(past.back(), 0.0F);
}

}  // namespace stft_test
