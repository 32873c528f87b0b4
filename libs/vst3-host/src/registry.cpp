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

// No module is ever loaded yet.
void ffi::module::exit_modules() {}

namespace detail_leave {

void leave_now() {
  ffi::module::exit_modules();
  std::fflush(nullptr);
  _exit(0);
}

}  // namespace detail_leave

bool ffi::leave::end_at_once_on_exit() { return std::atexit(&detail_leave::leave_now) == 0; }

}  // namespace davud_vst3_host
