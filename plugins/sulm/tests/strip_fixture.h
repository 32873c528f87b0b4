#pragma once
// A bare processor holding SULM II's parameter tree, preset store, A/B slots and
// editor scale, so the shared pieces can be driven without the signal chain.
// Also: a scratch HOME for user presets, and running outside checkers.

#include "ab_compare.h"
#include "bare_processor.h"
#include "factory_presets.h"
#include "parameters.h"
#include "preset_store.h"
#include "state_blob.h"
#include "test_tools.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace sulm_testing {

class TreeProcessor : public davud_juce_testing::BareProcessor {
 public:
  TreeProcessor()
      : BareProcessor(BusesProperties()
                          .withInput("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
        apvts(*this, &undo, "SulmII", tkv::create_parameter_layout()),
        presets(apvts, tkv::sulm_preset_product()) {}

  void getStateInformation(juce::MemoryBlock& dest) override {
    tkv::write_state_blob(apvts, presets, ui_scale.load(), "1.0.4", dest);
  }
  void setStateInformation(const void* data, int size) override {
    (void)tkv::read_state_blob(apvts, presets, ui_scale, data, size);
  }

  float plain(const char* id) const {
    const juce::RangedAudioParameter* p = apvts.getParameter(id);
    return p == nullptr ? -1.0e9f : p->convertFrom0to1(p->getValue());
  }
  void set_plain(const char* id, float value) {
    juce::RangedAudioParameter* p = apvts.getParameter(id);
    if (p != nullptr) p->setValueNotifyingHost(p->convertTo0to1(value));
  }
  juce::MemoryBlock state() {
    juce::MemoryBlock block;
    getStateInformation(block);
    return block;
  }

  juce::UndoManager undo;
  juce::AudioProcessorValueTreeState apvts;
  tkv::PresetStore presets;
  tkv::AbCompare compare;
  std::atomic<float> ui_scale{0.0f};
};

// Points HOME at a fresh scratch folder for the user presets of one test.
class ScratchHome {
 public:
  explicit ScratchHome(const std::string& name) : folder_(std::string(DAVUD_TEST_TMP) + "/home-" + name) {
    const char* old = std::getenv("HOME");
    old_home_ = old == nullptr ? "" : old;
    juce::File(folder_).deleteRecursively();
    juce::File(folder_).createDirectory();
    ::setenv("HOME", folder_.c_str(), 1);
  }
  ~ScratchHome() { ::setenv("HOME", old_home_.c_str(), 1); }
  ScratchHome(const ScratchHome&) = delete;
  ScratchHome& operator=(const ScratchHome&) = delete;
  juce::File presets() const { return juce::File(folder_).getChildFile(".config/SULM II/Presets"); }
  juce::File root() const { return juce::File(folder_); }

 private:
  std::string folder_;
  std::string old_home_;
};

using davud_plugin_testing::python;
using davud_plugin_testing::run;

inline std::string quoted(const juce::File& file) { return "'" + file.getFullPathName().toStdString() + "'"; }

}  // namespace sulm_testing
