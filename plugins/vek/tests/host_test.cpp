// VEK as JUCE's own VST3 hosting sees it: found in its bundle, named and
// versioned, its parameters, programs, latency and layouts, audio through it,
// and its state carried from one instance to another.

#include "juce_host_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>

namespace vek_host_test_detail {

using davud_juce_testing::create_instance;
using davud_juce_testing::pump_messages;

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

class VekHost : public davud_juce_testing::OneTypeHost {
 protected:
  VekHost() : OneTypeHost(VEK_BUNDLE) {}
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
  // Derived from the class id, which comes from the "Brsk"/"Vek1" codes; saved
  // sessions find the plug-in by it, so it must never change.
  EXPECT_EQ(type.uniqueId, -1331071312);
}

TEST_F(VekHost, ParametersInTableOrder) {
  auto instance = make();
  ASSERT_NE(instance, nullptr);
  const auto& params = instance->getParameters();
  // JUCE's VST3 wrapper adds its program-change parameter after the plug-in's own.
  ASSERT_GE(params.size(), 25);
  for (int i = 0; i < 25; ++i) {
    EXPECT_EQ(params[i]->getName(100), expected_params[i].name) << i;
    EXPECT_EQ(params[i]->getLabel(), expected_params[i].label) << i;
  }
  for (int i = 25; i < params.size(); ++i) EXPECT_EQ(params[i]->getName(100), "Program") << "extra parameter " << i;
  EXPECT_EQ(params[24]->getName(100), "Bypass");
  EXPECT_EQ(params[5]->getText(params[5]->getValue(), 64), "11.00 kHz");
  EXPECT_EQ(params[12]->getText(params[12]->getValue(), 64), "100.0 %");
  EXPECT_EQ(params[11]->getText(params[11]->getValue(), 64), "2:1");
}

// The text the host shows for parameter `index` of an instance.
juce::String shown(juce::AudioPluginInstance& instance, int index) {
  auto* parameter = instance.getParameters()[index];
  return parameter->getText(parameter->getValue(), 64);
}

// JUCE's host refreshes its view of every parameter after a state is set;
// moving the state into a fresh instance shows what the plug-in holds.
std::unique_ptr<juce::AudioPluginInstance> copy_through_state(juce::AudioPluginInstance& from,
                                                              const juce::PluginDescription& type) {
  juce::MemoryBlock state;
  from.getStateInformation(state);
  EXPECT_GT(state.getSize(), 0u);
  juce::String error;
  auto to = create_instance(type, 48000.0, 256, error);
  if (to != nullptr) to->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
  return to;
}

TEST_F(VekHost, ProgramsAreTheFactoryPresets) {
  auto instance = make();
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->getNumPrograms(), 14);
  EXPECT_EQ(instance->getProgramName(0), "Neutral Foundation");
  EXPECT_EQ(instance->getProgramName(6), "Drums - Compact Punch");
  EXPECT_EQ(instance->getProgramName(13), "Color - Amber Edge");
  instance->setCurrentProgram(6);
  settle(*instance);
  EXPECT_EQ(instance->getCurrentProgram(), 6);
  auto copy = copy_through_state(*instance, types.front());
  ASSERT_NE(copy, nullptr);
  settle(*copy);
  EXPECT_EQ(shown(*copy, 11), "5:1");
  EXPECT_EQ(shown(*copy, 10), "140 ms");
  EXPECT_EQ(shown(*copy, 13), "1.20 dB");
}

TEST_F(VekHost, ReportsLatencyAndLayouts) {
  auto instance = make(48000.0, 512);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(davud_juce_testing::wrong_layouts(*instance, false), "");
  instance->prepareToPlay(48000.0, 512);
  pump_messages(50);
  EXPECT_GT(instance->getLatencySamples(), 0);
  EXPECT_LT(instance->getLatencySamples(), 100);
  instance->releaseResources();
}

double rms(const juce::AudioBuffer<float>& b, int channel, int from) {
  return b.getRMSLevel(channel, from, b.getNumSamples() - from);
}

