// Taking a thread back from a plug-in call that does not come back. Calls
// that the formats tie to their thread (taking an instance down, starting it,
// saving its state on the main thread) cannot be moved to a thread of their
// own to be waited for; instead the thread arms a jump back into the host
// before the call, and the hang watch, seeing the call stuck, sends that
// thread a signal whose handler makes the jump. What the plug-in was doing is
// left where it was: its instance is set aside and never called again.
// The host makes each call into the plug-in through call_foreign, and the
// jump lands there, below the host's own frames, which then return normally.
// The jump is made only from the plug-in's own code: a signal that finds the
// thread in the host's frames, or inside a section of the program's own
// code that holds a lock of the process (held_section.h), leaves the
// take-back waiting. It is made as the thread leaves that section, back in
// the plug-in's code; in the host's frames, the host's next call into the
// plug-in answers at once that it was taken back, and the watched call
// returns false at its end. A thread stuck for good in such a section is
// never jumped out of.

#include <pthread.h>
#include <setjmp.h>
#include <signal.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>

#include "guardian_marks.h"
#include "own_steps.h"

#include "davud/plugin_guard/foreign_call.h"
#include "davud/plugin_guard/held_section.h"
#include "davud/plugin_guard/kept_state.h"

namespace davud_plugin_guard::held_section {

constinit thread_local int depth __attribute__((tls_model("initial-exec"))) = 0;
constinit thread_local std::uint64_t waiting __attribute__((tls_model("initial-exec"))) = 0;

}  // namespace davud_plugin_guard::held_section

namespace davud_plugin_guard::guardian_marks_detail {

namespace {

using Marks = ProcessMarksFile;

// One level of a watched call on this thread: the watched call itself
// (run_taken_back), or a call into the plug-in made inside it (call_foreign),
// where the jump lands.
struct JumpBack {
  sigjmp_buf jump;  // set for a foreign call only
  std::uint64_t calls = 0;
  JumpBack* outer = nullptr;  // the level this one runs inside, if any
  // The watched call was taken back: set on every level of the same call,
  // so that run_taken_back answers false.
  bool taken = false;
  // A call into the plug-in (call_foreign), where a jump may land.
  bool foreign = false;
  // The sections the thread was inside when this level began: they lie
  // outside it, never jumped out of from here.
  int depth_outside = 0;
  // The program's own steps it began inside (own_steps.h), put back where a
  // jump lands.
  int own_steps_outside = 0;
};

thread_local JumpBack* armed = nullptr;

// Per slot: its thread, and the number of the marked call that may be taken
// back now (0 none).
std::atomic<pthread_t> slot_threads[Marks::kSlots];
std::atomic<std::uint64_t> armed_calls[Marks::kSlots];

int takeback_signal() noexcept { return SIGRTMIN + 6; }

void fence() noexcept { std::atomic_signal_fence(std::memory_order_seq_cst); }

// Marks every level of the watched call `from` belongs to as taken back.
[[gnu::noinline]] void mark_taken(JumpBack* from) noexcept {
  const std::uint64_t calls = from->calls;
  for (JumpBack* level = from; level != nullptr && level->calls == calls; level = level->outer) level->taken = true;
}

// Jumps only out of the very call the watch saw stuck: a signal that comes
// late, once that call came back, finds it disarmed and does nothing.
void on_takeback_signal(int, siginfo_t* info, void*) {
  JumpBack* jump = armed;
  if (jump == nullptr || info == nullptr) return;
  const auto calls = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(info->si_value.sival_ptr));
  if (calls != jump->calls) return;
  if (!jump->foreign || held_section::depth > 0) {
    held_section::waiting = calls;
    return;
  }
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

void disarm(int slot, JumpBack& watched) noexcept {
  armed_calls[slot].store(watched.outer != nullptr ? watched.outer->calls : 0);
  armed = watched.outer;
  fence();
  if (held_section::waiting == watched.calls) {
    held_section::waiting = 0;
    watched.taken = true;
  }
  held_section::depth = watched.depth_outside;
}

}  // namespace

bool run_taken_back(int slot, std::uint64_t calls, void (*call)(void*), void* context) {
  if (slot < 0 || slot >= static_cast<int>(Marks::kSlots) || calls == 0) {
    call(context);
    return true;
  }
  install_once();
  slot_threads[slot].store(::pthread_self());
  JumpBack watched;
  watched.calls = calls;
  watched.outer = armed;
  watched.depth_outside = held_section::depth;
  held_section::depth = 0;
  armed = &watched;
  fence();
  armed_calls[slot].store(calls);
  try {
    call(context);
  } catch (...) {
    disarm(slot, watched);
    throw;
  }
  disarm(slot, watched);
  return !watched.taken;
}

bool take_back(int slot, std::uint64_t calls) noexcept {
  if (slot < 0 || slot >= static_cast<int>(Marks::kSlots) || calls == 0) return false;
  if (armed_calls[slot].load() != calls) return false;
  sigval value{};
  value.sival_ptr = reinterpret_cast<void*>(static_cast<std::uintptr_t>(calls));
  return ::pthread_sigqueue(slot_threads[slot].load(), takeback_signal(), value) == 0;
}

}  // namespace davud_plugin_guard::guardian_marks_detail

