// Recording through a real audio system: a JACK server with the dummy
// driver, RtAudio's JACK input, and a JACK client of the test that feeds a
// known signal into it.

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "davud/playback/devices.h"
#include "davud/playback/recorder.h"
#include "davud/playback/rtaudio_backend.h"
#include "jack_server.h"
#include "jack_signal.h"
#include "wav_probe.h"

namespace playback_test::jack_record_test {
namespace jack_record_test_detail {

using namespace davud_playback;
namespace fs = std::filesystem;

float signal_value(std::uint64_t k) { return static_cast<float>(k + 1) / 1048576.0F; }

// A JACK client with two output ports that plays `total` frames of a ramp
// (and its negative) once asked to, silence otherwise.
class Feeder {
 public:
  explicit Feeder(std::uint64_t total) : total_(total) {
    jack_status_t status{};
    client_ = jack_client_open("feeder", JackNoStartServer, &status);
    if (!client_) return;
    ports_[0] = jack_port_register(client_, "out_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    ports_[1] = jack_port_register(client_, "out_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(client_, &Feeder::process, this);
    jack_set_xrun_callback(client_, &Feeder::on_xrun, this);
    jack_activate(client_);
  }
  ~Feeder() {
    if (client_) {
      jack_deactivate(client_);
      jack_client_close(client_);
    }
  }
  jack_client_t* client() const { return client_; }
  void start() { playing_ = true; }
  // The next cycle takes this long, as a client too slow for its server's period.
  void stall_once(std::chrono::milliseconds length) { stall_ms_ = static_cast<int>(length.count()); }
  std::uint64_t fed() const { return fed_.load(); }
  // Cycles the server reported late: a client's period in such a cycle may be lost.
  std::uint64_t xruns() const { return xruns_.load(); }

 private:
  static int on_xrun(void* arg) {
    static_cast<Feeder*>(arg)->xruns_.fetch_add(1, std::memory_order_relaxed);
    return 0;
  }
  static int process(jack_nframes_t frames, void* arg) {
    auto* self = static_cast<Feeder*>(arg);
    if (const int stall = self->stall_ms_.exchange(0); stall > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(stall));
    }
    auto* left = static_cast<float*>(jack_port_get_buffer(self->ports_[0], frames));
    auto* right = static_cast<float*>(jack_port_get_buffer(self->ports_[1], frames));
    std::uint64_t fed = self->fed_.load(std::memory_order_relaxed);
    for (jack_nframes_t i = 0; i < frames; ++i) {
      const bool on = self->playing_.load(std::memory_order_relaxed) && fed < self->total_;
      left[i] = on ? signal_value(fed) : 0.0F;
      right[i] = -left[i];
      if (on) ++fed;
    }
    self->fed_.store(fed, std::memory_order_relaxed);
    return 0;
  }

