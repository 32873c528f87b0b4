#pragma once
// sox as the judge of rendered audio: planar float audio goes to sox as raw
// 32-bit floats with an effect chain, and comes back the same way. A test
// that asks for sox fails loudly when it is not installed.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace sox_judge {

using Channels = std::vector<std::vector<float>>;

inline bool have_sox() { return std::system("command -v sox >/dev/null 2>&1") == 0; }

inline void write_raw(const std::filesystem::path& path, const Channels& audio) {
  std::vector<float> interleaved;
  const std::size_t frames = audio.empty() ? 0 : audio.front().size();
  for (std::size_t f = 0; f < frames; ++f) {
    for (const auto& channel : audio) interleaved.push_back(channel[f]);
  }
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(interleaved.data()),
            static_cast<std::streamsize>(interleaved.size() * sizeof(float)));
}

inline Channels read_raw(const std::filesystem::path& path, std::size_t channels) {
  std::ifstream in(path, std::ios::binary);
  std::vector<float> interleaved;
  float sample = 0.0F;
  while (in.read(reinterpret_cast<char*>(&sample), sizeof sample)) interleaved.push_back(sample);
  Channels out(channels);
  for (std::size_t i = 0; i < interleaved.size(); ++i) out[i % channels].push_back(interleaved[i]);
  return out;
}

// `audio` at `rate` through "sox ... <effects>"; empty (with a test failure) when sox fails.
inline Channels through_sox(const Channels& audio, unsigned rate, const std::string& effects,
                            std::size_t out_channels = 0) {
  EXPECT_TRUE(have_sox()) << "sox is needed for this test";
  const std::filesystem::path dir = DAVUD_TEST_TMP;
  const std::filesystem::path in = dir / "sox_in.f32";
  const std::filesystem::path out = dir / "sox_out.f32";
  write_raw(in, audio);
  const std::string format = "-t raw -e floating-point -b 32 -r " + std::to_string(rate);
  const std::size_t channels = out_channels == 0 ? audio.size() : out_channels;
  const std::string command = "sox " + format + " -c " + std::to_string(audio.size()) + " '" + in.string() + "' " +
                              format + " -c " + std::to_string(channels) + " '" + out.string() + "' " + effects +
                              " 2>&1";
  const int status = std::system(command.c_str());
  EXPECT_EQ(status, 0) << command;
  if (status != 0) return {};
  return read_raw(out, channels);
}

// The largest absolute difference of two equally shaped buffers (infinity
// when the shapes differ).
inline double max_difference(const Channels& a, const Channels& b) {
  if (a.size() != b.size()) return HUGE_VAL;
  double worst = 0.0;
  for (std::size_t c = 0; c < a.size(); ++c) {
    if (a[c].size() != b[c].size()) return HUGE_VAL;
    for (std::size_t i = 0; i < a[c].size(); ++i) worst = std::max(worst, std::abs(double(a[c][i]) - b[c][i]));
  }
  return worst;
}

}  // namespace sox_judge
