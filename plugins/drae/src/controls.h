#pragma once
// The editor's interactive controls: knobs, pills, the LISTEN button and the
// OUTPUT fader, each bound to one parameter through an attachment (so host
// automation, undo and preset loads reach them the same way), plus the lamp.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace drae::ui {

// The indicator lamp of the pills and the hum readout.
void draw_lamp(juce::Graphics& g, juce::Point<float> centre, bool lit);

// A segmented meter bar between `top` and `bottom` at centre x; `fraction` is
// limited to 0 ... 1 and nothing shows at 0.002 or below.
void draw_meter_bar(juce::Graphics& g, float centre_x, float top, float bottom, float width, float fraction,
                    bool from_top);

// The geometry of a knob's tick ring.
bool is_long_tick(int index, int ticks);
bool is_lit_tick(int index, int ticks, float position, bool bipolar);

class Knob : public juce::Component, public juce::SettableTooltipClient {
 public:
  struct Style {
    juce::Point<float> centre;  // in the parent's coordinates
    float diameter = 0.0f;      // above 120 the knob is a large one
    float ring_radius = 0.0f;   // 0: no tick ring
    int ticks = 0;              // fewer than 2: no tick ring
    bool bipolar = false;       // lit ticks run from the middle of the travel
  };
  using ValueText = std::function<juce::String(float)>;

  Knob(juce::RangedAudioParameter& parameter, juce::UndoManager* undo, Style style, ValueText value_text);
  ~Knob() override;

  float position() const { return position_; }

  // What the mouse does, also reachable without a mouse event.
  void begin_drag();
  void drag_by(int dx, int dy, bool fine);
  void end_drag();
  void reset_to_default();
  void wheel_by(float delta);

  void mouseEnter(const juce::MouseEvent&) override;
  void mouseExit(const juce::MouseEvent&) override;
  void mouseDown(const juce::MouseEvent&) override;
  void mouseDrag(const juce::MouseEvent& event) override;
  void mouseUp(const juce::MouseEvent&) override;
  void mouseDoubleClick(const juce::MouseEvent&) override;
  void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails& wheel) override;
  bool hitTest(int x, int y) override;
  void paint(juce::Graphics& g) override;

 private:
  juce::RangedAudioParameter& parameter_;
  juce::ParameterAttachment attachment_;
  Style style_;
  ValueText value_text_;
  float position_ = 0.0f;
  float drag_start_ = 0.0f;
  bool dragging_ = false;
  bool hovered_ = false;
};

class Pill : public juce::Component, public juce::SettableTooltipClient {
 public:
  enum class Kind { toggle, choice };

  Pill(juce::RangedAudioParameter& parameter, juce::UndoManager* undo, juce::String text, Kind kind, int index,
       bool led);
  ~Pill() override;

  juce::Rectangle<float> area;  // the capsule's rectangle, set by the owner

  bool is_on() const;
  // A click released at `point` (own coordinates); a dragged press is no click.
  void click_at(juce::Point<float> point, bool dragged);

  void mouseEnter(const juce::MouseEvent&) override;
  void mouseExit(const juce::MouseEvent&) override;
  void mouseUp(const juce::MouseEvent& event) override;
  void paint(juce::Graphics& g) override;

 private:
  juce::ParameterAttachment attachment_;
  juce::String text_;
  Kind kind_;
  int index_;
  bool led_;
  bool hovered_ = false;
  float value_ = 0.0f;
};

class ListenButton : public juce::Component, public juce::SettableTooltipClient {
 public:
  ListenButton(juce::RangedAudioParameter& parameter, juce::UndoManager* undo);
  ~ListenButton() override;

  bool is_on() const { return value_ > 0.5f; }
  void click(bool dragged);

  void mouseEnter(const juce::MouseEvent&) override;
  void mouseExit(const juce::MouseEvent&) override;
  void mouseUp(const juce::MouseEvent& event) override;
  void paint(juce::Graphics& g) override;

 private:
  juce::ParameterAttachment attachment_;
  bool hovered_ = false;
  float value_ = 0.0f;
};

class Fader : public juce::Component, public juce::SettableTooltipClient {
 public:
  Fader(juce::RangedAudioParameter& parameter, juce::UndoManager* undo);
  ~Fader() override;

  // Written by the editor's timer.
  float level_left_db = -90.0f;
  float level_right_db = -90.0f;
  float reduction_db = 0.0f;

  float position() const { return position_; }

  void begin_drag(float y);
  void drag_to(float y, bool fine);
  void end_drag();
  void reset_to_unity();
  void wheel_by(float delta);

  void mouseDown(const juce::MouseEvent& event) override;
  void mouseDrag(const juce::MouseEvent& event) override;
  void mouseUp(const juce::MouseEvent&) override;
  void mouseDoubleClick(const juce::MouseEvent&) override;
  void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails& wheel) override;
  void paint(juce::Graphics& g) override;

 private:
  juce::RangedAudioParameter& parameter_;
  juce::ParameterAttachment attachment_;
  float position_ = 0.0f;
  float drag_start_ = 0.0f;
  float drag_start_y_ = 0.0f;
  bool dragging_ = false;
};

}  // namespace drae::ui
