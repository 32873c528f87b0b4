// Timeline and source positions of a clip, its retime map, and trimming
// either end.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "davud/model/clip.h"

namespace clip_timing_test {

using davud_model::ClipId;
using davud_model::SourceId;
using davud_model::clip::AudioContent;
using davud_model::clip::Clip;
using davud_model::clip::Fade;
using davud_model::clip::FadeShape;
using davud_model::clip::GainPoint;
using davud_model::clip::VideoContent;

// Bound of 2^40 that the trim tests expect: starts stay within plus or minus this value, lengths
// within 1 to this value.
constexpr std::int64_t kLimit = std::int64_t{1} << 40;
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// Builds the clip through the factory, which takes the offset before start and length, the reverse
// of this helper's order. Stretch is written to the field afterwards, so a case can store zero, a
// negative number or NaN. Source id 9 is what the retime test later matches against.
Clip audio_clip(std::int64_t start, std::int64_t length, std::int64_t offset, double stretch) {
  Clip c = Clip::audio(ClipId{1}, "a", SourceId{9}, offset, start, length);
  c.stretch = stretch;
  return c;
}

std::int64_t offset_of(const Clip& c) { return davud_model::clip::source_offset(c.content); }

// audio_at yields offset + round((timeline - start) / stretch). With start 1000, offset 500 and
// stretch 2, position 1250 gives 500 + 250 / 2 = 625. Positions before the start are mapped too,
// not clamped.
TEST(ClipTiming, TimelineToSourceAndBack) {
  struct Case {
    Clip clip;
    std::int64_t timeline;
    std::int64_t source;
  };
  // The MIDI clip counts from a source offset of 0, so 1300 maps to 300, or to 300 / 2 = 150 once
  // stretched.
  Clip midi = Clip::midi(ClipId{2}, "m", 1000, 500, {});
  Clip stretched_midi = midi;
  stretched_midi.stretch = 2.0;
  // A stretch of zero, below zero, NaN or infinity behaves as 1, so 1251 gives 500 + 251 = 751
  // instead of a division that yields garbage.
  const std::vector<Case> cases = {
      {audio_clip(1000, 2000, 500, 1.0), 1000, 500},
      {audio_clip(1000, 2000, 500, 1.0), 1250, 750},
      {audio_clip(1000, 2000, 500, 2.0), 1250, 625},
      {audio_clip(1000, 2000, 500, 2.0), 1251, 626},  // 125.5 rounds up
      {audio_clip(1000, 2000, 500, 2.0), 999, 499},   // -0.5 rounds to -1
      {audio_clip(1000, 2000, 500, 1.0000000005), 1251, 751},  // counts as 1
      {audio_clip(1000, 2000, 500, 0.0), 1251, 751},
      {audio_clip(1000, 2000, 500, -1.0), 1251, 751},
      {audio_clip(1000, 2000, 500, std::numeric_limits<double>::quiet_NaN()), 1251, 751},
      {audio_clip(1000, 2000, 500, std::numeric_limits<double>::infinity()), 1251, 751},
      {midi, 1300, 300},
      {stretched_midi, 1300, 150},
      {audio_clip(-5, 10, 0, 1.0), kMax, kMax},  // saturates instead of wrapping
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.clip.audio_at(c.timeline), c.source) << "stretch " << c.clip.stretch << " at " << c.timeline;
  }
  // The way back multiplies by the stretch: 1000 + (625 - 500) * 2 = 1250.
  EXPECT_EQ(audio_clip(1000, 2000, 500, 2.0).pos_of_audio(625), 1250);
  EXPECT_EQ(audio_clip(1000, 2000, 500, 1.0).pos_of_audio(750), 1250);
  // Here source minus offset is already kMax + kMax, which does not fit in 64 bits, so the result
  // has to stop at kMax.
  EXPECT_EQ(audio_clip(kLimit, 10, -kMax, 1.0).pos_of_audio(kMax), kMax);
}

