/*
 * Holds the panel's fixed geometry and paints the parts of it that never move. build() fills one
 * FaceplateLayout through add_knob() and add_button(), and layout() hands out that single copy, so
 * Faceplate::paint() and control_bounds() work from the same centres and sizes. Painting runs back
 * to front: background, body shadow, plate, section frames, captions and scales, title, control
 * shadows, dust. All coordinates are design units with y growing downwards, and no code here deals
 * with the on-screen scale.
 */
#include "faceplate_layout.h"

#include "artwork.h"
#include "look.h"

#include <cmath>
#include <numbers>

namespace tkv::ui {

namespace {

// Appends one knob on the shared row at y = 190. The values decide how many marks there are, and
// labels are paired with them by position. A null, empty or absent label leaves a mark without
// text, and surplus labels are ignored.
void add_knob(FaceplateLayout& l, const char* id, float x, float size, const char* caption, const char* unit,
              std::initializer_list<float> values, std::initializer_list<const char*> labels) {
  ControlSpec spec;
  spec.paramId = id;
  spec.kind = ControlKind::knob;
  spec.centre = {x, 190.0f};
  spec.size = size;
  // Decoded as UTF-8 because the equalizer gain captions contain a multi-byte dash, which the
  // plain const char* constructor does not accept. The other strings here must stay ASCII.
  spec.caption = juce::String(juce::CharPointer_UTF8(caption));
  spec.unit = unit;
  auto label = labels.begin();
  for (const float v : values) {
    spec.legend.push_back({v, label != labels.end() && *label != nullptr ? juce::String(*label) : juce::String()});
    if (label != labels.end()) ++label;
  }
  l.controls.push_back(spec);
}

// Appends a button with a 48-unit cap. Caption, unit and legend stay empty. Unlike knobs, buttons
// choose their own y, which lets LINE/INST and HPF stack 27 units above and below the knob row.
void add_button(FaceplateLayout& l, const char* id, float x, float y, const char* text, const char* colour) {
  ControlSpec spec;
  spec.paramId = id;
  spec.kind = ControlKind::button;
  spec.centre = {x, y};
  spec.size = 48.0f;
  spec.text = text;
  spec.colour = colour;
  l.controls.push_back(spec);
}

FaceplateLayout build() {
  FaceplateLayout l;
  // Each rectangle is x, y, width, height. Neighbours are 10 units apart (70 + 204 = 274, the next
  // starts at 284), so widening one section means moving those to its right.
  l.sections = {{{70, 72, 204, 230}, "PREAMPLIFIER"},
                {{284, 72, 176, 230}, "DE-ESSER"},
                {{470, 72, 334, 230}, "COMPRESSOR/LIMITER"},
                {{814, 72, 586, 230}, "EQUALIZER"},
                {{1410, 72, 110, 230}, "OUTPUT"}};
  const char* gain_pair = "\xe2\x80\x93    +";  // en dash, four spaces, plus
  // Named so that both gain knobs can share them; the arrays behind these lists live until build()
  // returns.
  const std::initializer_list<float> eq_gain{-12, -10, -7.5f, -5, -2.5f, 0, 2.5f, 5, 7.5f, 10, 12};
  const std::initializer_list<const char*> eq_gain_labels{"-12", "-10", "-7.5", "-5", "-2.5", "0",
                                                          "2.5", "5",   "7.5",  "10", "12"};
  // Like the other knobs, this one has 11 marks, which paint() spreads evenly by position, 27
  // degrees apart. The sixth value, 28, therefore points straight up.
  add_knob(l, "gain", 136, 60, "GAIN", "dB | MIC", {8, 10, 12, 16, 22, 28, 32, 36, 40, 47, 63},
           {"8", "10", "12", "16", "22", "28", "32", "36", "40", "47", "63"});
  add_button(l, "lineInst", 236, 163, "LINE/INST", "amber");
  add_button(l, "hpf", 236, 217, "HPF", "blue");
  // The values are positive amounts while the labels carry a minus sign: 4 is printed as "-4". The
  // empty labels keep the marks for 11 and 12 but print no text.
  add_knob(l, "sReduction", 340, 48, "S-REDUCTION", "dB", {0, 1, 2, 4, 6, 8, 9, 10, 11, 12, 13},
           {"0", "-1", "-2", "-4", "-6", "-8", "-9", "-10", "", "", "-13"});
  add_button(l, "dsOn", 420, 190, "ON", "amber");
  add_knob(l, "compression", 530, 48, "COMPRESSION", "dB", {0, 0.5f, 1.5f, 6, 9, 12, 14, 16, 18, 19, 20},
           {"0", "-.5", "-1.5", "-6", "-9", "-12", "-14", "-16", "-18", "-19", "-20"});
  add_knob(l, "makeup", 632, 48, "MAKE-UP GAIN", "dB", {0, 1, 3, 5, 7, 9, 11, 13, 15, 17, 20},
           {"0", "1", "3", "5", "7", "9", "11", "13", "", "", "20"});
  add_button(l, "limit", 712, 190, "LIMIT", "blue");
  add_button(l, "compOn", 768, 190, "ON", "amber");
  add_button(l, "eqOn", 856, 190, "ON", "amber");
  add_knob(l, "lmfFreq", 938, 48, "LMF", "Hz", {30, 40, 50, 80, 125, 160, 200, 300, 500, 640, 700},
           {"30", "40", "50", "80", "125", "160", "200", "300", "500", "640", "700"});
  add_knob(l, "lmfGain", 1040, 48, gain_pair, "dB", eq_gain, eq_gain_labels);
  add_knob(l, "mhfFreq", 1142, 48, "MHF", "Hz", {680, 820, 1000, 1500, 2700, 3400, 4500, 6500, 10000, 13000, 15000},
           {"680", "820", "1k0", "1k5", "2k7", "3k4", "4k5", "6k5", "10k", "13k", "15k"});
  add_knob(l, "mhfGain", 1244, 48, gain_pair, "dB", eq_gain, eq_gain_labels);
  add_knob(l, "air", 1342, 48, "AIR", "dB", {-10, -8, -6, -4, -2, 0, 2, 4, 6, 8, 10},
           {"-10", "-8", "-6", "-4", "-2", "0", "2", "4", "6", "8", "10"});
  add_knob(l, "output", 1466, 48, "GAIN", "dB", {-20, -13, -7.5f, -4.5f, -2, 0, 1.5f, 3, 4, 5, 6},
           {"-20", "-13", "-7.5", "-4.5", "-2", "0", "1.5", "3", "4", "5", "6"});
  return l;
}

}  // namespace

const FaceplateLayout& layout() {
  static const FaceplateLayout built = build();
  return built;
}

void Faceplate::paint(juce::Graphics& g) {
  const FaceplateLayout& l = layout();
  g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
  g.setGradientFill(juce::ColourGradient(juce::Colour(0xff0d0e10), 0, 0, juce::Colour(0xff050506), 0, 330, false));
  g.fillAll();
  const juce::Rectangle<float> body = l.bodyBounds;
  // Ten faint, overlapping rectangles add up to a shadow that darkens towards the body. The top
  // edge stays put while the height grows by 2 * d, so the shadow falls sideways and down: the
  // largest reaches 9 units out at each side and 18 below.
  g.setColour(juce::Colours::black.withAlpha(static_cast<juce::uint8>(0x0e)));
  for (int i = 10; i >= 1; --i) {
    const float d = 0.9f * static_cast<float>(i);
    g.fillRoundedRectangle(body.getX() - d, body.getY(), body.getWidth() + 2 * d, body.getHeight() + 2 * d,
                           8.0f + static_cast<float>(i));
  }
  // drawImage() uses the current opacity, so without this reset the plate would be almost
  // transparent after the shadow colour.
  g.setOpacity(1.0f);
  const Artwork& art = artwork();
  if (art.plate.isValid()) {
    g.drawImage(art.plate, body, juce::RectanglePlacement::stretchToFit);
  } else {
    g.setGradientFill(juce::ColourGradient(colours::plateTop, 0, body.getY(), colours::plateBottom, 0,
                                           body.getBottom(), false));
    g.fillRoundedRectangle(body, 6.0f);
  }

  const juce::Font section_font = fonts::medium(11.0f).withExtraKerningFactor(0.22f);
  for (const PanelSection& section : l.sections) {
    const juce::Rectangle<float> r = section.bounds;
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), b = r.getBottom();
    const float text_width = section_font.getStringWidthFloat(section.title);
    const float cx = x + w / 2.0f;
    // The frame is left open between x0 and x1, 9 units clear of the title on either side. The
    // font that measures the title must also draw it, or the gap no longer fits.
    const float x0 = cx - text_width / 2.0f - 9.0f;
    const float x1 = cx + text_width / 2.0f + 9.0f;
    juce::Path frame;
    // Runs from the right of the title up and around to its left, with corners of 5 units, and is
    // never closed: closing it would draw a line through the title.
    frame.startNewSubPath(x1, b);
    frame.lineTo(x + w - 5, b);
    frame.quadraticTo(x + w, b, x + w, b - 5);
    frame.lineTo(x + w, y + 5);
    frame.quadraticTo(x + w, y, x + w - 5, y);
    frame.lineTo(x + 5, y);
    frame.quadraticTo(x, y, x, y + 5);
    frame.lineTo(x, b - 5);
    frame.quadraticTo(x, b, x + 5, b);
    frame.lineTo(x0, b);
    g.setColour(colours::inkFaint);
    g.strokePath(frame, juce::PathStrokeType(1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    g.setColour(colours::inkSoft);
    g.setFont(section_font);
    g.drawText(section.title, juce::Rectangle<float>(x0, b - 8, x1 - x0, 16), juce::Justification::centred, false);
  }

  const juce::Rectangle<float> m = l.meterBounds;
  g.setColour(colours::ink);
  g.setFont(fonts::semiBold(10.0f).withExtraKerningFactor(0.16f));
  g.drawText("PPM OUTPUT", juce::Rectangle<float>(m.getX(), m.getY() - 16, m.getWidth(), 12),
             juce::Justification::centredLeft, false);
  // This caption ends at y = 222, just above the title area at 224, so there is little room to
  // move it down.
  g.drawText("GAIN REDUCTION", juce::Rectangle<float>(m.getX(), m.getBottom() + 4, m.getWidth(), 12),
             juce::Justification::centredLeft, false);
  g.setColour(colours::inkSoft);
  g.setFont(fonts::medium(8.8f).withExtraKerningFactor(0.12f));
  g.drawText("PWR", juce::Rectangle<float>(l.powerLedCentre.x + 10, l.powerLedCentre.y - 6, 26, 12),
             juce::Justification::centredLeft, false);

  for (const ControlSpec& spec : l.controls) {
    if (spec.kind != ControlKind::knob) continue;
    const float cx = spec.centre.x, cy = spec.centre.y, r = spec.size / 2.0f;
    g.setColour(colours::ink);
    g.setFont(fonts::semiBold(10.2f).withExtraKerningFactor(0.12f));
    // For a 48-unit knob the caption covers y 128 to 140 and the topmost scale label 145 to 155.
    g.drawText(spec.caption, juce::Rectangle<float>(cx - 50, cy - r - 38, 100, 12), juce::Justification::centred,
               false);
    if (spec.unit.isNotEmpty()) {
      g.setColour(colours::inkSoft);
      g.setFont(fonts::semiBold(8.4f).withExtraKerningFactor(0.06f));
      // The unit sits in the open bottom of the scale. The first and last labels are at nearly the
      // same height, about 28 units either side of a 48-unit knob's centre, so it has to stay
      // short.
      g.drawText(spec.unit, juce::Rectangle<float>(cx - 30, cy + r + 5, 60, 10), juce::Justification::centred, false);
    }
    const std::size_t n = spec.legend.size();
    g.setColour(colours::ink);
    g.setFont(fonts::semiBold(8.4f));
    for (std::size_t i = 0; i < n; ++i) {
      // Marks are placed by index, not by value, so any pointer that should agree with them needs
      // the same spacing. A single mark goes to the start of travel, which also avoids dividing by
      // zero.
      const float t = n == 1 ? 0.0f : static_cast<float>(i) / static_cast<float>(n - 1);
      // Angles run clockwise from straight up, from 225 to 495 degrees. With 11 marks, index 5
      // gives t = 0.5 and 360 degrees, the top.
      const float a = 1.25f * std::numbers::pi_v<float> + t * 1.5f * std::numbers::pi_v<float>;
      const bool labelled = spec.legend[i].label.isNotEmpty();
      const float dot = labelled ? 2.6f : 2.0f;
      const float px = cx + (r + 6) * std::sin(a), py = cy - (r + 6) * std::cos(a);
      g.fillEllipse(px - dot / 2, py - dot / 2, dot, dot);
      if (labelled)
        g.drawText(spec.legend[i].label,
                   juce::Rectangle<float>(cx + (r + 16) * std::sin(a) - 15, cy - (r + 16) * std::cos(a) - 5, 30, 10),
                   juce::Justification::centred, false);
    }
  }

  const juce::Rectangle<float> t = l.titleBounds;
  float s = 50.0f;
  // Shrinks the title in half-unit steps until it fits 162 units of width. The lower limit of 20
  // ends the loop even if the text still does not fit.
  while (s > 20.0f && fonts::bold(s).withExtraKerningFactor(0.14f).getStringWidthFloat("SULM II") > t.getWidth() - 18)
    s -= 0.5f;
  g.setColour(colours::ink);
  g.setFont(fonts::bold(s).withExtraKerningFactor(0.14f));
  g.drawText("SULM II", juce::Rectangle<float>(t.getX(), t.getY() + 2, t.getWidth(), 46), juce::Justification::centred,
             false);
  g.setColour(colours::inkSoft);
  g.setFont(fonts::semiBold(9.6f).withExtraKerningFactor(0.42f));
  g.drawText("CHANNEL STRIP", juce::Rectangle<float>(t.getX(), t.getY() + 49, t.getWidth(), 11),
             juce::Justification::centred, false);

  // Drawn after all the printing, so the shadows lie over captions and scales, and sized from each
  // control so that they follow a change of its size.
  for (const ControlSpec& spec : l.controls) {
    if (spec.kind == ControlKind::knob)
      draw_mip(g, art.knobShadow, spec.centre, 3.5f * spec.size, 0.0f);
    else
      draw_mip(g, art.buttonShadow, spec.centre, spec.size * 30.0f / 11.0f, 0.0f);
  }
  draw_mip(g, art.ledShadow, l.powerLedCentre, 36.0f / 0.94f, 0.0f);

  // The dust covers everything painted so far and must not inherit an opacity from earlier
  // drawing.
  g.setOpacity(1.0f);
  if (art.panelDust.isValid()) g.drawImage(art.panelDust, body, juce::RectanglePlacement::stretchToFit);
}

// A button at (420, 190) gives 61.09 by 30.55, rounded to x 389, y 175, width 61, height 31. The
// centre of that box is (419.5, 190.5), so use spec.centre where exact alignment with the painted
// panel matters.
juce::Rectangle<int> control_bounds(const ControlSpec& spec) {
  const float cx = spec.centre.x;
  const float cy = spec.centre.y;
  if (spec.kind == ControlKind::button) {
    const float w = spec.size * 2.8f / 2.2f;
    const float h = w * 0.5f;
    return {juce::roundToInt(cx - w * 0.5f), juce::roundToInt(cy - h * 0.5f), juce::roundToInt(w),
            juce::roundToInt(h)};
  }
  // Half the side of the square: a 48-unit knob gives 34.8, so at x = 340 the box starts at 305
  // and is 70 wide.
  const float r = spec.size * 0.5f * 1.45f;
  return {juce::roundToInt(cx - r), juce::roundToInt(cy - r), juce::roundToInt(r + r), juce::roundToInt(r + r)};
}

}  // namespace tkv::ui
