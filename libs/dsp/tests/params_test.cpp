/*
 * Exercises parameter descriptions from three sides: how ParamInfo clamps, prints and normalises
 * one value, how Params stores values by id, and how ParamInfo and Category convert to JSON text.
 * The value tests build descriptions through make and compare results with literals, several of
 * them in tables that print a label or the value when a row fails. No test leaves state behind for
 * another, so they can run in any order or alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "davud/dsp/params.h"
#include "davud/dsp/params_json.h"
#include "davud/dsp/plugin_info.h"
#include "davud/json/codec.h"

namespace davud_dsp {
namespace params_test_detail {

// NaN compares unequal even to itself, so it serves here purely as an input, with a finite number
// or its text as the expected result.
constexpr float kParamNaN = std::numeric_limits<float>::quiet_NaN();

// The id is fixed at "p" and the name at "P". The store test depends on both: it finds the value
// under "p" and expects "P" to be unknown.
ParamInfo make(Unit unit, float min, float max, float def, Taper taper = Taper::Linear, std::vector<std::string> choices = {}) {
  return ParamInfo{"p", "P", min, max, def, unit, taper, std::move(choices)};
}

// The rows compare exactly. The NaN row has the default 3, which differs from zero and from both
// limits, so a fallback to any of those would fail. The 2.5 row separates the rounding rules:
// half-to-even would give 2, not 3.
TEST(ParamInfoTest, ClampFollowsTheRules) {
  struct Case {
    const char* what;
    ParamInfo info;
    float in;
    float out;
  };
  const Case cases[] = {
      {"NaN gives the default", make(Unit::Db, -24, 24, 3), kParamNaN, 3.0f},
      {"huge gives max", make(Unit::Db, -24, 24, 0), 1e9f, 24.0f},
      {"below gives min", make(Unit::Hz, 20, 20000, 1000), -5.0f, 20.0f},
      {"infinity gives max", make(Unit::None, 0, 1, 0), std::numeric_limits<float>::infinity(), 1.0f},
      {"toggle 0.5 rounds up", make(Unit::Toggle, 0, 1, 0), 0.5f, 1.0f},
      {"toggle 0.49 rounds down", make(Unit::Toggle, 0, 1, 0), 0.49f, 0.0f},
      {"choice 6.6 clamps to 6 first", make(Unit::Choice, 0, 6, 0), 6.6f, 6.0f},
      {"choice 2.5 rounds away from zero", make(Unit::Choice, 0, 6, 0), 2.5f, 3.0f},
      {"continuous values are not rounded", make(Unit::None, 0, 10, 0), 2.5f, 2.5f},
  };
  for (const Case& c : cases) EXPECT_EQ(c.info.clamp(c.in), c.out) << c.what;
}

// The unit switch in Hz looks at the value, not at the printed text: 999.96 is below 1000, so it
// stays in Hz although it rounds to "1000.0". NaN is replaced by the default before printing,
// which gives "0.0 dB".
TEST(ParamInfoTest, FormatFollowsTheUnitRule) {
  struct Case {
    ParamInfo info;
    float value;
    const char* text;
  };
  // Two names for ranges that hold more values: a choice past the list prints its number, as 3
  // does. Names count from the minimum, so with a range from -2 the value -2 has index 0 and
  // prints "6 dB/oct".
  const std::vector<std::string> slopes = {"6 dB/oct", "12 dB/oct"};
  const Case cases[] = {
      {make(Unit::None, 0, 10, 0), 1.234f, "1.23"},
      {make(Unit::Db, -96, 24, 0), -96.0f, "-inf dB"},
      {make(Unit::Db, -96, 24, 0), -95.8f, "-95.8 dB"},
      {make(Unit::Db, -96, 24, 0), 3.26f, "3.3 dB"},
      {make(Unit::Hz, 20, 20000, 1000), 999.96f, "1000.0 Hz"},
      {make(Unit::Hz, 20, 20000, 1000), 1000.0f, "1.00 kHz"},
      {make(Unit::Hz, 20, 20000, 1000), 12345.0f, "12.35 kHz"},
      {make(Unit::Ms, 0, 100, 0), 10.0f, "10.0 ms"},
      {make(Unit::Percent, 0, 100, 0), 49.6f, "50%"},
      {make(Unit::Ratio, 1, 100, 4), 4.0f, "4.0:1"},
      {make(Unit::Semitones, -24, 24, 0), -12.0f, "-12 st"},
      {make(Unit::Cents, -100, 100, 0), 7.0f, "7 ct"},
      {make(Unit::Seconds, 0, 20, 0), 1.2f, "1.20 s"},
      {make(Unit::Toggle, 0, 1, 0), 0.5f, "On"},
      {make(Unit::Toggle, 0, 1, 0), 0.49f, "Off"},
      {make(Unit::Choice, 0, 3, 0, Taper::Linear, slopes), 1.0f, "12 dB/oct"},
      {make(Unit::Choice, 0, 3, 0, Taper::Linear, slopes), 3.0f, "3"},
      {make(Unit::Choice, -2, 3, 0, Taper::Linear, slopes), -2.0f, "6 dB/oct"},
      {make(Unit::Db, -24, 24, 0), kParamNaN, "0.0 dB"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.info.format(c.value), c.text) << c.value;
}

TEST(ParamInfoTest, NormalisedMappingRoundTrips) {
  const ParamInfo log_freq = make(Unit::Hz, 20, 20000, 1000, Taper::Log);
  // The middle of a logarithmic range is the geometric mean: sqrt(20 * 20000) is about 632.456.
  EXPECT_NEAR(log_freq.to_normalized(632.456f), 0.5f, 1e-6f);
  EXPECT_NEAR(log_freq.from_normalized(0.5f), 632.456f, 0.001f);
  EXPECT_EQ(log_freq.to_normalized(20.0f), 0.0f);
  EXPECT_EQ(log_freq.to_normalized(20000.0f), 1.0f);
  // NaN lands on the minimum here, not on the default of 1000 as it would in clamp.
  EXPECT_EQ(log_freq.from_normalized(kParamNaN), 20.0f);
  EXPECT_EQ(log_freq.from_normalized(7.0f), 20000.0f);

  // Zero has no logarithm, so a log taper that starts there maps linearly: 2.5 / 10 = 0.25.
  const ParamInfo log_from_zero = make(Unit::None, 0, 10, 0, Taper::Log);
  EXPECT_FLOAT_EQ(log_from_zero.to_normalized(2.5f), 0.25f);
  EXPECT_FLOAT_EQ(log_from_zero.from_normalized(0.25f), 2.5f);

  // A range of zero width would divide by zero; below, at and above its one value the position is
  // 0.
  const ParamInfo fixed = make(Unit::None, 3, 3, 3);
  for (float v : {-1.0f, 3.0f, 100.0f}) EXPECT_EQ(fixed.to_normalized(v), 0.0f);

  const ParamInfo choice = make(Unit::Choice, 0, 6, 0);
  EXPECT_EQ(choice.from_normalized(0.42f), 3.0f);  // 2.52 rounds to 3

  const ParamInfo linear = make(Unit::Db, -24, 24, 0);
  for (float v : {-24.0f, -6.0f, 0.0f, 12.5f, 24.0f}) EXPECT_NEAR(linear.from_normalized(linear.to_normalized(v)), v, 1e-5f);
}

TEST(ParamsTest, StoresClampedValuesByIdAndRefusesUnknownIds) {
  // The two "mode" entries differ in unit, limits and default, so each lookup shows which one was
  // used.
  const std::vector<ParamInfo> infos = {make(Unit::Db, -24, 24, 0), {"mode", "Mode", 0, 2, 1, Unit::Choice, Taper::Linear, {}},
                                        {"mode", "Shadowed", 0, 9, 9, Unit::None, Taper::Linear, {}}};
  Params params(infos);
  EXPECT_EQ(params.get("p"), 0.0f);
  EXPECT_EQ(params.get("mode"), 1.0f);  // the first description with the id wins
  EXPECT_EQ(params.get("P"), std::nullopt);

  EXPECT_TRUE(params.set("p", 100.0f));
  EXPECT_EQ(params.get("p"), 24.0f);
  // The 1.6 is rounded to 2 because the first "mode" is a choice; the shadowed one would have kept
  // 1.6. The returned 1 is the position in the list.
  EXPECT_EQ(params.set_indexed("mode", 1.6f), 1u);
  EXPECT_EQ(params.get("mode"), 2.0f);

  // A copy taken before the refused call, so the comparison covers every stored value and not just
  // one.
  const std::vector<float> before(params.values().begin(), params.values().end());
  EXPECT_FALSE(params.set("missing", 1.0f));
  EXPECT_EQ(std::vector<float>(params.values().begin(), params.values().end()), before);
}

// Floats are written as doubles, so 0.1f shows the digits of its nearest float,
// 0.10000000149011612, and whole numbers keep ".0".
TEST(ParamsJsonTest, ParamInfoIsWrittenWithWidenedFloatsInKeyOrder) {
  const ParamInfo info{"q", "Q", 0.1f, 10, 1, Unit::None, Taper::Log, {}};
  EXPECT_EQ(davud_json::to_text(info, davud_json::Layout::Compact),
            R"({"id":"q","name":"Q","min":0.10000000149011612,"max":10.0,"default":1.0,"unit":"None","taper":"Log","choices":[]})");
  const ParamInfo choice{"type", "Type", 0, 1, 0, Unit::Choice, Taper::Linear, {"Peak", "Notch"}};
  EXPECT_EQ(davud_json::to_text(std::vector<ParamInfo>{choice}, davud_json::Layout::Compact),
            R"([{"id":"type","name":"Type","min":0.0,"max":1.0,"default":0.0,"unit":"Choice","taper":"Linear","choices":["Peak","Notch"]}])");
}

TEST(ParamsJsonTest, CategoryReadsItsNamesAndRefusesOthers) {
  for (std::size_t i = 0; i < kCategoryCount; ++i) {
    const auto category = static_cast<Category>(i);
    const std::string text = davud_json::to_text(category, davud_json::Layout::Compact);
    std::string quoted(1, '"');
    quoted.append(category_name(category)).push_back('"');
    EXPECT_EQ(text, quoted);
    EXPECT_EQ(davud_json::from_text<Category>(text), category);
  }
  // A variant may also arrive as an object with its name as the key and null as the value.
  EXPECT_EQ(davud_json::from_text<Category>(R"({"PitchShift": null})"), Category::PitchShift);

  // Names are matched with their case. The input is four characters long with its quotes, which is
  // the column the error reports.
  auto lower = davud_json::from_text<Category>(R"("eq")");
  ASSERT_FALSE(lower);
  EXPECT_EQ(lower.error().text(),
            "unknown variant `eq`, expected one of `Eq`, `Dynamics`, `PitchShift`, `Reverb`, `Delay`, `Modulation`, "
            "`Harmonic`, `Dither`, `Instrument`, `Other` at line 1 column 4");
  auto number = davud_json::from_text<Category>("3");
  ASSERT_FALSE(number);
  EXPECT_NE(number.error().message.find("invalid type"), std::string::npos) << number.error().text();
}

}  // namespace params_test_detail
}  // namespace davud_dsp
