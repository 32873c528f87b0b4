#include "davud/ui/entries.h"

#include <cstdio>

namespace davud_ui {

namespace detail_entries {

bool first_is(std::span<const std::string> arguments, std::string_view flag) {
  return !arguments.empty() && arguments.front() == flag;
}

}  // namespace detail_entries

// Stem separation is not part of this build: the worker switches end the
// process with a clear message instead of starting the window.
EntryResult stems_ui::process_entry(std::span<const std::string> arguments) {
  if (!detail_entries::first_is(arguments, "--stems-worker") &&
      !detail_entries::first_is(arguments, "--stems-selftest")) {
    return {};
  }
  std::fputs("stem separation is not available in this build\n", stderr);
  return {.handled = true, .status = 2};
}

EntryResult house::process_entry(std::span<const std::string> arguments) {
  if (!detail_entries::first_is(arguments, "--house-selftest")) return {};
  std::fputs("house-selftest: no house plug-ins are installed\n", stderr);
  return {.handled = true, .status = 1};
}

}  // namespace davud_ui
