#include "davud/mix/threads.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "davud/model/session.h"
#include "davud/model/track.h"

namespace davud_mix::threads {
namespace threads_test_detail {

using davud_model::mixer::ChannelFormat;
using davud_model::mixer::Insert;
using davud_model::track::TrackKind;

constexpr std::size_t kBlock = 32;

// What the inserts of one run saw: the thread, its audio flag, the strip's
// track index and the insert position, in the order the inserts ran.
struct Sightings {
  struct Entry {
    std::thread::id thread;
    bool audio = false;
    std::size_t track = 0;
    std::size_t insert = 0;
  };
  std::mutex mutex;
  std::vector<Entry> entries;
  std::atomic<int> inside{0};
  std::atomic<int> most_inside{0};
  bool wait_for_company = false;  // hold each call until another call runs beside it

  std::set<std::thread::id> threads() {
    std::set<std::thread::id> ids;
    for (const auto& e : entries) ids.insert(e.thread);
    return ids;
  }
};

class Witness final : public davud_dsp::Plugin {
 public:
  Witness(Sightings& seen, std::size_t track, std::size_t insert) : seen_(seen), track_(track), insert_(insert) {}
  const davud_dsp::PluginInfo& info() const override { return info_; }
  void prepare(float, std::size_t, std::size_t) override {}
  void reset() override {}
  bool set_param(std::string_view, float) override { return true; }
  std::optional<float> param(std::string_view) const override { return std::nullopt; }
  void process(davud_dsp::Channels, std::size_t) override {
    const int now = ++seen_.inside;
    int most = seen_.most_inside.load();
    while (now > most && !seen_.most_inside.compare_exchange_weak(most, now)) {
    }
    if (seen_.wait_for_company) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (seen_.most_inside.load() < 2 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    }
    {
      const std::lock_guard lock(seen_.mutex);
      seen_.entries.push_back({std::this_thread::get_id(), on_audio_thread(), track_, insert_});
    }
    --seen_.inside;
  }

 private:
  Sightings& seen_;
  std::size_t track_;
  std::size_t insert_;
  davud_dsp::PluginInfo info_{};
};

// A session of audio tracks, each strip with a witness at each of the
// given insert positions (the first alone unless told).
struct Rig {
  davud_model::session::Session session = davud_model::session::Session::create("t", 48000);
  strip::BusMap buses;
  strip::KeyTapMap taps;
  strip::BlockCtx block;
  Sightings seen;
  std::deque<strip::Strip> held;  // where the items point; a deque never moves them
  std::vector<StripItem> items;

