/*
 * Turns frequencies and decibels into pixels, formats the measured values as text and paints both
 * displays from their public members. The mapping functions are shared by the grid, the labels and
 * both curves, so a change to one of them moves everything together. Painting draws from back to
 * front: grid, labels, spectrum, EQ curve, then the note pill and status line on top. The text
 * helpers are free functions without state, so they give the same result outside a paint call.
 */
#include "screen.h"

#include "controls.h"
#include "ui_kit.h"

#include <algorithm>
#include <cmath>

namespace drae::ui {

namespace {

const juce::Colour muted{0xFF808288};
const juce::Colour status_grey{0xFF96989E};
const juce::Colour highlight{0xFFFF9646};
const juce::Colour bright{0xFFD6D6D8};

// The label takes whatever colour the caller has set, because draw_tracked sets none. The value
// colour is still active on return, so a caller has to set the label colour again before the next
// row.
void draw_row(juce::Graphics& g, juce::Rectangle<float> box, const juce::String& label, const juce::String& value,
              bool lit) {
  draw_tracked(g, label, fonts::semi_bold(11.0f), box.getX() + 16.0f, box.getCentreY(), 1.2f,
               juce::Justification::left);
  g.setColour(lit ? highlight : bright);
  g.setFont(fonts::semi_bold(13.0f));
  g.drawText(value, box.withTrimmedRight(16.0f), juce::Justification::centredRight, false);
}

}  // namespace

// Index 0 gives 25 Hz and index 159 gives 25 * 480 = 12000 Hz. Each step multiplies the frequency
// by the same factor, so screen_x places the points at equal distances.
float screen_frequency(int index) {
  return 25.0f * std::pow(480.0f, static_cast<float>(index) / static_cast<float>(screen_points - 1));
}

// Inverse of the mapping in screen_frequency: 25 Hz lands on 0 and 12 kHz on width. The frequency
// must be above zero for the logarithm.
float screen_x(float frequency, float width) { return width * std::log10(frequency / 25.0f) / std::log10(480.0f); }

// 0 dB sits at mid-height, and plus or minus 18 dB sits 18 pixels from the top or bottom edge.
// With a height of 236, 18 dB spans 100 pixels, so +18 dB is at y = 18 and -18 dB at y = 218.
float screen_y(float db, float height) { return height / 2.0f - db * (height / 2.0f - 18.0f) / 18.0f; }

// The box is centred on the frequency, but its centre is held between 12 and width - 14. At a
// width of 400, 30 Hz falls at 11.8 and gives -3, while 10 kHz falls at 388.2, is held at 386 and
// gives 371.
float label_box_left(float frequency, float width) {
  const float x = screen_x(frequency, width);
  return x < 12.0f ? -3.0f : std::min(x, width - 14.0f) - 15.0f;
}

// The order of the tests is the priority: listen hides bypass, bypass hides the EQ state, and
// locked counts only once analysed is true.
StatusLine status_line(bool listen, bool bypassed, bool analysed, bool locked) {
  const juce::String separator = juce::String("  ") + juce::String::charToString(0x00B7) + "  ";
  if (listen) return {"LISTEN" + separator + "REMOVED NOISE", highlight};
  if (bypassed) return {"BYPASSED", status_grey};
  if (!analysed) return {"AUTO EQ" + separator + "LISTENING...", status_grey};
  return {"AUTO EQ" + separator + (locked ? "LOCKED" : "LEARNING"), status_grey};
}

juce::String note_pill_text(const juce::String& note) { return note.isEmpty() ? juce::String("NOTE  --") : note; }

// Measures the same text that paint draws, the placeholder included, and leaves 13 pixels on each
// side. The minimum of 80 keeps the pill from shrinking around short notes.
float note_pill_width(const juce::String& note) {
  return std::max(fonts::semi_bold(10.0f).getStringWidthFloat(note_pill_text(note)) + 26.0f, 80.0f);
}

// The member's initial -120 falls under the threshold and shows as dashes; -63.6 shows as "-64
// dB".
juce::String noise_text(float noise_db) {
  return noise_db > -119.0f ? juce::String(juce::roundToInt(noise_db)) + " dB" : juce::String("--");
}

juce::String hum_text(int hum_hz) { return hum_hz != 0 ? juce::String(hum_hz) + " Hz" : juce::String("NONE"); }

// Takes the reduction as a positive amount and adds the minus sign itself: 3.24 becomes "-3.2 dB".
// Values up to 0.05 take the fixed text, so "-0.0 dB" does not appear.
juce::String reduction_text(float reduction_db) {
  return reduction_db > 0.05f ? "-" + juce::String(reduction_db, 1) + " dB" : juce::String("0.0 dB");
}

// ---------------------------------------------------------------- Screen

Screen::~Screen() = default;

void Screen::paint(juce::Graphics& g) {
  const float w = static_cast<float>(getWidth());
  const float h = static_cast<float>(getHeight());
  juce::Path clip;
  // The clip stays in force for the rest of paint, which lets curves run past the edges without
  // spilling over the rounded corners. The size is kept from going negative for tiny components.
  clip.addRoundedRectangle(2.0f, 2.0f, std::max(w - 4.0f, 0.0f), std::max(h - 4.0f, 0.0f), 14.0f);
  g.reduceClipRegion(clip);

  g.setColour(juce::Colours::white.withAlpha(0.06f));
  // Lines are drawn only when their end lies beyond their start, which here needs a height above
  // 30.
  if (h - 20.0f > 10.0f)
    for (const float f : {30.0f, 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f})
      g.drawVerticalLine(juce::roundToInt(screen_x(f, w)), 10.0f, h - 20.0f);
  if (w - 8.0f > 8.0f)
    for (const float v : {-12.0f, 0.0f, 12.0f}) {
      g.setColour(juce::Colours::white.withAlpha(v == 0.0f ? 0.09f : 0.045f));
      g.drawHorizontalLine(juce::roundToInt(screen_y(v, h)), 8.0f, w - 8.0f);
    }

  g.setColour(juce::Colour(0xFF82848A));
  g.setFont(fonts::medium(8.5f));
  const std::pair<float, const char*> labels[]{{30.0f, "30"},    {100.0f, "100"}, {300.0f, "300"},
                                               {1000.0f, "1k"}, {3000.0f, "3k"}, {10000.0f, "10k"}};
  for (const auto& [f, text] : labels)
    g.drawText(text, juce::Rectangle<float>(label_box_left(f, w), h - 18.0f, 30.0f, 12.0f),
               juce::Justification::centred, true);

  const juce::Colour accent(0xFFFF6A24);
  // The curve and the filled area are separate paths: the area is closed along the bottom edge,
  // and stroking it would draw that edge and the sides too.
  if (spectrum_ready) {
    juce::Path curve;
    for (int i = 0; i < screen_points; ++i) {
      const juce::Point<float> p(screen_x(screen_frequency(i), w), screen_y(spectrum[static_cast<std::size_t>(i)], h));
      if (i == 0)
        curve.startNewSubPath(p);
      else
        curve.lineTo(p);
    }
    juce::Path area;
    area.startNewSubPath(0.0f, h);
    for (int i = 0; i < screen_points; ++i)
      area.lineTo(screen_x(screen_frequency(i), w), screen_y(spectrum[static_cast<std::size_t>(i)], h));
    area.lineTo(w, h);
    area.closeSubPath();
    g.setGradientFill(juce::ColourGradient(accent.withAlpha(0.3f), 0.0f, 0.0f, accent.withAlpha(0.04f), 0.0f, h, false));
    g.fillPath(area);
    g.setColour(juce::Colour(0xFFFF8A44).withAlpha(0.9f));
    g.strokePath(curve, juce::PathStrokeType(1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
  }

  juce::Path eq;
  for (int i = 0; i < screen_points; ++i) {
    // At a height of 236, +20 dB lands near y = 7, so a curve beyond the scale runs flat just
    // inside the screen instead of disappearing.
    const float c = std::clamp(eq_curve[static_cast<std::size_t>(i)], -20.0f, 20.0f);
    const juce::Point<float> p(screen_x(screen_frequency(i), w), screen_y(c, h));
    if (i == 0)
      eq.startNewSubPath(p);
    else
      eq.lineTo(p);
  }
  const juce::Colour curve_colour = bypassed ? juce::Colour(0xFF808288) : juce::Colour(0xFFEEECE8);
  const auto stroke = [&](float alpha, float width) {
    g.setColour(curve_colour.withAlpha(alpha));
    g.strokePath(eq, juce::PathStrokeType(width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
  };
  // The wide faint strokes come first and form a glow; the opaque one has to come last to stay
  // crisp on top.
  stroke(0.16f, 6.0f);
  stroke(0.28f, 3.6f);
  stroke(1.0f, 2.0f);

  const juce::String note = note_pill_text(note_text);
  const float pill_w = note_pill_width(note_text);
  g.setColour(juce::Colour(0xFF1E1F23).withAlpha(0.9f));
  g.fillRoundedRectangle(12.0f, 12.0f, pill_w, 22.0f, 11.0f);
  g.setColour(juce::Colour(0xFF46484E));
  // The half-pixel inset puts the one-pixel outline on whole pixels, inside the filled pill.
  g.drawRoundedRectangle(12.5f, 12.5f, std::max(pill_w - 1.0f, 0.0f), 21.0f, 11.0f, 1.0f);
  g.setColour(note_text.isEmpty() ? juce::Colour(0xFF808288) : juce::Colour(0xFFE6E6E8));
  g.setFont(fonts::semi_bold(10.0f));
  g.drawText(note, juce::Rectangle<float>(12.0f, 12.0f, pill_w, 22.0f), juce::Justification::centred, false);

  const StatusLine status = status_line(listen, bypassed, analysed, locked);
  g.setColour(status.colour);
  // The vertical centre 23 matches the pill's, which starts at 12 and is 22 high.
  draw_tracked(g, status.text, fonts::semi_bold(9.0f), w - 14.0f, 23.0f, 0.3f, juce::Justification::right);
}

// ---------------------------------------------------------------- Readouts

Readouts::~Readouts() = default;

// Positions are fixed pixels, so the overlay relies on being laid out in the same coordinates as
// the artwork around it.
void Readouts::paint(juce::Graphics& g) {
  g.setColour(muted);
  draw_row(g, {58.0f, 326.0f, 176.0f, 34.0f}, "NOISE", noise_text(noise_db), false);
  g.setColour(muted);
  draw_row(g, {58.0f, 370.0f, 176.0f, 34.0f}, "HUM", hum_text(hum_hz), hum_hz != 0);
  // The lamp sits at the vertical centre of the hum row, 370 + 17. It needs both a detected hum
  // and active, whereas the value is highlighted by the hum alone.
  draw_lamp(g, {162.0f, 387.0f}, hum_hz != 0 && active);
  g.setColour(highlight);
  g.setFont(fonts::medium(11.0f));
  g.drawText(reduction_text(reduction_db), juce::Rectangle<float>(344.0f, 146.0f, 80.0f, 14.0f),
             juce::Justification::centredLeft, false);
}

}  // namespace drae::ui
