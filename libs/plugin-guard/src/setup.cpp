/*
 * Checks that the process has what watching for hangs needs. missing describes each absent part in
 * one text, empty when nothing is lacking, and require prints that text and aborts. A call to
 * go_without_allocator_hold counts only for checks made after it.
 */
#include "davud/plugin_guard/setup.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "davud/plugin_guard/library_loader.h"
#include "heap_hold_mark.h"

namespace davud_plugin_guard::setup {

namespace {

std::atomic<bool> going_without_hold{false};

}  // namespace

// Compares the mark's address, not its value, so the answer depends on what was linked in and not
// on any call made earlier.
bool allocator_held() noexcept { return &davud_plugin_guard_heap_hold_mark != nullptr; }

void go_without_allocator_hold() noexcept { going_without_hold.store(true); }

std::string missing() {
  std::string text;
  if (!allocator_held() && !going_without_hold.load()) {
    text.append("the executable does not link davud_plugin_guard_heap_hold, the guard's hold around the allocator "
                "(or call setup::go_without_allocator_hold() where no watched call allocates): a call taken back "
                "inside malloc would leave the allocator locked for good.");
  }
  if (!library::trials_set_up()) {
    // Both complaints can stand in one text, so a single run reports everything.
    if (!text.empty()) text.append(" ");
    text.append("No trial program is set (library::set_trial_program, with a main that hands its arguments to "
                "library::trial_entry first; or library::open_untried_here() for libraries of the process's own): "
                "a library whose constructor never comes back would hold the loader's lock for good.");
  }
  return text;
}

void require() {
  const std::string text = missing();
  if (text.empty()) return;
  std::fprintf(stderr, "davud_plugin_guard: a Guardian cannot watch for hangs in this process: %s\n", text.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace davud_plugin_guard::setup
