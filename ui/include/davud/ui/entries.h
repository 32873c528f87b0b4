#pragma once
// Worker modes of the program's own executable, offered the command line
// before the desktop application starts. Each answers whether it handled the
// process and, if so, the exit status.

#include <span>
#include <string>

namespace davud_ui {

struct EntryResult {
  bool handled = false;
  int status = 0;
};

namespace stems_ui {
// "--stems-worker" and "--stems-selftest".
EntryResult process_entry(std::span<const std::string> arguments);
}  // namespace stems_ui

namespace house {
// "--house-selftest": the self-test of the house plug-ins.
EntryResult process_entry(std::span<const std::string> arguments);
}  // namespace house

}  // namespace davud_ui
