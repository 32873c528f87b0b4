#pragma once
// The VEK window: a 3:1 picture of the unit that scales with the window, with
// knobs, keys, pilot lamps, the preset box and meters placed from the layout
// document of the art set.

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace vek {

class VEKProcessor;
struct Board;

class VEKEditor : public juce::AudioProcessorEditor, private juce::Timer {
 public:
  explicit VEKEditor(VEKProcessor& processor);
  ~VEKEditor() override;

  void paint(juce::Graphics& g) override;
  void resized() override;

  // Writes the editor's picture at the art's full size (2400 x 800) as PNG.
  bool write_snapshot(const juce::File& file);

  // For tests: the component of a control id, the preset box's text.
  juce::Component* control(const juce::String& id) const;
  juce::String preset_text() const;
  float meter_level(int index) const;
  // Runs one timer tick now.
  void tick() { timerCallback(); }

 private:
  void timerCallback() override;
  juce::Rectangle<int> scaled(juce::Rectangle<float> layout_rect) const;
  float scale() const;

  std::unique_ptr<Board> board_;
  VEKProcessor& processor_;
};

// A layout rectangle [x, y, w, h]; anything else gives an empty rectangle.
juce::Rectangle<float> rect_of(const juce::var& value);

// The smallest integer rectangle holding `r` scaled by `s`.
juce::Rectangle<int> scaled_rect(juce::Rectangle<float> r, float s);

}  // namespace vek
