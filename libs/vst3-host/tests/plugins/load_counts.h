#pragma once
// For the tests of how often a plug-in library is loaded, and by which
// process: as the library loads, a line with the loading process's first
// argument ("--library-trial" for a trial of the load, "--vst3-probe" for a
// probe, "-" for the program itself) is added to the file the environment
// variable `variable` names, when it is set.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace load_counts {

inline void note_this_load(const char* variable) {
  const char* file = std::getenv(variable);
  if (file == nullptr) return;
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t first_end = cmdline.find('\0');
  std::string first = first_end == std::string::npos ? std::string() : cmdline.substr(first_end + 1);
  first = first.substr(0, first.find('\0'));
  if (first != "--library-trial" && first != "--vst3-probe") first = "-";
  if (std::FILE* out = std::fopen(file, "a")) {
    std::fprintf(out, "%s\n", first.c_str());
    std::fclose(out);
  }
}

}  // namespace load_counts
