/*
 * Checks how the time types turn into JSON text and back through to_text and from_text, with exact
 * compact output, exact error wording and the input forms a reader accepts. Reading checks shape
 * and type, not musical sense: a map with unsorted tempos or no meters reads as stored, and a
 * later sanitize call repairs it. The tempo map's elapsed index stays out of the text and is
 * rebuilt on reading.
 */
#include "davud/time/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace davud_time {
namespace json_test_detail {

using davud_json::from_text;
using davud_json::Layout;
using davud_json::to_text;
using tempo::MeterEvent;
using tempo::TempoEvent;
using tempo::TempoMap;
using tempo::TempoMapData;
using timecode::FrameRate;

// A failed read's message, without the place.
template <class T>
std::string read_error(std::string_view text) {
  // Hands back a fixed marker when the read succeeds, so a comparison against an expected message
  // fails with readable output instead of touching an error that is not there.
  auto r = from_text<T>(text);
  if (r.has_value()) return "(read succeeded)";
  return r.error().message;
}

TEST(TimeJson, SampleRateIsABareInteger) {
  EXPECT_EQ(to_text(SampleRate{48000}, Layout::Compact), "48000");
  EXPECT_EQ(from_text<SampleRate>("44100"), SampleRate{44100});
  // Any u32 reads; the range is left to the session's repair.
  EXPECT_EQ(from_text<SampleRate>("7999"), SampleRate{7999});
  // The largest u32 is 2^32 - 1 = 4294967295. One more is refused as a value error rather than
  // wrapping to 0, while a number with a decimal point is a type error even when it is whole.
  EXPECT_EQ(from_text<SampleRate>("4294967295"), SampleRate{4294967295u});
  EXPECT_EQ(read_error<SampleRate>("4294967296"), "invalid value: integer `4294967296`, expected u32");
  EXPECT_EQ(read_error<SampleRate>("-1"), "invalid value: integer `-1`, expected u32");
  EXPECT_EQ(read_error<SampleRate>("48000.0"), "invalid type: floating point `48000.0`, expected u32");
  EXPECT_EQ(read_error<SampleRate>("\"48000\""), "invalid type: string \"48000\", expected u32");
}

TEST(TimeJson, RangeRecord) {
  EXPECT_EQ(to_text(Range{-5, 10}, Layout::Compact), R"({"start":-5,"end":10})");
  EXPECT_EQ(to_text(std::optional<Range>{}, Layout::Compact), "null");
  // A row with a range must read as that range and leaves its error unused; a row with nullopt
  // must fail with exactly that message.
  struct Case {
    const char* text;
    std::optional<Range> range;
    const char* error;
  };
  // Unknown keys are skipped and key order is free, but a repeated key is refused. The array form
  // takes start, then end, and needs both, so [1] fails on its length rather than on a missing
  // field.
  const Case cases[] = {
      {R"({"start": 1, "end": 2})", Range{1, 2}, ""},
      {R"({"start": 1, "end": 2, "x": 3})", Range{1, 2}, ""},
      {R"({"end": 2, "start": 1})", Range{1, 2}, ""},
      {R"([1, 2])", Range{1, 2}, ""},
      {R"({"start": -9223372036854775808, "end": 9223372036854775807})",
       Range{std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}, ""},
      {R"({"end": 5})", std::nullopt, "missing field `start`"},
      {R"({"start": 5})", std::nullopt, "missing field `end`"},
      {R"({"start": 1, "start": 2, "end": 3})", std::nullopt, "duplicate field `start`"},
      {R"({"start": 1.5, "end": 2})", std::nullopt, "invalid type: floating point `1.5`, expected i64"},
      {R"({"start": 9223372036854775808, "end": 2})", std::nullopt,
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"([1])", std::nullopt, "invalid length 1, expected struct Range with 2 elements"},
      {R"("x")", std::nullopt, "invalid type: string \"x\", expected struct Range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = from_text<Range>(c.text);
    if (c.range) {
      ASSERT_TRUE(r.has_value()) << r.error().text();
      EXPECT_EQ(*r, *c.range);
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().message, c.error);
      EXPECT_TRUE(r.error().position.has_value());
    }
  }
}

TEST(TimeJson, TempoAndMeterEvents) {
  EXPECT_EQ(to_text(TempoEvent{1920, 60.5}, Layout::Compact), R"({"tick":1920,"bpm":60.5})");
  EXPECT_EQ(to_text(MeterEvent{3840, 6, 8}, Layout::Compact), R"({"tick":3840,"numerator":6,"denominator":8})");
  // An integer such as 90 is accepted for bpm and becomes 90.0, and an unknown key is skipped with
  // its whole nested value.
  EXPECT_EQ(from_text<TempoEvent>(R"({"tick": 5, "bpm": 90, "other": [1, {"a": 2}]})"), (TempoEvent{5, 90.0}));
  EXPECT_EQ(from_text<TempoEvent>("[7, 133.25]"), (TempoEvent{7, 133.25}));
  EXPECT_EQ(from_text<MeterEvent>(R"({"denominator": 8, "numerator": 7, "tick": 0})"), (MeterEvent{0, 7, 8}));
  // Out-of-range values are stored as they are (repair deals with them)...
  EXPECT_EQ(from_text<TempoEvent>(R"({"tick": -5, "bpm": 4})"), (TempoEvent{-5, 4.0}));
  EXPECT_EQ(from_text<MeterEvent>(R"({"tick": 0, "numerator": 0, "denominator": 3})"), (MeterEvent{0, 0, 3}));
  // ...but values of the wrong type or outside u32 are reader errors.
  EXPECT_EQ(read_error<MeterEvent>(R"({"tick": 0, "numerator": -1, "denominator": 4})"),
            "invalid value: integer `-1`, expected u32");
  EXPECT_EQ(read_error<MeterEvent>(R"({"tick": 0, "numerator": 4, "denominator": 4294967296})"),
            "invalid value: integer `4294967296`, expected u32");
  EXPECT_EQ(read_error<MeterEvent>(R"({"tick": 0, "numerator": 4})"), "missing field `denominator`");
  EXPECT_EQ(read_error<TempoEvent>(R"({"bpm": 120})"), "missing field `tick`");
  EXPECT_EQ(read_error<TempoEvent>(R"({"tick": 0, "bpm": "fast"})"), "invalid type: string \"fast\", expected f64");
}

TEST(TimeJson, TempoMapRoundTripsWithoutTheIndex) {
  auto map = TempoMap::create(90, 3, 4);
  ASSERT_TRUE(map.has_value());
  ASSERT_TRUE(map->set_tempo(1920, 140.25).has_value());
  // A 3/4 bar is 3 * 960 = 2880 ticks, so tick 7000 lies in bar 3, which starts at 2 * 2880 =
  // 5760. The meter is stored at that bar line, which is why the text below shows 5760 instead of
  // 7000.
  ASSERT_TRUE(map->set_meter(7000, 6, 8).has_value());
  const std::string text = to_text(*map, Layout::Compact);
  EXPECT_EQ(text,
            R"({"tempos":[{"tick":0,"bpm":90.0},{"tick":1920,"bpm":140.25}],)"
            R"("meters":[{"tick":0,"numerator":3,"denominator":4},{"tick":5760,"numerator":6,"denominator":8}]})");
  auto back = from_text<TempoMap>(text);
  ASSERT_TRUE(back.has_value()) << back.error().text();
  EXPECT_EQ(*back, *map);  // elapsed rebuilt on read
  EXPECT_EQ(davud_json::text_len(*map), to_text(*map).size());
}

TEST(TimeJson, TempoMapReadsAsStoredUntilRepaired) {
  // The elapsed entry in the text is ignored. Its single 9 is dropped, and the index gets one
  // value for each of the two tempos, which stay in the order they were stored.
  auto map = from_text<TempoMap>(
      R"({"tempos": [{"tick": 1920, "bpm": 60}, {"tick": 0, "bpm": 120}], "meters": [], "elapsed": [9]})");
  ASSERT_TRUE(map.has_value()) << map.error().text();
  EXPECT_EQ(map->tempos, (std::vector<TempoEvent>{{1920, 60}, {0, 120}}));
  EXPECT_TRUE(map->meters.empty());
  EXPECT_EQ(map->elapsed.size(), 2u);
  map->sanitize();
  EXPECT_EQ(map->tempos, (std::vector<TempoEvent>{{0, 120}, {1920, 60}}));
  EXPECT_EQ(map->meters, (std::vector<MeterEvent>{{0, 4, 4}}));

  EXPECT_EQ(read_error<TempoMap>(R"({"meters": []})"), "missing field `tempos`");
  EXPECT_EQ(read_error<TempoMap>(R"({"tempos": []})"), "missing field `meters`");
  EXPECT_EQ(read_error<TempoMap>(R"({"tempos": {}, "meters": []})"), "invalid type: map, expected a sequence");
}

TEST(TimeJson, NonFiniteBpmIsWrittenSoTheFileOpensAgain) {
  TempoMap map;
  // A default map already holds 120 BPM at tick 0, so the not-a-number tempo lands at index 1.
  // JSON has no number for such a value; it must come back as kDefaultBpm.
  map.tempos.push_back({960, std::numeric_limits<double>::quiet_NaN()});
  map.tempos.push_back({1920, std::numeric_limits<double>::infinity()});
  // push_back leaves the index untouched, so reindex is needed to give the new events their
  // elapsed values.
  map.reindex();
  auto back = from_text<TempoMap>(to_text(map));
  ASSERT_TRUE(back.has_value()) << back.error().text();
  for (const TempoEvent& e : back->tempos) EXPECT_TRUE(std::isfinite(e.bpm));
  EXPECT_EQ(back->tempos[1].bpm, tempo::kDefaultBpm);
}

TEST(TimeJson, FrameRateByName) {
  for (FrameRate rate : timecode::kAllFrameRates) {
    const std::string text = to_text(rate, Layout::Compact);
    std::string quoted(1, '"');
    quoted.append(timecode::name(rate)).push_back('"');
    EXPECT_EQ(text, quoted);
    EXPECT_EQ(from_text<FrameRate>(text), rate);
  }
  EXPECT_EQ(from_text<FrameRate>("\"Fps30\""), FrameRate::Fps30);
  // The message lists the names in this fixed order. Matching is case-sensitive, so fps30 is
  // refused while Fps30 reads.
  const std::string expected_names =
      "expected one of `Fps23_976`, `Fps24`, `Fps25`, `Fps29_97`, `Fps29_97Drop`, `Fps30`, `Fps47_952`, "
      "`Fps48`, `Fps50`, `Fps59_94`, `Fps59_94Drop`, `Fps60`, `Fps100`, `Fps119_88`, `Fps120`";
  EXPECT_EQ(read_error<FrameRate>("\"fps30\""), "unknown variant `fps30`, " + expected_names);
  EXPECT_EQ(read_error<FrameRate>("\"30\""), "unknown variant `30`, " + expected_names);
  EXPECT_NE(read_error<FrameRate>("30"), "(read succeeded)");
}

}  // namespace json_test_detail
}  // namespace davud_time
