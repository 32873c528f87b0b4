// Inserts: the constructor, plug-in state bytes, the parameter reader and
// the stored form; the slot lists of a strip.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "davud/json/value_codec.h"
#include "davud/model/insert.h"
#include "mixer_test_support.h"

namespace insert_test {

using davud_mixer_test::compact;
using davud_mixer_test::error_of;
using davud_mixer_test::read_ok;
using davud_model::SourceId;
using davud_model::TrackId;
using davud_model::mixer::Insert;
using Params = std::map<std::string, float>;

TEST(Insert, CreateAndWrite) {
  const std::string id = "compressor";
  const Insert from_owned = Insert::create(id);
  const Insert from_literal = Insert::create("compressor");
  EXPECT_EQ(from_owned, from_literal);
  // The optional state, sample and key are left out while empty, not written as null. The preset
  // text comes from create(); the reader does not fill it in.
  EXPECT_EQ(compact(from_owned), R"({"plugin":"compressor","params":{},"bypass":false,"active":true,"preset":"<factory default>"})");

  Insert full = Insert::create("vst3:ABCD");
  // The map sorts by byte value, so "B" is written before "a". 0.35 must be written in its short
  // float form, not with the extra digits it gets when widened to double.
  full.params = {{"b", 0.35F}, {"a", -2.0F}, {"B", 1.0F}};
  full.bypass = true;
  full.state = "AAE=";
  full.sample = SourceId{3};
  full.key = TrackId{5};
  EXPECT_EQ(compact(full), R"({"plugin":"vst3:ABCD","params":{"B":1.0,"a":-2.0,"b":0.35},"bypass":true,"active":true,)"
                           R"("preset":"<factory default>","state":"AAE=","sample":3,"key":5})");
  EXPECT_EQ(read_ok<Insert>(compact(full)), full);
  // The value form is a second path beside the text and has to give the same insert.
  EXPECT_EQ(davud_json::from_value<Insert>(davud_json::to_value(full)), full);
}

TEST(Insert, StateBytes) {
  Insert insert = Insert::create("clap:x");
  EXPECT_EQ(insert.state_bytes(), std::nullopt);
  const std::vector<std::uint8_t> bytes = {0x00, 0x01, 0xFE, 0xFF};
  insert.set_state_bytes(bytes);
  // Standard base64 with padding. The bytes are chosen so that both "+" and "/" occur, which a
  // URL-style alphabet would write differently.
  EXPECT_EQ(insert.state, "AAH+/w==");
  EXPECT_EQ(insert.state_bytes(), bytes);
  // Empty bytes clear the state instead of storing an empty string, so the key disappears from the
  // stored form.
  insert.set_state_bytes({});
  EXPECT_EQ(insert.state, std::nullopt);
  EXPECT_EQ(compact(insert).find("state"), std::string::npos);
  // Text that does not decode gives no bytes, the same answer as no state at all. A lone "A"
  // carries just 6 bits, and "AA=A" has data after its padding.
  for (const char* text : {"not base64!", "A", "AA=A"}) {
    insert.state = text;
    EXPECT_EQ(insert.state_bytes(), std::nullopt) << text;
  }
}

TEST(Insert, Reading) {
  const Insert minimal = read_ok<Insert>(R"({"plugin":"eq_7band"})");
  // An absent preset reads as empty, unlike the one create() sets, so a minimal record does not
  // equal a newly created insert. An absent active reads as true.
  EXPECT_EQ(minimal.preset, "");
  EXPECT_TRUE(minimal.active);
  EXPECT_FALSE(minimal.bypass);
  EXPECT_TRUE(minimal.params.empty());
  EXPECT_EQ(read_ok<Insert>(R"(["eq_7band"])"), minimal);
  EXPECT_EQ(read_ok<Insert>(R"({"plugin":"x","state":null,"sample":null,"key":null,"other":[1]})"),
            read_ok<Insert>(R"({"plugin":"x"})"));
  // Array values go by place: plugin, params, bypass, active, preset, state, sample, key. Just the
  // first is required, but a ninth is refused.
  const Insert array = read_ok<Insert>(R"(["x", {"g": 1}, true, false, "p", "AA==", 4, 9])");
  EXPECT_EQ(array.params, (Params{{"g", 1.0F}}));
  EXPECT_TRUE(array.bypass);
  EXPECT_FALSE(array.active);
  EXPECT_EQ(array.key, TrackId{9});

  // Null stands for absent in state, sample and key alone. The other fields may be left out, yet a
  // null in them is a type error.
  const std::pair<std::string, std::string> errors[] = {
      {R"({"params": {}})", "missing field `plugin`"},
      {R"({"plugin": "a", "plugin": "b"})", "duplicate field `plugin`"},
      {"[]", "invalid length 0, expected struct Insert with 8 elements"},
      {R"(["x", {}, false, true, "", null, null, null, 1])", "invalid length 9, expected fewer elements in array"},
      {R"("compressor")", "invalid type: string \"compressor\", expected struct Insert"},
      {R"({"plugin": "x", "params": null})", "invalid type: null, expected a map"},
      {R"({"plugin": "x", "preset": null})", "invalid type: null, expected a string"},
      {R"({"plugin": "x", "bypass": null})", "invalid type: null, expected a boolean"},
      {R"({"plugin": "x", "active": 1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"plugin": "x", "params": {"g": "loud"}})", "invalid type: string \"loud\", expected f64"},
      {R"({"plugin": "x", "params": {"g": [1]}})", "invalid type: sequence, expected f64"},
      {R"({"plugin": "x", "sample": -3})", "invalid value: integer `-3`, expected u64"},
  };
  for (const auto& [text, error] : errors) EXPECT_EQ(error_of<Insert>(text), error) << text;
}

TEST(Insert, ParametersAreFinite) {
  // Values are read as doubles and narrowed to float: 1e39 is beyond the float range of about
  // 3.4028235e38, so it is dropped like a null. When a name repeats the last entry decides, and a
  // last entry of null removes the earlier value.
  const std::pair<std::string, Params> cases[] = {
      {R"({"a": 0.5, "b": null, "c": 1e39, "d": 1000})", {{"a", 0.5F}, {"d", 1000.0F}}},
      {R"({"g": 1, "g": 2})", {{"g", 2.0F}}},
      {R"({"g": 1, "g": null})", {}},
      {R"({"g": null, "g": 3})", {{"g", 3.0F}}},
      {R"({"g": -1e39, "h": 3.4028235e38})", {{"h", 3.4028235e38F}}},
      {R"({})", {}},
  };
  for (const auto& [params, expected] : cases) {
    EXPECT_EQ(read_ok<Insert>(R"({"plugin": "x", "params": )" + params + "}").params, expected) << params;
  }
  // A value that is not finite is written as null and so is gone when read back.
  Insert insert = Insert::create("x");
  insert.params = {{"gain", std::nanf("")}, {"mix", 0.5F}};
  // 47 is the length of the expected start, which ends after the params.
  EXPECT_EQ(compact(insert).substr(0, 47), R"({"plugin":"x","params":{"gain":null,"mix":0.5},)");
  EXPECT_EQ(read_ok<Insert>(compact(insert)).params, (Params{{"mix", 0.5F}}));
}

TEST(Insert, SlotLists) {
  using Slots = std::vector<std::optional<Insert>>;
  // An empty slot is written as null so that the inserts after it keep their slot numbers. The
  // reader takes the list at the length it finds and does not fill it up to ten.
  const Slots empty(10);
  EXPECT_EQ(compact(empty), "[null,null,null,null,null,null,null,null,null,null]");
  const auto three = read_ok<Slots>(R"([null, {"plugin": "gate"}, null])");
  ASSERT_EQ(three.size(), 3U);
  EXPECT_EQ(three[1]->plugin, "gate");
  EXPECT_EQ(read_ok<Slots>("[]").size(), 0U);
  EXPECT_EQ(error_of<Slots>(R"({"0": null})"), "invalid type: map, expected a sequence");
}

}  // namespace insert_test
