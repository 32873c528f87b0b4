#include "davud/clap_host/ffi/host.h"

#include <cstring>
#include <string>

#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/log.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <spdlog/spdlog.h>

#include "davud/clap_host/ffi/text.h"

namespace davud_clap_host::ffi::host {

namespace host_detail {

HostState* state_of(const clap_host_t* host) {
  if (host == nullptr) return nullptr;
  return static_cast<HostState*>(host->host_data);
}

constexpr clap_host_log_t kLog{&host_log};
constexpr clap_host_gui_t kGui{&host_gui_resize_hints_changed, &host_gui_request_resize, &host_gui_request_show,
                               &host_gui_request_hide, &host_gui_closed};
constexpr clap_host_state_t kState{&host_state_mark_dirty};
constexpr clap_host_params_t kParams{&host_params_rescan, &host_params_clear, &host_request_process};
constexpr clap_host_latency_t kLatency{&host_latency_changed};

spdlog::level::level_enum level_of(int32_t severity) {
  switch (severity) {
    case CLAP_LOG_ERROR:
    case CLAP_LOG_FATAL: return spdlog::level::err;
    case CLAP_LOG_WARNING: return spdlog::level::warn;
    default: return spdlog::level::debug;
  }
}

}  // namespace host_detail

std::unique_ptr<clap_host_t> make_host_record(HostState* state) {
  auto record = std::make_unique<clap_host_t>();
  record->clap_version = clap_version_t{1, 2, 2};
  record->host_data = state;
  record->name = kHostName;
  record->vendor = kHostVendor;
  record->url = kHostUrl;
  record->version = kHostVersion;
  record->get_extension = &host_get_extension;
  record->request_restart = &host_request_restart;
  record->request_process = &host_request_process;
  record->request_callback = &host_request_callback;
  return record;
}

const void* host_get_extension(const clap_host_t* host, const char* id) {
  if (host_detail::state_of(host) == nullptr || id == nullptr) return nullptr;
  if (std::strcmp(id, CLAP_EXT_LOG) == 0) return &host_detail::kLog;
  if (std::strcmp(id, CLAP_EXT_GUI) == 0) return &host_detail::kGui;
  if (std::strcmp(id, CLAP_EXT_STATE) == 0) return &host_detail::kState;
  if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &host_detail::kParams;
  if (std::strcmp(id, CLAP_EXT_LATENCY) == 0) return &host_detail::kLatency;
  return nullptr;
}

void host_request_restart(const clap_host_t*) {}
void host_request_process(const clap_host_t*) {}

void host_request_callback(const clap_host_t* host) {
  if (auto* state = host_detail::state_of(host)) state->callback_requested.store(true);
}

void host_log(const clap_host_t* host, int32_t severity, const char* message) noexcept {
  if (host_detail::state_of(host) == nullptr) return;
  const auto level = host_detail::level_of(severity);
  if (!spdlog::default_logger_raw()->should_log(level)) return;
  // A failure here must never unwind into the plug-in: noexcept ends the process.
  const std::string text = read_cstr(message).value_or(std::string());
  spdlog::log(level, "[davud_clap_host::ffi::host] clap plugin: {}", text);
}

void host_gui_resize_hints_changed(const clap_host_t*) {}

bool host_gui_request_resize(const clap_host_t* host, uint32_t width, uint32_t height) {
  auto* state = host_detail::state_of(host);
  if (state != nullptr && width != 0 && height != 0) {
    state->requested_size.store((static_cast<std::uint64_t>(width) << 32) | height);
  }
  return true;
}

bool host_gui_request_show(const clap_host_t* host) {
  auto* state = host_detail::state_of(host);
  if (state == nullptr) return false;
  state->show_requested.store(true);
  return true;
}

bool host_gui_request_hide(const clap_host_t* host) {
  auto* state = host_detail::state_of(host);
  if (state == nullptr) return false;
  state->hide_requested.store(true);
  return true;
}

void host_gui_closed(const clap_host_t* host, bool was_destroyed) {
  auto* state = host_detail::state_of(host);
  if (state == nullptr) return;
  if (was_destroyed) state->editor_destroyed.store(true);
  state->editor_closed.store(true);
}

void host_state_mark_dirty(const clap_host_t* host) {
  if (auto* state = host_detail::state_of(host)) state->state_dirty.store(true);
}

void host_params_rescan(const clap_host_t*, uint32_t) {}
void host_params_clear(const clap_host_t*, uint32_t, uint32_t) {}
void host_latency_changed(const clap_host_t*) {}

}  // namespace davud_clap_host::ffi::host
