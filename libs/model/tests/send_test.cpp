// Sends: setters that keep values readable, the repair and the stored form.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "davud/json/value_codec.h"
#include "davud/model/send.h"
#include "mixer_test_support.h"

namespace send_test {

using davud_mixer_test::compact;
using davud_mixer_test::error_of;
using davud_mixer_test::read_ok;
using davud_model::BusId;
using davud_model::mixer::Route;
using davud_model::mixer::SendSlot;
using davud_model::mixer::SurroundPan;

constexpr float kInf = std::numeric_limits<float>::infinity();
// Only const, because std::nanf is an ordinary library call and not a constant expression.
const float kNan = std::nanf("");

SendSlot to_bus(std::uint64_t bus) {
  SendSlot send;
  send.target = Route{Route::Bus{BusId{bus}}};
  return send;
}

TEST(SendSlot, JsonForm) {
  SendSlot send = to_bus(6);
  // -6.5 and 0.25 are exact in binary, so the text is short and the values can be compared without
  // a tolerance after reading.
  send.level_db = -6.5F;
  send.pan = 0.25F;
  send.pre_fader = true;
  EXPECT_EQ(compact(send), R"({"target":{"Bus":6},"level_db":-6.5,"pan":0.25,"mute":false,"pre_fader":true,)"
                           R"("follow_main_pan":true,"surround":null})");
  EXPECT_EQ(read_ok<SendSlot>(compact(send)), send);
  send.follow_main_pan = false;
  send.surround = SurroundPan::from_stereo(0.25F);
  EXPECT_EQ(read_ok<SendSlot>(compact(send)), send);
  EXPECT_EQ(davud_json::from_value<SendSlot>(davud_json::to_value(send)), send);

  // The five fields a send cannot do without. Whole numbers are accepted for the float fields, and
  // an absent follow_main_pan becomes true, not false.
  const std::string required = R"("target":"Main","level_db":0,"pan":0,"mute":false,"pre_fader":false)";
  const SendSlot minimal = read_ok<SendSlot>("{" + required + "}");
  EXPECT_TRUE(minimal.follow_main_pan);
  EXPECT_EQ(minimal.surround, std::nullopt);
  EXPECT_EQ(read_ok<SendSlot>("{" + required + R"(,"surround":null})"), minimal);
  EXPECT_EQ(read_ok<SendSlot>(R"(["Main", 0, 0, false, false])"), minimal);
  EXPECT_FALSE(read_ok<SendSlot>(R"(["Main", 0, 0, false, false, false])").follow_main_pan);
}

TEST(SendSlot, ReadingErrors) {
  // A null level is refused, so a writer that put null in place of a non-finite number would
  // produce a send that cannot be read back.
  const std::pair<std::string, std::string> errors[] = {
      {R"({"target":"Main","level_db":0,"pan":0,"pre_fader":false})", "missing field `mute`"},
      {R"({"level_db":0,"pan":0})", "missing field `target`"},
      {R"({"target":"Main","level_db":null,"pan":0,"mute":false,"pre_fader":false})", "invalid type: null, expected f32"},
      {R"({"target":"Main","target":"Main"})", "duplicate field `target`"},
      {R"(["Main", 0, 0, false])", "invalid length 4, expected struct SendSlot with 7 elements"},
      {R"(["Main", 0, 0, false, false, true, null, 1])", "invalid length 8, expected fewer elements in array"},
      {"null", "invalid type: null, expected struct SendSlot"},
  };
  for (const auto& [text, error] : errors) EXPECT_EQ(error_of<SendSlot>(text), error) << text;
}

TEST(SendSlot, SettersKeepValuesFinite) {
  SendSlot send = to_bus(1);
  EXPECT_TRUE(send.set_level_db(-12.0F));
  // Two kinds of bad input are treated differently: a non-finite value returns false and keeps the
  // old one, while a finite value out of range is clamped and returns true, as 40 becomes 12
  // below.
  for (float bad : {kNan, kInf, -kInf}) {
    EXPECT_FALSE(send.set_level_db(bad));
    EXPECT_FALSE(send.set_pan(bad));
  }
  EXPECT_EQ(send.level_db, -12.0F);
  EXPECT_EQ(send.pan, 0.0F);
  EXPECT_TRUE(send.set_level_db(40.0F));
  EXPECT_EQ(send.level_db, 12.0F);
  EXPECT_TRUE(send.set_level_db(-400.0F));
  EXPECT_EQ(send.level_db, -144.0F);
  EXPECT_TRUE(send.set_pan(-3.0F));
  EXPECT_EQ(send.pan, -1.0F);
}

TEST(SendSlot, Sanitize) {
  SendSlot send = to_bus(1);
  send.level_db = kNan;
  send.pan = -kInf;
  send.surround = SurroundPan{3.0F, 1.0F, 0.0F, 0.0F, kNan, 0.0F};
  // The repair has no earlier value to fall back on. A NaN level becomes -144, the bottom of the
  // range, and an infinite pan becomes 0, not the nearer limit -1; only finite values such as 1.5
  // are clamped. The surround values follow the same split: 3 is clamped to 1, and the NaN is
  // replaced by 100.
  send.sanitize();
  EXPECT_EQ(send.level_db, -144.0F);
  EXPECT_EQ(send.pan, 0.0F);
  EXPECT_EQ(send.surround, (SurroundPan{1.0F, 1.0F, 0.0F, 0.0F, 100.0F, 0.0F}));
  send.level_db = 30.0F;
  send.pan = 1.5F;
  send.sanitize();
  EXPECT_EQ(send.level_db, 12.0F);
  EXPECT_EQ(send.pan, 1.0F);
}

// A send whose values went non-finite behind the setters' back is still
// written as a text that reads back: as the values the repair gives.
TEST(SendSlot, NonFiniteValuesAreWrittenReadable) {
  SendSlot send = to_bus(2);
  send.level_db = kNan;
  send.pan = kInf;
  const auto back = davud_json::from_text<SendSlot>(compact(send));
  ASSERT_TRUE(back) << back.error().text();
  // Checked field by field, since a send that holds NaN equals no other send.
  EXPECT_EQ(back->level_db, -144.0F);
  EXPECT_EQ(back->pan, 0.0F);
}

TEST(SendSlot, Equality) {
  SendSlot a = to_bus(1);
  SendSlot b = to_bus(1);
  EXPECT_EQ(a, b);
  b.pre_fader = true;
  EXPECT_NE(a, b);
  a.level_db = kNan;
  // The floats are compared by value with no shortcut for the same object, so a send with a NaN
  // level differs even from itself.
  EXPECT_NE(a, a);
}

}  // namespace send_test
