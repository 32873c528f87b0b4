#pragma once
// The Zavodu Redovavi: keeps a plug-in of another maker that crashed the
// program from crashing it again. Risky steps (making an instance, starting
// it, loading or saving its state, opening its editor) leave a watch file in
// the Guardian folder for as long as they run; a file left behind by a process
// that died marks the plug-in, which is then set aside until the user
// releases it. Processing runs on the audio thread, where no file may be
// written: there each call names its plug-in in a slot of a memory-mapped
// marks file of this process (one slot per processing thread), set before and
// cleared after the call with plain stores; taking an instance down (its
// deactivation and destruction) is marked the same way. A crash signal notes
// in the same file which thread it struck and whose code it struck in: the
// plug-in library holding the faulting instruction, or else the nearest
// plug-in frame on the stack, is blamed on any thread, also on threads the
// plug-in started itself; failing both, the plug-in that thread's marked call
// was running. An exit inside a marked call is refused where the call can
// be left or its thread held (ends_in_calls.h); one that still goes on is
// noted like a crash. A call seen stuck is noted as hung, and is blamed when the program
// is then ended; one that must stay on its thread (starting, saving the
// state, taking the instance down) is given up there, the thread taken back
// from it (run_watched), and the plug-in set aside at once.
//
// The set-aside list is kept in the Guardian folder as well as in the
// settings: every change is written at once and durably, so a start that
// dies on the next plug-in has not forgotten the one it set aside.
//
// One Guardian serves the whole process: the application makes it at start
// and hands it to the instance factory and the editor windows. All members
// are safe to call from any thread.

#include <pthread.h>
#include <signal.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "davud/anchored/descriptor.h"
#include "davud/anchored/folder.h"

