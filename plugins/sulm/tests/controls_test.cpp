// The front-panel controls drawn from the pictures: where a click counts, the
// knob pointer's direction, the button lamp and its colour, the power lamp.

#include "editor.h"
#include "look.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace sulm_controls_test {

using tkv::ui::ControlKind;
using tkv::ui::ControlSpec;

ControlSpec knob_spec() {
  // The size is the knob's diameter, not the component's: the tests give it 70 by 70 bounds, which
  // leave a margin around the 48-wide body.
  ControlSpec s;
  s.paramId = "test";
  s.kind = ControlKind::knob;
  s.size = 48.0f;
  return s;
}

ControlSpec button_spec(const char* colour) {
  ControlSpec s;
  s.paramId = "test";
  s.kind = ControlKind::button;
  s.size = 48.0f;
  s.text = "ON";
  s.colour = colour;
  return s;
}

TEST(SulmControls, ButtonTakesClicksOnItsCapOnly) {
  tkv::ui::TKVButton button(button_spec("amber"));
  button.setSize(61, 31);  // the editor's bounds for a 48-wide cap
  // Cap grown by 2: x from 4.54 to 56.46, y from 2.87 to 28.13.
  struct Case {
    int x, y;
    bool inside;
  };
  // Most cases come in pairs one pixel apart on either side of an edge: x 4 misses and 5 hits on
  // the left, 56 hits and 57 misses on the right, and y 2/3 and 28/29 do the same for top and
  // bottom.
  for (const Case c : {Case{30, 15, true}, Case{0, 0, false}, Case{60, 30, false}, Case{4, 15, false},
                       Case{5, 15, true}, Case{56, 15, true}, Case{57, 15, false}, Case{30, 2, false},
                       Case{30, 3, true}, Case{30, 28, true}, Case{30, 29, false}})
    EXPECT_EQ(button.hitTest(c.x, c.y), c.inside) << c.x << "," << c.y;
}

TEST(SulmControls, KnobTakesClicksWithinItsRadiusPlusThree) {
  tkv::ui::TKVKnob knob(knob_spec());
  knob.setSize(70, 70);
  struct Case {
    int x, y;
    bool inside;
  };
  // The radius is 48 / 2 + 3 = 27 around (35, 35), with the rim included: x 62 is exactly 27 away
  // and hits, 63 misses. On the diagonal, (54, 54) is 19 * sqrt(2) = 26.9 away and hits, while
  // (56, 56) at 29.7 misses, so a square hit area would fail.
  for (const Case c : {Case{35, 35, true}, Case{62, 35, true}, Case{63, 35, false}, Case{35, 8, true},
                       Case{35, 7, false}, Case{0, 0, false}, Case{54, 54, true}, Case{56, 56, false}})
    EXPECT_EQ(knob.hitTest(c.x, c.y), c.inside) << c.x << "," << c.y;
}