TEST(ClipTiming, TimeMapOnlyWhileThePlayedAudioIsTheMapsOwn) {
  Clip c = audio_clip(0, 100, 0, 1.0);
  EXPECT_EQ(c.time_map(), nullptr);
  c.retime = davud_model::retime::Retime::plain(SourceId{3}, 100);
  // The map was built with id 3, yet it applies as soon as its audio field equals the clip's
  // source 9. Changing that field to 10 makes time_map return null although the map is still
  // stored.
  c.retime->audio = SourceId{9};
  EXPECT_EQ(c.time_map(), &*c.retime);
  c.retime->audio = SourceId{10};
  EXPECT_EQ(c.time_map(), nullptr);
  // A video clip gets no time map here, even with a retime built from its own source id.
  Clip video = Clip::video(ClipId{4}, "v", SourceId{9}, 0, 0, 100);
  video.retime = davud_model::retime::Retime::plain(SourceId{9}, 100);
  EXPECT_EQ(video.time_map(), nullptr);
}

// A clip at 1000 of length 1000 with an envelope dipping at both ends.
Clip enveloped() {
  Clip c = audio_clip(1000, 1000, 5000, 1.0);
  // Point positions count from the clip's start, so the last point lies exactly on the end. The
  // slopes are 6 dB over 500, which the trim cases use for their interpolated levels.
  c.gain_env = {{0, -6.0F}, {500, 0.0F}, {1000, -6.0F}};
  return c;
}

// Moving the start by d adds d to the offset, takes d from the length and shifts the envelope
// points by -d. Trimming to 1250 cuts inside the first slope, so a point is inserted at 0 with -6
// + 6 * 250 / 500 = -3 dB. Extending to 800 shifts the points by +200 and inserts nothing. A
// target of 5000 stops at 1999, one short of the end, where the level is -6 * 499 / 500 = -5.988.
TEST(ClipTrim, StartKeepsTheMaterialInPlace) {
  struct Case {
    std::int64_t to;
    std::int64_t start;
    std::int64_t length;
    std::int64_t offset;
    std::vector<GainPoint> env;
  };
  for (const Case& c : std::vector<Case>{
           {1250, 1250, 750, 5250, {{0, -3.0F}, {250, 0.0F}, {750, -6.0F}}},
           {800, 800, 1200, 4800, {{200, -6.0F}, {700, 0.0F}, {1200, -6.0F}}},
           {5000, 1999, 1, 5999, {{0, -5.988F}, {1, -6.0F}}},
           {1500, 1500, 500, 5500, {{0, 0.0F}, {500, -6.0F}}},  // on an existing point: nothing inserted
           {1000, 1000, 1000, 5000, {{0, -6.0F}, {500, 0.0F}, {1000, -6.0F}}},
       }) {
    Clip clip = enveloped();
    clip.trim_start_to(c.to);
    EXPECT_EQ(clip.start, c.start) << c.to;
    EXPECT_EQ(clip.length, c.length) << c.to;
    EXPECT_EQ(offset_of(clip), c.offset) << c.to;
    // Stops the test on a size mismatch, since the loop below indexes both lists by the expected
    // size.
    ASSERT_EQ(clip.gain_env.size(), c.env.size()) << c.to;
    for (std::size_t i = 0; i < c.env.size(); ++i) {
      EXPECT_EQ(clip.gain_env[i].first, c.env[i].first) << c.to << " point " << i;
      EXPECT_NEAR(clip.gain_env[i].second, c.env[i].second, 1e-5F) << c.to << " point " << i;
    }
    // Whatever the target, trimming the start must leave the end where it was.
    EXPECT_EQ(clip.end(), 2000) << c.to;
  }
}

// The audio offset moves by the trimmed distance divided by the stretch, 251 / 2 rounded to 126.
// The video offset moves by the full 251 despite its stretch of 2, and the MIDI clip keeps offset
// 0 while its start moves.
TEST(ClipTrim, StartMovesTheOffsetThroughTheStretch) {
  Clip stretched = audio_clip(0, 10000, 100, 2.0);
  stretched.trim_start_to(251);
  EXPECT_EQ(offset_of(stretched), 100 + 126);  // 125.5 rounds away from zero
  Clip video = Clip::video(ClipId{3}, "v", SourceId{4}, 100, 0, 10000);
  video.stretch = 2.0;
  video.trim_start_to(251);
  EXPECT_EQ(std::get<VideoContent>(video.content).offset, 100 + 251);
  Clip midi = Clip::midi(ClipId{5}, "m", 0, 10000, {});
  midi.trim_start_to(251);
  EXPECT_EQ(midi.start, 251);
  EXPECT_EQ(offset_of(midi), 0);
}

