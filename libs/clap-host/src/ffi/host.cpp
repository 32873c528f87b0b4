/*
 * Provides the functions a CLAP plug-in may call on its host. make_host_record() fills the record
 * handed to the plug-in, and host_get_extension() gives out constant tables for the supported
 * extensions. Most callbacks find their HostState through the record and do no work there: they
 * set an atomic mark or change the list of timers and descriptors, which the editor link acts on
 * later in its idle turn. That keeps them short and free of calls back into the plug-in.
 */
#include "davud/clap_host/ffi/host.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/log.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <spdlog/spdlog.h>

#include "davud/clap_host/ffi/text.h"
#include "davud/plugin_guard/held_section.h"

namespace davud_clap_host::ffi::host {

namespace held_section = davud_plugin_guard::held_section;

namespace {

// Null is returned for a missing record and for one without data, so a caller needs just one test
// for both.
HostState* state_of(const clap_host_t* host) {
  if (host == nullptr) return nullptr;
  return static_cast<HostState*>(host->host_data);
}

constexpr clap_host_log_t kLog{&host_log};
// The tables are filled by position, so the order of the functions must match the fields of the
// CLAP structures. They have static storage, and a pointer handed to a plug-in stays good for the
// rest of the process.
constexpr clap_host_gui_t kGui{&host_gui_resize_hints_changed, &host_gui_request_resize, &host_gui_request_show,
                               &host_gui_request_hide, &host_gui_closed};
constexpr clap_host_state_t kState{&host_state_mark_dirty};
// The third entry, the request to flush parameters, shares the empty function used for process
// requests, as both take nothing but the host.
constexpr clap_host_params_t kParams{&host_params_rescan, &host_params_clear, &host_request_process};
constexpr clap_host_latency_t kLatency{&host_latency_changed};
constexpr clap_host_timer_support_t kTimers{&host_register_timer, &host_unregister_timer};
constexpr clap_host_posix_fd_support_t kFds{&host_register_fd, &host_modify_fd, &host_unregister_fd};

// Timers shorter than this would only burn the UI thread.
constexpr std::chrono::milliseconds kShortestPeriod{1};

// Severities without a case of their own, unknown numbers included, are logged as debug messages.
spdlog::level::level_enum level_of(int32_t severity) {
  switch (severity) {
    case CLAP_LOG_ERROR:
    case CLAP_LOG_FATAL: return spdlog::level::err;
    case CLAP_LOG_WARNING: return spdlog::level::warn;
    default: return spdlog::level::debug;
  }
}

}  // namespace

// The record keeps a bare pointer to the state and does not own it, so whoever holds the record
// must keep the state alive at least as long.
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

// Null is the regular answer for an extension that the host does not support, and also for a
// missing id or a record without state.
const void* host_get_extension(const clap_host_t* host, const char* id) {
  const held_section::Section held;
  if (state_of(host) == nullptr || id == nullptr) return nullptr;
  if (std::strcmp(id, CLAP_EXT_LOG) == 0) return &kLog;
  if (std::strcmp(id, CLAP_EXT_GUI) == 0) return &kGui;
  if (std::strcmp(id, CLAP_EXT_STATE) == 0) return &kState;
  if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &kParams;
  if (std::strcmp(id, CLAP_EXT_LATENCY) == 0) return &kLatency;
  if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) return &kTimers;
  if (std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT) == 0) return &kFds;
  return nullptr;
}

void host_request_restart(const clap_host_t*) {}
void host_request_process(const clap_host_t*) {}

// Leaves a mark instead of calling back at once; idle() later runs on_main_thread on the right
// thread. Several requests before that turn lead to one call.
void host_request_callback(const clap_host_t* host) {
  const held_section::Section held;
  if (auto* state = state_of(host)) state->callback_requested.store(true);
}

void host_log(const clap_host_t* host, int32_t severity, const char* message) noexcept {
  const held_section::Section held;
  if (state_of(host) == nullptr) return;
  const auto level = level_of(severity);
  // The level is tested before the message is read, so messages that would not be logged cost no
  // copy.
  if (!spdlog::default_logger_raw()->should_log(level)) return;
  // A failure here must never unwind into the plug-in: noexcept ends the process.
  const std::string text = read_cstr(message).value_or(std::string());
  spdlog::log(level, "[davud_clap_host::ffi::host] clap plugin: {}", text);
}

void host_gui_resize_hints_changed(const clap_host_t*) {}

// Packs both sides into one atomic number, width in the upper 32 bits and height in the lower, so
// a reader cannot see the width of one request with the height of another. 800 by 600 is stored as
// 3435973837400. A zero side is ignored, because 0 stands for no request.
bool host_gui_request_resize(const clap_host_t* host, uint32_t width, uint32_t height) {
  const held_section::Section held;
  auto* state = state_of(host);
  if (state != nullptr && width != 0 && height != 0) {
    state->requested_size.store((static_cast<std::uint64_t>(width) << 32) | height);
  }
  return true;
}

