#pragma once
// A sine tone made by sox (read back as raw floats) and the frequency of a
// stretch of audio measured from its rising zero crossings, for the tests
// that check that stretched renders keep their pitch.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace sox_tone {

// `seconds` of a sine of `hz` at `rate`, amplitude 0.5; empty when sox fails.
inline std::vector<float> make(double hz, double seconds, int rate, const std::string& scratch_dir) {
  const std::string raw = scratch_dir + "/tone_" + std::to_string(static_cast<int>(hz)) + ".f32";
  const std::string cmd = "sox -n -r " + std::to_string(rate) + " -c 1 -t f32 '" + raw + "' synth " +
                          std::to_string(seconds) + " sine " + std::to_string(hz) + " vol 0.5 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) return {};
  std::ifstream file(raw, std::ios::binary | std::ios::ate);
  if (!file) return {};
  std::vector<float> samples(static_cast<std::size_t>(file.tellg()) / sizeof(float));
  file.seekg(0);
  file.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
  return samples;
}

// Mean frequency over [from, to), from the rising zero crossings interpolated between samples.
inline double measured_hz(const std::vector<float>& v, std::size_t from, std::size_t to, double rate) {
  double first = -1.0, last = -1.0;
  int cycles = -1;
  for (std::size_t i = from + 1; i < to && i < v.size(); ++i) {
    if (v[i - 1] < 0.0F && v[i] >= 0.0F) {
      const double at = static_cast<double>(i - 1) + v[i - 1] / (v[i - 1] - v[i]);
      if (first < 0.0) first = at;
      last = at;
      ++cycles;
    }
  }
  return cycles > 0 ? cycles * rate / (last - first) : 0.0;
}

inline double cents(double hz, double reference) { return 1200.0 * std::log2(hz / reference); }

}  // namespace sox_tone
