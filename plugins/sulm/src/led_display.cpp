/*
 * Turns meter readings into display state, and that state into a picture. advance_meters() takes
 * the previous LedState and one set of readings and returns the next state: it applies rise and
 * fall, runs the lamp hold times, then derives the segment counts and lamp bits.
 * LedDisplay::paint() reads only those counts and bits, so timing lives entirely in the first
 * step. It paints from back to front: base, lamps, labels and segments, then the glass effects on
 * top.
 */
#include "led_display.h"

#include "artwork.h"
#include "look.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tkv::ui {

namespace {

const juce::Colour meter_green = colours::meterGreen;
const juce::Colour meter_red = colours::meterRed;
const juce::Colour meter_orange = colours::meterOrange;
const juce::Colour meter_yellow = colours::meterYellow;

// Moves each colour channel the given fraction of the way to full and keeps alpha: 0.5 with an
// amount of 0.6 becomes 0.5 + 0.5 * 0.6 = 0.8.
juce::Colour lighten(juce::Colour c, float amount) {
  return juce::Colour::fromFloatRGBA(c.getFloatRed() + (1.0f - c.getFloatRed()) * amount,
                                     c.getFloatGreen() + (1.0f - c.getFloatGreen()) * amount,
                                     c.getFloatBlue() + (1.0f - c.getFloatBlue()) * amount, c.getFloatAlpha());
}

}  // namespace

// Counts from the highest threshold down. A level of 4 first passes at 3, index 3, so 10 - 3 = 7
// segments light. Exactly -15 lights one, anything lower none.
int ppm_segments(float o) {
  constexpr std::array<float, 10> steps{12, 9, 6, 3, 0, -3, -6, -9, -12, -15};
  for (std::size_t i = 0; i < steps.size(); ++i)
    if (o >= steps[i]) return 10 - static_cast<int>(i);
  return 0;
}

// Each threshold sits 0.25 dB below the value its segment stands for: 1.25, 2.75, 4.25 and so on
// up to 14.75. A reduction of 6 dB passes 5.75 but not 7.25, so four segments light.
int gr_segments(float g) {
  for (int n = 10; n >= 1; --n)
    if (g >= 1.25f + 1.5f * static_cast<float>(n - 1)) return n;
  return 0;
}

LedState advance_meters(const LedState& state, const MeterTake& take, double dt_in) {
  LedState s = state;
  // Limits what one tick can do: after a long stall the level still falls by at most 13 * 0.1 =
  // 1.3 dB, and a zero or negative step counts as 1 ms.
  const double dt = std::clamp(dt_in, 0.001, 0.1);
  const float peak = take.channels >= 2 ? std::max(take.output_l, take.output_r) : take.output_l;
  // Shifts dBu to the display scale, where 0 is +6 dBu: a peak of +10 dBu aims for 4. With a
  // single channel the right reading is ignored.
  const double target = static_cast<double>(peak) - 6.0;
  double o = s.level;
  // Rising closes the gap exponentially with a 5 ms time constant, so a 20 ms tick covers about
  // 98% of it. Falling is linear at 13 dB per second, 0.26 dB for the same tick, and stops at the
  // target.
  if (target > o)
    o += (target - o) * (1.0 - std::exp(-dt / 0.005));
  else
    o = std::max(o - 13.0 * dt, target);
  s.level = static_cast<float>(o);
  const double gr = take.gain_reduction;
  double g = s.reduction;
  // Reduction jumps up at once and falls back at 25 dB per second without passing the new reading:
  // from 6 towards 2, a 40 ms tick gives 5.
  g = gr > g ? gr : std::max(g - 25.0 * dt, gr);
  s.reduction = static_cast<float>(g);
  // A trigger restarts the hold in full; otherwise the time left runs down to zero. With 40 ms
  // ticks, SIG's 0.1 s goes 0.06, 0.02, 0, so a short event stays visible.
  const auto fall = [dt](float hold) { return static_cast<float>(std::max(static_cast<double>(hold) - dt, 0.0)); };
  s.sigHold = take.preamp > -24.0f ? 0.1f : fall(s.sigHold);
  s.clipHold = take.clipped ? 0.35f : fall(s.clipHold);
  s.detHold = take.de_ess ? 0.12f : fall(s.detHold);
  s.ppmLit = ppm_segments(s.level);
  s.grLit = gr_segments(s.reduction);
  // The bit order must match the label and colour arrays in paint(), which tests bit i for lamp i.
  s.indicators = (s.sigHold > 0.0f ? 1 : 0) + (s.clipHold > 0.0f ? 2 : 0) + (s.detHold > 0.0f ? 4 : 0);
  return s;
}