namespace davud_plugin_guard {

inline constexpr std::string_view kFolderName = "Guardian";
inline constexpr std::size_t kMaxIdBytes = 2048;
inline constexpr std::string_view kEditorReason = "DAVUD closed while this plug-in was opening its window";
inline constexpr std::string_view kLoadReason = "DAVUD closed while this plug-in was being loaded";
inline constexpr std::string_view kActivateReason = "DAVUD closed while this plug-in was starting to process audio";
inline constexpr std::string_view kStateLoadReason = "DAVUD closed while this plug-in was loading its state";
inline constexpr std::string_view kStateSaveReason = "DAVUD closed while this plug-in was saving its state";
inline constexpr std::string_view kProcessReason = "DAVUD closed while this plug-in was processing audio";
inline constexpr std::string_view kParamsReason = "DAVUD closed while this plug-in was handling its parameters";
inline constexpr std::string_view kWindowReason = "DAVUD closed while this plug-in was updating its window";
inline constexpr std::string_view kHangReason = "This plug-in stopped answering while it was processing audio";
inline constexpr std::string_view kSaveHangReason = "This plug-in stopped answering while it was saving its state";
inline constexpr std::string_view kStartHangReason = "This plug-in stopped answering while it was starting to process audio";
inline constexpr std::string_view kTeardownHangReason = "This plug-in stopped answering while it was shutting down";
inline constexpr std::string_view kLoadHangReason = "This plug-in stopped answering while it was being loaded";
inline constexpr std::string_view kStateLoadHangReason = "This plug-in stopped answering while it was loading its state";
inline constexpr std::string_view kEditorHangReason = "This plug-in stopped answering while it was opening its window";
inline constexpr std::string_view kParamsHangReason =
    "This plug-in stopped answering while it was handling its parameters";
inline constexpr std::string_view kWindowHangReason = "This plug-in stopped answering while it was updating its window";
inline constexpr std::string_view kTeardownReason = "DAVUD closed while this plug-in was shutting down";
inline constexpr std::string_view kCodeReason = "DAVUD closed when this plug-in's own code crashed";
inline constexpr std::string_view kOverrunReason = "This plug-in wrote past the end of its audio buffers";
inline constexpr std::string_view kDescriptorsReason = "This plug-in tried to close DAVUD's own files and connections";
inline constexpr std::string_view kMemoryReason = "This plug-in made DAVUD's memory grow until it would run out";
inline constexpr std::string_view kHeapReason = "DAVUD closed when it found damaged memory next to this plug-in's own";
inline constexpr std::string_view kEndReason = "This plug-in tried to end DAVUD from a thread of its own";
inline constexpr std::string_view kLimitsReason = "This plug-in tried to lower DAVUD's resource limits";
// An end of the process asked inside one of DAVUD's calls into the plug-in, by the step of the call (ends_in_calls.h).
inline constexpr std::string_view kEndInLoadReason = "This plug-in tried to end DAVUD while it was being loaded";
inline constexpr std::string_view kEndInEditorReason = "This plug-in tried to end DAVUD while it was opening its window";
inline constexpr std::string_view kEndInActivateReason =
    "This plug-in tried to end DAVUD while it was starting to process audio";
inline constexpr std::string_view kEndInStateLoadReason = "This plug-in tried to end DAVUD while it was loading its state";
inline constexpr std::string_view kEndInStateSaveReason = "This plug-in tried to end DAVUD while it was saving its state";
inline constexpr std::string_view kEndInProcessReason = "This plug-in tried to end DAVUD while it was processing audio";
inline constexpr std::string_view kEndInTeardownReason = "This plug-in tried to end DAVUD while it was shutting down";
inline constexpr std::string_view kEndInParamsReason =
    "This plug-in tried to end DAVUD while it was handling its parameters";
inline constexpr std::string_view kEndInWindowReason = "This plug-in tried to end DAVUD while it was updating its window";
inline constexpr std::string_view kMarksExtension = ".marks";
inline constexpr std::string_view kListName = "set-aside.json";

// What a call did that sets its plug-in aside while the process goes on: it
// wrote past its audio buffers, tried to close (or replace) one of the
// program's own descriptors (own_descriptors.h), or took so much memory that
// the process would run out (heap_count.h); or a thread of its own asked to
// end the process (plugins_threads.h), or a call lowered one of the
// process's resource limits (own_limits.h); or, noted by the crash note
// only, the C library found the heap damaged next to a block it took; or
// one of the program's calls into it asked to end the process (the end
// refused, ends_in_calls.h), one misdeed for each step of the call. Noted in
// the marks, so that a process that ends first has it set aside by the next
// start.
enum class Misdeed : std::uint32_t {
  None = 0,
  Overrun = 1,
  Descriptors = 2,
  Memory = 3,
  Heap = 4,
  End = 5,
  Limits = 6,
  EndInLoad = 7,
  EndInEditor = 8,
  EndInActivate = 9,
  EndInStateLoad = 10,
  EndInStateSave = 11,
  EndInProcess = 12,
  EndInTeardown = 13,
  EndInParams = 14,
  EndInWindow = 15,
};
std::string_view misdeed_reason(Misdeed misdeed) noexcept;

// The guarded steps with plug-in code; each has its word in the watch file or
// the process marks. Besides the risky steps, the main thread calls a
// plug-in's code while it runs: to hand it parameter values, ask for their
// texts or their mapping while nothing processes it (Params), and to serve its
// window and what it registered for it (idle, timers, descriptors, its
// callback requests, resizing, showing, hiding and closing it: Window). Those
// calls are watched too, so that one that never comes back, or asks to end
// the process, costs the plug-in and not the start.
enum class Step : std::uint8_t { Load, Editor, Activate, StateLoad, StateSave, Process, Teardown, Params, Window };
// The misdeed of a call of `step` that asked to end the process.
Misdeed end_in(Step step) noexcept;
// True for the reasons of those misdeeds.
bool is_end_in_call_reason(std::string_view reason) noexcept;
std::string_view kind_word(Step step) noexcept;
// The reason told for a call of this step that stopped answering.
std::string_view hang_reason(Step step) noexcept;

struct BlockedPlugin {
  std::string id;      // processor id, such as "vst3:" and 32 hex digits
  std::string reason;  // shown to the user
  // The plug-in's own name, as the process that set it aside knew it; empty
  // when unknown (it died before the plug-in was first made).
  std::string name;
  std::string track;  // the track it was on, as that process last knew it; empty when unknown

