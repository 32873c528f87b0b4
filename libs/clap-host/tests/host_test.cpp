/*
 * Drives the host's C callback table directly, with no plug-in loaded. The fixture joins one
 * HostState to one record whose host_data points back at it, so a call made through the record
 * shows up as a changed field of the state. The tests follow that path for extension lookup,
 * resize requests, one-way flags and logging, and then repeat some calls with a host that has no
 * state. The log test also replaces spdlog's process-wide default logger and must put the old one
 * back.
 */
#include "davud/clap_host/ffi/host.h"

#include <memory>

#include <clap/ext/gui.h>
#include <clap/ext/log.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <clap/ext/timer-support.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

namespace host_test_detail {

using namespace davud_clap_host::ffi::host;

// The state is declared first because the record takes its address; members are destroyed in
// reverse order, so the record goes first. Each test gets a new fixture, so no flag carries over.
struct HostFixture : testing::Test {
  HostState state;
  std::unique_ptr<clap_host_t> record = make_host_record(&state);
  const clap_host_t* host = record.get();
};

TEST_F(HostFixture, RecordIdentity) {
  EXPECT_STREQ(host->name, "DAVUD FREE");
  EXPECT_STREQ(host->vendor, "Brask Labs, Inc.");
  EXPECT_STREQ(host->version, "0.1.0");
  EXPECT_EQ(host->clap_version.major, 1u);
  EXPECT_EQ(host->clap_version.minor, 2u);
  EXPECT_EQ(host->clap_version.revision, 2u);
  EXPECT_EQ(host->host_data, &state);
  // The room for changes exists before the first push, so storing up to kChangeRoom of them needs
  // no allocation.
  EXPECT_EQ(state.changes.capacity(), kChangeRoom);
}

TEST_F(HostFixture, Extensions) {
  // Timers and descriptors are served by the UI loop: an X11 editor gets no events otherwise.
  for (const char* id : {CLAP_EXT_LOG, CLAP_EXT_GUI, CLAP_EXT_STATE, CLAP_EXT_PARAMS, "clap.latency",
                         CLAP_EXT_TIMER_SUPPORT, "clap.posix-fd-support"}) {
    EXPECT_NE(host->get_extension(host, id), nullptr) << id;
  }
  // "clap.lo" is a prefix of the log id and "" a prefix of every id, so both show that the whole
  // id has to match.
  for (const char* id : {CLAP_EXT_THREAD_CHECK, "clap.audio-ports",
                         "clap.note-ports", "clap.lo", ""}) {
    EXPECT_EQ(host->get_extension(host, id), nullptr) << id;
  }
  EXPECT_EQ(host->get_extension(host, nullptr), nullptr);
  EXPECT_EQ(host->get_extension(host, CLAP_EXT_LOG), host->get_extension(host, CLAP_EXT_LOG));
  const auto* params = static_cast<const clap_host_params_t*>(host->get_extension(host, CLAP_EXT_PARAMS));
  EXPECT_EQ(params->request_flush, &host_request_process);
}

TEST_F(HostFixture, ResizeRequests) {
  const auto* gui = static_cast<const clap_host_gui_t*>(host->get_extension(host, CLAP_EXT_GUI));
  EXPECT_TRUE(gui->request_resize(host, 640, 480));
  EXPECT_TRUE(gui->request_resize(host, 0, 300));  // ignored, still true
  // Width sits in the upper 32 bits and height in the lower 32. One atomic value means a reader
  // can't pair the width of one request with the height of another. The zero-width request left
  // 640 by 480 in place.
  EXPECT_EQ(state.requested_size.load(), (640ull << 32) | 480);
  EXPECT_TRUE(gui->request_resize(host, 800, 600));
  EXPECT_EQ(state.requested_size.load(), (800ull << 32) | 600);
}

TEST_F(HostFixture, FlagsAndNullHost) {
  const auto* gui = static_cast<const clap_host_gui_t*>(host->get_extension(host, CLAP_EXT_GUI));
  const auto* st = static_cast<const clap_host_state_t*>(host->get_extension(host, CLAP_EXT_STATE));
  host->request_callback(host);
  EXPECT_TRUE(gui->request_show(host));
  EXPECT_TRUE(gui->request_hide(host));
  st->mark_dirty(host);
  gui->closed(host, false);
  EXPECT_TRUE(state.callback_requested.load());
  EXPECT_TRUE(state.show_requested.load());
  EXPECT_TRUE(state.hide_requested.load());
  EXPECT_TRUE(state.state_dirty.load());
  EXPECT_TRUE(state.editor_closed.load());
  EXPECT_FALSE(state.editor_destroyed.load());
  gui->closed(host, true);
  EXPECT_TRUE(state.editor_destroyed.load());

  // Same function table but no state behind it: show and hide answer false, while a resize still
  // answers true.
  clap_host_t orphan = *host;
  orphan.host_data = nullptr;
  EXPECT_FALSE(gui->request_show(&orphan));
  EXPECT_FALSE(gui->request_hide(&orphan));
  EXPECT_TRUE(gui->request_resize(&orphan, 10, 10));
  EXPECT_EQ(host_get_extension(&orphan, CLAP_EXT_LOG), nullptr);
  EXPECT_EQ(host_get_extension(nullptr, CLAP_EXT_LOG), nullptr);
  // These two have no result to check; returning without a crash is the test.
  host_request_callback(nullptr);
  host_log(nullptr, CLAP_LOG_ERROR, "x");
}

TEST_F(HostFixture, LogLevels) {
  std::ostringstream out;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
  sink->set_pattern("%l %v");
  auto logger = std::make_shared<spdlog::logger>("clap-host-test", sink);
  logger->set_level(spdlog::level::info);
  // Kept for the last line of the test. The checks in between are EXPECTs, which don't return
  // early, so the old logger is restored even when one fails.
  const auto previous = spdlog::default_logger();
  spdlog::set_default_logger(logger);
  const auto* log = static_cast<const clap_host_log_t*>(host->get_extension(host, CLAP_EXT_LOG));
  // A null message logs as empty text. The byte FF is not valid UTF-8 and comes out as the three
  // bytes of U+FFFD. Unknown severity 99 ends up below the info level, as CLAP's own info does.
  const struct {
    int32_t severity;
    const char* message;
    const char* line;  // empty: filtered out at the info level
  } cases[] = {
      {CLAP_LOG_ERROR, "boom", "error [davud_clap_host::ffi::host] clap plugin: boom\n"},
      {CLAP_LOG_FATAL, "dead", "error [davud_clap_host::ffi::host] clap plugin: dead\n"},
      {CLAP_LOG_WARNING, nullptr, "warning [davud_clap_host::ffi::host] clap plugin: \n"},
      {CLAP_LOG_WARNING, "bad \xFF", "warning [davud_clap_host::ffi::host] clap plugin: bad \xEF\xBF\xBD\n"},
      {CLAP_LOG_INFO, "info", ""},
      {CLAP_LOG_PLUGIN_MISBEHAVING, "misbehaving", ""},
      {99, "odd", ""},
  };
  for (const auto& c : cases) {
    // The stream keeps what was written, so it is emptied before each case.
    out.str("");
    log->log(host, c.severity, c.message);
    EXPECT_EQ(out.str(), c.line) << c.severity;
  }
  logger->set_level(spdlog::level::debug);
  out.str("");
  log->log(host, CLAP_LOG_PLUGIN_MISBEHAVING, "seen");
  EXPECT_EQ(out.str(), "debug [davud_clap_host::ffi::host] clap plugin: seen\n");
  spdlog::set_default_logger(previous);
}

}  // namespace host_test_detail
