// The parameter table as JUCE objects: order, ranges, defaults, and the text
// a host shows for a value and reads back from typed text.

#include "bare_processor.h"
#include "parameters.h"

#include <gtest/gtest.h>

namespace vek_parameters_test_detail {

using vek::param_specs;

// The index goes into the table unchecked, so pass only ids that the table holds.
const vek::ParamSpec& spec(const char* id) { return param_specs[static_cast<std::size_t>(vek::param_index(id))]; }

TEST(ParameterTexts, ValueToText) {
  struct Case {
    const char* id;
    float value;
    const char* text;
  };
  // The rows sit where the format changes. 999.9 prints as "999.9 Hz" while 1000 turns into "1.00
  // kHz"; 150 drops its decimal while 25.3 keeps one. Milliseconds never turn into seconds, so
  // 1500 stays "1500 ms". Percent parameters are stored as fractions, so 0.5 prints as "50.0 %".
  const Case cases[] = {
      {"compBlend", 0.5f, "50.0 %"},     {"width", 0.0f, "0.0 %"},          {"density", 1.0f, "100.0 %"},
      {"highFreq", 11000.0f, "11.00 kHz"}, {"highFreq", 24000.0f, "24.00 kHz"}, {"widthHpf", 999.9f, "999.9 Hz"},
      {"widthHpf", 1000.0f, "1.00 kHz"}, {"inputTrim", -3.5f, "-3.50 dB"},   {"threshold", 12.0f, "12.00 dBu"},
      {"release", 400.0f, "400 ms"},     {"release", 1500.0f, "1500 ms"},   {"widthHpf", 150.0f, "150 Hz"},
      {"hpfFreq", 25.3f, "25.3 Hz"},     {"makeup", 0.0f, "0.00 dB"},       {"outputTrim", -12.0f, "-12.00 dB"},
  };
  for (const Case& c : cases) EXPECT_EQ(vek::value_to_text(spec(c.id), c.value), c.text) << c.id << " " << c.value;
}

TEST(ParameterTexts, TextToValue) {
  struct Case {
    const char* id;
    const char* text;
    float value;
  };
  // Parsing alone applies no range: "8" for highFreq stays 8, and "abc" for release gives 0.
  // Percent input is divided by 100, with or without its sign, and the k suffix multiplies by 1000
  // in either case.
  const Case cases[] = {
      {"width", "50", 0.5f},       {"compBlend", "40 %", 0.4f}, {"highFreq", "8k", 8000.0f},
      {"highFreq", "2.5 kHz", 2500.0f}, {"highFreq", "2.5K", 2500.0f}, {"highFreq", "8", 8.0f},
      {"inputTrim", "-3", -3.0f},  {"release", "abc", 0.0f},    {"inputTrim", "1.5 dB", 1.5f},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(vek::text_to_value(spec(c.id), c.text), c.value) << c.id << " '" << c.text << "'";
}

// The order of the members matters: the tree registers its parameters with the owner while it is
// constructed, so the owner has to exist first and be destroyed last.
class ParameterTree : public ::testing::Test {
 protected:
  davud_juce_testing::BareProcessor owner;
  juce::AudioProcessorValueTreeState tree{owner, nullptr, "VEK_STATE", vek::create_parameter_layout()};
};

TEST_F(ParameterTree, HostSeesTableOrderAndDefaults) {
  const auto& params = owner.getParameters();
  // The loop below subscripts the host's list by table row, so a wrong size must stop the test
  // here.
  ASSERT_EQ(params.size(), vek::param_count);
  for (int i = 0; i < vek::param_count; ++i) {
    const vek::ParamSpec& s = param_specs[static_cast<std::size_t>(i)];
    auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(params[i]);
    ASSERT_NE(ranged, nullptr);
    EXPECT_EQ(ranged->getParameterID(), s.id) << i;
    EXPECT_EQ(ranged->getName(100), s.name) << i;
    EXPECT_EQ(ranged->getLabel(), s.unit) << i;
    EXPECT_EQ(ranged->getVersionHint(), 1) << s.id;
    // JUCE keeps the default as a normalised 0..1 value, so it is converted back before it is
    // compared with the table's plain one.
    EXPECT_FLOAT_EQ(ranged->convertFrom0to1(ranged->getDefaultValue()), s.default_value) << s.id;
    EXPECT_FLOAT_EQ(ranged->getNormalisableRange().start, s.min) << s.id;
    EXPECT_FLOAT_EQ(ranged->getNormalisableRange().end, s.max) << s.id;
    // The tree's raw value is already in plain units and needs no conversion.
    EXPECT_FLOAT_EQ(tree.getRawParameterValue(s.id)->load(), s.default_value) << s.id;
    // Step and skew are compared for Float rows only; JUCE's bool and choice parameters make their
    // own ranges.
    if (s.kind == vek::ParamKind::Float) {
      EXPECT_FLOAT_EQ(ranged->getNormalisableRange().interval, s.step) << s.id;
      EXPECT_FLOAT_EQ(ranged->getNormalisableRange().skew, s.skew) << s.id;
      EXPECT_NE(dynamic_cast<juce::AudioParameterFloat*>(ranged), nullptr) << s.id;
    }
    if (s.kind == vek::ParamKind::Bool) {
      EXPECT_NE(dynamic_cast<juce::AudioParameterBool*>(ranged), nullptr) << s.id;
    }
  }
  EXPECT_EQ(params.getLast()->getName(100), "Bypass");
  auto* ratio = dynamic_cast<juce::AudioParameterChoice*>(tree.getParameter("ratio"));
  ASSERT_NE(ratio, nullptr);
  EXPECT_EQ(ratio->choices, juce::StringArray({"2:1", "5:1"}));
  EXPECT_EQ(ratio->getIndex(), 0);
}

TEST_F(ParameterTree, TypedTextIsClampedAndSnappedByTheRange) {
  struct Case {
    const char* id;
    const char* text;
    float plain;
  };
  const Case cases[] = {
      {"highFreq", "8", 3000.0f},   // below the range
      {"highFreq", "8k", 8000.0f},
      {"release", "none", 100.0f},  // no number: 0, held at the nearest end
      {"inputTrim", "zz", 0.0f},
      {"width", "40", 0.4f},
      {"hpfFreq", "25.34", 25.3f},  // snapped to the 0.1 step
  };
  for (const Case& c : cases) {
    auto* p = tree.getParameter(c.id);
    // The text becomes a normalised value and then a plain one, and the range acts on the way: "8"
    // parses to 8 and ends at 3000. The tolerance absorbs the rounding of that round trip.
    EXPECT_NEAR(p->convertFrom0to1(p->getValueForText(c.text)), c.plain, 1e-3) << c.id << " '" << c.text << "'";
  }
}

TEST_F(ParameterTree, HostTextUsesTheUnitRules) {
  auto* p = tree.getParameter("highFreq");
  // getText takes a normalised value, so the plain frequency is converted first; 64 is the longest
  // text allowed.
  EXPECT_EQ(p->getText(p->convertTo0to1(11000.0f), 64), "11.00 kHz");
  auto* blend = tree.getParameter("compBlend");
  EXPECT_EQ(blend->getText(blend->convertTo0to1(1.0f), 64), "100.0 %");
}

}  // namespace vek_parameters_test_detail
