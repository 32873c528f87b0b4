/*
 * An exit handler that exits the modules, flushes stdio, then calls _exit, which skips the
 * handlers still waiting.
 */
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "davud/vst3_host/ffi/module.h"

namespace davud_vst3_host::ffi::leave {

namespace {

void leave_now() {
  module::exit_modules();
  std::fflush(nullptr);
  _exit(0);
}

}  // namespace

bool end_at_once_on_exit() { return std::atexit(&leave_now) == 0; }

}  // namespace davud_vst3_host::ffi::leave
