// A bus recorded while the render state plays: the take file, read back by
// ffmpeg, holds what a mixing engine of its own renders into that bus, sample
// for sample and lined up with the timeline, whatever the device's block size;
// capturing it takes nothing from the heap on the audio thread.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "davud/mix/mix_engine.h"
#include "davud/model/clip.h"
#include "davud/model/session.h"
#include "davud/model/source.h"
#include "davud/model/track.h"
#include "davud/playback/bus_recorder.h"
#include "davud/playback/callback.h"
#include "wav_probe.h"

namespace playback_test::bus_take_test {
namespace bus_take_test_detail {

using namespace davud_playback;
using davud_model::BusId;
using davud_model::TrackId;
using davud_model::mixer::ChannelFormat;
using davud_model::mixer::Route;
using davud_model::session::Session;
using davud_model::track::TrackKind;
namespace fs = std::filesystem;

constexpr std::uint32_t kRate = 48000;
constexpr std::int64_t kClipAt = 6000;      // where the drum clip begins on the timeline
constexpr std::int64_t kClipLength = 24000;

// Two channels of noise that differ, so a swapped or shifted channel shows.
std::vector<std::vector<float>> noise(std::size_t frames) {
  std::vector<std::vector<float>> channels(2, std::vector<float>(frames));
  std::uint32_t state = 12345;
  for (auto& channel : channels) {
    for (float& v : channel) {
      state = state * 1664525U + 1013904223U;
      v = static_cast<float>(static_cast<std::int32_t>(state >> 8) - (1 << 23)) / static_cast<float>(1 << 25);
    }
  }
  return channels;
}

struct Project {
  std::shared_ptr<const Session> session;
  BusId bus;
  TrackId print;
};

// "Kit" plays a clip into the bus "Drums"; "Print" takes its input from that
// bus; "Bass" plays to the main output only, so a take of the main mix shows.
Project drums_project(bool look_ahead) {
  Session session = Session::create("Bus take", kRate);
  const BusId bus = session.add_bus("Drums", ChannelFormat::stereo());
  auto add_clip = [&](TrackId track, std::uint64_t number, std::vector<std::vector<float>> channels) {
    davud_audio_io::AudioBuffer audio;
    audio.sample_rate = kRate;
    audio.channels = std::move(channels);
    const davud_model::SourceId source{700 + number};
    session.pool.insert(source, std::make_shared<const davud_model::source::SourceAudio>(std::move(audio)));
    auto& t = session.tracks.mut(*session.track_index(track));
    t.clipsets[t.active_clipset].clips.push_back(
        davud_model::clip::Clip::audio(davud_model::ClipId{800 + number}, "clip", source, 0, kClipAt, kClipLength));
  };
  const TrackId kit = session.add_track(TrackKind::Audio, ChannelFormat::stereo(), "Kit");
  add_clip(kit, 1, noise(kClipLength));
  auto& kit_track = session.tracks.mut(*session.track_index(kit));
  kit_track.mixer.output = Route{Route::Bus{bus}};
  kit_track.mixer.volume_db = -3.0F;
  if (look_ahead) {
    kit_track.mixer.inserts[0] = davud_model::mixer::Insert::create("compressor");
    kit_track.mixer.inserts[0]->params = {{"threshold", -24.0F}, {"ratio", 4.0F}, {"lookahead", 5.0F}};
  }
  const TrackId bass = session.add_track(TrackKind::Audio, ChannelFormat::stereo(), "Bass");
  add_clip(bass, 2, std::vector<std::vector<float>>(2, std::vector<float>(kClipLength, 0.125F)));
  const TrackId print = session.add_track(TrackKind::Audio, ChannelFormat::stereo(), "Print");
  auto& print_track = session.tracks.mut(*session.track_index(print));
  print_track.mixer.input = Route{Route::Bus{bus}};
  print_track.mixer.record_arm = true;
  return {std::make_shared<const Session>(std::move(session)), bus, print};
}

// The bus as an engine of its own renders it from `from` for `frames`, in
// blocks of another size than the device's, read after every block; with
// the engine's delay taken out, so that frame k is the bus at `from` + k.
std::vector<float> bus_signal(const Session& session, BusId bus, std::int64_t from, std::size_t frames) {
  davud_mix::MixEngine engine(static_cast<float>(kRate), 512);
  engine.stopped = false;
  constexpr std::size_t kBlock = 300;
  std::vector<float> interleaved;
  std::vector<std::vector<float>> out(2, std::vector<float>(kBlock));
  std::vector<std::vector<float>> read(2, std::vector<float>(kBlock));
  std::vector<std::span<float>> out_views(out.begin(), out.end());
  std::vector<std::span<float>> read_views(read.begin(), read.end());
  std::uint64_t delay = 0;
  const std::size_t total = frames + 48000;  // room for any delay the engine reports
  for (std::size_t at = 0; at < total; at += kBlock) {
    engine.render(session, from + static_cast<std::int64_t>(at), kBlock, out_views);
    engine.copy_bus(bus, kBlock, read_views);
    if (at == 0) delay = engine.bus_latency(bus);
    for (std::size_t t = 0; t < kBlock; ++t) {
      interleaved.push_back(read[0][t]);
      interleaved.push_back(read[1][t]);
    }
  }
  return {interleaved.begin() + static_cast<std::ptrdiff_t>(2 * delay),
          interleaved.begin() + static_cast<std::ptrdiff_t>(2 * (delay + frames))};
}

struct Case {
  std::string name;
  std::int64_t start;      // where playback starts
  std::int64_t count_in;   // frames of count-in before it (the take begins that much earlier)
  bool look_ahead;         // an insert on the bus's source delays what reaches the bus
  std::size_t device_block;
};

TEST(BusTake, HoldsTheBusSignalSampleForSample) {
  playback_test::require_tool("/usr/bin/ffmpeg");
  const std::vector<Case> cases = {
      {"from before the clip", 0, 0, false, 1000},
      {"from inside the clip", 9000, 0, false, 256},
      {"after a count-in", 3000, 4800, false, 700},
      {"through a look-ahead insert", 0, 0, true, 1024},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto project = drums_project(c.look_ahead);
    const auto dir = fs::path(DAVUD_TEST_TMP) / "bus_take";
    fs::remove_all(dir);
    auto armed = record::BusRecorder::arm({{project.print, project.bus, 2, dir / "Print_01.wav"}}, kRate, 4096);
    ASSERT_TRUE(armed) << armed.error();
    const std::int64_t record_start = c.start - c.count_in;
    armed->tap->start = record_start;

    auto shared = std::make_shared<Shared>();
    auto [commands, receiver] = channel::unbounded<Cmd>();
    auto [back, retired] = channel::bounded<HandBack>(kHandBackPlaces);
    callback::AudioState state(std::move(receiver), shared, project.session, kRate, std::move(back));
    callback::Fault fault;
    ASSERT_TRUE(commands.send(cmd::SetRecording{true}));
    ASSERT_TRUE(commands.send(cmd::TapBusses{std::move(armed->tap)}));
    if (c.count_in > 0) { ASSERT_TRUE(commands.send(cmd::CountIn{c.count_in, 1200, 4})); }
    ASSERT_TRUE(commands.send(cmd::Play{.end = std::nullopt, .loop = {}, .start = static_cast<std::uint64_t>(c.start)}));
    const std::size_t played = 36000;
    std::vector<float> device(c.device_block * 2);
    std::size_t allocations = 0;
    std::size_t frees = 0;
    for (std::size_t at = 0, block = 0; at < played; at += c.device_block, ++block) {
      // Once the engine has made its strips, capturing takes nothing from the heap.
      std::optional<davud_testing::AllocationCounter> counter;
      if (block >= 8) counter.emplace();
      callback::guarded_block(fault, *shared, device, state, 2);
      if (counter) {
        allocations += counter->allocations();
        frees += counter->frees();
      }
    }
    EXPECT_EQ(allocations, 0U);
    EXPECT_EQ(frees, 0U);
    const auto finished = armed->recorder.finish();
    ASSERT_FALSE(finished.error) << *finished.error;
    ASSERT_EQ(finished.takes.size(), 1U);
    EXPECT_EQ(finished.takes[0].track, project.print);

    const auto take = playback_test::ffmpeg_samples(dir / "Print_01.wav");
    ASSERT_GE(take.size(), 2 * 30000U) << "the take is shorter than what played";
    const std::size_t frames = take.size() / 2;
    // Before playback starts (the count-in) the bus is silent.
    auto expected = std::vector<float>(2 * static_cast<std::size_t>(c.count_in), 0.0F);
    const auto played_bus = bus_signal(*project.session, project.bus, c.start, frames - c.count_in);
    expected.insert(expected.end(), played_bus.begin(), played_bus.end());
    ASSERT_EQ(take.size(), expected.size());
    std::size_t differ = 0;
    std::size_t first = 0;
    for (std::size_t i = 0; i < take.size(); ++i) {
      if (take[i] != expected[i] && differ++ == 0) first = i;
    }
    EXPECT_EQ(differ, 0U) << "first at frame " << first / 2 << " channel " << first % 2 << ": " << take[first]
                          << " against " << expected[first];
    float peak = 0.0F;
    for (const float v : take) peak = std::max(peak, std::abs(v));
    EXPECT_GT(peak, 0.01F) << "the take holds the clip";
  }
}

}  // namespace bus_take_test_detail
}  // namespace playback_test::bus_take_test
