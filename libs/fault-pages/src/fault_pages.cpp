#include "davud/fault-pages/fault_pages.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <atomic>
#include <mutex>

namespace davud_fault_pages {

namespace {

// One watched range. A slot is claimed (Free to Claimed), filled, then
// published as Live; the handler works on it only while Live, counting
// itself in `busy`, so that ending a watch can wait for it to finish.
enum SlotState : std::uint32_t { Free = 0, Claimed = 1, Live = 2 };

struct Slot {
  std::atomic<std::uint32_t> state{Free};
  std::atomic<std::uint32_t> busy{0};
  std::atomic<std::uintptr_t> low{0};
  std::atomic<std::uintptr_t> high{0};  // one past the end
  std::atomic<std::uint64_t> lost{0};
  std::atomic<bool> replacing{false};  // one thread at a time replaces a page of it
};

std::array<Slot, kWatchSlots> watch_slots;
// One past the highest slot ever claimed: the handler looks no further.
std::atomic<std::size_t> watch_slots_used{0};

// The handler that was in place before this one, for every other fault.
struct sigaction previous_action {};
std::mutex install_lock;
std::uintptr_t page_size = 4096;

// Set while this thread runs the handler: a fault met again inside it (in
// the handler chained to, or through a handler that chains back here) ends
// the process as the fault would have without any handler.
thread_local bool in_fault_handler = false;

[[noreturn]] void end_as_default(int signal) noexcept {
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  ::sigaction(signal, &plain, nullptr);
  sigset_t only{};
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);  // not reached: the default action of SIGBUS ends the process
}

// What the kernel does on entry to a handler installed to be reset: the
// next such signal takes the default action.
void reset_to_default(int signal) noexcept {
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  ::sigaction(signal, &plain, nullptr);
}

// Whether the page can be read now, asked of the kernel, which answers a
// page that would fault with an error instead of a signal.
bool page_reads(void* page) noexcept {
  unsigned char byte = 0;
  iovec local{&byte, 1};
  iovec remote{page, 1};
  return ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0) == 1;
}

// Replaces the page holding `address` of a live slot with a page of zeros
// and counts it; false when no watched mapping holds the address.
bool zero_lost_page(std::uintptr_t address) noexcept {
  const std::size_t used = watch_slots_used.load(std::memory_order_acquire);
  for (std::size_t i = 0; i < used; ++i) {
    Slot& slot = watch_slots[i];
    if (slot.state.load(std::memory_order_acquire) != Live) continue;
    slot.busy.fetch_add(1, std::memory_order_seq_cst);
    const bool holds = slot.state.load(std::memory_order_seq_cst) == Live &&
                       address >= slot.low.load(std::memory_order_relaxed) &&
                       address < slot.high.load(std::memory_order_relaxed);
    bool zeroed = false;
    if (holds) {
      void* page = reinterpret_cast<void*>(address & ~(page_size - 1));
      while (slot.replacing.exchange(true, std::memory_order_acquire)) {
      }
      if (page_reads(page)) {
        zeroed = true;  // another thread met the same page and replaced it first
      } else {
        // Private anonymous pages read as zeros and cost no memory until
        // written, which a read-only page never is.
        zeroed = ::mmap(page, page_size, PROT_READ, MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) != MAP_FAILED;
        if (zeroed) slot.lost.fetch_add(1, std::memory_order_release);
      }
      slot.replacing.store(false, std::memory_order_release);
    }
    slot.busy.fetch_sub(1, std::memory_order_seq_cst);
    if (holds) return zeroed;
  }
  return false;
}

// Hands the signal on as the kernel would have delivered it to the handler
// that was there before.
void chain(int signal, siginfo_t* info, void* context, bool access) noexcept {
  const struct sigaction before = previous_action;
  if (before.sa_flags & SA_SIGINFO) {
    if (before.sa_flags & SA_RESETHAND) reset_to_default(signal);
    before.sa_sigaction(signal, info, context);
    return;
  }
  if (before.sa_handler == SIG_DFL || before.sa_handler == SIG_IGN) {
    // A fault cannot be ignored; its default ends the process, and made
    // again the access faults where it struck, for the core to show.
    if (!access) end_as_default(signal);
    reset_to_default(signal);
    return;
  }
  if (before.sa_flags & SA_RESETHAND) reset_to_default(signal);
  before.sa_handler(signal);
}

