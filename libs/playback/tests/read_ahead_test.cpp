/*
 * Checks that the audio a clip is about to play is made resident before the callback reads it,
 * that reads outside it are counted late, and that its pages are locked and released as the window
 * moves. Helpers build a constant tone and a session with one clip; the tests then pass windows in
 * timeline frames to make_resident, or let a Player do it, and look at the residency, the late
 * counter and the locks. Lock totals are compared with the kernel's count for the whole process.
 * The limit cases run in child processes, because they give up a privilege and lower a limit.
 */
#include "davud/playback/read_ahead.h"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "alloc_counter.h"
#include "davud/model/integrity.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "davud/playback/player.h"

namespace playback_test::read_ahead_test {
namespace read_ahead_test_detail {

using namespace davud_playback;
using davud_model::SourceId;
using davud_model::mixer::ChannelFormat;
using davud_model::session::Session;
using davud_model::source::SourceAudio;
using davud_model::track::TrackKind;
using read_ahead::TimeSpan;

constexpr std::uint32_t kRate = 48000;
// At 48 kHz this makes 960,000 frames per channel: windows at 2 or 8 s fall inside an unstretched
// clip, and one at 30 s lies past its end.
constexpr std::int64_t kSeconds = 20;

// Audio read through channel spans that are not its own memory, as a mapped
// cache's are: it is resident only where the read-ahead said so.
std::shared_ptr<const SourceAudio> mapped_tone(std::size_t frames) {
  // The spans below point into the inner vectors. Moving the shared pointer into the SourceAudio
  // does not move those vectors, so the spans stay valid as long as the source holds them.
  auto samples = std::make_shared<std::vector<std::vector<float>>>(2, std::vector<float>(frames, 0.25F));
  std::vector<std::span<const float>> channels{(*samples)[0], (*samples)[1]};
  std::vector<davud_audio_io::peaks::Peaks> peaks{davud_audio_io::peaks::Peaks::build((*samples)[0]),
                                                  davud_audio_io::peaks::Peaks::build((*samples)[1])};
  return std::make_shared<const SourceAudio>(std::move(samples), std::move(channels), kRate, std::move(peaks));
}

// The same as interleaved frames, as a float WAV holds them.
std::shared_ptr<const SourceAudio> mapped_interleaved_tone(std::size_t frames) {
  auto samples = std::make_shared<std::vector<float>>(2 * frames, 0.25F);
  // Every sample is 0.25, so the first half of the woven data serves as either channel when the
  // peaks are built.
  const std::span<const float> one = std::span<const float>(*samples).first(frames);
  std::vector<davud_audio_io::peaks::Peaks> peaks{davud_audio_io::peaks::Peaks::build(one),
                                                  davud_audio_io::peaks::Peaks::build(one)};
  // Takes the data pointer before the next line moves samples away and leaves it null.
  const davud_audio_io::float_wav_index::Interleaved woven{samples->data(), 2, frames};
  return std::make_shared<const SourceAudio>(std::move(samples), woven, kRate, std::move(peaks));
}

// One stereo track playing `audio` from the timeline's start, whole, at `stretch`.
SessionRef session_with(std::shared_ptr<const SourceAudio> audio, double stretch = 1.0) {
  Session session = Session::create("Read ahead", kRate);
  const auto id = session.add_track(TrackKind::Audio, ChannelFormat::stereo());
  const SourceId source{7};
  // Read before audio is moved into the pool on the next line.
  const auto frames = static_cast<std::int64_t>(audio->frames());
  session.pool.insert(source, std::move(audio));
  auto& track = session.tracks.mut(*session.track_index(id));
  // The clip's length is in timeline frames: 960,000 source frames at stretch 1.5 last 1,440,000
  // frames, or 30 s, so the whole source is played.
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
  // Spans are half open. Over the loop's end, 1000 to 1200 uses 200 of the 500 frames, and the
  // other 300 run on from the loop's start, 800 to 1100. A window longer than the loop lists the
  // whole loop just once, since further rounds need the same audio. A position already past the
  // loop's end goes straight on, and an empty loop counts as none.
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
  // Held so that the receiving end of the hand-back channel lives with the rig; nothing here reads
  // from it.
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
    // The shared counter runs on from play to play, so only the difference belongs to this one.
    const std::uint64_t before = shared->late_reads.load();
    std::vector<float> out(256 * 2);
    // Optional, so that counting can begin in the middle of the loop and end before the stop is
    // sent.
    std::optional<davud_testing::AllocationCounter> counter;
    for (std::size_t done = 0; done < frames; done += 256) {
      // Counting starts with the ninth call, at frame 2048. A play of 2048 frames or fewer never
      // gets there and reports 0 allocations without having measured any.
      if (done == 256 * 8) counter.emplace();
      callback::guarded_block(fault, *shared, out, *state, 2);
    }
    Played played{shared->late_reads.load() - before, counter ? counter->allocations() : 0};
    // Ends the counting here, so that the stop and the block that takes it are left out.
    counter.reset();
    commands.send(cmd::Stop{});
    // One more block, so the state takes the stop before this returns.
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
  // Each case plays 0.75 s. From 2 s that ends at 2.75 s, inside the window of 2 to 3 s; from 2.5
  // s it runs to 3.25 s and leaves it. At stretch 1.5 the same window falls on source frames
  // 64,000 to 96,000, so the window has to be converted through the stretch before the right audio
  // becomes resident. Audio held in memory is not late even with no window at all.
  const Case cases[] = {
      {"nothing made resident", true, 1.0, {}, 2 * second, true},
      {"the window made resident", true, 1.0, {{2 * second, 3 * second}}, 2 * second, false},
      {"played past the window", true, 1.0, {{2 * second, 3 * second}}, 2 * second + second / 2, true},
      {"another stretch made resident", true, 1.0, {{8 * second, 9 * second}}, 2 * second, true},
      {"a stretched clip's window", true, 1.5, {{2 * second, 3 * second}}, 2 * second, false},
      {"audio in memory", false, 1.0, {}, 2 * second, false},
  };
  for (const Case& c : cases) {
    // Built anew for each case, so nothing made resident by an earlier case carries over.
    auto audio = c.mapped ? mapped_tone(kSeconds * kRate)
                          : std::make_shared<const SourceAudio>(davud_audio_io::AudioBuffer{
                                {std::vector<float>(kSeconds * kRate, 0.25F), std::vector<float>(kSeconds * kRate, 0.25F)},
                                kRate});
    const SessionRef session = session_with(audio, c.stretch);
    read_ahead::make_resident(*session, c.resident);
    Rig rig(session);
    // 36,000 frames take 141 device calls, well past the eight that go uncounted.
    const auto played = rig.play(c.start, static_cast<std::size_t>(second * 3 / 4));
    EXPECT_EQ(played.late > 0, c.late) << c.name << ": " << played.late << " late";
    // Holds for the late cases too: noticing and counting a late read must not allocate on the
    // audio side.
    EXPECT_EQ(played.allocations, 0U) << c.name;
  }
}

// The read-ahead checks every stretch each time it makes it resident, so a
// cache changed after a first check is found when it is brought in again.
TEST(ReadAhead, AStretchChangedAfterItWasCheckedIsFoundWhenItIsMadeResidentAgain) {
  constexpr std::size_t kFrames = kSeconds * kRate;
  auto samples = std::make_shared<std::vector<std::vector<float>>>(2, std::vector<float>(kFrames, 0.25F));
  std::vector<std::span<const float>> channels{(*samples)[0], (*samples)[1]};
  std::vector<davud_audio_io::peaks::Peaks> peaks{davud_audio_io::peaks::Peaks::build((*samples)[0]),
                                                  davud_audio_io::peaks::Peaks::build((*samples)[1])};
  // Adds up the frames of the first channel in each check, so it tells how much was checked and
  // not how often.
  std::size_t checked = 0;
  int told = 0;
  davud_model::source::Integrity::Checks checks{.samples =
                                                    [&checked](std::uint64_t, davud_audio_io::ChannelSpans read) {
                                                      checked += read.front().size();
                                                      // Looks through both channels, because the sample
                                                      // changed below is in the second one only.
                                                      return std::ranges::all_of(read, [](std::span<const float> one) {
                                                        return std::ranges::all_of(one,
                                                                                   [](float x) { return x == 0.25F; });
                                                      });
                                                    },
                                                .overview = [] { return true; }};
  auto integrity = std::make_shared<const davud_model::source::Integrity>(channels, std::move(checks), "tone.wav",
                                                                          kRate, [&told] { ++told; });
  // samples is copied and not moved, since the test still changes a sample through it further
  // down.
  auto audio = std::make_shared<const SourceAudio>(samples, channels, kRate, std::move(peaks), integrity);
  const SessionRef session = session_with(audio);
  const std::vector<TimeSpan> window = {{2 * kRate, 3 * kRate}};

  read_ahead::make_resident(*session, window);
  const std::size_t once = checked;
  // At least the window's 48,000 frames; whole stretches are checked, so it may be more.
  EXPECT_GE(once, std::size_t{kRate});
  (*samples)[1][2 * kRate + 100] = 0.5F;  // the cache changes after the window passed
  // With false as the third argument, stretches already resident are skipped. No check runs, so
  // the changed sample goes unnoticed for now.
  read_ahead::make_resident(*session, window, false);
  EXPECT_EQ(checked, once) << "what is resident already is not brought in again";
  EXPECT_FALSE(integrity->damaged());
  read_ahead::make_resident(*session, window, true);
  // Exactly double, because the same window covers the same stretches both times.
  EXPECT_EQ(checked, 2 * once) << "brought in again, checked again";
  EXPECT_TRUE(integrity->damaged());
  EXPECT_EQ(told, 1);
}

TEST(ReadAhead, PlayStartsWithItsFirstSecondsResidentAndKeepsThemAheadOfThePlayhead) {
  auto audio = mapped_tone(kSeconds * kRate);
  const auto& residency = *audio->residency();
  // Declared outside the player's block, because the clock's keep_going refers to it until the
  // player is gone.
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
    // The start of the clip is not resident, which shows that the cover checked above came from
    // the play at 8 s and not from the whole file being brought in.
    EXPECT_FALSE(residency.covers(0, kRate));
    // By now the playhead is near 8.6 s, so the three seconds ahead of it end near 11.6 s, beyond
    // the 11 s checked at the start.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const std::uint64_t at = player.position();
    EXPECT_GT(at, start);
    EXPECT_TRUE(residency.covers(at, at + 3 * kRate));
    EXPECT_EQ(player.late_reads(), 0U);
    player.stop();
    done = true;  // the clock ends before the player joins it
  }
}

TEST(PageRanges, JoinAndTakeAway) {
  using read_ahead::PageRange;
  using read_ahead::PageRanges;
  struct Case {
    const char* name;
    PageRanges in;
    PageRanges minus;
    PageRanges joined;
    PageRanges left;  // joined without minus
  };
  // Ranges are half open, so 0 to 10 and 10 to 20 touch and become one, and a range that ends at
  // or before its start holds nothing.
  const Case cases[] = {
      {"nothing", {}, {{0, 10}}, {}, {}},
      {"out of order and overlapping", {{20, 30}, {0, 10}, {5, 12}}, {}, {{0, 12}, {20, 30}}, {{0, 12}, {20, 30}}},
      {"touching ranges become one", {{10, 20}, {0, 10}}, {}, {{0, 20}}, {{0, 20}}},
      {"empty ranges vanish", {{5, 5}, {7, 3}}, {}, {}, {}},
      {"a hole in the middle", {{0, 30}}, {{10, 20}}, {{0, 30}}, {{0, 10}, {20, 30}}},
      {"cut at both ends", {{10, 30}}, {{0, 15}, {25, 40}}, {{10, 30}}, {{15, 25}}},
      {"one cut over several", {{0, 10}, {20, 30}, {40, 50}}, {{5, 45}}, {{0, 10}, {20, 30}, {40, 50}},
       {{0, 5}, {45, 50}}},
      {"all taken", {{0, 10}, {20, 30}}, {{0, 30}}, {{0, 10}, {20, 30}}, {}},
      {"cuts beside, none inside", {{10, 20}}, {{0, 10}, {20, 30}}, {{10, 20}}, {{10, 20}}},
  };
  for (const Case& c : cases) {
    // without gets its first argument already joined, and the cuts in these cases are in order and
    // apart. Cutting 5 to 45 out of 0 to 10, 20 to 30 and 40 to 50 trims the first and last and
    // removes the middle one, leaving 0 to 5 and 45 to 50.
    const PageRanges joined = read_ahead::joined(c.in);
    EXPECT_EQ(joined, c.joined) << c.name;
    EXPECT_EQ(read_ahead::without(joined, c.minus), c.left) << c.name;
  }
}

// The memory this process has locked, as the kernel counts it.
std::uint64_t locked_now() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // The value follows the six characters of the label as padded digits and a kB unit. stoull
    // skips the padding and stops at the unit, and the factor of 1024 turns it into bytes.
    if (line.starts_with("VmLck:")) return std::stoull(line.substr(6)) * 1024;
  }
  // Also the answer when the status file cannot be opened or has no such line.
  return 0;
}

