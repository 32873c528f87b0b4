/*
 * Checks the silence scan from its parts up to the edits it makes: limiting the range to a track's
 * material, turning decibels into amplitude, finding the ranges that sound, then cutting clips by
 * them. Most tests load a synthetic source into a session, lay a clip over it and compare exact
 * frames, since a burst is at its full level of 0.5 from its first frame to its last. Others cover
 * refusals, a scan stopped through a shared flag, onset detection and clips much longer than a
 * scan block.
 */
#include "davud/engine/io/strip.h"

#include <gtest/gtest.h>

#include "strip_fixture.h"

namespace strip_scan_test {

namespace st = davud_engine::io::strip;
using davud_model::ClipId;
using davud_time::Range;
using strip_test::Burst;
using strip_test::StripSession;

constexpr std::int64_t kMs = 48;  // frames per millisecond at 48 kHz

TEST(BoundedToTrackTest, LimitsToTheTrackMaterial) {
  StripSession t;
  t.audio(1, 1'000, 2'000, 0);
  // The clip ends at 1,000 + 2,000 = 3,000 and one second of 48,000 frames is allowed after it, so
  // the end is cut to 51,000; the negative start rises to 0.
  EXPECT_EQ(st::bounded_to_track(t.session, t.track, -50, 1'000'000),
            (std::pair<std::int64_t, std::int64_t>{0, 51'000}));
  // A range wholly past the limit collapses to an empty one at the limit. A reversed range, or one
  // on an unknown track, collapses to an empty one at its own start.
  EXPECT_EQ(st::bounded_to_track(t.session, t.track, 100'000, 200'000),
            (std::pair<std::int64_t, std::int64_t>{51'000, 51'000}));
  EXPECT_EQ(st::bounded_to_track(t.session, t.track, 500, 100), (std::pair<std::int64_t, std::int64_t>{500, 500}));
  EXPECT_EQ(st::bounded_to_track(t.session, davud_model::TrackId{77}, 5, 9),
            (std::pair<std::int64_t, std::int64_t>{5, 5}));
}

// Amplitude is 10^(dB / 20), so -20 dB gives 0.1. At -144 dB and at -1000 dB the result is exactly
// zero, NaN counts as -48 dB, and huge values meet a ceiling, as 1e9 dB gives the same amplitude
// as 200 dB.
TEST(StripThresholdTest, DecibelsToAmplitude) {
  EXPECT_NEAR(st::threshold_amplitude(-20.0F), 0.1F, 1e-6F);
  EXPECT_EQ(st::threshold_amplitude(-144.0F), 0.0F);
  EXPECT_EQ(st::threshold_amplitude(-1000.0F), 0.0F);
  EXPECT_EQ(st::threshold_amplitude(std::nanf("")), st::threshold_amplitude(-48.0F));
  EXPECT_EQ(st::threshold_amplitude(1e9F), st::threshold_amplitude(200.0F));
}

// The settings are, in order, the threshold in dB, the shortest silence that splits two sounds,
// and the padding before and after each sound, the last three in frames.
struct RangeCase {
  const char* name;
  std::vector<Burst> bursts;
  st::StripSettings settings;
  std::vector<Range> want;
};

// Silence must last 50 ms (2,400 frames) to split: a gap of 40 ms is 1,920 frames and joins, one
// of 60 ms is 2,880 and splits. Pads of 5 and 20 ms add 240 and 960 frames. In the fourth row 100
// - 240 is held at 0, while 96,000 + 960 may pass the clip's end because the range runs on for a
// second. In the last row -3 dB is about 0.71, above the bursts' 0.5, so nothing sounds.
const RangeCase kRangeCases[] = {
    {"forty_ms_apart_join",
     {{10'000, 20'000}, {20'000 + 40 * kMs, 30'000}},
     {-20.0F, 50 * kMs, 0, 0},
     {{10'000, 30'000}}},
    {"sixty_ms_apart_split",
     {{10'000, 20'000}, {20'000 + 60 * kMs, 30'000}},
     {-20.0F, 50 * kMs, 0, 0},
     {{10'000, 20'000}, {20'000 + 60 * kMs, 30'000}}},
    {"pads", {{10'000, 20'000}}, {-20.0F, 50 * kMs, 5 * kMs, 20 * kMs}, {{10'000 - 240, 20'000 + 960}}},
    {"pads_kept_in_range",
     {{100, 200}, {95'900, 96'000}},
     {-20.0F, 50 * kMs, 5 * kMs, 20 * kMs},
     {{0, 1'160}, {95'660, 96'960}}},
    {"threshold_above_level", {{10'000, 20'000}}, {-3.0F, 50 * kMs, 0, 0}, {}},
};

class RemoveSilenceRanges : public testing::TestWithParam<RangeCase> {};

TEST_P(RemoveSilenceRanges, FindsTheSounds) {
  const RangeCase& c = GetParam();
  StripSession t;
  t.load(strip_test::bursts(96'000, c.bursts));
  t.clip_over(1, 0, 96'000, 0);
  // The range reaches far past the clip: it is cut back to one second after it.
  const auto got = st::remove_silence_ranges(t.session, t.track, 0, 10'000'000, c.settings, nullptr);
  ASSERT_TRUE(got.has_value());
  std::vector<Range> want = c.want;
  EXPECT_EQ(*got, want);
}

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, RemoveSilenceRanges, testing::ValuesIn(kRangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// `count` is what the call returns, which is not always the number of clips left: Separate leaves
// three clips but returns 1.
struct ModeCase {
  st::StripMode mode;
  std::uint64_t count;
  std::vector<Range> clips;  // what is left on the track
};

// The sound at 20,000 to 28,000 has 20,000 silent frames on either side, far over the 2,400 needed
// to split. Strip keeps the sound, Extract keeps what surrounds it, and Separate cuts at both
// edges and removes nothing.
TEST(RemoveSilenceTest, ModesOnOneSoundInTheMiddle) {
  const ModeCase cases[] = {
      {st::StripMode::Strip, 1, {{20'000, 28'000}}},
      {st::StripMode::Extract, 2, {{0, 20'000}, {28'000, 48'000}}},
      {st::StripMode::Separate, 1, {{0, 20'000}, {20'000, 28'000}, {28'000, 48'000}}},
  };
  for (const ModeCase& c : cases) {
    StripSession t;
    t.load(strip_test::bursts(48'000, {{20'000, 28'000}}));
    t.clip_over(1, 0, 48'000, 0);
    const auto count = st::remove_silence(t.session, t.track, 0, 48'000, {-20.0F, 2'400, 0, 0}, c.mode, false);
    ASSERT_TRUE(count.has_value());
    EXPECT_EQ(*count, c.count);
    std::vector<Range> left;
    for (const auto& clip : t.session.track(t.track)->clips()) left.push_back({clip.start, clip.end()});
    EXPECT_EQ(left, c.clips) << static_cast<int>(c.mode);
  }
}

// Clip 1 reads the source from frame 20,000, so the burst that ends at 28,000 there ends at 8,000
// on the timeline, where the clip is trimmed. The muted clip reads the same burst but counts as
// silence, so it goes along with the MIDI clip.
TEST(RemoveSilenceTest, MidiInAGapGoesAndMutedAudioIsSilence) {
  StripSession t;
  t.load(strip_test::bursts(48'000, {{20'000, 28'000}}));
  t.clip_over(1, 0, 10'000, 20'000);                    // plays the sound at 0..8000
  t.midi(2, 12'000, 1'000);                             // lies in the silent gap
  t.clip_over(3, 20'000, 10'000, 20'000).muted = true;  // sound, but muted
  const auto count =
      st::remove_silence(t.session, t.track, 0, 40'000, {-20.0F, 2'400, 0, 0}, st::StripMode::Strip, false);
  ASSERT_TRUE(count.has_value());
  EXPECT_EQ(*count, 1U);
  const auto& clips = t.session.track(t.track)->clips();
  ASSERT_EQ(clips.size(), 1U);
  EXPECT_EQ(clips[0].start, 0);
  EXPECT_EQ(clips[0].end(), 8'000);
}

TEST(RemoveSilenceTest, MoreThanADayIsRefusedBeforeAnyChange) {
  StripSession t;
  // At 8 kHz a day is 8,000 * 86,400 = 691,200,000 frames, and the clip is one frame longer, the
  // smallest length that is refused.
  t.session.sample_rate.hz = 8'000;
  t.audio(1, 0, 8'000LL * 86'400 + 1, 0);
  // A copy taken before the call, so that the last check sees any change made ahead of the
  // refusal.
  const auto before = t.session.track(t.track)->clips();
  const auto got = st::remove_silence(t.session, t.track, 0, 1LL << 40, {}, st::StripMode::Strip, false);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().kind, davud_engine::EngineError::Kind::BadParams);
  EXPECT_EQ(got.error().message, "`Gtr` has more than a day of clips to scan");
  EXPECT_EQ(t.session.track(t.track)->clips(), before);
}

// Unlike a track that is too long, an unknown one gives a successful result of zero.
TEST(RemoveSilenceTest, UnknownTrackDoesNothing) {
  StripSession t;
  const auto got = st::remove_silence(t.session, davud_model::TrackId{404}, 0, 1'000, {}, st::StripMode::Strip, false);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, 0U);
}

TEST(StripScanTest, RunsPerTrackAndStops) {
  StripSession t;
  t.load(strip_test::bursts(48'000, {{1'000, 2'000}}));
  t.clip_over(1, 0, 48'000, 0);
  // The scan holds its own const copy of the session and shares only the stop flag. The values
  // after the flag are the range, the shortest silence, the two pads and, last here rather than
  // first, the threshold.
  st::StripScan scan{{t.track},
                     std::make_shared<const davud_model::session::Session>(t.session),
                     std::make_shared<std::atomic<bool>>(false),
                     0,
                     48'000,
                     100,
                     0,
                     0,
                     -20.0F};
  const auto got = scan.run();
  ASSERT_TRUE(got.has_value());
  ASSERT_EQ(got->size(), 1U);
  EXPECT_EQ(got->front().second, (std::vector<Range>{{1'000, 2'000}}));
  // The flag is raised before the second run, so the same scan now gives an error instead of an
  // empty or partial list.
  scan.stop->store(true);
  const auto stopped = scan.run();
  ASSERT_FALSE(stopped.has_value());
  EXPECT_EQ(stopped.error().kind, davud_engine::EngineError::Kind::NotAvailable);
  EXPECT_EQ(stopped.error().message, "the scan was stopped");
}

TEST(TransientsInTest, FindsBurstOnsetsOnTheTimeline) {
  StripSession t;
  t.load(strip_test::bursts(96'000, {{10'000, 20'000}, {50'000, 60'000}}));
  t.clip_over(1, 1'000, 96'000, 0);
  // An empty range analyses the whole session up to its content end.
  const auto onsets = st::transients_in(t.session, t.track, 5, 5, 0.5F);
  // Only the starts are reported, not the ends of the bursts. The clip begins at 1,000, which
  // moves source frame 10,000 to 11,000 on the timeline; the tolerance of 240 frames is 5 ms.
  ASSERT_EQ(onsets.size(), 2U);
  EXPECT_NEAR(static_cast<double>(onsets[0]), 11'000.0, 240.0);
  EXPECT_NEAR(static_cast<double>(onsets[1]), 51'000.0, 240.0);
}

}  // namespace strip_scan_test

namespace strip_scan_test {

TEST(RemoveSilenceRangesTest, ClipFadesAndOffsetsShapeWhatSounds) {
  StripSession t;
  t.load(strip_test::bursts(48'000, {{0, 48'000}}));
  // An equal-power fade-in over 1000 frames: 0.5 * sin(x * pi / 2) first
  // passes -12 dB (0.2512) a third of the way in.
  auto& clip = t.clip_over(1, 5'000, 20'000, 10'000);
  // `clip` refers to an element of the track's clip list, so the fades are set before another clip
  // is added, which could move it.
  clip.fade_in.len = 1'000;
  clip.fade_out.len = 1'000;
  const auto got = st::remove_silence_ranges(t.session, t.track, 0, 40'000, {-12.0F, 100, 0, 0}, nullptr);
  ASSERT_TRUE(got.has_value());
  ASSERT_EQ(got->size(), 1U);
  // asin(0.502) / (pi / 2) is about 0.335, so the sound starts near 5,335 and, with the fade-out
  // as its mirror image, ends near 24,665.
  const double into = std::asin(0.25119F / 0.5F) / (M_PI / 2.0) * 1'000.0;
  EXPECT_NEAR(static_cast<double>((*got)[0].start), 5'000.0 + into, 2.0);
  EXPECT_NEAR(static_cast<double>((*got)[0].end), 25'000.0 - into, 2.0);
  // A clip reaching past its source's end plays silence there.
  StripSession u;
  u.load(strip_test::bursts(48'000, {{0, 48'000}}));
  // The clip asks for source frames 40,000 to 70,000, but the source ends at 48,000, which leaves
  // 8,000 frames of sound.
  u.clip_over(1, 0, 30'000, 40'000);
  const auto past = st::remove_silence_ranges(u.session, u.track, 0, 30'000, {-12.0F, 100, 0, 0}, nullptr);
  ASSERT_TRUE(past.has_value());
  EXPECT_EQ(*past, (std::vector<Range>{{0, 8'000}}));
}

}  // namespace strip_scan_test

namespace strip_naming_test {

namespace st = davud_engine::io::strip;

// Separate leaves three pieces, two of them new. With `named` false the new pieces get names other
// than the clip's own; with it true they keep "take", ready for a later naming pass.
TEST(RemoveSilenceTest, NamedPiecesAreLeftForTheCaller) {
  for (const bool named : {false, true}) {
    strip_test::StripSession t;
    t.load(strip_test::bursts(48'000, {{20'000, 28'000}}));
    t.session.auto_names[5] = davud_model::session::AutoName{"Take ", 1, 0, "", 5};
    t.clip_over(1, 0, 48'000, 0).auto_name = 5;
    const auto count =
        st::remove_silence(t.session, t.track, 0, 48'000, {-20.0F, 2'400, 0, 0}, st::StripMode::Separate, named);
    ASSERT_TRUE(count.has_value());
    const auto& clips = t.session.track(t.track)->clips();
    ASSERT_EQ(clips.size(), 3U);
    EXPECT_EQ(clips[0].name, "take") << "the first piece keeps the clip";
    for (std::size_t i = 1; i < clips.size(); ++i) {
      if (named) {
        EXPECT_EQ(clips[i].name, "take") << i;
      } else {
        EXPECT_NE(clips[i].name, "take") << i;
      }
    }
  }
}

}  // namespace strip_naming_test

namespace strip_long_clip_test {

namespace st = davud_engine::io::strip;
using davud_time::Range;

// A clip much longer than one scan block, with sounds across and right at the
// places where blocks of any power-of-two size meet: each is found whole, and
// sounds joined by a short gap stay joined across a block edge.
TEST(RemoveSilenceRangesTest, LongClipScannedInBlocksFindsEverySoundWhole) {
  // 262,144 is 2^18. The sound that ends there and the next are 2,000 frames apart, under the
  // 2,400 that split, so they come back as one range from 262,100 to 270,000. The first burst
  // spans 131,072 (2^17), and the two-frame burst lies on both sides of 327,680, which is 5 *
  // 65,536.
  constexpr std::int64_t kFrames = 10 * 48'000;
  strip_test::StripSession t;
  t.load(strip_test::bursts(kFrames, {{131'000, 131'100},
                                      {262'100, 262'144},
                                      {262'144 + 2'000, 270'000},
                                      {327'679, 327'681},
                                      {400'000, kFrames}}));
  t.clip_over(1, 0, kFrames, 0);
  const auto got = st::remove_silence_ranges(t.session, t.track, 0, kFrames, {-20.0F, 2'400, 0, 0}, nullptr);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, (std::vector<Range>{{131'000, 131'100}, {262'100, 270'000}, {327'679, 327'681}, {400'000, kFrames}}));
}

}  // namespace strip_long_clip_test
