/*
 * Checks the metronome click and the count-in by rendering them and comparing the samples with a
 * track built here from a formula. Each expected click is a sample position and an accent flag,
 * which expected_track turns into sound through reference_sample. render_blocks feeds the same
 * stretch to the renderer in pieces, so one expected track serves for several block sizes. The
 * remaining tests cover the sound's length and pitch, the limits on stored settings, the count-in
 * plan and the absence of allocations.
 */
#include "davud/mix/click.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "alloc_counter.h"
#include "session_fixture.h"

namespace click_test_detail {

using namespace davud_mix_test;
namespace click = davud_mix::click;

// The renderers are given no rate of their own, so the sample positions expected below hold only
// while the fixture's session runs at this one.
constexpr std::uint32_t kRate = 48000;
constexpr std::size_t kClickLength = 1440;  // 30 ms at 48 kHz

// The click written out from its definition, independently of the library.
float reference_sample(double note, double velocity, double db, std::size_t j) {
  // Note 84 lies 15 semitones above 69, so its frequency is 440 * 2^(15/12), about 1046.502 Hz.
  const double f = 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
  const float g = std::pow(10.0F, static_cast<float>(db) / 20.0F);
  const float a = static_cast<float>(velocity / 127.0) * g;
  const auto s = static_cast<float>(std::sin(2.0 * M_PI * f * static_cast<double>(j) / kRate));
  // The decay reaches e^-6, about 0.0025, at the click's full length. The sine starts at zero, so
  // a click's first sample is silent and cannot show by itself where the click begins.
  const auto e = static_cast<float>(std::exp(-6.0 * static_cast<double>(j) / kClickLength));
  return a * s * e;
}

struct Expected {
  std::int64_t at;
  bool accent;
};

// Two channels of the expected output over [0, frames).
std::vector<float> expected_track(const std::vector<Expected>& clicks, std::size_t frames, double db = -6.0) {
  // Notes 84 and 72 with velocities 127 and 100 are fixed here, so the comparison holds only for
  // sessions that leave those settings at their defaults. Volume alone can be passed in.
  std::vector<float> out(frames, 0.0F);
  for (const Expected& c : clicks) {
    for (std::size_t j = 0; j < kClickLength; ++j) {
      const std::int64_t i = c.at + static_cast<std::int64_t>(j);
      // The sign is tested before the cast, since a negative position would wrap to a huge
      // unsigned one. A click running past the end is cut there.
      if (i >= 0 && static_cast<std::size_t>(i) < frames)
        out[static_cast<std::size_t>(i)] += c.accent ? reference_sample(84, 127, db, j) : reference_sample(72, 100, db, j);
    }
  }
  return out;
}

struct Rendered {
  std::vector<float> left, right;
};

// Renders [0, frames) in blocks of `block` frames.
Rendered render_blocks(const davud_model::session::Session& s, std::size_t frames, std::size_t block) {
  Rendered r{std::vector<float>(frames), std::vector<float>(frames)};
  for (std::size_t at = 0; at < frames; at += block) {
    // The last block takes what is left: 216000 frames in blocks of 512 end with one of 448.
    const std::size_t n = std::min(block, frames - at);
    std::span<float> ch[2] = {std::span(r.left).subspan(at, n), std::span(r.right).subspan(at, n)};
    // The session is passed as const and the position is absolute, so a click cut by a block's end
    // has to be picked up again from the position alone. At 512 frames the click at 0 spans three
    // calls.
    click::render(s, static_cast<std::int64_t>(at), n, ch, 2);
  }
  return r;
}

// A failed ASSERT leaves only this helper, at the first differing sample. The calling test goes on
// with its next check.
void expect_same(const std::vector<float>& got, const std::vector<float>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) ASSERT_NEAR(got[i], want[i], 1e-6F) << "sample " << i;
}

// Click positions are in samples, while the setups place tempo and meter changes in ticks.
struct ClickCase {
  const char* name;
  std::function<void(SessionFixture&)> setup;
  std::size_t frames;
  std::vector<Expected> clicks;
};

class ClickTable : public testing::TestWithParam<ClickCase> {};

TEST_P(ClickTable, ClicksFallOnTheBeatsWhateverTheBlockSize) {
  SessionFixture f;
  GetParam().setup(f);
  const auto want = expected_track(GetParam().clicks, GetParam().frames);
  // Blocks of 333 put their edges at ever different places within the clicks, and blocks of 48000
  // hold several clicks at once.
  for (const std::size_t block : {512U, 333U, 48000U}) {
    const Rendered r = render_blocks(f.session, GetParam().frames, block);
    SCOPED_TRACE(block);
    expect_same(r.left, want);
    expect_same(r.right, want);
  }
}

