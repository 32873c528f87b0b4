/*
 * Holds one flag per thread, which note() raises and take() reads and clears.
 */
#include "davud/plugin_guard/caught_throws.h"

namespace davud_plugin_guard::caught_throws {

namespace {

constinit thread_local bool caught_on_this_thread = false;

}  // namespace

void note() noexcept { caught_on_this_thread = true; }

bool take() noexcept {
  const bool caught = caught_on_this_thread;
  // Otherwise the next take() would report the same note again.
  caught_on_this_thread = false;
  return caught;
}

}  // namespace davud_plugin_guard::caught_throws