void LedDisplay::drawSegment(juce::Graphics& g, juce::Rectangle<float> r, juce::Colour c, bool lit) {
  if (!lit) {
    g.setColour(c.withMultipliedSaturation(0.35f).withMultipliedBrightness(0.11f));
    g.fillRoundedRectangle(r, 1.6f);
    g.setColour(juce::Colours::white.withAlpha(static_cast<juce::uint8>(0x09)));
    g.fillRoundedRectangle(r.withHeight(std::max(0.45f * r.getHeight(), 0.0f)), 1.6f);
    return;
  }
  // Three layers, widest and faintest first, add up to a glow that strengthens towards the
  // segment. It reaches 4.8 pixels beyond r, more than the 2.4 pixel gap between segments in
  // paint(), so it spills over its neighbours.
  const std::array<std::pair<float, float>, 3> halo{{{4.8f, 5.5f}, {3.2f, 4.5f}, {1.6f, 3.5f}}};
  const std::array<juce::uint8, 3> alpha{0x12, 0x24, 0x36};
  for (std::size_t i = 0; i < halo.size(); ++i) {
    g.setColour(c.withAlpha(alpha[i]));
    g.fillRoundedRectangle(r.expanded(halo[i].first), halo[i].second);
  }
  g.setGradientFill(juce::ColourGradient(lighten(c, 0.6896551f), r.getCentreX(), r.getY(),
                                         c.withMultipliedBrightness(0.9090909f), r.getCentreX(), r.getBottom(), false));
  g.fillRoundedRectangle(r, 1.6f);
  g.setGradientFill(juce::ColourGradient(juce::Colours::white.withAlpha(static_cast<juce::uint8>(0x8c)),
                                         r.getCentreX(), r.getCentreY(), c.withAlpha(static_cast<juce::uint8>(0)),
                                         r.getCentreX() + 0.7f * r.getWidth(), r.getCentreY(), true));
  g.fillRoundedRectangle(juce::Rectangle<float>(r.getX() + 1.0f, r.getY() + 3.0f, std::max(r.getWidth() - 2.0f, 0.0f),
                                                std::max(r.getHeight() - 6.0f, 0.0f)),
                         1.2f);
}

