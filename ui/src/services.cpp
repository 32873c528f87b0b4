#include "davud/ui/services.h"

#include <pthread.h>

#include <thread>

namespace davud_ui::services {

bool DialogAnswers::begin() {
  std::lock_guard lock(mutex_);
  if (open_) return false;
  open_ = true;
  return true;
}

bool DialogAnswers::showing() const {
  std::lock_guard lock(mutex_);
  return open_;
}

void DialogAnswers::post(Chosen then, std::optional<Path> answer) {
  {
    std::lock_guard lock(mutex_);
    ready_.emplace_back(std::move(then), std::move(answer));
  }
  if (wake != nullptr) wake();
}

bool DialogAnswers::deliver() {
  std::vector<std::pair<Chosen, std::optional<Path>>> taken;
  {
    std::lock_guard lock(mutex_);
    if (ready_.empty()) return false;
    taken.swap(ready_);
    open_ = false;
  }
  // Run outside the lock: an answer may show the next dialog.
  for (auto& [then, answer] : taken) {
    if (then) then(std::move(answer));
  }
  return true;
}

bool show_beside(const std::shared_ptr<DialogAnswers>& answers, std::function<std::optional<Path>()> show, Chosen then) {
  if (!answers || !show || !answers->begin()) return false;
  try {
    std::thread([answers, show = std::move(show), then = std::move(then)]() mutable {
      pthread_setname_np(pthread_self(), "file-dialog");
      std::optional<Path> answer;
      try {
        answer = show();
      } catch (...) {
        // A dialog that fails answers as a cancelled one.
      }
      answers->post(std::move(then), std::move(answer));
    }).detach();
  } catch (...) {
    // No thread: the dialog is not shown, and nothing waits for it.
    answers->post(nullptr, std::nullopt);
    return false;
  }
  return true;
}

}  // namespace davud_ui::services