  friend bool operator==(const BlockedPlugin&, const BlockedPlugin&) = default;
};

// The Guardian folder inside a settings folder.
std::filesystem::path folder_in(const std::filesystem::path& settings_folder);

// The reason shown for a watch file of this kind ("editor", "load" and the
// other steps' words).
std::string_view reason_for(std::string_view kind) noexcept;

// A plug-in named in the marks file, as process calls hand it over: 0 names
// none (no marks file, or no room left for another name).
using ProcessName = std::uint32_t;
struct ProcessMarksFile;

// Guards one risky step: deletes its watch file when dropped, through the
// folder it was written in (never through what the folder's path names
// later). An empty Watch (no file was written) does nothing.
class Watch {
 public:
  Watch() = default;
  Watch(davud_anchored::Folder folder, const std::string& name)
      : file_(folder.shown() / name), folder_(std::move(folder)) {}
  Watch(Watch&& other) noexcept
      : file_(std::exchange(other.file_, std::nullopt)), folder_(std::exchange(other.folder_, std::nullopt)) {}
  Watch& operator=(Watch&& other) noexcept;
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;
  ~Watch();

  const std::optional<std::filesystem::path>& file() const noexcept { return file_; }

 private:
  void finish() noexcept;
  std::optional<std::filesystem::path> file_;
  std::optional<davud_anchored::Folder> folder_;
};

class Guardian {
 public:
  Guardian() = default;
  ~Guardian();
  Guardian(const Guardian&) = delete;
  Guardian& operator=(const Guardian&) = delete;

  // Collects the leftovers of dead processes in `folder`, installs `saved`
  // plus the new leftovers as the blocked list, takes this process's lock and
  // returns every leftover found now (also those already in `saved`).
  std::vector<BlockedPlugin> start(const std::filesystem::path& folder, std::vector<BlockedPlugin> saved);

  // Starts guarding one step with plug-in `id`; `editor` marks an editor opening.
  Watch watch(bool editor, std::string_view id);
  Watch watch(Step step, std::string_view id);

