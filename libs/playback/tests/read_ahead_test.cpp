#include "davud/playback/read_ahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "alloc_counter.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/playback/player.h"

namespace playback_test::read_ahead_test {
namespace {

using namespace davud_playback;
using davud_model::SourceId;
using davud_model::mixer::ChannelFormat;
using davud_model::session::Session;
using davud_model::source::SourceAudio;
using davud_model::track::TrackKind;
using read_ahead::TimeSpan;

constexpr std::uint32_t kRate = 48000;
constexpr std::int64_t kSeconds = 20;

// Audio read through channel spans that are not its own memory, as a mapped
// cache's are: it is resident only where the read-ahead said so.
std::shared_ptr<const SourceAudio> mapped_tone(std::size_t frames) {
  auto samples = std::make_shared<std::vector<std::vector<float>>>(2, std::vector<float>(frames, 0.25F));
  std::vector<std::span<const float>> channels{(*samples)[0], (*samples)[1]};
  std::vector<davud_audio_io::peaks::Peaks> peaks{davud_audio_io::peaks::Peaks::build((*samples)[0]),
                                                  davud_audio_io::peaks::Peaks::build((*samples)[1])};
  return std::make_shared<const SourceAudio>(std::move(samples), std::move(channels), kRate, std::move(peaks));
}

// One stereo track playing `audio` from the timeline's start, whole, at `stretch`.
SessionRef session_with(std::shared_ptr<const SourceAudio> audio, double stretch = 1.0) {
  Session session = Session::create("Read ahead", kRate);
  const auto id = session.add_track(TrackKind::Audio, ChannelFormat::stereo());
  const SourceId source{7};
  const auto frames = static_cast<std::int64_t>(audio->frames());
  session.pool.insert(source, std::move(audio));
  auto& track = session.tracks.mut(*session.track_index(id));
  auto clip = davud_model::clip::Clip::audio(davud_model::ClipId{70}, "tone", source, 0, 0,
                                             static_cast<std::int64_t>(static_cast<double>(frames) * stretch));
  clip.stretch = stretch;
  track.clipsets[track.active_clipset].clips.push_back(std::move(clip));
  return std::make_shared<const Session>(std::move(session));
}

TEST(ReadAhead, TheWindowFollowsTheLoopLikePlayback) {
  struct Case {
    const char* name;
    std::uint64_t position;
    std::uint64_t ahead;
    cmd::Loop loop;
    std::vector<TimeSpan> window;
  };
  const Case cases[] = {
      {"no loop", 1000, 500, {}, {{1000, 1500}}},
      {"loop off", 1000, 500, {false, 1100, 1200}, {{1000, 1500}}},
      {"inside a long loop", 1000, 500, {true, 0, 5000}, {{1000, 1500}}},
      {"over the loop's end", 1000, 500, {true, 800, 1200}, {{1000, 1200}, {800, 1100}}},
      {"a loop shorter than the window", 1000, 5000, {true, 800, 1200}, {{1000, 1200}, {800, 1200}}},
      {"already past the loop", 3000, 500, {true, 800, 1200}, {{3000, 3500}}},
      {"an empty loop", 1000, 500, {true, 1200, 1200}, {{1000, 1500}}},
  };
  for (const Case& c : cases) EXPECT_EQ(read_ahead::window_of(c.position, c.ahead, c.loop), c.window) << c.name;
}

// A render state driven like a device callback, counting late reads in its Shared.
struct Rig {
  std::shared_ptr<Shared> shared = std::make_shared<Shared>();
  CmdSender commands;
  callback::Fault fault;
  std::unique_ptr<callback::AudioState> state;
  HandBackReceiver retired;

