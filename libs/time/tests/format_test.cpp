/*
 * Checks how positions and lengths are turned into text and read back in the five time formats.
 * Tables pin down exact texts, accepted inputs and error messages; sweeps over several sample
 * rates and frame rates then check that formatting and parsing undo each other as far as the shown
 * precision allows. The last tests cover the 64-bit limits, the JSON form of the format names and
 * the agreement between grid lines and shown labels. Expected samples in the tables mostly rest on
 * 48 kHz and the default map.
 */
#include "davud/time/format.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "davud/json/codec.h"
#include "davud/time/grid.h"
#include "davud/time/saturating.h"

namespace davud_time::format {
namespace format_test_detail {

using tempo::MeterEvent;
using tempo::TempoEvent;
using tempo::TempoMap;
using tempo::TempoMapData;
using timecode::FrameRate;

// With the default map at this rate a tick is 25 samples, a beat 24000 and a 4/4 bar 96000, which
// explains the factors of 25 in the tables.
constexpr std::uint32_t k48k = 48'000;
constexpr std::int64_t kHour48k = 3600 * 48'000;

TempoMap make_map(std::vector<TempoEvent> tempos, std::vector<MeterEvent> meters) {
  // The constructor neither sorts nor repairs, so callers pass lists in tick order with the first
  // event at tick 0.
  return TempoMap(TempoMapData{std::move(tempos), std::move(meters)});
}

// Tempos 300, 45 and 133 BPM; meters 4/4, 7/8 from bar 3, 6/8 changing
// inside a bar, then 5/4.
TempoMap busy_map() {
  // The tempo changes at 5000 and 9000 fall inside beats. The 7/8 bar starting at 11040 is cut at
  // 12000, so 6/8 starts as bar 5; its second bar, from 14880, is cut at 16000, where 5/4 starts
  // as bar 7.
  return make_map({{0, 300.0}, {5000, 45.0}, {9000, 133.0}},
                  {{0, 4, 4}, {7680, 7, 8}, {12000, 6, 8}, {16000, 5, 4}});
}

// --- ids, labels, names ---

TEST(TimeFormatIds, FromIdMatchesIdsExactlyAndLabelsInAnyCase) {
  struct Case {
    std::string_view text;
    std::optional<TimeFormat> expected;
  };
  // Ids match exactly while labels ignore case, so FEET_FRAMES is refused but FILM FEET is
  // accepted. TIMECODE passes because it matches the label. The enumerator name BarsBeats is
  // neither an id nor a label, and a leading space is not trimmed.
  const Case cases[] = {
      {"bars_beats", TimeFormat::BarsBeats}, {"Bars & Beats", TimeFormat::BarsBeats},
      {"BARS & BEATS", TimeFormat::BarsBeats}, {"min_secs", TimeFormat::MinSecs},
      {"time", TimeFormat::MinSecs},          {"TiMe", TimeFormat::MinSecs},
      {"timecode", TimeFormat::Timecode},     {"TIMECODE", TimeFormat::Timecode},
      {"feet_frames", TimeFormat::FeetFrames}, {"FILM FEET", TimeFormat::FeetFrames},
      {"film feet", TimeFormat::FeetFrames},  {"samples", TimeFormat::Samples},
      {"Samples", TimeFormat::Samples},       {"FEET_FRAMES", std::nullopt},
      {"Min_Secs", std::nullopt},             {"BarsBeats", std::nullopt},
      {"clips_markers", std::nullopt},        {"", std::nullopt},
      {" time", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(from_id<TimeFormat>(c.text), c.expected) << c.text;
}

TEST(TimeFormatIds, IdLabelAndNameOfEveryFormat) {
  struct Case {
    TimeFormat format;
    std::string_view id;
    std::string_view label;
    std::string_view name;
  };
  const Case cases[] = {
      {TimeFormat::BarsBeats, "bars_beats", "Bars & Beats", "BarsBeats"},
      {TimeFormat::MinSecs, "min_secs", "Time", "MinSecs"},
      {TimeFormat::Timecode, "timecode", "Timecode", "Timecode"},
      {TimeFormat::FeetFrames, "feet_frames", "Film Feet", "FeetFrames"},
      {TimeFormat::Samples, "samples", "Samples", "Samples"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(id(c.format), c.id);
    EXPECT_EQ(label(c.format), c.label);
    EXPECT_EQ(name(c.format), c.name);
    // Both the id and the label must lead back to the format they came from.
    EXPECT_EQ(from_id<TimeFormat>(c.id), c.format);
    EXPECT_EQ(from_id<TimeFormat>(c.label), c.format);
  }
}

// --- formatting ---

struct PositionCase {
  const char* what;
  std::int64_t position;
  TimeFormat format;
  std::string_view expected;
  // Rows are filled by position, so a row that sets a later field must also spell out the ones
  // before it. Those defaults let the other rows stay short.
  FrameRate rate = FrameRate::Fps25;
  // Counted in samples and added to the position before the label is made: an hour of samples
  // shows position 0 as 01:00:00:00.
  std::int64_t timecode_start = 0;
  // Counted in frames, unlike timecode_start: 20 frames show position 0 as 1+04, because a foot
  // has 16 frames.
  std::int64_t feet_frames_start = 0;
  std::uint32_t sample_rate = k48k;
  std::optional<TempoMap> map = std::nullopt;
};

// At 48 kHz a frame is 1920 samples at 25 fps and 2000 at 24 fps. Frames round toward minus
// infinity, so sample -1 is already in frame -1, shown as -00:00:00:01 or, in film feet, -1+15.
// Milliseconds round toward zero, so 47 samples show 0.000 and -1 shows -0:00.000.
TEST(FormatPosition, Table) {
  // The drop-frame row is frame 1800 at 1601.6 samples each, the first frame of minute 1, whose
  // labels 00 and 01 are skipped. The capped row has 1 Hz, where the millisecond count would
  // exceed 64 bits; the text it expects equals 9223372036854775807 ms.
  const PositionCase cases[] = {
      {"start", 0, TimeFormat::BarsBeats, "1| 1| 000"},
      {"one beat before the start", -24'000, TimeFormat::BarsBeats, "0| 4| 000"},
      {"half a tick rounds to the start", -12, TimeFormat::BarsBeats, "1| 1| 000"},
      {"one tick before the start", -13, TimeFormat::BarsBeats, "0| 4| 959"},
      {"2/2: ticks wider than three digits", 1200 * 25, TimeFormat::BarsBeats, "1| 1| 1200", FrameRate::Fps25, 0,
       0, k48k, make_map({{0, 120.0}}, {{0, 2, 2}})},
      {"bar 3 beat 2 tick 5", (7680 + 960 + 5) * 25, TimeFormat::BarsBeats, "3| 2| 005"},
      {"61.25 s", 2'940'000, TimeFormat::MinSecs, "1:01.250"},
      {"one hour", kHour48k, TimeFormat::MinSecs, "60:00.000"},
      {"a hundred hours", 100 * kHour48k, TimeFormat::MinSecs, "6000:00.000"},
      {"one sample before the start", -1, TimeFormat::MinSecs, "-0:00.000"},
      {"milliseconds round down", 47, TimeFormat::MinSecs, "0:00.000"},
      {"one millisecond", 48, TimeFormat::MinSecs, "0:00.001"},
      {"negative", -2'940'000, TimeFormat::MinSecs, "-1:01.250"},
      {"sample rate 0 counts as 1 Hz", 61, TimeFormat::MinSecs, "1:01.000", FrameRate::Fps25, 0, 0, 0},
      {"timecode start of an hour", 0, TimeFormat::Timecode, "01:00:00:00", FrameRate::Fps25, kHour48k},
      {"one frame", 1920, TimeFormat::Timecode, "00:00:00:01"},
      {"just before a frame", 1919, TimeFormat::Timecode, "00:00:00:00"},
      {"negative second", -48'000, TimeFormat::Timecode, "-00:00:01:00", FrameRate::Fps24},
      {"one sample before zero", -1, TimeFormat::Timecode, "-00:00:00:01", FrameRate::Fps24},
      {"drop frame after the first minute", 2'882'880, TimeFormat::Timecode, "00:01:00;02",
       FrameRate::Fps29_97Drop},
      {"hours above 99", 100 * kHour48k, TimeFormat::Timecode, "100:00:00:00"},
      {"timecode at sample rate 0", 123'456, TimeFormat::Timecode, "00:00:00:00", FrameRate::Fps25, 0, 0, 0},
      {"one second of film", 48'000, TimeFormat::FeetFrames, "1+08", FrameRate::Fps24},
      {"one frame before the start", -2000, TimeFormat::FeetFrames, "-1+15", FrameRate::Fps24},
      {"feet+frames start", 0, TimeFormat::FeetFrames, "1+04", FrameRate::Fps24, 0, 20},
      {"feet+frames start at sample rate 0", 999, TimeFormat::FeetFrames, "1+04", FrameRate::Fps24, 0, 20, 0},
      {"feet are not padded", 100 * 16 * 2000, TimeFormat::FeetFrames, "100+00", FrameRate::Fps24},
      {"samples", 48'000, TimeFormat::Samples, "48000"},
      {"negative samples", -5, TimeFormat::Samples, "-5"},
      {"smallest position", kInt64Min, TimeFormat::Samples, "-9223372036854775808"},
      {"smallest position in time", kInt64Min, TimeFormat::MinSecs, "-3202559735019:01.162"},
      {"milliseconds capped", kInt64Min, TimeFormat::MinSecs, "-153722867280912:55.807", FrameRate::Fps25, 0, 0,
       1},
  };
  for (const auto& c : cases) {
    // Rows without a map get the default one, with a single tempo and 4/4.
    const TempoMap map = c.map.value_or(TempoMap{});
    EXPECT_EQ(format_position(c.position, c.format, c.sample_rate, map, c.rate, c.timecode_start,
                              c.feet_frames_start),
              c.expected)
        << c.what;
  }
}

// The start matters for bars and beats, where it selects the meter and tempo to measure with. Rows
// in the other formats give odd starts such as 999 to show that the text does not depend on them.
struct LengthCase {
  const char* what;
  std::int64_t start;
  std::int64_t length;
  TimeFormat format;
  std::string_view expected;
  FrameRate rate = FrameRate::Fps25;
  std::optional<TempoMap> map = std::nullopt;
};

TEST(FormatLength, Table) {
  // From 0, 6720 ticks cover one 4/4 bar and one 3/4 bar, yet the expected text is 1 bar and 3
  // beats: the whole length is measured in the 4/4 in force at its start. Starting at tick 3840,
  // 2880 ticks are one full 3/4 bar.
  const TempoMap three_four_from_bar_2 = make_map({{0, 120.0}}, {{0, 4, 4}, {3840, 3, 4}});
  // The first 48000 samples cover 1920 ticks at 25 samples each, the other 48000 cover 960 ticks
  // at 50 each. Together that is 2880 ticks, or 3 beats.
  const TempoMap slower_from_beat_3 = make_map({{0, 120.0}, {1920, 60.0}}, {{0, 4, 4}});
  // A beat is 480 ticks here, so 1000 ticks are 2 beats and 40 ticks.
  const TempoMap six_eight = make_map({{0, 120.0}}, {{0, 6, 8}});
  // Lengths count from zero, unlike positions, so one bar reads 1| 0| 000. A negative length shows
  // as zero in bars and beats but keeps its sign in samples.
  const LengthCase cases[] = {
      {"one 4/4 bar", 0, 96'000, TimeFormat::BarsBeats, "1| 0| 000"},
      {"zero", 0, 0, TimeFormat::BarsBeats, "0| 0| 000"},
      {"negative", 0, -5, TimeFormat::BarsBeats, "0| 0| 000"},
      {"beats and ticks", 24'000, 24'000 + 25 * 7, TimeFormat::BarsBeats, "0| 1| 007"},
      {"measured in the meter at its start", 0, 6720 * 25, TimeFormat::BarsBeats, "1| 3| 000", FrameRate::Fps25,
       three_four_from_bar_2},
      {"a 3/4 bar", 3840 * 25, 2880 * 25, TimeFormat::BarsBeats, "1| 0| 000", FrameRate::Fps25,
       three_four_from_bar_2},
      {"tempo changes act through ticks", 0, 96'000, TimeFormat::BarsBeats, "0| 3| 000", FrameRate::Fps25,
       slower_from_beat_3},
      {"6/8 beats are eighths", 0, 1000 * 25, TimeFormat::BarsBeats, "0| 2| 040", FrameRate::Fps25, six_eight},
      {"one second at 25 fps", 0, 48'000, TimeFormat::Timecode, "00:00:01:00"},
      {"timecode of a length ignores the start", 12'345, 48'000, TimeFormat::Timecode, "00:00:01:00"},
      {"drop frame length", 0, 2'882'880, TimeFormat::Timecode, "00:01:00;02", FrameRate::Fps29_97Drop},
      {"time", 999, 2'940'000, TimeFormat::MinSecs, "1:01.250"},
      {"film", 999, 48'000, TimeFormat::FeetFrames, "1+08", FrameRate::Fps24},
      {"samples", 999, 123, TimeFormat::Samples, "123"},
      {"negative samples", 999, -123, TimeFormat::Samples, "-123"},
  };
  for (const auto& c : cases) {
    const TempoMap map = c.map.value_or(TempoMap{});
    EXPECT_EQ(format_length(c.start, c.length, c.format, k48k, map, c.rate), c.expected) << c.what;
  }
}

// --- parsing ---

struct ParseCase {
  std::string_view text;
  TimeFormat format;
  // The sample position at 48 kHz with the default map, after the start offsets below have been
  // taken off.
  std::int64_t expected;
  FrameRate rate = FrameRate::Fps25;
  std::int64_t timecode_start = 0;
  std::int64_t feet_frames_start = 0;
};

// Bars and beats take runs of bars, dots and spaces as one separator. Missing fields mean the
// first beat and tick 0, a fourth field is ignored, and 2 0 -5 reads as the plain start of bar 2.
// Bar -1 lies two bars before bar 1, at -7680 ticks. In time texts the minutes may have a
// fraction, so 0.5:0 is 30 s, and huge values saturate at plus or minus kInt64Max.
TEST(ParsePosition, Accepted) {
  // Timecode fields fill from the right, so 5 is five frames and 1:00 is one second. At 29.97
  // drop, 00:10:00;00 is frame 10 * 1800 - 9 * 2 = 17982. The frame part of film feet is not
  // limited to 15 and may carry a sign: 0+16 is one foot and 0+-1 is frame -1. Sample texts may
  // hold commas and underscores at irregular places, so 1,2_3 is 123.
  const ParseCase cases[] = {
      {"1| 1| 000", TimeFormat::BarsBeats, 0},
      {"1.1.0", TimeFormat::BarsBeats, 0},
      {"1", TimeFormat::BarsBeats, 0},
      {"2 0 -5", TimeFormat::BarsBeats, 96'000},
      {"  3|2|480 ", TimeFormat::BarsBeats, (7680 + 960 + 480) * 25},
      {"0| 4| 000", TimeFormat::BarsBeats, -24'000},
      {"-1", TimeFormat::BarsBeats, -7680 * 25},
      {"1| 1| 1200", TimeFormat::BarsBeats, 1200 * 25},
      {"1| 9", TimeFormat::BarsBeats, 8 * 24'000},
      {"2|1|0|99", TimeFormat::BarsBeats, 96'000},
      {"+2", TimeFormat::BarsBeats, 96'000},
      {"2||.  1", TimeFormat::BarsBeats, 96'000},
      {"1:30", TimeFormat::MinSecs, 4'320'000},
      {"90", TimeFormat::MinSecs, 4'320'000},
      {"0:90", TimeFormat::MinSecs, 4'320'000},
      {"-1:30", TimeFormat::MinSecs, -4'320'000},
      {"- 1:30", TimeFormat::MinSecs, -4'320'000},
      {"1 : 30", TimeFormat::MinSecs, 4'320'000},
      {"1.5", TimeFormat::MinSecs, 72'000},
      {"+1.5", TimeFormat::MinSecs, 72'000},
      {".5", TimeFormat::MinSecs, 24'000},
      {"5.", TimeFormat::MinSecs, 240'000},
      {"1e1", TimeFormat::MinSecs, 480'000},
      {"2.5E-1", TimeFormat::MinSecs, 12'000},
      {"1e-400", TimeFormat::MinSecs, 0},
      {" 0:00.001 ", TimeFormat::MinSecs, 48},
      {"0.5:0", TimeFormat::MinSecs, 1'440'000},
      {"-0", TimeFormat::MinSecs, 0},
      {"0:-0", TimeFormat::MinSecs, 0},
      {"1e300", TimeFormat::MinSecs, kInt64Max},
      {"-1e300", TimeFormat::MinSecs, -kInt64Max},
      {"00:01:00;02", TimeFormat::Timecode, 2'882'880, FrameRate::Fps29_97Drop},
      {"00:10:00;00", TimeFormat::Timecode, timecode::samples_at_frame(FrameRate::Fps29_97Drop, 17'982, k48k),
       FrameRate::Fps29_97Drop},
      {"00:01:00:00", TimeFormat::Timecode, timecode::samples_at_frame(FrameRate::Fps29_97, 1800, k48k),
       FrameRate::Fps29_97},
      {"00:01:00;04", TimeFormat::Timecode, timecode::samples_at_frame(FrameRate::Fps59_94Drop, 3600, k48k),
       FrameRate::Fps59_94Drop},
      {"01:00:00:00", TimeFormat::Timecode, 0, FrameRate::Fps25, kHour48k},
      {"00:00:00:00", TimeFormat::Timecode, -kHour48k, FrameRate::Fps25, kHour48k},
      {"-00:00:01:00", TimeFormat::Timecode, -48'000, FrameRate::Fps24},
      {"5", TimeFormat::Timecode, 9600},
      {"1:00", TimeFormat::Timecode, 48'000},
      {"1.2.3.4", TimeFormat::Timecode, (3723 * 25 + 4) * 1920},
      {"100:00:00:00", TimeFormat::Timecode, 100 * kHour48k},
      {"00:00:00:99", TimeFormat::Timecode, 99 * 400, FrameRate::Fps120},
      {"1+08", TimeFormat::FeetFrames, 48'000, FrameRate::Fps24},
      {"-1+15", TimeFormat::FeetFrames, -2000, FrameRate::Fps24},
      {" 1 + 8 ", TimeFormat::FeetFrames, 48'000, FrameRate::Fps24},
      {"0+16", TimeFormat::FeetFrames, 32'000, FrameRate::Fps24},
      {"0+-1", TimeFormat::FeetFrames, -2000, FrameRate::Fps24},
      {"1++1", TimeFormat::FeetFrames, 34'000, FrameRate::Fps24},
      {"0+08", TimeFormat::FeetFrames, 0, FrameRate::Fps24, 0, 8},
      {"1+08", TimeFormat::FeetFrames, timecode::samples_at_frame(FrameRate::Fps29_97, 24, k48k),
       FrameRate::Fps29_97},
      {"9223372036854775807+0", TimeFormat::FeetFrames, kInt64Max, FrameRate::Fps24},
      {"-9223372036854775808+0", TimeFormat::FeetFrames, kInt64Min, FrameRate::Fps24},
      {"48,000", TimeFormat::Samples, 48'000},
      {"1_000", TimeFormat::Samples, 1000},
      {"1,2_3", TimeFormat::Samples, 123},
      {"-5", TimeFormat::Samples, -5},
      {"+7", TimeFormat::Samples, 7},
      {"\t42\n", TimeFormat::Samples, 42},
      {"9223372036854775807", TimeFormat::Samples, kInt64Max},
      {"-9,223,372,036,854,775,808", TimeFormat::Samples, kInt64Min},
  };
  const TempoMap map;
  for (const auto& c : cases) {
    const auto got = parse_position(c.text, c.format, k48k, map, c.rate, c.timecode_start, c.feet_frames_start);
    // Must be an ASSERT, since the next line reads the value of got. The streamed error() call
    // runs only on failure, when got does hold an error.
    ASSERT_TRUE(got.has_value()) << "`" << c.text << "` as " << label(c.format) << ": " << got.error().message();
    EXPECT_EQ(*got, c.expected) << "`" << c.text << "` as " << label(c.format);
  }
}

struct RefusedCase {
  std::string_view text;
  TimeFormat format;
  // The full message is compared, so a row also fixes the quoted text and the format word.
  std::string_view message;
  FrameRate rate = FrameRate::Fps25;
};

// Timecode has two spellings of the format word. Text that Timecode::parse cannot read gives the
// lower-case timecode; text with readable fields that name no existing frame gives the label
// Timecode.
TEST(ParsePosition, RefusedWithTheTrimmedTextAndTheFormatLabel) {
  // Minute 1 has no labels 00 and 01 at 29.97 drop, and none from 00 to 03 at 59.94 drop. At plain
  // 29.97 the nominal rate is 30, so 29 is the last frame label. A time such as 1e400 is refused
  // because it exceeds a double, whereas 1e300 fits and is merely capped. For samples, one past
  // kInt64Max is refused instead of capped.
  const RefusedCase cases[] = {
      {"", TimeFormat::BarsBeats, "cannot parse `` as a Bars & Beats value"},
      {"   ", TimeFormat::BarsBeats, "cannot parse `` as a Bars & Beats value"},
      {" 1|x ", TimeFormat::BarsBeats, "cannot parse `1|x` as a Bars & Beats value"},
      {"| .|", TimeFormat::BarsBeats, "cannot parse `| .|` as a Bars & Beats value"},
      {"1:2", TimeFormat::BarsBeats, "cannot parse `1:2` as a Bars & Beats value"},
      {"1|+|2", TimeFormat::BarsBeats, "cannot parse `1|+|2` as a Bars & Beats value"},
      {"1\t2", TimeFormat::BarsBeats, "cannot parse `1\t2` as a Bars & Beats value"},
      {"99999999999999999999", TimeFormat::BarsBeats, "cannot parse `99999999999999999999` as a Bars & Beats value"},
      {"", TimeFormat::MinSecs, "cannot parse `` as a Time value"},
      {"- 90", TimeFormat::MinSecs, "cannot parse `- 90` as a Time value"},
      {"1:2:3", TimeFormat::MinSecs, "cannot parse `1:2:3` as a Time value"},
      {"abc", TimeFormat::MinSecs, "cannot parse `abc` as a Time value"},
      {"1:", TimeFormat::MinSecs, "cannot parse `1:` as a Time value"},
      {":30", TimeFormat::MinSecs, "cannot parse `:30` as a Time value"},
      {"1:-2", TimeFormat::MinSecs, "cannot parse `1:-2` as a Time value"},
      {"-1:-2", TimeFormat::MinSecs, "cannot parse `-1:-2` as a Time value"},
      {"--1", TimeFormat::MinSecs, "cannot parse `--1` as a Time value"},
      {"inf", TimeFormat::MinSecs, "cannot parse `inf` as a Time value"},
      {"NaN", TimeFormat::MinSecs, "cannot parse `NaN` as a Time value"},
      {"1e400", TimeFormat::MinSecs, "cannot parse `1e400` as a Time value"},
      {"0:1e400", TimeFormat::MinSecs, "cannot parse `0:1e400` as a Time value"},
      {"1e", TimeFormat::MinSecs, "cannot parse `1e` as a Time value"},
      {".", TimeFormat::MinSecs, "cannot parse `.` as a Time value"},
      {"1:30s", TimeFormat::MinSecs, "cannot parse `1:30s` as a Time value"},
      {"1,5", TimeFormat::MinSecs, "cannot parse `1,5` as a Time value"},
      {"0x10", TimeFormat::MinSecs, "cannot parse `0x10` as a Time value"},
      {"00:01:00;00", TimeFormat::Timecode, "cannot parse `00:01:00;00` as a Timecode value",
       FrameRate::Fps29_97Drop},
      {"00:01:00;01", TimeFormat::Timecode, "cannot parse `00:01:00;01` as a Timecode value",
       FrameRate::Fps29_97Drop},
      {"00:01:00;03", TimeFormat::Timecode, "cannot parse `00:01:00;03` as a Timecode value",
       FrameRate::Fps59_94Drop},
      {"00:00:00:25", TimeFormat::Timecode, "cannot parse `00:00:00:25` as a Timecode value"},
      {"00:60:00:00", TimeFormat::Timecode, "cannot parse `00:60:00:00` as a Timecode value"},
      {"00:00:60:00", TimeFormat::Timecode, "cannot parse `00:00:60:00` as a Timecode value"},
      {"00:00:00:30", TimeFormat::Timecode, "cannot parse `00:00:00:30` as a Timecode value", FrameRate::Fps29_97},
      {"1:2:3:4:5", TimeFormat::Timecode, "cannot parse `1:2:3:4:5` as a timecode value"},
      {"  1:x  ", TimeFormat::Timecode, "cannot parse `1:x` as a timecode value"},
      {"", TimeFormat::Timecode, "cannot parse `` as a timecode value"},
      {"1:-2", TimeFormat::Timecode, "cannot parse `1:-2` as a timecode value"},
      {"24", TimeFormat::FeetFrames, "cannot parse `24` as a Film Feet value", FrameRate::Fps24},
      {"", TimeFormat::FeetFrames, "cannot parse `` as a Film Feet value"},
      {"1+x", TimeFormat::FeetFrames, "cannot parse `1+x` as a Film Feet value"},
      {"+5", TimeFormat::FeetFrames, "cannot parse `+5` as a Film Feet value"},
      {"1+", TimeFormat::FeetFrames, "cannot parse `1+` as a Film Feet value"},
      {"1.5+2", TimeFormat::FeetFrames, "cannot parse `1.5+2` as a Film Feet value"},
      {"1+2+3", TimeFormat::FeetFrames, "cannot parse `1+2+3` as a Film Feet value"},
      {"", TimeFormat::Samples, "cannot parse `` as a Samples value"},
      {" - ", TimeFormat::Samples, "cannot parse `-` as a Samples value"},
      {"1 000", TimeFormat::Samples, "cannot parse `1 000` as a Samples value"},
      {"1.5", TimeFormat::Samples, "cannot parse `1.5` as a Samples value"},
      {"+-5", TimeFormat::Samples, "cannot parse `+-5` as a Samples value"},
      {",_,", TimeFormat::Samples, "cannot parse `,_,` as a Samples value"},
      {"9223372036854775808", TimeFormat::Samples, "cannot parse `9223372036854775808` as a Samples value"},
      {"0x10", TimeFormat::Samples, "cannot parse `0x10` as a Samples value"},
  };
  const TempoMap map;
  for (const auto& c : cases) {
    const auto got = parse_position(c.text, c.format, k48k, map, c.rate, 0, 0);
    // The streamed *got is evaluated only when parsing unexpectedly succeeded, so it reads an
    // existing value.
    ASSERT_FALSE(got.has_value()) << "`" << c.text << "` as " << label(c.format) << " gave " << *got;
    ASSERT_EQ(got.error().kind(), TimeErrorKind::Parse);
    EXPECT_EQ(got.error().message(), c.message);
  }
}

// --- round trips ---

std::vector<std::int64_t> sweep_positions(std::uint32_t rate) {
  // Gives 489 positions for a rate: 7 around zero and one second, then two for each of the 241
  // values of i.
  const std::int64_t second = rate;
  std::vector<std::int64_t> out = {0, 1, -1, 2, -2, second - 1, -second + 1};
  // Irregular strides so that positions fall at every phase of frames,
  // milliseconds, ticks and beats; out to several hours either side.
  for (std::int64_t i = -120; i <= 120; ++i) {
    // At 48 kHz, i = 120 lies about 3.2 hours out. The second term depends on i squared, so it is
    // the same for i and -i, and the negative positions are not mirror images of the positive
    // ones.
    const std::int64_t p = i * (second * 97 + 12'345) + (i * i * 7919) % (second + 1);
    out.push_back(p);
    // Adds a denser set within about 12 seconds of zero.
    out.push_back(p / 1000);
  }
  return out;
}

// At 44100 Hz a millisecond is 44.1 samples and a frame at 24 fps is 1837.5, so starts have to be
// rounded there. At 48000 and 96000 Hz many of these units are whole.
constexpr std::uint32_t kRates[] = {8'000, 44'100, 48'000, 96'000, 768'000};

TEST(PositionRoundTrip, Samples) {
  const TempoMap map;
  for (std::uint32_t rate : kRates) {
    for (std::int64_t p : sweep_positions(rate)) {
      const auto text = format_position(p, TimeFormat::Samples, rate, map, FrameRate::Fps25, 0, 0);
      // Sample texts lose nothing, so the exact position must return. Comparing the expected
      // object with a number also fails if it holds an error.
      ASSERT_EQ(parse_position(text, TimeFormat::Samples, rate, map, FrameRate::Fps25, 0, 0), p) << text;
    }
  }
}

// The frame a text shows must be the frame that contains the position, with
// frames starting where samples_at_frame puts them, and reading the text back
// must give that frame's start.
void expect_shown_frame_contains(FrameRate fr, std::uint32_t rate, std::int64_t frame, std::int64_t at,
                                 const std::string& text) {
  // Together the two checks say that the position lies from the frame's start up to, but not
  // including, the next one. At 29.97 fps and 48 kHz, frame 2 starts at 3203 and frame 3 at 4805,
  // so samples 3203 to 4804 must show frame 2. A failing ASSERT leaves this helper only, and the
  // calling test goes on.
  ASSERT_LE(timecode::samples_at_frame(fr, frame, rate), at) << text << " for " << at;
  ASSERT_GT(timecode::samples_at_frame(fr, frame + 1, rate), at) << text << " for " << at;
}

TEST(PositionRoundTrip, TimecodeReadsBackTheStartOfTheShownFrame) {
  const TempoMap map;
  for (std::uint32_t rate : kRates) {
    const std::int64_t second = rate;
    // The last start is negative and 123 samples off a whole second, so shown labels do not line
    // up with position 0.
    for (std::int64_t start : {std::int64_t{0}, 3600 * second, -7 * second + 123}) {
      for (FrameRate fr : timecode::kAllFrameRates) {
        for (std::int64_t p : sweep_positions(rate)) {
          const auto text = format_position(p, TimeFormat::Timecode, rate, map, fr, start, 0);
          const auto shown = timecode::Timecode::parse(text);
          ASSERT_TRUE(shown.has_value()) << text;
          const std::int64_t frame = shown->to_frames(fr);
          // The label describes the position after the start was added, hence p + start.
          expect_shown_frame_contains(fr, rate, frame, p + start, text);
          const auto back = parse_position(text, TimeFormat::Timecode, rate, map, fr, start, 0);
          ASSERT_TRUE(back.has_value()) << text << ": " << back.error().message();
          // Parsing takes the start off again, so the result is a position and not a place on the
          // timecode scale.
          ASSERT_EQ(*back, timecode::samples_at_frame(fr, frame, rate) - start) << text;
          // Fails if a frame's rounded start were shown as the frame before it, which is why
          // frames_at counts by rounded starts.
          ASSERT_EQ(format_position(*back, TimeFormat::Timecode, rate, map, fr, start, 0), text);
        }
      }
    }
  }
}

TEST(PositionRoundTrip, FeetFramesReadsBackTheStartOfTheShownFrame) {
  const TempoMap map;
  for (std::uint32_t rate : kRates) {
    // These starts are frame counts: half a foot, and -100, which shows as -7+12 at position 0.
    for (std::int64_t start : {std::int64_t{0}, std::int64_t{8}, std::int64_t{-100}}) {
      for (FrameRate fr : timecode::kAllFrameRates) {
        for (std::int64_t p : sweep_positions(rate)) {
          const auto text = format_position(p, TimeFormat::FeetFrames, rate, map, fr, 0, start);
          const auto plus = text.find('+');
          ASSERT_NE(plus, std::string::npos) << text;
          const std::int64_t feet = std::stoll(text.substr(0, plus));
          const std::int64_t frames = std::stoll(text.substr(plus + 1));
          // The frame part stays between 0 and 15 with two digits even for negative positions; the
          // sign sits on the feet alone.
          ASSERT_TRUE(frames >= 0 && frames < 16 && text.size() - plus - 1 == 2) << text;
          // Feet and frames are added with their own signs, so -1+15 is -16 + 15 = -1. The start
          // is taken off because the text counts from it.
          const std::int64_t frame = feet * 16 + frames - start;
          expect_shown_frame_contains(fr, rate, frame, p, text);
          const auto back = parse_position(text, TimeFormat::FeetFrames, rate, map, fr, 0, start);
          ASSERT_TRUE(back.has_value()) << text << ": " << back.error().message();
          ASSERT_EQ(*back, timecode::samples_at_frame(fr, frame, rate)) << text;
          ASSERT_EQ(format_position(*back, TimeFormat::FeetFrames, rate, map, fr, 0, start), text);
        }
      }
    }
  }
}

TEST(PositionRoundTrip, MinSecsReadsBackWithinTheShownMillisecond) {
  const TempoMap map;
  for (std::uint32_t rate : kRates) {
    // Samples per millisecond, which is 44.1 at 44100 Hz.
    const double per_ms = rate / 1000.0;
    for (std::int64_t p : sweep_positions(rate)) {
      const auto text = format_position(p, TimeFormat::MinSecs, rate, map, FrameRate::Fps25, 0, 0);
      const auto back = parse_position(text, TimeFormat::MinSecs, rate, map, FrameRate::Fps25, 0, 0);
      ASSERT_TRUE(back.has_value()) << text << ": " << back.error().message();
      // The text shows whole milliseconds toward zero.
      ASSERT_LE(std::abs(*back), std::abs(p)) << text;
      // The text drops less than a millisecond. The extra sample allows for the parsed time being
      // turned into a whole sample.
      ASSERT_LT(static_cast<double>(std::abs(p) - std::abs(*back)), per_ms + 1.0) << text;
      // Zero is allowed on either side, because -1 shows as -0:00.000 and reads back as 0.
      ASSERT_TRUE(*back == 0 || (*back < 0) == (p < 0)) << text;
      // The text is stable only when a millisecond is a whole number of samples: at 44100 Hz, 1 ms
      // reads back as sample 44, which is under 1 ms and shows 0.000. Positions under a
      // millisecond are left out because -0:00.000 reads back as 0 and loses its sign.
      if (rate % 1000 == 0 && std::abs(p) >= static_cast<std::int64_t>(per_ms)) {
        ASSERT_EQ(format_position(*back, TimeFormat::MinSecs, rate, map, FrameRate::Fps25, 0, 0), text);
      }
    }
  }
}

TEST(PositionRoundTrip, BarsBeatsReadsBackTheSameTick) {
  const TempoMap maps[] = {TempoMap{}, busy_map()};
  for (const auto& map : maps) {
    for (std::uint32_t rate : kRates) {
      for (std::int64_t p : sweep_positions(rate)) {
        const auto text = format_position(p, TimeFormat::BarsBeats, rate, map, FrameRate::Fps25, 0, 0);
        const auto back = parse_position(text, TimeFormat::BarsBeats, rate, map, FrameRate::Fps25, 0, 0);
        ASSERT_TRUE(back.has_value()) << text << ": " << back.error().message();
        // The text keeps whole ticks, so ticks are compared and not samples. This works because a
        // tick is longer than a sample throughout: the shortest, at 300 BPM and 8 kHz, is 1.67
        // samples, so rounding a tick to the nearest sample still leads back to it.
        ASSERT_EQ(map.samples_to_ticks(*back, rate), map.samples_to_ticks(p, rate)) << text;
        ASSERT_EQ(format_position(*back, TimeFormat::BarsBeats, rate, map, FrameRate::Fps25, 0, 0), text);
      }
    }
  }
}

// --- limits ---

TEST(PositionLimits, NothingOverflowsAtTheSixtyFourBitLimits) {
  const TempoMap slow = make_map({{0, 5.0}}, {{0, 4, 4}});
  const std::int64_t extremes[] = {kInt64Min, kInt64Min + 1, -1, 0, 1, kInt64Max - 1, kInt64Max};
  const TimeFormat formats[] = {TimeFormat::BarsBeats, TimeFormat::MinSecs, TimeFormat::Timecode,
                                TimeFormat::FeetFrames, TimeFormat::Samples};
  for (TimeFormat f : formats) {
    // Includes a rate of 0 and the largest 32-bit value, with the extreme positions also used as
    // starts: 2940 combinations in all.
    for (std::uint32_t rate : {0u, 8'000u, 768'000u, 4'294'967'295u}) {
      for (std::int64_t p : extremes) {
        for (std::int64_t start : extremes) {
          for (FrameRate fr : {FrameRate::Fps23_976, FrameRate::Fps59_94Drop, FrameRate::Fps120}) {
            // These loops check no exact text, just that formatting returns something at the
            // limits. The exact limit values are checked after them.
            const auto text = format_position(p, f, rate, slow, fr, start, start);
            EXPECT_FALSE(text.empty());
            EXPECT_FALSE(format_length(start, p, f, rate, slow, fr).empty());
            // Whatever comes back, it must come back as a value or an error.
            (void)parse_position(text, f, rate, slow, fr, start, start);
          }
        }
      }
    }
  }
  const TempoMap map;
  // The hours alone come to about 1.7e20 samples, far past 64 bits, so the result is capped at the
  // limit on the side of its sign.
  EXPECT_EQ(parse_position("999999999999:00:00:00", TimeFormat::Timecode, k48k, map, FrameRate::Fps25, 0, 0),
            kInt64Max);
  EXPECT_EQ(parse_position("-999999999999:00:00:00", TimeFormat::Timecode, k48k, map, FrameRate::Fps25, 0, 0),
            kInt64Min);
  // Taking off a start of kInt64Min would give 2^63, one more than fits, so the result stops at
  // kInt64Max. The film feet check after it does the same with a start counted in frames.
  EXPECT_EQ(parse_position("0", TimeFormat::Timecode, k48k, map, FrameRate::Fps25, kInt64Min, 0), kInt64Max);
  EXPECT_EQ(parse_position("0+0", TimeFormat::FeetFrames, k48k, map, FrameRate::Fps24, 0, kInt64Min), kInt64Max);
  EXPECT_EQ(parse_position("9223372036854775807", TimeFormat::BarsBeats, k48k, map, FrameRate::Fps25, 0, 0),
            kInt64Max);
  EXPECT_EQ(parse_position("-9223372036854775808", TimeFormat::BarsBeats, k48k, map, FrameRate::Fps25, 0, 0),
            kInt64Min);
  // Position plus start is capped at kInt64Max, which is the sum the second call has with a start
  // of 0, so the texts agree.
  EXPECT_EQ(format_position(kInt64Max, TimeFormat::Timecode, k48k, map, FrameRate::Fps25, kInt64Max, 0),
            format_position(kInt64Max, TimeFormat::Timecode, k48k, map, FrameRate::Fps25, 0, 0));
}


// Adds quotes without escaping, which is enough for names made of letters.
std::string quoted_name(std::string_view name) {
  std::string out;
  out += '"';
  out += name;
  out += '"';
  return out;
}

TEST(TimeFormatJson, NamesAndTheirObjectForm) {
  const TimeFormat all[] = {TimeFormat::BarsBeats, TimeFormat::MinSecs, TimeFormat::Timecode, TimeFormat::FeetFrames,
                            TimeFormat::Samples};
  for (TimeFormat f : all) {
    const std::string quoted = quoted_name(name(f));
    EXPECT_EQ(davud_json::to_text(f), quoted);
    EXPECT_EQ(davud_json::from_text<TimeFormat>(quoted), f);
    // Reading also accepts an object with the name as its key and null as its value, while writing
    // produces the plain string.
    EXPECT_EQ(davud_json::from_text<TimeFormat>("{" + quoted + ": null}"), f);
  }
  struct Refused {
    std::string_view text;
    std::string_view message;
  };
  // JSON takes the enumerator names alone: bars_beats and Time are refused here although from_id
  // accepts both.
  const Refused refused[] = {
      {R"("bars_beats")",
       "unknown variant `bars_beats`, expected one of `BarsBeats`, `MinSecs`, `Timecode`, `FeetFrames`, `Samples`"},
      {R"("Time")",
       "unknown variant `Time`, expected one of `BarsBeats`, `MinSecs`, `Timecode`, `FeetFrames`, `Samples`"},
      {R"(2)", "invalid type: integer `2`, expected string or map"},
  };
  for (const auto& r : refused) {
    const auto got = davud_json::from_text<TimeFormat>(r.text);
    ASSERT_FALSE(got.has_value()) << r.text;
    EXPECT_EQ(got.error().message, r.message);
  }
  // There are two layers: the outer one says that reading succeeded, the inner one that null gave
  // an empty optional.
  const auto optional = davud_json::from_text<std::optional<TimeFormat>>("null");
  ASSERT_TRUE(optional.has_value());
  EXPECT_FALSE(optional->has_value());
}


// Grid lines and counters must agree: a frame line is shown as its own frame,
// a drop-frame second line as the first frame label of its second.
TEST(FormatAndGrid, FrameLinesShowTheirOwnFrame) {
  const TempoMap map;
  const grid::GridValue frame_grid{grid::Timecode{grid::TimecodeValue::Frame}};
  const grid::GridValue second_grid{grid::Timecode{grid::TimecodeValue::Second}};
  for (std::uint32_t rate : kRates) {
    for (FrameRate fr : timecode::kAllFrameRates) {
      // Covers frames on both sides of zero, so rounding of negative lines is checked as well.
      for (std::int64_t k = -400; k <= 400; ++k) {
        const std::int64_t line = frame_grid.abs_line(k, rate, fr);
        const auto text = format_position(line, TimeFormat::Timecode, rate, map, fr, 0, 0);
        ASSERT_EQ(timecode::Timecode::parse(text)->to_frames(fr), k) << text << " at " << rate;
        // Division rounded toward minus infinity, written out independently of floor_div. For k =
        // -1 it gives -(16 / 16) = -1 foot and 15 frames; for k = -16 it gives -(31 / 16) = -1
        // foot and 0 frames.
        const std::int64_t feet = k >= 0 ? k / 16 : -((15 - k) / 16);
        const std::int64_t frames = k - feet * 16;
        ASSERT_EQ(format_position(line, TimeFormat::FeetFrames, rate, map, fr, 0, 0),
                  std::to_string(feet) + (frames < 10 ? "+0" : "+") + std::to_string(frames))
            << k << " at " << rate;
      }
      if (!timecode::is_drop_frame(fr)) continue;
      // Runs past 21 minutes, so minutes 10 and 20, which skip no labels, are reached along with
      // minutes that do.
      for (std::int64_t s = 0; s <= 1300; s += 1) {
        const std::int64_t line = second_grid.abs_line(s, rate, fr);
        const auto shown = timecode::Timecode::parse(format_position(line, TimeFormat::Timecode, rate, map, fr, 0, 0));
        ASSERT_TRUE(shown.has_value());
        ASSERT_EQ(shown->hours * 3600 + shown->minutes * 60 + shown->seconds, s);
        // Second 60 must show 00:01:00;02 at 29.97 drop, while second 600 must show 00:10:00;00.
        // At 59.94 drop a skipping minute starts at label 04.
        const bool skips = shown->seconds == 0 && shown->minutes % 10 != 0;
        ASSERT_EQ(shown->frames, skips ? (timecode::nominal(fr) < 60 ? 2 : 4) : 0) << s;
      }
    }
  }
}

}  // namespace format_test_detail
}  // namespace davud_time::format
