// Stands in for the program as the trial child of a library's load in the
// guard's tests.
#include <cstdlib>
#include <string>
#include <vector>

#include "davud/plugin_guard/library_loader.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const auto trial = davud_plugin_guard::library::trial_entry(arguments);
  std::_Exit(trial.handled ? trial.status : 3);
}
