#include "davud/plugin_guard/guardian.h"

#include "guardian_list.h"
#include "guardian_marks.h"

#include "davud/plugin_guard/heap_count.h"
#include "davud/plugin_guard/kept_state.h"
#include "davud/plugin_guard/memory_growth.h"
#include "davud/plugin_guard/memory_room.h"
#include "davud/plugin_guard/own_descriptors.h"
#include "davud/plugin_guard/setup.h"

#include "davud/anchored/descriptor.h"
#include "davud/anchored/own_folder.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>

namespace davud_plugin_guard {

namespace {

namespace fs = std::filesystem;

// Watch files hold two short lines; anything much larger is not one.
constexpr std::uintmax_t kMaxWatchFileBytes = 64 * 1024;

bool valid_utf8(std::string_view s) noexcept {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t extra = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + extra >= s.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    const std::uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
    if (cp < smallest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

std::string_view trim(std::string_view s) noexcept {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// Line `index` (0-based) of a text; lines end at "\n" with a "\r" before it
// dropped; a missing line is empty.
std::string_view line_of(std::string_view text, std::size_t index) noexcept {
  for (std::size_t i = 0; i < index; ++i) {
    const std::size_t nl = text.find('\n');
    if (nl == std::string_view::npos) return {};
    text.remove_prefix(nl + 1);
  }
  std::string_view line = text.substr(0, text.find('\n'));
  if (text.find('\n') != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

std::optional<std::string> read_text(const fs::path& file) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(file, ec);
  if (ec || size > kMaxWatchFileBytes || !fs::is_regular_file(file, ec)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad() || !valid_utf8(text)) return std::nullopt;
  return text;
}

bool try_lock(int fd) noexcept { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }

// The owner of a pid text is gone only when that is certain: its lock file is
// missing, or we could take the lock ourselves. A lock file we cannot open or
// test (no permission, no descriptors left) says nothing, and treating its
// owner as dead would set a live instance's plug-ins aside.
bool owner_gone(const fs::path& folder, std::string_view pid) {
  const fs::path lock = folder / (std::string(pid) + ".lock");
  // Closed on the way out, which also releases a successful test lock at once.
  const davud_anchored::Descriptor fd(::open(lock.c_str(), O_RDWR | O_CLOEXEC));
  if (!fd) return errno == ENOENT;
  return ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0;
}

std::string own_pid() { return std::to_string(static_cast<long long>(::getpid())); }

}  // namespace

namespace {

using Marks = ProcessMarksFile;
static_assert(std::atomic_ref<std::uint32_t>::is_always_lock_free && std::atomic_ref<std::uint64_t>::is_always_lock_free);
// One heap count for each name, kept with each memory sample.
static_assert(Marks::kNames == heap_count::kCounts && MemoryGrowth::kCounts == heap_count::kCounts);
static_assert(heap_count::Count::is_always_lock_free);

// The heap counts of the guarded calls the calling thread's current call was
// made inside (a plug-in's call that calls into another), innermost last, to
// count in again as each inner call returns.
thread_local std::array<heap_count::Count*, 8> heap_counts_outside{};
thread_local int heap_calls_deep = 0;

using guardian_marks_detail::own_slot;
using guardian_marks_detail::slot_of_this_thread;

// Maps this process's marks file `name` of `folder`; none when it cannot be made.
// Marks kept in this process alone, where no marks file can be made: the
// hang watch still sees stuck calls, though no later start reads them.
Marks* memory_marks() {
  void* at = ::mmap(nullptr, sizeof(Marks), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED) return nullptr;
  auto* marks = static_cast<Marks*>(at);
  std::memcpy(marks->magic, Marks::kMagic, sizeof marks->magic);
  return marks;
}

Marks* map_marks(const davud_anchored::Folder& folder, const std::string& name) {
  davud_anchored::Descriptor fd(
      ::openat(folder.fd(), name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!fd) return nullptr;
  void* at = MAP_FAILED;
  if (::ftruncate(fd.get(), static_cast<off_t>(sizeof(Marks))) == 0) {
    at = ::mmap(nullptr, sizeof(Marks), PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
  }
  fd.reset();
  if (at == MAP_FAILED) {
    ::unlinkat(folder.fd(), name.c_str(), 0);
    return nullptr;
  }
  auto* marks = static_cast<Marks*>(at);
  std::memcpy(marks->magic, Marks::kMagic, sizeof marks->magic);
  return marks;
}

// A plug-in made from a library whose code a thread of its own asked to end
// the process with before it was named (plugins_threads.h) is the one that tried.
void note_ended_library(Marks& marks, ProcessName name, std::uint32_t library) {
  if (library != 0 && guardian_marks_detail::library_ended(library)) {
    guardian_marks_detail::note_misdeed(marks, name, static_cast<std::uint32_t>(Misdeed::End));
  }
}

// The end marks name `name` asked for inside a call, which holds its
// thread there (ends_in_calls.h): a call seen stuck for it is told as that.
// None for none, and for any other misdeed (a call that hangs after it took
// too much memory is told as stuck).
Misdeed end_held_of(Marks& marks, std::uint32_t name) {
  if (name == 0 || name > Marks::kNames) return Misdeed::None;
  const auto misdeed =
      static_cast<Misdeed>(std::atomic_ref<std::uint32_t>(marks.misdeed[name - 1]).load(std::memory_order_acquire));
  return is_end_in_call_reason(misdeed_reason(misdeed)) ? misdeed : Misdeed::None;
}

Step step_of(std::uint32_t word) {
  return word <= static_cast<std::uint32_t>(Step::Window) ? static_cast<Step>(word) : Step::Process;
}

std::string_view slot_reason(const Marks::Slot& slot) {
  const Step step = step_of(slot.step);
  return slot.hung != 0 ? hang_reason(step) : reason_for(kind_word(step));
}

// The plug-ins a dead process's marks file blames.
std::vector<BlockedPlugin> marked_in(const fs::path& file) {
  std::vector<BlockedPlugin> found;
  std::error_code ec;
  if (fs::file_size(file, ec) != sizeof(Marks) || ec) return found;
  auto marks = std::make_unique<Marks>();
  std::ifstream in(file, std::ios::binary);
  if (!in.read(reinterpret_cast<char*>(marks.get()), sizeof(Marks))) return found;
  if (std::memcmp(marks->magic, Marks::kMagic, sizeof marks->magic) != 0) return found;
  const std::size_t used = std::min<std::size_t>(marks->names_used, Marks::kNames);
  const auto add = [&](std::uint32_t name, std::string_view reason) {
    if (name == 0 || name > used) return;
    const char* text = marks->names[name - 1];
    const std::size_t id_bytes = ::strnlen(text, Marks::kNameBytes - 1);
    const std::string id(text, id_bytes);
    if (id.empty() || !valid_utf8(id)) return;
    if (std::ranges::any_of(found, [&](const BlockedPlugin& b) { return b.id == id; })) return;
    // The plug-in's own name and its track, as far as there was room for them after the id.
    std::size_t at = id_bytes + 1;
    const auto next_text = [&] {
      std::string part;
      if (at < Marks::kNameBytes - 1) {
        part.assign(text + at, ::strnlen(text + at, Marks::kNameBytes - 1 - at));
        at += part.size() + 1;
      }
      return valid_utf8(part) ? part : std::string();
    };
    std::string shown = next_text();
    std::string track = next_text();
    found.push_back({id, std::string(reason), std::move(shown), std::move(track)});
  };
  // A crash in a plug-in's own code blames that plug-in, whatever thread it
  // struck and whatever call was marked there: with the step of the crashing
  // thread's marked call when that call ran it (its window's timer among
  // them), else as a crash of its code (a thread of its own).
  // A plug-in whose call misbehaved, whatever ended the process.
  for (std::uint32_t name = 1; name <= used; ++name) {
    if (marks->misdeed[name - 1] != 0) add(name, misdeed_reason(static_cast<Misdeed>(marks->misdeed[name - 1])));
  }
  if (const std::uint32_t blamed = marks->blamed_name; blamed != 0) {
    const std::uint32_t slot = marks->crash_slot;
    const bool in_call = slot >= 1 && slot <= Marks::kSlots && marks->slots[slot - 1].name == blamed;
    add(blamed, in_call ? slot_reason(marks->slots[slot - 1]) : kCodeReason);
    return found;
  }
  for (std::size_t i = 0; i < Marks::kSlots; ++i) {
    const Marks::Slot& slot = marks->slots[i];
    // A crash (or an exit inside a call) blames the call on its own thread
    // alone; without one (the program was ended) only a call seen stuck is
    // to blame.
    const bool blamed = marks->crash_slot != 0 ? marks->crash_slot == i + 1 : slot.hung != 0;
    if (blamed) add(slot.name, slot_reason(slot));
  }
  return found;
}

double steady_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::atomic<Guardian*> installed{nullptr};

// The marks of the Guardian that started last. A child forked while it runs
// (a plug-in starting a helper program inside its call) shares the mapped
// file: its marks would be taken for this process's, and an exit of the
// child inside the copy of the call for a crash of its parent's. Forked, the
// child goes on with a copy of its own that no start ever reads, and without
// the lock of its parent: a helper that outlives its parent must not keep the
// dead parent looking alive to the next start.
std::atomic<std::atomic<Marks*>*> live_marks{nullptr};
std::atomic<davud_anchored::Descriptor*> live_lock{nullptr};

void give_forked_child_its_own_marks() {
  guardian_marks_detail::signalled.store(nullptr);
  if (davud_anchored::Descriptor* lock = live_lock.load(); lock != nullptr) lock->reset();
  std::atomic<Marks*>* member = live_marks.load();
  if (member == nullptr) return;
  Marks* shared = member->load();
  if (shared == nullptr) return;
  void* at = ::mmap(nullptr, sizeof(Marks), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  Marks* own = at != MAP_FAILED ? static_cast<Marks*>(at) : nullptr;
  if (own != nullptr) std::memcpy(static_cast<void*>(own), shared, sizeof(Marks));
  member->store(own);
  ::munmap(shared, sizeof(Marks));
}

void track_marks(std::atomic<Marks*>* member, davud_anchored::Descriptor* lock) {
  static std::once_flag once;
  std::call_once(once, [] { ::pthread_atfork(nullptr, nullptr, &give_forked_child_its_own_marks); });
  live_marks.store(member);
  live_lock.store(lock);
}
using guardian_marks_detail::note_crashes;
using guardian_marks_detail::signalled;

}  // namespace

fs::path folder_in(const fs::path& settings_folder) { return settings_folder / kFolderName; }

std::string_view misdeed_reason(Misdeed misdeed) noexcept {
  switch (misdeed) {
    case Misdeed::Descriptors: return kDescriptorsReason;
    case Misdeed::Memory: return kMemoryReason;
    case Misdeed::Heap: return kHeapReason;
    case Misdeed::End: return kEndReason;
    case Misdeed::Limits: return kLimitsReason;
    case Misdeed::EndInLoad: return kEndInLoadReason;
    case Misdeed::EndInEditor: return kEndInEditorReason;
    case Misdeed::EndInActivate: return kEndInActivateReason;
    case Misdeed::EndInStateLoad: return kEndInStateLoadReason;
    case Misdeed::EndInStateSave: return kEndInStateSaveReason;
    case Misdeed::EndInProcess: return kEndInProcessReason;
    case Misdeed::EndInTeardown: return kEndInTeardownReason;
    case Misdeed::EndInParams: return kEndInParamsReason;
    case Misdeed::EndInWindow: return kEndInWindowReason;
    default: return kOverrunReason;
  }
}

Misdeed end_in(Step step) noexcept {
  switch (step) {
    case Step::Load: return Misdeed::EndInLoad;
    case Step::Editor: return Misdeed::EndInEditor;
    case Step::Activate: return Misdeed::EndInActivate;
    case Step::StateLoad: return Misdeed::EndInStateLoad;
    case Step::StateSave: return Misdeed::EndInStateSave;
    case Step::Process: return Misdeed::EndInProcess;
    case Step::Teardown: return Misdeed::EndInTeardown;
    case Step::Params: return Misdeed::EndInParams;
    case Step::Window: return Misdeed::EndInWindow;
  }
  return Misdeed::EndInProcess;
}

bool is_end_in_call_reason(std::string_view reason) noexcept {
  constexpr std::array kAll{kEndInLoadReason,      kEndInEditorReason,  kEndInActivateReason, kEndInStateLoadReason,
                            kEndInStateSaveReason, kEndInProcessReason, kEndInTeardownReason, kEndInParamsReason,
                            kEndInWindowReason};
  return std::ranges::find(kAll, reason) != kAll.end();
}

std::string_view kind_word(Step step) noexcept {
  switch (step) {
    case Step::Load: return "load";
    case Step::Editor: return "editor";
    case Step::Activate: return "activate";
    case Step::StateLoad: return "state-load";
    case Step::StateSave: return "state-save";
    case Step::Process: return "process";
    case Step::Teardown: return "teardown";
    case Step::Params: return "params";
    case Step::Window: return "window";
  }
  return "load";
}

std::string_view hang_reason(Step step) noexcept {
  switch (step) {
    case Step::StateSave: return kSaveHangReason;
    case Step::Activate: return kStartHangReason;
    case Step::Teardown: return kTeardownHangReason;
    case Step::Load: return kLoadHangReason;
    case Step::StateLoad: return kStateLoadHangReason;
    case Step::Editor: return kEditorHangReason;
    case Step::Params: return kParamsHangReason;
    case Step::Window: return kWindowHangReason;
    default: return kHangReason;
  }
}

std::string_view reason_for(std::string_view kind) noexcept {
  if (kind == "editor") return kEditorReason;
  if (kind == "activate") return kActivateReason;
  if (kind == "state-load") return kStateLoadReason;
  if (kind == "state-save") return kStateSaveReason;
  if (kind == "process") return kProcessReason;
  if (kind == "teardown") return kTeardownReason;
  if (kind == "params") return kParamsReason;
  if (kind == "window") return kWindowReason;
  return kLoadReason;
}

void set_process_guardian(Guardian* guardian) noexcept { installed.store(guardian); }
Guardian* process_guardian() noexcept { return installed.load(); }

Watch& Watch::operator=(Watch&& other) noexcept {
  if (this != &other) {
    finish();
    file_ = std::exchange(other.file_, std::nullopt);
    folder_ = std::exchange(other.folder_, std::nullopt);
  }
  return *this;
}

Watch::~Watch() { finish(); }

void Watch::finish() noexcept {
  if (!file_) return;
  const std::string name = file_->filename().string();
  file_.reset();
  if (folder_) ::unlinkat(folder_->fd(), name.c_str(), 0);
  folder_.reset();
}

Guardian::~Guardian() {
  // The hang watch still runs meanwhile: a teardown that hangs is given up.
  // An instance whose thread is stuck in it for good is never taken down:
  // the wait ends once the count has not moved for a quarter of a second.
  using Clock = std::chrono::steady_clock;
  const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(2.0 * hang_seconds_.load() + 1.0));
  int left = instances_.load();
  auto moved = Clock::now();
  while (left > 0 && Clock::now() < until && Clock::now() - moved < std::chrono::milliseconds(250)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (const int now = instances_.load(); now != left) {
      left = now;
      moved = Clock::now();
    }
  }
  if (hang_watch_.joinable()) {
    hang_watch_.request_stop();
    hang_watch_.join();
  }
  Guardian* self = this;
  installed.compare_exchange_strong(self, nullptr);
  std::atomic<Marks*>* own_marks = &marks_;
  live_marks.compare_exchange_strong(own_marks, nullptr);
  davud_anchored::Descriptor* own_lock = &lock_;
  live_lock.compare_exchange_strong(own_lock, nullptr);
  // Where plug-ins ran, the process may yet end on what one of them left
  // behind as it takes the rest of itself down (a heap fault found as the
  // program frees its own blocks): its marks stay for the crash note to the
  // very end, and a next start that finds nothing noted in them deletes
  // them. A clean end without plug-ins leaves no marks behind.
  bool plugins_ran = false;
  {
    std::lock_guard lock(mutex_);
    plugins_ran = !process_names_.empty();
  }
  if (plugins_ran) {
    (void)marks_.exchange(nullptr);
  } else if (Marks* marks = marks_.exchange(nullptr)) {
    Marks* expected = marks;
    signalled.compare_exchange_strong(expected, nullptr);
    ::munmap(marks, sizeof(Marks));
    if (own_) ::unlinkat(own_->fd(), (own_pid() + std::string(kMarksExtension)).c_str(), 0);
  }
  lock_.reset();
}

std::vector<BlockedPlugin> Guardian::start(const fs::path& folder, std::vector<BlockedPlugin> saved) {
  std::error_code ec;
  // The guardian's folder is the program's own: made with the user's
  // permissions and used only when it is the user's.
  const auto opened = davud_anchored::own_folder(folder);

  std::vector<fs::path> watches;
  std::vector<fs::path> locks;
  {
    fs::directory_iterator it(folder, ec);
    if (!ec) {
      for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::path& p = it->path();
        const std::string ext = p.extension().string();
        if (ext == ".watch" || ext == kMarksExtension) watches.push_back(p);
        if (ext == ".lock") locks.push_back(p);
      }
    }
  }

  // Crash notes first: they know the thread the crash struck and the call
  // marked there, where a watch file only knows that a step was under way
  // (a save waiting for the state while the audio thread crashed in
  // process). A crash of the plug-in's code outside its marked calls gives
  // way to the step a watch names.
  std::ranges::stable_partition(watches, [](const fs::path& p) { return p.extension().string() == kMarksExtension; });
  std::vector<BlockedPlugin> found;
  std::vector<fs::path> spent;  // the leftovers read, deleted once the list that names them is kept
  for (const fs::path& file : watches) {
    const std::string stem = file.stem().string();
    if (!valid_utf8(stem)) continue;
    const std::string_view pid = std::string_view(stem).substr(0, stem.find('-'));
    if (pid.empty()) continue;
    if (!owner_gone(folder, pid)) continue;
    if (file.extension().string() == kMarksExtension) {
      for (BlockedPlugin& b : marked_in(file)) {
        if (!std::ranges::any_of(found, [&](const BlockedPlugin& x) { return x.id == b.id; })) found.push_back(std::move(b));
      }
    } else if (const auto text = read_text(file)) {
      const std::string_view kind = trim(line_of(*text, 0));
      const std::string_view id = trim(line_of(*text, 1));
      const std::string_view shown = trim(line_of(*text, 2));
      const std::string_view track = trim(line_of(*text, 3));
      const auto known = std::ranges::find(found, id, &BlockedPlugin::id);
      if (!id.empty() && id.size() <= kMaxIdBytes) {
        BlockedPlugin watched{std::string(id), std::string(reason_for(kind)), std::string(shown), std::string(track)};
        if (known == found.end()) {
          found.push_back(std::move(watched));
        } else if (known->reason == kCodeReason) {
          if (watched.name.empty()) watched.name = known->name;
          if (watched.track.empty()) watched.track = known->track;
          *known = std::move(watched);
        }
      }
    }
    spent.push_back(file);
  }
  for (const fs::path& file : locks) {
    const std::string stem = file.stem().string();
    if (stem.empty() || !valid_utf8(stem)) continue;
    if (opened && owner_gone(folder, stem)) ::unlinkat(opened->fd(), file.filename().c_str(), 0);
  }

  // The kept list joins the settings' one, and what this start found is
  // written to it before any plug-in is made; only then do the leftovers
  // that named it go. A list that cannot be written keeps them, so the next
  // start finds them again.
  std::vector<BlockedPlugin> kept = guardian_list_detail::read(folder);
  std::vector<BlockedPlugin> all = std::move(saved);
  for (const auto* from : {&kept, &found}) {
    for (const BlockedPlugin& b : *from) {
      const auto listed = std::ranges::find(all, b.id, &BlockedPlugin::id);
      if (listed == all.end()) {
        all.push_back(b);
      } else {
        // The settings keep no names or tracks.
        if (listed->name.empty()) listed->name = b.name;
        if (listed->track.empty()) listed->track = b.track;
      }
    }
  }
  const bool written = all == kept || guardian_list_detail::write(folder, all);
  // The leftovers go from the folder as it was opened: never through a link
  // put under its name since.
  if (written && opened) {
    for (const fs::path& file : spent) ::unlinkat(opened->fd(), file.filename().c_str(), 0);
  }

  std::lock_guard lock(mutex_);
  blocked_ = std::move(all);
  list_folder_ = folder;
  const std::string own = own_pid() + ".lock";
  davud_anchored::Descriptor fd(
      opened ? ::openat(opened->fd(), own.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644) : -1);
  if (fd && !try_lock(fd.get())) fd.reset();
  // The lock held before is closed as the new one takes its place.
  lock_ = std::move(fd);
  folder_ = lock_ ? std::optional<fs::path>(folder) : std::nullopt;
  own_ = lock_ && opened ? std::optional<davud_anchored::Folder>(*opened) : std::nullopt;
  // The guard's own files stay open whatever a plug-in's call closes.
  if (lock_) keep_descriptor(lock_.get());
  if (own_) keep_descriptor(own_->fd());
  process_names_.clear();
  misdeed_told_.clear();
  counts_at_look_.clear();
  // The names are this start's: no ceiling, nothing gone past one.
  for (std::size_t i = 0; i < heap_count::kCounts; ++i) {
    heap_count::ceilings[i].store(0);
    heap_count::over[i].store(false);
  }
  seen_.assign(Marks::kSlots, SlotSeen{});
  Marks* marks = folder_ ? map_marks(*opened, own_pid() + std::string(kMarksExtension)) : nullptr;
  if (marks != nullptr) note_crashes(marks);
  if (marks == nullptr) marks = memory_marks();
  track_marks(&marks_, &lock_);
  if (Marks* old = marks_.exchange(marks)) {
    Marks* expected = old;
    signalled.compare_exchange_strong(expected, marks);
    ::munmap(old, sizeof(Marks));
  }
  ++revision_;
  return found;
}

Watch Guardian::watch(bool editor, std::string_view id) { return watch(editor ? Step::Editor : Step::Load, id); }

Watch Guardian::watch(Step step, std::string_view id) {
  std::optional<davud_anchored::Folder> opened;
  {
    std::lock_guard lock(mutex_);
    opened = own_;
  }
  if (!opened) return {};
  if (id.empty() || id.size() > kMaxIdBytes) return {};
  const std::uint64_t n = next_watch_++;
  const std::string name = own_pid() + "-" + std::to_string(n) + ".watch";
  davud_anchored::Descriptor fd(
      ::openat(opened->fd(), name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!fd) return {};
  Known known;
  {
    std::lock_guard lock(mutex_);
    known = known_of(id);
  }
  std::string text = std::string(kind_word(step)) + '\n' + std::string(id) + '\n';
  if (!known.name.empty() || !known.track.empty()) text += known.name + '\n';
  if (!known.track.empty()) text += known.track + '\n';
  const bool written = !davud_anchored::write_all(fd.get(), text);
  if (fd.close() != 0 || !written) {
    ::unlinkat(opened->fd(), name.c_str(), 0);
    return {};
  }
  return Watch(std::move(*opened), name);
}

Guardian::Known Guardian::known_of(std::string_view id) const {
  const auto found = std::ranges::find(known_, id, &Known::id);
  return found != known_.end() ? *found : Known{};
}

Guardian::Known& Guardian::known_entry(std::string_view id) {
  const auto found = std::ranges::find(known_, id, &Known::id);
  if (found != known_.end()) return *found;
  return known_.emplace_back(Known{std::string(id), {}, {}});
}

namespace {

// One line of a watch file, and valid text; else nothing.
std::string_view one_line(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos || !valid_utf8(text) ? std::string_view() : text;
}

}  // namespace

void Guardian::mark_known(ProcessName name) {
  Marks* marks = marks_.load();
  if (marks == nullptr || name == 0 || name > process_names_.size()) return;
  const std::string& id = process_names_[name - 1];
  const Known known = known_of(id);
  // After the id's end, as far as both fit: a crash note then names the plug-in and its track too.
  char* entry = marks->names[name - 1];
  std::size_t at = id.size() + 1;
  for (const std::string* part : {&known.name, &known.track}) {
    if (at + part->size() >= Marks::kNameBytes) return;
    std::memcpy(entry + at, part->data(), part->size());
    entry[at + part->size()] = '\0';
    at += part->size() + 1;
  }
}

void Guardian::note_track(std::string_view id, std::string_view track) {
  track = one_line(track);
  if (id.empty() || id.size() > kMaxIdBytes || track.empty()) return;
  std::lock_guard lock(mutex_);
  Known& known = known_entry(id);
  if (known.track == track) return;
  known.track = std::string(track);
  if (const auto named = std::ranges::find(process_names_, id); named != process_names_.end()) {
    mark_known(static_cast<ProcessName>(named - process_names_.begin() + 1));
  }
}

ProcessName Guardian::process_name(std::string_view id, const void* code, std::string_view shown) {
  const std::uint32_t library = guardian_marks_detail::library_of(code);
  shown = one_line(shown);
  std::vector<BlockedPlugin> named_now;
  if (!shown.empty() && !id.empty() && id.size() <= kMaxIdBytes) {
    std::lock_guard lock(mutex_);
    known_entry(id).name = std::string(shown);
    // One set aside before its name was known (it failed or hung as it was
    // made) is named from now on, also in the kept list, so that the next
    // start names it where no scan lists it (a set-aside CLAP is not listed).
    for (auto& blocked : blocked_) {
      if (blocked.id == id && blocked.name.empty()) {
        blocked.name = std::string(shown);
        named_now.push_back(blocked);
      }
    }
  }
  if (!named_now.empty()) keep_list(named_now, {});
  std::lock_guard lock(mutex_);
  Marks* marks = marks_.load();
  if (marks == nullptr || id.empty() || id.size() >= Marks::kNameBytes) return 0;
  if (const auto known = std::ranges::find(process_names_, id); known != process_names_.end()) {
    const auto name = static_cast<ProcessName>(known - process_names_.begin() + 1);
    if (library != 0) std::atomic_ref<std::uint32_t>(marks->name_library[name - 1]).store(library);
    mark_known(name);
    note_ended_library(*marks, name, library);
    return name;
  }
  if (process_names_.size() >= Marks::kNames) return 0;
  char* entry = marks->names[process_names_.size()];
  std::memcpy(entry, id.data(), id.size());
  entry[id.size()] = '\0';
  std::atomic_ref<std::uint32_t>(marks->name_library[process_names_.size()]).store(library);
  process_names_.emplace_back(id);
  mark_known(static_cast<ProcessName>(process_names_.size()));
  // The count goes up only once the name is whole, so a crash never leaves a half-written name counted.
  std::atomic_ref<std::uint32_t>(marks->names_used).store(static_cast<std::uint32_t>(process_names_.size()));
  note_ended_library(*marks, static_cast<ProcessName>(process_names_.size()), library);
  return static_cast<ProcessName>(process_names_.size());
}

void Guardian::enter_process(ProcessName name, Step step) noexcept {
  guardian_marks_detail::open_call();
  if (heap_calls_deep < static_cast<int>(heap_counts_outside.size())) {
    heap_counts_outside[heap_calls_deep] = heap_count::in_call;
  }
  ++heap_calls_deep;
  heap_count::in_call = name != 0 && name <= heap_count::kCounts ? &heap_count::counts[name - 1] : nullptr;
  Marks* marks = marks_.load(std::memory_order_acquire);
  const int slot = slot_of_this_thread();
  if (marks == nullptr || slot < 0) return;
  Marks::Slot& own = marks->slots[slot];
  std::atomic_ref<std::uint64_t> calls(own.calls);
  calls.store(calls.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  std::atomic_ref<std::uint32_t>(own.step).store(static_cast<std::uint32_t>(step), std::memory_order_relaxed);
  std::atomic_ref<std::uint32_t>(own.name).store(name, std::memory_order_release);
}

void Guardian::leave_process() noexcept {
  // Back to the call this one was made inside, if any.
  heap_count::Count* outside = nullptr;
  if (heap_calls_deep > 0) {
    --heap_calls_deep;
    if (heap_calls_deep < static_cast<int>(heap_counts_outside.size())) {
      outside = heap_counts_outside[heap_calls_deep];
    }
  }
  heap_count::in_call = outside;
  guardian_marks_detail::close_call();
  Marks* marks = marks_.load(std::memory_order_acquire);
  const int slot = own_slot;
  if (marks == nullptr || slot < 0) return;
  std::atomic_ref<std::uint32_t>(marks->slots[slot].name).store(0, std::memory_order_release);
}

void Guardian::note_misdeed(ProcessName name, Misdeed misdeed) noexcept {
  if (Marks* marks = marks_.load(std::memory_order_acquire)) {
    guardian_marks_detail::note_misdeed(*marks, name, static_cast<std::uint32_t>(misdeed));
  }
}

bool Guardian::misbehaved(ProcessName name) const noexcept {
  const Marks* marks = marks_.load(std::memory_order_acquire);
  if (marks == nullptr || name == 0 || name > Marks::kNames) return false;
  return std::atomic_ref<const std::uint32_t>(marks->misdeed[name - 1]).load(std::memory_order_acquire) != 0;
}

void Guardian::instance_made() noexcept { instances_.fetch_add(1); }
void Guardian::instance_gone() noexcept { instances_.fetch_sub(1); }

std::optional<BlockedPlugin> Guardian::named(ProcessName name) const {
  std::lock_guard lock(mutex_);
  if (name == 0 || name > process_names_.size()) return std::nullopt;
  const std::string& id = process_names_[name - 1];
  Known known = known_of(id);
  return BlockedPlugin{id, {}, std::move(known.name), std::move(known.track)};
}

void Guardian::set_misdeeds_aside() {
  std::vector<std::pair<std::string, Misdeed>> found;
  {
    std::lock_guard lock(mutex_);
    Marks* marks = marks_.load();
    if (marks == nullptr) return;
    misdeed_told_.resize(process_names_.size(), false);
    for (std::size_t i = 0; i < process_names_.size(); ++i) {
      const auto misdeed =
          static_cast<Misdeed>(std::atomic_ref<std::uint32_t>(marks->misdeed[i]).load(std::memory_order_acquire));
      if (misdeed_told_[i] || misdeed == Misdeed::None) continue;
      misdeed_told_[i] = true;
      found.emplace_back(process_names_[i], misdeed);
    }
  }
  for (const auto& [id, misdeed] : found) note_hang(id, misdeed_reason(misdeed));
}

bool Guardian::run_watched(ProcessName name, Step step, void (*call)(void*), void* context) {
  Marks* marks = marks_.load(std::memory_order_acquire);
  if (name == 0 || marks == nullptr) {
    call(context);
    return true;
  }
  enter_process(name, step);
  const int slot = own_slot;
  const std::uint64_t calls =
      slot >= 0 ? std::atomic_ref<std::uint64_t>(marks->slots[slot].calls).load(std::memory_order_relaxed) : 0;
  bool came_back = false;
  try {
    came_back = guardian_marks_detail::run_taken_back(slot, calls, call, context);
  } catch (...) {
    leave_process();
    throw;
  }
  leave_process();
  if (!came_back && name <= left_.size()) left_[name - 1].store(true);
  return came_back;
}

bool Guardian::left_behind(ProcessName name) const noexcept {
  static_assert(kLeftNames == Marks::kNames, "one mark for every name the marks file holds");
  return name != 0 && name <= left_.size() && left_[name - 1].load(std::memory_order_relaxed);
}

std::vector<std::string> Guardian::stuck_in_process(double seconds) {
  std::vector<std::string> ids;
  for (Stuck& stuck : stuck_calls(seconds)) {
    if (std::ranges::find(ids, stuck.id) == ids.end()) ids.push_back(std::move(stuck.id));
  }
  return ids;
}

std::vector<Guardian::Stuck> Guardian::stuck_calls(double seconds) {
  std::vector<Stuck> stuck;
  std::lock_guard lock(mutex_);
  Marks* marks = marks_.load();
  if (marks == nullptr) return stuck;
  const double now = steady_seconds();
  for (std::size_t i = 0; i < Marks::kSlots && i < seen_.size(); ++i) {
    Marks::Slot& slot = marks->slots[i];
    const std::uint32_t name = std::atomic_ref<std::uint32_t>(slot.name).load(std::memory_order_acquire);
    const std::uint64_t calls = std::atomic_ref<std::uint64_t>(slot.calls).load(std::memory_order_relaxed);
    const std::uint64_t restarts = guardian_marks_detail::stuck_clock_restarts(static_cast<int>(i));
    SlotSeen& seen = seen_[i];
    if (name == 0 || calls != seen.calls) {
      if (seen.told) std::atomic_ref<std::uint32_t>(slot.hung).store(0);
      seen = SlotSeen{calls, restarts, now, false};
      continue;
    }
    // The same call, its time started anew: counted from now on. One told
    // stuck already stays so.
    if (restarts != seen.restarts) {
      seen.restarts = restarts;
      if (!seen.told) {
        seen.since = now;
        continue;
      }
    }
    if (seen.told || now - seen.since < seconds || name > process_names_.size()) continue;
    seen.told = true;
    std::atomic_ref<std::uint32_t>(slot.hung).store(1);
    const Step step = step_of(std::atomic_ref<std::uint32_t>(slot.step).load(std::memory_order_relaxed));
    stuck.push_back({process_names_[name - 1], step, static_cast<int>(i), calls, end_held_of(*marks, name)});
  }
  return stuck;
}

void Guardian::watch_for_hangs(double seconds) {
  // A take-back is safe only where the process set up its side of the guard.
  setup::require();
  hang_seconds_.store(seconds);
  if (hang_watch_.joinable()) return;
  hang_watch_ = std::jthread([this](std::stop_token stop) {
    MemoryGrowth growth;
    const auto began = std::chrono::steady_clock::now();
    // Twice a second; a stop wakes the wait at once, so that the program's
    // end does not wait out the rest of a round.
    std::mutex waiting;
    std::condition_variable_any round;
    while (!stop.stop_requested()) {
      {
        std::unique_lock lock(waiting);
        (void)round.wait_for(lock, stop, std::chrono::milliseconds(500), [] { return false; });
      }
      if (stop.stop_requested()) break;
      if (const auto bytes = anon_resident_bytes()) {
        std::array<std::int64_t, MemoryGrowth::kCounts> counts{};
        for (std::size_t i = 0; i < counts.size(); ++i) {
          counts[i] = heap_count::counts[i].load(std::memory_order_relaxed);
        }
        growth.sample(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count(), *bytes,
                      counts);
        memory_growth_.store(growth.bytes_per_second(), std::memory_order_relaxed);
        const std::vector<std::size_t> growers = growth.grown_by();
        std::lock_guard lock(mutex_);
        memory_growers_.clear();
        for (const std::size_t i : growers) {
          if (i < process_names_.size()) memory_growers_.push_back(process_names_[i]);
        }
      }
      look_at_memory();
      set_misdeeds_aside();
      put_back_files();
      set_stuck_aside(hang_seconds_.load());
    }
  });
}

void Guardian::set_stuck_aside(double seconds) {
  for (const Stuck& stuck : stuck_calls(seconds)) {
    // Set aside for good before the thread goes on past the call. A call
    // held for an end it asked for is told as that.
    note_hang(stuck.id, stuck.misdeed != Misdeed::None ? misdeed_reason(stuck.misdeed) : hang_reason(stuck.step));
    (void)guardian_marks_detail::take_back(stuck.slot, stuck.calls);
  }
}

std::vector<std::string> Guardian::stuck_at_end() {
  std::vector<std::pair<std::size_t, std::uint64_t>> busy;
  if (Marks* marks = marks_.load()) {
    for (std::size_t i = 0; i < Marks::kSlots; ++i) {
      const Marks::Slot& slot = marks->slots[i];
      if (std::atomic_ref<const std::uint32_t>(slot.name).load(std::memory_order_acquire) == 0) continue;
      busy.emplace_back(i, std::atomic_ref<const std::uint64_t>(slot.calls).load(std::memory_order_relaxed));
    }
  }
  if (busy.empty()) return {};
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  std::vector<std::string> stuck;
  std::vector<std::string_view> reasons;
  {
    std::lock_guard lock(mutex_);
    Marks* marks = marks_.load();
    if (marks == nullptr) return {};
    for (const auto& [i, calls] : busy) {
      Marks::Slot& slot = marks->slots[i];
      const std::uint32_t name = std::atomic_ref<std::uint32_t>(slot.name).load(std::memory_order_acquire);
      const bool same = std::atomic_ref<std::uint64_t>(slot.calls).load(std::memory_order_relaxed) == calls;
      if (name == 0 || !same || name > process_names_.size()) continue;
      std::atomic_ref<std::uint32_t>(slot.hung).store(1);
      const std::string& id = process_names_[name - 1];
      if (std::ranges::find(stuck, id) != stuck.end()) continue;
      stuck.push_back(id);
      const Misdeed misdeed = end_held_of(*marks, name);
      reasons.push_back(misdeed != Misdeed::None ? misdeed_reason(misdeed)
                                                 : hang_reason(step_of(std::atomic_ref<std::uint32_t>(slot.step).load())));
    }
  }
  for (std::size_t i = 0; i < stuck.size(); ++i) note_hang(stuck[i], reasons[i]);
  return stuck;
}

void Guardian::look_at_memory() {
  const std::optional<std::uint64_t> room = room_left(memory_limits());
  std::lock_guard lock(mutex_);
  const std::size_t names = std::min(process_names_.size(), heap_count::kCounts);
  counts_at_look_.resize(names, 0);
  for (std::size_t i = 0; i < names; ++i) {
    const std::int64_t count = heap_count::counts[i].load(std::memory_order_relaxed);
    if (!room) {
      heap_count::ceilings[i].store(0, std::memory_order_relaxed);
    } else {
      const auto allowance = static_cast<std::int64_t>(std::min<std::uint64_t>(plugin_allowance(*room), 1ULL << 60));
      heap_count::ceilings[i].store(std::max<std::int64_t>(count + allowance, 1), std::memory_order_relaxed);
      // Too little left for the program itself: a plug-in whose calls still
      // take more is the one to stop, however slowly it takes it.
      const bool still_taking = count - counts_at_look_[i] >= static_cast<std::int64_t>(kLeastAllowance / 4);
      if (*room < kProgramReserve && still_taking && !heap_count::over[i].exchange(true)) heap_count::went_over(i);
    }
    counts_at_look_[i] = count;
  }
}

std::vector<std::string> Guardian::memory_growers() const {
  std::lock_guard lock(mutex_);
  return memory_growers_;
}

void Guardian::note_memory_grower(std::string_view id) {
  std::lock_guard lock(mutex_);
  memory_grower_ = id;
}

std::string Guardian::memory_grower() const {
  std::lock_guard lock(mutex_);
  return memory_grower_;
}

void Guardian::note_hang(std::string_view id, std::string_view reason) {
  // Seen stuck by both the call's own wait and the watch: told once.
  block(id, reason, true);
}

std::vector<BlockedPlugin> Guardian::take_stuck() {
  std::lock_guard lock(mutex_);
  return std::exchange(stuck_, {});
}

std::vector<BlockedPlugin> Guardian::blocked() const {
  std::lock_guard lock(mutex_);
  return blocked_;
}

void Guardian::release(std::string_view id) {
  {
    std::lock_guard lock(mutex_);
    const std::size_t removed = std::erase_if(blocked_, [&](const BlockedPlugin& b) { return b.id == id; });
    if (removed == 0) return;
    ++revision_;
  }
  keep_list({}, id);
}

void Guardian::set_aside(std::string_view id, std::string_view reason) { block(id, reason, false); }

void Guardian::block(std::string_view id, std::string_view reason, bool tell) {
  BlockedPlugin entry{std::string(id), std::string(reason), {}};
  {
    std::lock_guard lock(mutex_);
    const Known known = known_of(id);
    entry.name = known.name;
    entry.track = known.track;
    if (std::ranges::any_of(blocked_, [&](const BlockedPlugin& b) { return b.id == id; })) return;
    blocked_.push_back(entry);
    // Set aside and to be told in one step: whoever sees it set aside finds
    // it among the stuck too, so it is never told as set aside before.
    if (tell) stuck_.push_back(entry);
    ++revision_;
  }
  keep_list({std::move(entry)}, {});
}

void Guardian::keep_list(const std::vector<BlockedPlugin>& added, std::string_view removed) {
  const std::lock_guard writing(list_mutex_);
  std::optional<fs::path> folder;
  {
    std::lock_guard lock(mutex_);
    folder = list_folder_;
  }
  if (!folder) return;
  // The file's list as it is now: another program sharing the folder may have added to it.
  std::vector<BlockedPlugin> list = guardian_list_detail::read(*folder);
  if (!removed.empty()) std::erase_if(list, [&](const BlockedPlugin& b) { return b.id == removed; });
  for (const BlockedPlugin& b : added) {
    const auto kept = std::ranges::find(list, b.id, &BlockedPlugin::id);
    if (kept == list.end()) {
      list.push_back(b);
    } else if (kept->name.empty() && !b.name.empty()) {
      kept->name = b.name;  // named once it was known
    }
  }
  (void)guardian_list_detail::write(*folder, list);
}

bool Guardian::is_blocked(std::string_view id) const {
  std::lock_guard lock(mutex_);
  return std::ranges::any_of(blocked_, [&](const BlockedPlugin& b) { return b.id == id; });
}

}  // namespace davud_plugin_guard