namespace davud_plugin_guard {

bool call_foreign(void (*call)(void*), void* context) noexcept {
  // The floating-point modes and the locale are the program's again once
  // the call returns, also when it was taken back.
  const KeptState kept;
  using guardian_marks_detail::armed;
  using guardian_marks_detail::fence;
  using guardian_marks_detail::JumpBack;
  using guardian_marks_detail::mark_taken;
  JumpBack* watched = armed;
  if (watched == nullptr) {
    call(context);
    return true;
  }
  if (watched->taken) return false;
  // Its take-back waited in the host's frames: the plug-in is called no more.
  if (held_section::waiting == watched->calls) {
    held_section::waiting = 0;
    mark_taken(watched);
    return false;
  }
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
  jump.depth_outside = held_section::depth;
  jump.own_steps_outside = own_steps_detail::programs_own_steps;
  if (sigsetjmp(jump.jump, 0) != 0) {
    // Read from the landing's own record, which the jump leaves as it was.
    mark_taken(jump.outer);
    armed = jump.outer;
    fence();
    held_section::waiting = 0;
    held_section::depth = jump.depth_outside;
    own_steps_detail::programs_own_steps = jump.own_steps_outside;
    return false;
  }
  held_section::depth = 0;
  armed = &jump;
  fence();
  call(context);
  armed = watched;
  fence();
  held_section::depth = jump.depth_outside;
  return true;
}

std::uint32_t marked_plugin() noexcept {
  const ProcessMarksFile* marks = guardian_marks_detail::signalled.load();
  return marks != nullptr ? guardian_marks_detail::name_in_call(*marks, guardian_marks_detail::own_slot) : 0;
}

bool call_taken_back() noexcept {
  const auto* watched = guardian_marks_detail::armed;
  return watched != nullptr && (watched->taken || held_section::waiting == watched->calls);
}

}  // namespace davud_plugin_guard

namespace davud_plugin_guard::guardian_marks_detail {

bool in_watched_call() noexcept { return armed != nullptr; }

void land_from_plugins_code() noexcept {
  JumpBack* jump = armed;
  if (jump == nullptr || !jump->foreign || held_section::depth > 0) return;
  siglongjmp(jump->jump, 1);
}

}  // namespace davud_plugin_guard::guardian_marks_detail

namespace davud_plugin_guard::held_section {

void take_back_waiting() noexcept {
  using guardian_marks_detail::armed;
  guardian_marks_detail::JumpBack* jump = armed;
  // Back in the plug-in's own code, inside the very call that waits.
  if (jump == nullptr || !jump->foreign || jump->calls != waiting) return;
  siglongjmp(jump->jump, 1);
}

}  // namespace davud_plugin_guard::held_section
