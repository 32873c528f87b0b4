// How hosted parameters are described and converted, and the queue rules of
// the processor: reset, pitch bend, latency changes.
#include <gtest/gtest.h>

#include "davud/vst3_host/plugin.h"
#include "davud/vst3_host/registry.h"
#include "vst3_fixture.h"

namespace vst3_describe_test {

using davud_dsp::ParamInfo;
using davud_dsp::Taper;
using davud_dsp::Unit;
using davud_vst3_host::plugin::Mapping;
namespace registry = davud_vst3_host::registry;
using namespace vst3_fixture;

// Units are matched as whole words after trimming and without regard to case. "kHz" and "Hz/s"
// must give None: a search for "Hz" inside the text would accept both, and a value in kHz would be
// shown a thousand times too small.
TEST(Vst3Describe, UnitsTexts) {
  const std::vector<std::pair<std::string, Unit>> cases = {
      {" dB ", Unit::Db}, {"Hz", Unit::Hz},           {"ms", Unit::Ms},          {"%", Unit::Percent},
      {"st", Unit::Semitones}, {"semi", Unit::Semitones}, {"SEMITONES", Unit::Semitones}, {"ct", Unit::Cents},
      {"cent", Unit::Cents}, {"cents", Unit::Cents},  {"s", Unit::Seconds},     {"sec", Unit::Seconds},
      {"secs", Unit::Seconds}, {"seconds", Unit::Seconds}, {"kHz", Unit::None}, {"Hz/s", Unit::None},
      {"", Unit::None},      {"x", Unit::None},
  };
  for (const auto& [text, unit] : cases) EXPECT_EQ(registry::unit_from_units(text), unit) << "'" << text << "'";
}

// The taper is judged by the plain value at the middle of the range. For 20..20000 the geometric
// mean is about 632.5, which means Log, and the arithmetic mean is 10010, which means Linear. A
// range starting at 0 has no logarithm, and for 1..1.0001 the two means almost coincide, so both
// stay Linear, as does a range without a midpoint.
TEST(Vst3Describe, Tapers) {
  struct Case {
    double min, max;
    std::optional<double> mid;
    Taper taper;
  };
  const Case cases[] = {
      {20.0, 20000.0, 632.5, Taper::Log},       {20.0, 20000.0, 10010.0, Taper::Linear},
      {0.0, 100.0, 0.0, Taper::Linear},         {20.0, 20000.0, std::nullopt, Taper::Linear},
      {1.0, 1.0001, 1.00005, Taper::Linear},
  };
  for (const auto& c : cases) EXPECT_EQ(registry::taper_for(c.min, c.max, c.mid), c.taper) << c.min << ".." << c.max;
}

// Toggles and choices are stepped, here with max as the number of steps, even if the end values
// are unknown. Other parameters use the controller's conversion only if both of its ends agree
// with the described range. An error of 0.00001 on -60..12 is tolerated; one of 1.0, or a missing
// end, falls back to Linear.
TEST(Vst3Describe, MappingChoice) {
  ParamInfo toggle{.id = "1", .name = "t", .min = 0, .max = 1, .default_value = 0, .unit = Unit::Toggle};
  ParamInfo choice{.id = "2", .name = "c", .min = 0, .max = 3, .default_value = 0, .unit = Unit::Choice};
  ParamInfo level{.id = "3", .name = "l", .min = -60, .max = 12, .default_value = 0, .unit = Unit::Db};
  struct Case {
    const ParamInfo* info;
    std::optional<double> low, high;
    Mapping expected;
  };
  const Case cases[] = {
      {&toggle, 0.0, 1.0, {Mapping::Kind::Stepped, 1.0}},
      {&choice, std::nullopt, std::nullopt, {Mapping::Kind::Stepped, 3.0}},
      {&level, -60.0, 12.0, {Mapping::Kind::Controller, 1.0}},
      {&level, -60.00001, 12.000001, {Mapping::Kind::Controller, 1.0}},
      {&level, -59.0, 12.0, {Mapping::Kind::Linear, 1.0}},
      {&level, std::nullopt, 12.0, {Mapping::Kind::Linear, 1.0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(davud_vst3_host::plugin::choose_mapping(*c.info, c.low, c.high), c.expected) << c.info->name;
  }
}

class HostedQueues : public ::testing::Test {
 protected:
  // Instantiating by id relies on this registration. When the tests share a process it is repeated
  // for each, so registering the same bundle again has to succeed.
  void SetUp() override { ASSERT_TRUE(registry::register_bundle(test_bundle())); }
  // Turns a failed instantiation into a null pointer, which each test asserts on before using it.
  static std::unique_ptr<davud_vst3_host::plugin::Vst3Plugin> make(const char* id) {
    auto made = registry::instantiate_plugin(id);
    return made ? std::move(*made) : nullptr;
  }
};

TEST_F(HostedQueues, ResetKeepsOneReleasePerKey) {
  auto synth = make(kSynthId);
  ASSERT_TRUE(synth);
  synth->note_on(10, 60, 100);
  synth->note_off(20, 60);
  synth->note_off(30, 60);
  synth->note_on(40, 62, 100);  // still held at the reset: released there
  synth->reset();
  // Key 60 had two releases queued and keeps one; key 62 gets one because its note was still on.
  // That makes 2.
  EXPECT_EQ(synth->pending_notes(), 2u);
  std::vector<float> left(64), right(64);
  std::vector<std::span<float>> channels = {left, right};
  synth->process(channels, 64);
  EXPECT_FLOAT_EQ(left[0], -0.5f);  // two releases at offset 0, no note on
  // Silence after the first sample shows that nothing stayed queued at the old offsets 10 to 40.
  for (std::size_t i = 1; i < 64; ++i) EXPECT_EQ(left[i], 0.0f) << i;
}

TEST_F(HostedQueues, PitchBendSpansTheParameterRange) {
  auto synth = make(kSynthId);
  ASSERT_TRUE(synth);
  std::vector<float> left(64), right(64);
  std::vector<std::span<float>> channels = {left, right};
  for (const auto& [data, expected] : {std::pair{std::uint8_t{127}, 1.0f}, std::pair{std::uint8_t{0}, 0.0f}}) {
    // Both data bytes are equal, so the test does not depend on their order: 127 and 127 make
    // 16383, the top of the 14-bit range, and 0 and 0 the bottom.
    synth->midi(0, 0xE0, data, data);
    synth->process(channels, 64);
    EXPECT_FLOAT_EQ(right[8], expected);
  }
}

TEST_F(HostedQueues, ALatencyChangeIsReadAtTheNextBlock) {
  auto gain = make(kGainId);
  ASSERT_TRUE(gain);
  EXPECT_EQ(gain->latency(), 32u);
  std::vector<float> left(64), right(64);
  std::vector<std::span<float>> channels = {left, right};
  // A plain value, not a normalized one: 2 would lie outside 0..1.
  gain->set_param("101", 2.0f);  // "Hard"
  gain->process(channels, 64);   // the plug-in announces its new latency
  gain->process(channels, 64);   // and the host reads it
  EXPECT_EQ(gain->latency(), 64u);
}

}  // namespace vst3_describe_test
