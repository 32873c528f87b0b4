#pragma once
// The VEK window.

#include <juce_audio_processors/juce_audio_processors.h>

namespace vek {

class VEKProcessor;

class VEKEditor : public juce::AudioProcessorEditor {
 public:
  explicit VEKEditor(VEKProcessor& processor);
  ~VEKEditor() override;
  void paint(juce::Graphics& g) override;
  void resized() override;

 private:
  VEKProcessor& processor_;
};

}  // namespace vek
