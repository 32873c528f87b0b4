#pragma once
// The static front-panel layout of SULM II in design units (1780 x 330): the
// header, body, meter and title areas and one entry per knob or button.

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace tkv::ui {

enum class ControlKind { knob, button };

struct LegendTick {
  float value = 0.0f;
  juce::String label;  // empty: a mark without text
};

struct PanelSection {
  juce::Rectangle<float> bounds;
  juce::String title;
};

struct ControlSpec {
  juce::String paramId;
  ControlKind kind = ControlKind::knob;
  juce::Point<float> centre;
  float size = 50.0f;       // knob diameter or button cap width
  juce::String caption;     // above a knob
  juce::String unit;        // below a knob
  juce::String text;        // engraved on a button
  juce::String colour = "amber";
  std::vector<LegendTick> legend;  // knob scale marks in travel order
};

struct FaceplateLayout {
  juce::Rectangle<float> headerBounds{0, 0, 1780, 46};
  juce::Rectangle<float> bodyBounds{10, 54, 1760, 266};
  juce::Rectangle<float> meterBounds{1532, 96, 180, 110};
  juce::Rectangle<float> titleBounds{1532, 224, 180, 78};
  juce::Point<float> powerLedCentre{86, 285};
  std::vector<PanelSection> sections;
  std::vector<ControlSpec> controls;
};

inline constexpr float design_width = 1780.0f;
inline constexpr float design_height = 330.0f;

// The painted panel: background, body, section frames, captions, knob scales
// and the title.
class Faceplate : public juce::Component {
 public:
  void paint(juce::Graphics& g) override;
};

// Built once per process on first use.
const FaceplateLayout& layout();

// A control's component bounds: buttons 2.8/2.2 of the cap wide and half as
// high, knobs a square of 1.45 diameters; each number rounded separately.
juce::Rectangle<int> control_bounds(const ControlSpec& spec);

}  // namespace tkv::ui