TEST(ClipTrim, HitPointAndFadesFollow) {
  struct Case {
    bool start_side;
    std::int64_t to;
    std::int64_t snap;
  };
  // The snap point counts from the clip's start, so a start trim to 250 turns 300 into 50, and one
  // to -100 turns it into 400. A result below zero becomes 0. On an end trim it must lie strictly
  // inside the clip: length 301 keeps 300, while lengths 300 and 200 reset it to 0 rather than to
  // the new end.
  for (const Case& c : std::vector<Case>{{true, 250, 50}, {true, 300, 0}, {true, 400, 0}, {true, -100, 400},
                                         {false, 300, 0}, {false, 301, 300}, {false, 200, 0}}) {
    Clip clip = audio_clip(0, 1000, 0, 1.0);
    clip.snap_point = 300;
    if (c.start_side) {
      clip.trim_start_to(c.to);
    } else {
      clip.trim_end_to(c.to);
    }
    EXPECT_EQ(clip.snap_point, c.snap) << (c.start_side ? "start " : "end ") << c.to;
  }
  // Each fade is capped at the new length on its own, so both may span the whole clip and overlap:
  // 800 and 900 become 600, then 400.
  Clip faded = audio_clip(0, 1000, 0, 1.0);
  faded.fade_in = {800, FadeShape::Linear, 0.0F};
  faded.fade_out = {900, FadeShape::Linear, 0.0F};
  faded.trim_end_to(600);
  EXPECT_EQ(faded.fade_in.len, 600);
  EXPECT_EQ(faded.fade_out.len, 600);
  faded.trim_start_to(200);
  EXPECT_EQ(faded.length, 400);
  EXPECT_EQ(faded.fade_in.len, 400);
  EXPECT_EQ(faded.fade_out.len, 400);
}

TEST(ClipTrim, EndStaysWithinLimits) {
  struct Case {
    std::int64_t start;
    std::int64_t to;
    std::int64_t length;
  };
  // The length is bounded twice, by 2^40 itself and by an end no later than 2^40. From start 1000
  // the second bound gives kLimit - 1000; from -kLimit the span would be twice the limit, so the
  // first one applies. Targets at or before the start leave length 1.
  for (const Case& c : std::vector<Case>{{1000, 500, 1},
                                         {1000, 1000, 1},
                                         {0, kLimit * 2, kLimit},
                                         {1000, kLimit * 2, kLimit - 1000},
                                         {-kLimit, kLimit, kLimit},
                                         {0, std::numeric_limits<std::int64_t>::min(), 1}}) {
    Clip clip = enveloped();
    clip.start = c.start;
    clip.trim_end_to(c.to);
    EXPECT_EQ(clip.start, c.start);
    EXPECT_EQ(clip.length, c.length) << c.start << " to " << c.to;
    EXPECT_EQ(clip.gain_env.size(), 3U);  // points past the new end stay
  }
  // Trimming the start to any position keeps the clip 1..2^40 long and bounded.
  for (std::int64_t to : {std::numeric_limits<std::int64_t>::min(), -kLimit * 3, kMax, std::int64_t{0}}) {
    // The end already sits on the limit. A far negative target can therefore reach back just to 0,
    // where the length is 2^40, and kMax leaves the last unit.
    Clip clip = audio_clip(kLimit - 10, 10, 0, 1.0);
    clip.trim_start_to(to);
    EXPECT_GE(clip.length, 1);
    EXPECT_LE(clip.length, kLimit);
    EXPECT_GE(clip.start, -kLimit);
    EXPECT_LE(clip.start, kLimit);
    EXPECT_EQ(clip.end(), kLimit) << to;
  }
}

TEST(ClipTrim, InsertedEnvelopePointStaysFinite) {
  // Levels at the ends of the float range overflow a float interpolation; the
  // point the trim inserts must still be a value a session file can hold.
  Clip clip = audio_clip(0, 1000, 0, 1.0);
  const float big = std::numeric_limits<float>::max();
  // The distance between the two levels is twice the largest float, which is infinity in float
  // arithmetic, although the value halfway is 0.
  clip.gain_env = {{0, -big}, {1000, big}};
  clip.trim_start_to(500);
  ASSERT_EQ(clip.gain_env.size(), 2U);
  EXPECT_TRUE(std::isfinite(clip.gain_env[0].second)) << clip.gain_env[0].second;
  EXPECT_EQ(clip.gain_env[0].first, 0);
}

}  // namespace clip_timing_test