void on_fault(int signal, siginfo_t* info, void* context) {
  if (in_fault_handler) end_as_default(signal);
  in_fault_handler = true;
  // The interrupted code may be between a failed call and its look at
  // errno; the page test and the mapping here set it.
  const int interrupted_errno = errno;
  // Only a fault the kernel raised for an access names the address read.
  const bool access = info != nullptr && info->si_code > 0;
  if (access && zero_lost_page(reinterpret_cast<std::uintptr_t>(info->si_addr))) {
    in_fault_handler = false;
    errno = interrupted_errno;
    return;  // the read is made again, from the page of zeros
  }
  errno = interrupted_errno;
  chain(signal, info, context, access);
  in_fault_handler = false;
  errno = interrupted_errno;
}

bool is_ours(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) && action.sa_sigaction == &on_fault;
}

}  // namespace

bool install() noexcept {
  const std::lock_guard lock(install_lock);
  struct sigaction now {};
  if (::sigaction(SIGBUS, nullptr, &now) != 0) return false;
  if (is_ours(now)) return true;
  const long page = ::sysconf(_SC_PAGESIZE);
  if (page > 0) page_size = static_cast<std::uintptr_t>(page);
  struct sigaction action {};
  action.sa_sigaction = &on_fault;
  // On the thread's own signal stack where it has one, as a fault may come
  // from a stack that has no room left.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
  sigemptyset(&action.sa_mask);
  // The handler to chain to is in place before this one can run.
  previous_action = now;
  if (::sigaction(SIGBUS, &action, nullptr) != 0) return false;
  return true;
}

bool installed() noexcept {
  struct sigaction now {};
  return ::sigaction(SIGBUS, nullptr, &now) == 0 && is_ours(now);
}

bool watched(const void* address) noexcept {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  const std::size_t used = watch_slots_used.load(std::memory_order_acquire);
  for (std::size_t i = 0; i < used; ++i) {
    const Slot& slot = watch_slots[i];
    if (slot.state.load(std::memory_order_acquire) == Live && at >= slot.low.load(std::memory_order_relaxed) &&
        at < slot.high.load(std::memory_order_relaxed)) {
      return true;
    }
  }
  return false;
}

std::optional<Watch> Watch::begin(const void* data, std::size_t bytes) noexcept {
  if (data == nullptr || bytes == 0) return std::nullopt;
  for (std::size_t i = 0; i < kWatchSlots; ++i) {
    Slot& slot = watch_slots[i];
    std::uint32_t free = Free;
    if (!slot.state.compare_exchange_strong(free, Claimed, std::memory_order_acq_rel)) continue;
    const auto low = reinterpret_cast<std::uintptr_t>(data);
    slot.low.store(low, std::memory_order_relaxed);
    slot.high.store(low + bytes, std::memory_order_relaxed);
    slot.lost.store(0, std::memory_order_relaxed);
    std::size_t used = watch_slots_used.load(std::memory_order_relaxed);
    while (used < i + 1 && !watch_slots_used.compare_exchange_weak(used, i + 1, std::memory_order_acq_rel)) {
    }
    slot.state.store(Live, std::memory_order_seq_cst);
    return Watch(i);
  }
  return std::nullopt;
}

Watch::Watch(Watch&& other) noexcept : slot_(other.slot_) { other.slot_ = kNone; }

Watch& Watch::operator=(Watch&& other) noexcept {
  if (this != &other) {
    end();
    slot_ = other.slot_;
    other.slot_ = kNone;
  }
  return *this;
}

void Watch::end() noexcept {
  if (slot_ == kNone) return;
  Slot& slot = watch_slots[slot_];
  slot.state.store(Claimed, std::memory_order_seq_cst);
  // A handler that saw the slot live finishes its page first.
  while (slot.busy.load(std::memory_order_seq_cst) != 0) {
  }
  slot.low.store(0, std::memory_order_relaxed);
  slot.high.store(0, std::memory_order_relaxed);
  slot.state.store(Free, std::memory_order_release);
  slot_ = kNone;
}

std::uint64_t Watch::pages_lost() const noexcept {
  if (slot_ == kNone) return 0;
  return watch_slots[slot_].lost.load(std::memory_order_acquire);
}

}  // namespace davud_fault_pages
