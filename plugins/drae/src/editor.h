#pragma once
// The DRAE editor: one fixed 1180 x 580 page scaled uniformly to the window,
// with a 33 ms timer that feeds the meters, readouts and screen from the
// processor's atomics and output FIFO.

#include "controls.h"
#include "header.h"
#include "screen.h"
#include "screen_analysis.h"
#include "ui_kit.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace drae {

class DraeProcessor;

namespace ui {
// The value bubble of the percent knobs: the rounded integer (halves to even)
// and "%", no space.
juce::String percent_text(float value);
// The box a knob's scale number is centred in, `position` 0 ... 1 of the travel.
juce::Rectangle<float> scale_label_box(const Knob::Style& style, float position);
}  // namespace ui

class DraeEditor : public juce::AudioProcessorEditor, private juce::Timer {
 public:
  static constexpr int design_width = 1180;
  static constexpr int design_height = 580;

  explicit DraeEditor(DraeProcessor& processor);
  ~DraeEditor() override;

  void paint(juce::Graphics& g) override;
  void resized() override;

  // Limited to 0.5 ... 1.4; resizes the window, keeping its position.
  void apply_scale(float scale);
  // One tick of the timer, callable directly.
  void tick();

  // For checks of the page.
  const std::vector<std::unique_ptr<ui::Knob>>& knobs() const { return knobs_; }
  const std::vector<std::unique_ptr<ui::Pill>>& pills() const { return pills_; }
  const ui::Fader& fader() const { return *fader_; }
  const ui::Screen& screen() const { return screen_; }
  const ui::Readouts& readouts() const { return readouts_; }
  juce::Component& content() { return content_; }
  int tick_count() const { return tick_count_; }

  class Panel : public juce::Component {
   public:
    void paint(juce::Graphics& g) override;
  };

 private:
  void timerCallback() override;
  void add_pill(std::unique_ptr<ui::Pill> pill, juce::Rectangle<float> r, const juce::String& tooltip);

  DraeProcessor& processor_;
  ui::Look look_;
  juce::Component content_;
  Panel panel_;
  ui::Header header_;
  ui::Readouts readouts_;
  ui::Screen screen_;
  std::vector<std::unique_ptr<ui::Knob>> knobs_;
  std::vector<std::unique_ptr<ui::Pill>> pills_;
  std::unique_ptr<ui::ListenButton> listen_button_;
  std::unique_ptr<ui::Fader> fader_;
  std::unique_ptr<juce::TooltipWindow> tooltip_window_;
  juce::ComponentBoundsConstrainer constrainer_;
  // False while the editor sizes itself at opening: hosts open editors just to
  // see that one exists, and only a resize afterwards is the user's choice.
  bool stores_scale_ = false;
  ui::SpectrumAnalyser analyser_;
  std::vector<float> history_ = std::vector<float>(ui::SpectrumAnalyser::size, 0.0f);
  std::vector<float> ordered_ = std::vector<float>(ui::SpectrumAnalyser::size, 0.0f);
  int history_write_pos_ = 0;
  int tick_count_ = 0;
};

}  // namespace drae
