/*
 * Draws the editor's controls and turns mouse input into parameter changes. Each control writes
 * through its attachment, whose callback stores the value and asks for a repaint, so the picture
 * follows the parameter and not the mouse. Knob and Fader keep a normalised 0 to 1 position, while
 * Pill and ListenButton keep the plain value. A drag has to run begin_drag, then the moves, then
 * end_drag, because the moves are sent as part of the gesture that the first call opens.
 */
#include "controls.h"

#include "ui_kit.h"

#include <algorithm>
#include <cmath>

namespace drae::ui {

namespace {

const juce::Colour accent{0xFFFF6A24};
const juce::Colour accent_light{0xFFFF9646};

float limited(float v) { return std::clamp(v, 0.0f, 1.0f); }

// 0 degrees points up, angles grow clockwise.
juce::Point<float> at_angle(juce::Point<float> centre, float degrees, float radius) {
  // Screen y grows downwards, hence the minus on the cosine: 0 degrees gives (x, y - radius) and
  // 90 degrees gives (x + radius, y).
  const float t = juce::degreesToRadians(degrees);
  return {centre.x + radius * std::sin(t), centre.y - radius * std::cos(t)};
}

void fill_circle(juce::Graphics& g, juce::Point<float> centre, float diameter) {
  g.fillEllipse(centre.x - diameter / 2.0f, centre.y - diameter / 2.0f, diameter, diameter);
}

void fill_halo(juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour inner) {
  // The outer point only sets the gradient's radius. The gradient stays as the current fill, so
  // callers set a colour again before drawing on top.
  g.setGradientFill(juce::ColourGradient(inner, centre, inner.withAlpha(0.0f), centre.translated(radius, 0.0f), true));
  fill_circle(g, centre, 2.0f * radius);
}

}  // namespace

void draw_lamp(juce::Graphics& g, juce::Point<float> centre, bool lit) {
  if (!lit) {
    g.setColour(juce::Colour(0xFF3A2A22));
    fill_circle(g, centre, 6.0f);
    return;
  }
  fill_halo(g, centre, 10.5f, accent.withAlpha(0.55f));
  g.setColour(accent);
  fill_circle(g, centre, 6.0f);
  g.setColour(juce::Colour(0xFFFFD0A8));
  fill_circle(g, centre.translated(-0.3f, -0.3f), 2.7f);
}

void draw_meter_bar(juce::Graphics& g, float centre_x, float top, float bottom, float width, float fraction,
                    bool from_top) {
  fraction = limited(fraction);
  if (fraction <= 0.002f) return;
  // A bar hanging from the top starts at `top`; the other kind starts wherever its length puts it
  // above `bottom`. With 136, 452 and a fraction of 0.5 the length is 158 and the bar runs from
  // 294 to 452.
  const float length = fraction * (bottom - top);
  const float span_top = from_top ? top : bottom - length;
  const float span_bottom = span_top + length;
  g.setColour(accent.withAlpha(0.18f));
  g.fillRoundedRectangle(centre_x - width / 2.0f - 2.0f, span_top, width + 4.0f, length, 3.0f);
  // Segments are 2 high on a pitch of 3, laid from the upper end, so the last one is trimmed to
  // what is left and a remainder of 0.5 or less is dropped.
  for (float segment = span_top; span_bottom - segment > 0.5f; segment += 3.0f) {
    // Compares the segment's height above `bottom`, as a share of the full bar. On the fader's
    // level bars 0.86 falls at about -1.6 dB, as 0.86 * 54 - 48 = -1.56.
    const bool hot = !from_top && 1.0f - (segment - top) / (bottom - top) > 0.86f;
    g.setColour(hot ? juce::Colour(0xFFFF4A2A) : accent);
    g.fillRoundedRectangle(centre_x - width / 2.0f + 2.0f, segment, width - 4.0f, std::min(span_bottom - segment, 2.0f),
                           0.8f);
  }
}

// Rings of 16 or more ticks mark every fifth; shorter ones mark both ends and the middle, so 11
// ticks give 0, 5 and 10.
bool is_long_tick(int index, int ticks) {
  if (index == 0) return true;
  if (ticks >= 16) return index % 5 == 0;
  return index == ticks - 1 || index == ticks / 2;
}

// Needs at least two ticks, as it divides by ticks - 1. The 0.0001 margins keep a tick lit when
// rounding puts the position just beside it. With 11 ticks, a bipolar position of 0.7 lights 5, 6
// and 7, while a one-sided 0.35 lights 0 to 3 and anything up to 0.002 lights none.
bool is_lit_tick(int index, int ticks, float position, bool bipolar) {
  const float t = static_cast<float>(index) / static_cast<float>(ticks - 1);
  if (bipolar) return std::min(position, 0.5f) - 0.0001f <= t && t <= std::max(position, 0.5f) + 0.0001f;
  return t <= position + 0.0001f && position > 0.002f;
}

// ---------------------------------------------------------------- Knob

Knob::Knob(juce::RangedAudioParameter& parameter, juce::UndoManager* undo, Style style, ValueText value_text)
    : parameter_(parameter),
      attachment_(parameter,
                  [this](float plain) {
                    position_ = parameter_.convertTo0to1(plain);
                    repaint();
                  },
                  undo),
      style_(style),
      value_text_(std::move(value_text)) {
  setMouseCursor(juce::MouseCursor::PointingHandCursor);
  // Fills position_ through the callback. It has to wait for the constructor body, because
  // position_ is declared after attachment_ and its default initialiser would wipe an earlier
  // result.
  attachment_.sendInitialUpdate();
}

Knob::~Knob() = default;

void Knob::begin_drag() {
  // drag_by receives offsets from the press, not from the last move, so each one is applied to
  // this saved position.
  drag_start_ = position_;
  dragging_ = true;
  attachment_.beginGesture();
  repaint();
}

// Up and right both raise the value, with sideways travel counting for 0.3 of vertical. A full
// sweep takes 260 pixels, or 1200 when fine: 130 pixels up from 0.25 reaches 0.75, and with fine
// set about 0.36.
void Knob::drag_by(int dx, int dy, bool fine) {
  const float sensitivity = fine ? 1200.0f : 260.0f;
  const float target = limited(drag_start_ + (0.3f * static_cast<float>(dx) - static_cast<float>(dy)) / sensitivity);
  attachment_.setValueAsPartOfGesture(parameter_.convertFrom0to1(target));
}

void Knob::end_drag() {
  dragging_ = false;
  attachment_.endGesture();
  repaint();
}

void Knob::reset_to_default() {
  attachment_.setValueAsCompleteGesture(parameter_.convertFrom0to1(parameter_.getDefaultValue()));
}

void Knob::wheel_by(float delta) {
  // Each wheel step is a whole gesture of its own, starting from the current position. A delta of
  // 0.5 moves the knob by 0.03 of its travel.
  attachment_.setValueAsCompleteGesture(parameter_.convertFrom0to1(limited(position_ + delta * 0.06f)));
}

void Knob::mouseEnter(const juce::MouseEvent&) {
  hovered_ = true;
  repaint();
}

void Knob::mouseExit(const juce::MouseEvent&) {
  hovered_ = false;
  repaint();
}

void Knob::mouseDown(const juce::MouseEvent&) { begin_drag(); }

void Knob::mouseDrag(const juce::MouseEvent& event) {
  drag_by(event.getDistanceFromDragStartX(), event.getDistanceFromDragStartY(), event.mods.isShiftDown());
}

void Knob::mouseUp(const juce::MouseEvent&) { end_drag(); }

void Knob::mouseDoubleClick(const juce::MouseEvent&) { reset_to_default(); }

void Knob::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails& wheel) {
  wheel_by(wheel.deltaX + wheel.deltaY);
}

