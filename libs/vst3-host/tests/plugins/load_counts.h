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
#include <string_view>

namespace load_counts {

inline void note_this_load(const char* variable) {
  const char* file = std::getenv(variable);
  if (file == nullptr) return;
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t first_end = cmdline.find('\0');
  const std::string_view rest =
      first_end == std::string::npos ? std::string_view() : std::string_view(cmdline).substr(first_end + 1);
  const std::string_view first = rest.substr(0, rest.find('\0'));
  const char* kind = first == "--library-trial" ? "--library-trial" : first == "--vst3-probe" ? "--vst3-probe" : "-";
  if (std::FILE* out = std::fopen(file, "a")) {
    std::fprintf(out, "%s\n", kind);
    std::fclose(out);
  }
}

}  // namespace load_counts
