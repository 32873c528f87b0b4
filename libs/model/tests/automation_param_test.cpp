// Automation parameters: text ids, labels, slot letters, ordering, value
// ranges and JSON forms; automation modes by id and by name.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "davud/model/automation_param.h"

namespace automation_param_test {

using davud_model::automation::AutomationMode;
using davud_model::automation::AutoParam;
using davud_model::automation::from_id;
using davud_model::automation::letter_slot;
using davud_model::automation::slot_letter;

// Compact layout adds no spaces or line breaks, so the expected forms can be written as exact
// one-line strings.
std::string compact(const AutoParam& p) { return davud_json::to_text(p, davud_json::Layout::Compact); }

// Slots 0 to 25 map to A to Z and higher slots also show as Z, so a letter alone does not identify
// a slot above 25. The way back takes one letter in either case or a decimal number, and gives
// nothing for other text.
TEST(SlotLetters, BothDirections) {
  for (const auto& [slot, letter] : std::vector<std::pair<std::uint8_t, char>>{{0, 'A'}, {9, 'J'}, {24, 'Y'}, {25, 'Z'}, {200, 'Z'}, {255, 'Z'}}) {
    // Without the cast a `uint8_t` would print as a character instead of a number.
    EXPECT_EQ(slot_letter(slot), letter) << int(slot);
  }
  struct Case {
    std::string text;
    std::optional<std::uint8_t> slot;
  };
  // A number may have a plus sign and leading zeros but must fit in 0 to 255: "0255" gives 255,
  // "256" gives nothing. The twenty-digit row would overflow even a 64-bit integer, so the range
  // has to be checked while or before the digits are summed. The last row is one accented letter
  // stored as two UTF-8 bytes, which must not count as a slot letter.
  for (const Case& c : std::vector<Case>{{"a", 0}, {"A", 0}, {"J", 9}, {"z", 25}, {"7", 7}, {"+12", 12}, {"255", 255},
                                         {"0255", 255}, {"00", 0}, {"", std::nullopt}, {"-", std::nullopt},
                                         {"+", std::nullopt}, {"256", std::nullopt}, {"ab", std::nullopt},
                                         {"-1", std::nullopt}, {"+a", std::nullopt}, {"1 ", std::nullopt},
                                         {"99999999999999999999", std::nullopt}, {"\xc3\xa9", std::nullopt}}) {
    EXPECT_EQ(letter_slot(c.text), c.slot) << c.text;
  }
}

// Keywords match in either case and space around the whole text is ignored, but a plugin's
// parameter name keeps its case: "plugin:b:Gain" gives "Gain".
TEST(AutoParamIds, Parse) {
  struct Case {
    std::string text;
    std::optional<AutoParam> param;
  };
  // Pan text counts from 1 and the stored index from 0, so "pan2" is `pan(1)` while "pan" and
  // "pan1" are both `pan(0)`. Plugin text splits at its first two colons, which leaves "x:y" whole
  // as a name. An empty name is accepted, an empty slot is not.
  for (const Case& c : std::vector<Case>{
           {"Volume", AutoParam::volume()},
           {"  vol \t", AutoParam::volume()},
           {"PAN", AutoParam::pan(0)},
           {"pan1", AutoParam::pan(0)},
           {"Pan2", AutoParam::pan(1)},
           {"mute", AutoParam::mute()},
           {"send_a_level", AutoParam::send_level(0)},
           {"SEND_0_LEVEL", AutoParam::send_level(0)},
           {"send_c_mute", AutoParam::send_mute(2)},
           {"send_+12_pan", AutoParam::send_pan(12)},
           {"plugin:b:Gain", AutoParam::plugin(1, "Gain")},
           {"PLUGIN:253:drive", AutoParam::plugin(253, "drive")},
           {" plugin:a: ", AutoParam::plugin(0, "")},
           {"plugin:a:x:y", AutoParam::plugin(0, "x:y")},
           {"plugin:255:trim", AutoParam::plugin(255, "trim")},
           {"", std::nullopt},
           {"   ", std::nullopt},
           {"pan3", std::nullopt},
           {"volume2", std::nullopt},
           {"send_a", std::nullopt},
           {"send_a_", std::nullopt},
           {"send__level", std::nullopt},
           {"send_a_level_x", std::nullopt},
           {"send_256_level", std::nullopt},
           {"plugin:a", std::nullopt},
           {"plugin:zz:x", std::nullopt},
           {"plugin::x", std::nullopt},
       }) {
    // The quotes around the text make empty and blank inputs visible in a failure message.
    EXPECT_EQ(AutoParam::parse(c.text), c.param) << "'" << c.text << "'";
  }
}

// The written id reads back as the same parameter for every slot, so a lane
// on a send or insert past the letters is never taken for another one.
TEST(AutoParamIds, WrittenIdsReadBackAsThemselves) {
  struct Case {
    AutoParam param;
    std::string id;
  };
  // The rows for slots 25 and 26 sit on either side of the switch from letters to numbers: 25 is
  // written as "z", 26 as "26". Writing 26 as "z" would read back as slot 25.
  const std::vector<Case> cases = {
      {AutoParam::volume(), "volume"},
      {AutoParam::pan(0), "pan"},
      {AutoParam::pan(1), "pan2"},
      {AutoParam::mute(), "mute"},
      {AutoParam::send_level(0), "send_a_level"},
      {AutoParam::send_pan(25), "send_z_pan"},
      {AutoParam::send_mute(26), "send_26_mute"},
      {AutoParam::send_level(30), "send_30_level"},
      {AutoParam::plugin(1, "Gain"), "plugin:b:Gain"},
      {AutoParam::plugin(30, "Drive"), "plugin:30:Drive"},
      {AutoParam::plugin(253, "eq_gain"), "plugin:253:eq_gain"},
      {AutoParam::plugin(254, "cutoff"), "plugin:254:cutoff"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.param.text_id(), c.id);
    EXPECT_EQ(AutoParam::parse(c.param.text_id()), c.param) << c.id;
  }
  // The counter is wider than a slot on purpose: a `uint8_t` would wrap from 255 to 0 and the loop
  // would never end.
  for (unsigned slot = 0; slot <= 255; ++slot) {
    const auto send = AutoParam::send_level(static_cast<std::uint8_t>(slot));
    EXPECT_EQ(AutoParam::parse(send.text_id()), send) << slot;
    const auto insert = AutoParam::plugin(static_cast<std::uint8_t>(slot), "x");
    EXPECT_EQ(AutoParam::parse(insert.text_id()), insert) << slot;
  }
}

// Labels, unlike ids, need not be unique: sends 25 and 30 both show the letter Z. The pan number
// is index plus one without wrapping, so index 255 reads "pan 256". Plugin slots 253 and 254 are
// shown as the channel and the instrument, while 255 is again an insert with the letter Z.
TEST(AutoParamIds, Labels) {
  struct Case {
    AutoParam param;
    std::string label;
  };
  for (const Case& c : std::vector<Case>{
           {AutoParam::volume(), "volume"},
           {AutoParam::pan(0), "pan"},
           {AutoParam::pan(1), "pan 2"},
           {AutoParam::pan(255), "pan 256"},
           {AutoParam::mute(), "mute"},
           {AutoParam::send_level(0), "send A level"},
           {AutoParam::send_level(30), "send Z level"},
           {AutoParam::send_pan(2), "send C pan"},
           {AutoParam::send_mute(24), "send Y mute"},
           {AutoParam::plugin(0, "Gain"), "insert A Gain"},
           {AutoParam::plugin(253, "drive"), "channel drive"},
           {AutoParam::plugin(254, "cutoff"), "instrument cutoff"},
           {AutoParam::plugin(255, "trim"), "insert Z trim"},
       }) {
    EXPECT_EQ(c.param.label(), c.label);
  }
}

// The variant decides first, then the index; for plugins the slot comes before the name, so
// `plugin(1, "a")` sorts after every name in slot 0.
TEST(AutoParamOrder, SortsByVariantThenPayload) {
  std::vector<AutoParam> params = {AutoParam::plugin(0, "b"), AutoParam::mute(), AutoParam::plugin(0, "a"),
                                   AutoParam::volume(), AutoParam::pan(1), AutoParam::pan(0),
                                   AutoParam::plugin(0, "ab"), AutoParam::send_level(3), AutoParam::plugin(1, "a"),
                                   AutoParam::send_level(1), AutoParam::plugin(0, "\xc3\xa9")};
  std::sort(params.begin(), params.end());
  // Names compare byte by byte as unsigned values: "a" comes before the longer "ab", and the name
  // starting with byte 0xC3 comes after "b". Compared as signed chars that byte would be negative
  // and sort first.
  const std::vector<AutoParam> sorted = {AutoParam::volume(), AutoParam::pan(0), AutoParam::pan(1),
                                         AutoParam::mute(), AutoParam::send_level(1), AutoParam::send_level(3),
                                         AutoParam::plugin(0, "a"), AutoParam::plugin(0, "ab"),
                                         AutoParam::plugin(0, "b"), AutoParam::plugin(0, "\xc3\xa9"),
                                         AutoParam::plugin(1, "a")};
  EXPECT_EQ(params, sorted);
  // Volume and Mute carry no payload: a stray index does not tell them apart.
  EXPECT_EQ((AutoParam{AutoParam::Kind::Volume, 3, {}}), AutoParam::volume());
  // Where a variant does carry an index, both the index and the variant count.
  EXPECT_NE(AutoParam::send_level(0), AutoParam::send_level(1));
  EXPECT_NE(AutoParam::send_level(0), AutoParam::send_pan(0));
}

// Ranges depend on the variant and not on the index. A plugin parameter gets the whole finite
// float range, which still shuts out the infinities.
TEST(AutoParamRange, ByVariant) {
  constexpr float kMax = std::numeric_limits<float>::max();
  struct Case {
    AutoParam param;
    float low;
    float high;
    bool mute_like;
  };
  for (const Case& c : std::vector<Case>{{AutoParam::volume(), -144.0F, 12.0F, false},
                                         {AutoParam::send_level(4), -144.0F, 12.0F, false},
                                         {AutoParam::pan(1), -1.0F, 1.0F, false},
                                         {AutoParam::send_pan(0), -1.0F, 1.0F, false},
                                         {AutoParam::mute(), 0.0F, 1.0F, true},
                                         {AutoParam::send_mute(9), 0.0F, 1.0F, true},
                                         {AutoParam::plugin(2, "x"), -kMax, kMax, false}}) {
    EXPECT_EQ(c.param.value_range(), std::make_pair(c.low, c.high)) << c.param.label();
    EXPECT_EQ(c.param.is_mute_like(), c.mute_like) << c.param.label();
  }
}

// Variants without a payload are bare strings, those with an index are objects with one key, and a
// plugin nests an object with its slot and name. Each form must be written exactly so and read
// back as the same parameter.
TEST(AutoParamJson, Forms) {
  struct Case {
    AutoParam param;
    std::string text;
  };
  for (const Case& c : std::vector<Case>{{AutoParam::volume(), R"("Volume")"},
                                         {AutoParam::mute(), R"("Mute")"},
                                         {AutoParam::pan(1), R"({"Pan":1})"},
                                         {AutoParam::send_level(2), R"({"SendLevel":2})"},
                                         {AutoParam::send_pan(0), R"({"SendPan":0})"},
                                         {AutoParam::send_mute(9), R"({"SendMute":9})"},
                                         {AutoParam::plugin(255, "trim"), R"({"Plugin":{"slot":255,"param":"trim"}})"}}) {
    EXPECT_EQ(compact(c.param), c.text);
    EXPECT_EQ(davud_json::from_text<AutoParam>(c.text), c.param) << c.text;
  }
  // These forms are read but not written: a null payload for a variant that has none, a plugin as
  // an array in field order, and plugin fields in another order with an unknown one skipped.
  EXPECT_EQ(davud_json::from_text<AutoParam>(R"({"Volume":null})"), AutoParam::volume());
  EXPECT_EQ(davud_json::from_text<AutoParam>(R"({"Mute":null})"), AutoParam::mute());
  EXPECT_EQ(davud_json::from_text<AutoParam>(R"({"Plugin":[3,"x"]})"), AutoParam::plugin(3, "x"));
  EXPECT_EQ(davud_json::from_text<AutoParam>(R"({"Plugin":{"param":"x","extra":1,"slot":3}})"), AutoParam::plugin(3, "x"));

  struct Bad {
    std::string text;
    std::string error;
  };
  // Messages are compared word for word, so rewording one breaks this test. Variant names are
  // case-sensitive here, unlike in text ids: "volume" is a valid id but no JSON variant. An index
  // must be a JSON integer, so 1.0 is refused although it is whole, and a repeated field is an
  // error rather than the last one winning.
  for (const Bad& b : std::vector<Bad>{
           {R"("Pan")", "invalid type: unit variant, expected newtype variant"},
           {R"("Plugin")", "invalid type: unit variant, expected struct variant"},
           {R"({"Pan":256})", "invalid value: integer `256`, expected u8"},
           {R"({"SendLevel":-1})", "invalid value: integer `-1`, expected u8"},
           {R"({"Pan":1.0})", "invalid type: floating point `1.0`, expected u8"},
           {R"("volume")", "unknown variant `volume`, expected one of `Volume`, `Pan`, `Mute`, `SendLevel`, "
                           "`SendPan`, `SendMute`, `Plugin`"},
           {R"({"Plugin":{"slot":1}})", "missing field `param`"},
           {R"({"Plugin":{"param":"x"}})", "missing field `slot`"},
           {R"({"Plugin":{"slot":1,"slot":2,"param":"x"}})", "duplicate field `slot`"},
           {R"({"Volume":1})", "invalid type: integer `1`, expected unit"},
       }) {
    const auto read = davud_json::from_text<AutoParam>(b.text);
    // A read that succeeds has no error to look at, so the test ends here instead of going on to
    // `error()`.
    ASSERT_FALSE(read) << b.text;
    EXPECT_EQ(read.error().message, b.error) << b.text;
  }
}

// `from_id` ignores case and takes several spellings of the combined mode, but unlike
// `AutoParam::parse` it does not trim, so " touch" gives nothing.
TEST(AutomationModes, IdsNamesAndJson) {
  struct Case {
    std::string text;
    std::optional<AutomationMode> mode;
  };
  for (const Case& c : std::vector<Case>{{"off", AutomationMode::Off},
                                         {"READ", AutomationMode::Read},
                                         {"Touch", AutomationMode::Touch},
                                         {"latch", AutomationMode::Latch},
                                         {"Touch/Latch", AutomationMode::TouchLatch},
                                         {"TOUCH_LATCH", AutomationMode::TouchLatch},
                                         {"TouchLatch", AutomationMode::TouchLatch},
                                         {"write", AutomationMode::Write},
                                         {"Trim", AutomationMode::Trim},
                                         {" touch", std::nullopt},
                                         {"touch ", std::nullopt},
                                         {"touch-latch", std::nullopt},
                                         {"", std::nullopt},
                                         {"touch/latch/touch/latch", std::nullopt}}) {
    EXPECT_EQ(from_id<AutomationMode>(c.text), c.mode) << "'" << c.text << "'";
  }
  // The loop goes by underlying number, so a mode numbered above 6 stays unchecked until this
  // bound is raised.
  for (int m = 0; m <= 6; ++m) {
    const auto mode = static_cast<AutomationMode>(m);
    const std::string text = davud_json::to_text(mode);
    // The JSON form is `name()` in quotes, while `id()` is text for `from_id`; each mode must
    // survive both round trips.
    std::string quoted(davud_model::automation::name(mode));
    quoted.insert(quoted.begin(), '"');
    quoted.push_back('"');
    EXPECT_EQ(text, quoted);
    EXPECT_EQ(davud_json::from_text<AutomationMode>(text), mode);
    EXPECT_EQ(from_id<AutomationMode>(davud_model::automation::id(mode)), mode);
  }
  EXPECT_EQ(davud_json::from_text<AutomationMode>(R"({"Latch":null})"), AutomationMode::Latch);
  // JSON takes the exact variant name only, so text that `from_id` accepts can still fail here.
  const auto lower = davud_json::from_text<AutomationMode>(R"("touch")");
  ASSERT_FALSE(lower);
  EXPECT_EQ(lower.error().message,
            "unknown variant `touch`, expected one of `Off`, `Read`, `Touch`, `Latch`, `TouchLatch`, `Write`, `Trim`");
  EXPECT_FALSE(davud_json::from_text<AutomationMode>(R"("touch/latch")"));
}

}  // namespace automation_param_test
