// The Zenk6 and Coriel records: defaults and their stored forms.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "davud/model/console_models.h"
#include "mixer_test_support.h"

namespace console_models_test {

using davud_mixer_test::compact;
using davud_mixer_test::error_of;
using davud_mixer_test::read_ok;
using davud_model::console::Coriel;
using davud_model::console::Sheen;
using davud_model::console::Zenk6;

// Equality covers the whole record; the checks after it pin defaults that differ from zero or
// false, which a value-initialised field would get wrong.
TEST(ConsoleModels, EmptyObjectsReadAsDefaults) {
  EXPECT_EQ(read_ok<Zenk6>("{}"), Zenk6{});
  EXPECT_EQ(read_ok<Coriel>("{}"), Coriel{});
  const Zenk6 z;
  EXPECT_EQ(z.lf_freq, 1);
  EXPECT_EQ(z.mf_freq, 2);
  EXPECT_TRUE(z.link);
  EXPECT_EQ(z.sheen, Sheen::Off);
  const Coriel c;
  EXPECT_EQ(c.hpf_hz, 16.0F);
  EXPECT_EQ(c.lpf_hz, 22000.0F);
  EXPECT_TRUE(c.link);
}

TEST(ConsoleModels, Reading) {
  Zenk6 unlinked;
  unlinked.link = false;
  EXPECT_EQ(read_ok<Zenk6>(R"({"link": false, "black": true})"), unlinked);  // "black" is Coriel's key
  // An absent key takes the record's default, not false, so link stays on when another key is
  // given.
  EXPECT_TRUE(read_ok<Zenk6>(R"({"eq": true})").link);
  EXPECT_TRUE(read_ok<Coriel>(R"({"eq": true})").link);
  EXPECT_EQ(read_ok<Zenk6>(R"({"lf_freq": 3})").lf_freq, 3);
  // Reading checks just that the index fits a u8. Values beyond the choices survive until sanitize
  // brings them into range.
  EXPECT_EQ(read_ok<Zenk6>(R"({"lf_freq": 7, "ratio": 50})").lf_freq, 7);  // kept for the repair
  EXPECT_EQ(read_ok<Zenk6>(R"({"sheen": "Low"})").sheen, Sheen::Low);
  // An array fills the fields in stored order, eq, lf_db, lf_freq, and leaves the rest at their
  // defaults.
  const Zenk6 from_array = read_ok<Zenk6>("[true, -3.5, 0]");
  EXPECT_TRUE(from_array.eq);
  EXPECT_EQ(from_array.lf_db, -3.5F);
  EXPECT_EQ(from_array.lf_freq, 0);
  EXPECT_EQ(from_array.mf_freq, 2);

  // Variant names are case-sensitive, and a repeated key is an error rather than a last-one-wins.
  // The array case has 24 elements for a record of 23 fields.
  const std::pair<std::string, std::string> zenk6_errors[] = {
      {R"({"lf_freq": 256})", "invalid value: integer `256`, expected u8"},
      {R"({"lf_freq": -1})", "invalid value: integer `-1`, expected u8"},
      {R"({"lf_freq": 1.5})", "invalid type: floating point `1.5`, expected u8"},
      {R"({"sheen": "low"})", "unknown variant `low`, expected one of `Off`, `Low`, `High`"},
      {R"({"eq": true, "eq": false})", "duplicate field `eq`"},
      {R"([false,0,1,false,0,2,false,0,false,false,false,0,3,0,30,300,1,false,false,true,"Off",5,0,1])",
       "invalid length 24, expected fewer elements in array"},
      {"5", "invalid type: integer `5`, expected struct Zenk6"},
  };
  for (const auto& [text, error] : zenk6_errors) EXPECT_EQ(error_of<Zenk6>(text), error) << text;
  EXPECT_EQ(error_of<Coriel>(R"("x")"), "invalid type: string \"x\", expected struct Coriel");
  // An explicit null is refused; leaving the key out is the way to get a default.
  EXPECT_EQ(error_of<Coriel>(R"({"hf_hz": null})"), "invalid type: null, expected f32");
}

TEST(ConsoleModels, RoundTripAndEquality) {
  Zenk6 z;
  z.sheen = Sheen::High;
  z.mf_freq = 5;
  z.threshold_dbu = -12.5F;
  EXPECT_EQ(read_ok<Zenk6>(compact(z)), z);
  Coriel c;
  c.black = true;
  c.hmf_q = 2.5F;
  EXPECT_EQ(read_ok<Coriel>(compact(c)), c);

  // Fields compare as plain floats, so a record holding NaN differs even from its own copy, while
  // -0.0 equals 0.0. A round-trip check by equality therefore needs values free of NaN.
  Zenk6 nan_a;
  nan_a.amount = std::nanf("");
  const Zenk6 nan_b = nan_a;
  EXPECT_NE(nan_a, nan_b);
  Coriel signed_zero;
  signed_zero.hf_db = -0.0F;
  EXPECT_EQ(signed_zero, Coriel{});
}

}  // namespace console_models_test
