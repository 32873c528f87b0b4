/*
 * Checks how typed send levels and pan positions are read into numbers. Tables of text and
 * expected value go through one shared helper that takes the parser as an argument, where an empty
 * optional means the text must be refused. A last test feeds the pan readout's own text back
 * through parse_pan, tying the two formats together.
 */
#include "davud/ui/mix_window/readouts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "davud/ui/widgets/levels.h"

namespace readouts_test {

using davud_ui::mix_window::sends::parse_db;
using davud_ui::mix_window::sends::parse_pan;

struct Case {
  std::string text;
  std::optional<float> want;
};

void check(const std::vector<Case>& cases, std::optional<float> (*parse)(std::string_view)) {
  for (const auto& c : cases) {
    const auto got = parse(c.text);
    // Asserted, since the value is read below; a mismatch ends the rest of the table.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << '"' << c.text << '"';
    if (c.want) {
      EXPECT_NEAR(*got, *c.want, 1e-6F) << '"' << c.text << '"';
    }
  }
}

// Levels are held to -144 to 12, so "20" gives 12. A value too small for a float reads as 0,
// whereas the too large "1e999" is refused below.
TEST(ParseDb, TypedLevels) {
  check({{"-6", -6.0F},
         {"  -6 dB ", -6.0F},
         {"-6,5", -6.5F},
         {"-6,5 dB", -6.5F},
         {"+3dB", 3.0F},
         {"20", 12.0F},
         {"-200", -144.0F},
         {"OFF", -144.0F},
         {"-INF", -144.0F},
         {"-Infinity dB", -144.0F},
         {"1e1", 10.0F},
         {".5", 0.5F},
         {"5.", 5.0F},
         {"-1E-1", -0.1F},
         {"1e-400", 0.0F},
         {"DB-3db", -3.0F}},
        parse_db);
}

TEST(ParseDb, TextsThatAreNoLevel) {
  check({{"inf", std::nullopt},
         {"+inf", std::nullopt},
         {"nan", std::nullopt},
         {"", std::nullopt},
         {"dB", std::nullopt},
         {"abc", std::nullopt},
         {"1e999", std::nullopt},
         {"1.2.3", std::nullopt},
         {"--3", std::nullopt},
         {"3 4", std::nullopt},
         {"e5", std::nullopt},
         {"1e", std::nullopt},
         {".", std::nullopt},
         {"0x10", std::nullopt}},
        parse_db);
}

// A number counts as percent unless it has a decimal point and is at most 1 in size: "1" is 0.01,
// "1.0" is 1 and "1.5" is 0.015. A left mark negates, so "L-30" ends up on the right.
TEST(ParsePan, TypedPositions) {
  check({{"L30", -0.3F},
         {"l 30", -0.3F},
         {"<30", -0.3F},
         {"30>", 0.3F},
         {"R30", 0.3F},
         {"30", 0.3F},
         {"-30", -0.3F},
         {"0", 0.0F},
         {"0.5", 0.5F},
         {"-0.25", -0.25F},
         {"1", 0.01F},
         {"1.0", 1.0F},
         {"1.5", 0.015F},
         {"150", 1.0F},
         {"100", 1.0F},
         {"L150", -1.0F},
         {"L-30", 0.3F},
         {"50,5", 0.505F}},
        parse_pan);
}

TEST(ParsePan, TextsThatAreNoPan) {
  check({{"C", std::nullopt},
         {"L", std::nullopt},
         {"", std::nullopt},
         {"<30>", std::nullopt},
         {"30 L", std::nullopt},
         {"nan", std::nullopt},
         {"1e999", std::nullopt}},
        parse_pan);
}

// Every pan readout text reads back as its value to the whole percent.
TEST(ParsePan, ReadsBackThePanText) {
  // Counting in whole percent avoids the rounding error that adding 0.01 repeatedly would build
  // up.
  for (int percent = -100; percent <= 100; ++percent) {
    const float pan = static_cast<float>(percent) / 100.0F;
    const auto text = davud_ui::widgets::pan_text(pan);
    const auto back = parse_pan(text);
    ASSERT_TRUE(back.has_value()) << text;
    EXPECT_NEAR(*back, pan, 1e-6F) << text;
  }
}

}  // namespace readouts_test