  explicit Rig(std::size_t strips, std::vector<std::size_t> inserts = {0}) {
    block.stopped = false;
    block.frames = kBlock;
    for (std::size_t i = 0; i < strips; ++i) {
      const auto id = session.add_track(TrackKind::Audio, ChannelFormat::stereo());
      const std::size_t index = *session.track_index(id);
      strip::Strip s;
      s.buffers.assign(2, std::vector<float>(kBlock, 0.0F));
      s.mono_scratch.assign(kBlock, 0.0F);
      s.slots.resize(session.tracks[index].mixer.inserts.size());
      for (const std::size_t at : inserts) {
        session.tracks.mut(index).mixer.inserts[at] = Insert::create("witness");
        strip::PluginSlot slot;
        slot.id = "witness";
        slot.channels = 2;
        slot.instance = std::make_unique<Witness>(seen, index, at);
        s.slots[at] = std::move(slot);
      }
      held.push_back(std::move(s));
      items.emplace_back(index, &held.back());
    }
  }
  void run() { run_strips(items, StripContext{&session, &buses, &taps, &block}); }
};

TEST(RenderThreads, ThreeStripsStayOnTheCallingThreadInOrder) {
  Rig rig(3);
  rig.run();
  ASSERT_EQ(rig.seen.entries.size(), 3U);
  EXPECT_EQ(rig.seen.threads(), std::set<std::thread::id>{std::this_thread::get_id()});
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(rig.seen.entries[i].track, rig.items[i].first);
}

TEST(RenderThreads, FourStripsRunSideBySideOnThePool) {
  if (tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism) < 2) {
    GTEST_FAIL() << "the data-parallel pool has a single thread on this machine";
  }
  Rig rig(4);
  rig.seen.wait_for_company = true;
  rig.run();
  ASSERT_EQ(rig.seen.entries.size(), 4U);
  EXPECT_GE(rig.seen.most_inside.load(), 2) << "no two strips were processed at the same time";
  EXPECT_GE(rig.seen.threads().size(), 2U);
  for (const auto& e : rig.seen.entries) EXPECT_FALSE(e.audio);
}

TEST(RenderThreads, AnAudioThreadProcessesAHundredStripsItself) {
  Rig rig(100);
  std::thread::id audio_id;
  std::thread audio([&] {
    mark_audio_thread();
    audio_id = std::this_thread::get_id();
    rig.run();
  });
  audio.join();
  ASSERT_EQ(rig.seen.entries.size(), 100U);
  EXPECT_EQ(rig.seen.threads(), std::set<std::thread::id>{audio_id});
  for (std::size_t i = 0; i < 100; ++i) {
    EXPECT_EQ(rig.seen.entries[i].track, rig.items[i].first);
    EXPECT_TRUE(rig.seen.entries[i].audio);
  }
  EXPECT_FALSE(on_audio_thread()) << "the flag belongs to the thread that set it";
}

// On the audio thread a block's strips take their inserts position by
// position, so that one processor's code serves every strip while it is at
// hand: each strip still runs its own inserts in their order, and a strip
// without an insert at a position is passed over there.
TEST(RenderThreads, AnAudioThreadRunsEachInsertPositionForEveryStripBeforeTheNext) {
  Rig rig(5, {0, 2, 3});
  // The third strip has nothing at the second filled position.
  auto& third = rig.session.tracks.mut(rig.items[2].first).mixer.inserts[2];
  third.reset();
  const AudioThreadScope audio(true);
  rig.run();
  std::vector<std::pair<std::size_t, std::size_t>> expected;
  for (const std::size_t at : {0, 2, 3}) {
    for (std::size_t i = 0; i < rig.items.size(); ++i) {
      if (at == 2 && i == 2) continue;
      expected.emplace_back(at, rig.items[i].first);
    }
  }
  std::vector<std::pair<std::size_t, std::size_t>> seen;
  for (const auto& e : rig.seen.entries) seen.emplace_back(e.insert, e.track);
  EXPECT_EQ(seen, expected);
}

TEST(RenderThreads, PoolTasksSeeNoAudioThreadAndWorkersKeepTheirOwnFlag) {
  // Mark the pool's workers as if they had run audio callbacks.
  std::mutex mutex;
  std::set<std::thread::id> marked;
  const auto caller = std::this_thread::get_id();
  tbb::parallel_for(0, 64, [&](int) {
    if (std::this_thread::get_id() == caller) return;
    mark_audio_thread();
    const std::lock_guard lock(mutex);
    marked.insert(std::this_thread::get_id());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });

  Rig rig(16);
  rig.run();
  ASSERT_EQ(rig.seen.entries.size(), 16U);
  for (const auto& e : rig.seen.entries) EXPECT_FALSE(e.audio);

  std::atomic<int> restored{0};
  std::atomic<int> lost{0};
  tbb::parallel_for(0, 64, [&](int) {
    bool was_marked = false;
    {
      const std::lock_guard lock(mutex);
      was_marked = marked.count(std::this_thread::get_id()) != 0;
    }
    if (!was_marked) return;
    (on_audio_thread() ? restored : lost)++;
  });
  EXPECT_EQ(lost.load(), 0);
  EXPECT_FALSE(on_audio_thread());
}

TEST(RenderThreads, ScopeRestoresTheFlag) {
  EXPECT_FALSE(on_audio_thread());
  {
    const AudioThreadScope audio(true);
    EXPECT_TRUE(on_audio_thread());
    {
      const AudioThreadScope worker(false);
      EXPECT_FALSE(on_audio_thread());
    }
    EXPECT_TRUE(on_audio_thread());
  }
  EXPECT_FALSE(on_audio_thread());
}

TEST(RenderThreads, ItemsBeyondTheTrackListAreSkipped) {
  for (const std::size_t count : {std::size_t{2}, std::size_t{6}}) {
    Rig rig(count);
    rig.items[0].first = rig.session.tracks.size() + 3;
    rig.run();
    EXPECT_EQ(rig.seen.entries.size(), count - 1) << count;
  }
}

// ---- the audio thread's stack ----

// The calling thread's page faults so far (first touches of its memory).
long thread_faults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

// Writes a frame of 48 KB, about what a block with heavy processors takes,
// and returns the page faults that took.
[[gnu::noinline]] long faults_of_a_deep_frame() {
  const long before = thread_faults();
  std::array<char, 48 * 1024> frame;
  volatile char* bytes = frame.data();
  for (std::size_t k = frame.size(); k >= 1024; k -= 1024) bytes[k - 1] = 1;
  return thread_faults() - before;
}

// Runs `body` on a new thread whose stack is fresh memory no thread has
// touched (a reused stack would hide the faults), and returns what it gave.
long on_fresh_stack(const std::function<long()>& body) {
  constexpr std::size_t kStack = 1 << 20;
  void* stack = mmap(nullptr, kStack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (stack == MAP_FAILED) return -1;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstack(&attr, stack, kStack);
  struct Call {
    const std::function<long()>* body;
    long result = -1;
  } call{&body};
  pthread_t thread;
  const int made = pthread_create(
      &thread, &attr,
      [](void* p) -> void* {
        auto* c = static_cast<Call*>(p);
        c->result = (*c->body)();
        return nullptr;
      },
      &call);
  if (made == 0) pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  munmap(stack, kStack);
  return made == 0 ? call.result : -1;
}

// A thread's first marking as an audio thread writes its stack to the depth
// of a block, so the first block's deep frames meet no page the kernel has
// yet to give; a thread that is not marked takes those faults in its block.
TEST(AudioThreadStack, TheFirstMarkingMakesTheStackABlockReachesReady) {
  struct Case {
    const char* name;
    std::function<long()> body;
    bool ready;
  };
  const std::vector<Case> cases{
      {"marked by the callback",
       [] {
         mark_audio_thread();
         return faults_of_a_deep_frame();
       },
       true},
      {"marked by a scope",
       [] {
         const AudioThreadScope scope(true);
         return faults_of_a_deep_frame();
       },
       true},
      {"a scope that clears the flag", [] {
         const AudioThreadScope scope(false);
         return faults_of_a_deep_frame();
       },
       false},
      {"not marked", [] { return faults_of_a_deep_frame(); }, false},
  };
  for (const auto& c : cases) {
    const long faults = on_fresh_stack(c.body);
    ASSERT_GE(faults, 0) << c.name;
    if (c.ready) {
      EXPECT_EQ(faults, 0) << c.name;
    } else {
      EXPECT_GT(faults, 0) << c.name;
    }
  }
}

}  // namespace threads_test_detail
}  // namespace davud_mix::threads
