#pragma once
// The editor's controls, drawn from the art set's frames: knobs with a value
// readout and unit label, keys, and pilot lamps (keys deaf to the mouse).

#include "art.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace vek {

inline constexpr int knob_last_frame = 60;

// Frame of a knob at a proportion of its travel: nearest of 0..60, halves up.
int knob_frame_index(double proportion);

// The tooltip of a control id; empty for the pilot lamps.
juce::String tooltip_for(const juce::String& id);

class Rotary : public juce::Slider {
 public:
  explicit Rotary(const juce::String& id);
  ~Rotary() override;
  void paint(juce::Graphics& g) override;

  std::shared_ptr<Art> art;
  juce::String param_id;
  bool capturing = false;
};

class Readout : public juce::Label {
 public:
  Readout(Rotary& knob, juce::RangedAudioParameter& parameter);
  ~Readout() override;
  void mouseDown(const juce::MouseEvent& e) override;
  void mouseDrag(const juce::MouseEvent& e) override;
  void mouseUp(const juce::MouseEvent& e) override;
  void mouseDoubleClick(const juce::MouseEvent& e) override;
  void editorShown(juce::TextEditor* editor) override;

  Rotary* knob;
  juce::RangedAudioParameter* parameter;
  juce::String unit;
  bool forwarding = false;
};

class Key : public juce::Button {
 public:
  explicit Key(const juce::String& id);
  ~Key() override;
  void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

  std::shared_ptr<Art> art;
  juce::String param_id;
  bool capturing = false;
};

std::unique_ptr<Key> make_key(const juce::String& id);

// A knob with its readout and unit label, wired to its parameter.
struct KnobParts {
  std::unique_ptr<Rotary> knob;
  std::unique_ptr<Readout> readout;
  std::unique_ptr<juce::Label> unit_label;
};

// Makes the three parts of a knob (not yet attached or added to a parent).
KnobParts make_knob_parts(const juce::String& id, juce::RangedAudioParameter& parameter, bool dark_readout);

// Shows the knob's value in its readout and unit label ("+1.5" and "dB").
void show_value(Rotary& knob, Readout& readout, juce::Label& unit_label);

// Applies the readout's committed text to the knob, then shows the value again.
void apply_typed_entry(Rotary& knob, Readout& readout, juce::Label& unit_label);

}  // namespace vek
