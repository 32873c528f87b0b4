#pragma once
// The marks file of a process as it lies in memory and on disk, and the
// table of plug-in libraries' address ranges the crash note blames by. The
// Guardian writes names and slots; the crash signal and the exit note read
// them and write the blame, so once set up nothing here takes a lock or
// allocates (the crash note's one system call only asks whether a page of a
// stack it does not know is mapped).

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace davud_plugin_guard {

struct ProcessMarksFile {
  static constexpr std::size_t kNames = 256;
  static constexpr std::size_t kNameBytes = 256;
  static constexpr std::size_t kSlots = 64;
  static constexpr char kMagic[8] = {'D', 'V', 'D', 'M', 'A', 'R', 'K', '3'};
  struct Slot {
    std::uint32_t name;   // 0 while no marked call runs on the slot's thread
    std::uint32_t hung;   // 1 once that call was seen stuck
    std::uint64_t calls;  // marked calls begun on the slot's thread
    std::uint32_t step;   // the Step of the marked call
    std::uint32_t spare;
  };
  char magic[8];
  std::uint32_t names_used;
  std::uint32_t crash_slot;  // 0 no crash noted; the crashing thread's slot + 1; kSlots + 1 another thread
  std::uint32_t blamed_name;  // the name whose library the crash struck in; 0 none found
  std::uint32_t spare;

  char names[kNames][kNameBytes];  // each NUL-terminated
  std::uint32_t name_library[kNames];  // the library of each name, as numbered by the code table; 0 unknown
  // What a call of that name did that sets it aside though the process goes
  // on (a Misdeed; 0 none): the first one noted stands.
  std::uint32_t misdeed[kNames];
  Slot slots[kSlots];
};

namespace guardian_marks_detail {

// The slot of the calling thread: handed out once per thread from one count
// for the whole process, since a thread may process for any Guardian; -2
// when every slot is taken (that thread's calls go unmarked); -1 not yet.
extern thread_local int own_slot;
int slot_of_this_thread() noexcept;

// Starts anew the time the hang watch counts against the calling thread's
// marked call, which goes on as the same call (a take-back still finds it):
// the time the program spent on the call's behalf, a library's load tried
// in a process of its own before it is loaded here, is not the plug-in's.
// No lock, no allocation.
void restart_stuck_clock() noexcept;
// How often that was done on `slot`, which the hang watch compares as it
// compares the slot's calls.
std::uint64_t stuck_clock_restarts(int slot) noexcept;

// The marks file the crash signal writes to: one per process, as signals are.
extern std::atomic<ProcessMarksFile*> signalled;

// Notes the misdeed (a Misdeed's value) of name `name` unless one is noted
// already: a plain exchange, for any thread.
inline void note_misdeed(ProcessMarksFile& marks, std::uint32_t name, std::uint32_t misdeed) noexcept {
  if (name == 0 || name > ProcessMarksFile::kNames || misdeed == 0) return;
  std::uint32_t none = 0;
  std::atomic_ref<std::uint32_t>(marks.misdeed[name - 1]).compare_exchange_strong(none, misdeed, std::memory_order_release);
}

// The name of the marked call the calling thread runs; 0 none.
inline std::uint32_t name_in_call(const ProcessMarksFile& marks, int slot) noexcept {
  if (slot < 0 || slot >= static_cast<int>(ProcessMarksFile::kSlots)) return 0;
  return std::atomic_ref<const std::uint32_t>(marks.slots[slot].name).load(std::memory_order_acquire);
}

// Notes, for the crash note, the misdeed of writing past its audio buffers
// for every plug-in whose process call runs with buffers in hand
// (audio_guards.h) that show it: told as that, not as the heap damage the
// write did beyond them. Plain loads, and a probing system call per page.
void note_overruns_in_hand(ProcessMarksFile& marks) noexcept;

// Installs the crash note and the exit note once per process.
void note_crashes(ProcessMarksFile* marks);

// Around the outermost guarded call a thread runs: the fatal signals made
// deliverable and the thread's own alternate signal stack put in place (a
// plug-in may have held them back or turned it off), and both as they were
// before once the call came back. A few system calls that never wait; no
// lock, no allocation, so the audio thread's calls run them too.
void open_call() noexcept;
void close_call() noexcept;

// Runs `call(context)` on this thread, which holds marked call number
// `calls` on `slot`, so that take_back can end it from another thread: the
// thread then leaves the plug-in's code where it was, at the foreign call it
// is in (call_foreign), and this returns false. True when the call came back
// by itself. An exception the call throws passes on.
bool run_taken_back(int slot, std::uint64_t calls, void (*call)(void*), void* context);
// Whether the calling thread runs a watched call now (run_taken_back), so
// that a foreign call that does not come back is taken back.
bool in_watched_call() noexcept;
// Leaves the plug-in's code the calling thread runs for the landing of its
// watched call (call_foreign), as a take-back does, where one waits there
// and the thread is inside no held section: the watched call then answers
// false. Returns where there is none.
void land_from_plugins_code() noexcept;
// Takes the thread of `slot` back from its marked call number `calls`, when
// that call runs under run_taken_back; does nothing for another call, one
// that came back, or a thread whose calls cannot be taken back (the audio
// thread's). True when the thread was asked.
bool take_back(int slot, std::uint64_t calls) noexcept;

// The library holding `code`, numbered from 1 in the process-wide code table
// (entered with its address ranges on first sight); 0 for the program's own
// code or an address in no library. Not for the audio thread.
std::uint32_t library_of(const void* code);

// The number of the library in the code table holding `code`, without
// entering any; 0 for an address in no library entered. No lock.
std::uint32_t library_entered_at(const void* code) noexcept;
// Enters a plug-in's library, opened as `handle`, into the code table as its
// load returns, before any plug-in is made from it. Not for the audio thread.
void enter_opened_library(void* handle) noexcept;

// Whether `code` lies in the program's own executable, not in a library it
// loaded; false for all before the crash note is in place. No lock.
bool in_program_code(const void* code) noexcept;

// The plug-in whose code runs on the calling thread: that of its marked
// call, else the one a thread of a plug-in's own counts its memory for,
// else the first one made from the library holding `caller`; 0 none.
std::uint32_t name_of_calling_plugin(const ProcessMarksFile& marks, const void* caller) noexcept;

// Whether a thread of a plug-in's own asked to end the process from the code
// of `library` before any plug-in made from it was named
// (plugins_threads.h): the first one named is noted as having tried.
bool library_ended(std::uint32_t library) noexcept;

}  // namespace guardian_marks_detail

}  // namespace davud_plugin_guard