// True means that the request was noted, not that the editor is visible; it is shown at the next
// idle turn.
bool host_gui_request_show(const clap_host_t* host) {
  const held_section::Section held;
  auto* state = state_of(host);
  if (state == nullptr) return false;
  state->show_requested.store(true);
  return true;
}

bool host_gui_request_hide(const clap_host_t* host) {
  const held_section::Section held;
  auto* state = state_of(host);
  if (state == nullptr) return false;
  state->hide_requested.store(true);
  return true;
}

void host_gui_closed(const clap_host_t* host, bool was_destroyed) {
  const held_section::Section held;
  auto* state = state_of(host);
  if (state == nullptr) return;
  // The detail is stored before the mark that announces it, so a thread that sees editor_closed
  // set also sees whether the editor was destroyed.
  if (was_destroyed) state->editor_destroyed.store(true);
  state->editor_closed.store(true);
}

void host_state_mark_dirty(const clap_host_t* host) {
  const held_section::Section held;
  if (auto* state = state_of(host)) state->state_dirty.store(true);
}

void host_params_rescan(const clap_host_t*, uint32_t) {}
void host_params_clear(const clap_host_t*, uint32_t, uint32_t) {}
void host_latency_changed(const clap_host_t*) {}

// Adds a timer that is first due one full period from now. A period of 0 is raised to 1
// millisecond. With kMaxTimers already running, the request is refused and timer_id is left as it
// was.
bool host_register_timer(const clap_host_t* host, uint32_t period_ms, clap_id* timer_id) {
  const held_section::Section held;
  auto* state = state_of(host);
  if (state == nullptr || timer_id == nullptr) return false;
  auto& loop = state->run_loop;
  const std::lock_guard lock(loop.mutex);
  if (loop.timers.size() >= kMaxTimers) return false;
  const auto period = std::max(std::chrono::milliseconds(period_ms), kShortestPeriod);
  // Numbers count upwards and a removed timer's id is not handed out next, so a late unregister
  // with an old id does not hit a newer timer.
  const clap_id id = loop.next_timer++;
  loop.timers.push_back({id, period, std::chrono::steady_clock::now() + period});
  *timer_id = id;
  return true;
}

// Returns whether something was removed, so an unknown id, or the same one given twice, yields
// false.
bool host_unregister_timer(const clap_host_t* host, clap_id timer_id) {
  const held_section::Section held;
  auto* state = state_of(host);
  if (state == nullptr) return false;
  auto& loop = state->run_loop;
  const std::lock_guard lock(loop.mutex);
  return std::erase_if(loop.timers, [&](const RunLoop::Timer& t) { return t.id == timer_id; }) > 0;
}

// Each descriptor is listed at most once: registering a known one is refused, and host_modify_fd()
// is the way to change its flags. Negative descriptors are refused, as are new ones once kMaxFds
// are listed.
bool host_register_fd(const clap_host_t* host, int fd, clap_posix_fd_flags_t flags) {
  const held_section::Section held;
  auto* state = state_of(host);
  if (state == nullptr || fd < 0) return false;
  auto& loop = state->run_loop;
  const std::lock_guard lock(loop.mutex);
  const bool known = std::any_of(loop.fds.begin(), loop.fds.end(), [&](const RunLoop::Fd& f) { return f.fd == fd; });
  if (known || loop.fds.size() >= kMaxFds) return false;
  loop.fds.push_back({fd, flags});
  return true;
}

// Changes the flags of a listed descriptor in place and does not add an unknown one, for which it
// returns false.
bool host_modify_fd(const clap_host_t* host, int fd, clap_posix_fd_flags_t flags) {
  const held_section::Section held;
  auto* state = state_of(host);
  if (state == nullptr) return false;
  auto& loop = state->run_loop;
  const std::lock_guard lock(loop.mutex);
  for (auto& f : loop.fds) {
    if (f.fd == fd) {
      f.flags = flags;
      return true;
    }
  }
  return false;
}

// Only takes the descriptor off the list. It is not closed here and stays the plug-in's own.
bool host_unregister_fd(const clap_host_t* host, int fd) {
  const held_section::Section held;
  auto* state = state_of(host);
  if (state == nullptr) return false;
  auto& loop = state->run_loop;
  const std::lock_guard lock(loop.mutex);
  return std::erase_if(loop.fds, [&](const RunLoop::Fd& f) { return f.fd == fd; }) > 0;
}

}  // namespace davud_clap_host::ffi::host
