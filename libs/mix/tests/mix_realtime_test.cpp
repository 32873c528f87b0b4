// The live engine's render path under an allocation counter and a lock
// counter: a 32-track session with equaliser and compressor inserts and
// automation plays for ten seconds, and half-way a changed session arrives
// as a kit prepared off the render path.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>

#include "alloc_counter.h"
#include "davud/mix/mix_engine.h"
#include "davud/mix/sync_kit.h"
#include "davud/mix/threads.h"
#include "engine_fixture.h"
#include "lock_counter.h"

namespace davud_mix {
namespace mix_realtime_test_detail {

using davud_mix_test::Buffers;
using davud_mix_test::EngineRig;
using davud_model::automation::AutoParam;
using davud_model::mixer::ChannelFormat;
using davud_model::mixer::Insert;
using davud_model::mixer::OutputPath;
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
// track added with its own processors, clip effects on one clip, a solo on a
// track that feeds the reverb bus (its aux goes on sounding), and a second
// take laid over the middle of another, covered clips kept.
void change(EngineRig& rig) {
  rig.session.edit.layered_editing = true;
  rig.clip(2, Buffers(2, davud_mix_test::sine(48'000 * 4, 550.0, 0.05F)), 48'000 * 3);
  rig.at(0).mixer.solo = true;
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


// ---- changes that reshape memory: the main output's width, a bus's or a key
// tap's width, a latency appearing, the sampler's sample ----

constexpr std::size_t kOutChannels = 6;
constexpr std::size_t kStageBlocks = 12;

// Two audio tracks (the mono one keys a compressor on the stereo one), a
// send to a bus returned by an aux, a sampler, and a master with its own
// compressor.
struct GrowthRig {
  EngineRig rig;
  std::size_t stereo = 0;
  std::size_t mono = 0;
  std::size_t aux = 0;
  std::size_t sampler = 0;
  davud_model::BusId bus;

  GrowthRig() {
    bus = rig.session.add_bus("Bus", ChannelFormat::stereo());
    stereo = rig.add(TrackKind::Audio);
    rig.clip(stereo, Buffers(2, davud_mix_test::sine(48'000, 220.0, 0.2F)));
    eq_and_compressor(rig, stereo);
    mono = rig.add(TrackKind::Audio, ChannelFormat::mono());
    rig.clip(mono, Buffers(1, davud_mix_test::sine(48'000, 3.0, 0.8F)));
    rig.key_listener(stereo, 2, mono);
    rig.at(stereo).mixer.inserts[2]->params = {{"threshold", -30.0F}, {"ratio", 4.0F}};
    davud_model::mixer::SendSlot send;
    send.target = Route{Route::Bus{bus}};
    send.pre_fader = true;
    rig.at(stereo).mixer.sends[0] = send;
    aux = rig.add(TrackKind::Aux);
    rig.at(aux).mixer.input = Route{Route::Bus{bus}};
    eq_and_compressor(rig, aux);
    sampler = rig.add(TrackKind::Instrument);
    rig.at(sampler).instrument = Insert::create("sampler");
    rig.at(sampler).instrument->sample = davud_model::SourceId{source(900, 0.5F)};
    const std::size_t master = rig.add(TrackKind::Master);
    rig.at(master).mixer.inserts[0] = Insert::create("compressor");
  }

  // A decaying sample in the pool under `id`.
  std::uint64_t source(std::uint64_t id, float amplitude) {
    davud_mix_test::add_source(rig.session, id, Buffers(1, davud_mix_test::sine(24'000, 440.0, amplitude)));
    return id;
  }
  void lookahead(std::size_t track, std::size_t slot, float ms) {
    rig.at(track).mixer.inserts[slot]->params["lookahead"] = ms;
  }
};

struct GrowthCase {
  const char* name;
  std::function<void(GrowthRig&)> change;
  std::function<void(const MixEngine&, const GrowthRig&)> check;
};

void PrintTo(const GrowthCase& c, std::ostream* os) { *os << c.name; }

const GrowthCase kGrowthCases[] = {
    {"main_output_width",
     [](GrowthRig& g) {
       g.rig.session.outputs = {OutputPath{"Out", 0, ChannelFormat{ChannelFormat::Kind::Surround51, 0}}};
     },
     [](const MixEngine& e, const GrowthRig&) { EXPECT_EQ(e.mix().size(), 6U); }},
    {"bus_width",
     [](GrowthRig& g) { g.rig.session.busses[0].format = ChannelFormat{ChannelFormat::Kind::Surround51, 0}; },
     [](const MixEngine& e, const GrowthRig& g) { EXPECT_EQ(e.buses().at(g.bus).buffers.size(), 6U); }},
    {"key_tap_width",
     [](GrowthRig& g) { g.rig.at(g.mono).format = ChannelFormat::stereo(); },
     [](const MixEngine& e, const GrowthRig& g) { EXPECT_EQ(e.key_taps().at(g.rig.id(g.mono)).buffers.size(), 2U); }},
    {"latency_from_a_new_insert",
     [](GrowthRig& g) {
       g.rig.at(g.mono).mixer.inserts[3] = Insert::create("compressor");
       g.lookahead(g.mono, 3, 5.0F);
     },
     [](const MixEngine& e, const GrowthRig&) { EXPECT_EQ(e.track_latency(), 240U); }},
    {"latency_from_changed_values",
     [](GrowthRig& g) {
       g.lookahead(g.stereo, 1, 8.0F);
       g.lookahead(g.aux, 1, 2.0F);
     },
     [](const MixEngine& e, const GrowthRig&) {
       EXPECT_EQ(e.track_latency(), 384U);
       EXPECT_EQ(e.aux_latency(), 96U);
     }},
    {"latency_of_a_key_source",
     [](GrowthRig& g) {
       g.rig.at(g.mono).mixer.inserts[3] = Insert::create("compressor");
       g.lookahead(g.mono, 3, 10.0F);
       g.lookahead(g.stereo, 1, 1.0F);
     },
     [](const MixEngine& e, const GrowthRig&) { EXPECT_EQ(e.track_latency(), 480U); }},
    {"another_sample",
     [](GrowthRig& g) {
       g.rig.at(g.sampler).instrument->sample = davud_model::SourceId{g.source(901, 0.3F)};
       g.rig.session.pool.remove(davud_model::SourceId{900});
     },
     [](const MixEngine& e, const GrowthRig& g) {
       EXPECT_EQ(e.strips().at(g.rig.id(g.sampler)).sample, g.rig.session.pool.get(davud_model::SourceId{901}));
       EXPECT_GT(e.strip_energy(g.rig.id(g.sampler), kBlock), 0.0);
     }},
    {"a_reloaded_sample",
     [](GrowthRig& g) { g.source(900, 0.1F); },
     [](const MixEngine& e, const GrowthRig& g) {
       EXPECT_EQ(e.strips().at(g.rig.id(g.sampler)).sample, g.rig.session.pool.get(davud_model::SourceId{900}));
       EXPECT_GT(e.strip_energy(g.rig.id(g.sampler), kBlock), 0.0);
     }},
};

// What a run of published sessions did on the render thread.
struct GrowthRun {
  std::size_t allocations = 0;
  std::size_t frees = 0;
  std::size_t locks = 0;
  std::size_t made_in_place = 0;
  double energy_after_first = 0.0;
};

// Publishes `stages[i]` at block i * kStageBlocks to an engine fed by kits and
// to one that synchronises in place, and expects both to play the very same
// samples. The sampler is played in the second block of every stage.
GrowthRun run_stages(const std::vector<GrowthRig>& stages, MixEngine& in_place, MixEngine& engine) {
  const std::size_t blocks = stages.size() * kStageBlocks;
  Buffers out(kOutChannels, std::vector<float>(kBlock, 0.0F));
  std::array<std::span<float>, kOutChannels> views;
  for (std::size_t c = 0; c < kOutChannels; ++c) views[c] = std::span<float>(out[c]);
  // Shaped before the counted run, so keeping each block allocates nothing.
  std::vector<Buffers> heard(blocks, out);
  std::vector<Buffers> live(blocks, out);
  const auto play = [&](MixEngine& e, std::vector<Buffers>& kept, const auto& publish) {
    for (std::size_t b = 0; b < blocks; ++b) {
      const std::size_t stage = b / kStageBlocks;
      const GrowthRig& now = stages[stage];
      if (b % kStageBlocks == 0) publish(stage);
      if (b % kStageBlocks == 1) e.audition(now.rig.id(now.sampler), 69, 100);
      e.render(now.rig.session, static_cast<std::int64_t>(b * kBlock), kBlock, views);
      kept[b] = out;
    }
  };
  in_place.stopped = false;
  play(in_place, heard, [](std::size_t) {});

  SyncPreparer preparer(48000.0F, kBlock);
  std::vector<std::unique_ptr<SyncKit>> kits;
  for (const GrowthRig& stage : stages) kits.push_back(preparer.prepare(stage.rig.session));
  std::vector<RetiredBatch> retired;
  retired.reserve(stages.size());
  engine.awaits_prepared = true;
  engine.stopped = false;
  GrowthRun run;
  {
    const threads::AudioThreadScope audio_thread(true);
    davud_testing::AllocationCounter allocations;
    davud_mix_test::LockCounter locks;
    play(engine, live, [&](std::size_t stage) {
      engine.adopt(std::move(kits[stage]));
      engine.ensure_synced(stages[stage].rig.session);
      retired.push_back(engine.take_retired());
    });
    run.allocations = allocations.allocations();
    run.frees = allocations.frees();
    run.locks = locks.locks();
  }
  run.made_in_place = engine.made_in_place();
  for (std::size_t b = 0; b < blocks; ++b) {
    EXPECT_EQ(live[b], heard[b]) << "block " << b;
    if (live[b] != heard[b]) break;
  }
  for (std::size_t b = kStageBlocks; b < blocks; ++b) {
    for (const auto& channel : heard[b]) {
      for (float x : channel) run.energy_after_first += static_cast<double>(x) * x;
    }
  }
  return run;
}

void expect_real_time(const GrowthRun& run) {
  EXPECT_EQ(run.allocations, 0U);
  EXPECT_EQ(run.frees, 0U);
  EXPECT_EQ(run.locks, 0U);
  EXPECT_EQ(run.made_in_place, 0U);
  EXPECT_GT(run.energy_after_first, 1.0);
}

class MixGrowth : public testing::TestWithParam<GrowthCase> {};

// The change arrives mid-render as a kit: the render thread allocates,
// frees and locks nothing, and hears exactly what an engine that reshapes
// itself in place hears.
TEST_P(MixGrowth, AKitReshapesWithoutAllocatingAndSoundsTheSame) {
  const GrowthCase& c = GetParam();
  std::vector<GrowthRig> stages(1);
  stages.push_back(stages.front());
  c.change(stages.back());
  MixEngine in_place(48000.0F, kBlock);
  MixEngine engine(48000.0F, kBlock);
  expect_real_time(run_stages(stages, in_place, engine));
  c.check(engine, stages.back());
  c.check(in_place, stages.back());
}

// A latency that goes while a track arrives, then comes back: the new
// track's delay lines were never stocked, so the returning latency must
// stock them although it is no larger than before.
TEST(MixGrowthStages, ALatencyComingBackReachesLinesAddedWithoutOne) {
  std::vector<GrowthRig> stages(1);
  stages.push_back(stages.back());
  stages.back().lookahead(stages.back().stereo, 1, 5.0F);
  stages.push_back(stages.back());
  GrowthRig& third = stages.back();
  third.lookahead(third.stereo, 1, 0.0F);
  const std::size_t added = third.rig.add(TrackKind::Audio);
  third.rig.clip(added, Buffers(2, davud_mix_test::sine(48'000, 550.0, 0.2F)));
  third.rig.at(added).mixer.inserts[0] = Insert::create("compressor");
  stages.push_back(stages.back());
  stages.back().lookahead(stages.back().stereo, 1, 5.0F);
  MixEngine in_place(48000.0F, kBlock);
  MixEngine engine(48000.0F, kBlock);
  expect_real_time(run_stages(stages, in_place, engine));
  EXPECT_EQ(engine.track_latency(), 240U);
}

INSTANTIATE_TEST_SUITE_P(Changes, MixGrowth, testing::ValuesIn(kGrowthCases),
                         [](const testing::TestParamInfo<GrowthCase>& info) { return std::string(info.param.name); });

}  // namespace mix_realtime_test_detail
}  // namespace davud_mix
