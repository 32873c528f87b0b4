// Taking a thread back from a plug-in call that does not come back. Calls
// that the formats tie to their thread (taking an instance down, starting it,
// saving its state on the main thread) cannot be moved to a thread of their
// own to be waited for; instead the thread arms a jump back into the host
// before the call, and the hang watch, seeing the call stuck, sends that
// thread a signal whose handler makes the jump. What the plug-in was doing is
// left where it was: its instance is set aside and never called again.
// Where the host makes the call into the plug-in through call_foreign, the
// jump lands there, below the host's own frames, which then return normally.

#include <pthread.h>
#include <setjmp.h>
#include <signal.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>

#include "guardian_marks.h"

#include "davud/plugin_guard/foreign_call.h"
#include "davud/plugin_guard/kept_state.h"

namespace davud_mix::guardian::marks_detail {

namespace takeback_detail {

using Marks = ProcessMarksFile;

struct JumpBack {
  sigjmp_buf jump;
  std::uint64_t calls = 0;
  JumpBack* outer = nullptr;  // the call this one runs inside, if any
  // The watched call was taken back at a foreign call inside it: set on
  // every level of the same call, so that run_taken_back answers false.
  bool taken = false;
  // Armed by call_foreign (a landing below the host's frames), not by run_taken_back.
  bool foreign = false;
};

thread_local JumpBack* armed = nullptr;

// Per slot: its thread, and the number of the marked call that may be taken
// back now (0 none).
std::atomic<pthread_t> slot_threads[Marks::kSlots];
std::atomic<std::uint64_t> armed_calls[Marks::kSlots];

int takeback_signal() noexcept { return SIGRTMIN + 6; }

// Jumps only out of the very call the watch saw stuck: a signal that comes
// late, once that call came back, finds it disarmed and does nothing.
void on_takeback_signal(int, siginfo_t* info, void*) {
  JumpBack* jump = armed;
  if (jump == nullptr || info == nullptr) return;
  if (reinterpret_cast<std::uintptr_t>(info->si_value.sival_ptr) != jump->calls) return;
  siglongjmp(jump->jump, 1);
}

void install_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action{};
    action.sa_sigaction = &on_takeback_signal;
    // Not held back while it runs: a jump out leaves the thread's signal
    // mask as it was, with no call to restore it.
    action.sa_flags = SA_SIGINFO | SA_RESTART | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    ::sigaction(takeback_signal(), &action, nullptr);
  });
}

void disarm(int slot, JumpBack* outer) noexcept {
  armed_calls[slot].store(outer != nullptr ? outer->calls : 0);
  armed = outer;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

}  // namespace takeback_detail

bool run_taken_back(int slot, std::uint64_t calls, void (*call)(void*), void* context) {
  using namespace takeback_detail;
  if (slot < 0 || slot >= static_cast<int>(Marks::kSlots) || calls == 0) {
    call(context);
    return true;
  }
  install_once();
  slot_threads[slot].store(::pthread_self());
  JumpBack jump;
  jump.calls = calls;
  jump.outer = armed;
  // Everything the jump lands on was set before sigsetjmp and is not changed
  // after it, so it is still good once the jump came. The signal mask is not
  // kept (that would be a system call on every call, the audio thread's
  // teardown among them): the handler leaves it unchanged.
  if (sigsetjmp(jump.jump, 0) != 0) {
    disarm(slot, jump.outer);
    return false;
  }
  armed = &jump;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  armed_calls[slot].store(calls);
  try {
    call(context);
  } catch (...) {
    disarm(slot, jump.outer);
    throw;
  }
  disarm(slot, jump.outer);
  return !jump.taken;
}

bool take_back(int slot, std::uint64_t calls) noexcept {
  using namespace takeback_detail;
  if (slot < 0 || slot >= static_cast<int>(Marks::kSlots) || calls == 0) return false;
  if (armed_calls[slot].load() != calls) return false;
  sigval value{};
  value.sival_ptr = reinterpret_cast<void*>(static_cast<std::uintptr_t>(calls));
  return ::pthread_sigqueue(slot_threads[slot].load(), takeback_signal(), value) == 0;
}

}  // namespace davud_mix::guardian::marks_detail

namespace davud_mix::guardian {

bool call_foreign(void (*call)(void*), void* context) noexcept {
  // The floating-point modes and the locale are the program's again once
  // the call returns, also when it was taken back.
  const KeptState kept;
  using marks_detail::takeback_detail::armed;
  using marks_detail::takeback_detail::JumpBack;
  JumpBack* watched = armed;
  if (watched == nullptr) {
    call(context);
    return true;
  }
  if (watched->taken) return false;
  // A foreign call made inside another (the host called back by the
  // plug-in, calling the plug-in again): the landing stays at the outer
  // one, so that a take-back never returns into the plug-in's own code.
  if (watched->foreign) {
    call(context);
    return !watched->taken;
  }
  // The same call number: the watch's signal for the watched call lands
  // here, the innermost place armed. Nothing in this frame needs releasing.
  JumpBack jump;
  jump.calls = watched->calls;
  jump.outer = watched;
  jump.foreign = true;
  if (sigsetjmp(jump.jump, 0) != 0) {
    for (JumpBack* level = watched; level != nullptr && level->calls == jump.calls; level = level->outer) {
      level->taken = true;
    }
    armed = watched;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    return false;
  }
  armed = &jump;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  call(context);
  armed = watched;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  return true;
}

bool call_taken_back() noexcept {
  const auto* watched = marks_detail::takeback_detail::armed;
  return watched != nullptr && watched->taken;
}

}  // namespace davud_mix::guardian
