#include "davud/plugin_guard/library_loader.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <future>
#include <memory>
#include <new>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "guardian_marks.h"
#include "library_trial.h"

#include "davud/plugin_guard/foreign_call.h"
#include "davud/plugin_guard/guardian.h"
#include "davud/plugin_guard/held_section.h"

namespace davud_mix::guardian::library {

namespace library_detail {

using Clock = std::chrono::steady_clock;

// The time a load may take when no Guardian says.
constexpr double kDefaultSeconds = 3.0;
constexpr auto kLook = std::chrono::milliseconds(20);

struct Opened {
  void* handle = nullptr;
  Refused refused;
};

struct Job {
  std::string file;
  marks_detail::MarkedCall mark;  // the caller's, which the loader's thread runs the load under
  bool watched = false;           // the caller runs a watched call, which a take-back ends
  Clock::duration limit{};        // how long the caller's call may take
  std::promise<Opened> reply;
  std::atomic<bool> given_up{false};  // the caller went on without it
  bool loading_here = false;          // behind mutex_: the load in this process is under way
  Clock::time_point began;            // behind mutex_: when it began
};

// A file as the system knows it: a library replaced at the same path is
// another library.
struct FileIdentity {
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t changed_ns = 0;
  bool operator==(const FileIdentity&) const = default;
};

FileIdentity identity_of(const std::string& path) {
  FileIdentity identity{path};
  struct stat facts{};
  if (::stat(path.c_str(), &facts) == 0) {
    identity.device = facts.st_dev;
    identity.inode = facts.st_ino;
    identity.size = facts.st_size;
    identity.changed_ns = static_cast<std::int64_t>(facts.st_mtim.tv_sec) * 1'000'000'000 + facts.st_mtim.tv_nsec;
  }
  return identity;
}

Refused blocked_by(const Job& stuck) {
  return {Refused::Why::AnotherStuck,
          "the library of another plug-in (" + stuck.file +
              ") stopped answering as it was loaded: no plug-in library can be loaded until DAVUD is started again"};
}

Refused stopped_answering() { return {Refused::Why::StoppedAnswering, "the library stopped answering as it was loaded"}; }

class Loader {
 public:
  std::expected<void*, Refused> open(const std::filesystem::path& file);
  void set_trial_program(std::filesystem::path program) {
    std::lock_guard lock(mutex_);
    trial_program_ = std::move(program);
  }

  // Around a fork: the child has no loader's thread and none of the loads
  // of its parent (the C library's loader starts it afresh too), so it
  // starts a loader of its own at its first open.
  void before_fork() { mutex_.lock(); }
  void after_fork_in_parent() { mutex_.unlock(); }
  void after_fork_in_child() {
    new (&mutex_) std::mutex();
    new (&wake_) std::condition_variable();
    jobs_.clear();
    running_.reset();
    stuck_.reset();
    tried_.clear();
    started_ = false;
  }

