// The live engine's render path under an allocation counter and a lock
// counter: a 32-track session with equaliser and compressor inserts and
// automation plays for ten seconds, and half-way a changed session arrives
// as a kit prepared off the render path.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <mutex>

#include "alloc_counter.h"
#include "davud/mix/mix_engine.h"
#include "davud/mix/sync_kit.h"
#include "davud/mix/threads.h"
#include "engine_fixture.h"
#include "lock_counter.h"

namespace davud_mix {
namespace {

using davud_mix_test::Buffers;
using davud_mix_test::EngineRig;
using davud_model::automation::AutoParam;
using davud_model::mixer::ChannelFormat;
using davud_model::mixer::Insert;
using davud_model::mixer::Route;
using davud_model::session::Session;
using davud_model::track::TrackKind;

constexpr std::size_t kTracks = 32;
constexpr std::size_t kBlock = 512;
constexpr std::size_t kSeconds = 10;

void eq_and_compressor(EngineRig& rig, std::size_t t) {
  rig.at(t).mixer.inserts[0] = Insert::create("eq_7band");
  rig.at(t).mixer.inserts[0]->params = {{"low_shelf_gain", 3.0F}, {"mid_gain", -2.0F}};
  rig.at(t).mixer.inserts[1] = Insert::create("compressor");
  rig.at(t).mixer.inserts[1]->params = {{"threshold", -18.0F}, {"ratio", 3.0F}};
}

EngineRig big_session() {
  EngineRig rig;
  const auto bus = rig.session.add_bus("Verb", ChannelFormat::stereo());
  for (std::size_t i = 0; i < kTracks; ++i) {
    const std::size_t t = rig.add(TrackKind::Audio, i % 3 == 0 ? ChannelFormat::mono() : ChannelFormat::stereo());
    const std::size_t channels = i % 3 == 0 ? 1 : 2;
    rig.clip(t, Buffers(channels, davud_mix_test::sine(48'000 * kSeconds, 110.0 * static_cast<double>(i + 1), 0.05F)));
    eq_and_compressor(rig, t);
    auto& track = rig.at(t);
    track.automation.push_back({AutoParam::volume(), {{0, -12.0F, 0.0F}, {480'000, 0.0F, 0.3F}}, true});
    track.automation.push_back({AutoParam::pan(0), {{0, -1.0F, 0.0F}, {480'000, 1.0F, 0.0F}}, true});
    track.automation.push_back({AutoParam::plugin(1, "threshold"), {{0, -30.0F, 0.0F}, {480'000, -6.0F, 0.0F}}, true});
    if (i % 4 == 0) {
      davud_model::mixer::SendSlot send;
      send.target = Route{Route::Bus{bus}};
      send.pre_fader = i % 8 == 0;
      track.mixer.sends[0] = send;
    }
  }
  const std::size_t aux = rig.add(TrackKind::Aux);
  rig.at(aux).mixer.input = Route{Route::Bus{bus}};
  eq_and_compressor(rig, aux);
  const std::size_t master = rig.add(TrackKind::Master);
  eq_and_compressor(rig, master);
  return rig;
}

// What the user changed half-way: one insert swapped, a track removed, a
// track added with its own processors, clip effects on one clip.
void change(EngineRig& rig) {
  rig.at(3).mixer.inserts[0] = Insert::create("compressor");
  rig.session.tracks.erase(5);
  const std::size_t added = rig.add(TrackKind::Audio);
  rig.clip(added, Buffers(2, davud_mix_test::sine(48'000 * kSeconds, 330.0, 0.1F)));
  eq_and_compressor(rig, added);
  const std::uint64_t clip = rig.session.tracks[7].clips()[0].id.value;
  rig.session.edit.values["clip_fx." + std::to_string(clip) + ".eq.mid_gain"] = 4.0;
  rig.session.edit.values["clip_fx." + std::to_string(clip) + ".gain"] = -3.0;
}

TEST(MixRealtime, TheLockCounterSeesAMutex) {
  std::mutex mutex;
  davud_mix_test::LockCounter counter;
  { const std::lock_guard guard(mutex); }
  EXPECT_EQ(counter.locks(), 1U);
}

TEST(MixRealtime, TenSecondsWithAMidwayChangeAllocateNothingAndLockNothing) {
  EngineRig first = big_session();
  EngineRig second = first;
  change(second);
  const auto before = std::make_shared<const Session>(first.session);
  const auto after = std::make_shared<const Session>(second.session);

  // UI thread: kits for both publications, made before the audio thread needs them.
  SyncPreparer preparer(48000.0F, kBlock);
  std::unique_ptr<SyncKit> kit_before = preparer.prepare(*before);
  std::unique_ptr<SyncKit> kit_after = preparer.prepare(*after);
  std::vector<RetiredBatch> retired;
  retired.reserve(4);

  MixEngine engine(48000.0F, kBlock);
  engine.awaits_prepared = true;
  engine.click_allowed = true;
  engine.stopped = false;
  Buffers out(2, std::vector<float>(kBlock, 0.0F));
  std::array<std::span<float>, 2> views{std::span<float>(out[0]), std::span<float>(out[1])};
  double energy_first_half = 0.0;
  double energy_second_half = 0.0;
  bool finite = true;

  const threads::AudioThreadScope audio_thread(true);
  davud_testing::AllocationCounter allocations;
  davud_mix_test::LockCounter locks;
  engine.adopt(std::move(kit_before));
  engine.ensure_synced(*before);
  retired.push_back(engine.take_retired());
  const std::size_t blocks = 48'000 * kSeconds / kBlock;
  const Session* session = before.get();
  for (std::size_t b = 0; b < blocks; ++b) {
    if (b == blocks / 2) {
      engine.adopt(std::move(kit_after));
      engine.ensure_synced(*after);
      retired.push_back(engine.take_retired());
      session = after.get();
    }
    engine.render(*session, static_cast<std::int64_t>(b * kBlock), kBlock, views);
    for (const auto& channel : out) {
      for (float x : channel) {
        finite = finite && std::isfinite(x);
        (b < blocks / 2 ? energy_first_half : energy_second_half) += static_cast<double>(x) * x;
      }
    }
  }
  const std::size_t allocated = allocations.allocations();
  const std::size_t freed = allocations.frees();
  const std::size_t locked = locks.locks();

  EXPECT_EQ(allocated, 0U);
  EXPECT_EQ(freed, 0U);
  EXPECT_EQ(locked, 0U);
  EXPECT_EQ(engine.made_in_place(), 0U);
  EXPECT_EQ(engine.syncs(), 2U);
  EXPECT_TRUE(finite);
  EXPECT_GT(energy_first_half, 1.0);
  EXPECT_GT(energy_second_half, 1.0);
  // The swapped equaliser and the removed track's two processors left the engine.
  ASSERT_EQ(retired.size(), 2U);
  EXPECT_EQ(retired[1].plugins.size(), 3U);
  EXPECT_NE(retired[1].kits, nullptr);
  EXPECT_EQ(engine.strips().size(), kTracks + 2);
  const auto added = second.session.tracks[second.session.tracks.size() - 2].id;
  ASSERT_TRUE(engine.strips().contains(added));
  EXPECT_TRUE(engine.strips().at(added).slots[0].has_value());
  EXPECT_TRUE(engine.strips().at(added).slots[1].has_value());
  EXPECT_EQ(engine.strips().at(second.id(3)).slots[0]->id, "compressor");
}

// The kit changes where processors are made, never what is heard.
TEST(MixRealtime, KitAndInPlaceSynchronisationSoundTheSame) {
  EngineRig first = big_session();
  EngineRig second = first;
  change(second);
  SyncPreparer preparer(48000.0F, kBlock);
  MixEngine with_kit(48000.0F, kBlock);
  MixEngine in_place(48000.0F, kBlock);
  for (MixEngine* e : {&with_kit, &in_place}) e->stopped = false;
  with_kit.awaits_prepared = true;
  with_kit.adopt(preparer.prepare(first.session));
  for (std::size_t b = 0; b < 40; ++b) {
    if (b == 20) with_kit.adopt(preparer.prepare(second.session));
    EngineRig& rig = b < 20 ? first : second;
    const Buffers a = rig.render(with_kit, static_cast<std::int64_t>(b * kBlock), kBlock);
    const Buffers c = rig.render(in_place, static_cast<std::int64_t>(b * kBlock), kBlock);
    ASSERT_EQ(a, c) << "block " << b;
    with_kit.take_retired();
  }
  EXPECT_EQ(with_kit.made_in_place(), 0U);
  EXPECT_GT(in_place.made_in_place(), 0U);
}

}  // namespace
}  // namespace davud_mix
