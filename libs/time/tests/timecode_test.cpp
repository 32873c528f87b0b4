/*
 * Pins how frame numbers, sample positions, timecode labels and texts convert into one another.
 * The tests start with the frame rate table, go on to the rounding between frames and samples, and
 * then take timecodes through from_frames, to_frames, format and parse and back. Fixed rows give
 * exact answers for chosen inputs, while loops over kAllFrameRates check rules that must hold at
 * each rate. The ends of the 64-bit range, a zero sample rate and malformed text are covered too,
 * since these conversions answer with a saturated value, zero or an error instead of wrapping.
 */
#include "davud/time/timecode.h"

#include <gtest/gtest.h>

#include <string>

#include "davud/time/saturating.h"

namespace davud_time::timecode {
namespace timecode_test_detail {

constexpr std::int64_t kMax = kInt64Max;
constexpr std::int64_t kMin = kInt64Min;

// Walks the expected rows in step with kAllFrameRates, so the order of that array is pinned as
// well as its contents. Each name must also lead back to its own rate.
TEST(FrameRate, TableOfRates) {
  struct Row {
    FrameRate rate;
    // The nominal value is the whole number of labels in a timecode second: 30000/1001 runs
    // slightly under 30 frames a second but still counts frames 0 to 29.
    std::uint32_t num, den, nominal;
    bool drop;
    const char* name;
  };
  const Row rows[] = {
      {FrameRate::Fps23_976, 24000, 1001, 24, false, "Fps23_976"},
      {FrameRate::Fps24, 24, 1, 24, false, "Fps24"},
      {FrameRate::Fps25, 25, 1, 25, false, "Fps25"},
      {FrameRate::Fps29_97, 30000, 1001, 30, false, "Fps29_97"},
      {FrameRate::Fps29_97Drop, 30000, 1001, 30, true, "Fps29_97Drop"},
      {FrameRate::Fps30, 30, 1, 30, false, "Fps30"},
      {FrameRate::Fps47_952, 48000, 1001, 48, false, "Fps47_952"},
      {FrameRate::Fps48, 48, 1, 48, false, "Fps48"},
      {FrameRate::Fps50, 50, 1, 50, false, "Fps50"},
      {FrameRate::Fps59_94, 60000, 1001, 60, false, "Fps59_94"},
      {FrameRate::Fps59_94Drop, 60000, 1001, 60, true, "Fps59_94Drop"},
      {FrameRate::Fps60, 60, 1, 60, false, "Fps60"},
      {FrameRate::Fps100, 100, 1, 100, false, "Fps100"},
      {FrameRate::Fps119_88, 120000, 1001, 120, false, "Fps119_88"},
      {FrameRate::Fps120, 120, 1, 120, false, "Fps120"},
  };
  // Must stop the test on a mismatch, because the loop below indexes kAllFrameRates with the row
  // number. A newly added rate fails here until it gets a row.
  ASSERT_EQ(std::size(rows), kAllFrameRates.size());
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE(r.name);
    EXPECT_EQ(kAllFrameRates[i], r.rate);  // declaration order
    EXPECT_EQ(numerator(r.rate), r.num);
    EXPECT_EQ(denominator(r.rate), r.den);
    EXPECT_EQ(nominal(r.rate), r.nominal);
    EXPECT_EQ(is_drop_frame(r.rate), r.drop);
    EXPECT_EQ(name(r.rate), r.name);
    EXPECT_EQ(frame_rate_from_name(r.name), r.rate);
  }
  // Name lookup is exact: a change of case, a trailing space, a missing prefix or a dot in place
  // of the underscore gives nullopt.
  for (const char* bad : {"fps30", "30", "FPS30", "Fps30 ", "", "Fps29.97"}) {
    EXPECT_EQ(frame_rate_from_name(bad), std::nullopt) << bad;
  }
}

// At 29.97 fps and 48 kHz a frame lasts 48000 x 1001 / 30000 = 1601.6 samples, so frame 1 starts
// at 1602 after rounding.
TEST(FrameRate, SamplesAtFrameAndFramesAt) {
  const FrameRate r = FrameRate::Fps29_97;
  EXPECT_EQ(samples_at_frame(r, 1, 48000), 1602);
  EXPECT_EQ(samples_at_frame(r, -1, 48000), -1602);
  EXPECT_EQ(samples_at_frame(r, 0, 48000), 0);
  // Sample 1601 lies past no rounded start but that of frame 0. Dividing 1601 by 1601.6 agrees
  // here, but not at sample 3203 below, so frames_at has to follow the rounded starts.
  EXPECT_EQ(frames_at(r, 1601, 48000), 0);
  EXPECT_EQ(frames_at(r, 1602, 48000), 1);
  EXPECT_EQ(frames_at(r, -1, 48000), -1);
  EXPECT_EQ(frames_at(r, -1601, 48000), -1);
  EXPECT_EQ(frames_at(r, -1602, 48000), -1);  // frame -1 starts at -1602
  EXPECT_EQ(frames_at(r, -1603, 48000), -2);
  // Frame 2 starts at 3203, rounded down from 3203.2: its first sample is frame 2.
  EXPECT_EQ(samples_at_frame(r, 2, 48000), 3203);
  EXPECT_EQ(frames_at(r, 3202, 48000), 1);
  EXPECT_EQ(frames_at(r, 3203, 48000), 2);
  EXPECT_EQ(samples_at_frame(FrameRate::Fps25, 3, 44100), 5292);
  // 48,000 x 1001 / 24,000 = 2002 exactly; at 44.1 kHz 1839.3375 rounds down.
  EXPECT_EQ(samples_at_frame(FrameRate::Fps23_976, 1, 48000), 2002);
  EXPECT_EQ(samples_at_frame(FrameRate::Fps23_976, 1, 44100), 1839);
  // Halves round up: 1 frame of 24 fps at 8,004 Hz is 333.5 samples.
  EXPECT_EQ(samples_at_frame(FrameRate::Fps24, 1, 8004), 334);
  // The negative half goes away from zero, -333.5 to -334, which keeps negative frames an exact
  // mirror of positive ones.
  EXPECT_EQ(samples_at_frame(FrameRate::Fps24, -1, 8004), -334);

  // A sample rate of 0 gives frame 0 for any position, so there is no division by zero.
  for (std::int64_t s : {kMin, std::int64_t{-1}, std::int64_t{0}, std::int64_t{1}, kMax}) {
    EXPECT_EQ(frames_at(r, s, 0), 0) << s;
  }
  // Out-of-range results saturate or become 0, never wrap.
  EXPECT_EQ(samples_at_frame(FrameRate::Fps23_976, kMax, 768000), kMax);
  EXPECT_EQ(samples_at_frame(FrameRate::Fps23_976, kMin, 768000), kMin);
  // The two directions differ on overflow: samples_at_frame clamps to the nearer limit, whereas
  // frames_at gives 0 when the frame number does not fit. Here it would be 120 times kMax.
  EXPECT_EQ(frames_at(FrameRate::Fps120, kMax, 1), 0);
  EXPECT_EQ(frames_at(FrameRate::Fps120, kMin, 1), 0);
  // The product before the division is far beyond 64 bits but the quotient fits, so a real frame
  // number is expected and not the 0 of the overflow case.
  EXPECT_EQ(frames_at(FrameRate::Fps23_976, kMax, 4294967295u), 51488119444);
}

TEST(FrameRate, ConversionsMatchExactRationalArithmetic) {
  for (FrameRate rate : kAllFrameRates) {
    const Int128 num = numerator(rate);
    const Int128 den = denominator(rate);
    for (std::uint32_t sr : {8000u, 44100u, 48000u, 96000u, 768000u}) {
      // A frame start is within half a sample of the exact time; negative
      // frames mirror positive ones.
      for (std::int64_t f = 0; f <= 400; ++f) {
        const std::int64_t s = samples_at_frame(rate, f, sr);
        // Multiplying by num clears the fraction, so no rounding enters the check itself. For
        // frame 1 at 29.97 fps and 48 kHz: 1602 x 30000 - 48000 x 1001 = 12000, and twice that is
        // within 30000.
        const Int128 error = Int128{s} * num - Int128{f} * sr * den;  // in units of 1/num samples
        ASSERT_LE(2 * (error < 0 ? -error : error), num) << name(rate) << " at " << sr << " frame " << f;
        ASSERT_EQ(samples_at_frame(rate, -f, sr), -s);
      }
      // frames_at gives the frame whose (rounded) start is the last one at or
      // before the position, on both sides of zero, so every frame's first
      // sample reads back as that frame.
      for (std::int64_t x = -5000; x <= 5000; x += 3) {
        const std::int64_t f = frames_at(rate, x, sr);
        ASSERT_LE(samples_at_frame(rate, f, sr), x) << name(rate) << " at " << sr << " sample " << x;
        ASSERT_GT(samples_at_frame(rate, f + 1, sr), x) << name(rate) << " at " << sr << " sample " << x;
      }
      // This holds because a frame is longer than a sample at each pairing; the shortest is 8000 /
      // 120, about 66.7 samples. With less than one sample per frame, neighbouring frames would
      // share a start and could not be told apart.
      for (std::int64_t f = -400; f <= 400; ++f) {
        ASSERT_EQ(frames_at(rate, samples_at_frame(rate, f, sr), sr), f) << name(rate) << " at " << sr;
      }
    }
  }
}

// One frame number with its label and text; the label must convert to both of the others.
struct FramesCase {
  FrameRate rate;
  std::int64_t frames;
  Timecode tc;
  const char* text;
};

// Drop-frame skips labels, not frames. At 29.97 each minute skips two labels unless its number
// divides by ten, so ten minutes hold 10 x 1800 - 9 x 2 = 17982 frames. At 59.94 four are skipped:
// 36000 - 36 = 35964. Hours do not wrap at 24, as the 30 and 123 hour rows show.
TEST(Timecode, FromFramesToFramesAndFormat) {
  const FramesCase cases[] = {
      {FrameRate::Fps29_97Drop, 1799, {0, 0, 59, 29, false}, "00:00:59;29"},
      {FrameRate::Fps29_97Drop, 1800, {0, 1, 0, 2, false}, "00:01:00;02"},
      {FrameRate::Fps29_97Drop, 17982, {0, 10, 0, 0, false}, "00:10:00;00"},
      {FrameRate::Fps29_97Drop, 17981, {0, 9, 59, 29, false}, "00:09:59;29"},
      {FrameRate::Fps29_97Drop, 0, {0, 0, 0, 0, false}, "00:00:00;00"},
      {FrameRate::Fps29_97Drop, -1800, {0, 1, 0, 2, true}, "-00:01:00;02"},
      {FrameRate::Fps59_94Drop, 3600, {0, 1, 0, 4, false}, "00:01:00;04"},
      {FrameRate::Fps59_94Drop, 35964, {0, 10, 0, 0, false}, "00:10:00;00"},
      {FrameRate::Fps29_97, 1800, {0, 1, 0, 0, false}, "00:01:00:00"},
      {FrameRate::Fps25, 25 * 3600 * 30, {30, 0, 0, 0, false}, "30:00:00:00"},
      {FrameRate::Fps25, -25, {0, 0, 1, 0, true}, "-00:00:01:00"},
      {FrameRate::Fps24, -24, {0, 0, 1, 0, true}, "-00:00:01:00"},
      {FrameRate::Fps25, 93779, {1, 2, 31, 4, false}, "01:02:31:04"},
      {FrameRate::Fps120, 120 * 3600 * 123 + 7, {123, 0, 0, 7, false}, "123:00:00:07"},
  };
  for (const FramesCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Timecode::from_frames(c.frames, c.rate), c.tc);
    EXPECT_EQ(c.tc.to_frames(c.rate), c.frames);
    EXPECT_EQ(c.tc.format(c.rate), c.text);
  }
  // The skipped label 00:01:00;00 reads as the frame before the minute.
  EXPECT_EQ((Timecode{0, 1, 0, 0, false}).to_frames(FrameRate::Fps29_97Drop), 1798);
  // The same fields give a different text by rate: the separator before the frames is a semicolon
  // at drop-frame rates and a colon otherwise.
  EXPECT_EQ((Timecode{1, 2, 3, 4, false}).format(FrameRate::Fps25), "01:02:03:04");
  EXPECT_EQ((Timecode{1, 2, 3, 4, false}).format(FrameRate::Fps29_97Drop), "01:02:03;04");
}

