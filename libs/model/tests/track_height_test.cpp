// Track row heights: points, dragging, stepping, ids and the JSON forms.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "davud/model/track_height.h"

namespace track_height_test {

using davud_model::track::HeightVisitor;
using davud_model::track::TrackHeight;

// Pins down how a track row's height turns into points and back, how it steps, and how it is
// spelled in ids and JSON. A height is a numbered size, a custom value or a fit value. points()
// puts all three on one scale, and from_points() and step() choose sizes on that scale, so a
// change to the size table shifts their results too. Ids and preset names reach only the numbered
// sizes, while JSON covers all three kinds.
TEST(TrackHeightPoints, ByVariant) {
  struct Case {
    TrackHeight height;
    float points;
  };
  // The seven sizes give 16, 24, 46, 88, 132, 220 and 440 points. A custom height is held to that
  // span, so 5 gives 16 and 1000 gives 440. A fit height has the same floor but not the ceiling:
  // fit(1000) stays at 1000.
  for (const Case& c : std::vector<Case>{{TrackHeight::size(1), 16.0F}, {TrackHeight::size(2), 24.0F},
                                         {TrackHeight::size(3), 46.0F}, {TrackHeight::size(4), 88.0F},
                                         {TrackHeight::size(5), 132.0F}, {TrackHeight::size(6), 220.0F},
                                         {TrackHeight::size(7), 440.0F}, {TrackHeight::custom(5), 16.0F},
                                         {TrackHeight::custom(76), 76.0F}, {TrackHeight::custom(1000), 440.0F},
                                         {TrackHeight::fit(1000), 1000.0F}, {TrackHeight::fit(0), 16.0F}}) {
    EXPECT_EQ(c.height.points(), c.points) << int(c.height.kind) << " " << c.height.payload;
  }
}

TEST(TrackHeightPoints, FromPointsAndSteps) {
  struct FromCase {
    float points;
    TrackHeight height;
  };
  // Points are rounded to a whole number, then matched to a size: 87.5 becomes 88 and so size 4,
  // while 87.4 becomes 87, which no size has, and stays custom. Values past the ends give size 7
  // or size 1, and NaN gives size 1 as well.
  for (const FromCase& c : std::vector<FromCase>{{87.5F, TrackHeight::size(4)},
                                                 {87.4F, TrackHeight::custom(87)},
                                                 {1000.0F, TrackHeight::size(7)},
                                                 {0.0F, TrackHeight::size(1)},
                                                 {std::numeric_limits<float>::quiet_NaN(), TrackHeight::size(1)},
                                                 {-std::numeric_limits<float>::infinity(), TrackHeight::size(1)},
                                                 {131.5F, TrackHeight::size(5)},
                                                 {100.0F, TrackHeight::custom(100)},
                                                 {439.4F, TrackHeight::custom(439)}}) {
    EXPECT_EQ(TrackHeight::from_points(c.points), c.height) << c.points;
  }

  struct StepCase {
    TrackHeight from;
    bool taller;
    TrackHeight to;
  };
  // A step goes to the nearest size strictly taller or shorter than the current points, so
  // custom(88) steps up to size 5, not to size 4. With no such size the height comes back
  // unchanged, kind included. custom(500) counts as 440 and steps down to size 6; fit(1000) counts
  // as 1000 and steps down to size 7.
  for (const StepCase& c : std::vector<StepCase>{{TrackHeight::custom(100), true, TrackHeight::size(5)},
                                                 {TrackHeight::custom(100), false, TrackHeight::size(4)},
                                                 {TrackHeight::size(7), true, TrackHeight::size(7)},
                                                 {TrackHeight::size(1), false, TrackHeight::size(1)},
                                                 {TrackHeight::size(3), true, TrackHeight::size(4)},
                                                 {TrackHeight::size(3), false, TrackHeight::size(2)},
                                                 {TrackHeight::custom(500), true, TrackHeight::custom(500)},
                                                 {TrackHeight::custom(500), false, TrackHeight::size(6)},
                                                 {TrackHeight::fit(10), false, TrackHeight::fit(10)},
                                                 {TrackHeight::fit(1000), false, TrackHeight::size(7)},
                                                 {TrackHeight::custom(88), true, TrackHeight::size(5)}}) {
    EXPECT_EQ(c.from.step(c.taller), c.to) << int(c.from.kind) << " " << c.from.payload << (c.taller ? " up" : " down");
  }
}

TEST(TrackHeightIds, Presets) {
  // An id is exactly one digit from 1 to 7; a leading zero or space is refused, not trimmed.
  for (const auto& [id, height] : std::vector<std::pair<std::string, std::optional<TrackHeight>>>{
           {"1", TrackHeight::size(1)}, {"3", TrackHeight::size(3)}, {"7", TrackHeight::size(7)},
           {"8", std::nullopt}, {"0", std::nullopt}, {"03", std::nullopt}, {"", std::nullopt}, {" 3", std::nullopt}}) {
    EXPECT_EQ(TrackHeight::from_id(id), height) << "'" << id << "'";
  }
  // Names are matched with their case. Fit is no preset here, although the JSON reader accepts the
  // bare word.
  for (const auto& [name, height] : std::vector<std::pair<std::string, std::optional<TrackHeight>>>{
           {"Size1", TrackHeight::size(1)}, {"Micro", TrackHeight::size(1)}, {"Mini", TrackHeight::size(2)},
           {"Small", TrackHeight::size(3)}, {"Medium", TrackHeight::size(4)}, {"Large", TrackHeight::size(5)},
           {"Jumbo", TrackHeight::size(6)}, {"Extreme", TrackHeight::size(7)}, {"Size7", TrackHeight::size(7)},
           {"medium", std::nullopt}, {"Fit", std::nullopt}, {"Size8", std::nullopt}}) {
    EXPECT_EQ(HeightVisitor::preset(name), height) << name;
  }
}

TEST(TrackHeightJson, Forms) {
  struct Case {
    TrackHeight height;
    std::string text;
  };
  // These forms must hold in both directions. custom(1000) keeps its 1000 in the text, though it
  // counts as 440 points.
  for (const Case& c : std::vector<Case>{{TrackHeight::size(1), R"("Size1")"},
                                         {TrackHeight::size(4), R"("Size4")"},
                                         {TrackHeight::size(7), R"("Size7")"},
                                         {TrackHeight::custom(76), R"({"Custom":76})"},
                                         {TrackHeight::custom(1000), R"({"Custom":1000})"},
                                         {TrackHeight::fit(312), R"({"Fit":312})"}}) {
    EXPECT_EQ(davud_json::to_text(c.height, davud_json::Layout::Compact), c.text);
    EXPECT_EQ(davud_json::from_text<TrackHeight>(c.text), c.height) << c.text;
  }
  // Checked for reading only. Fit without a number, bare or with null, becomes size 4. A named
  // size may also be an object key with null as its value. Custom 0 is kept as 0, not lifted to
  // the 16-point floor.
  for (const Case& c : std::vector<Case>{{TrackHeight::size(4), R"("Medium")"},
                                         {TrackHeight::size(4), R"("Fit")"},
                                         {TrackHeight::size(4), R"({"Fit":null})"},
                                         {TrackHeight::fit(200), R"({"Fit":200})"},
                                         {TrackHeight::size(5), R"({"Large":null})"},
                                         {TrackHeight::size(5), R"({"Size5":null})"},
                                         {TrackHeight::custom(0), R"({"Custom":0})"}}) {
    EXPECT_EQ(davud_json::from_text<TrackHeight>(c.text), c.height) << c.text;
  }
  // A height read from an older name is written back by its variant name.
  EXPECT_EQ(davud_json::to_text(*davud_json::from_text<TrackHeight>(R"("Medium")")), R"("Size4")");

  // Compared word for word, so the order counts; the older names are accepted but not listed.
  const std::string nine = "expected one of `Custom`, `Size1`, `Size2`, `Size3`, `Size4`, `Size5`, `Size6`, `Size7`, `Fit`";
  // For {"Custom":70000} the column is 15, where the number ends; it fails because u16 stops at
  // 65535. An unknown key is reported at its closing quote, column 7 for Tall, and a sequence with
  // column 0.
  for (const auto& [text, error] : std::vector<std::pair<std::string, std::string>>{
           {"88", "invalid type: integer `88`, expected a track height at line 1 column 2"},
           {"true", "invalid type: boolean `true`, expected a track height at line 1 column 4"},
           {"null", "invalid type: null, expected a track height at line 1 column 4"},
           {"[76]", "invalid type: sequence, expected a track height at line 1 column 0"},
           {R"("size4")", "unknown variant `size4`, " + nine + " at line 1 column 7"},
           {R"("Custom")", "invalid type: unit variant, expected a height in points at line 1 column 8"},
           {R"({"Tall":null})", "unknown variant `Tall`, " + nine + " at line 1 column 7"},
           {"{}", "invalid length 0, expected one variant at line 1 column 2"},
           {R"({"Custom":76,"Fit":3})", "invalid length 2, expected one variant at line 1 column 18"},
           {R"({"Custom":70000})", "invalid value: integer `70000`, expected u16 at line 1 column 15"},
           {R"({"Custom":null})", "invalid type: null, expected u16 at line 1 column 14"},
           {R"({"Large":1})", "invalid type: integer `1`, expected unit at line 1 column 10"},
       }) {
    const auto read = davud_json::from_text<TrackHeight>(text);
    ASSERT_FALSE(read) << text;
    EXPECT_EQ(read.error().text(), error) << text;
  }
}

}  // namespace track_height_test
