// SULM II as JUCE's own VST3 hosting sees it: found in its bundle, named and
// versioned, its 24 parameters and texts, 14 programs, latency by rate,
// quality and filter type, layouts, audio and bypass, and its state carried
// from one instance to another.

#include "juce_host_fixture.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace sulm_host_test {

using davud_juce_testing::create_instance;
using davud_juce_testing::pump_messages;

struct ParamText {
  const char* name;
  const char* label;
  const char* default_text;
};

constexpr ParamText expected_params[] = {
    {"Line/Inst", "", "Line/Inst"},
    {"Instrument/Line", "", "Line"},
    {"Premium Input Transformer", "", "Standard"},
    {"Gain", "dB", "28.0 dB (mic scale)"},
    {"High-Pass 80 Hz", "", "Off"},
    {"De-Esser On", "", "Off"},
    {"S-Reduction", "dB", "-4.0 dB"},
    {"Compressor On", "", "Off"},
    {"Compression", "dB", "0.0 dB"},
    {"Make-Up Gain", "dB", "0.0 dB"},
    {"Limit", "", "Compressor"},
    {"Stereo Link", "", "Linked"},
    {"EQ On", "", "On"},
    {"LMF", "Hz", "160 Hz"},
    {"LMF Gain", "dB", "0.0 dB"},
    {"MHF", "Hz", "3.40 kHz"},
    {"MHF Gain", "dB", "0.0 dB"},
    {"Air", "dB", "0.0 dB"},
    {"Output Gain", "dB", "0.0 dB"},
    {"Bypass", "", "Active"},
    {"Oversampling", "", "High"},
    {"Linear Phase OS", "", "Off"},
    {"Operating Level", "", "0 dBFS = +18 dBu"},
    {"Analog Noise", "", "On"},
};

constexpr int quality_index = 20;
constexpr int lin_phase_index = 21;

juce::String shown(juce::AudioPluginInstance& instance, int index) {
  auto* parameter = instance.getParameters()[index];
  return parameter->getText(parameter->getValue(), 64);
}

int oversampler_latency(int exponent, bool linear) {
  using Oversampling = juce::dsp::Oversampling<double>;
  Oversampling o(2, static_cast<std::size_t>(exponent),
                 linear ? Oversampling::filterHalfBandFIREquiripple : Oversampling::filterHalfBandPolyphaseIIR, true,
                 false);
  o.initProcessing(512);
  return static_cast<int>(std::lround(o.getLatencyInSamples()));
}

class SulmHost : public davud_juce_testing::OneTypeHost {
 protected:
  SulmHost() : OneTypeHost(SULM_BUNDLE) {}
};

TEST_F(SulmHost, TypeIdentity) {
  const juce::PluginDescription& type = types.front();
  EXPECT_EQ(type.name, "SULM II");
  EXPECT_EQ(type.manufacturerName, "Brask Audio");
  EXPECT_EQ(type.version, "1.0.4");
  EXPECT_EQ(type.category, "Fx|Dynamics|EQ");
  EXPECT_EQ(type.pluginFormatName, "VST3");
  EXPECT_FALSE(type.isInstrument);
  EXPECT_EQ(type.numInputChannels, 2);
  EXPECT_EQ(type.numOutputChannels, 2);
  // Derived from the class id ("Brsk"/"Slm2"); saved sessions find the plug-in by it.
  EXPECT_EQ(type.uniqueId, SULM_UNIQUE_ID);
  // The typeface's licence travels with the bundle.
  EXPECT_TRUE(juce::File(SULM_BUNDLE).getChildFile("Contents/Resources/Barlow-OFL.txt").existsAsFile());
}

TEST_F(SulmHost, ParametersInOrderWithTheirTexts) {
  auto instance = make();
  ASSERT_NE(instance, nullptr);
  const auto& params = instance->getParameters();
  ASSERT_GE(params.size(), 24);
  for (int i = 0; i < 24; ++i) {
    EXPECT_EQ(params[i]->getName(100), expected_params[i].name) << i;
    EXPECT_EQ(params[i]->getLabel(), expected_params[i].label) << i;
    EXPECT_EQ(shown(*instance, i), expected_params[i].default_text) << i;
  }
  for (int i = 24; i < params.size(); ++i) EXPECT_EQ(params[i]->getName(100), "Program") << "extra parameter " << i;
}

