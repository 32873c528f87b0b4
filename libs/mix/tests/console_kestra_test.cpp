/*
 * Checks the Kestra channel strip by feeding short synthetic buffers through it and comparing the
 * results with hand-worked levels, freshly designed filter coefficients or a second rendering.
 * Audio is changed in place, first by process, which covers EQ, compressor, drive and hiss, then
 * by finish, which covers mono, width and limiter; both keep state in the ChannelDsp between
 * calls. The last tests turn to channel_at, which works out the settings in force at a position
 * from a track's stored channel and its automation lanes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "davud/dsp/biquad.h"
#include "davud/mix/console.h"
#include "session_fixture.h"

namespace console_kestra_test_detail {

using davud_mix::console::ChannelDsp;
using davud_model::console::Channel;
using davud_model::console::Character;
using davud_model::console::Desk;
using Buffers = std::vector<std::vector<float>>;

// The default rate matches that of a ChannelDsp on which set_rate was never called, so the
// frequencies hold without further setup.
std::vector<float> tone(std::size_t n, double hz, float amp, double rate = 48000.0) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = amp * static_cast<float>(std::sin(2 * std::numbers::pi * hz * i / rate));
  return v;
}

// The spans point into ch, so the result overwrites the input. A frames value of 0 stands for the
// length of the first channel; an explicit count may exceed the length of a later one.
void run(ChannelDsp& dsp, Buffers& ch, const Channel& s, std::size_t frames = 0) {
  std::vector<std::span<float>> views(ch.begin(), ch.end());
  dsp.process(views, views.size(), frames ? frames : ch.front().size(), s);
}

void finish(ChannelDsp& dsp, Buffers& ch, const Channel& s) {
  std::vector<std::span<float>> views(ch.begin(), ch.end());
  dsp.finish(views, views.size(), ch.front().size(), s);
}

TEST(Kestra, EqWithAllGainsZeroIsBitIdentical) {
  ChannelDsp dsp;
  Channel s;
  s.eq = true;
  Buffers ch = {tone(512, 100, 0.5F), tone(512, 3000, 0.5F)};
  const auto dry = ch;
  // The buffers must come out bit for bit unchanged, which also lets the second run below start
  // from the dry signal again.
  run(dsp, ch, s);
  EXPECT_EQ(ch, dry);
  s.mid_db = 3.0F;
  run(dsp, ch, s);
  EXPECT_NE(ch, dry);
}

TEST(Kestra, EqDesignFollowsGainsAndRate) {
  ChannelDsp dsp;
  // At 44100 Hz the limit of 0.45 x rate is 19845 Hz, so the high shelf keeps its 10 kHz. At 16000
  // Hz the limit is 7200 Hz and takes over, while the low shelf stays at 100 Hz.
  dsp.set_rate(44100.0F);
  Channel s;
  s.eq = true;
  s.low_db = 4.0F;
  s.high_db = -6.0F;
  Buffers ch = {std::vector<float>(16, 0.0F)};
  run(dsp, ch, s);
  using davud_dsp::Coeffs;
  using davud_dsp::Shape;
  const auto& lane = dsp.lanes()[0];
  const Coeffs high = Coeffs::design(Shape::HighShelf, 10000.0F, 0.7F, -6.0F, 44100.0F);
  EXPECT_EQ(lane.high.b0, high.b0);
  EXPECT_EQ(lane.high.a2, high.a2);
  dsp.set_rate(16000.0F);  // the high shelf moves to 0.45 x rate
  run(dsp, ch, s);
  const Coeffs moved = Coeffs::design(Shape::HighShelf, 7200.0F, 0.7F, -6.0F, 16000.0F);
  EXPECT_EQ(dsp.lanes()[0].high.b0, moved.b0);
  const Coeffs low = Coeffs::design(Shape::LowShelf, 100.0F, 0.7F, 4.0F, 16000.0F);
  EXPECT_EQ(dsp.lanes()[0].low.b1, low.b1);
}

// Steady gain of the compressor for a constant input level.
float steady_gain(const Channel& s, float level) {
  ChannelDsp dsp;
  Buffers ch = {std::vector<float>(48000, level)};
  run(dsp, ch, s);
  // One second of constant input lets the detector settle, so the last sample shows the steady
  // state and not the attack.
  return ch[0].back() / level;
}

TEST(Kestra, CompressorThresholdMakeupKneeAndBlend) {
  Channel s;
  s.comp = true;
  s.squeeze = 0.0F;  // threshold -8 dB
  // Ratio 4 gives a slope of 1 - 1/4 = 0.75, and the makeup is 0.45 x 0.75 x 8 = 2.7 dB, where 8
  // is the distance of the threshold below 0 dB.
  s.ratio = 4.0F;
  s.output_db = 0.0F;
  // Far below the threshold only the makeup acts: +2.7 dB at blend 1, none at blend 0.
  EXPECT_NEAR(20 * std::log10(steady_gain(s, 0.01F)), 2.7, 1e-3);
  s.blend = 0.0F;
  EXPECT_EQ(steady_gain(s, 0.01F), 1.0F);
  s.blend = 1.0F;
  // want_db is the gain from the compression curve alone, without makeup. It is negative for a
  // reduction, and over_db counts from the -8 dB threshold, so -3 is the lower end of the knee,
  // where nothing is reduced yet.
  struct Case {
    float ratio, over_db, want_db;
  };
  // 6 dB over at ratio 20: -5.7 dB; exactly at the knee's top (3 dB) the line: -S x 3.
  const Case cases[] = {{20.0F, 6.0F, -5.7F}, {20.0F, 3.0F, -2.85F}, {4.0F, 3.0F, -2.25F}, {4.0F, -3.0F, 0.0F}};
  for (const Case& c : cases) {
    s.ratio = c.ratio;
    const float slope = 1.0F - 1.0F / c.ratio;
    const float makeup = 0.45F * slope * 8.0F;
    const float level = std::pow(10.0F, (-8.0F + c.over_db) / 20.0F);
    EXPECT_NEAR(20 * std::log10(steady_gain(s, level)), c.want_db + makeup, 2e-3) << c.ratio << " " << c.over_db;
    // The meter must leave the makeup out. For ratio 20 and 6 dB over, the signal ends at -5.7 +
    // 3.42 = -2.28 dB while the meter reads about -5.7.
    ChannelDsp dsp;
    Buffers ch = {std::vector<float>(48000, level)};
    run(dsp, ch, s);
    EXPECT_NEAR(dsp.gain_reduction_db(), c.want_db, 0.02);
  }
}

TEST(Kestra, CompressorDetectorIgnoresNan) {
  Channel s;
  s.comp = true;
  ChannelDsp dsp;
  // The channels share one gain, so a NaN taken in by the detector from the first would spoil the
  // second. The other samples lie at -60 dB, too low to cause a reduction.
  Buffers ch = {{NAN, 0.001F, 0.001F}, {0.001F, 0.001F, 0.001F}};
  run(dsp, ch, s);
  EXPECT_TRUE(std::isfinite(ch[1][0]));
  EXPECT_EQ(dsp.gain_reduction_db(), 0.0F);
}

TEST(Kestra, HissIsPerChannelRepeatableAndScaled) {
  Channel s;
  s.hiss = 1.0F;
  auto render = [&] {
    ChannelDsp dsp;
    Buffers ch(2, std::vector<float>(4800, 0.0F));
    run(dsp, ch, s);
    return ch;
  };
  // Each render starts with a fresh processor, so equal results mean that the noise starts from
  // the same point every time, yet differs between the two channels.
  const Buffers a = render(), b = render();
  EXPECT_EQ(a, b);
  EXPECT_NE(a[0], a[1]);
  // h is about 0.0030, so the peak may reach about 0.0096, and the RMS must exceed about 0.0009 to
  // show that there is noise at all.
  const float h = 1.2F * std::pow(10.0F, -52.0F / 20.0F);
  float peak = 0.0F;
  double energy = 0.0;
  for (float v : a[0]) {
    peak = std::max(peak, std::fabs(v));
    energy += double(v) * v;
  }
  EXPECT_LE(peak, h * 3.2F);
  EXPECT_GT(std::sqrt(energy / 4800.0), 0.3 * h);
  // The lowest setting is 44 dB quieter.
  s.hiss = 0.001F;
  const Buffers quiet = render();
  // 44 dB is a factor of about 0.0063, so a bound of 0.01 leaves some room.
  EXPECT_LT(std::fabs(quiet[0][100]), h * 3.2F * 0.01F);
}

TEST(Kestra, DriveCharactersAndTheirFilters) {
  using davud_dsp::Coeffs;
  using davud_dsp::Shape;
  Channel s;
  s.drive = 0.5F;
  s.character = Character::Air;
  ChannelDsp dsp;
  Buffers ch = {tone(480, 1000, 0.5F)};
  run(dsp, ch, s);
  const auto& lane = dsp.lanes()[0];
  // The shelf after the drive takes back 70 percent of the lift before it: 0.7 x 3.5 = 2.45 dB at
  // the same corner.
  const Coeffs pre = Coeffs::design(Shape::HighShelf, 4500.0F, 0.7F, 3.5F, 48000.0F);
  const Coeffs post = Coeffs::design(Shape::HighShelf, 4500.0F, 0.7F, -2.45F, 48000.0F);
  EXPECT_EQ(lane.drive_pre.b0, pre.b0);
  EXPECT_EQ(lane.drive_post.b0, post.b0);
  // Even uses no filters: the neutral sections keep zero state.
  ChannelDsp even;
  s.character = Character::Even;
  Buffers e = {tone(480, 1000, 0.5F)};
  run(even, e, s);
  EXPECT_EQ(even.lanes()[0].drive_pre.s1, 0.0F);
  // Drive saturates: a full-scale sine comes out quieter at its peak.
  float peak = 0.0F;
  for (float v : e[0]) peak = std::max(peak, std::fabs(v));
  EXPECT_LT(peak, 0.5F);
  EXPECT_GT(peak, 0.3F);
}

TEST(Kestra, FinishMonoWidthAndLimiter) {
  ChannelDsp dsp;
  Channel s;
  s.mono = true;
  Buffers ch = {{1.0F, 0.5F}, {0.0F, -0.5F}};
  finish(dsp, ch, s);
  // Mono averages the pair: (1 + 0) / 2 = 0.5 and (0.5 - 0.5) / 2 = 0.
  EXPECT_EQ(ch[0], (std::vector<float>{0.5F, 0.0F}));
  EXPECT_EQ(ch[1], (std::vector<float>{0.5F, 0.0F}));
  EXPECT_EQ(dsp.limiter_gain(), 1.0F);

  s = Channel{};
  s.limit = true;
  s.ceiling_db = 0.0F;
  // The peak of 2.0 needs a gain of 0.5 to meet the ceiling of 1.0. The gain is common to both
  // channels, so 0.1 becomes 0.05, and the sample before the peak stays untouched because the
  // limiter does not look ahead.
  Buffers lim = {{0.5F, 2.0F, 0.5F}, {0.1F, 0.1F, 0.1F}};
  finish(dsp, lim, s);
  EXPECT_EQ(lim[0][0], 0.5F);
  EXPECT_FLOAT_EQ(lim[0][1], 1.0F);
  EXPECT_FLOAT_EQ(lim[1][1], 0.05F);
  EXPECT_NEAR(dsp.limiter_reduction_db(), -6.0206F, 1e-3);
  EXPECT_GT(dsp.limiter_gain(), 0.5F);  // releasing again

  // Out-of-range ceiling and width act as their limits.
  struct Case {
    float ceiling, width;
    float ceiling_used, width_used;
  };
  // The ceiling is held to -12 to 0 dB and the width to 0 to 2. Each case renders once with the
  // raw values and once with the limits, and the outputs must match exactly.
  for (const Case c : {Case{-20.0F, 3.0F, -12.0F, 2.0F}, Case{5.0F, -1.0F, 0.0F, 0.0F}}) {
    Channel a, b;
    a.limit = b.limit = true;
    a.ceiling_db = c.ceiling;
    a.width = c.width;
    b.ceiling_db = c.ceiling_used;
    b.width = c.width_used;
    ChannelDsp da, db;
    Buffers x = {{0.9F, 0.2F, -0.7F}, {0.1F, 0.6F, 0.3F}}, y = x;
    finish(da, x, a);
    finish(db, y, b);
    EXPECT_EQ(x, y);
  }
}

TEST(Kestra, FinishDoesNothingOutsideKestraOrAtUnitWidth) {
  for (Desk desk : {Desk::Zenk6, Desk::Coriel}) {
    Channel s;
    s.desk = desk;
    s.limit = true;
    s.mono = true;
    s.width = 0.2F;
    ChannelDsp dsp;
    Buffers ch = {{2.0F}, {0.0F}};
    finish(dsp, ch, s);
    EXPECT_EQ(ch[0][0], 2.0F);
    EXPECT_EQ(dsp.limiter_reduction_db(), 0.0F);
  }
  Channel s;
  // So small a deviation counts as unit width. If it were applied, the left sample would become
  // 1.000025 and the exact comparison would fail.
  s.width = 1.00005F;
  ChannelDsp dsp;
  Buffers ch = {{1.0F}, {0.0F}};
  finish(dsp, ch, s);
  EXPECT_EQ(ch[0][0], 1.0F);
  s.width = 1.5F;  // wider: the side grows
  finish(dsp, ch, s);
  // Mid and side are both 0.5. The side grows to 0.75, giving 0.5 + 0.75 = 1.25 and 0.5 - 0.75 =
  // -0.25.
  EXPECT_FLOAT_EQ(ch[0][0], 1.25F);
  EXPECT_FLOAT_EQ(ch[1][0], -0.25F);
}

TEST(Kestra, AModelChangeResetsTheState) {
  Channel s;
  s.comp = true;
  s.limit = true;
  s.ceiling_db = -6.0F;
  ChannelDsp dsp;
  Buffers ch = {std::vector<float>(4800, 0.9F), std::vector<float>(4800, 0.9F)};
  run(dsp, ch, s);
  finish(dsp, ch, s);
  EXPECT_GT(dsp.envelope(), 0.1F);
  EXPECT_LT(dsp.limiter_gain(), 1.0F);
  s.desk = Desk::Coriel;
  Buffers quiet = {std::vector<float>(16, 0.0F), std::vector<float>(16, 0.0F)};
  // The reset happens in process, when it sees another desk than in the call before. Mere decay
  // over 16 silent samples would not bring the envelope to exactly zero.
  run(dsp, quiet, s);
  EXPECT_EQ(dsp.envelope(), 0.0F);
  EXPECT_EQ(dsp.limiter_gain(), 1.0F);
  s.desk = Desk::Kestra;
  run(dsp, ch, s);
  finish(dsp, ch, s);
  s.desk = Desk::Zenk6;
  run(dsp, quiet, s);
  EXPECT_EQ(dsp.envelope(), 0.0F);
}

TEST(Kestra, ShortBuffersAreProcessedOnlyAsFarAsTheyReach) {
  Channel s;
  s.eq = true;
  s.low_db = 6.0F;
  s.comp = true;
  s.drive = 0.3F;
  s.hiss = 0.5F;
  ChannelDsp dsp;
  Buffers ch = {std::vector<float>(64, 0.3F), std::vector<float>(10, 0.3F)};
  // The second channel has 10 samples although 64 frames are asked for, with every stage that
  // keeps state or adds signal switched on.
  run(dsp, ch, s, 64);
  EXPECT_EQ(ch[1].size(), 10U);
  for (float v : ch[1]) EXPECT_TRUE(std::isfinite(v));
}

// --- settings at a position ---

using namespace davud_mix_test;
using davud_model::automation::AutomationLane;
using davud_model::automation::AutomationMode;
using davud_model::automation::AutoParam;
using davud_model::automation::kConsoleSlot;

TEST(ChannelAt, OrdinaryTracksGetThePlainStripWhateverTheSettings) {
  SessionFixture f;
  const auto t = f.add(TrackKind::Audio);
  auto& track = f.at(t);
  track.mixer.channel.desk = Desk::Zenk6;
  track.mixer.channel.limit = true;
  track.mixer.channel.drive = 0.5F;
  track.mixer.channel.width = 0.3F;
  // Neither the stored settings nor these lanes may show in the result: an ordinary track gets the
  // default channel, even when a lane asks for another desk.
  track.automation.push_back(AutomationLane{AutoParam::plugin(kConsoleSlot, "mono"), {{0, 1.0F, 0}}, true});
  track.automation.push_back(AutomationLane{AutoParam::plugin(kConsoleSlot, "desk"), {{0, 2.0F, 0}}, true});
  const Channel c = davud_mix::console::channel_at(f.session.tracks[t], 0);
  EXPECT_EQ(c.desk, Desk::Kestra);
  EXPECT_FALSE(c.limit);
  EXPECT_FALSE(c.mono);
  EXPECT_EQ(c.drive, 0.0F);
  EXPECT_EQ(c.width, 1.0F);
}

TEST(ChannelAt, MasterKeepsItsModelAndAutomationOffAppliesNoLane) {
  SessionFixture f;
  const auto m = f.add(TrackKind::Master);
  auto& master = f.at(m);
  master.mixer.channel.desk = Desk::Coriel;
  master.automation.push_back(AutomationLane{AutoParam::plugin(kConsoleSlot, "lf"), {{0, -3.0F, 0}, {100, 9.0F, 0}}, true});
  master.automation.push_back(AutomationLane{AutoParam::plugin(kConsoleSlot, "desk"), {{0, 1.0F, 0}}, true});
  master.automation.push_back(AutomationLane{AutoParam::plugin(kConsoleSlot, "bogus"), {{0, 1.0F, 0}}, true});
  // Position 50 lies midway between -3 at 0 and 9 at 100, hence 3. The desk lane's value 1 selects
  // Zenk6 over the stored Coriel, and the unknown name is passed over.
  const Channel c = davud_mix::console::channel_at(f.session.tracks[m], 50);
  EXPECT_EQ(c.desk, Desk::Zenk6);
  EXPECT_FLOAT_EQ(c.zenk6.lf_db, 3.0F);
  master.mixer.automation_mode = AutomationMode::Off;
  const Channel off = davud_mix::console::channel_at(f.session.tracks[m], 50);
  EXPECT_EQ(off.desk, Desk::Coriel);
  EXPECT_EQ(off.zenk6.lf_db, 0.0F);
}

}  // namespace console_kestra_test_detail
