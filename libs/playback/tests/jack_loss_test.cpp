// A JACK server that goes away under the device layer: the server's run as
// its socket tells it, and a stream on it whose error callback hears of the
// loss at once and that drops without waiting inside libjack; and a stream
// whose callback never comes back, left without waiting for it.

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "davud/playback/jack_server.h"
#include "davud/playback/rtaudio_backend.h"
#include "jack_server.h"

namespace playback_test::jack_loss_test {
namespace jack_loss_test_detail {

using namespace davud_playback;

TEST(JackServerRun, IsSeenWhileTheServerRunsAndNotOnceAKillLeftItsSocketBehind) {
  std::optional<jack_server::Run> first;
  {
    JackServer server;
    ASSERT_TRUE(server.ready()) << "jackd (scripts/setup installs jackd2) did not start";
    first = jack_server::running();
    ASSERT_TRUE(first);
    server.kill_now();
    EXPECT_TRUE(std::filesystem::exists(jack_server::socket_path())) << "the killed server left no socket";
    EXPECT_FALSE(jack_server::running());
  }
  JackServer again;
  ASSERT_TRUE(again.ready());
  const auto second = jack_server::running();
  ASSERT_TRUE(second);
  EXPECT_FALSE(*second == *first) << "a new run of the server looks like the one that died";
}

// What the stream's error callback heard.
struct Heard {
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<devices::StreamError> error;
  int calls = 0;
};

TEST(JackServerLoss, TellsTheStreamAtOnceAndLetsItDropWithoutWaiting) {
  JackServer server;
  ASSERT_TRUE(server.ready()) << "jackd (scripts/setup installs jackd2) did not start";
  auto backend = devices::make_rtaudio_backend();
  devices::HostPtr jack;
  for (auto& host : backend->hosts()) {
    if (host->name() == "Jack") jack = host;
  }
  ASSERT_TRUE(jack);
  auto device = jack->default_output();
  ASSERT_TRUE(device);
  auto heard = std::make_shared<Heard>();
  auto stream = device->build_output(
      devices::StreamConfig{2, 48000, std::nullopt}, devices::SampleFormat::F32,
      [](void* data, std::size_t samples) { std::fill_n(static_cast<float*>(data), samples, 0.0F); },
      [heard](const devices::StreamError& error) {
        std::lock_guard lock(heard->mutex);
        heard->error = error;
        ++heard->calls;
        heard->changed.notify_all();
      });
  ASSERT_TRUE(stream) << stream.error();
  ASSERT_TRUE((*stream)->start());

  server.kill_now();
  {
    std::unique_lock lock(heard->mutex);
    ASSERT_TRUE(heard->changed.wait_for(lock, std::chrono::seconds(5), [&] { return heard->error.has_value(); }))
        << "the stream never heard that its server is gone";
    EXPECT_EQ(heard->error->kind, devices::StreamError::Kind::DeviceNotAvailable);
  }
  stream->reset();
  backend.reset();
  EXPECT_EQ(heard->calls, 1);
  // Nothing is left to list on a server that is gone, and asking says nothing.
  auto after = devices::make_rtaudio_backend();
  for (auto& host : after->hosts()) {
    if (host->name() != "Jack") continue;
    const auto listed = host->devices();
    ASSERT_TRUE(listed);
    EXPECT_TRUE(listed->empty());
  }
}

// The output ports of the program's streams on the server, each with what
// it is linked to, as another client sees them.
std::map<std::string, std::vector<std::string>> stream_links() {
  std::map<std::string, std::vector<std::string>> out;
  jack_status_t status{};
  jack_client_t* client = jack_client_open("stuck-looker", JackNoStartServer, &status);
  if (client == nullptr) return out;
  const char** ports = jack_get_ports(client, "^davud-out", JACK_DEFAULT_AUDIO_TYPE, 0);
  for (const char** at = ports; at != nullptr && *at != nullptr; ++at) {
    auto& links = out[*at];
    const char** linked = jack_port_get_all_connections(client, jack_port_by_name(client, *at));
    for (const char** to = linked; to != nullptr && *to != nullptr; ++to) links.emplace_back(*to);
    if (linked != nullptr) jack_free(linked);
  }
  if (ports != nullptr) jack_free(ports);
  jack_client_close(client);
  return out;
}

// A stream whose callback never comes back (a plug-in stuck in it): closing
// its client would wait for libjack's process thread while holding the lock
// every client's opening takes. Kept for good instead, it is cut off from
// the device's ports without waiting, and a stream opened right after on the
// same device plays. The test gives up after 10 s rather than hang.
TEST(JackStuckCallback, IsLeftWithoutWaitingAndTheNextStreamPlays) {
  JackServer server;
  ASSERT_TRUE(server.ready()) << "jackd (scripts/setup installs jackd2) did not start";
  auto backend = devices::make_rtaudio_backend();
  devices::HostPtr jack;
  for (auto& host : backend->hosts()) {
    if (host->name() == "Jack") jack = host;
  }
  ASSERT_TRUE(jack);
  auto device = jack->default_output();
  ASSERT_TRUE(device);
  // Set free at the end, so that the process thread can end with the test.
  struct Stuck {
    std::atomic<bool> entered{false};
    std::atomic<bool> freed{false};
  };
  auto stuck = std::make_shared<Stuck>();
  auto first = device->build_output(
      devices::StreamConfig{2, 48000, std::nullopt}, devices::SampleFormat::F32,
      [stuck](void*, std::size_t) {
        stuck->entered = true;
        while (!stuck->freed) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      },
      nullptr);
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE((*first)->start());
  for (int i = 0; i < 500 && !stuck->entered; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(stuck->entered) << "the callback was never called";

  auto calls = std::make_shared<std::atomic<std::uint64_t>>(0);
  auto reopening = std::async(std::launch::async, [&] {
    devices::keep_for_good(std::move(*first));
    auto next = device->build_output(
        devices::StreamConfig{2, 48000, std::nullopt}, devices::SampleFormat::F32,
        [calls](void* data, std::size_t samples) {
          std::fill_n(static_cast<float*>(data), samples, 0.0F);
          calls->fetch_add(1);
        },
        nullptr);
    if (next) (void)(*next)->start();
    return next;
  });
  if (reopening.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    stuck->freed = true;  // lets the close that waits for it go on, and the test end
    reopening.wait();
    FAIL() << "taking the stuck stream down waited for its callback";
  }
  auto next = reopening.get();
  ASSERT_TRUE(next) << next.error();
  for (int i = 0; i < 500 && calls->load() < 10; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GE(calls->load(), 10U) << "the stream opened after the stuck one does not play";
  const auto links = stream_links();
  ASSERT_EQ(links.size(), 4U);
  for (const auto& [port, linked] : links) {
    const bool stuck_port = port.starts_with("davud-out:");
    const std::string channel = port.substr(port.size() - 1);
    EXPECT_EQ(linked, stuck_port ? std::vector<std::string>{}
                                 : std::vector<std::string>{"system:playback_" + std::to_string(std::stoi(channel) + 1)})
        << port;
  }
  next->reset();
  stuck->freed = true;
}

}  // namespace jack_loss_test_detail
}  // namespace playback_test::jack_loss_test
