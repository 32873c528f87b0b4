// Stands in for the program as the trial child of a library's load in the
// guard's tests; each trial it makes is a line in the file
// DAVUD_TEST_TRIAL_LOG names, when it does.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "davud/plugin_guard/library_loader.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  if (const char* log = std::getenv("DAVUD_TEST_TRIAL_LOG"); log != nullptr && arguments.size() >= 2) {
    if (std::FILE* file = std::fopen(log, "a")) {
      std::fprintf(file, "%s\n", arguments[1].c_str());
      std::fclose(file);
    }
  }
  const auto trial = davud_plugin_guard::library::trial_entry(arguments);
  std::_Exit(trial.handled ? trial.status : 3);
}