TEST(SulmControls, KnobDragsAndScrollsLikeAHardwareKnob) {
  tkv::ui::TKVKnob knob(knob_spec());
  EXPECT_EQ(knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
  EXPECT_EQ(knob.getTextBoxPosition(), juce::Slider::NoTextBox);
  // A drag of 250 pixels covers the full range.
  EXPECT_EQ(knob.getMouseDragSensitivity(), 250);
  // Dragging is absolute by default, but the user can hold a modifier key to swap to velocity
  // mode; the sensitivity and threshold below matter only there.
  EXPECT_FALSE(knob.getVelocityBasedMode());
  EXPECT_TRUE(knob.getVelocityModeIsSwappable());
  EXPECT_DOUBLE_EQ(knob.getVelocitySensitivity(), 0.35);
  EXPECT_EQ(knob.getVelocityThreshold(), 1);
  EXPECT_TRUE(knob.isScrollWheelEnabled());
  EXPECT_TRUE(knob.isPaintingUnclipped());
  const juce::Slider::RotaryParameters rotary = knob.getRotaryParameters();
  // JUCE measures rotary angles clockwise from twelve o'clock, so the travel goes from 225 to 495
  // degrees, a sweep of 270 with the gap at the bottom.
  EXPECT_FLOAT_EQ(rotary.startAngleRadians, 1.25f * std::numbers::pi_v<float>);
  EXPECT_FLOAT_EQ(rotary.endAngleRadians, 2.75f * std::numbers::pi_v<float>);
  EXPECT_TRUE(rotary.stopAtEnd);
}

TEST(SulmControls, LampColourByName) {
  struct Case {
    const char* name;
    juce::Colour colour;
  };
  // A name without a lamp colour of its own, such as purple, falls back to amber instead of
  // failing.
  for (const Case& c : {Case{"red", tkv::ui::colours::ledRed}, Case{"green", tkv::ui::colours::ledGreen},
                        Case{"blue", tkv::ui::colours::ledBlue}, Case{"amber", tkv::ui::colours::ledAmber},
                        Case{"purple", tkv::ui::colours::ledAmber}, Case{"", tkv::ui::colours::ledAmber}})
    EXPECT_EQ(tkv::ui::lamp_colour(c.name), c.colour) << c.name;
}

TEST(SulmControls, KnobPointerFollowsTheValue) {
  tkv::ui::TKVKnob knob(knob_spec());
  knob.setRange(0.0, 1.0);
  knob.setSize(70, 70);
  // The pointer runs from 5/4 pi (lower left) to 11/4 pi (lower right), clockwise through the top.
  struct Case {
    double value;
    float angle;
  };
  const float pi = std::numbers::pi_v<float>;
  for (const Case c : {Case{0.0, 1.25f * pi}, Case{0.5, 2.0f * pi}, Case{1.0, 2.75f * pi}}) {
    knob.setValue(c.value, juce::dontSendNotification);
    const juce::Image shot = knob.createComponentSnapshot(knob.getLocalBounds(), true, 1.0f);
    // Mean brightness along a ray from the centre, over the bar's length.
    auto at = [&](float a) {
      float sum = 0.0f;
      for (float r = 11.0f; r <= 20.0f; r += 1.0f)
        sum += shot.getPixelAt(juce::roundToInt(35.0f + r * std::sin(a)), juce::roundToInt(35.0f - r * std::cos(a)))
                   .getBrightness();
      return sum / 10.0f;
    };
    // The thin light bar covers under a pixel here: clearly lighter than the body a quarter turn away.
    for (float other : {c.angle + pi / 2.0f, c.angle - pi / 2.0f, c.angle + pi})
      EXPECT_GT(at(c.angle), at(other) + 0.15f) << c.value << " " << other;
    EXPECT_EQ(shot.getPixelAt(35, 35).getAlpha(), 255) << "the body is under the pointer";
    EXPECT_EQ(shot.getPixelAt(1, 1).getAlpha(), 0) << "outside the body stays clear";
  }
}

TEST(SulmControls, ButtonLampShowsTheToggleStateInItsColour) {
  struct Case {
    const char* colour;
    bool on;
  };
  for (const Case c : {Case{"amber", false}, Case{"amber", true}, Case{"purple", true}, Case{"blue", true},
                       Case{"red", true}, Case{"green", true}}) {
    tkv::ui::TKVButton button(button_spec(c.colour));
    button.setSize(61, 31);
    button.setToggleState(c.on, juce::dontSendNotification);
    const juce::Image shot = button.createComponentSnapshot(button.getLocalBounds(), true, 1.0f);
    // The lamp sits in the upper part of the button: 0.3214 * 31 = 9.96, so row 10, in the middle
    // column of the 61.
    const juce::Colour lamp = shot.getPixelAt(30, juce::roundToInt(0.3214f * 31.0f));
    const juce::Colour expected = tkv::ui::lamp_colour(c.colour);
    // An unlit lamp only has to be dark; its hue is not compared, so the loop moves on before the
    // colour checks.
    if (!c.on) {
      EXPECT_LT(lamp.getBrightness(), 0.45f) << lamp.toString();
      continue;
    }
    EXPECT_GT(lamp.getBrightness(), 0.6f) << c.colour << " " << lamp.toString();
    // The lit lamp's strongest channel is its colour's strongest channel.
    auto strongest = [](juce::Colour x) {
      return x.getRed() >= x.getGreen() && x.getRed() >= x.getBlue() ? 0 : (x.getGreen() >= x.getBlue() ? 1 : 2);
    };
    EXPECT_EQ(strongest(lamp), strongest(expected)) << c.colour << " " << lamp.toString();
  }
}

TEST(SulmControls, PowerLampIsRedAndAlwaysLit) {
  // The lamp gets no state or value before it is drawn, so the lit look must be what it paints by
  // default.
  tkv::ui::PowerLed led;
  led.setSize(28, 28);
  const juce::Image shot = led.createComponentSnapshot(led.getLocalBounds(), true, 1.0f);
  const juce::Colour centre = shot.getPixelAt(14, 14);
  EXPECT_GT(centre.getRed(), centre.getGreen() + 60) << centre.toString();
  EXPECT_GT(centre.getRed(), 0xc0) << centre.toString();
  EXPECT_LT(shot.getPixelAt(0, 0).getAlpha(), 0x10);
}

TEST(SulmControls, TinyControlsPaintWithoutFault) {
  // At these sizes, insets and radii worked out from the bounds can reach zero or below, which the
  // paint code has to survive.
  for (auto [w, h] : {std::pair{0, 0}, std::pair{1, 1}, std::pair{2, 2}}) {
    tkv::ui::TKVKnob knob(knob_spec());
    tkv::ui::TKVButton button(button_spec("red"));
    tkv::ui::PowerLed led;
    tkv::ui::LedDisplay display;
    // Switched on so that the lit lamp is painted too, not just the cap.
    button.setToggleState(true, juce::dontSendNotification);
    // The controls paint straight into a fixed 4 by 4 image, because a JUCE snapshot of an empty
    // area returns a null image without painting, and the 0 by 0 case would then test nothing.
    juce::Image image(juce::Image::ARGB, 4, 4, true);
    juce::Graphics g(image);
    for (juce::Component* c : std::initializer_list<juce::Component*>{&knob, &button, &led, &display}) {
      c->setSize(w, h);
      c->paintEntireComponent(g, true);
    }
    // There is nothing to compare: getting here without a crash or failed assertion is the result.
    SUCCEED();
  }
}

}  // namespace sulm_controls_test
