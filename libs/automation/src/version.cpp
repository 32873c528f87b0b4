/*
 * Joins the version, a fixed system name and the machine name from uname, or "x86_64" if that call
 * fails.
 */
#include "davud/automation/control_target.h"

#include <sys/utsname.h>

namespace davud_automation {

namespace {

std::string build_long_version() {
  std::string os = "linux";
  std::string arch = "x86_64";
  utsname names{};
  if (uname(&names) == 0) {
    arch = names.machine;
  }
  return std::string(version) + " (" + os + " " + arch + ")";
}

}  // namespace

const std::string& long_version() {
  // Initialised thread-safely on the first call.
  static const std::string text = build_long_version();
  return text;
}

}  // namespace davud_automation
