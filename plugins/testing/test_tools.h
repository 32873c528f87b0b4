#pragma once
// Helpers of the plug-ins' tests: scratch and source paths, raw float files,
// test signals, and running the independent tools (Debian's python3 with
// numpy, scipy and PIL; sox; aubiopitch; xmllint). The including test target
// defines DAVUD_TEST_TMP and DAVUD_SOURCE_DIR.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace davud_plugin_testing {

inline std::string scratch(const std::string& name) { return std::string(DAVUD_TEST_TMP) + "/" + name; }
inline std::string source(const std::string& relative) { return std::string(DAVUD_SOURCE_DIR) + "/" + relative; }

// Debian's Python, which has the checkers' modules; a python3 earlier on PATH may not.
inline const std::string python = "/usr/bin/python3";

// Runs a command; its exit status, and what it printed (standard error included).
inline int run(const std::string& command, std::string* output = nullptr) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return -1;
  std::string text;
  char chunk[4096];
  while (const std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) text.append(chunk, n);
  const int status = pclose(pipe);
  if (output != nullptr) *output = text;
  return status;
}

inline bool have(const std::string& tool) { return run("command -v " + tool + " >/dev/null") == 0; }
inline bool have_python_module(const std::string& module) { return run(python + " -c 'import " + module + "'") == 0; }

inline bool write_floats(const std::string& path, const std::vector<float>& values) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(values.size() * sizeof(float)));
  return static_cast<bool>(out);
}

inline std::vector<float> read_floats(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  const auto size = static_cast<std::size_t>(in.tellg());
  std::vector<float> values(size / sizeof(float));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(values.data()), static_cast<std::streamsize>(values.size() * sizeof(float)));
  return values;
}

// Deterministic white noise in -amplitude..amplitude.
inline std::vector<float> noise(std::size_t n, float amplitude, unsigned seed) {
  std::vector<float> out(n);
  unsigned state = seed * 2654435761u + 1u;
  for (float& v : out) {
    state = state * 1664525u + 1013904223u;
    v = amplitude * (static_cast<float>(state >> 8) / static_cast<float>(1u << 24) * 2.0f - 1.0f);
  }
  return out;
}

inline std::vector<float> sine(std::size_t n, double freq, double rate, float amplitude) {
  std::vector<float> out(n);
  for (std::size_t i = 0; i < n; ++i)
    out[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * freq * static_cast<double>(i) / rate));
  return out;
}

inline double rms_db(const float* x, std::size_t n) {
  double s = 0.0;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<double>(x[i]) * x[i];
  return 10.0 * std::log10(std::max(1e-30, s / static_cast<double>(n)));
}

}  // namespace davud_plugin_testing