 private:
  void run();
  // Whether the first load of `job`'s library in this process may be made
  // here: it came back in its trial child, or no trial can be made. On the
  // loader's thread.
  bool came_back_elsewhere(Job& job);
  // Whether `job` was given up: the running load is stuck (from `job`'s
  // caller's own wait only once that caller is not watched) or `job` waits
  // behind one that is. With mutex_ held; sets stuck_ and answers the queued.
  bool give_up_locked(const std::shared_ptr<Job>& job, bool watched, Clock::duration limit);
  void answer_queued_locked();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<std::shared_ptr<Job>> jobs_;  // in the order asked
  std::shared_ptr<Job> running_;  // the load under way on the loader's thread
  std::shared_ptr<Job> stuck_;    // a load given up that has not come back
  bool started_ = false;
  std::optional<std::filesystem::path> trial_program_;  // behind mutex_
  std::vector<FileIdentity> tried_;                     // on the loader's thread: came back in their trial
};

Loader& loader() {
  static Loader* const made = [] {
    auto* loader = new Loader();  // lives as long as the loads it may have left running
    ::pthread_atfork([] { library_detail::loader().before_fork(); }, [] { library_detail::loader().after_fork_in_parent(); },
                     [] { library_detail::loader().after_fork_in_child(); });
    return loader;
  }();
  return *made;
}

double limit_seconds() {
  const Guardian* guardian = process_guardian();
  return guardian != nullptr ? guardian->hang_seconds() : kDefaultSeconds;
}

void Loader::answer_queued_locked() {
  for (const auto& queued : jobs_) queued->reply.set_value({nullptr, blocked_by(*stuck_)});
  jobs_.clear();
}

bool Loader::give_up_locked(const std::shared_ptr<Job>& job, bool watched, Clock::duration limit) {
  if (stuck_ != nullptr) return true;
  if (running_ == nullptr || !running_->loading_here || Clock::now() - running_->began < limit) return false;
  // One's own load is given up by the take-back of a watched call, which
  // also sets its plug-in aside; a load ahead of it is given up here.
  if (running_ == job && watched) return false;
  stuck_ = running_;
  answer_queued_locked();
  return true;
}

bool Loader::came_back_elsewhere(Job& job) {
  std::optional<std::filesystem::path> program;
  {
    std::lock_guard lock(mutex_);
    program = trial_program_;
  }
  if (!program) return true;
  FileIdentity identity = identity_of(job.file);
  if (std::ranges::find(tried_, identity) != tried_.end()) return true;
  // A watched caller is taken back first, which sets the plug-in aside and
  // tells it; a caller outside a watched call waits the time a call may take.
  const Clock::time_point began = Clock::now();
  const Clock::duration limit = job.watched ? 2 * job.limit + std::chrono::seconds(1) : job.limit;
  const auto trial = trial_detail::try_elsewhere(*program, job.file, [&] {
    return job.given_up.load() || Clock::now() - began >= limit;
  });
  if (trial == trial_detail::Trial::DidNotComeBack) return false;
  // A library that failed or crashed there fails or crashes here as it always did.
  if (trial == trial_detail::Trial::CameBack) tried_.push_back(std::move(identity));
  return true;
}

void Loader::run() {
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return !jobs_.empty(); });
      job = std::move(jobs_.front());
      jobs_.erase(jobs_.begin());
      running_ = job;
    }
    if (!came_back_elsewhere(*job)) {
      {
        std::lock_guard lock(mutex_);
        running_.reset();
      }
      job->reply.set_value({nullptr, stopped_answering()});
      continue;
    }
    {
      std::lock_guard lock(mutex_);
      job->loading_here = true;
      job->began = Clock::now();
    }
    // Marked as the caller's call: a constructor that crashes or never
    // comes back is blamed on the plug-in whose load it is.
    Guardian* guardian = job->mark.name != 0 ? process_guardian() : nullptr;
    if (guardian != nullptr) guardian->enter_process(job->mark.name, static_cast<Step>(job->mark.step));
    ::dlerror();
    Opened opened;
    opened.handle = ::dlopen(job->file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (opened.handle == nullptr) {
      const char* said = ::dlerror();
      opened.refused = {Refused::Why::Loader, said != nullptr ? said : ""};
    }
    if (guardian != nullptr) guardian->leave_process();
    {
      std::lock_guard lock(mutex_);
      running_.reset();
      // It came back after all: the loader serves again. A caller that gave
      // it up never reads the answer; the library stays loaded, unused.
      if (stuck_ == job) stuck_.reset();
    }
    job->reply.set_value(std::move(opened));
  }
}

std::expected<void*, Refused> Loader::open(const std::filesystem::path& file) {
  const bool watched = in_watched_call();
  const auto limit = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limit_seconds()));
  auto job = std::make_shared<Job>();
  job->file = file.string();
  job->mark = marks_detail::marked_call();
  job->watched = watched;
  job->limit = limit;
  std::future<Opened> answer = job->reply.get_future();
  {
    std::lock_guard lock(mutex_);
    if (stuck_ != nullptr) return std::unexpected(blocked_by(*stuck_));
    if (!started_) {
      try {
        std::thread thread([this] { run(); });
        ::pthread_setname_np(thread.native_handle(), "plugin-loader");
        thread.detach();
        started_ = true;
      } catch (...) {
        return std::unexpected(Refused{Refused::Why::Loader, "the plug-in loader could not be started"});
      }
    }
    jobs_.push_back(job);
  }
  wake_.notify_one();
  for (;;) {
    bool ready = false;
    // The wait is where a take-back of the caller's watched call lands.
    const bool came_back = call_foreign([&] { ready = answer.wait_for(kLook) == std::future_status::ready; });
    if (ready && came_back) break;
    std::lock_guard lock(mutex_);
    if (!came_back) {
      // Taken back: its plug-in is set aside. A load under way here stays
      // where it is; its trial ends.
      job->given_up.store(true);
      if (running_ == job && job->loading_here) {
        stuck_ = job;
        answer_queued_locked();
      }
      std::erase(jobs_, job);
      return std::unexpected(stopped_answering());
    }
    if (give_up_locked(job, watched, limit) && answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      return std::unexpected(stuck_ == job ? stopped_answering() : blocked_by(*stuck_));
    }
  }
  Opened opened = answer.get();
  if (opened.handle == nullptr) return std::unexpected(std::move(opened.refused));
  return opened.handle;
}

}  // namespace library_detail

std::expected<void*, Refused> open(const std::filesystem::path& file) { return library_detail::loader().open(file); }

void set_trial_program(std::filesystem::path program) { library_detail::loader().set_trial_program(std::move(program)); }

void close(void* library) noexcept {
  if (library == nullptr) return;
  const held_section::Section held;
  ::dlclose(library);
}

}  // namespace davud_mix::guardian::library
