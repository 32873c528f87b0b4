#include "editor.h"

#include "processor.h"

namespace vek {

VEKEditor::VEKEditor(VEKProcessor& processor) : juce::AudioProcessorEditor(processor), processor_(processor) {
  setSize(1440, 480);
}

VEKEditor::~VEKEditor() = default;

void VEKEditor::paint(juce::Graphics& g) { g.fillAll(juce::Colours::black); }

void VEKEditor::resized() {}

}  // namespace vek
