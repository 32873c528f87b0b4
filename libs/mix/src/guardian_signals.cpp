// The crash note of the Guardian: which thread a crash struck, whose code it
// struck in, on an alternate stack of every prepared thread; and the note of
// an exit made inside a marked call, which the program's own exit entries
// make before the process ends.

#include <link.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "davud/mix/guardian.h"
#include "guardian_marks.h"

namespace davud_mix::guardian {

namespace marks_detail {

using Marks = ProcessMarksFile;

std::atomic<int> next_slot{0};
thread_local int own_slot = -1;
std::atomic<Marks*> signalled{nullptr};

int slot_of_this_thread() noexcept {
  if (own_slot == -1) {
    const int taken = next_slot.fetch_add(1, std::memory_order_relaxed);
    own_slot = taken < static_cast<int>(Marks::kSlots) ? taken : -2;
  }
  return own_slot;
}

// The address ranges of the plug-in libraries seen so far, each range
// written whole before the count that publishes it.
struct CodeRange {
  std::uintptr_t low;
  std::uintptr_t high;  // one past the end
  std::uint32_t library;
};
constexpr std::size_t kRanges = 1024;
constexpr std::size_t kLibraries = 256;
CodeRange code_ranges[kRanges];
std::atomic<std::size_t> ranges_used{0};
std::size_t libraries_used = 0;  // behind table_mutex
std::mutex table_mutex;

std::uint32_t library_at(std::uintptr_t address) noexcept {
  const std::size_t used = ranges_used.load(std::memory_order_acquire);
  for (std::size_t i = 0; i < used; ++i) {
    if (address >= code_ranges[i].low && address < code_ranges[i].high) return code_ranges[i].library;
  }
  return 0;
}

struct Lookup {
  std::uintptr_t code;
  std::uint32_t library;  // 0 until the library holding `code` was entered
};

bool holds(const dl_phdr_info& info, std::uintptr_t address) {
  for (int i = 0; i < info.dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info.dlpi_phdr[i];
    const std::uintptr_t low = info.dlpi_addr + header.p_vaddr;
    if (header.p_type == PT_LOAD && address >= low && address < low + header.p_memsz) return true;
  }
  return false;
}

// Enters the loaded segments of the library holding the code into the table;
// the program itself (the object without a name) is never entered.
int enter_segments(dl_phdr_info* info, std::size_t, void* data) {
  auto* lookup = static_cast<Lookup*>(data);
  if (!holds(*info, lookup->code)) return 0;
  if (info->dlpi_name == nullptr || info->dlpi_name[0] == '\0' || libraries_used >= kLibraries) return 1;
  lookup->library = static_cast<std::uint32_t>(++libraries_used);
  std::size_t used = ranges_used.load(std::memory_order_relaxed);
  for (int i = 0; i < info->dlpi_phnum && used < kRanges; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type != PT_LOAD || header.p_memsz == 0) continue;
    const std::uintptr_t low = info->dlpi_addr + header.p_vaddr;
    code_ranges[used] = {low, low + header.p_memsz, lookup->library};
    ranges_used.store(++used, std::memory_order_release);
  }
  return 1;
}

std::uint32_t library_of(const void* code) {
  if (code == nullptr) return 0;
  const auto address = reinterpret_cast<std::uintptr_t>(code);
  const std::lock_guard lock(table_mutex);
  if (const std::uint32_t known = library_at(address)) return known;
  Lookup lookup{address, 0};
  ::dl_iterate_phdr(&enter_segments, &lookup);
  return lookup.library;
}

// How far up the stack the nearest plug-in frame is looked for.
constexpr std::size_t kStackLook = 256 * 1024;
std::size_t page_bytes = 4096;
thread_local std::uintptr_t own_stack_top = 0;  // known for prepared threads

bool readable(std::uintptr_t page) noexcept {
  unsigned char resident = 0;
  // mincore fails for an address that is not mapped; it reads nothing.
  return ::mincore(reinterpret_cast<void*>(page), page_bytes, &resident) == 0;
}

// The library of the nearest return address into a plug-in above `sp`:
// words of the live stack that point into a plug-in library's code.
std::uint32_t library_on_stack(std::uintptr_t sp) noexcept {
  if (sp == 0 || ranges_used.load(std::memory_order_acquire) == 0) return 0;
  std::uintptr_t at = sp & ~std::uintptr_t{sizeof(std::uintptr_t) - 1};
  std::uintptr_t end = at + kStackLook;
  if (own_stack_top != 0 && own_stack_top > at && own_stack_top < end) end = own_stack_top;
  std::uintptr_t checked_page = 0;
  for (; at + sizeof(std::uintptr_t) <= end; at += sizeof(std::uintptr_t)) {
    const std::uintptr_t page = at & ~(page_bytes - 1);
    if (page != checked_page) {
      if (own_stack_top == 0 && !readable(page)) return 0;
      checked_page = page;
    }
    if (const std::uint32_t library = library_at(*reinterpret_cast<const std::uintptr_t*>(at))) return library;
  }
  return 0;
}

void faulting_place(const void* context, std::uintptr_t& pc, std::uintptr_t& sp) noexcept {
  pc = 0;
  sp = 0;
  if (context == nullptr) return;
  const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  pc = static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
  sp = static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
  pc = static_cast<std::uintptr_t>(uc->uc_mcontext.pc);
  sp = static_cast<std::uintptr_t>(uc->uc_mcontext.sp);
#endif
}

std::uint32_t load(const std::uint32_t& word) noexcept {
  return std::atomic_ref<const std::uint32_t>(word).load(std::memory_order_acquire);
}

// The name to blame for a crash in `library`: the crashing thread's own
// marked call when it runs that library, else another thread's, else the
// first plug-in made from it.
std::uint32_t name_in(const Marks& marks, std::uint32_t library, int slot) noexcept {
  const std::uint32_t used = std::min<std::uint32_t>(load(marks.names_used), Marks::kNames);
  const auto runs_it = [&](std::uint32_t name) { return name != 0 && name <= used && marks.name_library[name - 1] == library; };
  if (slot >= 0 && runs_it(load(marks.slots[slot].name))) return load(marks.slots[slot].name);
  for (const Marks::Slot& other : marks.slots) {
    if (runs_it(load(other.name))) return load(other.name);
  }
  for (std::uint32_t name = 1; name <= used; ++name) {
    if (runs_it(name)) return name;
  }
  return 0;
}

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// Notes which thread the crash struck and whose code it struck in (memory
// stores and one probing system call, safe in a signal handler), then lets
// the signal end the process as it would have.
void on_crash_signal(int signal, siginfo_t*, void* context) {
  Marks* marks = signalled.load();
  const int slot = own_slot;
  const std::uint32_t noted = slot >= 0 ? static_cast<std::uint32_t>(slot) + 1 : Marks::kSlots + 1;
  std::uint32_t none = 0;
  // Only the first note counts: a crash while the process is already ending
  // (another thread meeting what an exit took down) is not the cause.
  if (marks != nullptr && std::atomic_ref<std::uint32_t>(marks->crash_slot).compare_exchange_strong(none, noted)) {
    std::uintptr_t pc = 0;
    std::uintptr_t sp = 0;
    faulting_place(context, pc, sp);
    std::uint32_t library = library_at(pc);
    if (library == 0) library = library_on_stack(sp);
    if (library != 0) std::atomic_ref<std::uint32_t>(marks->blamed_name).store(name_in(*marks, library, slot));
  }
  ::raise(signal);  // the handler was reset on entry: this is the default action
}

void note_crashes(Marks* marks) {
  signalled.store(marks);
  static std::once_flag once;
  std::call_once(once, [] {
    const long page = ::sysconf(_SC_PAGESIZE);
    if (page > 0) page_bytes = static_cast<std::size_t>(page);
    prepare_this_thread();
    struct sigaction action{};
    action.sa_sigaction = &on_crash_signal;
    action.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_NODEFER | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int signal : kCrashSignals) {
      struct sigaction before{};
      // A handler someone else installed stays theirs.
      if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_DFL) ::sigaction(signal, &action, nullptr);
    }
  });
}

