// A JACK server that goes away under the device layer: the server's run as
// its socket tells it, and a stream on it whose error callback hears of the
// loss at once and that drops without waiting inside libjack.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>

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

}  // namespace jack_loss_test_detail
}  // namespace playback_test::jack_loss_test