// The parameter picks the storage: true for interleaved frames, false for planar channels.
class ReadAheadLayouts : public testing::TestWithParam<bool> {};

// Planar channels and interleaved frames alike.
TEST_P(ReadAheadLayouts, PagesAheadOfThePlayheadAreLockedAndLetGoBehindIt) {
  // Whatever the process had locked earlier is subtracted from the kernel's counts below.
  const std::uint64_t before = locked_now();
  auto audio = GetParam() ? mapped_interleaved_tone(kSeconds * kRate) : mapped_tone(kSeconds * kRate);
  const SessionRef session = session_with(audio);
  const std::int64_t second = kRate;
  {
    // Lives in its own block, so its destructor has run by the last check.
    read_ahead::PageLocks locks;
    read_ahead::make_resident(*session, {{2 * second, 3 * second}}, true, &locks);
    // The whole stretches holding that second, in both channels, each
    // channel's run rounded out to whole pages.
    constexpr std::uint64_t kStretch = davud_model::source::Residency::kStretch;
    // The end is exclusive, hence the 1 taken off before dividing. If a stretch were 10,000
    // frames, frames 96,000 to 143,999 would touch stretches 9 to 14, which makes six.
    const std::uint64_t stretches = (3 * second - 1) / kStretch - 2 * second / kStretch + 1;
    // Twice the frames in both layouts: two planar runs, or one run with two samples to a frame.
    const std::uint64_t window = 2 * stretches * kStretch * sizeof(float);
    const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    EXPECT_GE(locks.locked_bytes(), window);
    // Rounding can add up to a page at either end of a run, and there are at most two runs.
    EXPECT_LE(locks.locked_bytes(), window + 2 * 2 * page);
    EXPECT_EQ(locked_now() - before, locks.locked_bytes());
    EXPECT_TRUE(audio->residency()->covers(2 * second, 3 * second));

    // Half a second on: the half behind is let go, the half ahead taken.
    const std::uint64_t first = locks.locked_bytes();
    read_ahead::make_resident(*session, {{2 * second + second / 2, 3 * second + second / 2}}, false, &locks);
    // The window is as long as before but meets stretches and pages at other places, so the totals
    // may differ by up to 65,536 bytes.
    EXPECT_NEAR(static_cast<double>(locks.locked_bytes()), static_cast<double>(first), 4.0 * 16384);
    EXPECT_EQ(locked_now() - before, locks.locked_bytes());

    // Nothing plays in the window: nothing stays locked.
    read_ahead::make_resident(*session, {{30 * second, 31 * second}}, false, &locks);
    // The clip ends at 20 s, so a window from 30 to 31 s finds no audio to keep.
    EXPECT_EQ(locks.locked_bytes(), 0U);
    EXPECT_EQ(locked_now(), before);
    // Locks pages once more, so that the keeper has something to release when the block ends.
    read_ahead::make_resident(*session, {{2 * second, 3 * second}}, false, &locks);
    EXPECT_GT(locked_now(), before);
  }
  EXPECT_EQ(locked_now(), before) << "the locks go with their keeper";
}