// A quarter is 960 ticks, which at 120 BPM is 24000 samples, or 25 samples a tick. Each stretch
// ends before or exactly at the next click: in the first case that one would start at 216000, just
// outside.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClickTable,
    testing::Values(
        ClickCase{"FourFourAt120",
                  [](SessionFixture&) {},
                  216000,
                  {{0, true}, {24000, false}, {48000, false}, {72000, false}, {96000, true}, {120000, false},
                   {144000, false}, {168000, false}, {192000, true}}},
        ClickCase{"SixEightClicksEighths",
                  [](SessionFixture& f) { ASSERT_TRUE(f.session.tempo.set_meter(0, 6, 8)); },
                  84000,
                  {{0, true}, {12000, false}, {24000, false}, {36000, false}, {48000, false}, {60000, false},
                   {72000, true}}},
        ClickCase{"QuartersAllAlike",
                  [](SessionFixture& f) {
                    ASSERT_TRUE(f.session.tempo.set_meter(0, 6, 8));
                    // The 6/8 bar lasts 72000 samples, so the last expected click is the second
                    // bar's downbeat, and it too must stay unaccented.
                    f.session.edit.flags.insert("click.quarters");
                  },
                  84000,
                  // On the quarters, the downbeat included, never between them.
                  {{0, false}, {24000, false}, {48000, false}, {72000, false}}},
        ClickCase{"QuartersAfterAFiveEightBar",
                  [](SessionFixture& f) {
                    ASSERT_TRUE(f.session.tempo.set_meter(0, 5, 8));
                    // Tick 2400 is where the 5/8 bar ends (5 * 480). The quarters start afresh
                    // there, at sample 60000, only 12000 after the previous click, instead of
                    // running on to 72000.
                    ASSERT_TRUE(f.session.tempo.set_meter(2400, 4, 4));
                    f.session.edit.flags.insert("click.quarters");
                  },
                  110000,
                  // 5/8 bar: quarters at 0, 960, 1920; then the 4/4 bar's own quarters from 2400.
                  {{0, false}, {24000, false}, {48000, false}, {60000, false}, {84000, false}, {108000, false}}},
        ClickCase{"TempoAndMeterChange",
                  [](SessionFixture& f) {
                    // Tick 3840 is sample 96000. From there a quarter takes 48000 samples and a
                    // 3/4 bar 144000, which puts the next accent at 240000.
                    ASSERT_TRUE(f.session.tempo.set_tempo(3840, 60.0));
                    ASSERT_TRUE(f.session.tempo.set_meter(3840, 3, 4));
                  },
                  300000,
                  {{0, true}, {24000, false}, {48000, false}, {72000, false},
                   {96000, true}, {144000, false}, {192000, false}, {240000, true}, {288000, false}}},
        ClickCase{"TempoChangeMidBeat",
                  [](SessionFixture& f) { ASSERT_TRUE(f.session.tempo.set_tempo(480, 60.0)); },
                  130000,
                  // 480 ticks at 120 BPM = 12000 samples, then 480 ticks at 60 = 24000 more.
                  {{0, true}, {36000, false}, {84000, false}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Click, ClickBeforeTheBlockFinishesInsideIt) {
  SessionFixture f;
  std::vector<float> block(2000, 0.0F);
  std::span<float> ch[1] = {block};
  click::render(f.session, 480, block.size(), ch, 1);  // the bar-1 click began 10 ms earlier
  for (std::size_t i = 0; i < block.size(); ++i) {
    // The block starts 480 samples into the click, so its first 960 samples carry the remainder
    // and the rest must be silent.
    const float want = i + 480 < kClickLength ? reference_sample(84, 127, -6, i + 480) : 0.0F;
    ASSERT_NEAR(block[i], want, 1e-6F) << i;
  }
  EXPECT_NE(block[100], 0.0F);
}

TEST(Click, AccentedClickHasTheFrequencyOfNote84) {
  const auto sound = click::ClickSound::make(84, 127, -6, kRate);
  EXPECT_EQ(sound.length, kClickLength);
  EXPECT_NEAR(sound.frequency, 1046.502, 1e-3);
  EXPECT_NEAR(click::ClickSound::make(72, 100, -6, kRate).frequency, 523.251, 1e-3);
}

// Each case stores one value and reads it back through a member pointer. Values out of range go to
// the nearest limit, but NaN has to give the default of -6: it compares false with everything, so
// a plain clamp would let it through.
TEST(ClickSettings, DefaultsAndLimits) {
  struct Case {
    const char* key;
    double stored;
    double click::ClickSettings::*field;
    double read;
  } cases[] = {{"click.volume_db", -100, &click::ClickSettings::volume_db, -60},
               {"click.volume_db", 20, &click::ClickSettings::volume_db, 12},
               {"click.volume_db", NAN, &click::ClickSettings::volume_db, -6},
               {"click.accent_velocity", 0, &click::ClickSettings::accent_velocity, 1},
               {"click.normal_velocity", 300, &click::ClickSettings::normal_velocity, 127},
               {"click.accent_note", -5, &click::ClickSettings::accent_note, 0},
               {"click.normal_note", 60, &click::ClickSettings::normal_note, 60}};
  for (const Case& c : cases) {
    davud_model::session::EditState edit;
    // Unrelated keys that sort before and after the click's own must not disturb the reading.
    edit.values["a.before"] = 1.0;
    edit.values[c.key] = c.stored;
    edit.values["zz.after"] = 1.0;
    EXPECT_EQ(click::read_settings(edit).*c.field, c.read) << c.key << " " << c.stored;
  }
  davud_model::session::EditState edit;
  EXPECT_EQ(click::read_settings(edit), click::ClickSettings{});
  edit.flags.insert("click.only_during_record");
  EXPECT_TRUE(click::read_settings(edit).only_during_record);
  EXPECT_FALSE(click::read_settings(edit).quarters);
}

TEST(Click, VolumeIsClampedInTheSound) {
  SessionFixture f;
  f.session.edit.values["click.volume_db"] = -100.0;
  const Rendered quiet = render_blocks(f.session, 2000, 512);
  // At -60 dB the gain is 0.001, still far above the tolerance of 1e-6, so an unclamped -100 dB
  // would be noticed.
  expect_same(quiet.left, expected_track({{0, true}}, 2000, -60.0));
  f.session.edit.values["click.volume_db"] = 20.0;
  const Rendered loud = render_blocks(f.session, 2000, 512);
  expect_same(loud.left, expected_track({{0, true}}, 2000, 12.0));
}

TEST(CountIn, AccentsTheFirstClickOfEveryBar) {
  SessionFixture f;
  // Ten clicks start at 0 to 216000, and the extra 2000 samples let the last one ring out in full.
  const std::size_t frames = 24000 * 9 + 2000;
  std::vector<Expected> clicks;
  for (int i = 0; i < 10; ++i) clicks.push_back({i * 24000, i % 4 == 0});
  const auto want = expected_track(clicks, frames);
  for (const std::size_t block : {512U, 1000U}) {
    std::vector<float> got(frames, 0.0F);
    for (std::size_t at = 0; at < frames; at += block) {
      const std::size_t n = std::min(block, frames - at);
      std::span<float> ch[1] = {std::span(got).subspan(at, n)};
      click::count_in(f.session, static_cast<std::int64_t>(at), n, 24000, 4, ch, 1);
    }
    expect_same(got, want);
  }
}

TEST(CountIn, BeatLengthAndBeatsPerBarAreAtLeastOne) {
  SessionFixture f;
  // With one beat to the bar, each click would be the first of its bar. The flag takes the accents
  // away, which leaves a single sound to sum.
  f.session.edit.flags.insert("click.quarters");
  std::vector<float> got(100, 0.0F);
  std::span<float> ch[1] = {got};
  click::count_in(f.session, 0, got.size(), 0, 0, ch, 1);  // a click on every sample, all normal
  float want = 0.0F;
  // Sample 50 carries 51 overlapping clicks, the oldest at its sample 50 and the newest at 0.
  // Rounding adds up over that many terms, hence the wider tolerance.
  for (std::size_t j = 0; j <= 50; ++j) want += reference_sample(72, 100, -6, j);
  EXPECT_NEAR(got[50], want, 1e-4F);
}

// The plan holds the beat length, the beats in a bar and the total length in samples: two 4/4 bars
// give 2 * 4 * 24000 = 192000. Sample 96000 is tick 3840, where the new meter and tempo already
// apply. The bar count is held to 1 through 16, so 0 gives one bar and 40 gives sixteen.
TEST(CountIn, PlanFollowsTheMeterAndTempoAtTheStart) {
  SessionFixture f;
  ASSERT_TRUE(f.session.tempo.set_meter(3840, 6, 8));
  ASSERT_TRUE(f.session.tempo.set_tempo(3840, 60.0));
  struct Case {
    std::int64_t start;
    std::uint32_t bars;
    click::CountInPlan plan;
  } cases[] = {{0, 2, {24000, 4, 192000}},
               {96000, 2, {24000, 6, 288000}},  // eighths at 60 BPM
               {96000, 0, {24000, 6, 144000}},
               {96000, 40, {24000, 6, 16 * 144000}}};
  for (const Case& c : cases) {
    f.session.edit.countoff_bars = c.bars;
    EXPECT_EQ(click::count_in_plan(f.session, c.start), c.plan) << c.start << " " << c.bars;
  }
}

TEST(Click, RenderingAllocatesNothing) {
  SessionFixture f;
  f.session.edit.values["click.accent_velocity"] = 90.0;
  f.session.edit.flags.insert("click.only_during_record");
  std::vector<float> a(512), b(512);
  std::span<float> ch[2] = {a, b};
  // The counter starts after the buffers and the stored settings exist, because creating those
  // allocates. The settings are there so that reading them is measured along with the rendering.
  davud_testing::AllocationCounter counter;
  for (std::int64_t p = 0; p < 48000; p += 512) {
    click::render(f.session, p, 512, ch, 2);
    click::count_in(f.session, p, 512, 24000, 4, ch, 2);
  }
  EXPECT_EQ(counter.allocations(), 0U);
}

}  // namespace click_test_detail