  // The name that process calls of plug-in `id` mark their slot with; the
  // same id gets the same name. `code`, an address inside the plug-in's own
  // library, lets a crash in that library be blamed on it. `shown`, the
  // plug-in's own name, goes with every later note of it (the marks, the
  // watch files, the set-aside list, also an entry set aside before its
  // name was known), so that a next start names it even when no scan lists
  // it again. Not for the audio thread.
  ProcessName process_name(std::string_view id, const void* code = nullptr, std::string_view shown = {});
  // The track plug-in `id` is on, told by whoever makes its instance for a
  // track; it goes with the notes of it as its own name does. Not for the
  // audio thread.
  void note_track(std::string_view id, std::string_view track);
  // Marks the calling thread's slot with `name` before a process call (or
  // another call of `step`) and clears it after: plain stores into the mapped
  // file, no lock, allocation or system call that may wait, so both may run
  // on the audio thread. Entering also makes the fatal signals deliverable
  // and puts the thread's alternate signal stack in place for the call,
  // and has the thread's heap entries count for `name` (heap_count.h);
  // leaving puts back what the thread had.
  void enter_process(ProcessName name, Step step = Step::Process) noexcept;
  void leave_process() noexcept;
  // Notes what a call of plug-in `name` did (it wrote past the end of the
  // audio buffers it was handed, as its host found the guard areas after
  // them changed): a plain store, so the audio thread may call it. The hang
  // watch then sets the plug-in aside and tells it with the stuck ones
  // (take_stuck); a process that ends first has it set aside by the next
  // start. The first misdeed of a name stands.
  void note_misdeed(ProcessName name, Misdeed misdeed) noexcept;
  // Whether a misdeed of plug-in `name` was noted: its instances are called
  // no more. A plain load, for the audio thread.
  bool misbehaved(ProcessName name) const noexcept;
  // Sets aside at once every plug-in whose misdeed was noted since the last
  // look, telling each with the stuck ones: the hang watch does it twice a
  // second, and a bounce before it tells what it left out. Not for the
  // audio thread.
  void set_misdeeds_aside();
  // Runs `call`, a call into plug-in `name` that must stay on the calling
  // thread (taking the instance down, starting it, saving its state), marked
  // as `step`. When it has not come back after hang_seconds, the hang watch
  // sets the plug-in aside, tells it as stuck and takes the thread back: the
  // plug-in's call is left where it was (the host calls into it through
  // call_foreign, where the thread lands), this returns false, and the
  // instance must never be called again, not even to be destroyed. True
  // when the call came back; an exception it throws passes on. Without a
  // name the call simply runs.
  template <class Call>
  bool run_watched(ProcessName name, Step step, Call&& call) {
    return run_watched(name, step, [](void* c) { (*static_cast<std::remove_reference_t<Call>*>(c))(); }, &call);
  }
  bool run_watched(ProcessName name, Step step, void (*call)(void*), void* context);
  // Whether a call of plug-in `name` made through run_watched was taken back
  // (it stopped answering, or asked to end the process there): whatever
  // else of it its hosts hold (its window, the instance the window belongs
  // to, the timers it registered) is called no more, not even to be
  // destroyed. A plain load.
  bool left_behind(ProcessName name) const noexcept;
  // The plug-ins whose process call has not come back for at least
  // `seconds`, each once; the slot is marked hung, so that the next start
  // names the hang when this process does not recover. Not for the audio thread.
  std::vector<std::string> stuck_in_process(double seconds);
  // Looks for stuck calls on a thread of its own every half second (the
  // window may be waiting for the audio thread too), setting each stuck
  // plug-in aside with the hang as its reason and taking back the thread of
  // a call made through run_watched; stops with the Guardian.
  // `seconds` is also how long a call the window waits for may take
  // (hang_seconds). Called again, the running watch takes the new time.
  // Ends the process, naming what it must add, where it has not set up its
  // side of the guard (setup.h: the hold around the allocator, the trial
  // program).
  void watch_for_hangs(double seconds);
  // Does at once what the watch does for calls stuck for hang_seconds, for
  // the calls that have not come back for at least `seconds` (the watch saw
  // them standing that long): an audio device whose callback stalled in one
  // is opened again right after, and must make no instance of that plug-in.
  // Not for the audio thread.
  void set_stuck_aside(double seconds);
  double hang_seconds() const noexcept { return hang_seconds_.load(); }
  // How fast the program's anonymous resident memory grew over the last two
  // seconds, in bytes a second, as the hang watch samples it twice a second
  // (MemoryGrowth); 0 before the watch runs or while it does not grow.
  double memory_growth() const noexcept { return memory_growth_.load(std::memory_order_relaxed); }
  // The plug-ins (ids) whose own calls took most of that growth on the heap
  // (each at least a quarter of it, heap_count.h), the largest first; none
  // when no plug-in's calls explain it, when the memory grew by other means
  // or outside their calls.
  std::vector<std::string> memory_growers() const;
  // Gives each plug-in's heap count its ceiling from the memory the process
  // has left (memory_room.h), and, where too little is left for the program
  // itself, notes every plug-in whose calls still take more since the last
  // look: the hang watch looks twice a second, and a bounce as it starts
  // (it may take memory faster than that). Not for the audio thread.
  void look_at_memory();
  // Keeps plug-in `id` as the one told as making the memory grow fast, so
  // that running out of memory later can name it; empty forgets it.
  void note_memory_grower(std::string_view id);
  std::string memory_grower() const;
  // At a quit: the plug-ins whose process call is still running and has not
  // come back a moment later, set aside with the hang as their reason (a
  // healthy call takes milliseconds). The sound may have stopped only just,
  // before the watch could see it. Not for the audio thread.
  std::vector<std::string> stuck_at_end();
  // Sets a plug-in aside that stopped answering and keeps it, with the
  // reason, for the next take_stuck (each id once).
  void note_hang(std::string_view id, std::string_view reason);
  // The plug-ins found stuck since the last call, with what they were doing.
  std::vector<BlockedPlugin> take_stuck();

