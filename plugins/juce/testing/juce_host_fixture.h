#pragma once
// A GoogleTest fixture over the one plug-in type of a bundle, loaded through
// JUCE's own VST3 hosting as a JUCE-based host does.

#include "juce_test_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace davud_juce_testing {

class OneTypeHost : public ::testing::Test {
 protected:
  explicit OneTypeHost(juce::String bundle) : bundle_(std::move(bundle)) {}

  void SetUp() override {
    types = find_types(bundle_);
    ASSERT_EQ(types.size(), 1u) << "the bundle should hold exactly one plug-in type";
  }

  std::unique_ptr<juce::AudioPluginInstance> make(double rate = 48000.0, int block = 512) {
    juce::String error;
    auto instance = create_instance(types.front(), rate, block, error);
    EXPECT_NE(instance, nullptr) << error;
    return instance;
  }

  // Host-side changes reach the plug-in with the next processed block, and
  // its answers come back through the message loop.
  static void settle(juce::AudioPluginInstance& instance) {
    instance.prepareToPlay(48000.0, 256);
    juce::AudioBuffer<float> buffer(2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    instance.processBlock(buffer, midi);
    pump_messages(50);
    instance.releaseResources();
    pump_messages(20);
  }

  // Program `index` chosen through the host, then a block run: the names of
  // the parameters whose value the host shows apart from what the plug-in
  // holds (read back through its saved state in a second instance), and how
  // many parameters the program moved away from a fresh instance's values.
  struct ProgramView {
    juce::String stale;
    int moved = 0;
  };
  ProgramView view_after_program(int index) {
    auto a = make();
    auto b = make();
    auto fresh = make();
    if (a == nullptr || b == nullptr || fresh == nullptr) return {"no instance", 0};
    a->setCurrentProgram(index);
    settle(*a);
    juce::MemoryBlock state;
    a->getStateInformation(state);
    b->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    settle(*b);
    ProgramView view;
    const auto& shown = a->getParameters();
    const auto& held = b->getParameters();
    const auto& start = fresh->getParameters();
    for (int i = 0; i < shown.size() && i < held.size(); ++i) {
      if (shown[i]->getName(100) == "Program") continue;
      if (shown[i]->getValue() != held[i]->getValue()) view.stale << shown[i]->getName(100) << "; ";
      if (held[i]->getValue() != start[i]->getValue()) ++view.moved;
    }
    return view;
  }

  std::vector<juce::PluginDescription> types;

 private:
  juce::String bundle_;
};

}  // namespace davud_juce_testing