TEST(Timecode, FramesRoundTripAtEveryRate) {
  for (FrameRate rate : kAllFrameRates) {
    const std::int64_t day = static_cast<std::int64_t>(nominal(rate)) * 86400;
    // 4999 shares no factor with any nominal rate, so the samples do not keep landing on the same
    // frame within a second.
    for (std::int64_t f = -day; f <= day; f += 4999) {
      const Timecode tc = Timecode::from_frames(f, rate);
      ASSERT_EQ(tc.to_frames(rate), f) << name(rate) << " " << f;
      ASSERT_LT(tc.frames, static_cast<std::int64_t>(nominal(rate)));
      ASSERT_LT(tc.seconds, 60);
      ASSERT_LT(tc.minutes, 60);
      // The text does not carry the rate, apart from its separator, so to_frames has to be given
      // the same rate again.
      auto parsed = Timecode::parse(tc.format(rate));
      ASSERT_TRUE(parsed.has_value());
      ASSERT_EQ(parsed->to_frames(rate), f);
    }
  }
}

// Even the hours alone overflow 64 bits when turned into frames, so the total must clamp. The
// negative side clamps to kMin, one further out than -kMax.
TEST(Timecode, ExtremeValuesSaturate) {
  const Timecode huge{kMax, kMax, kMax, kMax, false};
  EXPECT_EQ(huge.to_frames(FrameRate::Fps120), kMax);
  Timecode huge_negative = huge;
  huge_negative.negative = true;
  EXPECT_EQ(huge_negative.to_frames(FrameRate::Fps59_94Drop), kMin);
  EXPECT_EQ(huge.to_samples(FrameRate::Fps23_976, 768000), kMax);
  // The magnitude of kMin is 2^63, which int64 cannot hold, so plain negation would overflow here.
  const Timecode low = Timecode::from_frames(kMin, FrameRate::Fps59_94Drop);
  EXPECT_TRUE(low.negative);
  EXPECT_GT(low.hours, 0);
  // Skipped labels push the label number above the frame number, so for kMax a label count held in
  // int64 would overflow.
  const Timecode high = Timecode::from_frames(kMax, FrameRate::Fps29_97Drop);
  EXPECT_EQ(high.to_frames(FrameRate::Fps29_97Drop), kMax);
  // 2^63 = 25 x 368934881474191032 + 8, hence the final 08. Clamping the magnitude to kMax would
  // show 07.
  EXPECT_EQ(Timecode::from_frames(kMin, FrameRate::Fps25).format(FrameRate::Fps25), "-102481911520608:37:12:08");
}

