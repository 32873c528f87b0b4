// Console channel settings: the parameter table, access by name, display
// texts, knob travel, the repair and the stored form.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/json/value_codec.h"
#include "davud/model/console.h"
#include "mixer_test_support.h"

namespace console_test {

using davud_mixer_test::compact;
using davud_mixer_test::error_of;
using davud_mixer_test::read_ok;
using davud_model::console::Channel;
using davud_model::console::CHANNEL_PARAMS;
using davud_model::console::ChannelParam;
using davud_model::console::Character;
using davud_model::console::Desk;
using davud_model::console::ParamKind;
using davud_model::console::Sheen;

// Infinity and NaN serve as the non-finite inputs for set, the texts, the repair and the stored
// form.
constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNan = std::nanf("");

// Looks up a table row for the tests below. An unknown name is reported as a failure and then
// falls back to the first row, so the caller still gets a valid reference instead of a null
// dereference.
const ChannelParam& row(std::string_view name) {
  const ChannelParam* found = Channel::info(name);
  EXPECT_NE(found, nullptr) << name;
  return found != nullptr ? *found : CHANNEL_PARAMS[0];
}

TEST(ConsoleParams, TableIsConsistent) {
  std::set<std::string_view> names;
  const Channel defaults;
  for (const ChannelParam& p : CHANNEL_PARAMS) {
    // insert reports false for a name already seen, which catches duplicate rows.
    EXPECT_TRUE(names.insert(p.name).second) << p.name;
    EXPECT_LE(p.min, p.max) << p.name;
    EXPECT_GE(p.default_value, p.min) << p.name;
    EXPECT_LE(p.default_value, p.max) << p.name;
    if (p.is_log()) {
      // Logarithmic travel divides by the minimum and takes a logarithm, so the minimum has to be
      // above zero.
      EXPECT_GT(p.min, 0.0F) << p.name;
    }
    // Every default of the table is the default record's value.
    EXPECT_EQ(defaults.get(p.name), p.default_value) << p.name;
    // Compares addresses: info must hand out the table's own row, not a copy or another row of the
    // same name.
    EXPECT_EQ(Channel::info(p.name), &p);
  }
  EXPECT_EQ(CHANNEL_PARAMS.size(), 66U);
  // The fixed positions pin the order of the table as well as its size, so inserting or moving a
  // row before these breaks the test.
  EXPECT_EQ(CHANNEL_PARAMS[18].name, "desk");
  EXPECT_EQ(CHANNEL_PARAMS[65].name, "cl_output");
  EXPECT_EQ(row("cl_pre_dyn").label, "Coriel EQ Pre Dynamics");
  EXPECT_EQ(row("mf_freq").choices.size(), 6U);
  EXPECT_EQ(row("mf_freq").choices[3], "1.8 kHz");
  // "low_db" is the stored key; the parameter is called "low".
  EXPECT_EQ(Channel::info("low_db"), nullptr);
}

TEST(ConsoleChannel, GetAndSet) {
  struct Case {
    const char* name;
    float value;
    float stored;  // what get gives afterwards
  };
  const Case cases[] = {
      {"desk", 1.4F, 1.0F},       {"desk", 2.7F, 2.0F},   {"desk", -3.0F, 0.0F},   {"ratio", 0.5F, 1.5F},
      {"ratio", 25.0F, 20.0F},    {"eq", 0.49F, 0.0F},    {"eq", 0.5F, 1.0F},      {"lf_freq", 2.5F, 3.0F},
      {"lf_freq", 1.49F, 1.0F},   {"mf_freq", 9.0F, 5.0F}, {"hf_freq", 0.5F, 1.0F}, {"hf_freq", 0.2F, 0.0F},
      {"sheen", 1.5F, 2.0F},      {"character", 0.5F, 1.0F}, {"width", 5.0F, 2.0F}, {"cl_hf_freq", 10.0F, 1500.0F},
      {"threshold", -31.0F, -30.0F}, {"amount", 7.25F, 7.25F}, {"cl_link", 0.0F, 0.0F}, {"link", 0.0F, 0.0F},
  };
  for (const Case& c : cases) {
    Channel channel;
    EXPECT_TRUE(channel.set(c.name, c.value)) << c.name << " " << c.value;
    EXPECT_EQ(channel.get(c.name), c.stored) << c.name << " " << c.value;
  }
  // Checks the typed fields behind the float interface: desk and sheen become enum values, and
  // hf_freq lands in the bool hf_16k.
  Channel channel;
  channel.set("desk", 1.4F);
  EXPECT_EQ(channel.desk, Desk::Zenk6);
  channel.set("hf_freq", 0.5F);
  EXPECT_TRUE(channel.zenk6.hf_16k);
  channel.set("sheen", 2.0F);
  EXPECT_EQ(channel.zenk6.sheen, Sheen::High);
  channel.set("cl_pre_dyn", 1.0F);
  EXPECT_TRUE(channel.coriel.eq_pre_dyn);
  channel.set("dyn_gain", 3.0F);
  EXPECT_EQ(channel.zenk6.gain_db, 3.0F);

  // Refused: unknown names, the record's own keys, values that are not finite.
  Channel untouched;
  // Lookup is case-sensitive and does not accept stored keys such as "attack_ms". An unknown name
  // makes set return false and get return an empty optional.
  for (const char* name : {"low_db", "attack_ms", "", "RATIO", "cl_nothing"}) {
    EXPECT_FALSE(untouched.set(name, 1.0F)) << name;
    EXPECT_EQ(untouched.get(name), std::nullopt) << name;
  }
  for (float bad : {kNan, kInf, -kInf}) EXPECT_FALSE(untouched.set("ratio", bad));
  // Confirms that the refused calls above left the record untouched.
  EXPECT_TRUE(untouched.is_default());
}

// console_of classifies by name without checking that the parameter exists. The prefix "cl_" alone
// is enough for Coriel, whereas "cl" and unknown names fall to Kestra. "desk" selects the model
// and so belongs to none. The Zenk6 and Coriel names here are all master-only; among Kestra's,
// drive and mono are, eq and hiss are not.
TEST(ConsoleChannel, ModelsAndMasterOnly) {
  const std::tuple<const char*, std::optional<Desk>, bool> cases[] = {
      {"desk", std::nullopt, true},
      {"eq", Desk::Kestra, false},
      {"hiss", Desk::Kestra, false},
      {"drive", Desk::Kestra, true},
      {"mono", Desk::Kestra, true},
      {"eq_in", Desk::Zenk6, true},
      {"level", Desk::Zenk6, true},
      {"cl_eq", Desk::Coriel, true},
      {"cl_not_a_row", Desk::Coriel, true},
      {"cl_", Desk::Coriel, true},
      {"cl", Desk::Kestra, false},
      {"nothing", Desk::Kestra, false},
  };
  for (const auto& [name, desk, master] : cases) {
    EXPECT_EQ(Channel::console_of(name), desk) << name;
    EXPECT_EQ(Channel::master_only(name), master) << name;
  }
}

TEST(ConsoleChannel, Texts) {
  // The unit and number of decimals are chosen before rounding, so 9.99 prints as "10.0 ms" and
  // 999.6 as "1000 ms", while 10 and 1000 switch to "10 ms" and "1.00 s". "LIMIT" belongs to
  // dyn_ratio; ratio at 20 still prints a number. Choice texts round and clamp the index: 0.5
  // gives the second entry, 7 the last, and NaN the first. For a switch, NaN reads as "out".
  const std::tuple<const char*, float, const char*> cases[] = {
      {"dyn_ratio", 19.95F, "LIMIT"},
      {"dyn_ratio", 4.0F, "4.0:1"},
      {"ratio", 20.0F, "20.0:1"},
      {"attack", 9.99F, "10.0 ms"},
      {"attack", 10.0F, "10 ms"},
      {"attack", 8.0F, "8.0 ms"},
      {"release", 160.0F, "160 ms"},
      {"release", 999.6F, "1000 ms"},
      {"release", 1000.0F, "1.00 s"},
      {"release", 1200.0F, "1.20 s"},
      {"cl_hf_freq", 1000.0F, "1.0 kHz"},
      {"cl_hf_freq", 8000.0F, "8.0 kHz"},
      {"cl_lf_freq", 600.0F, "600 Hz"},
      {"width", 1.0F, "100%"},
      {"width", 2.0F, "200%"},
      {"squeeze", 0.35F, "35%"},
      {"low", 0.0F, "+0.0 dB"},
      {"low", 3.0F, "+3.0 dB"},
      {"ceiling", -0.3F, "-0.3 dB"},
      {"threshold", 4.0F, "+4.0 dBu"},
      {"amount", 5.0F, "5.0"},
      {"cl_hmf_q", 1.0F, "Q 1.0"},
      {"lf_freq", 1.0F, "60 Hz"},
      {"lf_freq", 7.0F, "220 Hz"},
      {"lf_freq", -2.0F, "35 Hz"},
      {"lf_freq", kNan, "35 Hz"},
      {"lf_freq", 0.5F, "60 Hz"},
      {"desk", 2.0F, "Coriel"},
      {"character", 1.0F, "AIR"},
      {"eq", 0.5F, "in"},
      {"eq", 0.49F, "out"},
      {"eq", kNan, "out"},
  };
  for (const auto& [name, value, text] : cases) EXPECT_EQ(row(name).text(value), text) << name << " " << value;
  // With no choices there is no last index to clamp to, so the text must come out empty instead of
  // reading past the list.
  const ChannelParam no_choices{ParamKind::Choice, {}, "x", "X", 0.0F, 0.0F, 0.0F};
  EXPECT_EQ(no_choices.text(0.0F), "");
}

TEST(ConsoleChannel, Travel) {
  // Logarithmic travel is log(value / min) / log(max / min). The range here starts at 30 and spans
  // a factor of 15, so 100 sits at about 0.445.
  EXPECT_NEAR(row("cl_lf_freq").travel_of(100.0F), std::log(100.0 / 30.0) / std::log(15.0), 1e-6);
  // Half travel on a logarithmic range is the geometric mean of its ends: the square root of 1.5 *
  // 20, about 5.48, not the midpoint 10.75.
  EXPECT_NEAR(row("ratio").value_at(0.5F), 1.5 * std::sqrt(20.0 / 1.5), 1e-4);
  // "low" travels linearly over a range symmetric about 0, so half travel is exactly 0. Values
  // beyond the ends clamp to travel 0 or 1, and travel beyond 1 clamps to the maximum.
  EXPECT_EQ(row("low").travel_of(20.0F), 1.0F);
  EXPECT_EQ(row("low").travel_of(-20.0F), 0.0F);
  EXPECT_EQ(row("low").value_at(0.5F), 0.0F);
  EXPECT_EQ(row("release").value_at(2.0F), 1200.0F);
  for (const ChannelParam& p : CHANNEL_PARAMS) {
    for (float t : {0.0F, 0.25F, 0.5F, 0.9F, 1.0F}) {
      // The tolerance follows the largest magnitude of the range, because float error grows with
      // the value. A fixed one would not suit both frequencies in the thousands and controls that
      // end at 1 or 2.
      const float scale = std::max(std::abs(p.max), std::abs(p.min));
      EXPECT_NEAR(p.value_at(p.travel_of(p.value_at(t))), p.value_at(t), scale * 1e-5F) << p.name << " " << t;
    }
  }
}

// The level is linear in dB, -96 + 44 * amount, with the amount held to 0 to 1: 0.5 gives -74 and
// 2 gives the same -52 as 1. NaN passes through the clamp and has to be tested with isnan, since
// it equals nothing.
TEST(ConsoleChannel, HissLevel) {
  EXPECT_EQ(Channel::hiss_dbfs(0.0F), -96.0F);
  EXPECT_EQ(Channel::hiss_dbfs(0.5F), -74.0F);
  EXPECT_EQ(Channel::hiss_dbfs(1.0F), -52.0F);
  EXPECT_EQ(Channel::hiss_dbfs(2.0F), -52.0F);
  EXPECT_EQ(Channel::hiss_dbfs(-1.0F), -96.0F);
  EXPECT_TRUE(std::isnan(Channel::hiss_dbfs(kNan)));
}

// The fields are written directly because set would already clamp or refuse these values. The
// repair replaces NaN by the default, 0.35 for squeeze, and pulls finite values to the nearest
// end, width 5 to 2. Choice indices are cut to the last entry, 9 to 3 and 200 to 5.
TEST(ConsoleChannel, Sanitize) {
  Channel channel;
  channel.squeeze = kNan;
  channel.width = 5.0F;
  channel.zenk6.lf_freq = 9;
  channel.zenk6.mf_freq = 200;
  channel.coriel.hpf_hz = -kInf;
  channel.coriel.ratio = 50.0F;
  channel.sanitize();
  EXPECT_EQ(channel.squeeze, 0.35F);
  EXPECT_EQ(channel.width, 2.0F);
  EXPECT_EQ(channel.zenk6.lf_freq, 3);
  EXPECT_EQ(channel.zenk6.mf_freq, 5);
  EXPECT_EQ(channel.coriel.hpf_hz, 16.0F);
  EXPECT_EQ(channel.coriel.ratio, 20.0F);

  // A record that is already in range must come through unchanged, including its switches and enum
  // values; otherwise the repair would alter valid settings.
  Channel plain;
  plain.sanitize();
  EXPECT_TRUE(plain.is_default());
  Channel switched;
  switched.desk = Desk::Coriel;
  switched.comp = true;
  switched.character = Character::Body;
  Channel copy = switched;
  copy.sanitize();
  EXPECT_EQ(copy, switched);
}

// is_default compares values, so -0.0 still counts as the default. A NaN makes the record unequal
// to the default and to itself, and a change inside a nested model record counts as well.
TEST(ConsoleChannel, DefaultAndEquality) {
  Channel channel;
  channel.hiss = -0.0F;
  EXPECT_TRUE(channel.is_default());
  channel.zenk6.amount = kNan;
  EXPECT_FALSE(channel.is_default());
  EXPECT_NE(channel, channel);
  Channel other;
  other.coriel.link = false;
  EXPECT_FALSE(other.is_default());
}

// Every parameter name reads and writes its own stored field: setting one
// parameter to a value away from its default changes that field of the
// stored form and no other, and reads back by the same name.
TEST(ConsoleChannel, EveryParameterReachesItsOwnField) {
  struct Row {
    const char* name;
    const char* field;  // key of the stored form; "zenk6." and "coriel." name the models' records
  };
  // Parameter names are flat, but the same key can occur in several records: ratio, dyn_ratio and
  // cl_ratio are all stored as "ratio". The prefix in the second column tells them apart.
  const std::vector<Row> rows = {
      {"eq", "eq"},
      {"low", "low_db"},
      {"mid", "mid_db"},
      {"high", "high_db"},
      {"comp", "comp"},
      {"squeeze", "squeeze"},
      {"ratio", "ratio"},
      {"attack", "attack_ms"},
      {"release", "release_ms"},
      {"output", "output_db"},
      {"blend", "blend"},
      {"hiss", "hiss"},
      {"drive", "drive"},
      {"character", "character"},
      {"limit", "limit"},
      {"ceiling", "ceiling_db"},
      {"width", "width"},
      {"mono", "mono"},
      {"desk", "desk"},
      {"eq_in", "zenk6.eq"},
      {"lf", "zenk6.lf_db"},
      {"lf_freq", "zenk6.lf_freq"},
      {"lf_peak", "zenk6.lf_peak"},
      {"mf", "zenk6.mf_db"},
      {"mf_freq", "zenk6.mf_freq"},
      {"mf_q", "zenk6.mf_hi_q"},
      {"hf", "zenk6.hf_db"},
      {"hf_freq", "zenk6.hf_16k"},
      {"hf_peak", "zenk6.hf_peak"},
      {"dyn_in", "zenk6.comp"},
      {"threshold", "zenk6.threshold_dbu"},
      {"dyn_ratio", "zenk6.ratio"},
      {"dyn_gain", "zenk6.gain_db"},
      {"dyn_attack", "zenk6.attack_ms"},
      {"dyn_release", "zenk6.release_ms"},
      {"dyn_blend", "zenk6.blend"},
      {"feedback", "zenk6.feedback"},
      {"fast", "zenk6.fast"},
      {"link", "zenk6.link"},
      {"sheen", "zenk6.sheen"},
      {"amount", "zenk6.amount"},
      {"level", "zenk6.output_db"},
      {"cl_eq", "coriel.eq"},
      {"cl_black", "coriel.black"},
      {"cl_hf", "coriel.hf_db"},
      {"cl_hf_freq", "coriel.hf_hz"},
      {"cl_hf_bell", "coriel.hf_bell"},
      {"cl_hmf", "coriel.hmf_db"},
      {"cl_hmf_freq", "coriel.hmf_hz"},
      {"cl_hmf_q", "coriel.hmf_q"},
      {"cl_lmf", "coriel.lmf_db"},
      {"cl_lmf_freq", "coriel.lmf_hz"},
      {"cl_lmf_q", "coriel.lmf_q"},
      {"cl_lf", "coriel.lf_db"},
      {"cl_lf_freq", "coriel.lf_hz"},
      {"cl_lf_bell", "coriel.lf_bell"},
      {"cl_hpf", "coriel.hpf_hz"},
      {"cl_lpf", "coriel.lpf_hz"},
      {"cl_pre_dyn", "coriel.eq_pre_dyn"},
      {"cl_comp", "coriel.comp"},
      {"cl_ratio", "coriel.ratio"},
      {"cl_threshold", "coriel.threshold_db"},
      {"cl_release", "coriel.release_ms"},
      {"cl_fast", "coriel.fast"},
      {"cl_link", "coriel.link"},
      {"cl_output", "coriel.output_db"},
  };
  // Forces a line here for each parameter added to the table; without it a new one could go
  // untested.
  ASSERT_EQ(rows.size(), CHANNEL_PARAMS.size());
  const nlohmann::json base = nlohmann::json::parse(compact(Channel{}));
  for (const Row& r : rows) {
    const ChannelParam& param = row(r.name);
    // A point at 0.375 of the range avoids both ends and the middle, where defaults such as 0 dB
    // lie.
    float value = param.min + (param.max - param.min) * 0.375F;
    // A switch takes the opposite of its default, so link, which starts on, is tested by turning
    // it off.
    if (param.kind == ParamKind::Switch) value = param.default_value >= 0.5F ? 0.0F : 1.0F;
    // A choice moves to the next index and wraps after the last one: with a maximum of 3, default
    // 1 gives 2, and default 3 would give 4 mod 4 = 0.
    if (param.kind == ParamKind::Choice) value = std::fmod(param.default_value + 1.0F, param.max + 1.0F);
    // If the value equalled the default, no stored key would change and the comparison below would
    // prove nothing about the mapping.
    ASSERT_NE(value, param.default_value) << r.name;
    Channel channel;
    ASSERT_TRUE(channel.set(r.name, value)) << r.name;
    EXPECT_EQ(channel.get(r.name), std::optional<float>(value)) << r.name;

    // Collects the keys whose stored value differs from the default form, descending one level
    // into the model records. Indexing base by these keys relies on both forms holding the same
    // keys, which they do because defaults are written out too.
    std::set<std::string> changed;
    const nlohmann::json now = nlohmann::json::parse(compact(channel));
    for (const auto& [key, member] : now.items()) {
      if (member.is_object()) {
        for (const auto& [inner, inner_member] : member.items()) {
          if (inner_member != base[key][inner]) changed.insert(key + "." + inner);
        }
      } else if (member != base[key]) {
        changed.insert(key);
      }
    }
    // Comparing the whole set catches a write to the wrong field as well as a write that also
    // touches a second one.
    EXPECT_EQ(changed, std::set<std::string>{r.field}) << r.name;
  }
}

TEST(ConsoleChannel, JsonForm) {
  const std::string zenk6 =
      R"({"eq":false,"lf_db":0.0,"lf_freq":1,"lf_peak":false,"mf_db":0.0,"mf_freq":2,"mf_hi_q":false,"hf_db":0.0,)"
      R"("hf_16k":false,"hf_peak":false,"comp":false,"threshold_dbu":0.0,"ratio":3.0,"gain_db":0.0,"attack_ms":30.0,)"
      R"("release_ms":300.0,"blend":1.0,"feedback":false,"fast":false,"link":true,"sheen":"Off","amount":5.0,)"
      R"("output_db":0.0})";
  const std::string coriel =
      R"({"eq":false,"black":false,"hf_db":0.0,"hf_hz":8000.0,"hf_bell":false,"hmf_db":0.0,"hmf_hz":2500.0,)"
      R"("hmf_q":1.0,"lmf_db":0.0,"lmf_hz":600.0,"lmf_q":1.0,"lf_db":0.0,"lf_hz":100.0,"lf_bell":false,"hpf_hz":16.0,)"
      R"("lpf_hz":22000.0,"eq_pre_dyn":false,"comp":false,"ratio":4.0,"threshold_db":0.0,"release_ms":300.0,)"
      R"("fast":false,"link":true,"output_db":0.0})";
  // Pins the exact text: key order, defaults written in full, and whole floats keeping their ".0".
  // Reordering the fields would also change what the array form means.
  EXPECT_EQ(compact(Channel{}),
            R"({"eq":false,"low_db":0.0,"mid_db":0.0,"high_db":0.0,"comp":false,"squeeze":0.35,"ratio":4.0,)"
            R"("attack_ms":8.0,"release_ms":160.0,"output_db":0.0,"blend":1.0,"hiss":0.0,"drive":0.0,)"
            R"("character":"Even","limit":false,"ceiling_db":-0.3,"width":1.0,"mono":false,"desk":"Kestra",)"
            R"("zenk6":)" + zenk6 + R"(,"coriel":)" + coriel + "}");

  EXPECT_EQ(read_ok<Channel>("{}"), Channel{});
  // Unknown keys are skipped together with whatever is nested under them.
  EXPECT_EQ(read_ok<Channel>(R"({"no_such_key": {"a": [1]}})"), Channel{});
  Channel changed;
  changed.set("desk", 2.0F);
  changed.set("cl_lpf", 12000.0F);
  changed.set("lf_freq", 3.0F);
  changed.set("character", 2.0F);
  changed.set("squeeze", 0.6F);
  EXPECT_EQ(read_ok<Channel>(compact(changed)), changed);
  // Repeats the round trip through the in-memory value tree, a separate route from the text reader
  // and writer.
  EXPECT_EQ(davud_json::from_value<Channel>(davud_json::to_value(changed)), changed);
  // An enum may also come as an object with the variant as its single key and null as its content.
  EXPECT_EQ(read_ok<Channel>(R"({"desk": {"Zenk6": null}})").desk, Desk::Zenk6);
  // The array form goes by position: the first element is eq, the second low_db, and the remaining
  // fields keep their defaults.
  EXPECT_EQ(read_ok<Channel>(R"([true, 2])").low_db, 2.0F);
  EXPECT_TRUE(read_ok<Channel>(R"([true, 2])").eq);

  // A value that is not finite is written as the parameter's default.
  Channel broken;
  broken.ratio = kNan;
  broken.coriel.hmf_q = kInf;
  // JSON has no NaN or infinity, so ratio is written as 4 and hmf_q as 1. Reading back therefore
  // gives a default record, not one equal to the broken one.
  EXPECT_EQ(read_ok<Channel>(compact(broken)), Channel{});

  // Types are not converted: 1 is no boolean and "4" is no number, though an integer is accepted
  // for a float. The array case has 22 elements for a record of 21 fields, and the error names the
  // full length found.
  const std::pair<std::string, std::string> errors[] = {
      {R"({"desk": "kestra"})", "unknown variant `kestra`, expected one of `Kestra`, `Zenk6`, `Coriel`"},
      {R"({"character": "EVEN"})", "unknown variant `EVEN`, expected one of `Even`, `Air`, `Body`"},
      {R"({"eq": 1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"ratio": "4"})", "invalid type: string \"4\", expected f32"},
      {R"({"ratio": 4, "ratio": 5})", "duplicate field `ratio`"},
      {R"({"zenk6": 1})", "invalid type: integer `1`, expected struct Zenk6"},
      {"[false,0,0,0,false,0,4,8,160,0,1,0,0,\"Even\",false,0,1,false,\"Kestra\",{},{},1]",
       "invalid length 22, expected fewer elements in array"},
      {R"("Kestra")", "invalid type: string \"Kestra\", expected struct Channel"},
  };
  for (const auto& [text, error] : errors) EXPECT_EQ(error_of<Channel>(text), error) << text;
}

}  // namespace console_test