  // The plug-in marks name `name` stands for: its id, its own name and its
  // track as far as known (no reason); none for a name never given.
  std::optional<BlockedPlugin> named(ProcessName name) const;

  // Told by each guarded instance as it is made and once it is taken down.
  // A thread that outlives the application (a clock a link still holds)
  // takes its instances down as it ends, which may come as the Guardian is
  // dropped: its end waits for them while they are taken down (up to twice
  // the hang time and a second, as a teardown that hangs is given up after
  // the hang time; not for one left in a thread stuck for good), so that none
  // is taken down in a Guardian that is gone.
  void instance_made() noexcept;
  void instance_gone() noexcept;

  std::vector<BlockedPlugin> blocked() const;
  // Removes every entry with this id.
  void release(std::string_view id);
  // Sets a plug-in aside now (one that stopped answering), unless it is
  // already, and writes the list to the Guardian folder before it returns.
  void set_aside(std::string_view id, std::string_view reason);
  bool is_blocked(std::string_view id) const;
  // Changes with every start and every release that removed something.
  std::uint64_t revision() const noexcept { return revision_.load(); }

 private:
  // Sets a plug-in aside unless it is already; with `tell`, it is among the
  // stuck to be told from the same moment on.
  void block(std::string_view id, std::string_view reason, bool tell);

  mutable std::mutex mutex_;
  davud_anchored::Descriptor lock_;  // this process's lock file, held locked
  std::vector<BlockedPlugin> blocked_;
  std::optional<std::filesystem::path> folder_;  // set only while the lock is held
  std::optional<davud_anchored::Folder> own_;    // that folder as it was opened, with folder_
  std::optional<std::filesystem::path> list_folder_;  // where the set-aside list is kept; set by start
  std::mutex list_mutex_;  // one change of the kept list at a time; never taken inside mutex_
  // Adds `added` (when it has an id; an entry kept without a name takes the
  // name given) and removes `removed` (when not empty) in the kept list, as
  // the file holds it now, and writes it back.
  void keep_list(const std::vector<BlockedPlugin>& added, std::string_view removed);
  std::atomic<std::uint64_t> next_watch_{0};
  std::atomic<std::uint64_t> revision_{0};
  // The mapped marks file of this process; set by start, unmapped at the end.
  std::atomic<ProcessMarksFile*> marks_{nullptr};
  std::vector<std::string> process_names_;  // behind mutex_; name n is process_names_[n - 1]
  struct Known {
    std::string id;
    std::string name;   // the plug-in's own
    std::string track;  // the one it is on
  };
  std::vector<Known> known_;  // behind mutex_
  Known known_of(std::string_view id) const;  // with mutex_ held; empty texts when unknown
  Known& known_entry(std::string_view id);     // with mutex_ held; made when missing
  // Writes the known name and track after the id of marks name `name`, as far as they fit; with mutex_ held.
  void mark_known(ProcessName name);
  struct SlotSeen {
    std::uint64_t calls = 0;
    std::uint64_t restarts = 0;  // of the call's time (guardian_marks.h), as last seen
    double since = 0.0;  // seconds on the steady clock
    bool told = false;
  };
  std::vector<SlotSeen> seen_;  // behind mutex_; one per slot
  struct Stuck {
    std::string id;
    Step step = Step::Process;
    int slot = 0;
    std::uint64_t calls = 0;
    Misdeed misdeed = Misdeed::None;  // the end its call asked for, held there; it is told by that
  };
  // The marked calls that have not come back for `seconds`, each told once.
  std::vector<Stuck> stuck_calls(double seconds);
  std::vector<BlockedPlugin> stuck_;  // behind mutex_; found stuck, not yet taken
  std::vector<bool> misdeed_told_;     // behind mutex_; per name, once its misdeed was set aside
  std::atomic<double> hang_seconds_{3.0};
  std::atomic<int> instances_{0};  // guarded instances made and not yet taken down
  static constexpr std::size_t kLeftNames = 256;  // one per name of the marks file
  std::array<std::atomic<bool>, kLeftNames> left_{};  // by name - 1: a watched call of it was taken back
  std::atomic<double> memory_growth_{0.0};
  std::vector<std::string> memory_growers_;  // behind mutex_
  std::vector<std::int64_t> counts_at_look_;  // behind mutex_; the heap counts at the last look_at_memory
  std::string memory_grower_;  // behind mutex_
  std::jthread hang_watch_;         // last: stops before the rest goes
};

// The process marks of a Guardian held for the calls of one instance.
class ProcessWatch {
 public:
  ProcessWatch() = default;
  ProcessWatch(Guardian* guardian, ProcessName name) : guardian_(guardian), name_(name) {}
  void enter(Step step = Step::Process) const noexcept {
    if (guardian_ != nullptr && name_ != 0) guardian_->enter_process(name_, step);
  }
  void leave() const noexcept {
    if (guardian_ != nullptr && name_ != 0) guardian_->leave_process();
  }
  void note_misdeed(Misdeed misdeed) const noexcept {
    if (guardian_ != nullptr) guardian_->note_misdeed(name_, misdeed);
  }
  bool misbehaved() const noexcept { return guardian_ != nullptr && guardian_->misbehaved(name_); }
  bool left_behind() const noexcept { return guardian_ != nullptr && guardian_->left_behind(name_); }
  // Guardian::run_watched for this instance; without a Guardian the call simply runs.
  template <class Call>
  bool run(Step step, Call&& call) const {
    if (guardian_ == nullptr) {
      call();
      return true;
    }
    return guardian_->run_watched(name_, step, std::forward<Call>(call));
  }

