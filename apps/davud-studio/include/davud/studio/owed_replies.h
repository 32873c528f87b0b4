#pragma once
// The replies the control server's connections still owe their clients: one
// is owed from the moment a request is handed towards the UI until its reply
// has been written to the socket (or the connection failed). The UI answers
// on its own thread and a connection's thread writes the answer later, so a
// program that ends right after answering (a "quit") waits here for those
// answers to reach their clients instead of taking them down unsent.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace davud_studio::control_server {

class OwedReplies {
 public:
  void owe();
  void paid();

  // Waits until no reply is owed, at most `most`; false when some still were.
  bool wait_until_paid(std::chrono::milliseconds most);

 private:
  std::mutex mutex_;
  std::condition_variable all_paid_;
  std::size_t owed_ = 0;
};

}  // namespace davud_studio::control_server
