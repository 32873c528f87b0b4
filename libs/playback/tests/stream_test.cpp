/*
 * Exercises device opening, stream start and buffer rendering against a fake backend. The opening
 * tests build a Machine, alter its host or device, then call open_device and read the chosen
 * configuration or the error text. That configuration feeds candidates, whose list first_started
 * walks with the build and start callbacks it is given. The last tests check sample conversion by
 * value and push one buffer through OutputFeed, reading the result from the Shared and Fault
 * objects the feed was given.
 */
#include "davud/playback/stream.h"

#include <gtest/gtest.h>

#include <limits>

#include "davud/model/session.h"
#include "davud/playback/fake_backend.h"
#include "log_capture.h"

namespace playback_test::stream_test {
namespace stream_test_detail {

using namespace davud_playback;
using namespace davud_playback::devices;

struct Machine {
  FakeBackend backend;
  std::shared_ptr<FakeHost> system = std::make_shared<FakeHost>();
  std::shared_ptr<FakeDevice> out = std::make_shared<FakeDevice>();
  Machine() {
    out->display_name = "Speakers";
    // The default rate of 44100 differs from the 48000 the tests pass, so a result at 44100 shows
    // that the default configuration was taken.
    out->default_out = SupportedConfig{2, 44100, std::nullopt, SampleFormat::F32};
    system->all = {out};
    system->default_out = out;
    backend.systems.push_back(system);
  }
};

ConfigRange range(std::uint16_t channels, std::uint32_t lo, std::uint32_t hi, SampleFormat format,
                  std::optional<BufferRange> buffer = std::nullopt) {
  // The buffer range comes before the format here, the reverse of the parameters, which keep the
  // optional one last.
  return ConfigRange{channels, lo, hi, buffer, format};
}

TEST(OpenDevice, TheConfiguredRateWinsWhenTheDeviceRunsIt) {
  Machine m;
  m.out->out_ranges = {range(2, 44100, 96000, SampleFormat::F32)};
  // 96000 is the very top of the range, so the upper bound is included.
  auto at96 = stream::open_device(m.backend, 48000, 2, AudioConfig{.sample_rate = 96000});
  ASSERT_TRUE(at96);
  EXPECT_EQ(at96->config.sample_rate, 96000U);
  EXPECT_EQ(at96->name, "Speakers");
  auto session_rate = stream::open_device(m.backend, 48000, 2, AudioConfig{});
  EXPECT_EQ(session_rate->config.sample_rate, 48000U);
}

TEST(OpenDevice, ChoosesByRankThenChannelsWithinTheCap) {
  struct Case {
    std::vector<ConfigRange> ranges;
    std::uint16_t wanted;
    std::uint16_t channels;
    SampleFormat format;
    std::uint32_t rate;
  };
  // The first case shows format rank beating channel count: F32 stereo wins over I16 with 8
  // channels. In the second the formats tie, and 8 channels exceed the 6 wanted, leaving 2. In the
  // third even a wish for 1 channel does not select the mono range, although its format ranks
  // higher.
  const std::vector<Case> cases{
      {{range(2, 48000, 48000, SampleFormat::F32), range(8, 48000, 48000, SampleFormat::I16)}, 8, 2,
       SampleFormat::F32, 48000},
      {{range(2, 48000, 48000, SampleFormat::I16), range(8, 48000, 48000, SampleFormat::I16)}, 6, 2,
       SampleFormat::I16, 48000},
      {{range(2, 48000, 48000, SampleFormat::I32), range(1, 48000, 48000, SampleFormat::F32)}, 1, 2,
       SampleFormat::I32, 48000},
      // Only mono: the device's default configuration, at its own rate.
      {{range(1, 48000, 48000, SampleFormat::F32)}, 2, 2, SampleFormat::F32, 44100},
  };
  for (const auto& c : cases) {
    Machine m;
    m.out->out_ranges = c.ranges;
    auto opened = stream::open_device(m.backend, 48000, c.wanted, AudioConfig{});
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(opened->config.channels, c.channels);
    EXPECT_EQ(opened->format, c.format);
    EXPECT_EQ(opened->config.sample_rate, c.rate);
  }
}

TEST(OpenDevice, Failures) {
  Machine m;
  m.system->default_out.reset();
  EXPECT_EQ(stream::open_device(m.backend, 48000, 2, AudioConfig{}).error(), "no output device");

  Machine capture_only;
  capture_only.out->render = false;
  EXPECT_EQ(stream::open_device(capture_only.backend, 48000, 2, AudioConfig{}).error(),
            "Device does not support output");

  Machine odd;
  // No ranges are listed here, so the default configuration is what gets refused.
  odd.out->default_out->format = SampleFormat::I24;
  EXPECT_EQ(stream::open_device(odd.backend, 48000, 2, AudioConfig{}).error(), "unsupported device sample format i24");
}

TEST(StreamCandidates, AFixedBufferFallsBackToTheDefault) {
  Machine m;
  m.out->out_ranges = {range(2, 48000, 48000, SampleFormat::F32, BufferRange{128, 1024})};
  auto fixed = stream::open_device(m.backend, 48000, 2, AudioConfig{.buffer_size = 256});
  ASSERT_TRUE(fixed);
  const auto list = stream::candidates(fixed->config);
  ASSERT_EQ(list.size(), 2U);
  EXPECT_EQ(list[0].buffer_frames, 256U);
  EXPECT_EQ(list[1].buffer_frames, std::nullopt);
  // 8 frames lie below the device's minimum of 128, so no fixed size is offered and only the
  // default remains.
  auto tiny = stream::open_device(m.backend, 48000, 2, AudioConfig{.buffer_size = 8});
  EXPECT_EQ(stream::candidates(tiny->config).size(), 1U);

  playback_test::LogCapture log;
  int built = 0;
  auto build = [&](const StreamConfig& config) -> std::expected<stream::Opened, std::string> {
    ++built;
    // Only the fixed-size candidate fails, so first_started must go on to the second entry, which
    // makes two builds.
    if (config.buffer_frames) return std::unexpected(std::string("busy"));
    return stream::Opened{};
  };
  auto start = [](stream::Opened&) -> std::expected<void, std::string> { return {}; };
  auto started = stream::first_started(list, build, start);
  ASSERT_TRUE(started);
  EXPECT_EQ(started->first.buffer_frames, std::nullopt);
  EXPECT_EQ(built, 2);
  EXPECT_EQ(log.count("cannot open audio stream (StreamConfig { channels: 2, sample_rate: 48000, buffer_size: "
                      "Fixed(256) }): busy"),
            1U);

  // The fixed candidate already fails in build and never reaches start, hence one start failure in
  // the log for two candidates.
  auto refuse = [](stream::Opened&) -> std::expected<void, std::string> { return std::unexpected(std::string("no")); };
  EXPECT_FALSE(stream::first_started(list, build, refuse));
  EXPECT_EQ(log.count("audio stream failed to start: no"), 1U);
}

TEST(SampleConversion, SaturatesTowardZero) {
  // Full scale is 2147483648, one more than the type holds, so 1.0 is clamped while 0.5 gives
  // exactly half of it.
  EXPECT_EQ(stream::to_i32(1.0F), 2147483647);
  EXPECT_EQ(stream::to_i32(-1.0F), -2147483647 - 1);
  EXPECT_EQ(stream::to_i32(0.5F), 1073741824);
  EXPECT_EQ(stream::to_i32(std::numeric_limits<float>::quiet_NaN()), 0);
  EXPECT_EQ(stream::to_i16(1.0F), 32767);
  EXPECT_EQ(stream::to_i16(-1.0F), -32768);
  EXPECT_EQ(stream::to_i16(0.5F), 16384);
  // This scales to about -0.33; truncation gives 0 where rounding down would give -1.
  EXPECT_EQ(stream::to_i16(-0.00001F), 0);
  EXPECT_EQ(stream::to_i16(std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST(OutputFeed, RendersLargeBuffersInChunksAndMarksLostDevices) {
  auto shared = std::make_shared<Shared>();
  auto fault = std::make_shared<callback::Fault>();
  auto [tx, rx] = channel::unbounded<Cmd>();
  auto [back_tx, back_rx] = channel::bounded<HandBack>(kHandBackPlaces);
  auto session = std::make_shared<const davud_model::session::Session>(
      davud_model::session::Session::create("T", 48000));
  auto state = std::make_unique<callback::AudioState>(std::move(rx), shared, session, 48000.0, std::move(back_tx));
  stream::OutputFeed feed(std::move(state), fault, shared, 2);
  tx.send(Cmd{cmd::Play{.end = std::nullopt, .loop = {}, .start = 0}});
  // The size passed on counts samples, not frames: 40000 for 20000 stereo frames. The fill of 99
  // makes any sample left unwritten show up in the check for silence.
  std::vector<std::int16_t> device(20000 * 2, 99);
  feed.on_buffer(device.data(), device.size(), SampleFormat::I16);
  EXPECT_EQ(fault->beats.load(), 3U);  // 8192 + 8192 + 3616 frames
  // 20000 frames need 40 blocks of 512, since 39 reach only 19968, so the position runs 480 frames
  // ahead of the buffer.
  EXPECT_EQ(shared->position.load(), 20480U);  // whole sub-blocks of 512
  EXPECT_EQ(device, std::vector<std::int16_t>(device.size(), 0));

  playback_test::LogCapture log;
  // An error of another kind must leave the flag down; only the lost device raises it.
  stream::on_output_error(*fault, StreamError{StreamError::Kind::Other, "underrun"});
  EXPECT_FALSE(fault->device_error.load());
  stream::on_output_error(*fault, StreamError{StreamError::Kind::DeviceNotAvailable, "unplugged"});
  EXPECT_TRUE(fault->device_error.load());
  EXPECT_EQ(log.count("audio stream error: unplugged"), 1U);
  EXPECT_EQ(fault->trouble(false), callback::Trouble::DeviceError);
}

}  // namespace stream_test_detail
}  // namespace playback_test::stream_test
