#pragma once
// The SULM II editor: one content component laid out at 1780 x 330 design
// units and scaled as a whole (0.5 to 1.6), the controls bound to their
// parameters, a value pop-up for the hovered knob, tooltips, and a 16 ms
// timer that drives the LED meter from the processor's meter values.
//
// Snapshot mode: TKV_SNAPSHOT=<file.png> loads factory preset
// TKV_SNAPSHOT_PRESET (default 1), lights a fixed meter picture and writes the
// panel at scale TKV_SNAPSHOT_SCALE (default 2) after 150 ticks.

#include "faceplate_layout.h"
#include "header_bar.h"
#include "led_display.h"
#include "look_and_feel.h"
#include "processor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace tkv::ui {

// The tooltip of a control's parameter id; empty for ids without a control.
juce::String tooltipFor(const juce::String& id);

// A rotary knob that reports hovering to the editor.
class TKVKnob : public juce::Slider {
 public:
  explicit TKVKnob(const ControlSpec& spec);
  const ControlSpec& spec() const { return spec_; }
  std::function<void(TKVKnob&, bool)> onHover;

  void mouseEnter(const juce::MouseEvent& e) override;
  void mouseExit(const juce::MouseEvent& e) override;
  void valueChanged() override;
  void stoppedDragging() override;
  bool hitTest(int x, int y) override;
  void paint(juce::Graphics& g) override;

 private:
  ControlSpec spec_;
  bool hovered_ = false;
};

// A latching push button that tells the editor about a press before toggling.
class TKVButton : public juce::Button {
 public:
  explicit TKVButton(const ControlSpec& spec);
  const ControlSpec& spec() const { return spec_; }
  std::function<void()> onPress;

  void mouseDown(const juce::MouseEvent& e) override;
  bool hitTest(int x, int y) override;
  void paintButton(juce::Graphics& g, bool highlighted, bool down) override;

 private:
  ControlSpec spec_;
};

// The lit colour of a button's lamp by colour name; amber for any other name.
juce::Colour lamp_colour(const juce::String& name);

// The always-lit red power lamp.
class PowerLed : public juce::Component {
 public:
  void paint(juce::Graphics& g) override;
};

// The name and value of the hovered knob.
class ValuePopup : public juce::Component {
 public:
  juce::String title;
  juce::String value;
  void paint(juce::Graphics& g) override;
};

// The text the value pop-up shows for a knob's parameter.
juce::String popup_value_text(juce::AudioProcessorValueTreeState& state, const juce::String& param_id);
// The pop-up's bounds in design units for a knob's bounds and its value text width.
juce::Rectangle<int> popup_bounds(juce::Rectangle<int> knob, int text_width);

}  // namespace tkv::ui

namespace tkv {

class TKVEditor : public juce::AudioProcessorEditor, private juce::Timer {
 public:
  explicit TKVEditor(TKVAudioProcessor& processor);
  ~TKVEditor() override;

  void paint(juce::Graphics& g) override;
  void resized() override;

  // Sizes the editor for a scale limited to [0.5, 1.6], keeping its position.
  void applyScale(float scale);
  void showValuePopup(ui::TKVKnob& knob, bool show);

  juce::Component& content() { return content_; }
  const ui::LedDisplay& led_display() const { return ledDisplay_; }
  const juce::String& snapshot_path() const { return snapshotPath_; }
  ui::HeaderBar& header() { return *header_; }
  const ui::ValuePopup& popup() const { return valuePopup_; }
  const std::vector<std::unique_ptr<ui::TKVKnob>>& knobs() const { return knobs_; }
  const std::vector<std::unique_ptr<ui::TKVButton>>& buttons() const { return buttons_; }
  // The initial scale for a stored scale and the main display's user-area width (0: none).
  static float initial_scale(float stored, int display_width);

 private:
  void timerCallback() override;
  void take_snapshot();

  TKVAudioProcessor& processorRef;
  // Declared before every child so that it outlives them all.
  ui::TKVLookAndFeel lookAndFeel_;
  juce::Component content_;
  ui::Faceplate faceplate_;
  std::unique_ptr<ui::HeaderBar> header_;
  std::vector<std::unique_ptr<ui::TKVKnob>> knobs_;
  std::vector<std::unique_ptr<ui::TKVButton>> buttons_;
  std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> sliderAttachments_;
  std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>> buttonAttachments_;
  ui::LedDisplay ledDisplay_;
  ui::PowerLed powerLed_;
  ui::ValuePopup valuePopup_;
  std::unique_ptr<juce::TooltipWindow> tooltipWindow_;
  juce::ComponentBoundsConstrainer constrainer_;
  // False while the editor sizes itself at opening: hosts open editors just to
  // see that one exists, and only a resize afterwards is the user's choice.
  bool storesScale_ = false;
  double lastTickMs_ = 0.0;
  int tickCount_ = 0;
  juce::String snapshotPath_;
  int snapshotTicks_ = 0;

  JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TKVEditor)
};

}  // namespace tkv
