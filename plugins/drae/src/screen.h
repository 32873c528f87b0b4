#pragma once
// The editor's passive displays: the screen (grid, output spectrum, EQ curve,
// detected note, status line) and the readouts overlay (noise floor, mains
// hum, gain reduction). The editor's timer writes their members; paint only
// reads them.

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace drae::ui {

inline constexpr int screen_points = 160;

// 25 Hz to 12 kHz, evenly spaced on a logarithmic axis.
float screen_frequency(int index);
float screen_x(float frequency, float width);
float screen_y(float db, float height);
// Left edge of a frequency label's 30-pixel box.
float label_box_left(float frequency, float width);

struct StatusLine {
  juce::String text;
  juce::Colour colour;
};
StatusLine status_line(bool listen, bool bypassed, bool analysed, bool locked);
juce::String note_pill_text(const juce::String& note);
float note_pill_width(const juce::String& note);

juce::String noise_text(float noise_db);
juce::String hum_text(int hum_hz);
juce::String reduction_text(float reduction_db);

class Screen : public juce::Component {
 public:
  ~Screen() override;
  void paint(juce::Graphics& g) override;

  std::array<float, screen_points> spectrum{};
  std::array<float, screen_points> eq_curve{};
  bool spectrum_ready = false;
  bool analysed = false;
  bool locked = false;
  bool listen = false;
  bool bypassed = false;
  juce::String note_text;
};

class Readouts : public juce::Component {
 public:
  ~Readouts() override;
  void paint(juce::Graphics& g) override;

  float noise_db = -120.0f;
  float reduction_db = 0.0f;
  int hum_hz = 0;
  bool active = true;
};

}  // namespace drae::ui
