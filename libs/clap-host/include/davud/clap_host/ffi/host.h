#pragma once
// The host side a CLAP plug-in talks back to: the host record, the host
// extensions offered, and the per-instance HostState in which the callbacks
// record what the plug-in asked for. The callbacks may run on any thread,
// the audio thread included: they only store into atomics. Each one that
// does anything is a held section (held_section.h): a take-back of a stuck
// call waits until the plug-in's code is back from it, so that no lock it
// takes (the logger's, the run loop's) is left held.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <clap/ext/posix-fd-support.h>
#include <clap/ext/timer-support.h>
#include <clap/host.h>

namespace davud_clap_host::ffi::host {

inline constexpr std::size_t kChangeRoom = 256;
inline constexpr std::size_t kMaxTimers = 64;
inline constexpr std::size_t kMaxFds = 64;

// The timers and file descriptors a plug-in registered for its editor: on
// this platform a plug-in's X11 window gets no events of its own, so the UI
// loop polls what is registered here and calls the plug-in back on the UI
// thread (see run_loop.h).
struct RunLoop {
  struct Timer {
    clap_id id = 0;
    std::chrono::milliseconds period{0};
    std::chrono::steady_clock::time_point due;
  };
  struct Fd {
    int fd = -1;
    clap_posix_fd_flags_t flags = 0;
  };
  std::mutex mutex;
  std::vector<Timer> timers;
  std::vector<Fd> fds;
  clap_id next_timer = 0;
};

struct HostState {
  HostState() { changes.reserve(kChangeRoom); }

  // Parameter values the plug-in reported while processing, for the UI thread;
  // never holds more than kChangeRoom pairs.
  std::mutex changes_mutex;
  std::vector<std::pair<std::uint32_t, double>> changes;
  // Width in the upper 32 bits, height in the lower; 0 means no request.
  std::atomic<std::uint64_t> requested_size{0};
  std::atomic<bool> callback_requested{false};
  std::atomic<bool> state_dirty{false};
  std::atomic<bool> editor_closed{false};
  std::atomic<bool> editor_destroyed{false};
  std::atomic<bool> show_requested{false};
  std::atomic<bool> hide_requested{false};
  RunLoop run_loop;
  // Set once a call into the plug-in was taken back by the guard (it stopped
  // answering): neither the instance nor its library is called again, not
  // even to be taken down.
  std::atomic<bool> abandoned{false};
  // The flag of the plug-in's library, which its Bundle reads as it goes;
  // none for an instance made without one.
  std::shared_ptr<std::atomic<bool>> library_abandoned;
  void abandon() noexcept {
    abandoned.store(true);
    if (library_abandoned) library_abandoned->store(true);
  }
};

inline constexpr const char* kHostName = "DAVUD FREE";
inline constexpr const char* kHostVendor = "Brask Labs, Inc.";
inline constexpr const char* kHostUrl = "https://brasklabs.example/davud-free";
inline constexpr const char* kHostVersion = "0.1.0";

// A host record for one plug-in, pointing at its state (which must outlive it).
std::unique_ptr<clap_host_t> make_host_record(HostState* state);

// The functions of the host record and its extensions.
const void* host_get_extension(const clap_host_t* host, const char* id);
void host_request_restart(const clap_host_t* host);
void host_request_process(const clap_host_t* host);
void host_request_callback(const clap_host_t* host);
void host_log(const clap_host_t* host, int32_t severity, const char* message) noexcept;
void host_gui_resize_hints_changed(const clap_host_t* host);
bool host_gui_request_resize(const clap_host_t* host, uint32_t width, uint32_t height);
bool host_gui_request_show(const clap_host_t* host);
bool host_gui_request_hide(const clap_host_t* host);
void host_gui_closed(const clap_host_t* host, bool was_destroyed);
void host_state_mark_dirty(const clap_host_t* host);
void host_params_rescan(const clap_host_t* host, uint32_t flags);
void host_params_clear(const clap_host_t* host, uint32_t param_id, uint32_t flags);
void host_latency_changed(const clap_host_t* host);
bool host_register_timer(const clap_host_t* host, uint32_t period_ms, clap_id* timer_id);
bool host_unregister_timer(const clap_host_t* host, clap_id timer_id);
bool host_register_fd(const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
bool host_modify_fd(const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
bool host_unregister_fd(const clap_host_t* host, int fd);

}  // namespace davud_clap_host::ffi::host
