/*
 * Counts owed replies under a mutex and lets a caller wait, for a limited time, until paid() has
 * brought the count back to zero.
 */
#include "davud/studio/owed_replies.h"

namespace davud_studio::control_server {

void OwedReplies::owe() {
  std::lock_guard lock(mutex_);
  ++owed_;
}

void OwedReplies::paid() {
  {
    std::lock_guard lock(mutex_);
    if (owed_ > 0) --owed_;
    if (owed_ > 0) return;
  }
  all_paid_.notify_all();
}

bool OwedReplies::wait_until_paid(std::chrono::milliseconds most) {
  std::unique_lock lock(mutex_);
  return all_paid_.wait_for(lock, most, [&] { return owed_ == 0; });
}

}  // namespace davud_studio::control_server