TEST_F(SulmHost, ProgramsAreTheFactoryPresets) {
  auto instance = make();
  ASSERT_NE(instance, nullptr);
  ASSERT_EQ(instance->getNumPrograms(), 14);
  EXPECT_EQ(instance->getProgramName(0), "Default");
  EXPECT_EQ(instance->getProgramName(9), "Kick - Body & Click");
  EXPECT_EQ(instance->getProgramName(13), "Air Only");
  instance->setCurrentProgram(13);
  settle(*instance);
  EXPECT_EQ(instance->getCurrentProgram(), 13);
  // JUCE's host refreshes its parameter view when a state is set: a fresh
  // instance given this one's state shows what the program loaded.
  juce::MemoryBlock state;
  instance->getStateInformation(state);
  auto copy = make();
  ASSERT_NE(copy, nullptr);
  copy->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
  settle(*copy);
  EXPECT_EQ(shown(*copy, 17), "+6.0 dB");
  EXPECT_EQ(shown(*copy, 7), "Off");
}

TEST_F(SulmHost, LatencyByRateQualityAndFilterType) {
  auto instance = make();
  ASSERT_NE(instance, nullptr);
  struct Case {
    double rate;
    int quality;
    int exponent;
  };
  const Case cases[]{{44100, 0, 1}, {44100, 1, 2}, {48000, 2, 3}, {88200, 0, 0},
                     {96000, 1, 1}, {176400, 2, 1}, {192000, 1, 0}};
  for (const Case& c : cases)
    for (const bool linear : {false, true}) {
      instance->getParameters()[quality_index]->setValueNotifyingHost(static_cast<float>(c.quality) / 2.0f);
      instance->getParameters()[lin_phase_index]->setValueNotifyingHost(linear ? 1.0f : 0.0f);
      settle(*instance);  // the host hands parameter changes over with a processed block
      instance->prepareToPlay(c.rate, 512);
      const int expected = oversampler_latency(c.exponent, linear);
      // The host learns the latency through its message loop; a busy machine may take a while.
      for (int i = 0; i < 100 && instance->getLatencySamples() != expected; ++i) pump_messages(20);
      EXPECT_EQ(instance->getLatencySamples(), expected) << c.rate << " quality " << c.quality << " linear " << linear;
      instance->releaseResources();
    }
}

TEST_F(SulmHost, LayoutsAndBypassedAudioIsTheDelayedInput) {
  auto instance = make(48000.0, 512);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(davud_juce_testing::wrong_layouts(*instance, false), "");
  instance->getParameters()[19]->setValueNotifyingHost(1.0f);  // bypass
  instance->prepareToPlay(48000.0, 512);
  pump_messages(50);
  const int latency = instance->getLatencySamples();
  ASSERT_GT(latency, 0);
  juce::MidiBuffer midi;
  juce::AudioBuffer<float> input(2, 512);
  for (int i = 0; i < 512; ++i)
    for (int ch = 0; ch < 2; ++ch)
      input.setSample(ch, i, 0.3f * std::sin(0.05f * static_cast<float>(i) * static_cast<float>(ch + 1)));
  juce::AudioBuffer<float> buffer;
  for (int block = 0; block < 3; ++block) {
    buffer.makeCopyOf(input);
    instance->processBlock(buffer, midi);
  }
  for (int i = 0; i < 512; ++i) {
    const int from = i < latency ? 512 - latency + i : i - latency;
    ASSERT_EQ(buffer.getSample(0, i), input.getSample(0, from)) << i;
    ASSERT_EQ(buffer.getSample(1, i), input.getSample(1, from)) << i;
  }
  instance->releaseResources();
}

// A program chosen by the host: the plug-in tells the host that the program
// changed, and the host reads every parameter again and shows the preset's values.
TEST_F(SulmHost, ProgramChangeShowsThePresetsValuesInTheHost) {
  const ProgramView view = view_after_program(6);
  EXPECT_EQ(view.stale, "");
  EXPECT_GT(view.moved, 1);
}

TEST_F(SulmHost, StateMovesBetweenInstances) {
  auto first = make();
  ASSERT_NE(first, nullptr);
  first->setCurrentProgram(6);  // "Bass DI - Instrument Input"
  settle(*first);
  first->getParameters()[quality_index]->setValueNotifyingHost(1.0f);
  settle(*first);
  juce::MemoryBlock state;
  first->getStateInformation(state);
  ASSERT_GT(state.getSize(), 8u);
  juce::String error;
  auto second = create_instance(types.front(), 48000.0, 256, error);
  ASSERT_NE(second, nullptr) << error;
  second->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
  settle(*second);
  struct Case {
    int index;
    const char* text;
  };
  for (const Case c : {Case{1, "Instrument"}, Case{3, "10.0 dB (mic scale)"}, Case{7, "On"}, Case{8, "-9.0 dB"},
                       Case{13, "80.0 Hz"}, Case{15, "820 Hz"}, Case{20, "Ultra"}})
    EXPECT_EQ(shown(*second, c.index), c.text) << c.index;
}

}  // namespace sulm_host_test
