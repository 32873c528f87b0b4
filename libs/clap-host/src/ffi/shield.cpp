/*
 * Logs the name of a throwing call and swallows errors from the logging itself.
 */
#include "davud/clap_host/ffi/shield.h"

#include <spdlog/spdlog.h>

namespace davud_clap_host::ffi::shield {

void report(std::string_view call) noexcept {
  try {
    spdlog::warn("[davud_clap_host] {}{}", kThrew, call);
  } catch (...) {
  }
}

}  // namespace davud_clap_host::ffi::shield
