/*
 * Offers the registry and the module teardown as plain calls, with a null pointer in place of an
 * error from create.
 */
#include "davud/vst3_host/lib.h"

#include <spdlog/spdlog.h>

#include "davud/vst3_host/ids.h"

namespace davud_vst3_host {

std::unique_ptr<davud_dsp::Plugin> create(std::string_view id) {
  // A malformed id gives null without a log line, while a failed creation is logged.
  if (!parse_id(id)) return nullptr;
  auto made = registry::instantiate_plugin(id);
  if (!made) {
    spdlog::warn("[davud_vst3_host] {}", made.error().display());
    return nullptr;
  }
  return std::move(*made);
}

void set_transport_key(std::function<void()> handler) { handler = nullptr; }

void ffi::set_transport_key(std::function<void()> handler) { handler = nullptr; }

void shutdown() { ffi::module::exit_modules(); }

bool end_at_once_on_exit() { return ffi::leave::end_at_once_on_exit(); }

}  // namespace davud_vst3_host