  explicit Rig(SessionRef session) {
    auto [tx, rx] = channel::unbounded<Cmd>();
    auto [back_tx, back_rx] = channel::bounded<HandBack>(kHandBackPlaces);
    commands = std::move(tx);
    retired = std::move(back_rx);
    state = std::make_unique<callback::AudioState>(std::move(rx), shared, std::move(session), double(kRate),
                                                   std::move(back_tx));
  }
  struct Played {
    std::uint64_t late = 0;         // late reads counted
    std::size_t allocations = 0;  // after the first calls, which take the play
  };
  // Plays `frames` from `start` in device calls of 256 frames.
  Played play(std::uint64_t start, std::size_t frames) {
    commands.send(cmd::Play{.end = std::nullopt, .loop = {}, .start = start});
    const std::uint64_t before = shared->late_reads.load();
    std::vector<float> out(256 * 2);
    std::optional<davud_testing::AllocationCounter> counter;
    for (std::size_t done = 0; done < frames; done += 256) {
      if (done == 256 * 8) counter.emplace();
      callback::guarded_block(fault, *shared, out, *state, 2);
    }
    Played played{shared->late_reads.load() - before, counter ? counter->allocations() : 0};
    counter.reset();
    commands.send(cmd::Stop{});
    guarded_block(fault, *shared, out, *state, 2);
    return played;
  }
};

TEST(ReadAhead, AClipBlockReadOutsideWhatWasMadeResidentIsCountedLate) {
  struct Case {
    const char* name;
    bool mapped;
    double stretch;
    std::vector<TimeSpan> resident;  // the window made resident before playing
    std::uint64_t start;
    bool late;
  };
  const std::int64_t second = kRate;
  const Case cases[] = {
      {"nothing made resident", true, 1.0, {}, 2 * second, true},
      {"the window made resident", true, 1.0, {{2 * second, 3 * second}}, 2 * second, false},
      {"played past the window", true, 1.0, {{2 * second, 3 * second}}, 2 * second + second / 2, true},
      {"another stretch made resident", true, 1.0, {{8 * second, 9 * second}}, 2 * second, true},
      {"a stretched clip's window", true, 1.5, {{2 * second, 3 * second}}, 2 * second, false},
      {"audio in memory", false, 1.0, {}, 2 * second, false},
  };
  for (const Case& c : cases) {
    auto audio = c.mapped ? mapped_tone(kSeconds * kRate)
                          : std::make_shared<const SourceAudio>(davud_audio_io::AudioBuffer{
                                {std::vector<float>(kSeconds * kRate, 0.25F), std::vector<float>(kSeconds * kRate, 0.25F)},
                                kRate});
    const SessionRef session = session_with(audio, c.stretch);
    read_ahead::make_resident(*session, c.resident);
    Rig rig(session);
    const auto played = rig.play(c.start, static_cast<std::size_t>(second * 3 / 4));
    EXPECT_EQ(played.late > 0, c.late) << c.name << ": " << played.late << " late";
    EXPECT_EQ(played.allocations, 0U) << c.name;
  }
}

TEST(ReadAhead, PlayStartsWithItsFirstSecondsResidentAndKeepsThemAheadOfThePlayhead) {
  auto audio = mapped_tone(kSeconds * kRate);
  const auto& residency = *audio->residency();
  std::atomic<bool> done{false};
  ClockSource source;
  source.now = [] { return std::chrono::steady_clock::now(); };
  source.sleep = [](std::chrono::nanoseconds span) { std::this_thread::sleep_for(span); };
  source.keep_going = [&done] { return !done.load(); };
  {
    auto player = Player::silent(session_with(audio), source);
    const std::uint64_t start = 8 * kRate;
    player.play(start, std::nullopt, {});
    // Before the audio side has taken the play, its first seconds are resident.
    EXPECT_TRUE(residency.covers(start, start + 3 * kRate));
    EXPECT_FALSE(residency.covers(0, kRate));
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const std::uint64_t at = player.position();
    EXPECT_GT(at, start);
    EXPECT_TRUE(residency.covers(at, at + 3 * kRate));
    EXPECT_EQ(player.late_reads(), 0U);
    player.stop();
    done = true;  // the clock ends before the player joins it
  }
}

}  // namespace
}  // namespace playback_test::read_ahead_test