// A thread's alternate signal stack, given back when the thread ends.
constexpr std::size_t kSignalStackBytes = 64 * 1024;
struct SignalStack {
  void* memory = nullptr;
  ~SignalStack() {
    if (memory == nullptr) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    ::sigaltstack(&off, nullptr);
    ::munmap(memory, kSignalStackBytes);
  }
};
thread_local SignalStack own_signal_stack;

}  // namespace marks_detail

void prepare_this_thread() noexcept {
  using namespace marks_detail;
  if (own_signal_stack.memory != nullptr) return;
  pthread_attr_t attributes;
  if (::pthread_getattr_np(::pthread_self(), &attributes) == 0) {
    void* low = nullptr;
    std::size_t size = 0;
    if (::pthread_attr_getstack(&attributes, &low, &size) == 0) own_stack_top = reinterpret_cast<std::uintptr_t>(low) + size;
    ::pthread_attr_destroy(&attributes);
  }
  void* memory = ::mmap(nullptr, kSignalStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return;
  stack_t stack{};
  stack.ss_sp = memory;
  stack.ss_size = kSignalStackBytes;
  if (::sigaltstack(&stack, nullptr) != 0) {
    ::munmap(memory, kSignalStackBytes);
    return;
  }
  own_signal_stack.memory = memory;
}

void note_exit_in_call() noexcept {
  using namespace marks_detail;
  Marks* marks = signalled.load();
  const int slot = own_slot;
  if (marks == nullptr || slot < 0 || load(marks->slots[slot].name) == 0) return;
  std::uint32_t none = 0;
  std::atomic_ref<std::uint32_t>(marks->crash_slot).compare_exchange_strong(none, static_cast<std::uint32_t>(slot) + 1);
}

}  // namespace davud_mix::guardian
