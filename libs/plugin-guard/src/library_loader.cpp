#include "davud/plugin_guard/library_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "guardian_marks.h"
#include "library_trial.h"
#include "tried_libraries.h"

#include "davud/plugin_guard/foreign_call.h"
#include "davud/plugin_guard/guardian.h"
#include "davud/plugin_guard/held_section.h"
#include "davud/plugin_guard/own_descriptors.h"

namespace davud_plugin_guard::library {

namespace {

using Clock = std::chrono::steady_clock;

// The time a call may take when no Guardian says.
constexpr double kDefaultSeconds = 3.0;

using tried_libraries_detail::FileIdentity;
using tried_libraries_detail::identity_of;
using tried_libraries_detail::Outcome;
using tried_libraries_detail::Tried;

constexpr std::string_view kStoppedText = "the library stopped answering as it was loaded";

// A library file as tried: loaded among the program's libraries, or apart.
struct TriedFile {
  FileIdentity file;
  bool apart = false;
  bool operator==(const TriedFile&) const = default;
};

// The trial program and the libraries tried in it: in this process, and in
// the trials of earlier starts (the record).
struct Trials {
  std::mutex mutex;
  std::optional<std::filesystem::path> program;
  std::vector<TriedFile> came_back;
  std::vector<TriedFile> stopped;  // whose load did not come back: refused at once from then on
  std::vector<TriedFile> failed;   // of came_back, those the loader refused there
  std::optional<std::filesystem::path> record;
  std::vector<Tried> recorded;
  std::mutex record_mutex;  // one change of the record's file at a time; never taken inside mutex
  bool untried_by_choice = false;  // open_untried_here: the process loads only libraries of its own
};

Trials& trials() {
  static Trials* const made = new Trials();  // never destroyed: a load may come at any time
  return *made;
}

Clock::duration call_limit() {
  const Guardian* guardian = process_guardian();
  const double seconds = guardian != nullptr ? guardian->hang_seconds() : kDefaultSeconds;
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Whether the calling thread runs a marked call of a plug-in (a process call on the audio thread among them).
bool in_marked_call() noexcept {
  const ProcessMarksFile* marks = guardian_marks_detail::signalled.load(std::memory_order_acquire);
  return marks != nullptr && guardian_marks_detail::name_in_call(*marks, guardian_marks_detail::own_slot) != 0;
}

// The refusal an earlier start's trial of a library stands for; none for one that loaded.
std::optional<Refused> refusal_of(const Tried& tried) {
  switch (tried.outcome) {
    case Outcome::Loaded: return std::nullopt;
    case Outcome::Stopped: return Refused{Refused::Why::StoppedAnswering, std::string(kStoppedText)};
    case Outcome::Failed:
    case Outcome::Crashed: return Refused{Refused::Why::Loader, tried.reason};
  }
  return std::nullopt;
}

// What of a trial is kept for the next starts; none for no verdict.
std::optional<Tried> kept_of(const library_trial_detail::TrialResult& trial, const TriedFile& tried) {
  using library_trial_detail::Trial;
  switch (trial.trial) {
    case Trial::Loaded: return Tried{tried.file, Outcome::Loaded, {}, tried.apart};
    case Trial::Failed: return Tried{tried.file, Outcome::Failed, trial.reason, tried.apart};
    case Trial::Crashed: return Tried{tried.file, Outcome::Crashed, trial.reason, tried.apart};
    case Trial::DidNotComeBack: return Tried{tried.file, Outcome::Stopped, std::string(kStoppedText), tried.apart};
    case Trial::NotTried: return std::nullopt;
  }
  return std::nullopt;
}

// Whether the load of `file` may be made in this process (none), or why
// not: it came back in its trial (now or earlier in this process), or no
// trial can be made; one whose load did not come back is refused at once
// from then on. A library tried in an earlier start and unchanged since is
// known from the record: one that loaded goes on, one that did not is
// refused at once with the reason its trial gave, never tried again. The
// wait is where a take-back of the caller's watched call lands; the caller
// in a watched call is taken back first (which sets its plug-in aside and
// tells it), one outside a watched call waits the time a call may take.
// For a load the plug-in's own code asks for (`own`), the caller is inside a
// held section in the plug-in's call: a take-back there waits, and ends the
// wait here, to be made once the section is left. A load into a namespace
// apart is tried, and known, apart from one among the program's libraries.
std::optional<Refused> refused_elsewhere(const std::string& file, bool own, Place place) {
  // The trial and its record are the program's, whatever call they run in:
  // the descriptors they close are no plug-in's taking.
  const ProgramsOwnStep programs_own;
  Trials& known = trials();
  std::optional<std::filesystem::path> program;
  const TriedFile identity{identity_of(file), place == Place::Apart};
  {
    std::lock_guard lock(known.mutex);
    if (!known.program || std::ranges::find(known.came_back, identity) != known.came_back.end()) return std::nullopt;
    if (const auto kept = std::ranges::find_if(
            known.recorded, [&](const Tried& one) { return one.file == identity.file && one.apart == identity.apart; });
        kept != known.recorded.end()) {
      return refusal_of(*kept);
    }
    if (std::ranges::find(known.stopped, identity) != known.stopped.end()) {
      return Refused{Refused::Why::StoppedAnswering, std::string(kStoppedText)};
    }
    program = known.program;
  }
  // The hang watch sees a marked call stuck (and takes a watched one back)
  // within its time and half a second: the wait is longer, so that the
  // plug-in is told as stuck where it is.
  const bool watched = guardian_marks_detail::in_watched_call() || (own && in_marked_call());
  const Clock::duration limit = watched ? 2 * call_limit() + std::chrono::seconds(1) : call_limit();
  const Clock::time_point began = Clock::now();
  const auto trial = library_trial_detail::try_elsewhere(*program, file, identity.apart, [&] {
    if (own) {
      if (call_taken_back()) return false;
      ::usleep(5000);
      return Clock::now() - began < limit;
    }
    // A short wait at a time, each where a take-back may land.
    return call_foreign([] { ::usleep(5000); }) && Clock::now() - began < limit;
  });
  // The trial's time was the program's: a load that came back there has the
  // whole time a call may take here, as one never tried elsewhere has.
  if (trial.trial != library_trial_detail::Trial::DidNotComeBack && trial.trial != library_trial_detail::Trial::NotTried) {
    guardian_marks_detail::restart_stuck_clock();
  }
  const std::optional<Tried> kept = kept_of(trial, identity);
  std::optional<std::filesystem::path> record;
  {
    std::lock_guard lock(known.mutex);
    if (trial.trial == library_trial_detail::Trial::DidNotComeBack) {
      known.stopped.push_back(identity);
    } else if (trial.trial != library_trial_detail::Trial::NotTried) {
      known.came_back.push_back(identity);
      if (trial.trial == library_trial_detail::Trial::Failed) known.failed.push_back(identity);
    }
    // A name the loader searched for (no file of it found here) is no file to know again.
    if (kept && identity.file.inode != 0) record = known.record;
  }
  // Kept for the next starts whatever came of it: an unchanged library is
  // not tried again, and one that did not load is refused at once with its
  // reason (a new release, even one only touched, is tried again).
  if (record) {
    std::lock_guard writing(known.record_mutex);
    (void)tried_libraries_detail::add(*record, *kept);
  }
  if (trial.trial == library_trial_detail::Trial::DidNotComeBack) {
    return Refused{Refused::Why::StoppedAnswering, std::string(kStoppedText)};
  }
  // A library that failed or crashed there fails or crashes here as it
  // always did, in this start: the loader's words, or the crash note, are
  // the ones of the load here.
  return std::nullopt;
}

}  // namespace

std::expected<void*, Refused> open(const std::filesystem::path& file) {
  const std::string text = file.string();
  if (auto refused = refused_elsewhere(text, false, Place::Shared)) return std::unexpected(std::move(*refused));
  void* handle = nullptr;
  std::string said;
  {
    // Its constructors run here, never jumped out of.
    const held_section::Section held;
    ::dlerror();
    handle = ::dlopen(text.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* error = ::dlerror();
      if (error != nullptr) said = error;
    }
  }
  if (handle == nullptr) return std::unexpected(Refused{Refused::Why::Loader, std::move(said)});
  // Its code is a plug-in's from now on, before any plug-in is made from it
  // (a thread its constructor started may end the process: plugins_threads.h).
  guardian_marks_detail::enter_opened_library(handle);
  return handle;
}

void close(void* library) noexcept {
  if (library == nullptr) return;
  const held_section::Section held;
  ::dlclose(library);
}

namespace {

thread_local std::uint64_t own_loads_refused_here = 0;

}  // namespace

std::optional<Refused> own_load_refused(const std::string& file, Place place) {
  auto refused = refused_elsewhere(file, true, place);
  if (refused) ++own_loads_refused_here;
  return refused;
}

std::uint64_t own_loads_refused() noexcept { return own_loads_refused_here; }

void keep_trials_in(std::filesystem::path record) {
  std::vector<Tried> recorded = tried_libraries_detail::read(record);
  Trials& known = trials();
  std::lock_guard lock(known.mutex);
  known.record = std::move(record);
  known.recorded = std::move(recorded);
}

void forget_failed_trials() {
  Trials& known = trials();
  std::optional<std::filesystem::path> record;
  {
    std::lock_guard lock(known.mutex);
    std::erase_if(known.came_back, [&](const TriedFile& one) { return std::ranges::find(known.failed, one) != known.failed.end(); });
    known.failed.clear();
    std::erase_if(known.recorded, [](const Tried& one) { return one.outcome == Outcome::Failed; });
    record = known.record;
  }
  if (record) {
    std::lock_guard writing(known.record_mutex);
    (void)tried_libraries_detail::remove_all_of(*record, Outcome::Failed);
  }
}

void set_trial_program(std::filesystem::path program) {
  Trials& known = trials();
  std::lock_guard lock(known.mutex);
  known.program = std::move(program);
}

void open_untried_here() {
  Trials& known = trials();
  std::lock_guard lock(known.mutex);
  known.untried_by_choice = true;
}

bool trials_set_up() {
  Trials& known = trials();
  std::lock_guard lock(known.mutex);
  return known.program.has_value() || known.untried_by_choice;
}

}  // namespace davud_plugin_guard::library