TEST(Timecode, Samples) {
  EXPECT_EQ(Timecode::from_samples(48000, FrameRate::Fps25, 48000), (Timecode{0, 0, 1, 0, false}));
  // Positions round down to a frame, so the sample just before zero already belongs to frame -1.
  EXPECT_EQ(Timecode::from_samples(-1, FrameRate::Fps25, 48000), (Timecode{0, 0, 0, 1, true}));
  // A zero sample rate yields the default timecode, whatever the position.
  EXPECT_EQ(Timecode::from_samples(123456789, FrameRate::Fps25, 0), Timecode{});
  // The label stands for frame 1800, not 1802, so the two skipped labels must be taken off before
  // the conversion to samples.
  EXPECT_EQ((Timecode{0, 1, 0, 2, false}).to_samples(FrameRate::Fps29_97Drop, 48000),
            samples_at_frame(FrameRate::Fps29_97Drop, 1800, 48000));
  EXPECT_EQ((Timecode{0, 0, 1, 0, true}).to_samples(FrameRate::Fps24, 48000), -48000);
}

// The expected value is compared field by field as parsed, with nothing carried over: 75 seconds
// stay 75.
struct ParseCase {
  const char* text;
  Timecode tc;
};

// Fields fill from the right, so a lone number means frames and 2:3:4 has no hours. The separators
// may be mixed, and blanks may surround each field. A leading minus marks the whole value, even in
// -0:5 where the first field is zero; a later field may carry a minus if it is zero. Parsing takes
// no rate, so 99 frames cannot be judged too large.
TEST(Timecode, ParseAccepts) {
  const ParseCase cases[] = {
      {"1:02:03:04", {1, 2, 3, 4, false}},
      {"01;02;03;04", {1, 2, 3, 4, false}},
      {"1.2.3.4", {1, 2, 3, 4, false}},
      {"1:2;3.4", {1, 2, 3, 4, false}},
      {"1:2:75:99", {1, 2, 75, 99, false}},
      {"1:75:00:99", {1, 75, 0, 99, false}},
      {"5", {0, 0, 0, 5, false}},
      {"+5", {0, 0, 0, 5, false}},
      {"  -10  ", {0, 0, 0, 10, true}},
      {"\t-1:00\n", {0, 0, 1, 0, true}},
      {"2:3:4", {0, 2, 3, 4, false}},
      {" 1 : 2 ", {0, 0, 1, 2, false}},
      {"-0:5", {0, 0, 0, 5, true}},
      {"1:-0", {0, 0, 1, 0, false}},
      {"9223372036854775807", {0, 0, 0, kMax, false}},
      {"00:00:00:00", {0, 0, 0, 0, false}},
  };
  for (const ParseCase& c : cases) {
    auto r = Timecode::parse(c.text);
    ASSERT_TRUE(r.has_value()) << c.text;
    EXPECT_EQ(*r, c.tc) << c.text;
  }
}

