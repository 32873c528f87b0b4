#include "davud/vst3_host/registry.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace davud_vst3_host {

void Registry::set_prober(std::filesystem::path program) {
  if (!prober_) prober_ = std::move(program);
}

EntryResult registry::probe_entry(std::span<const std::string> arguments) {
  if (arguments.empty() || arguments.front() != "--vst3-probe") return {};
  std::fputs("vst3-probe: VST3 hosting is not available in this build\n", stderr);
  return {.handled = true, .status = 2};
}

}  // namespace davud_vst3_host
