/*
 * Checks the JSON forms of the zoom state and of the zoom toggle with its saved track heights.
 * Most tests write a value, read it back and compare, or compare the compact text exactly to fix
 * key order and number format. A table of texts drives one parameterized test for inputs that must
 * be read or refused. The tests share no state, so they can run in any order.
 */
#include "davud/model/zoom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace zoom_test_detail {

using davud_model::session::ZoomState;
using davud_model::session::ZoomToggle;
using davud_model::track::TrackHeight;

// Floating-point fields keep a ".0" even when whole, while scroll is an integer and has none.
TEST(ZoomState, DefaultsAndText) {
  EXPECT_EQ(davud_json::to_text(ZoomState{}, davud_json::Layout::Compact),
            R"({"samples_per_px":1024.0,"scroll":0,"waveform_zoom":1.0,"presets":[64.0,256.0,1024.0,4096.0,16384.0]})");
}

struct ZoomReadCase {
  std::string text;
  std::string error;  // empty: reads
};

class ZoomStateRead : public testing::TestWithParam<ZoomReadCase> {};

// Compares only the start of the message, so rows may leave out its tail, such as what was
// expected instead.
TEST_P(ZoomStateRead, Table) {
  const auto z = davud_json::from_text<ZoomState>(GetParam().text);
  if (GetParam().error.empty()) {
    ASSERT_TRUE(z) << z.error().text();
  } else {
    ASSERT_FALSE(z);
    EXPECT_TRUE(z.error().message.starts_with(GetParam().error)) << z.error().message;
  }
}

// There must be exactly five presets; 4 and 6 are both refused. When scroll and presets are both
// missing, the error names scroll, the earlier field. Whole numbers are read into float fields,
// but scroll does not take 1.5. The array form needs all four values.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZoomStateRead,
    testing::Values(
        ZoomReadCase{R"({"samples_per_px":2,"scroll":5,"waveform_zoom":2,"presets":[1,2,3,4,5]})", ""},
        ZoomReadCase{R"({"samples_per_px":2,"scroll":5,"waveform_zoom":2,"presets":[1,2,3,4]})",
                     "invalid length 4"},
        ZoomReadCase{R"({"samples_per_px":2,"scroll":5,"waveform_zoom":2,"presets":[1,2,3,4,5,6]})",
                     "invalid length 6"},
        ZoomReadCase{R"({"samples_per_px":2,"scroll":5,"presets":[1,2,3,4,5]})", "missing field `waveform_zoom`"},
        ZoomReadCase{R"({"samples_per_px":2,"waveform_zoom":2})", "missing field `scroll`"},
        ZoomReadCase{R"({"samples_per_px":2,"scroll":5,"scroll":5,"waveform_zoom":2,"presets":[1,2,3,4,5]})",
                     "duplicate field `scroll`"},
        ZoomReadCase{R"({"samples_per_px":2,"scroll":1.5,"waveform_zoom":2,"presets":[1,2,3,4,5]})",
                     "invalid type: floating point `1.5`"},
        ZoomReadCase{R"("zoom")", "invalid type: string \"zoom\", expected struct ZoomState"},
        ZoomReadCase{R"([2, 5, 2])", "invalid length 3, expected struct ZoomState with 4 elements"},
        ZoomReadCase{R"([2, 5, 2, [1,2,3,4,5]])", ""}));

TEST(ZoomState, ArrayAndObjectFormsAgreeAndUnknownKeysVanish) {
  const auto a = davud_json::from_text<ZoomState>(R"([512.0, 9, 0.5, [1, 2, 3, 4, 5]])");
  const auto b = davud_json::from_text<ZoomState>(
      R"({"extra": {"x": [1]}, "presets": [1, 2, 3, 4, 5], "waveform_zoom": 0.5, "scroll": 9, "samples_per_px": 512})");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, *b);
  // An unknown key is dropped on reading, so it is not carried into the text written later.
  EXPECT_EQ(davud_json::to_text(*b).find("extra"), std::string::npos);
}

TEST(ZoomState, EqualityAndRoundTrip) {
  ZoomState z;
  z.samples_per_px = 33.25;
  z.scroll = -12;
  // 0.35 has no exact binary form, so the writer must give enough digits to get the same float
  // back.
  z.waveform_zoom = 0.35F;
  z.presets[2] = 7.0;
  EXPECT_EQ(davud_json::from_text<ZoomState>(davud_json::to_text(z)), z);
  ZoomState other = z;
  // Changing just the last preset must break equality, so the comparison has to reach the whole
  // array.
  other.presets[4] += 1.0;
  EXPECT_NE(z, other);
}

// Each non-finite value falls back to the default of its own place: 1024.0, 1.0 and, for the
// second preset, 256.0. Scroll is untouched, so the result equals a fresh state.
TEST(ZoomState, NonFiniteFloatsAreWrittenAsDefaults) {
  ZoomState z;
  z.samples_per_px = std::nan("");
  z.waveform_zoom = INFINITY;
  z.presets[1] = -INFINITY;
  const auto back = davud_json::from_text<ZoomState>(davud_json::to_text(z));
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, ZoomState{});
}

TEST(ZoomToggle, HeightsRoundTrip) {
  ZoomToggle empty{100.0, 3, {}};
  EXPECT_EQ(davud_json::to_text(empty, davud_json::Layout::Compact),
            R"({"samples_per_px":100.0,"scroll":3,"heights":[]})");
  // Each height is written as a pair of track id and height. A numbered size is a plain string,
  // while custom and fit heights are objects with one key.
  ZoomToggle t{256.0, 48000,
               {{davud_model::TrackId{1}, TrackHeight::size(4)},
                {davud_model::TrackId{2}, TrackHeight::custom(76)},
                {davud_model::TrackId{3}, TrackHeight::fit(312)}}};
  EXPECT_EQ(davud_json::to_text(t, davud_json::Layout::Compact),
            R"({"samples_per_px":256.0,"scroll":48000,"heights":[[1,"Size4"],[2,{"Custom":76}],[3,{"Fit":312}]]})");
  EXPECT_EQ(davud_json::from_text<ZoomToggle>(davud_json::to_text(t)), t);
  const auto bad_pair = davud_json::from_text<ZoomToggle>(R"({"samples_per_px":1,"scroll":0,"heights":[[1]]})");
  ASSERT_FALSE(bad_pair);
  EXPECT_TRUE(bad_pair.error().message.starts_with("invalid length 1, expected a tuple of size 2"))
      << bad_pair.error().message;
  // A bare number is not a height, even inside a pair of the right length.
  const auto bad_height = davud_json::from_text<ZoomToggle>(R"({"samples_per_px":1,"scroll":0,"heights":[[1, 88]]})");
  EXPECT_FALSE(bad_height);
}

}  // namespace zoom_test_detail
