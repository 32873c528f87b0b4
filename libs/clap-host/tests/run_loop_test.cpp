/*
 * Checks how the host's run loop serves a plug-in's timers and file descriptors. The fixture
 * registers them through the host's extension tables, as a plug-in would, and run_loop::serve then
 * calls back into a stub plug-in whose callbacks write to a Recorder. serve answers how many
 * callbacks it made, and it takes the time as an argument, so the timer tests jump ahead instead
 * of sleeping.
 */
#include "davud/clap_host/ffi/run_loop.h"

#include <unistd.h>

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace run_loop_test_detail {

using namespace davud_clap_host::ffi;
using namespace std::chrono_literals;

// A plug-in with only the two extensions, recording its callbacks.
struct Recorder {
  std::vector<clap_id> timers;
  std::vector<std::pair<int, clap_posix_fd_flags_t>> fds;
  const clap_host_t* host = nullptr;
  bool unregister_in_callback = false;
};
// The callbacks are plain C functions and reach the running test's recorder through this pointer.
// It is set in SetUp and null between tests, so a callback outside a test would crash.
Recorder* g_recorder = nullptr;

void on_timer(const clap_plugin_t*, clap_id id) {
  g_recorder->timers.push_back(id);
  // Changes the host's timer list while serve is still working through it, which is the case
  // APluginMayUnregisterFromItsCallback is after.
  if (g_recorder->unregister_in_callback) host::host_unregister_timer(g_recorder->host, id);
}
void on_fd(const clap_plugin_t*, int fd, clap_posix_fd_flags_t flags) { g_recorder->fds.emplace_back(fd, flags); }
const clap_plugin_timer_support_t kTimerSupport{on_timer};
const clap_plugin_posix_fd_support_t kFdSupport{on_fd};
const void* get_extension(const clap_plugin_t*, const char* id) {
  if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) return &kTimerSupport;
  if (std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT) == 0) return &kFdSupport;
  return nullptr;
}

struct RunLoopFixture : testing::Test {
  // Members are initialised in this order: the record takes the state's address, and the two
  // tables below are asked of the record. Moving state or record down would break that.
  host::HostState state;
  std::unique_ptr<clap_host_t> record = host::make_host_record(&state);
  Recorder recorder;
  clap_plugin_t plugin{};
  const clap_host_timer_support_t* timers =
      static_cast<const clap_host_timer_support_t*>(record->get_extension(record.get(), CLAP_EXT_TIMER_SUPPORT));
  const clap_host_posix_fd_support_t* fds =
      static_cast<const clap_host_posix_fd_support_t*>(record->get_extension(record.get(), CLAP_EXT_POSIX_FD_SUPPORT));
  void SetUp() override {
    g_recorder = &recorder;
    recorder.host = record.get();
    // The rest of the zeroed plug-in stays null, so serve can reach it through get_extension
    // alone.
    plugin.get_extension = get_extension;
  }
  void TearDown() override { g_recorder = nullptr; }
};

TEST_F(RunLoopFixture, TimersFireWhenDueAndStopWhenUnregistered) {
  ASSERT_NE(timers, nullptr);
  const auto start = std::chrono::steady_clock::now();
  // Both start with the same value, so the check that they differ also fails if neither id is
  // written.
  clap_id fast = 99, slow = 99;
  ASSERT_TRUE(timers->register_timer(record.get(), 10, &fast));
  ASSERT_TRUE(timers->register_timer(record.get(), 100, &slow));
  EXPECT_NE(fast, slow);
  EXPECT_EQ(run_loop::serve(&plugin, state, start), 0);
  EXPECT_EQ(run_loop::serve(&plugin, state, start + 50ms), 1);
  EXPECT_EQ(recorder.timers, std::vector<clap_id>{fast});
  // Counted again from the serve that fired it.
  EXPECT_EQ(run_loop::serve(&plugin, state, start + 55ms), 0);
  // Fast last fired at 50 ms and slow has waited since the start, so both are due. Fast fires once
  // although many of its 10 ms periods have passed: missed periods are not made up.
  EXPECT_EQ(run_loop::serve(&plugin, state, start + 200ms), 2);
  EXPECT_TRUE(timers->unregister_timer(record.get(), fast));
  EXPECT_FALSE(timers->unregister_timer(record.get(), fast));
  recorder.timers.clear();
  EXPECT_EQ(run_loop::serve(&plugin, state, start + 400ms), 1);
  EXPECT_EQ(recorder.timers, std::vector<clap_id>{slow});
  EXPECT_FALSE(timers->register_timer(record.get(), 10, nullptr));
}

