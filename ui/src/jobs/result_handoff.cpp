/*
 * Runs a body on a detached, named thread and returns false when the thread cannot be created. The
 * name is captured as a bare pointer, so it must outlive the launch, as a string literal does.
 */
#include "davud/ui/jobs/result_handoff.h"

#include <pthread.h>

#include <system_error>
#include <thread>
#include <utility>

namespace davud_ui::jobs {

bool start_detached(const char* name, std::function<void()> body) {
  try {
    std::thread([name, body = std::move(body)] {
      pthread_setname_np(pthread_self(), name);
      body();
    }).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace davud_ui::jobs
