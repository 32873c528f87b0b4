// The channel strip: construction, equality, its stored form, recall, present
// values of automatable parameters, the repair and the setters.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "davud/json/value_codec.h"
#include "davud/model/mixer.h"
#include "mixer_test_support.h"

namespace mixer_test {

using davud_mixer_test::compact;
using davud_mixer_test::error_of;
using davud_mixer_test::read_ok;
using davud_model::BusId;
using davud_model::automation::AutomationMode;
using davud_model::automation::AutoParam;
using davud_model::mixer::ChannelFormat;
using davud_model::mixer::Insert;
using davud_model::mixer::Mixer;
using davud_model::mixer::Route;
using davud_model::mixer::SendSlot;
using davud_model::mixer::SurroundPan;
using Kind = ChannelFormat::Kind;

// Checks the mixer strip record on its own, often against one strip filled with unusual values.
// Strips go through text or value form and back, are repaired by `sanitize`, changed through
// setters and recalled from a stored strip, and the results are compared whole or by field. Two
// rules run through the tests: reading keeps the slot counts it finds and leaves them to the
// repair, and a value that is not finite is replaced when written. Many tests set fields directly,
// because the setters would refuse or limit the very values being tested.
constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNan = std::nanf("");

const std::string kTenNulls = "[null,null,null,null,null,null,null,null,null,null]";
// The nine keys a strip cannot do without.
const std::string kRequired = R"("volume_db":0,"pan":[],"mute":false,"solo":false,"input":"None","output":"Main",)"
                              R"("inserts":[],"sends":[],"automation_mode":"Read")";

// Sets the level directly rather than through a setter, so a test can pass NaN and have it reach
// the writer.
SendSlot send_to(std::uint64_t bus, float level) {
  SendSlot send;
  send.target = Route{Route::Bus{BusId{bus}}};
  send.level_db = level;
  return send;
}

// A strip with every field away from its default.
Mixer busy_strip() {
  Mixer m = Mixer::create(ChannelFormat::stereo());
  // The numbers stay inside the allowed ranges, since the Sanitize test expects this strip to come
  // through unchanged.
  m.volume_db = -3.5F;
  m.pan = {-0.5F, 0.75F};
  m.mute = m.solo = m.solo_safe = m.phase_invert = true;
  m.input = Route{Route::Hardware{"In 1-2"}};
  m.output = Route{Route::Bus{BusId{6}}};
  m.inserts[2] = Insert::create("compressor");
  m.inserts[2]->params = {{"ratio", 4.0F}};
  m.sends[1] = send_to(6, -12.0F);
  m.sends[1]->surround = SurroundPan::from_stereo(0.5F);
  m.automation_mode = AutomationMode::TouchLatch;
  m.trim_db = 2.25F;
  m.vca = 9;
  m.surround = SurroundPan{0.1F, 0.2F, 0.3F, 0.4F, 50.0F, -10.0F};
  m.channel.set("drive", 0.5F);
  m.curve_eq = Insert::create("eq_7band");
  return m;
}

TEST(MixerStrip, Create) {
  // Mono has one pan value at the centre and stereo two at the far left and right; the other
  // formats tried here have an empty list.
  const std::pair<ChannelFormat, std::vector<float>> pans[] = {
      {ChannelFormat::mono(), {0.0F}},
      {ChannelFormat::stereo(), {-1.0F, 1.0F}},
      {ChannelFormat{Kind::Surround51, 0}, {}},
      {ChannelFormat{Kind::Lcr, 0}, {}},
      {ChannelFormat::ambisonics(1), {}},
      {ChannelFormat::ambisonics(7), {}},
  };
  for (const auto& [format, pan] : pans) {
    const Mixer m = Mixer::create(format);
    EXPECT_EQ(m.pan, pan) << format.name();
    EXPECT_EQ(Mixer::default_pan(format), pan);
    EXPECT_EQ(m.inserts.size(), 10U);
    EXPECT_EQ(m.sends.size(), 10U);
    EXPECT_EQ(m.input, Route{Route::None{}});
    EXPECT_EQ(m.output, Route{Route::Main{}});
    EXPECT_EQ(m.automation_mode, AutomationMode::Read);
    EXPECT_TRUE(m.channel.is_default());
    EXPECT_FALSE(m.vca || m.surround || m.curve_eq);
  }
}

TEST(MixerStrip, Equality) {
  const Mixer a = busy_strip();
  Mixer b = a;
  EXPECT_EQ(a, b);
  // Counts in `==` although it is not stored, so a strip with this flag on differs from its own
  // copy read back from text.
  b.input_monitor = true;
  EXPECT_NE(a, b);
  b = a;
  b.sends[1]->pre_fader = true;
  EXPECT_NE(a, b);
  b = a;
  b.channel.set("cl_eq", 1.0F);
  EXPECT_NE(a, b);
  b = a;
  // Floats compare by value and not by bits: -0.0 equals 0.0, while a NaN makes a strip unequal
  // even to its exact copy.
  b.volume_db = -0.0F;
  Mixer c = a;
  c.volume_db = 0.0F;
  EXPECT_EQ(b, c);
  b.volume_db = kNan;
  const Mixer copy = b;
  EXPECT_NE(b, copy);
}

TEST(MixerStrip, WritesItsKeysInOrder) {
  Mixer m = Mixer::create(ChannelFormat::stereo());
  // These fourteen keys are written even when they hold defaults. The closing brace is left off so
  // that the same text serves as a prefix once `channel` and `curve_eq` are added.
  const std::string fourteen = R"({"volume_db":0.0,"pan":[-1.0,1.0],"mute":false,"solo":false,"solo_safe":false,)"
                               R"("phase_invert":false,"input":"None","output":"Main","inserts":)" + kTenNulls +
                               R"(,"sends":)" + kTenNulls + R"(,"automation_mode":"Read","trim_db":0.0,"vca":null,)"
                               R"("surround":null)";
  EXPECT_EQ(compact(m), fourteen + "}");
  m.record_arm = m.input_monitor = true;
  EXPECT_EQ(compact(m), fourteen + "}");

  // One setting away from its default is enough for the `channel` block to be written, and the
  // block also holds settings left alone, such as `eq`.
  m.channel.set("hiss", 0.5F);
  const std::string text = compact(m);
  EXPECT_EQ(text.substr(0, fourteen.size()), fourteen);
  EXPECT_TRUE(text.substr(fourteen.size()).starts_with(R"(,"channel":{"eq":false,)")) << text;
  m.curve_eq = Insert::create("eq_7band");
  const std::string with_eq = compact(m);
  EXPECT_LT(with_eq.find(R"("channel":)"), with_eq.find(R"("curve_eq":{"plugin":"eq_7band")"));
  EXPECT_TRUE(with_eq.ends_with(R"("preset":"<factory default>"}})"));

  // A console setting of -0.0 where the default is 0 still counts as default.
  Mixer quiet = Mixer::create(ChannelFormat::mono());
  quiet.channel.hiss = -0.0F;
  EXPECT_EQ(compact(quiet).find("channel"), std::string::npos);
}

TEST(MixerStrip, ReadsBackWhatItWrote) {
  Mixer m = busy_strip();
  m.record_arm = m.input_monitor = true;
  Mixer expected = m;
  // The two flags are not stored and come back false whatever they were.
  expected.record_arm = expected.input_monitor = false;
  EXPECT_EQ(read_ok<Mixer>(compact(m)), expected);
  EXPECT_EQ(read_ok<Mixer>(davud_json::to_text(m)), expected);
  EXPECT_EQ(davud_json::from_value<Mixer>(davud_json::to_value(m, davud_json::KeyOrder::Sorted)), expected);
  // In the value form a float is held at 64 bits and still reads back as the same 32-bit value.
  Mixer odd = Mixer::create(ChannelFormat::mono());
  odd.volume_db = 0.35F;
  const auto value = davud_json::to_value(odd, davud_json::KeyOrder::Sorted);
  EXPECT_EQ(value["volume_db"].dump(), "0.3499999940395355");
  EXPECT_EQ(value.begin().key(), "automation_mode");
  EXPECT_EQ(davud_json::from_value<Mixer>(value), odd);
}

TEST(MixerStrip, ReadingDefaults) {
  const Mixer minimal = read_ok<Mixer>("{" + kRequired + "}");
  EXPECT_FALSE(minimal.solo_safe || minimal.phase_invert);
  EXPECT_EQ(minimal.trim_db, 0.0F);
  EXPECT_FALSE(minimal.vca || minimal.surround || minimal.curve_eq);
  EXPECT_TRUE(minimal.channel.is_default());
  EXPECT_TRUE(minimal.inserts.empty());  // the repair fills the slots

  EXPECT_EQ(read_ok<Mixer>("{" + kRequired + R"(,"vca":null})").vca, std::nullopt);
  EXPECT_EQ(read_ok<Mixer>("{" + kRequired + R"(,"vca":7})").vca, 7U);
  EXPECT_EQ(read_ok<Mixer>("{" + kRequired + R"(,"surround":null,"curve_eq":null})"), minimal);
  // The two flags are ignored even when the text sets them, so a strip that has been read is not
  // armed, and an unknown key is skipped.
  const Mixer live = read_ok<Mixer>("{" + kRequired + R"(,"record_arm":true,"input_monitor":true,"future":{}})");
  EXPECT_FALSE(live.record_arm || live.input_monitor);
  EXPECT_EQ(read_ok<Mixer>(R"({"volume_db":-6,"pan":[0],"mute":true,"solo":false,"input":{"Bus":12},)"
                           R"("output":{"Hardware":"Out 1-2"},"inserts":[],"sends":[],"automation_mode":"Read"})")
                .input,
            (Route{Route::Bus{BusId{12}}}));
  EXPECT_EQ(read_ok<Mixer>("{" + kRequired + R"(,"trim_db":3})").trim_db, 3.0F);
  // `inserts` comes first here, out of the written order, and its twelve entries stay twelve on
  // reading; cutting the list to ten is the job of `sanitize`.
  EXPECT_EQ(read_ok<Mixer>(R"({"inserts":[{"plugin":"a"},null,null,null,null,null,null,null,null,null,null,null],)"
                           R"("volume_db":0,"pan":[],"mute":false,"solo":false,"input":"None","output":"Main",)"
                           R"("sends":[],"automation_mode":"Off"})")
                .inserts.size(),
            12U);
}

TEST(MixerStrip, ReadingArrays) {
  // By position, `solo_safe` and `phase_invert` need a value to hold their places before `input`.
  // Only the five fields after `automation_mode` can be left off the end.
  const std::string eleven = R"([0, [], false, false, false, false, "None", "Main", [], [], "Read")";
  EXPECT_EQ(read_ok<Mixer>(eleven + "]"), read_ok<Mixer>("{" + kRequired + "}"));
  const Mixer sixteen =
      read_ok<Mixer>(eleven + R"(, 1.5, 3, {"x": 0.5}, {"hiss": 1}, {"plugin": "eq_7band"}])");
  EXPECT_EQ(sixteen.trim_db, 1.5F);
  EXPECT_EQ(sixteen.vca, 3U);
  EXPECT_EQ(sixteen.surround->x, 0.5F);
  EXPECT_EQ(sixteen.channel.hiss, 1.0F);
  EXPECT_EQ(sixteen.curve_eq->plugin, "eq_7band");
}

TEST(MixerStrip, ReadingErrors) {
  const std::string expect16 = "expected struct Mixer with 16 elements";
  // A short array may report the index of the first field without a default, not its own length:
  // four values and five values both give 6, because `solo_safe` and `phase_invert` at 4 and 5 are
  // filled in and `input` at 6 is not. In an object a repeated key is refused before its value is
  // read, so a second `volume_db` of null is called a duplicate and not a wrong type. Wrong types
  // are reported before missing fields, and of several missing fields the first in record order is
  // named.
  const std::pair<std::string, std::string> cases[] = {
      {"{}", "missing field `volume_db`"},
      {R"({"volume_db":0,"pan":[],"mute":false,"solo":false,"output":"Main","inserts":[],"sends":[]})",
       "missing field `input`"},
      {R"({"volume_db":0,"pan":[],"mute":false,"solo":false,"input":"None","output":"Main","inserts":[],"sends":[]})",
       "missing field `automation_mode`"},
      {"{" + kRequired + R"(,"mute":true})", "duplicate field `mute`"},
      {R"([0, [], false, false, false, false, "None", "Main", [], []])", "invalid length 10, " + expect16},
      {R"([0, [], false, false])", "invalid length 6, " + expect16},
      {R"([0, [], false, false, true])", "invalid length 6, " + expect16},
      {"[]", "invalid length 0, " + expect16},
      {R"([0, [], false, false, false, false, "None", "Main", [], [], "Read", 0, null, null, {}, null, 1])",
       "invalid length 17, expected fewer elements in array"},
      {R"("strip")", "invalid type: string \"strip\", expected struct Mixer"},
      {"null", "invalid type: null, expected struct Mixer"},
      {R"({"volume_db":"loud","pan":[]})", "invalid type: string \"loud\", expected f32"},
      {"{" + kRequired + R"(,"volume_db":null})", "duplicate field `volume_db`"},
      {R"({"volume_db":null})", "invalid type: null, expected f32"},
      {R"({"mute":null})", "invalid type: null, expected a boolean"},
      {R"({"pan":[0, null]})", "invalid type: null, expected f32"},
      {R"({"vca":-7})", "invalid value: integer `-7`, expected u64"},
      {R"({"automation_mode":"read"})",
       "unknown variant `read`, expected one of `Off`, `Read`, `Touch`, `Latch`, `TouchLatch`, `Write`, `Trim`"},
      {R"({"sends":[{"target":"Main"}]})", "missing field `level_db`"},
      {R"({"channel":{"desk":"kestra"}})", "unknown variant `kestra`, expected one of `Kestra`, `Zenk6`, `Coriel`"},
  };
  for (const auto& [text, error] : cases) EXPECT_EQ(error_of<Mixer>(text), error) << text;

  // Errors carry their place in the text.
  const auto failed = davud_json::from_text<Mixer>("{\n  \"volume_db\": 0,\n  \"mute\": 3\n}");
  ASSERT_FALSE(failed);
  // Places count from one: the 3 comes after two spaces, the quoted key of six characters, a colon
  // and a space, which makes column 11.
  EXPECT_EQ(failed.error().text(), "invalid type: integer `3`, expected a boolean at line 3 column 11");
}

// A value that is not finite is written as the value the repair gives it, so
// a saved session always opens again.
TEST(MixerStrip, NonFiniteValuesAreWrittenReadable) {
  Mixer m = Mixer::create(ChannelFormat::stereo());
  // JSON has no NaN or infinity, and a null would be refused when read as a float, so the writer
  // has to put a number in these fields.
  m.volume_db = kNan;
  m.pan = {kInf, -kInf};
  m.trim_db = kNan;
  m.sends[0] = send_to(2, kNan);
  m.surround = SurroundPan{};
  m.surround->lfe_db = kInf;
  m.channel.ratio = kNan;
  const std::string text = davud_json::to_text(m);
  EXPECT_EQ(text.find("null,\n  \"pan\""), std::string::npos);
  const Mixer back = read_ok<Mixer>(text);
  EXPECT_EQ(back.volume_db, 0.0F);
  EXPECT_EQ(back.pan, (std::vector<float>{0.0F, 0.0F}));
  EXPECT_EQ(back.trim_db, 0.0F);
  // A send level and `lfe_db` fall back to -144, whereas volume and trim fall back to 0.
  EXPECT_EQ(back.sends[0]->level_db, -144.0F);
  EXPECT_EQ(back.surround->lfe_db, -144.0F);
  EXPECT_TRUE(back.channel.is_default());
}

TEST(MixerStrip, Recall) {
  Mixer present = Mixer::create(ChannelFormat::stereo());
  present.output = Route{Route::Bus{BusId{4}}};
  present.input = Route{Route::Hardware{"In 2"}};
  present.vca = 3;
  present.automation_mode = AutomationMode::Write;
  present.record_arm = present.input_monitor = true;
  present.curve_eq = Insert::create("eq_7band");

  // Differs from `present` in the fields that recall must keep, so a field taken over by mistake
  // would show.
  Mixer stored = busy_strip();
  stored.output = Route{Route::Main{}};
  // Recall takes the list as it is, with three slots, and does not fill it up to ten.
  stored.inserts.resize(3);
  // `present` has an equalizer and this strip has none, so recall must clear it and not just copy
  // values that exist.
  stored.curve_eq.reset();

  Mixer recalled = present;
  recalled.recall(stored);
  EXPECT_EQ(recalled.output, present.output);
  EXPECT_EQ(recalled.input, present.input);
  EXPECT_EQ(recalled.vca, 3U);
  EXPECT_EQ(recalled.automation_mode, AutomationMode::Write);
  EXPECT_TRUE(recalled.record_arm && recalled.input_monitor);
  EXPECT_EQ(recalled.inserts.size(), 3U);
  EXPECT_EQ(recalled.curve_eq, std::nullopt);
  // Everything else is the stored strip's.
  Mixer expected = stored;
  expected.input = present.input;
  expected.output = present.output;
  expected.vca = present.vca;
  expected.automation_mode = present.automation_mode;
  expected.record_arm = expected.input_monitor = true;
  EXPECT_EQ(recalled, expected);

  // How the snapshot commands tell a matching snapshot: recalling changes nothing.
  Mixer again = recalled;
  again.recall(stored);
  EXPECT_EQ(again, recalled);
}

TEST(MixerStrip, AutomatedValue) {
  Mixer m = busy_strip();
  m.inserts[2]->params["Gain"] = -6.0F;
  struct Case {
    AutoParam param;
    std::optional<float> value;
  };
  // An empty result means the strip has nothing at that address: a third pan on a stereo strip, a
  // send in the empty slot 0 or past the ten slots, or a parameter name in the wrong case. Mute
  // reads as 1.0 or 0.0. Plugin slot 253 reaches the console settings, so `drive` gives the 0.5
  // set in `busy_strip`, while slot 2 is an ordinary insert.
  const Case cases[] = {
      {AutoParam::volume(), -3.5F},
      {AutoParam::pan(0), -0.5F},
      {AutoParam::pan(1), 0.75F},
      {AutoParam::pan(2), std::nullopt},
      {AutoParam::mute(), 1.0F},
      {AutoParam::send_level(1), -12.0F},
      {AutoParam::send_pan(1), 0.0F},
      {AutoParam::send_mute(1), 0.0F},
      {AutoParam::send_level(0), std::nullopt},
      {AutoParam::send_level(30), std::nullopt},
      {AutoParam::plugin(253, "drive"), 0.5F},
      {AutoParam::plugin(253, "low_db"), std::nullopt},
      {AutoParam::plugin(254, "drive"), std::nullopt},
      {AutoParam::plugin(255, "trim"), std::nullopt},
      {AutoParam::plugin(2, "ratio"), 4.0F},
      {AutoParam::plugin(2, "Gain"), -6.0F},
      {AutoParam::plugin(2, "gain"), std::nullopt},
      {AutoParam::plugin(0, "ratio"), std::nullopt},
      {AutoParam::plugin(12, "ratio"), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(m.automated_value(c.param), c.value) << c.param.label();
  const Mixer mono = Mixer::create(ChannelFormat::mono());
  EXPECT_EQ(mono.automated_value(AutoParam::pan(1)), std::nullopt);
  EXPECT_EQ(mono.automated_value(AutoParam::mute()), 0.0F);
}

TEST(MixerStrip, Sanitize) {
  struct LevelCase {
    float volume, volume_after, trim, trim_after;
  };
  // Values that are not finite go to 0 and not to the nearest limit: plus infinity gives volume 0,
  // while 20 gives 12. Finite ones are held between -144 and 12 for volume and between -144 and 24
  // for trim.
  const LevelCase levels[] = {
      {kNan, 0.0F, 30.0F, 24.0F},   {kInf, 0.0F, -200.0F, -144.0F}, {-kInf, 0.0F, kNan, 0.0F},
      {20.0F, 12.0F, -kInf, 0.0F},  {-300.0F, -144.0F, 1.0F, 1.0F}, {-6.0F, -6.0F, 24.0F, 24.0F},
  };
  for (const LevelCase& c : levels) {
    Mixer m = Mixer::create(ChannelFormat::stereo());
    m.volume_db = c.volume;
    m.trim_db = c.trim;
    m.sanitize();
    EXPECT_EQ(m.volume_db, c.volume_after) << c.volume;
    EXPECT_EQ(m.trim_db, c.trim_after) << c.trim;
  }

  Mixer m = busy_strip();
  // The repair mends the pan values in place, with NaN going to the centre, and leaves their count
  // at three even on a stereo strip.
  m.pan = {1.5F, kNan, -2.0F};
  m.inserts.resize(12);
  m.inserts[11] = Insert::create("dropped");
  m.inserts[2]->params["odd"] = 1e30F;
  m.sends.resize(4);
  m.sends[1]->level_db = kNan;
  m.sends[1]->surround->center = 500.0F;
  m.surround->x = kNan;
  m.channel.squeeze = kNan;
  m.channel.zenk6.lf_freq = 9;
  // Taken before the repair. It holds NaN values, so it is compared by single fields that have
  // none and not as a whole strip.
  const Mixer before = m;
  m.sanitize();
  EXPECT_EQ(m.pan, (std::vector<float>{1.0F, 0.0F, -1.0F}));
  EXPECT_EQ(m.inserts.size(), 10U);
  EXPECT_EQ(m.inserts[2], before.inserts[2]);  // the contents of inserts are left alone
  EXPECT_EQ(m.sends.size(), 10U);
  EXPECT_FALSE(m.sends[5]);
  EXPECT_EQ(m.sends[1]->level_db, -144.0F);
  EXPECT_EQ(m.sends[1]->surround->center, 100.0F);
  EXPECT_EQ(m.surround->x, 0.0F);
  // A broken console setting goes to its own fallback and not to zero: `squeeze` becomes 0.35, and
  // `lf_freq` below drops from 9 to 3.
  EXPECT_EQ(m.channel.squeeze, 0.35F);
  EXPECT_EQ(m.channel.zenk6.lf_freq, 3);
  EXPECT_EQ(m.curve_eq, before.curve_eq);
  EXPECT_EQ(m.input, before.input);
  EXPECT_EQ(m.vca, before.vca);
  EXPECT_EQ(m.automation_mode, before.automation_mode);
  EXPECT_TRUE(m.mute && m.solo && m.solo_safe && m.phase_invert);

  Mixer clean = busy_strip();
  const Mixer untouched = clean;
  clean.sanitize();
  EXPECT_EQ(clean, untouched);
}

TEST(MixerStrip, SettersKeepValuesFinite) {
  Mixer m = Mixer::create(ChannelFormat::stereo());
  for (float bad : {kNan, kInf, -kInf}) {
    EXPECT_FALSE(m.set_volume_db(bad));
    EXPECT_FALSE(m.set_trim_db(bad));
    EXPECT_FALSE(m.set_pan(0, bad));
  }
  EXPECT_EQ(m, Mixer::create(ChannelFormat::stereo()));
  // A finite value out of range is accepted and held to the limit, so true does not mean that the
  // value was stored unchanged.
  EXPECT_TRUE(m.set_volume_db(20.0F));
  EXPECT_EQ(m.volume_db, 12.0F);
  EXPECT_TRUE(m.set_trim_db(-500.0F));
  EXPECT_EQ(m.trim_db, -144.0F);
  EXPECT_TRUE(m.set_trim_db(20.0F));
  EXPECT_EQ(m.trim_db, 20.0F);
  EXPECT_TRUE(m.set_pan(1, 0.25F));
  EXPECT_TRUE(m.set_pan(0, -9.0F));
  EXPECT_EQ(m.pan, (std::vector<float>{-1.0F, 0.25F}));
  // A stereo strip has pans 0 and 1; an index past them is refused and the list does not grow.
  EXPECT_FALSE(m.set_pan(2, 0.0F));
}

}  // namespace mixer_test
