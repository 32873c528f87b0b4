/*
 * Drives a UI loop Dispatcher by hand and checks which callbacks each poll runs. The timer tests
 * pass poll a time counted from t0, so due times are exact and nothing sleeps; the descriptor
 * tests poll real files and pipes. Callbacks record into captured locals, which must outlive the
 * polls. The last two tests use the shared main_dispatcher, where a registration left behind would
 * upset the checks on busy.
 */
#include "davud/vst3_host/ffi/ui_loop.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

namespace ui_loop_test_detail {

using namespace davud_vst3_host::ffi::ui_loop;
using std::chrono::milliseconds;

// Closes both ends on scope exit; if pipe() fails they stay -1, and the destructor skips them.
struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int fds[2];
    if (::pipe(fds) == 0) {
      read = fds[0];
      write = fds[1];
    }
  }
  ~Pipe() {
    if (read >= 0) ::close(read);
    if (write >= 0) ::close(write);
  }
};

TEST(UiLoop, TimersFireWhenDueAndAgainEveryPeriod) {
  Dispatcher d;
  const auto t0 = Clock::now();
  int fast = 0;
  int slow = 0;
  d.add_timer(10, [&] { ++fast; }, t0);
  d.add_timer(25, [&] { ++slow; }, t0);
  struct Step {
    int at_ms;
    int fast, slow;
  };
  // At 25 ms the fast timer stays at 2, because its next due time is 30.
  for (const Step& s : {Step{5, 0, 0}, Step{10, 1, 0}, Step{15, 1, 0}, Step{20, 2, 0}, Step{25, 2, 1}}) {
    d.poll(t0 + milliseconds(s.at_ms));
    EXPECT_EQ(fast, s.fast) << s.at_ms;
    EXPECT_EQ(slow, s.slow) << s.at_ms;
  }
  // A frame late by many periods fires once, then keeps the period from there.
  d.poll(t0 + milliseconds(200));
  // The fast timer was due at 30, so 18 due times (30 to 200) collapse into one call, and the next
  // is due at 210.
  EXPECT_EQ(fast, 3);
  d.poll(t0 + milliseconds(205));
  EXPECT_EQ(fast, 3);
  d.poll(t0 + milliseconds(210));
  EXPECT_EQ(fast, 4);
}

TEST(UiLoop, ZeroPeriodIsOneMillisecond) {
  Dispatcher d;
  const auto t0 = Clock::now();
  int n = 0;
  d.add_timer(0, [&] { ++n; }, t0);
  // A period of 0 taken literally would already be due here.
  d.poll(t0);
  EXPECT_EQ(n, 0);
  d.poll(t0 + milliseconds(1));
  EXPECT_EQ(n, 1);
}

TEST(UiLoop, CallbacksMayRemoveRegistrationsWhileServed) {
  Dispatcher d;
  const auto t0 = Clock::now();
  int first = 0;
  int second = 0;
  Id second_id = 0;
  // Both ids are captured by reference, since they get their values only after the lambda is
  // built; it first runs in poll, when both are set.
  Id first_id = d.add_timer(1, [&] {
    ++first;
    d.remove_timer(first_id);
    d.remove_timer(second_id);  // due in the same turn: must not run
  }, t0);
  second_id = d.add_timer(1, [&] { ++second; }, t0);
  d.poll(t0 + milliseconds(5));
  d.poll(t0 + milliseconds(10));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(d.timer_count(), 0u);
  EXPECT_FALSE(d.remove_timer(first_id));
}

TEST(UiLoop, ReadableDescriptorsAreServedWithoutWaiting) {
  Dispatcher d;
  Pipe p;
  std::vector<std::uint32_t> seen;
  const Id id = d.add_fd(p.read, fd_read, [&](int fd, std::uint32_t flags) {
    // The read has to empty the pipe: it stays readable while bytes remain, and the third poll
    // would then call again.
    char buffer[16];
    (void)::read(fd, buffer, sizeof buffer);
    seen.push_back(flags);
  });
  ASSERT_NE(id, 0u);
  EXPECT_EQ(d.find_fd(p.read), id);
  d.poll();
  EXPECT_TRUE(seen.empty());  // nothing written: no call, no wait
  ASSERT_EQ(::write(p.write, "x", 1), 1);
  d.poll();
  EXPECT_EQ(seen, std::vector<std::uint32_t>{fd_read});
  d.poll();
  EXPECT_EQ(seen.size(), 1u);  // drained
  EXPECT_TRUE(d.remove_fd(id));
  ASSERT_EQ(::write(p.write, "y", 1), 1);
  // The unread byte keeps the pipe readable, so only the removal explains the silence.
  d.poll();
  EXPECT_EQ(seen.size(), 1u);
}

TEST(UiLoop, WriteInterestFollowsModify) {
  Dispatcher d;
  Pipe p;
  int calls = 0;
  std::uint32_t last = 0;
  // An empty pipe is writable at once, so with interest 0 it is the mask that holds the call back.
  const Id id = d.add_fd(p.write, 0, [&](int, std::uint32_t flags) {
    ++calls;
    last = flags;
  });
  d.poll();
  EXPECT_EQ(calls, 0);
  ASSERT_TRUE(d.modify_fd(id, fd_write));
  d.poll();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(last, static_cast<std::uint32_t>(fd_write));
  EXPECT_FALSE(d.modify_fd(id + 100, fd_read));
}

TEST(UiLoop, InvalidAndClosedDescriptorsNeverFire) {
  Dispatcher d;
  EXPECT_EQ(d.add_fd(-1, fd_read, [](int, std::uint32_t) {}), 0u);
  int calls = 0;
  int fd = ::open("/dev/null", O_RDONLY);
  d.add_fd(fd, fd_read, [&](int, std::uint32_t) { ++calls; });
  ::close(fd);
  d.poll();
  EXPECT_EQ(calls, 0);
}

TEST(UiLoop, BusyWhileAPluginHasRegistrations) {
  Dispatcher* loop = main_dispatcher();
  ASSERT_NE(loop, nullptr);
  EXPECT_FALSE(busy());
  const Id id = loop->add_timer(10, [] {});
  EXPECT_TRUE(busy());
  loop->remove_timer(id);
  EXPECT_FALSE(busy());
}

TEST(UiLoop, OnlyTheMainThreadHasADispatcher) {
  EXPECT_NE(main_dispatcher(), nullptr);
  // A non-null marker, never dereferenced, so that a final nullptr must come from the thread.
  Dispatcher* elsewhere = reinterpret_cast<Dispatcher*>(1);
  std::thread([&] {
    elsewhere = main_dispatcher();
    pump();  // does nothing off the main thread
  }).join();
  EXPECT_EQ(elsewhere, nullptr);
}

}  // namespace ui_loop_test_detail
