/*
 * Runs process_strip on small hand-built sessions and checks the samples, latency, failure record
 * and mute flag that it leaves in a Strip. A test adds tracks, shapes a strip to match one of
 * them, puts plugin instances in its slots and plays blocks described by a BlockCtx. Settings live
 * on the track while instances and running state live on the strip, so a test insert is set up on
 * both sides at the same position. Buses, key taps and the probe log belong to the fixture and are
 * shared by the strips of a test.
 */
#include "davud/mix/strip_process.h"

#include <gtest/gtest.h>

#include <bit>

#include <cmath>
#include <limits>
#include <optional>

#include "alloc_counter.h"
#include "clip_fixture.h"
#include "davud/dsp/registry.h"
#include "davud/mix/channel_spans.h"
#include "davud/mix/console.h"
#include "davud/model/session.h"
#include "davud/model/track.h"
#include "probe_plugin.h"

namespace davud_mix::strip {
namespace strip_process_test_detail {

using davud_mix_test::Probe;
using davud_mix_test::ProbeLog;
using davud_model::clip::Clip;
using davud_model::mixer::ChannelFormat;
using davud_model::mixer::Insert;
using davud_model::mixer::Route;
using davud_model::track::Track;
using davud_model::track::TrackKind;

// The strips, key taps and buses below are sized to this many frames, and a test moves to the next
// block by adding it to the position.
constexpr std::size_t kBlock = 64;

// Decibels to linear amplitude: 6 dB gives about 1.995 and -12 dB about 0.251.
float db(float value) { return std::pow(10.0F, value / 20.0F); }

// Holds what process_strip needs besides the strip itself. gtest builds a new fixture for each
// test, so nothing carries over between tests; the tests that loop over cases clear or replace the
// session themselves.
class StripProcess : public ::testing::Test {
 protected:
  davud_model::session::Session session = davud_model::session::Session::create("s", 48000);
  BusMap buses;
  KeyTapMap taps;
  std::shared_ptr<ProbeLog> log = std::make_shared<ProbeLog>();

  // Returns the track's index, not its id. It holds for as long as the track list is not cleared,
  // and the helpers below derive clip and source ids from it.
  std::size_t add(TrackKind kind, ChannelFormat format = ChannelFormat::stereo()) {
    session.add_track(kind, format);
    return session.tracks.size() - 1;
  }
  Track& track(std::size_t i) { return session.tracks.mut(i); }