INSTANTIATE_TEST_SUITE_P(Storage, ReadAheadLayouts, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "interleaved" : "planar"; });

// Takes from this process the privilege to lock past RLIMIT_MEMLOCK, as an
// ordinary user's program has none.
bool drop_lock_privilege() {
  // Version 3 splits the capability sets over two 32-bit words, hence the array of two below; a
  // pid of 0 means the caller itself.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  // Reads the current sets first, so that only this one capability changes.
  if (syscall(SYS_capget, &header, data) != 0) return false;
  // CAP_IPC_LOCK is 14, which gives bit 14 of word 0.
  const unsigned bit = 1U << (CAP_IPC_LOCK % 32);
  data[CAP_IPC_LOCK / 32].effective &= ~bit;
  // Cleared from the permitted set as well, or the process could simply make it effective again.
  data[CAP_IPC_LOCK / 32].permitted &= ~bit;
  return syscall(SYS_capset, &header, data) == 0;
}

// In a child process held to `limit` bytes of locked memory: the window is
// made resident whatever the limit, and locked only as far as it allows.
// Exits 0 when all holds, else names what did not on stderr.
void play_within_the_limit(rlim_t limit, bool some_locked) {
  // Never returns, so each line after a check can rely on that check having held.
  auto fail = [](const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::_Exit(1);
  };
  const rlimit held{limit, limit};
  // The limit does not bind a process that holds the privilege, so both steps must succeed before
  // the checks below mean anything. The soft and hard limits are set to the same value.
  if (!drop_lock_privilege() || setrlimit(RLIMIT_MEMLOCK, &held) != 0) fail("the limit could not be set");
  auto audio = mapped_tone(kSeconds * kRate);
  const SessionRef session = session_with(audio);
  read_ahead::PageLocks locks;
  read_ahead::make_resident(*session, {{2 * kRate, 3 * kRate}}, true, &locks);
  if (!audio->residency()->covers(2 * kRate, 3 * kRate)) fail("the window was not made resident");
  if (locks.locked_bytes() > limit) fail("more was locked than the limit allows");
  // Nothing is subtracted here, unlike in the layout test: the child is expected to hold no locks
  // but the keeper's.
  if (locked_now() != locks.locked_bytes()) fail("the kernel counts other locks than the keeper");
  if ((locks.locked_bytes() > 0) != some_locked) fail(some_locked ? "nothing was locked" : "something was locked");
  // refused() is expected for a limit of 0 only. With 64 KiB nothing gets locked either, yet that
  // counts as a full limit and not as a refusal.
  if (locks.refused() != (limit == 0)) fail("a limit of 0 is not told from a full one");
  // The locks must also be let go under a tight limit, or the pages ahead would find no room as
  // the playhead moves on.
  read_ahead::make_resident(*session, {{30 * kRate, 31 * kRate}}, false, &locks);
  if (locked_now() != 0) fail("pages behind the window stayed locked");
  std::_Exit(0);
}

TEST(ReadAheadDeathTest, WithinTheMachinesLimitOrWithoutLocksPlaybackStillReadsAhead) {
  // In this style the child starts the test program afresh instead of going on from a bare fork,
  // which matters in a process that may have other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    rlim_t limit;
    bool some_locked;
  };
  // One channel's second of the window (about 200 KiB) fits in 256 KiB, both do not.
  const Case cases[] = {
      {"no locking allowed", 0, false},
      {"room for part of the window", 256 * 1024, true},
      {"room for none of its stretches", 64 * 1024, false},
  };
  // One child per case, since neither the dropped privilege nor the lowered limit could be taken
  // back for the next one. The empty pattern accepts any stderr output, so the exit code alone
  // decides.
  for (const Case& c : cases) {
    EXPECT_EXIT(play_within_the_limit(c.limit, c.some_locked), testing::ExitedWithCode(0), "") << c.name;
  }
}

}  // namespace read_ahead_test_detail
}  // namespace playback_test::read_ahead_test
