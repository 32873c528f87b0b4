// Playback through a real audio system: the Player opens RtAudio's JACK
// output on a dummy server, and a JACK client of the test listens to it.

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/playback/player.h"
#include "davud/playback/rtaudio_backend.h"
#include "jack_server.h"

namespace playback_test::jack_play_test {
namespace jack_play_test_detail {

using namespace davud_playback;

// Counts the frames and the peak of what reaches its input port.
class Listener {
 public:
  Listener() {
    jack_status_t status{};
    client_ = jack_client_open("listener", JackNoStartServer, &status);
    if (!client_) return;
    port_ = jack_port_register(client_, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(client_, &Listener::process, this);
    jack_activate(client_);
  }
  ~Listener() {
    if (client_) {
      jack_deactivate(client_);
      jack_client_close(client_);
    }
  }
  jack_client_t* client() const { return client_; }
  std::uint64_t sounding() const { return sounding_.load(); }
  float peak() const { return peak_.load(); }
  bool finite() const { return finite_.load(); }

 private:
  static int process(jack_nframes_t frames, void* arg) {
    auto* self = static_cast<Listener*>(arg);
    const auto* in = static_cast<const float*>(jack_port_get_buffer(self->port_, frames));
    float peak = self->peak_.load(std::memory_order_relaxed);
    std::uint64_t sounding = 0;
    for (jack_nframes_t i = 0; i < frames; ++i) {
      if (!std::isfinite(in[i])) self->finite_ = false;
      if (in[i] != 0.0F) ++sounding;
      peak = std::max(peak, std::abs(in[i]));
    }
    self->peak_.store(peak, std::memory_order_relaxed);
    self->sounding_.fetch_add(sounding, std::memory_order_relaxed);
    return 0;
  }

  jack_client_t* client_ = nullptr;
  jack_port_t* port_ = nullptr;
  std::atomic<std::uint64_t> sounding_{0};
  std::atomic<float> peak_{0.0F};
  std::atomic<bool> finite_{true};
};

TEST(JackPlayback, ThePlayerSoundsThroughJackInRealTime) {
  playback_test::JackServer server;
  ASSERT_TRUE(server.ready()) << server.error();
  auto session = davud_model::session::Session::create("Tone", 48000);
  auto track = davud_model::track::Track::create(davud_model::TrackId{1}, "Tone", davud_model::track::TrackKind::Audio,
                                                 davud_model::mixer::ChannelFormat::stereo(), {200, 10, 10});
  track.mixer.inserts[0] = davud_model::mixer::Insert::create("signal_generator");
  session.tracks.push_back(std::move(track));

  auto backend = devices::make_rtaudio_backend();
  auto player = Player::with_config(std::make_shared<const davud_model::session::Session>(std::move(session)),
                                    devices::AudioConfig{.system = "Jack"}, *backend);
  ASSERT_FALSE(player.is_silent());
  EXPECT_EQ(player.description(), "system");
  EXPECT_EQ(player.rate(), 48000U);
  EXPECT_EQ(player.channels(), 2);

  Listener listener;
  ASSERT_NE(listener.client(), nullptr);
  ASSERT_TRUE(playback_test::connect_ports(listener.client(), "davud-out:outport 0", "listener:in_1"));
  EXPECT_EQ(listener.sounding(), 0U);  // stopped and nothing live: silence

  player.play(0, std::nullopt, {});
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const auto position = player.position();
  player.stop();

  EXPECT_GT(listener.sounding(), 48000U / 4);
  EXPECT_GT(listener.peak(), 0.0F);
  EXPECT_LE(listener.peak(), 1.0F);
  EXPECT_TRUE(listener.finite());
  // The device paces the transport: never ahead of real time, and behind it
  // by at most a few periods (the Play command waits for the next one).
  EXPECT_LE(static_cast<double>(position), seconds * 48000.0 + 2 * 1024.0);
  EXPECT_GE(static_cast<double>(position), seconds * 48000.0 - 8 * 1024.0);
  EXPECT_FALSE(player.trouble());
}

// The device layer watches the server under its JACK streams: the loss is a
// device error at once, not a stall two seconds later.
TEST(JackPlayback, AServerThatDiesIsReportedAtOnceAsADeviceError) {
  playback_test::JackServer server;
  ASSERT_TRUE(server.ready()) << server.error();
  auto backend = devices::make_rtaudio_backend();
  auto player = Player::with_config(
      std::make_shared<const davud_model::session::Session>(davud_model::session::Session::create("T", 48000)),
      devices::AudioConfig{.system = "Jack"}, *backend);
  ASSERT_FALSE(player.is_silent());
  player.play(0, std::nullopt, {});
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(player.trouble());
  server.kill_now();
  std::optional<callback::Trouble> trouble;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(6);
  while (!trouble && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    trouble = player.trouble();
  }
  EXPECT_EQ(trouble, callback::Trouble::DeviceError);
  EXPECT_FALSE(player.trouble());  // once
}

}  // namespace jack_play_test_detail
}  // namespace playback_test::jack_play_test