void LedDisplay::paint(juce::Graphics& g) {
  const float iw = std::max(static_cast<float>(getWidth()) - 3.0f, 0.0f);
  const float ih = std::max(static_cast<float>(getHeight()) - 3.0f, 0.0f);
  g.setColour(juce::Colour(0xff040405));
  g.fillRoundedRectangle(1.5f, 1.5f, iw, ih, 6.0f);
  g.setGradientFill(juce::ColourGradient(juce::Colour(0xff0b0c0e), iw / 2 + 1.5f, 1.5f, juce::Colour(0xff030304),
                                         iw / 2 + 1.5f, ih + 1.5f, false));
  g.fillRoundedRectangle(2.5f, 2.5f, std::max(iw - 2.0f, 0.0f), std::max(ih - 2.0f, 0.0f), 5.0f);

  // Everything from here on stays behind the rounded glass.
  const juce::Graphics::ScopedSaveState behind_glass(g);
  juce::Path window;
  window.addRoundedRectangle(1.5f, 1.5f, iw, ih, 6.0f);
  g.reduceClipRegion(window);

  const std::array<const char*, 3> labels{"SIG", "CLIP", "S-DET"};
  const std::array<juce::Colour, 3> colours{meter_orange, meter_red, meter_yellow};
  // The outer lamps keep a fixed distance from the top and bottom edges and the middle one is
  // centred. At a height of 100, ih is 97 and the rows fall at 27.5, 50 and 72.5.
  const std::array<float, 3> rows{27.5f, ih / 2.0f + 1.5f, ih - 24.5f};
  for (std::size_t i = 0; i < 3; ++i) {
    const float y = rows[i];
    const float yy = y - 3.25f;
    const juce::Colour c = colours[i];
    const bool lit = (state.indicators >> i) & 1;
    if (lit) {
      // Glow and lamp share the centre (13.5, y): the glow ellipse is 18.2 wide, twice the
      // gradient's 9.1 radius, so it fades out exactly at its edge.
      g.setGradientFill(juce::ColourGradient(c.withAlpha(static_cast<juce::uint8>(0x73)), 13.5f, y,
                                             c.withAlpha(static_cast<juce::uint8>(0)), 13.5f + 9.1f, y, true));
      g.fillEllipse(4.4f, yy - 5.85f, 18.2f, 18.2f);
      g.setGradientFill(juce::ColourGradient(lighten(c, 0.58823526f), 13.5f, yy, c, 13.5f, yy + 6.5f, false));
    } else {
      g.setColour(c.withMultipliedSaturation(0.4f).withMultipliedBrightness(0.13f));
    }
    g.fillEllipse(10.25f, yy, 6.5f, 6.5f);
    g.setColour(juce::Colours::white.withAlpha(static_cast<juce::uint8>(lit ? 0x80 : 0x14)));
    g.fillEllipse(11.68f, yy + 0.91f, 2.21f, 1.69f);
    g.setColour(juce::Colour(0xb8d9d5cb));
    g.setFont(fonts::semiBold(7.6f).withExtraKerningFactor(0.06f));
    g.drawText(labels[i], juce::Rectangle<float>(20.5f, y - 5.0f, 34.0f, 10.0f), juce::Justification::centredLeft,
               false);
  }
  // The upper scale climbs by 3 from left to right; the lower one grows by 1.5 from right to left.
  // Empty strings leave a segment unlabelled but keep its place in the array.
  const std::array<const char*, 10> top{"-15", "12", "9", "6", "3", "0", "3", "6", "9", "+12"};
  const std::array<const char*, 10> bottom{"-15", "", "12", "", "9", "7.5", "6", "4.5", "3", "1.5"};
  g.setFont(fonts::semiBold(7.6f));
  for (int i = 0; i < 10; ++i) {
    const float x = 53.5f + 12.0f * static_cast<float>(i);
    g.setColour(juce::Colour(0xbfd9d5cb));
    // The label box is wider than the segment, and starting 6 pixels to its left centres both on x
    // + 4.8.
    g.drawText(top[static_cast<std::size_t>(i)], juce::Rectangle<float>(x - 6.0f, 12.5f, 21.6f, 10.0f),
               juce::Justification::centred, false);
    g.drawText(bottom[static_cast<std::size_t>(i)], juce::Rectangle<float>(x - 6.0f, ih - 19.5f, 21.6f, 10.0f),
               juce::Justification::centred, false);
    drawSegment(g, {x, 25.5f, 9.6f, 22.0f}, i <= 6 ? meter_green : meter_red, i < state.ppmLit);
    // This row fills from the right: grLit = 4 lights i = 6 to 9, labelled 6, 4.5, 3 and 1.5. The
    // upper row fills from the left and turns red at i = 7, the +6 mark.
    drawSegment(g, {x, ih - 44.5f, 9.6f, 22.0f}, meter_red, 9 - i < state.grLit);
  }

  // The glass: a shadow under the top edge, a soft top-half sheen, a faint
  // diagonal reflection and a thin bright rim.
  const juce::Colour white = juce::Colours::white, black = juce::Colours::black;
  g.setGradientFill(juce::ColourGradient(black.withAlpha(static_cast<juce::uint8>(0x99)), 0.0f, 1.5f,
                                         black.withAlpha(static_cast<juce::uint8>(0)), 0.0f, 11.5f, false));
  g.fillRect(1.5f, 1.5f, iw, 10.0f);
  g.setGradientFill(juce::ColourGradient(white.withAlpha(static_cast<juce::uint8>(0x1a)), 0.0f, 1.5f,
                                         white.withAlpha(static_cast<juce::uint8>(0)), 0.0f, ih / 2.0f + 1.5f, false));
  g.fillRect(1.5f, 1.5f, iw, std::max(ih / 2.0f, 0.0f));
  juce::Path reflection;
  reflection.addQuadrilateral(0.58f * iw + 1.5f, 1.5f, 0.76f * iw + 1.5f, 1.5f, 0.5f * iw + 1.5f, ih + 1.5f,
                              0.32f * iw + 1.5f, ih + 1.5f);
  g.setColour(white.withAlpha(static_cast<juce::uint8>(0x09)));
  g.fillPath(reflection);
  juce::Path rim;
  rim.addRoundedRectangle(2.0f, 2.0f, std::max(iw - 1.0f, 0.0f), std::max(ih - 1.0f, 0.0f), 6.0f);
  g.setGradientFill(juce::ColourGradient(white.withAlpha(static_cast<juce::uint8>(0x38)), 0.0f, 1.5f,
                                         white.withAlpha(static_cast<juce::uint8>(0x05)), 0.0f, ih + 1.5f, false));
  g.strokePath(rim, juce::PathStrokeType(0.8f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

  // drawImage() takes its opacity from the current graphics state, so it is set just before.
  // Without a valid image the glass is simply drawn without dust.
  g.setOpacity(0.7f);
  const juce::Image& dust = artwork().glassDust;
  if (dust.isValid())
    g.drawImage(dust, juce::Rectangle<float>(1.5f, 1.5f, iw, ih), juce::RectanglePlacement::fillDestination);
}

}  // namespace tkv::ui
