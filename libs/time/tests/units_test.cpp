/*
 * Checks the small value types the time library rests on: the sample rate limits, the overlap of
 * ranges, and the errors with their texts. Each of the first three tests runs a table of inputs
 * against exact results. The later ones check that tempo texts lose no precision, that a failed
 * timecode parse hands its input back untouched, and that errors compare by kind and contents.
 */
#include "davud/time/units.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "davud/time/timecode.h"

namespace davud_time {
namespace units_test_detail {

TEST(SampleRate, AcceptsOnlyTheValidRange) {
  struct Case {
    std::uint32_t hz;
    bool ok;
  };
  // Both limits, 8000 and 768000, are themselves accepted, and the value one step outside either
  // is refused.
  const Case cases[] = {{8000, true},   {768000, true}, {44100, true},  {7999, false},
                        {768001, false}, {0, false},    {std::numeric_limits<std::uint32_t>::max(), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hz);
    auto r = SampleRate::create(c.hz);
    // Has to stop on a mismatch, since each branch below reads the side of the result that c.ok
    // promises.
    ASSERT_EQ(r.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(r->hz, c.hz);
    } else {
      EXPECT_EQ(r.error().kind(), TimeErrorKind::InvalidSampleRate);
      EXPECT_EQ(r.error().message(), "invalid sample rate " + std::to_string(c.hz));
    }
  }
}

// Ranges are half-open, so the overlap runs from the larger start to the smaller end and exists
// only if that start is below that end. For [0,10) and [5,20) this gives [5,10); for the inverted
// [10,0) it would run from 10 to 0, hence nothing. The full 64-bit row would break a version that
// computes lengths, because end minus start overflows.
TEST(Range, IntersectIsTheStrictOverlapAndSymmetric) {
  struct Case {
    Range a, b;
    std::optional<Range> expected;
  };
  const Case cases[] = {
      {{0, 10}, {10, 20}, std::nullopt},           // touching ranges do not meet
      {{0, 10}, {5, 20}, Range{5, 10}},
      {{5, 5}, {0, 100}, std::nullopt},            // an empty range meets nothing
      {{5, 5}, {5, 5}, std::nullopt},
      {{0, 100}, {20, 30}, Range{20, 30}},         // containment
      {{-50, -10}, {-20, 40}, Range{-20, -10}},    // negative positions are legal
      {{10, 0}, {0, 10}, std::nullopt},            // inverted range is empty
      {{std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}, {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}, Range{std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "[" << c.a.start << "," << c.a.end << ") x [" << c.b.start << ","
                                    << c.b.end << ")");
    EXPECT_EQ(Range::intersect(c.a, c.b), c.expected);
    // Swapping the arguments must change nothing, including which inputs count as empty.
    EXPECT_EQ(Range::intersect(c.b, c.a), c.expected);
  }
}

// Tempos print as plain decimals with the digits needed to read back the same double: 1200.0 has
// no fraction, 1e21 is written out in full, and 0.1 + 0.2 keeps its last digit 4. Parse errors put
// the input and the kind into the message as they are, even when the input is empty.
TEST(TimeError, DisplayTexts) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    TimeError error;
    std::string text;
  };
  const Case cases[] = {
      {TimeError::parse("1:x", "timecode"), "cannot parse `1:x` as a timecode value"},
      {TimeError::parse("", "Bars & Beats"), "cannot parse `` as a Bars & Beats value"},
      {TimeError::invalid_sample_rate(7999), "invalid sample rate 7999"},
      {TimeError::invalid_sample_rate(4294967295u), "invalid sample rate 4294967295"},
      {TimeError::invalid_tempo(1200.0), "invalid tempo 1200"},
      {TimeError::invalid_tempo(2.5), "invalid tempo 2.5"},
      {TimeError::invalid_tempo(4.99), "invalid tempo 4.99"},
      {TimeError::invalid_tempo(-3.0), "invalid tempo -3"},
      {TimeError::invalid_tempo(nan), "invalid tempo NaN"},
      {TimeError::invalid_tempo(inf), "invalid tempo inf"},
      {TimeError::invalid_tempo(-inf), "invalid tempo -inf"},
      {TimeError::invalid_tempo(1e21), "invalid tempo 1000000000000000000000"},
      {TimeError::invalid_tempo(1e-7), "invalid tempo 0.0000001"},
      {TimeError::invalid_tempo(0.1 + 0.2), "invalid tempo 0.30000000000000004"},
      {TimeError::invalid_meter(3, 5), "invalid meter 3/5"},
      {TimeError::invalid_meter(0, 4294967295u), "invalid meter 0/4294967295"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.message(), c.text);
  }
}

TEST(TimeError, BpmTextReadsBackToTheSameValue) {
  // Extremes of the double range: without an exponent, 1e308 needs 309 digits and 5e-324, the
  // smallest positive double, needs over 300 decimal places.
  const double values[] = {1e308, 5e-324, 123.456, 999.9999999999999, 1.0 / 3.0, -0.0};
  for (double v : values) {
    const std::string text = format_bpm(v);
    SCOPED_TRACE(text);
    EXPECT_EQ(text.find_first_of("eE"), std::string::npos);
    double back = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), back);
    ASSERT_EQ(ec, std::errc{});
    // The whole text must be consumed; from_chars would otherwise report success after a valid
    // beginning.
    EXPECT_EQ(ptr, text.data() + text.size());
    EXPECT_EQ(back, v);
    // Needed for -0.0, which compares equal to 0.0 and so would pass the line above even with its
    // sign lost.
    EXPECT_EQ(std::signbit(back), std::signbit(v));
  }
}

// The leading blank matters: parsing tolerates blanks around a field, yet the error must show the
// text as given, not a trimmed copy.
TEST(TimeError, ParseErrorKeepsTheInputUnchanged) {
  auto r = timecode::Timecode::parse(" 1:2:3:4:5");
  ASSERT_FALSE(r.has_value());
  // as_parse gives a null pointer for other kinds of error, so it is checked before being
  // followed.
  ASSERT_NE(r.error().as_parse(), nullptr);
  EXPECT_EQ(r.error().as_parse()->text, " 1:2:3:4:5");
  EXPECT_EQ(r.error().as_parse()->kind, "timecode");
  EXPECT_EQ(r.error().message(), "cannot parse ` 1:2:3:4:5` as a timecode value");
}

TEST(TimeError, KindsAndEquality) {
  EXPECT_EQ(TimeError::parse("a", "b").kind(), TimeErrorKind::Parse);
  EXPECT_EQ(TimeError::invalid_sample_rate(1).kind(), TimeErrorKind::InvalidSampleRate);
  EXPECT_EQ(TimeError::invalid_tempo(1).kind(), TimeErrorKind::InvalidTempo);
  EXPECT_EQ(TimeError::invalid_meter(1, 3).kind(), TimeErrorKind::InvalidMeter);
  EXPECT_EQ(TimeError::invalid_meter(1, 3), TimeError::invalid_meter(1, 3));
  // Same kind and same two numbers, but swapped: equality has to tell the parts of the meter
  // apart.
  EXPECT_NE(TimeError::invalid_meter(1, 3), TimeError::invalid_meter(3, 1));
  EXPECT_EQ(TimeError::invalid_tempo(1).as_parse(), nullptr);
}

}  // namespace units_test_detail
}  // namespace davud_time