// The sensitive area is a disc and not the component's box. The local point is moved into the
// parent's coordinates because style_.centre is given there. A knob 60 wide without a ring answers
// within max(2, 36) = 36 of its centre.
bool Knob::hitTest(int x, int y) {
  const juce::Point<float> in_parent = juce::Point<float>(static_cast<float>(x), static_cast<float>(y)) +
                                       getPosition().toFloat();
  return in_parent.getDistanceFrom(style_.centre) <= std::max(style_.ring_radius + 2.0f, style_.diameter / 2.0f + 6.0f);
}

void Knob::paint(juce::Graphics& g) {
  const juce::Point<float> c = style_.centre - getPosition().toFloat();
  const float r = style_.diameter / 2.0f;
  const bool large = style_.diameter > 120.0f;

  if (style_.ring_radius > 0.0f && style_.ticks >= 2) {
    const float k = large ? 1.0f : 0.7f;
    const float w = large ? 2.2f : 1.6f;
    for (int i = 0; i < style_.ticks; ++i) {
      const float t = static_cast<float>(i) / static_cast<float>(style_.ticks - 1);
      // The travel spans 270 degrees with its middle pointing up: 0 gives -135, 0.5 gives 0 and 1
      // gives 135.
      const float angle = 270.0f * t - 135.0f;
      const float length = (is_long_tick(i, style_.ticks) ? 7.0f : 4.0f) * k;
      const juce::Line<float> tick(at_angle(c, angle, style_.ring_radius - length),
                                   at_angle(c, angle, style_.ring_radius));
      if (is_lit_tick(i, style_.ticks, position_, style_.bipolar)) {
        // Two wide, faint strokes beneath the solid one make the glow, so the widest goes first.
        g.setColour(accent.withAlpha(0.18f));
        g.drawLine(tick, 3.2f * w);
        g.setColour(accent.withAlpha(0.3f));
        g.drawLine(tick, 2.0f * w);
        g.setColour(accent);
        g.drawLine(tick, w);
      } else {
        g.setColour(juce::Colour(0xFF96989E));
        g.drawLine(tick, w);
      }
    }
  }

  const float angle = 270.0f * position_ - 135.0f;
  const float p = std::max(0.05f * r, 2.0f);
  juce::Path pointer;
  pointer.startNewSubPath(at_angle(c, angle, 0.42f * r));
  pointer.lineTo(at_angle(c, angle, 0.8f * r));
  g.setColour(juce::Colours::black.withAlpha(0.35f));
  g.strokePath(pointer,
               juce::PathStrokeType(1.6f + p, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
               juce::AffineTransform::translation(0.6f, 1.2f));
  g.setColour(juce::Colour(0xFFEEECE8));
  g.strokePath(pointer, juce::PathStrokeType(p, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

  // value_text_ may be empty, and calling an empty std::function would throw, so such a knob shows
  // no bubble.
  if ((dragging_ || hovered_) && value_text_) {
    const juce::String text = value_text_(parameter_.convertFrom0to1(position_));
    const juce::Font font = fonts::semi_bold(large ? 17.0f : style_.diameter > 70.0f ? 13.0f : 11.0f);
    const float bw = font.getStringWidthFloat(text) + 14.0f;
    const float bh = font.getHeight() + 6.0f;
    const juce::Point<float> centre = large ? c.translated(0.0f, style_.diameter / 8.0f) : c;
    const auto bubble = juce::Rectangle<float>(bw, bh).withCentre(centre);
    g.setColour(juce::Colour(0xFF141518).withAlpha(0.88f));
    g.fillRoundedRectangle(bubble, bh / 2.0f);
    g.setColour(accent_light);
    g.setFont(font);
    g.drawText(text, bubble, juce::Justification::centred, false);
  }
}

// ---------------------------------------------------------------- Pill

Pill::Pill(juce::RangedAudioParameter& parameter, juce::UndoManager* undo, juce::String text, Kind kind, int index,
           bool led)
    : attachment_(parameter,
                  [this](float plain) {
                    value_ = plain;
                    repaint();
                  },
                  undo),
      text_(std::move(text)),
      kind_(kind),
      index_(index),
      led_(led) {
  setMouseCursor(juce::MouseCursor::PointingHandCursor);
  attachment_.sendInitialUpdate();
}

Pill::~Pill() = default;

// A choice pill is lit when the parameter's rounded value equals its own index, so pills that
// share one parameter but differ in index are not lit together.
bool Pill::is_on() const {
  if (kind_ == Kind::toggle) return value_ > 0.5f;
  return static_cast<int>(std::round(value_)) == index_;
}

// A toggle flips the last value received, while a choice writes its own index, so clicking a lit
// choice leaves it lit. Releases outside `area` do nothing even when they are inside the
// component.
void Pill::click_at(juce::Point<float> point, bool dragged) {
  if (dragged || !area.contains(point)) return;
  if (kind_ == Kind::toggle)
    attachment_.setValueAsCompleteGesture(value_ > 0.5f ? 0.0f : 1.0f);
  else
    attachment_.setValueAsCompleteGesture(static_cast<float>(index_));
}

void Pill::mouseEnter(const juce::MouseEvent&) {
  hovered_ = true;
  repaint();
}

void Pill::mouseExit(const juce::MouseEvent&) {
  hovered_ = false;
  repaint();
}

void Pill::mouseUp(const juce::MouseEvent& event) { click_at(event.position, event.mouseWasDraggedSinceMouseDown()); }

void Pill::paint(juce::Graphics& g) {
  const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
  const bool on = is_on();
  // The inset of 2 would turn the size negative for an area under 4 wide or high, hence the floor
  // at 0.
  const juce::Rectangle<float> capsule(x + 2.0f, y + 2.0f, std::max(w - 4.0f, 0.0f), std::max(h - 4.0f, 0.0f));
  if (on || hovered_) {
    g.setColour(on ? juce::Colours::black.withAlpha(0.16f) : juce::Colours::white.withAlpha(0.035f));
    g.fillRoundedRectangle(capsule, (h - 4.0f) / 2.0f);
  }
  const bool tall = h > 34.0f;
  const juce::Font font = fonts::semi_bold(tall ? 11.0f : 10.0f);
  const float tracking = tall ? 1.2f : 0.9f;
  juce::Point<float> anchor(x + w / 2.0f, y + h / 2.0f);
  if (led_) {
    draw_lamp(g, {x + 22.0f, y + h / 2.0f}, on);
    anchor.x += 6.0f;
  }
  const int centred = juce::Justification::horizontallyCentred;
  // With a lamp the text only turns pale, since the lamp shows the state. Without one the text
  // itself glows: two faint copies 0.8 to either side, then the solid text on top.
  if (on && led_) {
    g.setColour(juce::Colour(0xFFE6E6E8));
  } else if (on) {
    g.setColour(accent.withAlpha(0.25f));
    draw_tracked(g, text_, font, anchor.x - 0.8f, anchor.y, tracking, centred);
    draw_tracked(g, text_, font, anchor.x + 0.8f, anchor.y, tracking, centred);
    g.setColour(accent_light);
  } else {
    g.setColour(hovered_ ? juce::Colour(0xFFD6D6D8) : juce::Colour(0xFF808288));
  }
  draw_tracked(g, text_, font, anchor.x, anchor.y, tracking, centred);
}

// ---------------------------------------------------------------- ListenButton

ListenButton::ListenButton(juce::RangedAudioParameter& parameter, juce::UndoManager* undo)
    : attachment_(parameter,
                  [this](float plain) {
                    value_ = plain;
                    repaint();
                  },
                  undo) {
  setMouseCursor(juce::MouseCursor::PointingHandCursor);
  attachment_.sendInitialUpdate();
}

ListenButton::~ListenButton() = default;

// There is no test of where the release falls, unlike Pill; only a press that turned into a drag
// is ignored.
void ListenButton::click(bool dragged) {
  if (!dragged) attachment_.setValueAsCompleteGesture(value_ > 0.5f ? 0.0f : 1.0f);
}

void ListenButton::mouseEnter(const juce::MouseEvent&) {
  hovered_ = true;
  repaint();
}

void ListenButton::mouseExit(const juce::MouseEvent&) {
  hovered_ = false;
  repaint();
}

void ListenButton::mouseUp(const juce::MouseEvent& event) { click(event.mouseWasDraggedSinceMouseDown()); }

void ListenButton::paint(juce::Graphics& g) {
  const juce::Point<float> c = getLocalBounds().toFloat().getCentre();
  juce::Colour icon;
  if (is_on()) {
    fill_halo(g, c, 30.0f, accent.withAlpha(0.22f));
    icon = accent_light;
  } else {
    icon = hovered_ ? juce::Colour(0xFFEEECE8) : juce::Colour(0xFFC8C8CC);
  }
  g.setColour(icon);
  // A headband and two ear pads. The arc runs clockwise over the top from -90 to +90 degrees, and
  // the pads are centred at the same 10 to either side, so they cover its ends.
  juce::Path band;
  band.addCentredArc(c.x, c.y + 1.0f, 10.0f, 10.0f, 0.0f, -juce::MathConstants<float>::halfPi,
                     juce::MathConstants<float>::halfPi, true);
  g.strokePath(band, juce::PathStrokeType(2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
  for (const float side : {-10.0f, 10.0f})
    g.fillRoundedRectangle(juce::Rectangle<float>(6.0f, 10.0f).withCentre({c.x + side, c.y + 5.0f}), 2.0f);
}

// ---------------------------------------------------------------- Fader

Fader::Fader(juce::RangedAudioParameter& parameter, juce::UndoManager* undo)
    : parameter_(parameter),
      attachment_(parameter,
                  [this](float plain) {
                    position_ = parameter_.convertTo0to1(plain);
                    repaint();
                  },
                  undo) {
  setMouseCursor(juce::MouseCursor::UpDownResizeCursor);
  attachment_.sendInitialUpdate();
}

Fader::~Fader() = default;

void Fader::begin_drag(float y) {
  drag_start_ = position_;
  drag_start_y_ = y;
  dragging_ = true;
  attachment_.beginGesture();
}

void Fader::drag_to(float y, bool fine) {
  // 324 is also the cap's travel in paint, so at normal speed the cap keeps up with the mouse.
  // Moving 81 up adds 0.25, or 0.05 when fine.
  const float target = limited(drag_start_ + (y - drag_start_y_) / -324.0f * (fine ? 0.2f : 1.0f));
  attachment_.setValueAsPartOfGesture(parameter_.convertFrom0to1(target));
}

void Fader::end_drag() {
  dragging_ = false;
  attachment_.endGesture();
}

// 0 dB, whatever the parameter's default is.
void Fader::reset_to_unity() { attachment_.setValueAsCompleteGesture(0.0f); }

void Fader::wheel_by(float delta) {
  attachment_.setValueAsCompleteGesture(parameter_.convertFrom0to1(limited(position_ + delta * 0.04f)));
}

void Fader::mouseDown(const juce::MouseEvent& event) { begin_drag(event.position.y); }

void Fader::mouseDrag(const juce::MouseEvent& event) { drag_to(event.position.y, event.mods.isShiftDown()); }

void Fader::mouseUp(const juce::MouseEvent&) { end_drag(); }

void Fader::mouseDoubleClick(const juce::MouseEvent&) { reset_to_unity(); }

void Fader::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails& wheel) {
  wheel_by(wheel.deltaX + wheel.deltaY);
}

void Fader::paint(juce::Graphics& g) {
  // Drawn in the editor's design coordinates.
  g.addTransform(juce::AffineTransform::translation(-getPosition().toFloat()));
  // Levels from -48 to +6 dB fill the bar: -21 dB gives 27 / 54 = 0.5. The -90 that the fields
  // start with comes out negative and is limited to 0, so nothing is drawn.
  draw_meter_bar(g, 709.5f, 136.0f, 452.0f, 9.0f, (level_left_db + 48.0f) / 54.0f, false);
  draw_meter_bar(g, 718.5f, 136.0f, 452.0f, 9.0f, (level_right_db + 48.0f) / 54.0f, false);
  // Reduction is a positive number of dB and grows downwards, with 20 dB filling the bar.
  draw_meter_bar(g, 678.0f, 153.0f, 437.0f, 8.0f, reduction_db / 20.0f, true);

  // Position 1 puts the cap's centre at y 132, 0.5 at 294 and 0 at 456.
  const float yc = (1.0f - position_) * 324.0f + 132.0f;
  const float cap_x = 714.0f - 21.0f, cap_y = yc - 11.0f;
  juce::Path shadow;
  shadow.addRoundedRectangle(cap_x, cap_y + 5.0f, 42.0f, 22.0f, 6.0f);
  juce::DropShadow(juce::Colours::black.withAlpha(0.75f), 12, {0, 4}).drawForPath(g, shadow);
  g.setGradientFill(juce::ColourGradient(juce::Colour(0xFF3A3C42), 0.0f, cap_y, juce::Colour(0xFF222327), 0.0f,
                                         cap_y + 22.0f, false));
  g.fillRoundedRectangle(cap_x, cap_y, 42.0f, 22.0f, 6.0f);
  g.setColour(juce::Colours::white.withAlpha(0.1f));
  g.drawRoundedRectangle(cap_x + 0.5f, cap_y + 0.5f, 41.0f, 21.0f, 6.0f, 1.0f);
  g.setColour(juce::Colours::white.withAlpha(0.06f));
  g.fillRoundedRectangle(cap_x + 2.0f, cap_y + 2.0f, 38.0f, 9.24f, 5.0f);
  g.setColour(juce::Colour(0xFFEEECE8));
  g.fillRoundedRectangle(714.0f - 13.0f, yc - 1.1f, 26.0f, 2.2f, 1.0f);
}

}  // namespace drae::ui
