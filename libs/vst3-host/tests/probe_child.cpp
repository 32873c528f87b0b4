// Stands in for the program as the probe child in the host's tests.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "davud/vst3_host/registry.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const auto result = davud_vst3_host::registry::probe_entry(arguments);
  std::fflush(nullptr);
  std::_Exit(result.handled ? result.status : 3);
}
