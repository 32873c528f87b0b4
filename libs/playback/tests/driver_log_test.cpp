// The sound drivers' messages reach the program's logger, also from a
// libjack thread that libjack cancels while it is in the middle of one.

#include <gtest/gtest.h>
#include <jack/jack.h>
#include <pthread.h>

#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include "davud/playback/driver_log.h"

namespace playback_test::driver_log_test {
namespace driver_log_test_detail {

// A sink that keeps its writer inside the logger until it is let go.
class HeldSink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  void wait_entered() {
    std::unique_lock lock(held_);
    changed_.wait(lock, [this] { return entered_; });
  }
  void let_go() {
    std::lock_guard lock(held_);
    released_ = true;
    changed_.notify_all();
  }
  std::vector<std::string> lines() {
    std::lock_guard lock(held_);
    return lines_;
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& message) override {
    std::unique_lock lock(held_);
    entered_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
    lines_.emplace_back(message.payload.data(), message.payload.size());
  }
  void flush_() override {}

 private:
  std::mutex held_;
  std::condition_variable changed_;
  bool entered_ = false;
  bool released_ = false;
  std::vector<std::string> lines_;
};

// As libjack runs its threads: cancelled at any instruction.
void* jack_thread(void*) {
  ::pthread_setcanceltype(PTHREAD_CANCEL_ASYNCHRONOUS, nullptr);
  jack_error_callback("Cannot read socket fd = 12 err = Success");
  while (true) {
  }
  return nullptr;
}

// What a libjack thread cancelled in the middle of a message does to the
// process; exits 0 when the message was finished and the thread then ended.
void cancel_in_the_middle_of_a_message() {
  davud_playback::driver_log::route_to_logger();
  auto sink = std::make_shared<HeldSink>();
  auto logger = std::make_shared<spdlog::logger>("held", sink);
  logger->set_level(spdlog::level::trace);
  spdlog::set_default_logger(logger);
  pthread_t thread{};
  if (::pthread_create(&thread, nullptr, &jack_thread, nullptr) != 0) std::exit(2);
  sink->wait_entered();
  ::pthread_cancel(thread);  // what libjack's client close does to its threads
  sink->let_go();
  ::pthread_join(thread, nullptr);
  const auto lines = sink->lines();
  std::exit(lines.size() == 1 && lines[0].find("Cannot read socket fd") != std::string::npos ? 0 : 3);
}

TEST(DriverLog, AJackThreadCancelledDuringAMessageFinishesItAndTheProgramLivesOn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(cancel_in_the_middle_of_a_message(), ::testing::ExitedWithCode(0), "");
}

}  // namespace driver_log_test_detail
}  // namespace playback_test::driver_log_test
