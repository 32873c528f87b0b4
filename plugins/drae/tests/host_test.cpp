// DRAE as JUCE's own VST3 hosting sees it: one type in its bundle, named and
// versioned, its parameters and programs, latency by rate, layouts, and its
// state carried between instances.

#include "juce_test_host.h"

#include <gtest/gtest.h>

namespace {

using davud_juce_testing::create_instance;
using davud_juce_testing::find_types;
using davud_juce_testing::pump_messages;

class DraeHost : public ::testing::Test {
 protected:
  void SetUp() override {
    types = find_types(DRAE_BUNDLE);
    ASSERT_EQ(types.size(), 1u);
  }
  std::unique_ptr<juce::AudioPluginInstance> make(double rate = 48000.0, int block = 512) {
    juce::String error;
    auto instance = create_instance(types.front(), rate, block, error);
    EXPECT_NE(instance, nullptr) << error;
    return instance;
  }
  std::vector<juce::PluginDescription> types;
};

TEST_F(DraeHost, TypeIdentity) {
  const auto& type = types.front();
  EXPECT_EQ(type.name, "DRAE");
  EXPECT_EQ(type.manufacturerName, "Brask Audio");
  EXPECT_EQ(type.version, "1.0.3");
  EXPECT_EQ(type.category, "Fx|Dynamics|EQ|Restoration");
  EXPECT_FALSE(type.isInstrument);
  EXPECT_EQ(type.numInputChannels, 2);
  EXPECT_EQ(type.numOutputChannels, 2);
}

TEST_F(DraeHost, ParametersProgramsAndTexts) {
  auto instance = make();
  ASSERT_NE(instance, nullptr);
  const auto& params = instance->getParameters();
  const char* names[] = {"Drae", "Clean", "Punch", "Tone", "Low", "Bite", "Character", "Output", "Listen Noise", "Auto", "Bypass"};
  ASSERT_GE(params.size(), 11);
  for (int i = 0; i < 11; ++i) EXPECT_EQ(params[i]->getName(100), names[i]) << i;
  for (int i = 11; i < params.size(); ++i) EXPECT_EQ(params[i]->getName(100), "Program") << i;
  EXPECT_EQ(params[0]->getText(params[0]->getValue(), 64), "60 %");
  EXPECT_EQ(params[0]->getLabel(), "%");
  EXPECT_EQ(params[5]->getLabel(), "dB");
  EXPECT_EQ(params[6]->getText(params[6]->getValue(), 64), "Modern");
  EXPECT_EQ(params[9]->getText(params[9]->getValue(), 64), "Learning");
  EXPECT_EQ(params[10]->getText(params[10]->getValue(), 64), "On");
  EXPECT_EQ(instance->getNumPrograms(), 19);
  EXPECT_EQ(instance->getProgramName(18), "Max Drae");
}

TEST_F(DraeHost, LatencyByRateAndLayouts) {
  struct Case {
    double rate;
    int latency;
  };
  for (const Case& c : {Case{44100, 579}, Case{48000, 583}, Case{96000, 1143}, Case{192000, 2263}}) {
    auto instance = make(c.rate, 512);
    ASSERT_NE(instance, nullptr);
    instance->prepareToPlay(c.rate, 512);
    pump_messages(30);
    EXPECT_EQ(instance->getLatencySamples(), c.latency) << c.rate;
    instance->releaseResources();
  }
  auto instance = make();
  using Set = juce::AudioChannelSet;
  struct Layout {
    Set in, out;
    bool ok;
  };
  for (const Layout& l : {Layout{Set::stereo(), Set::stereo(), true}, Layout{Set::mono(), Set::mono(), true},
                          Layout{Set::mono(), Set::stereo(), false}, Layout{Set::create5point1(), Set::create5point1(), false}}) {
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(l.in);
    layout.outputBuses.add(l.out);
    EXPECT_EQ(instance->checkBusesLayoutSupported(layout), l.ok) << l.in.getDescription();
  }
}

TEST_F(DraeHost, StateMovesBetweenInstances) {
  auto a = make();
  ASSERT_NE(a, nullptr);
  auto* punch = a->getParameters()[2];
  punch->setValueNotifyingHost(0.8f);
  a->setCurrentProgram(11);
  pump_messages(30);
  juce::MemoryBlock state;
  a->getStateInformation(state);
  auto b = make();
  ASSERT_NE(b, nullptr);
  b->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
  pump_messages(30);
  EXPECT_EQ(b->getParameters()[6]->getText(b->getParameters()[6]->getValue(), 64), "Vintage");
  EXPECT_EQ(b->getParameters()[0]->getText(b->getParameters()[0]->getValue(), 64), "70 %");
}

}  // namespace