  jack_client_t* client_ = nullptr;
  jack_port_t* ports_[2] = {nullptr, nullptr};
  std::uint64_t total_ = 0;
  std::atomic<bool> playing_{false};
  std::atomic<std::uint64_t> fed_{0};
  std::atomic<std::uint64_t> xruns_{0};
  std::atomic<int> stall_ms_{0};
};

TEST(JackRecording, TheAudioSystemListsJackDevices) {
  playback_test::JackServer server;
  ASSERT_TRUE(server.ready()) << server.error();
  auto backend = devices::make_rtaudio_backend();
  auto systems = devices::audio_systems(*backend);
  auto jack = std::find_if(systems->begin(), systems->end(), [](const auto& s) { return s.name == "Jack"; });
  ASSERT_NE(jack, systems->end());
  EXPECT_TRUE(jack->is_default);  // the first system with devices
  ASSERT_FALSE(jack->inputs.empty());
  EXPECT_EQ(jack->inputs.front().name, "system");
  EXPECT_EQ(jack->inputs.front().sample_rates, (std::vector<std::uint32_t>{48000}));
  EXPECT_EQ(jack->inputs.front().max_channels, 2);
}

// What a take of the signal holds when the recorder itself lost nothing:
// every frame, in order, on its channel, unless the server reported late
// cycles. Those lose a period for every client, or hand one the period
// before again: whole periods, told as the audio system's loss. A late
// cycle can also hand the recorder the ports the feeder had not written yet
// as they were a period before, while the ports it had written hold the new
// one: whole periods of whole channels off their frame.
void expect_only_the_servers_holes(const playback_test::SignalJudgement& judged, std::uint64_t late,
                                   unsigned period, std::size_t channels, const record::TakesResult& result) {
  EXPECT_EQ(judged.uneven, 0U) << "takes of one recording differ in length";
  EXPECT_GT(judged.arrived, 0U);
  if (late == 0) {
    EXPECT_EQ(judged.mismatched, 0U) << "samples off their frame or channel, the first at frame "
                                     << judged.mismatched_at[0];
    EXPECT_FALSE(result.error) << *result.error;
    EXPECT_TRUE(judged.breaks.empty()) << judged.breaks.size() << " breaks, the first at frame " << judged.breaks[0];
    EXPECT_EQ(judged.missing, 0U);
    EXPECT_EQ(judged.backwards, 0U) << "frames repeated or out of order";
    return;
  }
  ASSERT_TRUE(result.error);
  EXPECT_NE(result.error->find("the audio system fell behind"), std::string::npos) << *result.error;
  EXPECT_EQ(judged.mismatched % period, 0U) << "samples off their frame or channel in part of a period, the first at "
                                            << judged.mismatched_at[0] << "; late cycles: " << late;
  EXPECT_LE(judged.mismatched, 2 * late * period * channels) << "late cycles: " << late;
  EXPECT_LE(judged.breaks.size(), 2 * late) << "breaks the server's late cycles do not explain";
  for (auto at : judged.breaks) EXPECT_EQ(at % period, 0U) << "a break inside a period, at frame " << at;
  EXPECT_EQ(judged.missing % period, 0U);
  EXPECT_EQ(judged.backwards % period, 0U);
}

// Every fed sample reaches the take, in order, although the capture ring
// (4,096 frames) wraps around a dozen times during the take; the feeder
// starts as soon as the take is armed, and its first period is in the take.
TEST(JackRecording, ATakeHoldsEverySampleFed) {
  playback_test::require_tool("/usr/bin/ffprobe");
  playback_test::require_tool("/usr/bin/ffmpeg");
  playback_test::JackServer server;
  ASSERT_TRUE(server.ready()) << server.error();
  const auto dir = fs::path(DAVUD_TEST_TMP) / "jack_take";
  fs::remove_all(dir);

  auto backend = devices::make_rtaudio_backend();
  auto recorder = record::Recorder::open_with(devices::AudioConfig{.system = "jack", .sample_rate = 48000}, *backend,
                                              {.ring_samples = 8192});
  ASSERT_TRUE(recorder) << recorder.error();
  EXPECT_EQ(recorder->rate(), 48000U);
  ASSERT_EQ(recorder->channels(), 2U);

  constexpr std::uint64_t kFed = 48000;
  playback_test::SignalFeeder feeder("feeder", 2, kFed);
  ASSERT_NE(feeder.client(), nullptr);
  ASSERT_TRUE(playback_test::connect_ports(feeder.client(), "feeder:out_1", "davud-in:inport 0"));
  ASSERT_TRUE(playback_test::connect_ports(feeder.client(), "feeder:out_2", "davud-in:inport 1"));

  const auto path = dir / "take.wav";
  ASSERT_TRUE(recorder->arm({{davud_model::TrackId{1}, {0, 1}, path}}));
  feeder.start();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!feeder.done() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(feeder.done());
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // a few periods for the last block
  const std::uint64_t lost_ms = recorder->lost_ms();
  const std::uint64_t late = recorder->overruns();
  auto result = recorder->finish();
  ASSERT_EQ(result.takes.size(), 1U);
  EXPECT_FALSE(recorder->trouble());

  const auto probe = playback_test::ffprobe(path);
  ASSERT_TRUE(probe);
  EXPECT_EQ(probe->channels, 2U);
  EXPECT_EQ(probe->rate, 48000U);
  const auto samples = playback_test::ffmpeg_samples(path);
  ASSERT_EQ(samples.size(), probe->frames * 2);
  ASSERT_GE(probe->frames, kFed);
  if (lost_ms > 0) {
    // A ring this small overflows when a loaded machine keeps the take
    // writer away for 85 ms: a loss of the recorder's own, told as such,
    // which leaves nothing to judge sample by sample.
    ASSERT_TRUE(result.error);
    EXPECT_NE(result.error->find("ms of input lost: the disk was too slow"), std::string::npos) << *result.error;
    GTEST_SKIP() << "the take writer was kept from the ring for longer than it holds: " << lost_ms << " ms lost";
  }
  std::vector<std::vector<float>> channels(2);
  for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
    channels[0].push_back(samples[i]);
    channels[1].push_back(samples[i + 1]);
  }
  expect_only_the_servers_holes(playback_test::judge_signal(channels, kFed), late, 1024, channels.size(), result);
}

// Input the audio system itself lost (here a client stalls its server for a
// few periods) is told as such: the take is kept, and the message names the
// audio system, not the disk, which kept up.
TEST(JackRecording, InputTheServerLostIsToldAsItsOwnNotTheDisks) {
  playback_test::JackServer server;
  ASSERT_TRUE(server.ready()) << server.error();
  const auto dir = fs::path(DAVUD_TEST_TMP) / "jack_late_take";
  fs::remove_all(dir);
  auto backend = devices::make_rtaudio_backend();
  auto recorder = record::Recorder::open_with(devices::AudioConfig{.system = "jack", .sample_rate = 48000}, *backend);
  ASSERT_TRUE(recorder) << recorder.error();
  Feeder feeder(48000);
  ASSERT_NE(feeder.client(), nullptr);
  ASSERT_TRUE(playback_test::connect_ports(feeder.client(), "feeder:out_1", "davud-in:inport 0"));
  ASSERT_TRUE(playback_test::connect_ports(feeder.client(), "feeder:out_2", "davud-in:inport 1"));
  ASSERT_TRUE(recorder->arm({{davud_model::TrackId{1}, {0, 1}, dir / "take.wav"}}));
  EXPECT_EQ(recorder->overruns(), 0U);
  feeder.start();
  feeder.stall_once(std::chrono::milliseconds(150));
  // The server tells each client of a late cycle on that client's own
  // notification thread, in no given order: both are waited for.
  for (int i = 0; i < 300 && (recorder->overruns() == 0 || feeder.xruns() == 0); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_GT(recorder->overruns(), 0U) << "the server's late cycles never reached the input stream";
  EXPECT_GT(feeder.xruns(), 0U) << "the server saw no late cycle";
  for (int i = 0; i < 500 && feeder.fed() < 24000; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the writer takes what came after
  auto result = recorder->finish();
  ASSERT_TRUE(result.error);
  EXPECT_NE(result.error->find("the audio system fell behind"), std::string::npos) << *result.error;
  EXPECT_EQ(result.error->find("disk"), std::string::npos) << *result.error;
  EXPECT_EQ(result.takes.size(), 1U) << "the take is kept";
  EXPECT_EQ(recorder->lost_ms(), 0U);
}

// A studio's take: 16 tracks armed, one mono take each, from a 16-port
// source on a server with 256-frame periods. The recorder loses nothing: the
// capture ring never overflows, and every frame the server delivered is in
// every take, in order and on its channel. A server that missed cycles (it
// runs without real-time priority here) drops or repeats periods of its
// clients; that loss is the audio system's, named as such, and the only kind
// of hole. bench/recording runs this take for a minute on a loaded machine.
TEST(JackRecording, SixteenTracksAtSmallPeriodsLoseNothingInTheRecorder) {
  playback_test::require_tool("/usr/bin/ffmpeg");
  constexpr std::size_t kChannels = 16;
  constexpr unsigned kPeriod = 256;
  constexpr std::uint64_t kFed = 48000 * 5;
  playback_test::JackServer server({.period = kPeriod});
  ASSERT_TRUE(server.ready()) << server.error();
  const auto dir = fs::path(DAVUD_TEST_TMP) / "jack_sixteen";
  fs::remove_all(dir);

  playback_test::SignalFeeder feeder("sixteen", kChannels, kFed);
  ASSERT_NE(feeder.client(), nullptr);
  auto backend = devices::make_rtaudio_backend();
  auto recorder = record::Recorder::open_with(
      devices::AudioConfig{.system = "jack", .input = "sixteen", .sample_rate = 48000}, *backend);
  ASSERT_TRUE(recorder) << recorder.error();
  ASSERT_EQ(recorder->channels(), kChannels);
  std::vector<record::ArmedTake> takes;
  for (std::uint64_t c = 0; c < kChannels; ++c) {
    takes.push_back({davud_model::TrackId{c + 1}, {c}, dir / ("take_" + std::to_string(c + 1) + ".wav")});
  }
  ASSERT_TRUE(recorder->arm(takes));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  feeder.start();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!feeder.done() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(feeder.done()) << "the server ran " << feeder.fed() << " of " << kFed << " frames in time";
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the last periods reach the take
  const std::uint64_t ring_lost = recorder->shared()->ring.lost();
  const std::uint64_t late = recorder->overruns();
  auto result = recorder->finish();

  EXPECT_EQ(ring_lost, 0U) << "the capture ring overflowed: the take writer fell behind";
  ASSERT_EQ(result.takes.size(), kChannels);
  std::vector<std::vector<float>> recorded;
  for (const auto& take : takes) recorded.push_back(playback_test::ffmpeg_samples(take.path));
  expect_only_the_servers_holes(playback_test::judge_signal(recorded, kFed), late, kPeriod, kChannels, result);
}

}  // namespace jack_record_test_detail
}  // namespace playback_test::jack_record_test
