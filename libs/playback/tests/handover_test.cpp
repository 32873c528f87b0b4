// The session hand-over of the Player: every published session travels with
// a kit made on the UI thread, so the audio side makes no processor and
// allocates nothing when a session adds inserts and clip effects mid-play,
// and it sounds exactly as an engine that made everything in place.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "davud/dsp/registry.h"
#include "davud/mix/sync_kit.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/playback/fake_backend.h"
#include "davud/playback/player.h"

namespace playback_test::handover_test {
namespace handover_test_detail {

using namespace davud_playback;
using namespace davud_playback::devices;
using davud_model::mixer::ChannelFormat;
using davud_model::mixer::Insert;
using davud_model::session::Session;
using davud_model::track::TrackKind;

constexpr std::size_t kTracks = 6;
constexpr std::size_t kFrames = 512;  // per device call
constexpr std::size_t kBefore = 20;   // device calls before the hand-over
constexpr std::size_t kAfter = 60;    // and after it

// Tracks playing sines from the pool, mono and stereo.
Session plain_session(std::uint32_t rate = 48000) {
  Session session = Session::create("Handover", rate);
  for (std::size_t i = 0; i < kTracks; ++i) {
    const std::size_t channels = i % 3 == 0 ? 1 : 2;
    const auto id = session.add_track(TrackKind::Audio, channels == 1 ? ChannelFormat::mono() : ChannelFormat::stereo());
    davud_audio_io::AudioBuffer audio;
    audio.sample_rate = rate;
    const std::size_t length = std::size_t{rate} * 2;
    audio.channels.assign(channels, std::vector<float>(length));
    for (std::size_t c = 0; c < channels; ++c) {
      for (std::size_t n = 0; n < length; ++n) {
        audio.channels[c][n] = 0.2F * static_cast<float>(std::sin(2.0 * std::numbers::pi * 110.0 * double(i + c + 1) *
                                                                  double(n) / double(rate)));
      }
    }
    const davud_model::SourceId source{700 + i};
    session.pool.insert(source, std::make_shared<const davud_model::source::SourceAudio>(std::move(audio)));
    auto& track = session.tracks.mut(*session.track_index(id));
    track.clipsets[track.active_clipset].clips.push_back(
        davud_model::clip::Clip::audio(davud_model::ClipId{900 + i}, "sine", source, 0, 0, std::int64_t(length)));
  }
  return session;
}

// The same session with an equaliser and a compressor on most tracks and
// clip effects (equaliser, compressor or both) on several clips.
Session processed_session(Session session) {
  for (std::size_t i = 0; i < kTracks; ++i) {
    auto& track = session.tracks.mut(i);
    if (i % 2 == 0 || i == 3) {
      track.mixer.inserts[0] = Insert::create("eq_7band");
      track.mixer.inserts[0]->params = {{"low_shelf_gain", 4.0F}, {"mid_gain", -3.0F}};
    }
    if (i != 4) {
      track.mixer.inserts[1] = Insert::create("compressor");
      track.mixer.inserts[1]->params = {{"threshold", -24.0F}, {"ratio", 4.0F}};
    }
    const std::string clip = "clip_fx." + std::to_string(900 + i) + ".";
    if (i % 3 != 2) session.edit.values[clip + "eq.mid_gain"] = 5.0;
    if (i % 2 == 1) session.edit.values[clip + "comp.threshold"] = -30.0;
  }
  return session;
}

struct Machine {
  FakeBackend backend;
  std::shared_ptr<FakeHost> system = std::make_shared<FakeHost>();
  std::shared_ptr<FakeDevice> out = std::make_shared<FakeDevice>();
  Machine() {
    out->display_name = "Speakers";
    out->out_ranges = {{2, 48000, 48000, BufferRange{64, 1024}, SampleFormat::F32}};
    system->all = {out};
    system->default_out = out;
    backend.systems.push_back(system);
  }
};

TEST(SessionHandover, AddingProcessorsMidPlayAllocatesNothingOnTheAudioSide) {
  const auto plain = std::make_shared<const Session>(plain_session());
  const auto processed = std::make_shared<const Session>(processed_session(*plain));

  Machine m;
  auto player = Player::with_config(plain, AudioConfig{.buffer_size = kFrames}, m.backend);
  ASSERT_FALSE(player.is_silent());
  auto& stream = *m.out->streams.back();
  player.play(0, std::nullopt, {});
  std::vector<float> heard;
  std::vector<float> buffer(kFrames * 2);
  for (std::size_t i = 0; i < kBefore; ++i) {
    ASSERT_TRUE(stream.pull(buffer.data(), buffer.size()));
    heard.insert(heard.end(), buffer.begin(), buffer.end());
  }
  player.idle();

  player.update_session(processed);  // UI thread: the kit is made here
  std::vector<float> after(kAfter * kFrames * 2);
  std::size_t allocations = 0;
  std::size_t frees = 0;
  {
    davud_testing::AllocationCounter counter;
    for (std::size_t i = 0; i < kAfter; ++i) stream.pull(after.data() + i * kFrames * 2, kFrames * 2);
    allocations = counter.allocations();
    frees = counter.frees();
  }
  heard.insert(heard.end(), after.begin(), after.end());
  EXPECT_EQ(allocations, 0U);
  EXPECT_EQ(frees, 0U);
  player.idle();  // the spent kit and the replaced session are freed here

  // The reference: the same commands, but the engine makes everything itself.
  auto [tx, rx] = channel::unbounded<Cmd>();
  auto [back_tx, back_rx] = channel::bounded<HandBack>(kHandBackPlaces);
  auto shared = std::make_shared<Shared>();
  callback::AudioState state(std::move(rx), shared, plain, 48000.0, std::move(back_tx));
  callback::Fault fault;
  tx.send(Cmd{cmd::NewSession{plain, {}, nullptr}});
  tx.send(Cmd{cmd::Play{.end = std::nullopt, .loop = {}, .start = 0}});
  std::vector<float> reference;
  for (std::size_t i = 0; i < kBefore + kAfter; ++i) {
    if (i == kBefore) tx.send(Cmd{cmd::NewSession{processed, {}, nullptr}});
    callback::guarded_block(fault, *shared, buffer, state, 2);
    reference.insert(reference.end(), buffer.begin(), buffer.end());
  }
  EXPECT_GT(state.engine().made_in_place(), 0U);  // the reference really made them itself
  ASSERT_EQ(heard.size(), reference.size());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < heard.size(); ++i) differing += heard[i] != reference[i] ? 1 : 0;
  EXPECT_EQ(differing, 0U);
  float loudest = 0.0F;
  for (std::size_t i = kBefore * kFrames * 2; i < heard.size(); ++i) loudest = std::max(loudest, std::abs(heard[i]));
  EXPECT_GT(loudest, 0.01F);
}

TEST(SessionHandover, AfterAChangeOfRateTheNextHandoverAgainAllocatesNothing) {
  Machine m;
  auto player = Player::with_config(std::make_shared<const Session>(processed_session(plain_session())),
                                    AudioConfig{.buffer_size = kFrames}, m.backend);
  auto& stream = *m.out->streams.back();
  player.play(0, std::nullopt, {});
  std::vector<float> buffer(kFrames * 2);
  for (std::size_t i = 0; i < 10; ++i) stream.pull(buffer.data(), buffer.size());
  // Another rate: the audio side takes up the engine made for it.
  player.update_session(std::make_shared<const Session>(plain_session(44100)));
  for (std::size_t i = 0; i < 10; ++i) stream.pull(buffer.data(), buffer.size());
  player.idle();
  player.update_session(std::make_shared<const Session>(processed_session(plain_session(44100))));
  std::size_t allocations = 0;
  float loudest = 0.0F;
  {
    davud_testing::AllocationCounter counter;
    for (std::size_t i = 0; i < 30; ++i) {
      stream.pull(buffer.data(), buffer.size());
      for (float v : buffer) loudest = std::max(loudest, std::abs(v));
    }
    allocations = counter.allocations() + counter.frees();
  }
  EXPECT_EQ(allocations, 0U);
  EXPECT_GT(loudest, 0.01F);
  player.idle();
}

// The engine for another rate, the render buffers for another width and the
// loudness meter for either are made on the UI thread: the hand-over of a
// session of another shape allocates and frees nothing on the audio side,
// and what it replaces goes back to be freed there.
TEST(SessionHandover, AnotherRateOrWidthAllocatesNothingOnTheAudioSide) {
  const auto shaped = [](std::uint32_t rate, std::size_t width) {
    Session session = processed_session(plain_session(rate));
    session.outputs.front().format = ChannelFormat::for_channels(width);
    return std::make_shared<const Session>(std::move(session));
  };
  Machine m;
  auto player = Player::with_config(shaped(48000, 2), AudioConfig{.buffer_size = kFrames}, m.backend);
  auto& stream = *m.out->streams.back();
  player.play(0, std::nullopt, {});
  std::vector<float> buffer(kFrames * 2);
  for (std::size_t i = 0; i < 10; ++i) stream.pull(buffer.data(), buffer.size());
  player.idle();
  const std::pair<std::uint32_t, std::size_t> shapes[] = {{44100, 2}, {44100, 6}, {96000, 6}, {48000, 2}};
  for (const auto& [rate, width] : shapes) {
    player.update_session(shaped(rate, width));
    std::size_t touched = 0;
    float loudest = 0.0F;
    {
      davud_testing::AllocationCounter counter;
      for (std::size_t i = 0; i < 20; ++i) {
        stream.pull(buffer.data(), buffer.size());
        for (float v : buffer) loudest = std::max(loudest, std::abs(v));
      }
      touched = counter.allocations() + counter.frees();
    }
    EXPECT_EQ(touched, 0U) << rate << " Hz, " << width << " channels";
    EXPECT_GT(loudest, 0.01F) << rate << " Hz, " << width << " channels";
    player.idle();
  }
}

TEST(SessionHandover, TheKitCarriesHostedInstancesMadeElsewhere) {
  // A processor with latency standing in for a hosted plug-in of another maker.
  Session session = plain_session();
  session.tracks.mut(1).mixer.inserts[0] = Insert::create("vst3:stand-in");
  const davud_model::TrackId track = session.tracks[1].id;
  auto made = davud_dsp::create("pitch_shifter");
  ASSERT_NE(made, nullptr);
  made->prepare(48000.0F, 512, 2);
  const std::size_t latency = made->latency();
  ASSERT_GT(latency, 0U);
  const auto* instance = made.get();

  davud_mix::SyncPreparer preparer(48000.0F, 512);
  std::vector<davud_mix::instances::PreparedInstance> hosted;
  hosted.push_back({"vst3:stand-in", std::move(made), track, 0, 2});
  const auto kit = preparer.prepare(session, std::move(hosted));
  std::size_t carried = 0;
  for (const auto& node : kit->instances) {
    if (node.empty() || node.mapped().id != "vst3:stand-in") continue;
    EXPECT_EQ(node.key(), (davud_mix::strip::PreparedKey{track, 0}));
    EXPECT_EQ(node.mapped().instance.get(), instance);
    ++carried;
  }
  EXPECT_EQ(carried, 1U);
  EXPECT_GT(kit->ring_room, latency);  // the delay lines have room for its latency

  // Published again unchanged: nothing new is carried.
  const auto again = preparer.prepare(session, {});
  for (const auto& node : again->instances) EXPECT_TRUE(node.empty());
}

}  // namespace handover_test_detail
}  // namespace playback_test::handover_test