TEST_F(VekHost, ProcessesAudioAndBypassIsTheDelayedInput) {
  auto instance = make(48000.0, 512);
  ASSERT_NE(instance, nullptr);
  instance->prepareToPlay(48000.0, 512);
  pump_messages(50);
  const int latency = instance->getLatencySamples();
  ASSERT_GT(latency, 0);
  juce::MidiBuffer midi;
  juce::AudioBuffer<float> input(2, 512);
  for (int i = 0; i < 512; ++i) {
    const float x = 0.1f * std::sin(2.0f * juce::MathConstants<float>::pi * 440.0f * i / 48000.0f);
    input.setSample(0, i, x);
    input.setSample(1, i, x);
  }
  juce::AudioBuffer<float> buffer;
  for (int block = 0; block < 4; ++block) {
    buffer.makeCopyOf(input);
    instance->processBlock(buffer, midi);
  }
  // defaults leave a quiet sine nearly untouched, delayed by the latency
  EXPECT_NEAR(rms(buffer, 0, 0) / rms(input, 0, 0), 1.0, 0.02);

  // output trim through the host's parameter: -12 dB
  auto* trim = instance->getParameters()[23];
  trim->setValueNotifyingHost(0.0f);
  for (int block = 0; block < 20; ++block) {
    buffer.makeCopyOf(input);
    instance->processBlock(buffer, midi);
  }
  EXPECT_NEAR(juce::Decibels::gainToDecibels(rms(buffer, 0, 0) / rms(input, 0, 0)), -12.0, 0.3);

  auto* bypass = instance->getParameters()[24];
  bypass->setValueNotifyingHost(1.0f);
  juce::AudioBuffer<float> previous;
  for (int block = 0; block < 4; ++block) {
    previous.makeCopyOf(buffer);
    buffer.makeCopyOf(input);
    instance->processBlock(buffer, midi);
  }
  // the last block: fully dry, the previous block's tail then this block's start
  for (int i = 0; i < 512; ++i) {
    const float want = i < latency ? input.getSample(0, 512 - latency + i) : input.getSample(0, i - latency);
    ASSERT_EQ(buffer.getSample(0, i), want) << i;
  }
  instance->releaseResources();
}

// A program chosen by the host: the plug-in tells the host that the program
// changed, and the host reads every parameter again and shows the preset's values.
TEST_F(VekHost, ProgramChangeShowsThePresetsValuesInTheHost) {
  const ProgramView view = view_after_program(6);
  EXPECT_EQ(view.stale, "");
  EXPECT_GT(view.moved, 1);
}

TEST_F(VekHost, StateMovesBetweenInstances) {
  auto first = make();
  ASSERT_NE(first, nullptr);
  first->setCurrentProgram(8);  // "Vocals - Smooth Stack"
  settle(*first);
  first->getParameters()[16]->setValueNotifyingHost(0.25f);  // Field Width
  settle(*first);
  auto second = copy_through_state(*first, types.front());
  ASSERT_NE(second, nullptr);
  settle(*second);
  struct Case {
    int index;
    const char* text;
  };
  for (const Case c : {Case{1, "75 Hz"}, Case{2, "On"}, Case{4, "-0.80 dB"}, Case{10, "240 ms"},
                       Case{12, "65.0 %"}, Case{16, "25.0 %"}, Case{23, "-0.30 dB"}, Case{24, "Off"}})
    EXPECT_EQ(shown(*second, c.index), c.text) << c.index;
}

}  // namespace vek_host_test_detail
using namespace vek_host_test_detail;

namespace vek_host_test_detail {

// The editor embedded in a JUCE host window under Xvfb, photographed by xwd.
TEST(VekHostWindow, EditorShowsInAHostWindow) {
  if (const auto missing = davud_juce_testing::missing_window_tool()) FAIL() << *missing << " is needed";
  const std::string png = std::string(DAVUD_TEST_TMP) + "/host_window.png";
  auto [output, ok] = davud_juce_testing::photograph_editor_window(DAVUD_JUCE_EDITOR_WINDOW, VEK_BUNDLE, png, "1600x700");
  ASSERT_TRUE(ok) << output;
  EXPECT_NE(output.find("editor 1440 x 480"), std::string::npos) << output;

  // What the screen shows: the title bar on top, the editor's picture below it
  // (the accent blue of the knob arcs and lit keys), nothing outside.
  std::tie(output, ok) = davud_juce_testing::command_output(
      std::string("/usr/bin/python3 -c \"") +
      "from PIL import Image\n"
      "im = Image.open('" + png + "').convert('RGB')\n"
      "blue = lambda box: sum(1 for p in im.crop(box).getdata() if p[2] > 200 and p[0] < 120)\n"
      "bar = im.crop((0, 0, 1440, 30)).getcolors(1 << 16)\n"
      "print(im.size, blue((0, 30, 1440, 510)), blue((0, 0, 1440, 30)), blue((0, 520, 1600, 700)), len(bar))\n"
      "\"");
  ASSERT_TRUE(ok) << output;
  int width = 0, height = 0, editor_blue = 0, bar_blue = 0, outside_blue = 0, bar_colours = 0;
  ASSERT_EQ(std::sscanf(output.c_str(), "(%d, %d) %d %d %d %d", &width, &height, &editor_blue, &bar_blue,
                        &outside_blue, &bar_colours),
            6)
      << output;
  EXPECT_EQ(width, 1600);
  EXPECT_EQ(height, 700);
  EXPECT_GT(editor_blue, 2000) << "the editor's knobs and keys should show";
  EXPECT_EQ(bar_blue, 0);
  EXPECT_EQ(outside_blue, 0);
  EXPECT_GT(bar_colours, 1) << "the title bar carries its title";
}

}  // namespace vek_host_test_detail