// Refused are empty fields, more than four fields, doubled signs, signed nonzero later fields and
// digits outside ASCII. Both 2^63 and -2^63 fail, although the latter fits int64, because the
// digits are limited to kMax apart from the sign.
TEST(Timecode, ParseRefusesWithTheUnchangedText) {
  const char* bad[] = {
      "",           "   ",     "-",        "1:2:3:4:5", " 1:2:3:4:5", "1::2",  "1:2:",  ":1",
      "a:b",        "1:-2",    "1:+",      "--5",        "1:2x",       "0x10",  "1 2",   "1,2",
      "１",         "9223372036854775808", "-9223372036854775808", "1e3", "+-1",   "1:2:3:4:",
      "12:34:56;7a",
  };
  for (const char* text : bad) {
    auto r = Timecode::parse(text);
    // Stops before error() is called on a result that holds a value.
    ASSERT_FALSE(r.has_value()) << text;
    ASSERT_EQ(r.error().kind(), TimeErrorKind::Parse);
    EXPECT_EQ(r.error().as_parse()->text, text);
    EXPECT_EQ(r.error().as_parse()->kind, "timecode");
    EXPECT_EQ(r.error().message(), std::string("cannot parse `") + text + "` as a timecode value");
  }
  // Embedded NUL and bytes that are not text are refused, not read past.
  const std::string with_nul("1:2\0:3", 6);
  // The explicit length of 6 keeps the NUL and what follows it. Built from the bare literal, the
  // string would end at 1:2, which is valid.
  EXPECT_FALSE(Timecode::parse(with_nul).has_value());
  EXPECT_EQ(Timecode::parse(with_nul).error().as_parse()->text, with_nul);
  EXPECT_FALSE(Timecode::parse("\xff\xfe").has_value());
}