TEST_F(RunLoopFixture, APluginMayUnregisterFromItsCallback) {
  recorder.unregister_in_callback = true;
  clap_id id = 0;
  ASSERT_TRUE(timers->register_timer(record.get(), 1, &id));
  const auto later = std::chrono::steady_clock::now() + 1s;
  EXPECT_EQ(run_loop::serve(&plugin, state, later), 1);
  EXPECT_EQ(run_loop::serve(&plugin, state, later + 1s), 0);
}

TEST_F(RunLoopFixture, ReadyDescriptorsAreReported) {
  ASSERT_NE(fds, nullptr);
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  ASSERT_TRUE(fds->register_fd(record.get(), pipe_fds[0], CLAP_POSIX_FD_READ));
  EXPECT_FALSE(fds->register_fd(record.get(), pipe_fds[0], CLAP_POSIX_FD_READ));  // once per descriptor
  EXPECT_FALSE(fds->register_fd(record.get(), -1, CLAP_POSIX_FD_READ));
  EXPECT_EQ(run_loop::serve(&plugin, state), 0);  // nothing to read yet
  ASSERT_EQ(write(pipe_fds[1], "x", 1), 1);
  // on_fd does not read the byte, so the pipe stays readable. The 0 after modify_fd below
  // therefore comes from the cleared flags and not from an empty pipe.
  EXPECT_EQ(run_loop::serve(&plugin, state), 1);
  ASSERT_EQ(recorder.fds.size(), 1u);
  EXPECT_EQ(recorder.fds[0], (std::pair<int, clap_posix_fd_flags_t>{pipe_fds[0], CLAP_POSIX_FD_READ}));

  ASSERT_TRUE(fds->modify_fd(record.get(), pipe_fds[0], 0));  // no longer interested
  EXPECT_EQ(run_loop::serve(&plugin, state), 0);
  // Succeeds because clearing the flags had kept the registration; a second removal and a later
  // change are refused.
  EXPECT_TRUE(fds->unregister_fd(record.get(), pipe_fds[0]));
  EXPECT_FALSE(fds->unregister_fd(record.get(), pipe_fds[0]));
  EXPECT_FALSE(fds->modify_fd(record.get(), pipe_fds[0], CLAP_POSIX_FD_READ));
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

TEST_F(RunLoopFixture, RegistrationsAreBounded) {
  clap_id id = 0;
  for (std::size_t i = 0; i < host::kMaxTimers; ++i) ASSERT_TRUE(timers->register_timer(record.get(), 5, &id));
  EXPECT_FALSE(timers->register_timer(record.get(), 5, &id));
  // These numbers need not be open descriptors, as the test registers them and does not call
  // serve. 1000 below is meant to be a number not yet taken, so that the limit refuses it and not
  // the rule against duplicates.
  for (int fd = 100; fd < 100 + static_cast<int>(host::kMaxFds); ++fd) {
    ASSERT_TRUE(fds->register_fd(record.get(), fd, CLAP_POSIX_FD_READ));
  }
  EXPECT_FALSE(fds->register_fd(record.get(), 1000, CLAP_POSIX_FD_READ));
}

}  // namespace run_loop_test_detail