  // Shapes the strip from the track: channel count from its kind and format with a main width of
  // 2, and one empty slot per insert position, so slot i pairs with insert i. Key buffers, curve
  // and instrument stay unset; tests that need them add them.
  static Strip strip_for(const Track& t) {
    Strip strip;
    strip.buffers.assign(strip_channels(t, 2), std::vector<float>(kBlock, 0.0F));
    strip.mono_scratch.assign(kBlock, 0.0F);
    strip.slots.resize(t.mixer.inserts.size());
    return strip;
  }
  // Puts a probe in insert slot i of the track and its strip.
  Probe& put_probe(std::size_t t, Strip& strip, std::size_t i) {
    // A fresh insert replaces whatever was there, so bypass, active or key must be set after this
    // call.
    track(t).mixer.inserts[i] = Insert::create("probe");
    PluginSlot slot;
    slot.id = "probe";
    slot.channels = strip.buffers.size();
    auto probe = std::make_unique<Probe>(log);
    // Taken before the move: ownership passes to the slot, but the probe stays where it is on the
    // heap, so the caller can go on setting its fields through the returned reference.
    Probe& ref = *probe;
    slot.instance = std::move(probe);
    strip.slots[i] = std::move(slot);
    return ref;
  }
  // A constant source clip covering the first block.
  void add_constant_clip(std::size_t t, float value) {
    // Ids are offset by the track index, so two tracks in a session do not share a source or a
    // clip: track 0 gets source 50 and clip 100. The 1000 frames reach past block 14, so the tests
    // that play a few blocks stay inside the clip.
    davud_mix_test::add_source(session, 50 + t, {std::vector<float>(1000, value)});
    track(t).clipsets[track(t).active_clipset].clips.push_back(
        Clip::audio(davud_model::ClipId{100 + t}, "c", davud_model::SourceId{50 + t}, 0, 0, 1000));
  }
  // Input and solo keep their defaults; a test that needs them sets pointers to its own locals,
  // which must outlive the run.
  BlockCtx playing(std::int64_t position = 0) {
    BlockCtx block;
    block.stopped = false;
    block.position = position;
    block.frames = kBlock;
    return block;
  }
  // The track is looked up again on each call, so edits made between two runs take effect in the
  // next block.
  void run(std::size_t t, Strip& strip, const BlockCtx& block) {
    process_strip(session, session.tracks[t], strip, buses, taps, block);
  }
};

TEST_F(StripProcess, KnownSignalThroughTrimInsertsAndFader) {
  const std::size_t t = add(TrackKind::Audio);
  add_constant_clip(t, 0.5F);
  track(t).mixer.trim_db = 6.0F;
  track(t).mixer.phase_invert = true;
  track(t).mixer.volume_db = -12.0F;
  Strip strip = strip_for(session.tracks[t]);
  put_probe(t, strip, 0).gain = 2.0F;
  put_probe(t, strip, 3).gain = 0.25F;
  run(t, strip, playing());
  // The two insert gains make 2 * 0.25 = 0.5 and the trim and fader add up to -6 dB, so the result
  // is about 0.5 * 0.5 * 0.501 = 0.125, negative because of the phase invert.
  const float expected = 0.5F * -db(6.0F) * 2.0F * 0.25F * db(-12.0F);
  for (const auto& channel : strip.buffers) {
    for (float s : channel) ASSERT_NEAR(s, expected, 1e-6F);
  }
  // Both probes write to the same log, so one block through two inserts counts 2.
  EXPECT_EQ(log->transports, 2U);
  EXPECT_FALSE(strip.muted);
}

TEST_F(StripProcess, SkippedInsertsLeaveTheSignalAlone) {
  const std::size_t t = add(TrackKind::Audio);
  add_constant_clip(t, 1.0F);
  Strip strip = strip_for(session.tracks[t]);
  // Three different gains on a signal of 1: an insert that ran by mistake would show as a factor
  // of 3, 5 or 7 in the result.
  put_probe(t, strip, 0).gain = 3.0F;
  put_probe(t, strip, 1).gain = 5.0F;
  put_probe(t, strip, 2).gain = 7.0F;
  // There are three separate reasons to skip. Bypass and active are settings on the track's
  // insert, while failed is state on the strip's slot.
  track(t).mixer.inserts[0]->bypass = true;
  track(t).mixer.inserts[1]->active = false;
  strip.slots[2]->failed = true;
  run(t, strip, playing());
  EXPECT_EQ(strip.buffers[0][10], 1.0F);
}

TEST_F(StripProcess, MuteAndSoloSilenceTheStrip) {
  const std::size_t a = add(TrackKind::Audio);
  const std::size_t b = add(TrackKind::Audio);
  add_constant_clip(a, 1.0F);
  add_constant_clip(b, 1.0F);
  track(a).mixer.solo = true;
  Strip sa = strip_for(session.tracks[a]);
  Strip sb = strip_for(session.tracks[b]);
  BlockCtx block = playing();
  davud_mix::routing::SoloState solo;
  // Must come after the solo flag is set, since the result is worked out from the session once and
  // the blocks only read it.
  davud_mix::routing::find_solo(session, solo);
  block.solo = &solo;
  run(a, sa, block);
  run(b, sb, block);
  EXPECT_EQ(sa.buffers[1][5], 1.0F);
  EXPECT_EQ(sb.buffers[1][5], 0.0F);
  // The strip that is not soloed is zeroed and also flagged as muted, though its own mute was
  // never set.
  EXPECT_TRUE(sb.muted);
}

TEST_F(StripProcess, NonFiniteOrHugeOutputSilencesAndSkipsTheSlot) {
  struct Case {
    float written;
    bool silenced;
  };
  // The limit applies to the magnitude and includes 10,000 itself, so 9,999.99 is the case that
  // must pass.
  const Case cases[] = {{std::numeric_limits<float>::quiet_NaN(), true},
                        {std::numeric_limits<float>::infinity(), true},
                        {-10'000.0F, true},
                        {10'000.0F, true},
                        {9'999.99F, false}};
  for (const Case& c : cases) {
    // With the list empty the new track is index 0 again, so the same ids serve each case and a
    // new strip starts with no failures.
    session.tracks.clear();
    const std::size_t t = add(TrackKind::Audio);
    add_constant_clip(t, 0.5F);
    Strip strip = strip_for(session.tracks[t]);
    // A healthy insert ahead of the faulty one turns 0.5 into 1.0, the level expected wherever the
    // signal gets through.
    put_probe(t, strip, 0).gain = 2.0F;
    put_probe(t, strip, 1).write = c.written;
    run(t, strip, playing());
    // The written value lands in the first sample of channel 0, yet this looks at another frame of
    // channel 1: one bad sample silences the whole block on both channels.
    EXPECT_EQ(strip.buffers[1][5], c.silenced ? 0.0F : 1.0F) << c.written;
    EXPECT_EQ(strip.slots[1]->failed, c.silenced);
    EXPECT_EQ(strip.failures, c.silenced ? 1U : 0U);
    // The number is the slot's index. The faulty probe sits in slot 1 so that a recorded failure
    // differs from the initial 0.
    EXPECT_EQ(strip.last_failed, c.silenced ? 1 : 0);
    // The next block runs without the failed insert and sounds again.
    run(t, strip, playing(kBlock));
    // The failed slot is now passed over, so the first sample is 0.5 * 2 = 1. The accepted value
    // is written again, as its slot still runs.
    EXPECT_EQ(strip.buffers[0][0], c.silenced ? 1.0F : c.written);
    EXPECT_EQ(strip.buffers[1][5], 1.0F);
  }
}

// Output that is not finite, and a processing call that throws (another
// maker's code may) or whose host caught a throw: the block is silenced, the
// slot skipped from then on, and why is kept for the message.
TEST_F(StripProcess, EverySlotKindIsContained) {
  struct Case {
    const char* name;
    std::int64_t last_failed;
  };
  // Three ways to fail but two recorded reasons: an exception that reaches the strip and one the
  // host caught are both kept as Threw, and infinite output as InvalidOutput.
  enum class Fault { Infinite, Throws, HostCaught };
  for (const Fault fault : {Fault::Infinite, Fault::Throws, Fault::HostCaught})
  for (const Case c : {Case{"curve", kCurveFailed}, Case{"instrument", kInstrumentFailed}, Case{"insert", 4}}) {
    SCOPED_TRACE(fault == Fault::Throws ? "throws" : fault == Fault::HostCaught ? "host caught" : "infinite output");
    const SlotFailure failure = fault == Fault::Infinite ? SlotFailure::InvalidOutput : SlotFailure::Threw;
    session.tracks.clear();
    const bool instrument = c.last_failed == kInstrumentFailed;
    const std::size_t t = add(instrument ? TrackKind::Instrument : TrackKind::Audio);
    add_constant_clip(t, 0.5F);
    Strip strip = strip_for(session.tracks[t]);
    PluginSlot slot;
    auto probe = std::make_unique<Probe>(log);
    if (failure == SlotFailure::Threw) {
      probe->gain = 3.0F;
      probe->throws = fault == Fault::Throws;
      probe->host_caught = fault == Fault::HostCaught;
    } else {
      probe->write = std::numeric_limits<float>::infinity();
    }
    slot.instance = std::move(probe);
    // The local slot is moved from below, so the checks need the address of the slot inside the
    // strip. It stays valid because the strip is not reshaped afterwards.
    PluginSlot* placed = nullptr;
    // Each kind has its own place on the track and on the strip, and both are filled. Only an
    // ordinary insert reports a position, here 4; curve and instrument report their own constants.
    if (c.last_failed == kCurveFailed) {
      track(t).mixer.curve_eq = Insert::create("eq_7band");
      strip.curve = std::move(slot);
      placed = &*strip.curve;
    } else if (instrument) {
      track(t).instrument = Insert::create("probe");
      strip.instrument = std::move(slot);
      placed = &*strip.instrument;
    } else {
      track(t).mixer.inserts[4] = Insert::create("probe");
      strip.slots[4] = std::move(slot);
      placed = &*strip.slots[4];
    }
    // Frame 192 rather than 0, so that failed_at is seen to come from the block's position and not
    // from a default.
    const std::int64_t at = 3 * static_cast<std::int64_t>(kBlock);
    ASSERT_NO_THROW(run(t, strip, playing(at))) << c.name;
    for (const auto& channel : strip.buffers) {
      for (float s : channel) ASSERT_EQ(s, 0.0F) << c.name;
    }
    EXPECT_TRUE(placed->failed) << c.name;
    EXPECT_EQ(placed->failure, failure) << c.name;
    EXPECT_EQ(placed->failed_at, at) << c.name;
    EXPECT_EQ(strip.last_failed, c.last_failed) << c.name;
    EXPECT_EQ(strip.last_failure, failure) << c.name;
    EXPECT_EQ(strip.failures, 1U) << c.name;
    run(t, strip, playing(kBlock));
    // The plugin would fail again if it were called, so an unchanged count shows that it was not.
    EXPECT_EQ(strip.failures, 1U) << c.name;  // skipped from now on
  }
}

TEST_F(StripProcess, LatencyCountsRunningInsertsAndKeyAlignment) {
  const std::size_t key_track = add(TrackKind::Audio);
  const std::size_t t = add(TrackKind::Audio);
  add_constant_clip(t, 1.0F);
  Strip strip = strip_for(session.tracks[t]);
  put_probe(t, strip, 0).reported_latency = 128;
  Probe& keyed = put_probe(t, strip, 1);
  keyed.key = true;
  keyed.reported_latency = 10;
  // The strip's gain reduction is expected to repeat this figure from the insert.
  keyed.reduction = -3.0F;
  track(t).mixer.inserts[1]->key = session.tracks[key_track].id;
  // The tap is filled by hand instead of running the key track, so the key's level and latency are
  // known exactly.
  KeyTap tap;
  tap.buffers.assign(2, std::vector<float>(kBlock, 0.25F));
  tap.latency = 512;
  taps[session.tracks[key_track].id] = std::move(tap);

  run(t, strip, playing());
  // The key arrives 512 samples late and the chain is at 128 when it reaches the keyed insert, so
  // the strip's signal waits the remaining 384 and the key waits for nothing.
  EXPECT_EQ(strip.slots[1]->main_delay.delay, 384U);
  EXPECT_EQ(strip.slots[1]->key_delay.delay, 0U);
  // The alignment delay counts as strip latency along with what the inserts report: 128 + 384 + 10
  // = 522.
  EXPECT_EQ(strip.latency, 128U + 384U + 10U);
  EXPECT_EQ(strip.gain_reduction_db, -3.0F);
  EXPECT_EQ(log->first_key, (std::vector<float>{0.25F, 0.25F}));
  EXPECT_EQ(strip.buffers[0][0], 0.0F);  // the strip signal now arrives 384 samples later

  // Bypassing the first insert removes its latency; the key is now the later one by 512.
  track(t).mixer.inserts[0]->bypass = true;
  run(t, strip, playing(kBlock));
  // The total stays 522: without the first insert's 128 the main delay grows from 384 to 512.
  EXPECT_EQ(strip.latency, 512U + 10U);
  // Counts only what the running inserts report, so the 512 of alignment is left out.
  EXPECT_EQ(note_insert_latency(session.tracks[t], strip, 0), 10U);

  // A key later than the chain delays the key instead.
  taps.begin()->second.latency = 0;
  track(t).mixer.inserts[0]->bypass = false;
  run(t, strip, playing(2 * kBlock));
  EXPECT_EQ(strip.slots[1]->main_delay.delay, 0U);
  // The chain is 128 late at the keyed insert and the key is not late at all, so the key takes the
  // whole difference.
  EXPECT_EQ(strip.slots[1]->key_delay.delay, 128U);
  // 128 + 10, with the first insert running again and the key's delay not counted.
  EXPECT_EQ(note_insert_latency(session.tracks[t], strip, 0), 138U);
}

TEST_F(StripProcess, LiveInputFollowsArmAndMonitor) {
  const std::size_t t = add(TrackKind::Audio);
  add_constant_clip(t, 0.5F);
  track(t).mixer.record_arm = true;
  Strip strip = strip_for(session.tracks[t]);
  // The two device channels and the clip have different levels, 0.125, 0.25 and 0.5, so the sample
  // heard tells which source was used. All three are exact in a float, which allows EXPECT_EQ.
  Buffers input{std::vector<float>(kBlock, 0.125F), std::vector<float>(kBlock, 0.25F)};
  struct Case {
    bool stopped;
    bool recording;
    bool monitor;
    float expected;
  };
  // The track is armed throughout. The clip is heard only in the second case, while playing
  // without recording or monitoring; stopping, recording or monitoring each bring in the live
  // input.
  const Case cases[] = {{true, false, false, 0.125F},
                        {false, false, false, 0.5F},
                        {false, true, false, 0.125F},
                        {false, false, true, 0.125F},
                        {true, false, true, 0.125F}};
  for (const Case& c : cases) {
    track(t).mixer.input_monitor = c.monitor;
    BlockCtx block = playing();
    block.input = &input;
    block.stopped = c.stopped;
    block.recording = c.recording;
    run(t, strip, block);
    EXPECT_EQ(strip.buffers[0][3], c.expected) << c.stopped << c.recording << c.monitor;
  }
  // "In 2" feeds device channel 1 to both strip channels.
  track(t).mixer.input = Route{Route::Hardware{"In 2"}};
  BlockCtx block = playing();
  block.input = &input;
  block.stopped = true;
  run(t, strip, block);
  EXPECT_EQ(strip.buffers[0][3], 0.25F);
  EXPECT_EQ(strip.buffers[1][3], 0.25F);
}

TEST_F(StripProcess, MonoStripHearsTheInstrumentsAverage) {
  const std::size_t t = add(TrackKind::Midi, ChannelFormat::mono());
  Strip strip = strip_for(session.tracks[t]);
  // The instrument is handed two channels although this strip has one, which is why a fold to mono
  // is needed.
  ASSERT_EQ(strip.buffers.size(), 1U);
  track(t).instrument = Insert::create("probe");
  // An instrument that writes 1 on its first channel and 0.5 on its second.
  struct TwoLevels final : davud_dsp::Plugin {
    davud_dsp::PluginInfo info_;
    const davud_dsp::PluginInfo& info() const override { return info_; }
    void prepare(float, std::size_t, std::size_t) override {}
    void reset() override {}
    bool set_param(std::string_view, float) override { return true; }
    std::optional<float> param(std::string_view) const override { return std::nullopt; }
    void process(davud_dsp::Channels channels, std::size_t frames) override {
      ASSERT_EQ(channels.size(), 2U);
      for (std::size_t j = 0; j < frames; ++j) {
        // Adds instead of assigning, so the buffers must be cleared before each call; leftovers
        // from the first block would lift the later 0.75.
        channels[0][j] += 1.0F;
        channels[1][j] += 0.5F;
      }
    }
  };
  strip.instrument = PluginSlot{};
  strip.instrument->instance = std::make_unique<TwoLevels>();
  run(t, strip, playing());
  // (1 + 0.5) / 2 = 0.75, an average and not a sum of 1.5.
  EXPECT_EQ(strip.buffers[0][7], 0.75F);
  // A new strip starts with this set; the first block played clears it.
  EXPECT_FALSE(strip.chase_pending);
  // Stopped with nothing to keep it running: no sound.
  BlockCtx stopped = playing();
  stopped.stopped = true;
  run(t, strip, stopped);
  EXPECT_EQ(strip.buffers[0][7], 0.0F);
  // run_on counts frames for which a stopped instrument is still processed. One block uses up 64
  // of the 100 and leaves 36.
  strip.run_on = 100;
  run(t, strip, stopped);
  EXPECT_EQ(strip.buffers[0][7], 0.75F);
  EXPECT_EQ(strip.run_on, 100U - kBlock);
}

TEST_F(StripProcess, BusesArePannedOntoTheStripLayout) {
  const auto mono_bus = session.add_bus("M", ChannelFormat::mono());
  const auto stereo_bus = session.add_bus("S", ChannelFormat::stereo());
  buses[mono_bus] = BusBuf{{std::vector<float>(kBlock, 0.5F)}, ChannelFormat::mono()};
  buses[stereo_bus] = BusBuf{{std::vector<float>(kBlock, 0.5F), std::vector<float>(kBlock, 0.25F)},
                             ChannelFormat::stereo()};
  const std::size_t aux = add(TrackKind::Aux);
  track(aux).mixer.input = Route{Route::Bus{mono_bus}};
  Strip strip = strip_for(session.tracks[aux]);
  run(aux, strip, playing());
  // A mono bus reaches both sides at its full level, with no pan loss.
  EXPECT_EQ(strip.buffers[0][1], 0.5F);
  EXPECT_EQ(strip.buffers[1][1], 0.5F);

  track(aux).mixer.input = Route{Route::Bus{stereo_bus}};
  // The same strip is used with another route, so the input is looked up per block and nothing on
  // the strip has to be rebuilt.
  run(aux, strip, playing());
  EXPECT_EQ(strip.buffers[0][1], 0.5F);
  EXPECT_EQ(strip.buffers[1][1], 0.25F);
  // A missing bus buffer is silence.
  buses.clear();
  run(aux, strip, playing());
  EXPECT_EQ(strip.buffers[0][1], 0.0F);
}

TEST_F(StripProcess, ClipEffectsApplyToTheirClipOnly) {
  const std::size_t t = add(TrackKind::Audio);
  add_constant_clip(t, 0.5F);
  // The key is built from the clip's id, here clip_fx.100.gain, with the value in decibels: 0.5
  // becomes about 0.998.
  session.edit.values["clip_fx." + std::to_string(100 + t) + ".gain"] = 6.0;
  Strip strip = strip_for(session.tracks[t]);
  run(t, strip, playing());
  EXPECT_NEAR(strip.buffers[0][9], 0.5F * db(6.0F), 1e-6F);
  EXPECT_EQ(strip.clip_fx.size(), 1U);
  // Bypass is a flag under a key of its own and leaves the stored gain in place; the exact 0.5
  // shows that the effect is skipped.
  session.edit.set_flag("clip_fx.bypass." + std::to_string(100 + t), true);
  run(t, strip, playing());
  EXPECT_EQ(strip.buffers[0][9], 0.5F);
}

TEST_F(StripProcess, KeySourceCopiesItsPostInsertSignal) {
  const std::size_t t = add(TrackKind::Audio);
  add_constant_clip(t, 0.5F);
  track(t).mixer.volume_db = -20.0F;
  Strip strip = strip_for(session.tracks[t]);
  put_probe(t, strip, 0).gain = 2.0F;
  strip.is_key_source = true;
  // The copy goes into buffers that are given their size here, one per channel.
  strip.key_buffers.assign(2, std::vector<float>(kBlock, 0.0F));
  run(t, strip, playing());
  // 0.5 * 2 = 1, where the -20 dB fader would have made it 0.1.
  EXPECT_EQ(strip.key_buffers[1][4], 1.0F);  // before the fader
}

// An ordinary strip's console channel plays its stored settings and the
// lanes of its parameters, block after block, as a channel run by hand on
// the same signal with the settings of each block; a compressor switched
// off leaves no gain reduction behind, and a channel with nothing on leaves
// the signal alone.
TEST_F(StripProcess, TheConsoleChannelPlaysItsSettingsAndItsLanes) {
  using davud_model::automation::AutomationLane;
  using davud_model::automation::AutoParam;
  using davud_model::automation::AutomationMode;
  // Builds a lane for one console parameter from pairs of frame and value; the third field of each
  // point is left at 0.
  const auto lane = [](const char* name, std::vector<std::pair<std::int64_t, float>> points) {
    AutomationLane l;
    l.param = AutoParam::plugin(davud_model::automation::kConsoleSlot, name);
    for (const auto& [at, value] : points) l.points.push_back({at, value, 0.0F});
    return l;
  };
  // Changes are placed at frame 128, the start of block 2, so that each case plays two blocks
  // before the change and two from it on.
  const struct Case {
    const char* name;
    davud_model::console::Channel stored;
    std::vector<AutomationLane> lanes;
    AutomationMode mode;
    std::optional<davud_model::console::Channel> from_block_two = std::nullopt;  // the stored settings then
  } cases[] = {
      {"nothing on", {}, {}, AutomationMode::Read},
      {"stored eq", {.eq = true, .low_db = 9.0F, .high_db = -6.0F}, {}, AutomationMode::Read},
      {"stored compressor", {.comp = true, .squeeze = 1.0F}, {}, AutomationMode::Read},
      {"stored hiss", {.hiss = 0.8F}, {}, AutomationMode::Read},
      {"a lane turns the eq on", {.low_db = 9.0F}, {lane("eq", {{0, 0.0F}, {2 * kBlock, 1.0F}})}, AutomationMode::Read},
      {"a lane turns the compressor off", {.comp = true, .squeeze = 1.0F},
       {lane("comp", {{0, 1.0F}, {2 * kBlock, 0.0F}})}, AutomationMode::Read},
      {"a lane without points", {}, {lane("comp", {})}, AutomationMode::Read},
      {"lanes while automation is off", {}, {lane("hiss", {{0, 1.0F}})}, AutomationMode::Off},
      {"the stored compressor goes off", {.comp = true, .squeeze = 1.0F}, {}, AutomationMode::Read,
       davud_model::console::Channel{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session = davud_model::session::Session::create("s", 48000);
    const std::size_t t = add(TrackKind::Audio);
    add_constant_clip(t, 0.5F);
    track(t).mixer.channel = c.stored;
    track(t).mixer.automation_mode = c.mode;
    for (const AutomationLane& l : c.lanes) track(t).automation.push_back(l);
    Strip strip = strip_for(session.tracks[t]);
    strip.console.set_rate(48000.0F);
    // Lives across the four blocks like the strip's own console, since filter and compressor state
    // must carry over on both sides for the samples to agree.
    console::ChannelDsp by_hand;
    by_hand.set_rate(48000.0F);
    Buffers expected(2, std::vector<float>(kBlock, 0.0F));
    for (std::size_t b = 0; b < 4; ++b) {
      SCOPED_TRACE(b);
      const std::int64_t position = static_cast<std::int64_t>(b * kBlock);
      // Must precede channel_at and run, so that both sides read the new settings for the same
      // block.
      if (b == 2 && c.from_block_two) track(t).mixer.channel = *c.from_block_two;
      // Processing is done in place, so the clip's level has to be put back before each block.
      for (auto& channel : expected) std::fill(channel.begin(), channel.end(), 0.5F);
      ChannelViews views(expected);
      by_hand.process(views.spans(), views.count, kBlock, console::channel_at(session.tracks[t], position));
      run(t, strip, playing(position));
      for (std::size_t k = 0; k < 2; ++k) {
        // Exact equality: both sides do the same arithmetic on the same input, so no tolerance is
        // needed.
        for (std::size_t j = 0; j < kBlock; ++j) ASSERT_EQ(strip.buffers[k][j], expected[k][j]) << k << " " << j;
      }
      EXPECT_EQ(strip.console.gain_reduction_db(), by_hand.gain_reduction_db());
    }
  }
}

TEST_F(StripProcess, InterleavedClipsPlayAsPlanarOnesWithoutAllocating) {
  struct Case {
    const char* name;
    std::int64_t fade_in;
    bool overlapped;  // a second clip over the first: the strip renders, not stores
  };
  // The fade of 100 frames ends inside the second block, so that block holds both faded and steady
  // samples.
  const Case cases[] = {{"a lone steady clip", 0, false}, {"a lone clip fading in", 100, false}, {"two clips", 0, true}};
  for (const Case& c : cases) {
    std::vector<std::vector<std::vector<float>>> heard;
    for (const bool woven : {false, true}) {
      davud_model::session::Session here = davud_model::session::Session::create("s", 48000);
      here.add_track(TrackKind::Audio, ChannelFormat::stereo());
      std::vector<std::vector<float>> audio(2, std::vector<float>(2000));
      for (std::size_t f = 0; f < 2000; ++f) {
        // Left and right carry different waves, so swapped channels or a wrong stride would show.
        audio[0][f] = std::sin(0.01F * static_cast<float>(f));
        audio[1][f] = std::cos(0.017F * static_cast<float>(f));
      }
      if (woven) {
        davud_mix_test::add_woven_source(here, 7, audio);
      } else {
        davud_mix_test::add_source(here, 7, audio);
      }
      auto& clips = here.tracks.mut(0).clipsets[here.tracks[0].active_clipset].clips;
      Clip first = Clip::audio(davud_model::ClipId{70}, "c", davud_model::SourceId{7}, 0, 0, 1500);
      first.fade_in.len = c.fade_in;
      clips.push_back(first);
      if (c.overlapped) clips.push_back(Clip::audio(davud_model::ClipId{71}, "d", davud_model::SourceId{7}, 300, 200, 700));
      Strip strip = strip_for(here.tracks[0]);
      BlockCtx block = playing();
      std::vector<std::vector<float>> out;
      const auto play = [&] {
        process_strip(here, here.tracks[0], strip, buses, taps, block);
        out.push_back(strip.buffers[0]);
        out.push_back(strip.buffers[1]);
        block.position += kBlock;
      };
      // The first block may allocate while the strip settles, so it is played before counting
      // starts.
      play();
      davud_testing::AllocationCounter counter;
      // Calls process_strip directly, because play stores copies of the output and those would be
      // counted as allocations.
      for (int i = 0; i < 20; ++i) process_strip(here, here.tracks[0], strip, buses, taps, block), block.position += kBlock;
      EXPECT_EQ(counter.allocations(), 0U) << c.name << (woven ? " interleaved" : " planar");
      block.position = 0;
      out.clear();
      // Starts again from frame 0 and keeps what is heard. The 24 blocks cover 1536 frames and so
      // run past the first clip's end at 1500.
      for (int i = 0; i < 24; ++i) play();
      heard.push_back(std::move(out));
    }
    ASSERT_EQ(heard[0].size(), heard[1].size());
    for (std::size_t b = 0; b < heard[0].size(); ++b) {
      for (std::size_t f = 0; f < kBlock; ++f) {
        // Compares bit patterns, which also tells 0 from -0 where == would not. Each block added
        // two entries, so b / 2 is the block and b % 2 the side.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(heard[1][b][f]), std::bit_cast<std::uint32_t>(heard[0][b][f]))
            << c.name << " block " << b / 2 << " side " << b % 2 << " frame " << f;
      }
    }
    // Guards against two silent renders agreeing: entry 20 is the left side of block 10, well
    // inside the first clip.
    EXPECT_NE(heard[1][20][5], 0.0F) << c.name;
  }
}

TEST_F(StripProcess, SteadyStateAllocatesNothing) {
  const std::size_t key_track = add(TrackKind::Audio);
  const std::size_t t = add(TrackKind::Audio);
  const std::size_t synth = add(TrackKind::Midi, ChannelFormat::mono());
  add_constant_clip(t, 0.5F);
  session.edit.values["clip_fx." + std::to_string(100 + t) + ".eq.low_shelf_gain"] = 3.0;
  session.edit.values["clip_fx." + std::to_string(100 + t) + ".comp.threshold"] = -20.0;
  Strip strip = strip_for(session.tracks[t]);
  track(t).mixer.inserts[0] = Insert::create("eq_7band");
  track(t).mixer.inserts[0]->params = {{"low_shelf_gain", 2.0F}};
  track(t).mixer.inserts[1] = Insert::create("compressor");
  track(t).mixer.inserts[1]->key = session.tracks[key_track].id;
  track(t).mixer.sends[0] = davud_model::mixer::SendSlot{};
  track(t).mixer.sends[0]->pre_fader = true;
  track(t).mixer.solo = true;
  track(t).mixer.trim_db = -3.0F;
  for (std::size_t i : {0, 1}) {
    PluginSlot slot;
    slot.instance = davud_dsp::create(track(t).mixer.inserts[i]->plugin);
    ASSERT_NE(slot.instance, nullptr);
    // Prepared before the counter exists, so memory taken here is not held against the blocks.
    slot.instance->prepare(48000.0F, kBlock, 2);
    strip.slots[i] = std::move(slot);
  }
  KeyTap tap;
  tap.buffers.assign(2, std::vector<float>(kBlock, 0.25F));
  tap.latency = 32;
  taps[session.tracks[key_track].id] = std::move(tap);
  strip.is_key_source = true;
  strip.key_buffers.assign(2, std::vector<float>(kBlock, 0.0F));
  Strip synth_strip = strip_for(session.tracks[synth]);
  synth_strip.instrument = PluginSlot{};
  synth_strip.instrument->instance = std::make_unique<Probe>(log);
  Strip other = strip_for(session.tracks[key_track]);

  BlockCtx block = playing();
  davud_mix::routing::SoloState solo;
  davud_mix::routing::find_solo(session, solo);
  block.solo = &solo;
  // Three uncounted blocks let the strips reach their working sizes. The counted blocks then run
  // from frame 192 to 1471, so they include the clip's end at 1000.
  for (int warm = 0; warm < 3; ++warm) {
    run(t, strip, block);
    run(synth, synth_strip, block);
    run(key_track, other, block);
    block.position += kBlock;
  }
  davud_testing::AllocationCounter counter;
  for (int i = 0; i < 20; ++i) {
    run(t, strip, block);
    run(synth, synth_strip, block);
    run(key_track, other, block);
    block.position += kBlock;
  }
  EXPECT_EQ(counter.allocations(), 0U);
  // Releasing memory fails the test as well as taking it.
  EXPECT_EQ(counter.frees(), 0U);
  EXPECT_NE(strip.buffers[0][5], 0.0F);
}

}  // namespace strip_process_test_detail
}  // namespace davud_mix::strip