TEST(FeetFrames, SplitsIntoFeetOfSixteenFrames) {
  struct Case {
    std::int64_t samples;
    FrameRate rate;
    std::uint32_t sr;
    std::int64_t start;
    FeetFrames expected;
  };
  // Feet round down so that the frame part stays within 0 to 15: frame -1 is foot -1 frame 15, and
  // -17 = -2 x 16 + 15. The first row elapses 24 frames, one foot and 8. The start is a frame
  // count, added after the samples are converted.
  const Case cases[] = {
      {48000, FrameRate::Fps24, 48000, 0, {1, 8}},
      {-1, FrameRate::Fps24, 48000, 0, {-1, 15}},
      {0, FrameRate::Fps24, 48000, 0, {0, 0}},
      {0, FrameRate::Fps24, 48000, 33, {2, 1}},
      {0, FrameRate::Fps24, 48000, -17, {-2, 15}},
      {48000, FrameRate::Fps24, 0, 5, {0, 5}},               // sample rate 0: no frames elapsed
      {kMax, FrameRate::Fps24, 8000, kMax, {kMax >> 4, 15}},  // the start addition saturates
      {kMin, FrameRate::Fps24, 8000, kMin, {kMin >> 4, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(feet_frames(c.samples, c.rate, c.sr, c.start), c.expected) << c.samples << " start " << c.start;
  }
}

}  // namespace timecode_test_detail
}  // namespace davud_time::timecode
