#pragma once
// Runs the calls into another maker's code that the window would otherwise
// wait for and that may move off their thread (a bounce's processing) on a
// thread of their own,
// and waits for each at most a given time. A call that has not come back by
// then is left running on that thread, which is never joined, and the caller
// goes on without its result: one plug-in that stops answering costs the
// window a few seconds instead of freezing it.

#include <functional>
#include <memory>
#include <thread>

namespace davud_mix::call_watch {

class CallWatch {
 public:
  CallWatch() = default;
  ~CallWatch();
  CallWatch(const CallWatch&) = delete;
  CallWatch& operator=(const CallWatch&) = delete;

  // Runs `call` on the watch's thread (started on first need) and waits for
  // it; true once it came back (an exception it threw is thrown here), false
  // when it had not within `seconds`. After a false every run returns false
  // at once without calling.
  bool run(std::function<void()> call, double seconds);
  bool stuck() const noexcept { return stuck_; }

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;  // also held by the thread, which may outlive the watch
  std::thread thread_;
  bool stuck_ = false;
};

}  // namespace davud_mix::call_watch
