#include "davud/plugin_guard/library_loader.h"

#include <dlfcn.h>
#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "guardian_marks.h"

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
  std::promise<Opened> reply;
  Clock::time_point began;  // once the loader's thread took it
};

Refused blocked_by(const Job& stuck) {
  return {Refused::Why::AnotherStuck,
          "the library of another plug-in (" + stuck.file +
              ") stopped answering as it was loaded: no plug-in library can be loaded until DAVUD is started again"};
}

Refused stopped_answering() { return {Refused::Why::StoppedAnswering, "the library stopped answering as it was loaded"}; }

class Loader {
 public:
  std::expected<void*, Refused> open(const std::filesystem::path& file);

 private:
  void run();
  // Whether `job` was given up: the running load is stuck (from `job`'s
  // caller's own wait only once that caller is not watched) or `job` waits
  // behind one that is. With mutex_ held; sets stuck_ and answers the queued.
  bool give_up_locked(const std::shared_ptr<Job>& job, bool watched, Clock::duration limit);
  void answer_queued_locked();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<Job>> jobs_;
  std::shared_ptr<Job> running_;  // the load under way on the loader's thread
  std::shared_ptr<Job> stuck_;    // a load given up that has not come back
  bool started_ = false;
};

Loader& loader() {
  static Loader* const made = new Loader();  // lives as long as the loads it may have left running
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
  if (running_ == nullptr || Clock::now() - running_->began < limit) return false;
  // One's own load is given up by the take-back of a watched call, which
  // also sets its plug-in aside; a load ahead of it is given up here.
  if (running_ == job && watched) return false;
  stuck_ = running_;
  answer_queued_locked();
  return true;
}

void Loader::run() {
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return !jobs_.empty(); });
      job = std::move(jobs_.front());
      jobs_.pop_front();
      job->began = Clock::now();
      running_ = job;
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
  auto job = std::make_shared<Job>();
  job->file = file.string();
  job->mark = marks_detail::marked_call();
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
  const bool watched = in_watched_call();
  const auto limit = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limit_seconds()));
  for (;;) {
    bool ready = false;
    // The wait is where a take-back of the caller's watched call lands.
    const bool came_back = call_foreign([&] { ready = answer.wait_for(kLook) == std::future_status::ready; });
    if (ready && came_back) break;
    std::lock_guard lock(mutex_);
    if (!came_back) {
      // Taken back: its plug-in is set aside; the load stays where it is.
      if (running_ == job) {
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

void close(void* library) noexcept {
  if (library == nullptr) return;
  const held_section::Section held;
  ::dlclose(library);
}

}  // namespace davud_mix::guardian::library
