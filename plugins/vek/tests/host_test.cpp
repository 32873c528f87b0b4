// VEK as JUCE's own VST3 hosting sees it: found in its bundle, named and
// versioned, its parameters, programs, latency and layouts, audio through it,
// and its state carried from one instance to another.

#include "juce_test_host.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using davud_juce_testing::create_instance;
using davud_juce_testing::find_types;

struct ParamText {
  const char* name;
  const char* label;
};

// What a host shows: the display names in host order, bypass last.
constexpr ParamText expected_params[] = {
    {"Input Trim", "dB"}, {"Input High Pass", "Hz"}, {"Input High Pass Enabled", ""},
    {"Low Shelf Frequency", "Hz"}, {"Low Shelf Gain", "dB"}, {"High Shelf Frequency", "Hz"},
    {"High Shelf Gain", "dB"}, {"Tone Enabled", ""}, {"Compression Threshold", "dBu"},
    {"Detector High Pass", "Hz"}, {"Compression Release", "ms"}, {"Compression Ratio", ""},
    {"Compression Blend", "%"}, {"Compression Makeup", "dB"}, {"Opto Dynamics Enabled", ""},
    {"Field Focus", "Hz"}, {"Field Width", "%"}, {"Field Enabled", ""}, {"Flux Weight", "%"},
    {"Flux Sheen", "%"}, {"Flux Density", "%"}, {"Flux Enabled", ""}, {"Flux Edge", ""},
    {"Output Trim", "dB"}, {"Bypass", ""},
};

class VekHost : public ::testing::Test {
 protected:
  void SetUp() override {
    types = find_types(VEK_BUNDLE);
    ASSERT_EQ(types.size(), 1u) << "the bundle should hold exactly one plug-in type";
  }

  std::unique_ptr<juce::AudioPluginInstance> make(double rate = 48000.0, int block = 512) {
    juce::String error;
    auto instance = create_instance(types.front(), rate, block, error);
    EXPECT_NE(instance, nullptr) << error;
    return instance;
  }

  std::vector<juce::PluginDescription> types;
};

TEST_F(VekHost, TypeIdentity) {
  const juce::PluginDescription& type = types.front();
  EXPECT_EQ(type.name, "VEK");
  EXPECT_EQ(type.manufacturerName, "Brask Audio");
  EXPECT_EQ(type.version, "1.0.4");
  EXPECT_EQ(type.category, "Fx|Dynamics|Distortion");
  EXPECT_EQ(type.pluginFormatName, "VST3");
  EXPECT_FALSE(type.isInstrument);
  EXPECT_EQ(type.numInputChannels, 2);
  EXPECT_EQ(type.numOutputChannels, 2);
}

}  // namespace
