// Routing of processed strips into buses and the main mix, and the delay
// compensation that keeps every path aligned.

#include <gtest/gtest.h>

#include <cmath>

#include "davud/mix/mix_engine.h"
#include "engine_fixture.h"

namespace davud_mix {
namespace mix_route_test_detail {

using davud_mix_test::Buffers;
using davud_mix_test::EngineRig;
using davud_mix_test::playing_engine;
using davud_model::mixer::ChannelFormat;
using davud_model::mixer::Route;
using davud_model::mixer::SendSlot;
using davud_model::track::TrackKind;

std::vector<float> impulse(std::size_t n, std::size_t at = 0) {
  std::vector<float> v(n, 0.0F);
  v[at] = 1.0F;
  return v;
}

// Index of the first audible sample, or -1 (a hard pan leaks about 1e-17 to the far side).
long first_sound(const std::vector<float>& v) {
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (std::fabs(v[i]) > 1e-6F) return static_cast<long>(i);
  }
  return -1;
}

// Latencies reported by inserts: the first-stage tracks A (hard left) and B
// (hard right), an aux return fed by B's send, and the master.
struct LatencyCase {
  const char* name;
  bool compensation;
  std::size_t a, b, aux, master;
  std::uint64_t total, track, aux_latency;
  long a_at, b_at;  // where each impulse leaves the mix
  long send_at;     // where B's impulse reaches the aux's input bus
  bool pre_fader = false;  // B's send taps the signal before its fader
};

class DelayCompensation : public ::testing::TestWithParam<LatencyCase> {};

TEST_P(DelayCompensation, PathsLineUp) {
  const LatencyCase& c = GetParam();
  EngineRig rig;
  rig.session.edit.delay_compensation = c.compensation;
  const auto bus = rig.session.add_bus("FX", ChannelFormat::stereo());
  const std::size_t a = rig.add(TrackKind::Audio, ChannelFormat::mono());
  const std::size_t b = rig.add(TrackKind::Audio, ChannelFormat::mono());
  const std::size_t aux = rig.add(TrackKind::Aux);
  const std::size_t master = rig.add(TrackKind::Master);
  rig.clip(a, {impulse(2048)});
  rig.clip(b, {impulse(2048)});
  rig.at(a).mixer.pan = {-1.0F};
  rig.at(b).mixer.pan = {1.0F};
  SendSlot send;
  send.target = Route{Route::Bus{bus}};
  send.pan = 1.0F;
  send.pre_fader = c.pre_fader;
  rig.at(b).mixer.sends[0] = send;
  rig.at(aux).mixer.input = Route{Route::Bus{bus}};
  rig.at(aux).mixer.volume_db = -144.0F;  // the return is only measured, never heard
  MixEngine engine = playing_engine(48000.0F, 512);
  rig.probe(engine, a, 0, 1).reported_latency = c.a;
  rig.probe(engine, b, 0, 1).reported_latency = c.b;
  rig.probe(engine, aux, 0, 2).reported_latency = c.aux;
  rig.probe(engine, master, 0, 2).reported_latency = c.master;

  Buffers out = rig.render(engine, 0, 512);
  Buffers send_bus(2, std::vector<float>(512, 0.0F));
  std::vector<std::span<float>> views(send_bus.begin(), send_bus.end());
  engine.copy_bus(bus, 512, views);
  EXPECT_EQ(engine.total_latency(), c.total);
  EXPECT_EQ(engine.track_latency(), c.track);
  EXPECT_EQ(engine.aux_latency(), c.aux_latency);
  EXPECT_EQ(first_sound(out[0]), c.a_at);
  EXPECT_EQ(first_sound(out[1]), c.b_at);
  EXPECT_EQ(first_sound(send_bus[1]), c.send_at);
  EXPECT_EQ(engine.bus_latency(bus), c.track);
  EXPECT_EQ(engine.bus_block(bus)->latency, c.track);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DelayCompensation,
    ::testing::Values(
        LatencyCase{"off", false, 64, 100, 128, 32, 0, 0, 0, 0, 0, 0},
        LatencyCase{"insert aux master", true, 64, 0, 128, 32, 224, 64, 128, 128 + 0, 128 + 64, 64},
        LatencyCase{"aux only", true, 0, 0, 256, 0, 256, 0, 256, 256, 256, 0},
        LatencyCase{"two tracks", true, 0, 100, 0, 0, 100, 100, 0, 100, 0, 0},
        LatencyCase{"pre-fader send", true, 100, 0, 0, 0, 100, 100, 0, 0, 100, 100, true},
        LatencyCase{"post-fader send", true, 100, 0, 0, 0, 100, 100, 0, 0, 100, 100, false}),
    [](const auto& info) {
      std::string name = info.param.name;
      std::replace(name.begin(), name.end(), ' ', '_');
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

// A first-stage track into a bus that a bus-fed track returns: the output
// delay for the aux latency applies only to paths that do not pass the aux.
TEST(DelayCompensationBuses, AuxFedBusesCarryTheAuxLatency) {
  EngineRig rig;
  rig.session.edit.delay_compensation = true;
  const auto group = rig.session.add_bus("Group", ChannelFormat::stereo());
  const auto fx = rig.session.add_bus("FX", ChannelFormat::stereo());
  const std::size_t aux = rig.add(TrackKind::Aux);
  rig.at(aux).mixer.input = Route{Route::Bus{fx}};
  rig.at(aux).mixer.output = Route{Route::Bus{group}};
  MixEngine engine = playing_engine(48000.0F, 512);
  rig.probe(engine, aux, 0, 2).reported_latency = 40;
  rig.render(engine, 0, 512);
  ASSERT_EQ(engine.aux_fed_buses().size(), 1U);
  EXPECT_EQ(engine.aux_fed_buses()[0], group);
  EXPECT_EQ(engine.bus_latency(group), 40U);
  EXPECT_EQ(engine.bus_latency(fx), 0U);
}

// A strip's meter reads the block that leaves it: when delay compensation
// holds a strip back, its meter shows the delayed block, not the one its
// processing made (whose levels the failure check already read).
TEST(DelayCompensationMeters, AHeldBackStripMetersTheDelayedBlock) {
  for (const bool metered_twice : {false, true}) {
    SCOPED_TRACE(metered_twice ? "second block too" : "first block");
    EngineRig rig;
    rig.session.edit.delay_compensation = true;
    const std::size_t a = rig.add(TrackKind::Audio, ChannelFormat::mono());
    const std::size_t b = rig.add(TrackKind::Audio, ChannelFormat::mono());
    rig.clip(a, {impulse(2048, 480)});
    MixEngine engine = playing_engine(48000.0F, 512);
    rig.probe(engine, b, 0, 1).reported_latency = 100;
    rig.render(engine, 0, 512);
    const auto& first = engine.meters().at(rig.at(a).id);
    EXPECT_EQ(first.peak_left, 0.0F);  // the impulse leaves at 580
    EXPECT_EQ(first.sum_sq_left, 0.0);
    if (!metered_twice) continue;
    rig.render(engine, 512, 512);
    const auto& second = engine.meters().at(rig.at(a).id);
    EXPECT_EQ(second.peak_left, 1.0F);
    EXPECT_EQ(second.sum_sq_left, 1.0);
  }
}

// ---- sends and outputs ----

TEST(MixRoute, SendsFeedOnlyWhatTheyShould) {
  struct Case {
    const char* name;
    bool muted;
    bool pre_fader;
    float level_db;
    float want;  // on the bus's left channel
  };
  const float law = std::pow(std::cos(std::numbers::pi / 4.0), 3.0 / 3.0103);  // -3 dB centre
  const Case cases[] = {
      {"post", false, false, 0.0F, 0.5F * 0.5F * law}, {"pre", false, true, 0.0F, 0.5F * law},
      {"-6 dB", false, false, -6.0F, 0.5F * 0.5F * law * std::pow(10.0F, -6.0F / 20.0F)},
      {"muted post", true, false, 0.0F, 0.0F},        {"muted pre", true, true, 0.0F, 0.0F},
      {"-144 dB", false, false, -144.0F, 0.0F},       {"NaN", false, false, std::nanf(""), 0.0F},
  };
  for (const Case& c : cases) {
    EngineRig rig;
    const auto bus = rig.session.add_bus("FX", ChannelFormat::stereo());
    const std::size_t t = rig.add(TrackKind::Audio, ChannelFormat::mono());
    rig.constant(t, 0.5F);
    rig.at(t).mixer.volume_db = -6.0206F;  // half
    rig.at(t).mixer.mute = c.muted;
    SendSlot send;
    send.target = Route{Route::Bus{bus}};
    send.pre_fader = c.pre_fader;
    send.level_db = c.level_db;
    rig.at(t).mixer.sends[2] = send;
    MixEngine engine = playing_engine(48000.0F, 64);
    rig.render(engine, 0, 64);
    const auto block = engine.bus_block(bus);
    ASSERT_TRUE(block.has_value());
    EXPECT_NEAR((*block->buffers)[0][10], c.want, 1e-5F) << c.name;
    const auto& meter = engine.meters().at(rig.id(t));
    EXPECT_NEAR(meter.sends[2], c.want == 0.0F ? 0.0F : c.want / law, 1e-5F) << c.name;
  }
}

TEST(MixRoute, BalanceAndHardwareOutputs) {
  struct Case {
    const char* name;
    std::vector<float> pan;
    Route output;
    float left, right;
  };
  const Case cases[] = {
      {"balance centre", {0.0F}, Route{Route::Main{}}, 0.25F, 0.5F},
      {"balance right", {1.0F}, Route{Route::Main{}}, 0.0F, 0.75F},
      {"two pans", {-1.0F, 1.0F}, Route{Route::Main{}}, 0.25F, 0.5F},
      {"hardware", {-1.0F, 1.0F}, Route{Route::Hardware{"Out 3"}}, 0.0F, 0.0F},
      {"none", {-1.0F, 1.0F}, Route{Route::None{}}, 0.0F, 0.0F},
  };
  for (const Case& c : cases) {
    EngineRig rig;
    const std::size_t t = rig.add(TrackKind::Audio);
    rig.clip(t, {std::vector<float>(64, 0.25F), std::vector<float>(64, 0.5F)});
    rig.at(t).mixer.pan = c.pan;
    rig.at(t).mixer.output = c.output;
    MixEngine engine = playing_engine(48000.0F, 64);
    const Buffers out = rig.render(engine, 0, 64);
    EXPECT_NEAR(out[0][3], c.left, 1e-6F) << c.name;
    EXPECT_NEAR(out[1][3], c.right, 1e-6F) << c.name;
    EXPECT_NEAR(engine.meters().at(rig.id(t)).peak_right, 0.5F, 1e-6F) << c.name << ": metered anyway";
  }
}

// Pan automation is read on a 64-sample grid of session time.
TEST(MixRoute, PanAutomationHoldsPer64Samples) {
  using davud_model::automation::AutoParam;
  EngineRig rig;
  const std::size_t t = rig.add(TrackKind::Audio, ChannelFormat::mono());
  rig.constant(t, 1.0F);
  rig.at(t).automation.push_back({AutoParam::pan(0), {{0, -1.0F, 0.0F}, {1000, 1.0F, 0.0F}}, true});
  MixEngine engine = playing_engine(48000.0F, 512);
  const Buffers out = rig.render(engine, 100, 200);
  const auto left_at = [](float p) {
    return static_cast<float>(std::pow(std::max(std::cos((p + 1.0) * std::numbers::pi / 4.0), 0.0), 3.0 / 3.0103));
  };
  const auto pan_at = [](std::int64_t p) { return -1.0F + 2.0F * static_cast<float>(p) / 1000.0F; };
  // 100..127 reads at 64, 128..191 at 128, 192..255 at 192.
  for (const auto& [offset, read] : std::vector<std::pair<std::size_t, std::int64_t>>{
           {0, 64}, {27, 64}, {28, 128}, {91, 128}, {92, 192}, {155, 192}, {156, 256}}) {
    EXPECT_NEAR(out[0][offset], left_at(pan_at(read)), 1e-5F) << offset;
  }
}

}  // namespace mix_route_test_detail
}  // namespace davud_mix