 private:
  Guardian* guardian_ = nullptr;
  ProcessName name_ = 0;
};

// The Guardian the application started for this process, for the places that
// make hosted instances without one handed to them (the engine's probes and
// offline renders); none until it is set.
void set_process_guardian(Guardian* guardian) noexcept;
Guardian* process_guardian() noexcept;

// Gives the calling thread an alternate signal stack of its own, so that a
// crash that used up the thread's stack still reaches the crash note; freed
// when the thread ends. Once per thread; later calls do nothing. Neither
// allocates, given the top of the thread's stack (`stack_top_of` it, which
// allocates, from another thread); without it (0) the thread asks itself.
void prepare_this_thread(std::uintptr_t stack_top = 0) noexcept;
// The top of `thread`'s stack as the thread library tells it; 0 when it cannot.
std::uintptr_t stack_top_of(pthread_t thread) noexcept;

// Whether the calling thread's alternate signal stack is the one
// prepare_this_thread gave it: the stack a crash note needs once the thread's
// own stack is used up, which no plug-in may take away.
bool is_guard_signal_stack(const void* stack) noexcept;

// The program's sigaction and signal (its entries stand in front of the C
// library's, for the libraries it loads too) hand each call for a fatal
// signal here, and answer what this answers (sigaction's result). Once the
// crash note is in place a new handler (a plug-in's crash reporter,
// installed as its library loads, as its instance starts, or again and
// again from a thread of its own) is kept as the one the crash note hands
// the faults it does not end the process for, never installed in its place,
// and `before` is the handler last set (or the one before the crash note),
// as if the crash note were not there; before that, the call goes to the
// kernel, never at the same time as the crash note is installed. A handler
// in the program's own code is kept apart from the plug-ins'; the default or
// ignoring set back goes to the side of `caller`, the address the call came
// from. Safe in a signal handler. None for any other signal: the C library's
// own entry is for those.
std::optional<int> fault_action(int signal, const struct sigaction* action, struct sigaction* before,
                                const void* caller) noexcept;

// Notes, when the calling thread is inside a marked plug-in call, that the
// process is ending there (exit or _exit called by the plug-in): the next
// start blames that call. Safe in a signal handler and on the audio thread.
void note_exit_in_call() noexcept;

}  // namespace davud_plugin_guard
