#include "davud/mix/mix_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include "davud/mix/channel_spans.h"
#include "davud/mix/routing.h"
#include "davud/mix/sync_kit.h"
#include "engine_fixture.h"

namespace davud_mix {
namespace mix_engine_test_detail {

using davud_mix_test::Buffers;
using davud_mix_test::EngineRig;
using davud_mix_test::Probe;
using davud_mix_test::playing_engine;
using davud_model::mixer::ChannelFormat;
using davud_model::mixer::Insert;
using davud_model::mixer::OutputPath;
using davud_model::mixer::Route;
using davud_model::track::TrackKind;
using Sent = std::vector<std::pair<std::string, float>>;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Whether the strip holds a processor at insert position `i` (its slots end
// at the last one that does).
bool holds(const strip::Strip& s, std::size_t i) { return i < s.slots.size() && s.slots[i].has_value(); }

// ---- construction and structure ----

TEST(MixEngineNew, RateAndBlockAreSanitised) {
  struct Case {
    float rate;
    std::size_t block;
    float want_rate;
    std::size_t want_block;
  };
  const Case cases[] = {
      {0.0F, 8, 48000.0F, 16},          {44100.0F, 100000, 44100.0F, 16384}, {kNaN, 512, 48000.0F, 512},
      {kInf, 512, 48000.0F, 512},       {-44100.0F, 512, 48000.0F, 512},    {1e-30F, 16, 1e-30F, 16},
      {96000.0F, 16384, 96000.0F, 16384},
  };
  for (const Case& c : cases) {
    const MixEngine engine(c.rate, c.block);
    EXPECT_EQ(engine.sample_rate(), c.want_rate) << c.rate;
    EXPECT_EQ(engine.max_block(), c.want_block) << c.block;
    EXPECT_EQ(engine.mix().size(), 2U);
    EXPECT_EQ(engine.main_format(), ChannelFormat::stereo());
    EXPECT_EQ(engine.live_queue().capacity(), MixEngine::kLiveCapacity);
  }
}

TEST(MixEngineSync, MainFormatFollowsTheFirstOutput) {
  struct Case {
    std::optional<ChannelFormat> output;
    std::size_t channels;
    ChannelFormat format;
  };
  const Case cases[] = {
      {std::nullopt, 2, ChannelFormat::stereo()},
      {ChannelFormat::mono(), 2, ChannelFormat::stereo()},
      {ChannelFormat::ambisonics(4), 2, ChannelFormat::stereo()},
      {ChannelFormat::ambisonics(3), 16, ChannelFormat::ambisonics(3)},
      {ChannelFormat{ChannelFormat::Kind::Surround51, 0}, 6, ChannelFormat{ChannelFormat::Kind::Surround51, 0}},
  };
  for (const Case& c : cases) {
    EngineRig rig;
    rig.session.outputs.clear();
    if (c.output) rig.session.outputs.push_back(OutputPath{"Out", 0, *c.output});
    MixEngine engine(48000.0F, 64);
    engine.ensure_synced(rig.session);
    EXPECT_EQ(engine.mix().size(), c.channels);
    EXPECT_EQ(engine.main_format(), c.format);
    for (const auto& channel : engine.mix()) EXPECT_EQ(channel.size(), 64U);
  }
}

// Each step changes the session; the engine must hold one strip per track
// and one bus buffer per bus afterwards, and retire what left.
TEST(MixEngineSync, StripsAndBusesFollowTheSession) {
  EngineRig rig;
  MixEngine engine(48000.0F, 64);
  engine.awaits_prepared = true;
  const std::size_t a = rig.add(TrackKind::Audio);
  const std::size_t b = rig.add(TrackKind::Audio, ChannelFormat::mono());
  rig.at(a).mixer.inserts[0] = Insert::create("eq_7band");
  const auto bus = rig.session.add_bus("B", ChannelFormat{ChannelFormat::Kind::Quad, 0});
  rig.render(engine, 0, 64);
  ASSERT_EQ(engine.strips().size(), 2U);
  EXPECT_EQ(engine.strips().at(rig.id(b)).buffers.size(), 1U);
  EXPECT_EQ(engine.buses().at(bus).buffers.size(), 4U);
  EXPECT_TRUE(engine.strips().at(rig.id(a)).slots[0].has_value());
  EXPECT_TRUE(engine.meters().contains(rig.id(a)));

  const std::size_t c = rig.add(TrackKind::Aux);
  rig.session.add_bus("C", ChannelFormat::stereo());
  rig.render(engine, 64, 64);
  EXPECT_EQ(engine.strips().size(), 3U);
  EXPECT_EQ(engine.buses().size(), 2U);
  EXPECT_TRUE(engine.strips().contains(rig.id(c)));

  const auto gone = rig.id(a);
  rig.session.tracks.erase(a);
  rig.session.busses.erase(rig.session.busses.begin());
  rig.render(engine, 128, 64);
  EXPECT_EQ(engine.strips().size(), 2U);
  EXPECT_FALSE(engine.strips().contains(gone));
  EXPECT_FALSE(engine.meters().contains(gone));
  EXPECT_EQ(engine.buses().size(), 1U);
  EXPECT_FALSE(engine.buses().contains(bus));
  // The live engine never frees an instance: the EQ waits in the retired list.
  EXPECT_EQ(engine.retired().size(), 1U);
  const RetiredBatch batch = engine.take_retired();
  EXPECT_EQ(batch.plugins.size(), 1U);
  EXPECT_TRUE(engine.retired().empty());
}

// Only structural changes synchronise; parameter changes are read per block
// and keep every slot and its instance.
TEST(MixEngineSync, StructureFingerprintDecidesResyncs) {
  struct Case {
    const char* name;
    void (*change)(EngineRig&, std::size_t);
    bool resyncs;
  };
  const Case cases[] = {
      {"volume", [](EngineRig& r, std::size_t t) { r.at(t).mixer.volume_db = -6.0F; }, false},
      {"pan", [](EngineRig& r, std::size_t t) { r.at(t).mixer.pan = {0.5F}; }, false},
      {"mute", [](EngineRig& r, std::size_t t) { r.at(t).mixer.mute = true; }, false},
      {"solo", [](EngineRig& r, std::size_t t) { r.at(t).mixer.solo = true; }, false},
      {"insert params", [](EngineRig& r, std::size_t t) { r.at(t).mixer.inserts[0]->params["low_gain"] = 3.0F; },
       false},
      {"clip", [](EngineRig& r, std::size_t t) { r.constant(t, 0.25F); }, false},
      {"automation",
       [](EngineRig& r, std::size_t t) {
         r.at(t).automation.push_back({davud_model::automation::AutoParam::volume(), {{0, -3.0F, 0.0F}}, true});
       },
       false},
      {"insert processor", [](EngineRig& r, std::size_t t) { r.at(t).mixer.inserts[0] = Insert::create("compressor"); },
       true},
      {"second insert", [](EngineRig& r, std::size_t t) { r.at(t).mixer.inserts[3] = Insert::create("compressor"); },
       true},
      {"new track", [](EngineRig& r, std::size_t) { r.add(TrackKind::Audio); }, true},
      {"new bus", [](EngineRig& r, std::size_t) { r.session.add_bus("X", ChannelFormat::stereo()); }, true},
      {"output route", [](EngineRig& r, std::size_t t) { r.at(t).mixer.output = Route{Route::None{}}; }, true},
      {"inactive", [](EngineRig& r, std::size_t t) { r.at(t).inactive = true; }, true},
      {"format", [](EngineRig& r, std::size_t t) { r.at(t).format = ChannelFormat::mono(); }, true},
  };
  for (const Case& c : cases) {
    EngineRig rig;
    const std::size_t t = rig.add(TrackKind::Audio);
    rig.at(t).mixer.inserts[0] = Insert::create("eq_7band");
    MixEngine engine = playing_engine(48000.0F, 64);
    rig.render(engine, 0, 64);
    ASSERT_EQ(engine.syncs(), 1U);
    const davud_dsp::Plugin* before = engine.strips().at(rig.id(t)).slots[0]->instance.get();
    c.change(rig, t);
    rig.render(engine, 64, 64);
    EXPECT_EQ(engine.syncs(), c.resyncs ? 2U : 1U) << c.name;
    if (!c.resyncs) {
      EXPECT_EQ(engine.strips().at(rig.id(t)).slots[0]->instance.get(), before) << c.name;
    }
    rig.render(engine, 128, 64);
    EXPECT_EQ(engine.syncs(), c.resyncs ? 2U : 1U) << c.name << " settles";
  }
}

// An engine whose owner synchronises it (the live playback) leaves the
// structure check out of its blocks, yet still synchronises on its first
// block and after an adoption made it forget the structure.
TEST(MixEngineSync, AnOwnerSynchronisedEngineSyncsOnlyWhenToldOrUnsynced) {
  EngineRig rig;
  const std::size_t t = rig.add(TrackKind::Audio);
  rig.at(t).mixer.inserts[0] = Insert::create("eq_7band");
  MixEngine engine = playing_engine(48000.0F, 64);
  engine.synced_by_owner = true;
  rig.render(engine, 0, 64);
  ASSERT_EQ(engine.syncs(), 1U) << "the first block synchronises";
  ASSERT_TRUE(engine.strips().contains(rig.id(t)));

  const std::size_t second = rig.add(TrackKind::Audio);
  rig.render(engine, 64, 64);
  EXPECT_EQ(engine.syncs(), 1U) << "a block does not look at the structure";
  EXPECT_FALSE(engine.strips().contains(rig.id(second)));
  engine.ensure_synced(rig.session);
  EXPECT_EQ(engine.syncs(), 2U);
  EXPECT_TRUE(engine.strips().contains(rig.id(second)));

  rig.at(t).mixer.inserts[0] = Insert::create("compressor");
  engine.adopt(std::vector<instances::PreparedInstance>{});
  rig.render(engine, 128, 64);
  EXPECT_EQ(engine.syncs(), 3U) << "an adoption forgets the structure";
  EXPECT_EQ(engine.strips().at(rig.id(t)).slots[0]->id, "compressor");
}

// An owner-synchronised engine sends the stored values once per arrival:
// the blocks between arrivals send nothing unless a lane drives the value,
// and a value changed in the arrived session reaches the processor (as it
// does, unsynchronised, in the next block of an engine without an owner).
TEST(MixEngineSync, StoredValuesReachTheProcessorOnEachArrival) {
  for (const bool owner : {true, false}) {
    EngineRig rig;
    const std::size_t t = rig.add(TrackKind::Audio);
    rig.constant(t, 0.5F, 4096);
    MixEngine engine = playing_engine(48000.0F, 64);
    engine.synced_by_owner = owner;
    rig.probe(engine, t, 0);
    auto& insert = *rig.at(t).mixer.inserts[0];
    insert.params = {{"gain", 1.0F}, {"mix", 0.5F}};
    rig.render(engine, 0, 64);
    ASSERT_EQ(rig.log->params, (Sent{{"gain", 1.0F}, {"mix", 0.5F}})) << owner;
    rig.log->params.clear();
    rig.render(engine, 64, 64);
    EXPECT_EQ(rig.log->params, Sent{}) << owner;

    insert.params["mix"] = 0.25F;
    if (owner) engine.ensure_synced(rig.session);
    rig.render(engine, 128, 64);
    EXPECT_EQ(rig.log->params, (Sent{{"mix", 0.25F}})) << owner;

    // Renamed with the same count: every value goes again, under its new name.
    rig.log->params.clear();
    insert.params = {{"gain", 1.0F}, {"wet", 0.25F}};
    if (owner) engine.ensure_synced(rig.session);
    rig.render(engine, 192, 64);
    EXPECT_EQ(rig.log->params, (Sent{{"gain", 1.0F}, {"wet", 0.25F}})) << owner;

    // A lane keeps its value moving between arrivals.
    rig.log->params.clear();
    davud_model::automation::AutomationLane lane;
    lane.param = davud_model::automation::AutoParam::plugin(0, "gain");
    lane.points = {{0, 0.0F, 0.0F}, {1000, 1.0F, 0.0F}};
    rig.at(t).automation.push_back(lane);
    rig.at(t).mixer.automation_mode = davud_model::automation::AutomationMode::Read;
    if (owner) engine.ensure_synced(rig.session);
    rig.render(engine, 250, 64);
    rig.render(engine, 500, 64);
    EXPECT_EQ(rig.log->params, (Sent{{"gain", 0.25F}, {"gain", 0.5F}})) << owner;
  }
}

// A send turned to before the fader (not a change of structure) feeds its
// bus from the next block after the session arrives, with or without an
// owner; the fader being shut leaves only the pre-fader signal to hear.
TEST(MixEngineSync, APreFaderSendTakesEffectOnArrival) {
  for (const bool owner : {true, false}) {
    SCOPED_TRACE(owner ? "owner" : "no owner");
    EngineRig rig;
    const std::size_t t = rig.add(TrackKind::Audio);
    rig.constant(t, 0.5F, 4096, 2);
    const auto bus = rig.session.add_bus("B", ChannelFormat::stereo());
    const std::size_t aux = rig.add(TrackKind::Aux);
    rig.at(aux).mixer.input = Route{Route::Bus{bus}};
    rig.at(t).mixer.volume_db = -144.0F;
    rig.at(t).mixer.sends[0] = davud_model::mixer::SendSlot{};
    rig.at(t).mixer.sends[0]->target = Route{Route::Bus{bus}};
    MixEngine engine = playing_engine(48000.0F, 64);
    engine.synced_by_owner = owner;
    const auto heard = [&](std::int64_t at) { return rig.render(engine, at, 64)[0][32]; };
    EXPECT_EQ(heard(0), 0.0F);
    EXPECT_EQ(heard(64), 0.0F);
    rig.at(t).mixer.sends[0]->pre_fader = true;
    if (owner) engine.ensure_synced(rig.session);
    EXPECT_GT(heard(128), 0.1F);
    EXPECT_GT(heard(192), 0.1F);
    rig.at(t).mixer.sends[0]->pre_fader = false;
    if (owner) engine.ensure_synced(rig.session);
    EXPECT_EQ(heard(256), 0.0F);
  }
}

// An engine played 64 frames a block from position 0, and handed the rig's
// session as an owner hands it (when it has one) before the next block.
struct ArrivalRun {
  ArrivalRun(EngineRig& rig_in, bool owner_in) : rig(rig_in), owner(owner_in) { engine.synced_by_owner = owner; }
  Buffers block() {
    Buffers out = rig.render(engine, at, 64);
    at += 64;
    return out;
  }
  // Both sides' sample in the middle of the next block.
  std::pair<float, float> heard() {
    const Buffers out = block();
    return {out[0][32], out[1][32]};
  }
  void arrive() {
    if (owner) engine.ensure_synced(rig.session);
  }

  EngineRig& rig;
  bool owner;
  MixEngine engine = playing_engine(48000.0F, 64);
  std::int64_t at = 0;
};

// The strips a block runs first (tracks that no bus feeds) are the arrived
// session's: a track turned inactive, brought back, or made to read a bus
// leaves or joins them from the first block after its session arrives; and
// a strip's meter follows the metering switch from the next block, whatever
// arrived.
TEST(MixEngineSync, FirstStageFollowsEachArrival) {
  for (const bool owner : {true, false}) {
    SCOPED_TRACE(owner ? "owner" : "no owner");
    EngineRig rig;
    const std::size_t t = rig.add(TrackKind::Audio);
    rig.constant(t, 0.5F, 8192, 2);
    const std::size_t other = rig.add(TrackKind::Audio);
    rig.constant(other, 0.25F, 8192, 2);
    ArrivalRun run(rig, owner);
    const auto both = run.heard();
    ASSERT_GT(both.first, 0.5F);
    EXPECT_EQ(run.heard(), both) << "the same strips every block";

    rig.at(t).inactive = true;
    run.arrive();
    const auto alone = run.heard();
    EXPECT_GT(alone.first, 0.1F);
    EXPECT_LT(alone.first, both.first - 0.3F) << "an inactive track leaves the first stage";
    EXPECT_EQ(run.heard(), alone);
    rig.at(t).inactive = false;
    run.arrive();
    EXPECT_EQ(run.heard(), both) << "and joins it again";

    const auto bus = rig.session.add_bus("b", ChannelFormat::stereo());
    const auto input = rig.session.tracks[t].mixer.input;
    rig.at(t).mixer.input = Route{Route::Bus{bus}};
    rig.at(t).mixer.input_monitor = true;
    run.arrive();
    EXPECT_EQ(run.heard(), alone) << "a track that listens to a silent bus plays nothing of its clip";

    rig.at(t).mixer.input = input;
    rig.at(t).mixer.input_monitor = false;
    run.arrive();
    EXPECT_EQ(run.heard(), both);
    const auto peak = [&] { return run.engine.meters().at(rig.id(other)).peaks.at(0); };
    ASSERT_GT(peak(), 0.2F);
    run.engine.metering = false;
    run.engine.reset();
    run.block();
    EXPECT_EQ(peak(), 0.0F) << "metering turned off";
    run.engine.metering = true;
    run.block();
    EXPECT_GT(peak(), 0.2F) << "and on again, with no arrival";
  }
}

// A strip's lanes (volume, mute, pan) added, emptied or turned off in a
// session take effect from the first block after it arrives, with or
// without an owner.
TEST(MixEngineSync, LanesTakeEffectOnArrival) {
  using davud_model::automation::AutomationLane;
  using davud_model::automation::AutomationMode;
  using davud_model::automation::AutoParam;
  for (const bool owner : {true, false}) {
    SCOPED_TRACE(owner ? "owner" : "no owner");
    EngineRig rig;
    const std::size_t t = rig.add(TrackKind::Audio);
    rig.constant(t, 0.5F, 8192, 2);
    rig.at(t).mixer.automation_mode = AutomationMode::Read;
    ArrivalRun run(rig, owner);
    const auto [left, right] = run.heard();
    ASSERT_GT(left, 0.1F);
    ASSERT_GT(right, 0.1F);
    EXPECT_EQ(run.heard(), std::pair(left, right)) << "a steady strip plays the same";

    auto& lanes = rig.at(t).automation;
    lanes.push_back(AutomationLane{AutoParam::volume(), {{0, -144.0F, 0.0F}}, true});
    run.arrive();
    EXPECT_EQ(run.heard(), std::pair(0.0F, 0.0F)) << "a volume lane";
    rig.at(t).automation.mut_back().points.clear();
    run.arrive();
    EXPECT_EQ(run.heard(), std::pair(left, right)) << "an emptied volume lane";
    // Its points moved while the blocks stay inside the stretch between them.
    rig.at(t).automation.mut_back().points = {{0, 0.0F, 0.0F}, {1'000'000, 0.0F, 0.0F}};
    run.arrive();
    EXPECT_EQ(run.heard(), std::pair(left, right)) << "a level volume lane at 0 dB";
    rig.at(t).automation.mut_back().points = {{0, -144.0F, 0.0F}, {1'000'000, -144.0F, 0.0F}};
    run.arrive();
    EXPECT_EQ(run.heard(), std::pair(0.0F, 0.0F)) << "the lane's points moved";
    rig.at(t).automation.mut_back().points.clear();
    run.arrive();

    rig.at(t).automation.push_back(AutomationLane{AutoParam::mute(), {{0, 1.0F, 0.0F}}, true});
    run.arrive();
    EXPECT_EQ(run.heard(), std::pair(0.0F, 0.0F)) << "a mute lane";
    rig.at(t).mixer.automation_mode = AutomationMode::Off;
    run.arrive();
    EXPECT_EQ(run.heard(), std::pair(left, right)) << "automation turned off";

    rig.at(t).automation.clear();
    rig.at(t).automation.push_back(AutomationLane{AutoParam::pan(0), {{0, -1.0F, 0.0F}}, true});
    rig.at(t).automation.push_back(AutomationLane{AutoParam::pan(1), {{0, -1.0F, 0.0F}}, true});
    rig.at(t).mixer.automation_mode = AutomationMode::Read;
    run.arrive();
    const auto [panned_left, panned_right] = run.heard();
    EXPECT_GT(panned_left, left) << "both sides panned to the left";
    EXPECT_EQ(panned_right, 0.0F);
  }
}

// A solo switched on or off in a session takes effect from the first block
// after it arrives, with or without an owner: the other track falls silent
// and plays again.
TEST(MixEngineSync, SoloTakesEffectOnArrival) {
  for (const bool owner : {true, false}) {
    SCOPED_TRACE(owner ? "owner" : "no owner");
    EngineRig rig;
    const std::size_t soloed = rig.add(TrackKind::Audio, ChannelFormat::mono());
    const std::size_t other = rig.add(TrackKind::Audio, ChannelFormat::mono());
    rig.constant(soloed, 0.25F, 8192);
    rig.constant(other, 0.5F, 8192);
    rig.at(soloed).mixer.pan = {-1.0F};  // the soloed track on the left only
    rig.at(other).mixer.pan = {1.0F};    // the other on the right only
    ArrivalRun run(rig, owner);
    const auto [left, right] = run.heard();
    ASSERT_GT(left, 0.1F);
    ASSERT_GT(right, 0.1F);
    rig.at(soloed).mixer.solo = true;
    run.arrive();
    EXPECT_EQ(run.heard(), std::pair(left, 0.0F)) << "the other track is silenced";
    EXPECT_EQ(run.heard(), std::pair(left, 0.0F)) << "and stays silent";
    rig.at(soloed).mixer.solo = false;
    run.arrive();
    EXPECT_EQ(run.heard(), std::pair(left, right)) << "the solo released";
  }
}

// What a playing clip reads (its source's samples, its gain, its stretch, the
// clip itself) follows the session from the first block after it arrives,
// with or without an owner.
TEST(MixEngineSync, AClipsReadFollowsTheSessionOnArrival) {
  for (const bool owner : {true, false}) {
    SCOPED_TRACE(owner ? "owner" : "no owner");
    EngineRig rig;
    const std::size_t t = rig.add(TrackKind::Audio, ChannelFormat::mono());
    const std::uint64_t clip_id = rig.constant(t, 0.5F, 8192);
    const davud_model::SourceId source{clip_id - 10'000};
    ArrivalRun run(rig, owner);
    const auto heard = [&] { return run.block()[0][32]; };
    const auto clip = [&]() -> davud_model::clip::Clip& {
      auto& track = rig.at(t);
      return track.clipsets[track.active_clipset].clips.mut(0);
    };
    const float half = heard();
    ASSERT_GT(half, 0.1F);
    EXPECT_EQ(heard(), half);

    davud_mix_test::add_source(rig.session, source.value, {std::vector<float>(8192, 0.25F)});
    run.arrive();
    EXPECT_EQ(heard(), half / 2.0F) << "a source replaced under its id";

    clip().gain_db = -144.0F;
    run.arrive();
    EXPECT_EQ(heard(), 0.0F) << "the clip's gain";
    clip().gain_db = 0.0F;
    run.arrive();
    EXPECT_EQ(heard(), half / 2.0F);

    // A source that ramps up: a clip read at half speed climbs half as fast.
    std::vector<float> ramp(8192);
    for (std::size_t k = 0; k < ramp.size(); ++k) ramp[k] = static_cast<float>(k) / 8192.0F;
    davud_mix_test::add_source(rig.session, source.value, {ramp});
    clip().stretch = 2.0;
    run.arrive();
    const float stretched = heard();
    EXPECT_NEAR(stretched, ramp[static_cast<std::size_t>((run.at - 64 + 32) / 2)] * half / 0.5F, 1e-6F) << "the clip's stretch";

    auto& track = rig.at(t);
    track.clipsets[track.active_clipset].clips.clear();
    run.arrive();
    EXPECT_EQ(heard(), 0.0F) << "the clip removed";
    rig.constant(t, 0.125F, 8192);
    run.arrive();
    EXPECT_EQ(heard(), 0.125F * half / 0.5F) << "another clip in its place";
  }
}

// An insert switched off, bypassed or switched on again is run (or not) as
// the session says from the first block after it arrives, with or without
// an owner.
TEST(MixEngineSync, AnInsertsSwitchesTakeEffectOnArrival) {
  for (const bool owner : {true, false}) {
    SCOPED_TRACE(owner ? "owner" : "no owner");
    EngineRig rig;
    const std::size_t t = rig.add(TrackKind::Audio);
    rig.constant(t, 0.5F, 8192, 2);
    ArrivalRun run(rig, owner);
    rig.probe(run.engine, t, 0);
    // How many of the next two blocks the probe processed.
    const auto processed = [&] {
      const std::size_t before = rig.log->processed;
      run.block();
      run.block();
      return rig.log->processed - before;
    };
    auto& insert = *rig.at(t).mixer.inserts[0];
    EXPECT_EQ(processed(), 2U);
    insert.bypass = true;
    run.arrive();
    EXPECT_EQ(processed(), 0U) << "bypassed";
    insert.bypass = false;
    run.arrive();
    EXPECT_EQ(processed(), 2U);
    insert.active = false;
    run.arrive();
    EXPECT_EQ(processed(), 0U) << "switched off";
    insert.active = true;
    run.arrive();
    EXPECT_EQ(processed(), 2U);
  }
}

// A strip's stored pans reach its output from the first block after the
// session arrives, with or without an owner, and so does a pan lane that
// comes or goes.
TEST(MixEngineSync, PansFollowTheSessionOnArrival) {
  using davud_model::automation::AutomationLane;
  using davud_model::automation::AutoParam;
  for (const bool owner : {true, false}) {
    SCOPED_TRACE(owner ? "owner" : "no owner");
    EngineRig rig;
    const std::size_t t = rig.add(TrackKind::Audio);
    rig.constant(t, 0.5F, 8192, 2);
    ArrivalRun run(rig, owner);
    const auto centred = run.heard();
    ASSERT_GT(centred.first, 0.1F);
    EXPECT_EQ(run.heard(), centred);

    rig.at(t).mixer.pan = {-1.0F, -1.0F};
    run.arrive();
    const auto left = run.heard();
    EXPECT_GT(left.first, centred.first) << "both sides to the left";
    EXPECT_EQ(left.second, 0.0F);
    EXPECT_EQ(run.heard(), left);

    rig.at(t).automation.push_back(AutomationLane{AutoParam::pan(0), {{0, 1.0F, 0.0F}}, true});
    rig.at(t).automation.push_back(AutomationLane{AutoParam::pan(1), {{0, 1.0F, 0.0F}}, true});
    run.arrive();
    const auto right = run.heard();
    EXPECT_EQ(right.first, 0.0F) << "lanes that pan to the right";
    EXPECT_EQ(right.second, left.first);

    rig.at(t).automation.clear();
    run.arrive();
    EXPECT_EQ(run.heard(), left) << "the lanes gone, the stored pans again";
    rig.at(t).mixer.pan = {-1.0F, 1.0F};
    run.arrive();
    EXPECT_EQ(run.heard(), centred);
  }
}

// An owner that hands a changed session without synchronising first (against
// its contract) must not have a track played through another track's strip,
// nor through a strip the engine no longer holds: each block finds the
// strip of the track that is there now.
TEST(MixEngineSync, TracksMovedWithoutASynchronisationPlayThroughTheirOwnStrips) {
  EngineRig rig;
  const std::size_t mono = rig.add(TrackKind::Audio, ChannelFormat::mono());
  rig.constant(mono, 0.5F, 4096);
  const std::size_t stereo = rig.add(TrackKind::Audio);
  rig.constant(stereo, 0.25F, 4096, 2);
  MixEngine engine = playing_engine(48000.0F, 64);
  engine.synced_by_owner = true;
  rig.render(engine, 0, 64);
  ASSERT_EQ(engine.syncs(), 1U);

  // The stereo track moves to the mono track's place; a new mono track,
  // without a strip yet, takes the second.
  rig.session.tracks.erase(mono);
  const std::size_t added = rig.add(TrackKind::Audio, ChannelFormat::mono());
  rig.constant(added, 1.0F, 4096);
  const Buffers stale = rig.render(engine, 64, 64);
  EXPECT_EQ(engine.syncs(), 1U) << "the block did not synchronise";

  // The stereo track's own strip plays it; the new one has none yet.
  EngineRig alone;
  const std::size_t only = alone.add(TrackKind::Audio);
  alone.constant(only, 0.25F, 4096, 2);
  MixEngine fresh = playing_engine(48000.0F, 64);
  alone.render(fresh, 0, 64);
  const Buffers want = alone.render(fresh, 64, 64);
  ASSERT_EQ(stale.size(), want.size());
  for (std::size_t c = 0; c < want.size(); ++c) {
    for (std::size_t k = 0; k < want[c].size(); ++k) ASSERT_EQ(stale[c][k], want[c][k]) << c << " " << k;
  }
}

// The first clip of track `t`, for editing in place.
davud_model::clip::Clip& clip_of(EngineRig& rig, std::size_t t) {
  auto& track = rig.at(t);
  return track.clipsets[track.active_clipset].clips.mut(0);
}

// A strip keeps what it found of its track's one clip from block to block;
// an edit of the clip, or of the track's clips, made in place and handed
// over with a synchronisation, is heard in the very next block.
TEST(MixEngineSync, EditsOfALoneClipArriveWithTheSession) {
  using Edit = void (*)(EngineRig&, std::size_t);
  struct Case {
    const char* name;
    Edit edit;
  };
  const Case cases[] = {
      {"its gain", [](EngineRig& rig, std::size_t t) { clip_of(rig, t).gain_db = -6.0F; }},
      {"muted", [](EngineRig& rig, std::size_t t) { clip_of(rig, t).muted = true; }},
      {"moved later", [](EngineRig& rig, std::size_t t) { clip_of(rig, t).start = 100; }},
      {"its source offset",
       [](EngineRig& rig, std::size_t t) {
         std::get<davud_model::clip::AudioContent>(clip_of(rig, t).content).offset = 7;
       }},
      {"a fade in over the block", [](EngineRig& rig, std::size_t t) { clip_of(rig, t).fade_in.len = 256; }},
      {"a fade out longer than the clip", [](EngineRig& rig, std::size_t t) { clip_of(rig, t).fade_out.len = 5000; }},
      {"a second clip", [](EngineRig& rig, std::size_t t) { rig.constant(t, 0.125F, 4096, 2); }},
  };
  // A stereo clip whose every frame differs, so that any other read shows.
  const auto build = [](EngineRig& rig) {
    const std::size_t t = rig.add(TrackKind::Audio);
    Buffers ramp(2, std::vector<float>(4096));
    for (std::size_t k = 0; k < 4096; ++k) {
      ramp[0][k] = 0.25F + 1e-4F * static_cast<float>(k);
      ramp[1][k] = -0.25F + 1e-4F * static_cast<float>(k);
    }
    rig.clip(t, ramp);
    return t;
  };
  for (const Case& c : cases) {
    EngineRig rig;
    const std::size_t t = build(rig);
    MixEngine engine = playing_engine(48000.0F, 64);
    engine.synced_by_owner = true;
    rig.render(engine, 0, 64);
    rig.render(engine, 64, 64);
    c.edit(rig, t);
    engine.ensure_synced(rig.session);
    const Buffers heard = rig.render(engine, 128, 64);

    MixEngine fresh = playing_engine(48000.0F, 64);
    rig.render(fresh, 0, 64);
    rig.render(fresh, 64, 64);
    const Buffers want = rig.render(fresh, 128, 64);
    EngineRig plain;
    build(plain);
    MixEngine unedited = playing_engine(48000.0F, 64);
    plain.render(unedited, 0, 64);
    plain.render(unedited, 64, 64);
    ASSERT_NE(plain.render(unedited, 128, 64), want) << c.name << ": the edit changes nothing";
    ASSERT_EQ(heard.size(), want.size());
    for (std::size_t ch = 0; ch < want.size(); ++ch) {
      for (std::size_t k = 0; k < want[ch].size(); ++k) {
        ASSERT_EQ(std::bit_cast<std::uint32_t>(heard[ch][k]), std::bit_cast<std::uint32_t>(want[ch][k]))
            << c.name << " channel " << ch << " frame " << k;
      }
    }
  }
}

TEST(MixEngineSync, ChangingTheProcessorRetiresTheOldInstance) {
  EngineRig rig;
  const std::size_t t = rig.add(TrackKind::Audio);
  rig.at(t).mixer.inserts[0] = Insert::create("eq_7band");
  MixEngine engine(48000.0F, 64);
  engine.awaits_prepared = true;
  engine.ensure_synced(rig.session);
  const davud_dsp::Plugin* eq = engine.strips().at(rig.id(t)).slots[0]->instance.get();
  rig.at(t).mixer.inserts[0] = Insert::create("compressor");
  engine.ensure_synced(rig.session);
  ASSERT_EQ(engine.retired().size(), 1U);
  EXPECT_EQ(engine.retired()[0].get(), eq);
  EXPECT_EQ(engine.strips().at(rig.id(t)).slots[0]->id, "compressor");
}

TEST(MixEngineAdopt, PreparedInstancesArePlacedOrRetired) {
  EngineRig rig;
  const std::size_t t = rig.add(TrackKind::Audio);
  MixEngine engine(48000.0F, 64);
  engine.awaits_prepared = true;
  Probe& first = rig.probe(engine, t, 0);
  Probe& second = rig.probe(engine, t, 0);  // the same slot again: the first is retired
  ASSERT_EQ(engine.retired().size(), 1U);
  EXPECT_EQ(engine.retired()[0].get(), &first);
  engine.ensure_synced(rig.session);
  EXPECT_EQ(engine.strips().at(rig.id(t)).slots[0]->instance.get(), &second);
  EXPECT_TRUE(engine.prepared().empty());

  // A prepared instance for a slot the session does not have is retired by the next synchronisation.
  std::vector<instances::PreparedInstance> stray;
  stray.push_back({"vst3:x", std::make_unique<Probe>(rig.log), rig.id(t), 7, 2});
  engine.adopt(std::move(stray));
  engine.ensure_synced(rig.session);
  EXPECT_TRUE(engine.prepared().empty());
  EXPECT_EQ(engine.retired().size(), 2U);

  // Made for two channels, asked for six: retired, slot stays empty.
  rig.at(t).format = ChannelFormat{ChannelFormat::Kind::Surround51, 0};
  std::vector<instances::PreparedInstance> narrow;
  narrow.push_back({"vst3:probe", std::make_unique<Probe>(rig.log), rig.id(t), 0, 2});
  engine.adopt(std::move(narrow));
  engine.ensure_synced(rig.session);
  EXPECT_FALSE(holds(engine.strips().at(rig.id(t)), 0));
  EXPECT_EQ(engine.retired().size(), 4U);  // the old slot's probe and the narrow one
}

// A strip's slots end at its last filled insert, so a block walks no empty
// positions past it; they grow back when a later insert is filled.
TEST(MixEngineSync, SlotsEndAtTheLastFilledInsert) {
  struct Case {
    const char* name;
    std::vector<std::size_t> filled;
    std::size_t slots;
  };
  const Case cases[] = {
      {"none", {}, 0},
      {"first", {0}, 1},
      {"first two", {0, 1}, 2},
      {"a gap", {1, 4}, 5},
      {"the last", {9}, 10},
  };
  for (const Case& c : cases) {
    EngineRig rig;
    const std::size_t t = rig.add(TrackKind::Audio);
    MixEngine engine(48000.0F, 64);
    engine.awaits_prepared = true;  // keeps what it retires for the owner to free
    engine.ensure_synced(rig.session);
    for (const std::size_t i : c.filled) rig.at(t).mixer.inserts[i] = Insert::create("eq_7band");
    engine.ensure_synced(rig.session);
    const auto& s = engine.strips().at(rig.id(t));
    EXPECT_EQ(s.slots.size(), c.slots) << c.name;
    for (std::size_t i = 0; i < davud_model::mixer::kInsertSlots; ++i) {
      const bool want = std::find(c.filled.begin(), c.filled.end(), i) != c.filled.end();
      EXPECT_EQ(holds(s, i), want) << c.name << " " << i;
    }
    // Emptied again, the strip lets its processors go.
    for (const std::size_t i : c.filled) rig.at(t).mixer.inserts[i].reset();
    engine.ensure_synced(rig.session);
    EXPECT_TRUE(engine.strips().at(rig.id(t)).slots.empty()) << c.name;
    EXPECT_EQ(engine.retired().size(), c.filled.size()) << c.name;
  }
}

TEST(MixEngineAdopt, OfflineEngineDropsRetiredInstances) {
  EngineRig rig;
  const std::size_t t = rig.add(TrackKind::Audio);
  rig.at(t).mixer.inserts[0] = Insert::create("eq_7band");
  MixEngine engine(48000.0F, 64);
  engine.offline = true;
  engine.ensure_synced(rig.session);
  rig.at(t).mixer.inserts[0] = Insert::create("compressor");
  engine.ensure_synced(rig.session);
  EXPECT_TRUE(engine.retired().empty());
}

TEST(MixEngineAdopt, HostedCurveLeavesTheSlotEmpty) {
  EngineRig rig;
  const std::size_t t = rig.add(TrackKind::Audio);
  rig.at(t).mixer.curve_eq = Insert::create("vst3:0123");
  MixEngine engine(48000.0F, 64);
  engine.ensure_synced(rig.session);
  EXPECT_FALSE(engine.strips().at(rig.id(t)).curve.has_value());
  // The curve processor is not part of the routing structure: it changes
  // with the next publication, which always synchronises.
  rig.at(t).mixer.curve_eq = Insert::create("eq_7band");
  engine.adopt(std::vector<instances::PreparedInstance>{});
  engine.ensure_synced(rig.session);
  EXPECT_TRUE(engine.strips().at(rig.id(t)).curve.has_value());
}

TEST(MixEngineAdopt, DrainEmptiesEverySlotAndTheNextSyncRebuilds) {
  EngineRig rig;
  const std::size_t t = rig.add(TrackKind::Audio);
  rig.at(t).mixer.inserts[0] = Insert::create("eq_7band");
  rig.at(t).mixer.curve_eq = Insert::create("eq_7band");
  MixEngine engine(48000.0F, 64);
  engine.awaits_prepared = true;
  rig.probe(engine, t, 1);
  engine.ensure_synced(rig.session);
  auto drained = engine.drain_plugins();
  EXPECT_EQ(drained.size(), 3U);
  const auto& s = engine.strips().at(rig.id(t));
  EXPECT_FALSE(holds(s, 0) || holds(s, 1) || s.curve);
  engine.ensure_synced(rig.session);
  EXPECT_TRUE(engine.strips().at(rig.id(t)).slots[0].has_value());
  EXPECT_TRUE(engine.strips().at(rig.id(t)).curve.has_value());
  EXPECT_FALSE(holds(engine.strips().at(rig.id(t)), 1));  // hosted: only through adopt
}

// ---- block render ----

// Each metered strip's levels are those of the block that leaves it, to the
// bit, for more strips than fit in the cache side by side, mono and stereo,
// with and without a processor, in every block.
TEST(MixEngineRender, StripMetersHoldTheLevelsOfTheirBlocks) {
  EngineRig rig;
  std::vector<std::size_t> tracks;
  for (std::size_t i = 0; i < 21; ++i) {
    const bool mono = i % 3 == 0;
    const std::size_t t = rig.add(TrackKind::Audio, mono ? ChannelFormat::mono() : ChannelFormat::stereo());
    Buffers clip;
    for (std::size_t c = 0; c < (mono ? 1U : 2U); ++c) {
      clip.push_back(davud_mix_test::sine(1024, 100.0 + 37.0 * static_cast<double>(i + c), 0.05F * (i + 1)));
    }
    rig.clip(t, clip);
    if (i % 2 == 1) rig.at(t).mixer.inserts[0] = Insert::create("eq_7band");
    tracks.push_back(t);
  }
  MixEngine engine = playing_engine(48000.0F, 64);
  for (std::int64_t at = 0; at < 256; at += 64) {
    rig.render(engine, at, 64);
    for (const std::size_t t : tracks) {
      SCOPED_TRACE(t);
      const strip::Strip& s = engine.strips().at(rig.id(t));
      Buffers block = s.buffers;
      strip::ChannelViews views(block);
      davud_mix::meter::StripMeter measured;
      measured.measure(views.spans(), views.count, 64, 0.0F);
      const auto& taken = engine.meters().at(rig.id(t));
      EXPECT_EQ(std::bit_cast<std::uint64_t>(taken.sum_sq_left), std::bit_cast<std::uint64_t>(measured.sum_sq_left));
      EXPECT_EQ(std::bit_cast<std::uint64_t>(taken.sum_sq_right), std::bit_cast<std::uint64_t>(measured.sum_sq_right));
      EXPECT_EQ(taken.peaks, measured.peaks);
      EXPECT_GT(taken.sum_sq_left, 0.0);
    }
  }
}

// A track's only clip plays the same bits, in the strip and in the output, as
// when another clip (muted, so silent) shares the track: where the lone clip fills a block steadily and
// where it does not (fades, its edges or its source's edge in the block, an
// offset before its source's start), with signed zeros and non-unity gains.
TEST(MixEngineRender, ALoneClipPlaysAsOneAmongOthers) {
  struct Case {
    const char* name;
    std::int64_t start = 0;
    std::int64_t length = 4096;
    std::int64_t offset = 0;
    std::int64_t fade_in = 0;
    std::int64_t fade_out = 0;
    float gain_db = 0.0F;
    std::size_t source_frames = 4096;
  };
  const std::vector<Case> cases = {
      {"steady"},
      {"quieter", 0, 4096, 0, 0, 0, -6.0F},
      {"louder", 0, 4096, 0, 0, 0, 5.5F},
      {"fade in across blocks", 0, 4096, 0, 100},
      {"fade out across blocks", 0, 4096, 0, 0, 3000},
      {"starts inside a block", 40},
      {"ends inside a block", 0, 1000},
      {"source ends inside a block", 0, 4096, 0, 0, 0, 0.0F, 1000},
      {"offset into the source", 0, 2000, 1500},
      {"offset before the source", 0, 4096, -10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Signed zeros, tiny values that flush to zero and ordinary ones.
    Buffers source(2, std::vector<float>(c.source_frames));
    for (std::size_t k = 0; k < c.source_frames; ++k) {
      const float v = static_cast<float>(k % 7) * 0.05F - 0.15F;
      source[0][k] = k % 3 == 0 ? -0.0F : v;
      source[1][k] = k % 5 == 0 ? -1e-39F : -v;
    }
    const auto play = [&](bool companion) {
      EngineRig rig;
      const std::size_t t = rig.add(TrackKind::Audio);
      rig.clip(t, source, c.start);
      auto& track = rig.at(t);
      auto& clip = track.clipsets[track.active_clipset].clips.mut(0);
      clip.length = c.length;
      std::get<davud_model::clip::AudioContent>(clip.content).offset = c.offset;
      clip.fade_in.len = c.fade_in;
      clip.fade_out.len = c.fade_out;
      clip.gain_db = c.gain_db;
      if (companion) {
        rig.constant(t, 0.75F, 4096, 2);
        track.clipsets[track.active_clipset].clips.mut(1).muted = true;
      }
      MixEngine engine = playing_engine(48000.0F, 64);
      engine.synced_by_owner = true;
      // Each block's output, then the strip's own block after it.
      Buffers heard;
      for (std::int64_t at = 0; at < 4608; at += 64) {
        for (auto& channel : rig.render(engine, at, 64)) heard.push_back(channel);
        for (const auto& channel : engine.strips().at(rig.id(t)).buffers) heard.emplace_back(channel.begin(), channel.begin() + 64);
      }
      return heard;
    };
    const Buffers alone = play(false);
    const Buffers among = play(true);
    ASSERT_EQ(alone.size(), among.size());
    for (std::size_t ch = 0; ch < alone.size(); ++ch) {
      for (std::size_t k = 0; k < alone[ch].size(); ++k) {
        ASSERT_EQ(std::bit_cast<std::uint32_t>(alone[ch][k]), std::bit_cast<std::uint32_t>(among[ch][k]))
            << ch << " " << k << ": " << alone[ch][k] << " " << among[ch][k];
      }
    }
  }
}

TEST(MixEngineRender, LongCallsRenderOneMaximumBlock) {
  EngineRig rig;
  const std::size_t t = rig.add(TrackKind::Audio, ChannelFormat::mono());
  rig.constant(t, 0.5F);
  rig.at(t).mixer.pan = {-1.0F};
  MixEngine engine = playing_engine(48000.0F, 64);
  const Buffers out = rig.render(engine, 1000, 100, 3);
  EXPECT_EQ(engine.next_position(), 1064);
  EXPECT_FLOAT_EQ(out[0][63], 0.5F);
  EXPECT_EQ(out[0][64], 0.0F);  // beyond the maximum block nothing is written
  EXPECT_EQ(out[1][10], 0.0F);  // hard left
  EXPECT_EQ(out[2][10], 0.0F);  // no third mix channel
}

TEST(MixEngineRender, QueriesOfUnknownTracks) {
  const MixEngine engine(48000.0F, 64);
  EXPECT_TRUE(engine.strip_muted(davud_model::TrackId{99}));
  EXPECT_EQ(engine.strip_energy(davud_model::TrackId{99}, 64), 0.0);
  EXPECT_FALSE(engine.bus_block(davud_model::BusId{5}).has_value());
  Buffers out(2, std::vector<float>(8, 1.0F));
  std::vector<std::span<float>> views(out.begin(), out.end());
  engine.copy_bus(davud_model::BusId{5}, 8, views);
  for (const auto& c : out) {
    for (float x : c) EXPECT_EQ(x, 0.0F);
  }
}

// The fader (volume automation) ramps across each block and the master fader
// does the same on the whole mix; mute automation cuts at its sample.
TEST(MixEngineRender, FaderAndMuteRampsThroughRender) {
  using davud_model::automation::AutoParam;
  struct Case {
    const char* name;
    std::vector<davud_model::automation::AutomationPoint> volume;  // on the track
    std::vector<davud_model::automation::AutomationPoint> master;  // on the master track
    std::vector<davud_model::automation::AutomationPoint> mute;
  };
  const Case cases[] = {
      {"track fade", {{0, 0.0F, 0.0F}, {256, -20.0F, 0.0F}}, {}, {}},
      {"master fade", {}, {{0, -6.0F, 0.0F}, {256, 0.0F, 0.0F}}, {}},
      {"both", {{0, -10.0F, 0.0F}, {256, 0.0F, 0.0F}}, {{0, 0.0F, 0.0F}, {256, -10.0F, 0.0F}}, {}},
      // Blocks that begin before a point and end after it, a block wholly
      // between two, and the stretch past the last point.
      {"track fade over points",
       {{10, -3.0F, 0.0F}, {100, -20.0F, 0.5F}, {120, -6.0F, 0.0F}, {200, -1.0F, 0.0F}},
       {},
       {}},
      {"mute at 100", {}, {}, {{0, 0.0F, 0.0F}, {100, 1.0F, 0.0F}, {200, 0.0F, 0.0F}}},
  };
  const auto gain_at = [](const std::vector<davud_model::automation::AutomationPoint>& points, std::int64_t p) {
    if (points.empty()) return 1.0;
    davud_model::automation::AutomationLane lane{AutoParam::volume(), points, true};
    return std::pow(10.0, lane.value_at(p, 0.0F) / 20.0);
  };
  for (const Case& c : cases) {
    EngineRig rig;
    const std::size_t t = rig.add(TrackKind::Audio, ChannelFormat::mono());
    rig.constant(t, 0.5F);
    rig.at(t).mixer.pan = {-1.0F};  // all on the left at unity
    const std::size_t master = rig.add(TrackKind::Master);
    if (!c.volume.empty()) rig.at(t).automation.push_back({AutoParam::volume(), c.volume, true});
    if (!c.master.empty()) rig.at(master).automation.push_back({AutoParam::volume(), c.master, true});
    if (!c.mute.empty()) rig.at(t).automation.push_back({AutoParam::mute(), c.mute, true});
    MixEngine engine = playing_engine(48000.0F, 64);
    const Buffers out = rig.render_all(engine, 256, 64);
    for (std::int64_t block = 0; block < 256; block += 64) {
      for (std::int64_t k = 0; k < 64; ++k) {
        const double frac = static_cast<double>(k) / 63.0;
        const auto ramp = [&](const auto& points) {
          const double g0 = gain_at(points, block);
          const double g1 = gain_at(points, block + 63);
          return g0 + (g1 - g0) * frac;
        };
        const std::int64_t p = block + k;
        const bool muted = !c.mute.empty() && p >= 100 && p < 200;
        const double want = muted ? 0.0 : 0.5 * ramp(c.volume) * ramp(c.master);
        ASSERT_NEAR(out[0][static_cast<std::size_t>(p)], want, 1e-5) << c.name << " at " << p;
      }
    }
  }
}

// ---- failure containment ----

TEST(MixEngineFailure, ABrokenStripIsSilencedAndTheRestPlays) {
  struct Case {
    const char* name;
    float write;  // written by the probe into sample 0
    bool silenced;
  };
  const Case cases[] = {{"NaN", kNaN, true}, {"infinity", -kInf, true}, {"10000", 10'000.0F, true},
                        {"just below", 9'999.0F, false}};
  for (const Case& c : cases) {
    EngineRig rig;
    const std::size_t bad = rig.add(TrackKind::Audio, ChannelFormat::mono());
    const std::size_t good = rig.add(TrackKind::Audio, ChannelFormat::mono());
    rig.constant(bad, 0.25F);
    rig.constant(good, 0.5F);
    rig.at(bad).mixer.pan = {-1.0F};
    rig.at(good).mixer.pan = {1.0F};
    MixEngine engine = playing_engine(48000.0F, 64);
    Probe& probe = rig.probe(engine, bad, 0, 1);
    probe.write = c.write;
    Buffers out = rig.render(engine, 0, 64);
    EXPECT_NEAR(out[0][5], c.silenced ? 0.0F : 0.25F, 1e-12F) << c.name;
    EXPECT_FLOAT_EQ(out[1][5], 0.5F) << c.name;
    for (const auto& channel : out) {
      for (float x : channel) ASSERT_TRUE(std::isfinite(x)) << c.name;
    }
    const auto& meter = engine.meters().at(rig.id(bad));
    EXPECT_EQ(meter.failures, c.silenced ? 1U : 0U) << c.name;
    // The failed slot is skipped from now on and the strip sounds again.
    out = rig.render(engine, 64, 64);
    EXPECT_FLOAT_EQ(out[0][5], 0.25F) << c.name;
    EXPECT_FLOAT_EQ(out[1][5], 0.5F) << c.name;
  }
}

// A stereo strip's last processor is blamed for its own output whatever the
// fader then does with it (far down it would bring the sample under the
// failure magnitude, shut it would make it 0): the block is silenced before
// anything hears it (the mix, a pre-fader send's bus, the meter), the slot
// fails, and its latency and reduction count for nothing.
TEST(MixEngineFailure, AFailingLastInsertIsBlamedWhateverTheFaderDoes) {
  struct Case {
    const char* name;
    float write;
    float volume_db;
    bool mute;
    bool pre_fader_send;
  };
  const Case cases[] = {{"infinity", kInf, 0.0F, false, false},
                        {"NaN", kNaN, 0.0F, false, false},
                        {"10000 under a fader at -60 dB", 10'000.0F, -60.0F, false, false},
                        {"10000 on a muted strip", 10'000.0F, 0.0F, true, false},
                        {"NaN before a pre-fader send", kNaN, 0.0F, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineRig rig;
    const std::size_t bad = rig.add(TrackKind::Audio);
    const std::size_t good = rig.add(TrackKind::Audio);
    rig.constant(bad, 0.25F, 4096, 2);
    rig.constant(good, 0.5F, 4096, 2);
    rig.at(bad).mixer.volume_db = c.volume_db;
    rig.at(bad).mixer.mute = c.mute;
    if (c.pre_fader_send) {
      const auto bus = rig.session.add_bus("B", ChannelFormat::stereo());
      const std::size_t aux = rig.add(TrackKind::Aux);
      rig.at(aux).mixer.input = Route{Route::Bus{bus}};
      rig.at(bad).mixer.sends[0] = davud_model::mixer::SendSlot{};
      rig.at(bad).mixer.sends[0]->target = Route{Route::Bus{bus}};
      rig.at(bad).mixer.sends[0]->pre_fader = true;
    }
    MixEngine engine = playing_engine(48000.0F, 64);
    rig.probe(engine, bad, 0).gain = 2.0F;
    Probe& failing = rig.probe(engine, bad, 1);
    failing.write = c.write;
    failing.reported_latency = 100;
    failing.reduction = -6.0F;
    Buffers out = rig.render(engine, 0, 64);
    for (const auto& channel : out) {
      for (float x : channel) ASSERT_EQ(x, 0.5F);  // the good track alone
    }
    const auto& s = engine.strips().at(rig.id(bad));
    ASSERT_TRUE(s.slots[1]->failed);
    EXPECT_EQ(s.slots[1]->failure, SlotFailure::InvalidOutput);
    EXPECT_EQ(s.slots[1]->failed_at, 0);
    EXPECT_EQ(engine.track_latency(), 0U);
    const auto& meter = engine.meters().at(rig.id(bad));
    EXPECT_EQ(meter.failures, 1U);
    EXPECT_EQ(meter.last_failed, 1);
    EXPECT_EQ(meter.last_failure, SlotFailure::InvalidOutput);
    EXPECT_EQ(meter.peaks, (std::vector<float>{0.0F, 0.0F}));
    EXPECT_EQ(meter.sum_sq_left, 0.0);
    EXPECT_EQ(meter.sum_sq_right, 0.0);
    EXPECT_EQ(meter.gain_reduction_db, 0.0F);
    // The failed slot is skipped from now on and the strip sounds again.
    out = rig.render(engine, 64, 64);
    const float fader = c.mute ? 0.0F : std::pow(10.0F, c.volume_db / 20.0F);
    const float sent = c.pre_fader_send ? 0.5F : 0.0F;
    EXPECT_NEAR(out[0][5], 0.5F + 0.5F * fader + sent, 1e-6F);
    EXPECT_NEAR(out[1][5], 0.5F + 0.5F * fader + sent, 1e-6F);
    EXPECT_EQ(engine.meters().at(rig.id(bad)).failures, 1U);
  }
}

// A source that is itself broken (no processor to blame) is silenced for the
// blocks it is broken in, so the buses and the master never see it.
TEST(MixEngineFailure, ABrokenSourceIsSilencedForItsBlock) {
  EngineRig rig;
  const std::size_t bad = rig.add(TrackKind::Audio, ChannelFormat::mono());
  const std::size_t good = rig.add(TrackKind::Audio, ChannelFormat::mono());
  std::vector<float> samples(128, 0.25F);
  samples[70] = kNaN;
  rig.clip(bad, {samples});
  rig.constant(good, 0.5F);
  rig.at(bad).mixer.pan = {-1.0F};
  rig.at(good).mixer.pan = {1.0F};
  const std::size_t master = rig.add(TrackKind::Master);
  MixEngine engine = playing_engine(48000.0F, 64);
  rig.probe(engine, master, 0);
  const Buffers out = rig.render_all(engine, 192, 64);
  EXPECT_FLOAT_EQ(out[0][10], 0.25F);
  EXPECT_NEAR(out[0][80], 0.0F, 1e-12F);
  EXPECT_NEAR(out[0][100], 0.0F, 1e-12F);
  EXPECT_NEAR(out[0][130], 0.0F, 1e-12F);  // the clip ended at 128
  for (std::size_t k = 0; k < 192; ++k) ASSERT_FLOAT_EQ(out[1][k], 0.5F) << k;
  EXPECT_EQ(engine.meters().at(rig.id(master)).failures, 0U);
}

// ---- live MIDI and audition ----

class NoteProbe final : public davud_dsp::Plugin {
 public:
  struct Call {
    char kind;  // 'n' on, 'f' off, 'N' on with channel, 'F' off with channel, 'm' midi, 'a' all off
    std::uint8_t channel, a, b;
    friend bool operator==(const Call&, const Call&) = default;
  };
  std::vector<Call>* calls;
  explicit NoteProbe(std::vector<Call>* log) : calls(log) {}
  const davud_dsp::PluginInfo& info() const override { return info_; }
  void prepare(float, std::size_t, std::size_t) override {}
  void reset() override {}
  bool set_param(std::string_view, float) override { return true; }
  std::optional<float> param(std::string_view) const override { return std::nullopt; }
  void process(davud_dsp::Channels, std::size_t) override {}
  void note_on(std::size_t, std::uint8_t n, std::uint8_t v) override { calls->push_back({'n', 0, n, v}); }
  void note_off(std::size_t, std::uint8_t n) override { calls->push_back({'f', 0, n, 0}); }
  void note_on_channel(std::size_t, std::uint8_t c, std::uint8_t n, std::uint8_t v) override {
    calls->push_back({'N', c, n, v});
  }
  void note_off_channel(std::size_t, std::uint8_t c, std::uint8_t n) override { calls->push_back({'F', c, n, 0}); }
  void midi(std::size_t, std::uint8_t s, std::uint8_t a, std::uint8_t b) override { calls->push_back({'m', s, a, b}); }
  void all_notes_off() override { calls->push_back({'a', 0, 0, 0}); }

 private:
  davud_dsp::PluginInfo info_{};
};

class LiveMidi : public ::testing::Test {
 protected:
  EngineRig rig;
  std::vector<NoteProbe::Call> calls;
  MixEngine engine{48000.0F, 512};
  std::size_t synth = 0;

  void SetUp() override {
    synth = rig.add(TrackKind::Instrument);
    rig.at(synth).instrument = Insert::create("vst3:synth");
    std::vector<instances::PreparedInstance> list;
    list.push_back({"vst3:synth", std::make_unique<NoteProbe>(&calls), rig.id(synth), strip::kInstrumentSlotIndex, 2});
    engine.awaits_prepared = true;
    engine.adopt(std::move(list));
    engine.stopped = true;
    rig.render(engine, 0, 512);
    calls.clear();
  }
};

TEST_F(LiveMidi, MessagesReachTheInstrumentAsTheirKind) {
  struct Case {
    bool mpe;
    std::uint8_t status, a, b;
    NoteProbe::Call want;
  };
  const Case cases[] = {
      {false, 0x92, 60, 100, {'n', 0, 60, 100}}, {true, 0x92, 60, 100, {'N', 2, 60, 100}},
      {false, 0x90, 60, 0, {'f', 0, 60, 0}},     {true, 0x83, 61, 5, {'F', 3, 61, 0}},
      {false, 0xB5, 7, 99, {'m', 0xB0, 7, 99}},  {true, 0xB5, 7, 99, {'m', 0xB5, 7, 99}},
      {false, 0xE1, 0xFF, 0x40, {'m', 0xE0, 0x7F, 0x40}},
  };
  for (const Case& c : cases) {
    rig.at(synth).mpe = c.mpe;
    calls.clear();
    engine.live_midi(rig.id(synth), c.status, c.a, c.b);
    rig.render(engine, 0, 64);
    ASSERT_EQ(calls.size(), 1U) << int(c.status);
    EXPECT_EQ(calls[0], c.want) << int(c.status);
  }
  engine.live_midi(rig.id(synth), 0xF8, 0, 0);  // system messages are dropped
  calls.clear();
  rig.render(engine, 0, 64);
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(engine.live_queue().empty());
}

TEST_F(LiveMidi, AuditionClampsAndTheQueueHoldsAtMost256) {
  engine.audition(rig.id(synth), 200, 255);
  engine.audition(rig.id(synth), 60, 0);
  ASSERT_EQ(engine.live_queue().size(), 2U);
  EXPECT_EQ(engine.live_queue()[0], (LiveEvent{rig.id(synth), 0x90, 127, 127}));
  EXPECT_EQ(engine.live_queue()[1], (LiveEvent{rig.id(synth), 0x80, 60, 0}));
  for (int i = 0; i < 300; ++i) engine.audition(rig.id(synth), 64, 1);
  EXPECT_EQ(engine.live_queue().size(), 256U);
  EXPECT_EQ(engine.live_queue().capacity(), 256U);
  rig.render(engine, 0, 64);
  EXPECT_EQ(calls.size(), 256U);
}

TEST_F(LiveMidi, RunOnKeepsAuditioningForFourSeconds) {
  EXPECT_FALSE(engine.auditioning());
  engine.audition(rig.id(synth), 60, 100);
  EXPECT_TRUE(engine.auditioning());
  std::int64_t rendered = 0;
  while (engine.auditioning() && rendered < 10 * 48000) {
    rig.render(engine, 0, 512);
    rendered += 512;
  }
  EXPECT_EQ(rendered, (4 * 48000 + 511) / 512 * 512);
}

TEST_F(LiveMidi, EventsForOtherTracksAndFailedInstrumentsAreDropped) {
  engine.audition(davud_model::TrackId{424242}, 60, 100);
  rig.render(engine, 0, 64);
  EXPECT_TRUE(calls.empty());
  EXPECT_FALSE(engine.auditioning());
}

TEST_F(LiveMidi, JumpsWhileRollingReleaseNotes) {
  const auto all_off = [&] {
    return std::count_if(calls.begin(), calls.end(), [](const auto& c) { return c.kind == 'a'; });
  };
  rig.render(engine, 5000, 64);  // stopped: a jump leaves the instrument alone
  EXPECT_EQ(all_off(), 0);
  engine.stopped = false;
  rig.render(engine, 5064, 64);
  EXPECT_EQ(all_off(), 0);
  calls.clear();
  rig.render(engine, 9000, 64);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].kind, 'a');
  calls.clear();
  engine.release(1000);
  ASSERT_EQ(calls.size(), 1U);
  EXPECT_EQ(calls[0].kind, 'a');
  EXPECT_EQ(engine.strips().at(rig.id(synth)).run_on, 1000U);
}

// ---- click ----

TEST(MixEngineClick, ClickNeedsRollingAllowedAndMaybeRecording) {
  struct Case {
    bool stopped, allowed, only_record, recording, heard;
  };
  const Case cases[] = {{false, true, false, false, true},
                        {true, true, false, false, false},
                        {false, false, false, false, false},
                        {false, true, true, false, false},
                        {false, true, true, true, true}};
  for (const Case& c : cases) {
    EngineRig rig;
    rig.session.edit.click = true;
    rig.session.edit.set_flag("click.only_during_record", c.only_record);
    MixEngine engine(48000.0F, 512);
    engine.stopped = c.stopped;
    engine.click_allowed = c.allowed;
    engine.recording = c.recording;
    const Buffers out = rig.render(engine, 0, 512);
    const bool any = std::any_of(out[0].begin(), out[0].end(), [](float x) { return x != 0.0F; });
    EXPECT_EQ(any, c.heard) << c.stopped << c.allowed << c.only_record << c.recording;
  }
}

// An active Aux track whose comments say "click" takes the click into its own
// strip (here routed to a hardware output, so the main mix stays silent);
// an inactive one leaves it in the main mix.
TEST(MixEngineClick, AnActiveClickTrackTakesTheClick) {
  for (const bool inactive : {false, true}) {
    EngineRig rig;
    rig.session.edit.click = true;
    const std::size_t aux = rig.add(TrackKind::Aux);
    rig.at(aux).comments = "click";
    rig.at(aux).inactive = inactive;
    rig.at(aux).mixer.output = Route{Route::Hardware{"Out 3"}};
    MixEngine engine = playing_engine(48000.0F, 512);
    engine.click_allowed = true;
    const Buffers out = rig.render(engine, 0, 512);
    const bool in_mix = std::any_of(out[0].begin(), out[0].end(), [](float x) { return x != 0.0F; });
    EXPECT_EQ(in_mix, inactive);
    if (!inactive) {
      EXPECT_GT(engine.meters().at(rig.id(aux)).peak_left, 0.0F);
    }
  }
}

// ---- side-chain keys ----

TEST(MixEngineKeys, AListenerHearsItsKeyOfTheSameBlock) {
  EngineRig rig;
  const std::size_t source = rig.add(TrackKind::Audio, ChannelFormat::mono());
  const std::size_t listener = rig.add(TrackKind::Audio, ChannelFormat::mono());
  std::vector<float> key(128, 0.5F);
  key[70] = kNaN;  // a broken second block
  rig.clip(source, {key});
  rig.constant(listener, 0.25F);
  rig.at(source).mixer.volume_db = -20.0F;  // keys are taken before the fader
  MixEngine engine = playing_engine(48000.0F, 64);
  // Only a compressor or a gate listens to a key; a probe stands in for it.
  rig.key_listener(listener, 0, source);
  auto probe = std::make_unique<Probe>(rig.log);
  probe->key = true;
  std::vector<instances::PreparedInstance> list;
  list.push_back({"compressor", std::move(probe), rig.id(listener), 0, 1});
  engine.adopt(std::move(list));
  rig.render(engine, 0, 64);
  EXPECT_EQ(rig.log->keyed, 1U);
  ASSERT_EQ(rig.log->first_key.size(), 1U);
  EXPECT_FLOAT_EQ(rig.log->first_key[0], 0.5F);
  // A key source that breaks is silenced before any listener hears it.
  const Buffers out = rig.render(engine, 64, 64);
  ASSERT_EQ(rig.log->first_key.size(), 1U);
  EXPECT_EQ(rig.log->first_key[0], 0.0F);
  EXPECT_GT(out[0][5], 0.1F) << "the listener plays on";
  EXPECT_TRUE(std::isfinite(out[0][5]));
  EXPECT_TRUE(engine.key_taps().contains(rig.id(source)));
  EXPECT_TRUE(engine.strips().at(rig.id(source)).is_key_source);
  EXPECT_FALSE(engine.strips().at(rig.id(listener)).is_key_source);
}

// ---- the kit hand-over ----

TEST(MixEngineKit, KitsAdoptedTogetherAreAllUsed) {
  EngineRig rig;
  const std::size_t a = rig.add(TrackKind::Audio);
  rig.at(a).mixer.inserts[0] = Insert::create("eq_7band");
  const auto first = rig.session;
  const std::size_t b = rig.add(TrackKind::Audio);
  rig.at(b).mixer.inserts[2] = Insert::create("compressor");
  rig.at(a).mixer.inserts[1] = Insert::create("compressor");
  rig.session.add_bus("B", ChannelFormat::stereo());

  SyncPreparer preparer(48000.0F, 64);
  MixEngine engine(48000.0F, 64);
  engine.awaits_prepared = true;
  engine.adopt(preparer.prepare(first));
  engine.adopt(preparer.prepare(rig.session));  // two publications before the audio thread ran
  engine.ensure_synced(rig.session);
  EXPECT_EQ(engine.made_in_place(), 0U);
  EXPECT_EQ(engine.syncs(), 1U);
  const auto& sa = engine.strips().at(rig.id(a));
  EXPECT_EQ(sa.slots[0]->id, "eq_7band");
  EXPECT_EQ(sa.slots[1]->id, "compressor");
  EXPECT_EQ(engine.strips().at(rig.id(b)).slots[2]->id, "compressor");
  EXPECT_EQ(engine.buses().size(), 1U);
  const RetiredBatch batch = engine.take_retired();
  ASSERT_NE(batch.kits, nullptr);
  EXPECT_NE(batch.kits->older, nullptr);
  EXPECT_TRUE(engine.take_retired().empty());
}

// A strip's console channel runs at the engine's rate from its first block:
// set where a kit made the strip when the kit's rate is the engine's, and
// by the engine otherwise, however many times it synchronises.
TEST(MixEngineKit, AStripsConsoleTakesTheEnginesRate) {
  const struct Case {
    const char* name;
    float kit_rate;
    float engine_rate;
  } cases[] = {{"kit at the engine's rate", 44100.0F, 44100.0F},
               {"kit at another rate", 48000.0F, 96000.0F},
               {"a kit without a rate", std::numeric_limits<float>::quiet_NaN(), 44100.0F}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineRig rig;
    const std::size_t a = rig.add(TrackKind::Audio);
    SyncPreparer preparer(c.kit_rate, 64);
    MixEngine engine(c.engine_rate, 64);
    engine.awaits_prepared = true;
    engine.adopt(preparer.prepare(rig.session));
    engine.ensure_synced(rig.session);
    const strip::Strip& s = engine.strips().at(rig.id(a));
    EXPECT_EQ(s.console.sample_rate(), c.engine_rate);
    EXPECT_EQ(s.console.zenk6().rate(), static_cast<double>(c.engine_rate));
    EXPECT_EQ(s.console.coriel().rate(), static_cast<double>(c.engine_rate));
    // Synchronised again for a track the kit did not make: both at the rate.
    const std::size_t b = rig.add(TrackKind::Audio);
    engine.ensure_synced(rig.session);
    EXPECT_EQ(engine.syncs(), 2U);
    EXPECT_EQ(engine.strips().at(rig.id(a)).console.sample_rate(), c.engine_rate);
    EXPECT_EQ(engine.strips().at(rig.id(b)).console.sample_rate(), c.engine_rate);
  }
}

TEST(MixEngineKit, AReplacedEngineIsFedAfterForget) {
  EngineRig rig;
  const std::size_t a = rig.add(TrackKind::Audio);
  rig.at(a).mixer.inserts[0] = Insert::create("eq_7band");
  rig.at(a).mixer.curve_eq = Insert::create("eq_7band");
  SyncPreparer preparer(48000.0F, 64);
  MixEngine old_engine(48000.0F, 64);
  old_engine.awaits_prepared = true;
  old_engine.adopt(preparer.prepare(rig.session));
  old_engine.ensure_synced(rig.session);
  EXPECT_EQ(old_engine.made_in_place(), 0U);

  // A new engine (another sample rate) starts from nothing: so does the preparer.
  MixEngine engine(48000.0F, 64);
  engine.awaits_prepared = true;
  engine.adopt(preparer.prepare(rig.session));
  engine.ensure_synced(rig.session);
  EXPECT_EQ(engine.made_in_place(), 2U) << "without forget the kit holds nothing for the new engine";

  MixEngine fed(48000.0F, 64);
  fed.awaits_prepared = true;
  preparer.forget();
  fed.adopt(preparer.prepare(rig.session));
  fed.ensure_synced(rig.session);
  EXPECT_EQ(fed.made_in_place(), 0U);
  EXPECT_TRUE(fed.strips().at(rig.id(a)).curve.has_value());
}

// Clip effects arrive with the kit; values that drop an effect retire its processor.
TEST(MixEngineKit, ClipEffectsArePreparedAndRetired) {
  EngineRig rig;
  const std::size_t t = rig.add(TrackKind::Audio, ChannelFormat::mono());
  const std::uint64_t clip = rig.constant(t, 0.5F);
  const std::string prefix = "clip_fx." + std::to_string(clip) + ".";
  rig.session.edit.values[prefix + "eq.mid_gain"] = 3.0;
  rig.session.edit.values[prefix + "comp.threshold"] = -30.0;
  SyncPreparer preparer(48000.0F, 64);
  MixEngine engine = playing_engine(48000.0F, 64);
  engine.awaits_prepared = true;
  engine.adopt(preparer.prepare(rig.session));
  const Buffers with_kit = rig.render(engine, 0, 64);
  const auto& fx = engine.strips().at(rig.id(t)).clip_fx.at(clip);
  EXPECT_NE(fx.eq, nullptr);
  EXPECT_NE(fx.comp, nullptr);
  MixEngine reference = playing_engine(48000.0F, 64);
  EXPECT_EQ(with_kit, rig.render(reference, 0, 64));
  engine.take_retired();

  rig.session.edit.values.erase(prefix + "comp.threshold");
  engine.adopt(preparer.prepare(rig.session));
  rig.render(engine, 64, 64);
  EXPECT_EQ(engine.strips().at(rig.id(t)).clip_fx.at(clip).comp, nullptr);
  EXPECT_EQ(engine.take_retired().plugins.size(), 1U);
}

#if defined(__x86_64__)
// Processors dying away pass through denormal numbers, on which every
// operation is many times slower: the block treats them as zero, and leaves
// the caller's floating-point mode as it found it.
TEST(MixEngineDenormals, TheBlockFlushesThemAndRestoresTheMode) {
  EngineRig rig;
  const std::size_t t = rig.add(TrackKind::Audio);
  rig.constant(t, 0.0F, 512, 2);
  MixEngine engine = playing_engine();
  Probe& probe = rig.probe(engine, t, 0);
  volatile float scale = 1000.0F;
  const float tiny = std::numeric_limits<float>::denorm_min() * scale;
  ASSERT_EQ(std::fpclassify(tiny), FP_SUBNORMAL);
  probe.write = tiny;
  const unsigned mode = _mm_getcsr();
  const Buffers out = rig.render(engine, 0, 64);
  EXPECT_EQ(_mm_getcsr(), mode);
  EXPECT_EQ(out[0][0], 0.0F);
  EXPECT_EQ(rig.log->processed, 1U);
}
#endif

}  // namespace mix_engine_test_detail
}  // namespace davud_mix
