// The crash note of the Guardian: which thread a crash struck, whose code it
// struck in, on an alternate stack of every prepared thread; and the note of
// an exit made inside a marked call, which the program's own exit entries
// make before the process ends. Once installed it stays first by
// construction: the program's sigaction and signal hand every later change
// of a fatal signal's handler here (fault_action), where it is kept as the
// handler the crash note hands on to, never installed in its place.

#include <dlfcn.h>
#include <link.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <optional>

#include "davud/plugin_guard/guardian.h"
#include "davud/plugin_guard/heap_count.h"
#include "guardian_marks.h"


namespace davud_plugin_guard {

namespace guardian_marks_detail {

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

namespace {

std::atomic<std::uint64_t> stuck_clock_starts[Marks::kSlots];

}  // namespace

void restart_stuck_clock() noexcept {
  const int slot = own_slot;
  if (slot < 0 || slot >= static_cast<int>(Marks::kSlots)) return;
  stuck_clock_starts[slot].fetch_add(1, std::memory_order_release);
}

std::uint64_t stuck_clock_restarts(int slot) noexcept {
  if (slot < 0 || slot >= static_cast<int>(Marks::kSlots)) return 0;
  return stuck_clock_starts[slot].load(std::memory_order_acquire);
}

namespace {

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

}  // namespace

std::uint32_t library_entered_at(const void* code) noexcept {
  return code != nullptr ? library_at(reinterpret_cast<std::uintptr_t>(code)) : 0;
}

void enter_opened_library(void* handle) noexcept {
  link_map* map = nullptr;
  // Its dynamic section lies in one of its loaded segments.
  if (handle == nullptr || ::dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_ld == nullptr) return;
  (void)library_of(map->l_ld);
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

namespace {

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

// The size word the C library (glibc) keeps just before the block at
// `block`, read only where its page is mapped; none for a misaligned block
// or one whose header cannot be read.
std::optional<std::uintptr_t> block_header(std::uintptr_t block) noexcept {
  constexpr std::uintptr_t kWord = sizeof(std::size_t);
  if ((block & (2 * kWord - 1)) != 0 || block < 2 * kWord) return std::nullopt;
  const std::uintptr_t size_word = block - kWord;
  if (!readable(size_word & ~(page_bytes - 1))) return std::nullopt;
  return *reinterpret_cast<const volatile std::uintptr_t*>(size_word);
}

// Whether the header of the block at `block`, as the C library (glibc)
// hands blocks out, is past believing where it was damaged: the size
// misaligned or too small, or the block after it outside the heap the
// block's own header names (the program's break heap, or one of the
// 64 MiB-aligned heaps of the other arenas). Memory is read only where its
// page is mapped.
bool header_damaged(std::uintptr_t block) noexcept {
  constexpr std::uintptr_t kWord = sizeof(std::size_t);
  constexpr std::uintptr_t kMmapped = 0x2;
  constexpr std::uintptr_t kOtherArena = 0x4;
  constexpr std::uintptr_t kArenaHeap = std::uintptr_t{64} << 20;
  const auto read = block_header(block);
  if (!read) return false;
  const std::uintptr_t header = *read;
  const std::uintptr_t size = header & ~std::uintptr_t{7};
  if (size < 4 * kWord || (size & (2 * kWord - 1)) != 0) return true;
  if ((header & kMmapped) != 0) return false;
  const std::uintptr_t chunk = block - 2 * kWord;
  const std::uintptr_t next = chunk + size;
  if (next < chunk) return true;
  if ((header & kOtherArena) != 0) return (chunk & ~(kArenaHeap - 1)) != ((next - 1) & ~(kArenaHeap - 1));
  // The break heap ends where the break is now.
  const auto brk_end = reinterpret_cast<std::uintptr_t>(::sbrk(0));
  return chunk >= brk_end || next > brk_end;
}

// The block after `block` as its header names it (which the C library
// looks at as it gives `block` back); 0 when that header cannot be read or
// names no block.
std::uintptr_t block_after(std::uintptr_t block) noexcept {
  constexpr std::uintptr_t kWord = sizeof(std::size_t);
  const auto read = block_header(block);
  if (!read) return 0;
  const std::uintptr_t header = *read;
  const std::uintptr_t size = header & ~std::uintptr_t{7};
  if ((header & 0x2) != 0 || size < 4 * kWord || (size & (2 * kWord - 1)) != 0 || block + size < block) return 0;
  return block + size;
}

// Notes the heap damage traced to marks name `name` as its misdeed. One
// noted as writing past its audio buffers keeps that: its host tells it only
// where the buffers' own guard areas show the write began at their end
// (audio_guards.h), so the damage found beyond them is that write's.
void note_heap_damage(Marks& marks, std::uint32_t name) noexcept {
  if (name == 0 || name > Marks::kNames) return;
  note_misdeed(marks, name, static_cast<std::uint32_t>(Misdeed::Heap));
}

// Whether the header of the block after `block`, a live block a plug-in
// took whose own header is whole, is past believing: its size too small or
// misaligned, or the block after it outside the heap `block` lies in (the
// break heap; for a block of another arena, its 64 MiB-aligned heap, where
// the top's header carries no arena bit). Where the heap is not one of
// those (the break heap moved elsewhere), nothing is told. Memory is read
// only where its page is mapped.
bool next_header_damaged(std::uintptr_t block) noexcept {
  constexpr std::uintptr_t kWord = sizeof(std::size_t);
  constexpr std::uintptr_t kMmapped = 0x2;
  constexpr std::uintptr_t kOtherArena = 0x4;
  constexpr std::uintptr_t kArenaHeap = std::uintptr_t{64} << 20;
  const auto read = block_header(block);
  if (!read) return false;
  const std::uintptr_t header = *read;
  if ((header & kMmapped) != 0) return false;
  const std::uintptr_t chunk = block - 2 * kWord;
  const std::uintptr_t next = chunk + (header & ~std::uintptr_t{7});
  if (next <= chunk || !readable((next + kWord) & ~(page_bytes - 1))) return false;
  const std::uintptr_t next_header = *reinterpret_cast<const volatile std::uintptr_t*>(next + kWord);
  const std::uintptr_t next_size = next_header & ~std::uintptr_t{7};
  // Two words: the fence at a heap's end.
  if (next_size < 2 * kWord || (next_size & (2 * kWord - 1)) != 0) return true;
  const std::uintptr_t next_end = next + next_size;
  if (next_end < next) return true;
  if ((header & kOtherArena) != 0) {
    const std::uintptr_t heap = chunk & ~(kArenaHeap - 1);
    return (next & ~(kArenaHeap - 1)) != heap || ((next_end - 1) & ~(kArenaHeap - 1)) != heap;
  }
  const auto brk_end = reinterpret_cast<std::uintptr_t>(::sbrk(0));
  if (chunk >= brk_end) return false;
  return next_end > brk_end;
}

// The count place of the plug-in one of whose live blocks (listed by its
// start, heap_count.h) lies next to a damaged header: its own (it wrote
// before its start) or the one after it (it wrote past its end). For a
// fault whose block the C library had not in hand (the program's own code
// meeting what the damage did), found as the process ends. kCounts none.
std::size_t heap_owner_anywhere() noexcept {
  std::size_t found = heap_count::kCounts;
  heap_count::each_listed_start(
      [](const void* block, std::size_t owner, void* context) noexcept {
        const auto at = reinterpret_cast<std::uintptr_t>(block);
        if (!header_damaged(at) && !next_header_damaged(at)) return false;
        *static_cast<std::size_t*>(context) = owner;
        return true;
      },
      &found);
  return found;
}

// The count place of the plug-in a heap fault on this thread is traced to:
// a listed block of its ends where a block with a damaged header begins (it
// wrote past its end), or begins itself at a damaged header (it wrote before
// its start), that block being the one the thread was giving back or the
// one after it, or one the C library's own frames hold in the registers
// the signal found or on the stack (its own freeing, as a thread's cache is
// emptied when the thread ends). kCounts none.
std::size_t heap_owner(std::uintptr_t sp, const void* context) noexcept {
  constexpr std::uintptr_t kChunkToBlock = 2 * sizeof(std::size_t);
  // Looked up in the table first: a header is read only where a plug-in's
  // block lies next to it, never at a place a stray word names.
  const auto traced = [](std::uintptr_t block) {
    if (block == 0) return heap_count::kCounts;
    std::size_t owner = heap_count::owner_below(reinterpret_cast<const void*>(block));
    if (owner == heap_count::kCounts) owner = heap_count::owner_at(reinterpret_cast<const void*>(block));
    return owner < heap_count::kCounts && header_damaged(block) ? owner : heap_count::kCounts;
  };
  // The block being given back is one the C library reads as well: the one
  // after it, as its header names it, is looked at too.
  const auto releasing = reinterpret_cast<std::uintptr_t>(heap_count::releasing);
  for (const std::uintptr_t block : {releasing, releasing != 0 ? block_after(releasing) : 0}) {
    if (const std::size_t owner = traced(block); owner < heap_count::kCounts) return owner;
  }
  // A register the signal found holding a block (the C library's own
  // frames keep the one they give back there as often as on the stack)
  // just before a block of a plug-in's whose header is damaged: the
  // register's own memory is never read (it may name a page that cannot be
  // read), only the listed block's header, which its plug-in was given.
  if (context != nullptr) {
    const auto* uc = static_cast<const ucontext_t*>(context);
    const auto near_damaged = [](std::uintptr_t word) {
      constexpr std::uintptr_t kLook = 1024;
      const std::uintptr_t from = word & ~(2 * sizeof(std::size_t) - 1);
      for (std::uintptr_t block = from; block >= from && block <= from + kLook; block += 2 * sizeof(std::size_t)) {
        const std::size_t owner = heap_count::owner_at(reinterpret_cast<const void*>(block));
        if (owner < heap_count::kCounts && header_damaged(block)) return owner;
      }
      return heap_count::kCounts;
    };
#if defined(__x86_64__)
    for (const greg_t word : uc->uc_mcontext.gregs) {
      if (const std::size_t owner = near_damaged(static_cast<std::uintptr_t>(word)); owner < heap_count::kCounts) return owner;
    }
#elif defined(__aarch64__)
    for (const auto word : uc->uc_mcontext.regs) {
      if (const std::size_t owner = near_damaged(static_cast<std::uintptr_t>(word)); owner < heap_count::kCounts) return owner;
    }
#endif
  }
  if (sp == 0) return heap_count::kCounts;
  // The C library holds a block by its own header's place as often as by
  // the block: either may be on the stack.
  std::uintptr_t at = sp & ~std::uintptr_t{sizeof(std::uintptr_t) - 1};
  std::uintptr_t end = at + kStackLook;
  if (own_stack_top != 0 && own_stack_top > at && own_stack_top < end) end = own_stack_top;
  std::uintptr_t checked_page = 0;
  for (; at + sizeof(std::uintptr_t) <= end; at += sizeof(std::uintptr_t)) {
    const std::uintptr_t page = at & ~(page_bytes - 1);
    if (page != checked_page) {
      if (own_stack_top == 0 && !readable(page)) break;
      checked_page = page;
    }
    const std::uintptr_t word = *reinterpret_cast<const std::uintptr_t*>(at);
    for (const std::uintptr_t block : {word, word + kChunkToBlock}) {
      if (const std::size_t owner = traced(block); owner < heap_count::kCounts) return owner;
    }
  }
  return heap_count::kCounts;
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
constexpr std::size_t kCrashSignalCount = std::size(kCrashSignals);

int crash_signal_index(int signal) noexcept {
  for (std::size_t i = 0; i < kCrashSignalCount; ++i) {
    if (kCrashSignals[i] == signal) return static_cast<int>(i);
  }
  return -1;
}

// The process that installed the crash note: a child it forks (a plug-in
// starting a helper program) inherits the handlers and the marks, and its
// exits are not this process's.
std::atomic<pid_t> armed_pid{0};

// A handler found in the crash note's place, to be handed a fault the crash
// note does not end the process for. Its address and whether it takes the
// signal's details.
struct ChainedHandler {
  std::atomic<void*> code{nullptr};
  std::atomic<bool> takes_info{false};
};
// Per crash signal: the handler installed before the crash note was, the
// last one the program's own code installed after it (its mending of a fault
// in a cut file mapping), and the last one a plug-in installed after it (a
// maker's crash reporter).
ChainedHandler handler_before[kCrashSignalCount];
ChainedHandler program_handler[kCrashSignalCount];
ChainedHandler plugin_handler[kCrashSignalCount];
std::atomic<bool> before_in_program[kCrashSignalCount];
std::atomic<bool> crash_note_installed{false};
std::mutex chain_mutex;

// Per crash signal, once the crash note is in place: the handler a caller of
// sigaction is told is installed (the last one set, or the one before the
// crash note), as if the crash note were not there. Changed and read under
// a spin lock: sigaction may be called from a signal handler, such as a
// plug-in's reporter restoring the default inside the crash note's call.
struct sigaction told_action[kCrashSignalCount];
std::atomic_flag told_busy = ATOMIC_FLAG_INIT;

class ToldLock {
 public:
  ToldLock() noexcept {
    while (told_busy.test_and_set(std::memory_order_acquire)) ::sched_yield();
  }
  ~ToldLock() { told_busy.clear(std::memory_order_release); }
  ToldLock(const ToldLock&) = delete;
  ToldLock& operator=(const ToldLock&) = delete;
};

// The address range of the program's own executable (where the crash note
// itself is), found as the crash note is installed: asking the loader later
// (dladdr) would wait for ever behind a library whose constructor never came
// back.
std::atomic<std::uintptr_t> program_low{0};
std::atomic<std::uintptr_t> program_high{0};

// The C library's own sigaction, which the program's entries of both its
// names (sigaction and __sigaction) stand in front of: the crash note's own
// changes go to the kernel. Looked up once, before main: the lookup takes the
// loader's lock, which a library whose constructor never came back holds.
using LibraryAction = int (*)(int, const struct sigaction*, struct sigaction*);
LibraryAction library_action() noexcept {
  static const auto found = reinterpret_cast<LibraryAction>(::dlsym(RTLD_NEXT, "__sigaction"));
  return found;
}
[[maybe_unused]] const LibraryAction library_action_at_start = library_action();

int kernel_action(int signal, const struct sigaction* action, struct sigaction* before) noexcept {
  const LibraryAction real = library_action();
  if (real == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  return real(signal, action, before);
}

// Per thread: the crash signals whose note runs on it now (a chained handler
// that hands the fault back to the crash note re-enters it), and the fault
// last handed to a chained handler that came back, so that a fault that comes
// straight back is not handed on again.
thread_local unsigned crash_notes_running = 0;
struct FaultPlace {
  int signal = 0;
  std::uintptr_t pc = 0;
  std::uintptr_t address = 0;
  bool operator==(const FaultPlace&) const = default;
};
thread_local FaultPlace last_handed_on;

void on_crash_signal(int signal, siginfo_t* info, void* context);

struct sigaction crash_note_action() noexcept {
  struct sigaction action{};
  action.sa_sigaction = &on_crash_signal;
  // Not reset on entry: a fault the program's own handler mends, once handed
  // on, must still meet the crash note the next time.
  action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  return action;
}

bool is_crash_note(const struct sigaction& action) noexcept {
  return (action.sa_flags & SA_SIGINFO) != 0 && action.sa_sigaction == &on_crash_signal;
}

void* handler_code(const struct sigaction& action) noexcept {
  if ((action.sa_flags & SA_SIGINFO) != 0) return reinterpret_cast<void*>(action.sa_sigaction);
  if (action.sa_handler == SIG_DFL || action.sa_handler == SIG_IGN) return nullptr;
  return reinterpret_cast<void*>(action.sa_handler);
}

void keep(ChainedHandler& into, const struct sigaction& action) noexcept {
  into.takes_info.store((action.sa_flags & SA_SIGINFO) != 0);
  into.code.store(handler_code(action));
}

int note_program_range(dl_phdr_info* info, std::size_t, void*) {
  if (!holds(*info, reinterpret_cast<std::uintptr_t>(&on_crash_signal))) return 0;
  std::uintptr_t low = UINTPTR_MAX;
  std::uintptr_t high = 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type != PT_LOAD) continue;
    low = std::min<std::uintptr_t>(low, info->dlpi_addr + header.p_vaddr);
    high = std::max<std::uintptr_t>(high, info->dlpi_addr + header.p_vaddr + header.p_memsz);
  }
  program_low.store(low);
  program_high.store(high);
  return 1;
}

// Whether `code` lies in the program's own executable, not in a library it
// loaded.
bool in_program(const void* code) noexcept {
  const auto address = reinterpret_cast<std::uintptr_t>(code);
  return address >= program_low.load() && address < program_high.load();
}

// Hands the fault to a chained handler; false when there is none, or its code
// is no longer mapped (its library was unloaded). True when it came back.
bool hand_on(const ChainedHandler& chained, int signal, siginfo_t* info, void* context) noexcept {
  void* code = chained.code.load();
  if (code == nullptr) return false;
  if (!readable(reinterpret_cast<std::uintptr_t>(code) & ~(page_bytes - 1))) return false;
  if (chained.takes_info.load()) {
    reinterpret_cast<void (*)(int, siginfo_t*, void*)>(code)(signal, info, context);
  } else {
    reinterpret_cast<void (*)(int)>(code)(signal);
  }
  return true;
}

// Ends the process by the signal's own default action.
[[noreturn]] void end_by(int signal) noexcept {
  struct sigaction fallback{};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  kernel_action(signal, &fallback, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  ::syscall(SYS_exit_group, 128 + signal);
  __builtin_unreachable();
}

// Puts the crash note back in front of `signal` where a handler it called
// took its place through the kernel itself.
void reinstate(int signal) noexcept {
  struct sigaction now{};
  if (kernel_action(signal, nullptr, &now) != 0 || is_crash_note(now)) return;
  const struct sigaction action = crash_note_action();
  kernel_action(signal, &action, nullptr);
}

// Notes which thread the crash struck and whose code it struck in (memory
// stores and one probing system call, safe in a signal handler). A fault in a
// marked call or in a plug-in's code then ends the process: the next start
// sets that plug-in aside. Any other fault is first offered to the program's
// own handler, then, outside a marked call, to the handler a plug-in
// installed; one that comes back had the fault mended (or will see it again,
// and the crash note then ends the process without handing it on).
void on_crash_signal(int signal, siginfo_t* info, void* context) {
  const int index = crash_signal_index(signal);
  const unsigned bit = index >= 0 ? 1U << index : 0U;
  // Handed back by a handler this note called: the fault is noted already.
  if (index < 0 || (crash_notes_running & bit) != 0) end_by(signal);
  crash_notes_running |= bit;
  // No system call before the note: a forked child has no marks to note in
  // (its copy is dropped as it is forked), and a child sharing the memory
  // (vfork) only execs or exits.
  Marks* marks = signalled.load();
  const int slot = own_slot;
  std::uintptr_t pc = 0;
  std::uintptr_t sp = 0;
  faulting_place(context, pc, sp);
  const FaultPlace place{signal, pc, info != nullptr ? reinterpret_cast<std::uintptr_t>(info->si_addr) : 0};
  const bool again = last_handed_on == place;
  last_handed_on = {};
  const bool in_call = marks != nullptr && slot >= 0 && load(marks->slots[slot].name) != 0;
  std::uint32_t library = library_at(pc);
  const bool plugin_code = library != 0;
  if (library == 0) library = library_on_stack(sp);
  const std::uint32_t noted = slot >= 0 ? static_cast<std::uint32_t>(slot) + 1 : Marks::kSlots + 1;
  std::uint32_t none = 0;
  // Only the first note counts: a crash while the process is already ending
  // (another thread meeting what an exit took down) is not the cause.
  const bool first =
      marks != nullptr && std::atomic_ref<std::uint32_t>(marks->crash_slot).compare_exchange_strong(none, noted);
  if (first && library != 0) std::atomic_ref<std::uint32_t>(marks->blamed_name).store(name_in(*marks, library, slot));
  // A call that wrote past the end of its audio buffers, on any thread,
  // before its host could look: told as that, whatever the write then
  // damaged beyond them and wherever that ended the process.
  if (first) note_overruns_in_hand(*marks);
  // Outside any plug-in's code and call: a heap fault the C library met (a
  // block's damaged header) is traced to the plug-in whose block ran into it.
  // Else, on a thread of a plug-in's own, which runs nothing but its code,
  // the crash is that plug-in's wherever its code lies: in a library it
  // opened itself (dlopen), which no plug-in's library entered names.
  // (A library entered as it was opened, before any plug-in was made from
  // it, names none: the same holds there.)
  // Where the fault's own block does not trace it, the damage is looked for
  // next to every live block of the plug-ins, once the process is sure to
  // end here: a fault a handler mends (a page of a cut file) never waits for that.
  enum class LookAnywhere { No, AnyPlugin, TheBlamedOne };
  LookAnywhere look_anywhere = LookAnywhere::No;
  if (first && (library == 0 || load(marks->blamed_name) == 0) && !in_call) {
    const std::size_t owner = heap_owner(sp, context);
    if (owner == heap_count::kCounts) look_anywhere = LookAnywhere::AnyPlugin;
    const std::size_t own = heap_count::own_thread ? heap_count::index_of(heap_count::in_call) : heap_count::kCounts;
    if (owner < heap_count::kCounts) {
      note_heap_damage(*marks, static_cast<std::uint32_t>(owner + 1));
    } else if (own < heap_count::kCounts && own < Marks::kNames) {
      std::atomic_ref<std::uint32_t>(marks->blamed_name).store(static_cast<std::uint32_t>(own + 1));
    }
  } else if (first && !plugin_code) {
    // The C library meeting a damaged header inside a call (as the plug-in
    // gives a block back, or takes one the damage lies in): the damage is
    // told as what it is, on the plug-in whose block ran into it, whatever
    // call found it; the call's own step is noted as well.
    const std::size_t owner = heap_owner(sp, context);
    if (owner < heap_count::kCounts) {
      note_heap_damage(*marks, static_cast<std::uint32_t>(owner + 1));
    } else {
      look_anywhere = LookAnywhere::AnyPlugin;
    }
  } else if (first && library != 0) {
    // A crash in a plug-in's own code next to the heap it damaged itself:
    // told as the damage, the cause, as when the C library finds it later.
    look_anywhere = LookAnywhere::TheBlamedOne;
  }
  if (!again) {
    const auto came_back = [&](const ChainedHandler& chained) {
      if (!hand_on(chained, signal, info, context)) return false;
      // Mended, or it comes straight back: no crash to note yet.
      if (first) {
        std::atomic_ref<std::uint32_t>(marks->blamed_name).store(0);
        std::atomic_ref<std::uint32_t>(marks->crash_slot).store(0);
      }
      last_handed_on = place;
      reinstate(signal);
      crash_notes_running &= ~bit;
      return true;
    };
    const bool before_is_program = before_in_program[index].load();
    const ChainedHandler& program = program_handler[index].code.load() != nullptr || !before_is_program
                                        ? program_handler[index]
                                        : handler_before[index];
    const ChainedHandler& plugin = plugin_handler[index].code.load() != nullptr || before_is_program
                                       ? plugin_handler[index]
                                       : handler_before[index];
    if (!plugin_code && came_back(program)) return;
    if (!in_call && came_back(plugin)) return;
  }
  if (look_anywhere != LookAnywhere::No) {
    const std::size_t owner = heap_owner_anywhere();
    const std::uint32_t blamed = load(marks->blamed_name);
    if (owner < heap_count::kCounts && (look_anywhere == LookAnywhere::AnyPlugin || owner + 1 == blamed)) {
      note_heap_damage(*marks, static_cast<std::uint32_t>(owner + 1));
    }
  }
  end_by(signal);
}

void install_crash_note() noexcept {
  ::dl_iterate_phdr(&note_program_range, nullptr);
  const struct sigaction action = crash_note_action();
  // Under the lock every sigaction for these signals takes (fault_action):
  // none reaches the kernel between what is found here and the crash note.
  const ToldLock lock;
  for (std::size_t i = 0; i < kCrashSignalCount; ++i) {
    struct sigaction before{};
    if (kernel_action(kCrashSignals[i], nullptr, &before) != 0 || is_crash_note(before)) continue;
    keep(handler_before[i], before);
    told_action[i] = before;
    const void* code = handler_code(before);
    before_in_program[i].store(code != nullptr && in_program(code));
    kernel_action(kCrashSignals[i], &action, nullptr);
  }
  crash_note_installed.store(true);
}

}  // namespace

void note_crashes(Marks* marks) {
  // The process that starts the Guardian is the one its notes are for.
  armed_pid.store(::getpid());
  signalled.store(marks);
  static std::once_flag once;
  std::call_once(once, [] {
    const long page = ::sysconf(_SC_PAGESIZE);
    if (page > 0) page_bytes = static_cast<std::size_t>(page);
    prepare_this_thread();
    const std::lock_guard lock(chain_mutex);
    install_crash_note();
  });
}

namespace {

// A thread's alternate signal stack, given back when the thread ends. The
// guard's own changes of the alternate stack go to the kernel directly.
constexpr std::size_t kSignalStackBytes = 64 * 1024;
int set_signal_stack(const stack_t* stack, stack_t* before) noexcept {
  return static_cast<int>(::syscall(SYS_sigaltstack, stack, before));
}
thread_local void* guard_stack = nullptr;  // the memory below, without a destructor to register on first use
thread_local void* own_signal_stack = nullptr;

// Gives a thread's signal stack back as the thread ends. Through a key of
// the thread library, not a thread_local's destructor: registering one of
// those allocates, and a thread's first allocation makes it an arena of the
// C library's own (64 MiB of address space) even where its body never does.
void give_back_signal_stack(void* memory) {
  guard_stack = nullptr;
  own_signal_stack = nullptr;
  stack_t off{};
  off.ss_flags = SS_DISABLE;
  set_signal_stack(&off, nullptr);
  ::munmap(memory, kSignalStackBytes);
}

// The key, made once; none where the thread library has no key left.
std::optional<pthread_key_t> signal_stack_key() noexcept {
  static const std::optional<pthread_key_t> key = [] {
    pthread_key_t made{};
    return ::pthread_key_create(&made, &give_back_signal_stack) == 0 ? std::optional(made) : std::nullopt;
  }();
  return key;
}

sigset_t crash_signal_set() noexcept {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kCrashSignals) sigaddset(&set, signal);
  return set;
}

// What a thread had before the outermost guarded call it runs now.
thread_local int calls_open = 0;
thread_local sigset_t mask_before_call;
thread_local stack_t stack_before_call;
thread_local bool stack_set_for_call = false;

}  // namespace

void open_call() noexcept {
  if (calls_open++ != 0) return;
  const sigset_t fatal = crash_signal_set();
  ::pthread_sigmask(SIG_UNBLOCK, &fatal, &mask_before_call);
  stack_set_for_call = false;
  if (guard_stack != nullptr) {
    stack_t ours{};
    ours.ss_sp = guard_stack;
    ours.ss_size = kSignalStackBytes;
    stack_set_for_call = set_signal_stack(&ours, &stack_before_call) == 0;
  }
}

void close_call() noexcept {
  if (calls_open <= 0 || --calls_open != 0) return;
  ::pthread_sigmask(SIG_SETMASK, &mask_before_call, nullptr);
  if (stack_set_for_call) {
    stack_t before = stack_before_call;
    before.ss_flags &= SS_DISABLE;
    set_signal_stack(&before, nullptr);
  }
}

}  // namespace guardian_marks_detail

std::uintptr_t stack_top_of(pthread_t thread) noexcept {
  pthread_attr_t attributes;
  if (::pthread_getattr_np(thread, &attributes) != 0) return 0;
  void* low = nullptr;
  std::size_t size = 0;
  std::uintptr_t top = 0;
  if (::pthread_attr_getstack(&attributes, &low, &size) == 0) top = reinterpret_cast<std::uintptr_t>(low) + size;
  ::pthread_attr_destroy(&attributes);
  return top;
}

void prepare_this_thread(std::uintptr_t stack_top) noexcept {
  using namespace guardian_marks_detail;
  // A thread may start with the fatal signals held back by whoever made it
  // (a plug-in's call that blocked them): a fault there would end the process
  // without the crash note.
  const sigset_t fatal = crash_signal_set();
  ::pthread_sigmask(SIG_UNBLOCK, &fatal, nullptr);
  if (own_signal_stack != nullptr) return;
  own_stack_top = stack_top != 0 ? stack_top : stack_top_of(::pthread_self());
  const auto key = signal_stack_key();
  if (!key) return;
  void* memory = ::mmap(nullptr, kSignalStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return;
  stack_t stack{};
  stack.ss_sp = memory;
  stack.ss_size = kSignalStackBytes;
  if (set_signal_stack(&stack, nullptr) != 0 || ::pthread_setspecific(*key, memory) != 0) {
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    set_signal_stack(&off, nullptr);
    ::munmap(memory, kSignalStackBytes);
    return;
  }
  own_signal_stack = memory;
  guard_stack = memory;
}

std::optional<int> fault_action(int signal, const struct sigaction* action, struct sigaction* before,
                                const void* caller) noexcept {
  using namespace guardian_marks_detail;
  const int index = crash_signal_index(signal);
  if (index < 0) return std::nullopt;
  const ToldLock lock;
  // Before the crash note, the kernel's own; under the lock, so that none
  // slips in once the crash note is there.
  if (!crash_note_installed.load()) return kernel_action(signal, action, before);
  if (before != nullptr) *before = told_action[index];
  if (action == nullptr) return 0;
  told_action[index] = *action;
  // Kept for the faults the crash note hands on: the program's own code's
  // with the program's, anything else with the plug-ins'. Set back to the
  // default, the caller's side hands nothing on any more.
  if (const void* code = handler_code(*action)) {
    keep(in_program(code) ? program_handler[index] : plugin_handler[index], *action);
  } else {
    keep(caller != nullptr && in_program(caller) ? program_handler[index] : plugin_handler[index], *action);
  }
  return 0;
}

bool guardian_marks_detail::in_program_code(const void* code) noexcept {
  return code != nullptr && guardian_marks_detail::in_program(code);
}

bool is_guard_signal_stack(const void* stack) noexcept {
  return stack != nullptr && stack == guardian_marks_detail::guard_stack;
}

void note_exit_in_call() noexcept {
  using namespace guardian_marks_detail;
  // A child forked inside a call ends as it likes: the call is its parent's.
  if (::getpid() != armed_pid.load()) return;
  Marks* marks = signalled.load();
  const int slot = own_slot;
  if (marks == nullptr || slot < 0 || load(marks->slots[slot].name) == 0) return;
  std::uint32_t none = 0;
  std::atomic_ref<std::uint32_t>(marks->crash_slot).compare_exchange_strong(none, static_cast<std::uint32_t>(slot) + 1);
}

}  // namespace davud_plugin_guard
