#pragma once
// Running the independent command-line tools (sox, aubio) from tests: make
// audio with sox in the test's scratch folder, read it back as 32-bit
// floats, and read the numbers a tool prints.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tool_audio {

inline bool have(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// A file path in the test's own scratch folder.
inline std::string scratch(const std::string& name) { return std::string(DAVUD_TEST_TMP) + "/" + name; }

// Runs a shell command; its standard output, or nothing when it failed.
inline bool run(const std::string& command, std::string& out) {
  out.clear();
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return false;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  return ::pclose(pipe) == 0;
}

// Makes `wav` (mono 32-bit float) with sox: `sox -n -r rate ... wav <effects>`.
inline bool sox_make(const std::string& wav, int rate, const std::string& effects) {
  std::string ignored;
  return run("sox -V1 -n -r " + std::to_string(rate) + " -c 1 -b 32 -e float '" + wav + "' " + effects + " 2>&1",
             ignored);
}

// The samples of a mono file, decoded by sox to raw 32-bit floats.
inline std::vector<float> sox_read(const std::string& wav) {
  const std::string raw = wav + ".f32";
  std::string ignored;
  if (!run("sox -V1 '" + wav + "' -t f32 '" + raw + "' 2>&1", ignored)) return {};
  std::ifstream file(raw, std::ios::binary);
  std::vector<float> out;
  float x = 0.0F;
  while (file.read(reinterpret_cast<char*>(&x), sizeof x)) out.push_back(x);
  return out;
}

// The lines of a tool's output that hold exactly `fields` numbers.
inline std::vector<std::vector<double>> rows(const std::string& text, std::size_t fields) {
  std::vector<std::vector<double>> out;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    std::vector<double> row;
    double v = 0.0;
    while (in >> v) row.push_back(v);
    if (row.size() == fields && in.eof()) out.push_back(row);
  }
  return out;
}

inline double median(std::vector<double> v) {
  if (v.empty()) return std::nan("");
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

inline double cents_between(double hz, double reference) { return 1200.0 * std::log2(hz / reference); }

}  // namespace tool_audio
