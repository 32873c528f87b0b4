/*
 * Builds the plug-in window, draws its controls and feeds its meters. The controls sit in one
 * content component laid out at a fixed design size, and resizing the window changes nothing but
 * that component's transform. Attachments tie knobs and buttons to the parameters, while hover
 * callbacks from the knobs drive one shared value pop-up. A timer collects the peaks left in the
 * processor's atomics, advances the LED display and refreshes the header. With the TKV_SNAPSHOT
 * environment variable set, the same timer shows fixed meter readings and writes one picture of
 * the panel.
 */
#include "editor.h"

#include "artwork.h"
#include "look.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace tkv::ui {

namespace {

const std::map<juce::String, juce::String>& tooltip_table() {
  static const std::map<juce::String, juce::String> table{
      {"gain",
       "GAIN, printed on the mic scale (+8 to +63 dB). LINE: -12 to +22 dB, INST: 0 to +35 dB over the same "
       "rotation. In MIC the track is treated as a microphone 40 dB below line level, so the hiss rises with gain."},
      {"lineInst",
       "LINE/INST: line or instrument input instead of the microphone input (lit). Instrument or line is chosen in "
       "the header."},
      {"hpf", "High-pass filter, 6 dB/oct below 80 Hz (impact noise)"},
      {"dsOn",
       "De-esser on. Auto-dynamic: sibilants are extracted, inverted and summed back (phase cancellation). "
       "Auto-threshold keeps it consistent with level and mic distance."},
      {"sReduction", "S-REDUCTION: depth of the S-sound reduction. -2 to -8 dB suits most material."},
      {"compression", "COMPRESSION: threshold 0 to -20 dB. Attack and release adapt to the programme automatically."},
      {"makeup", "MAKE-UP GAIN: 0 to +20 dB after the compressor"},
      {"limit", "LIMIT: turns the compressor into a soft limiter (threshold still set by COMPRESSION)"},
      {"compOn", "Compressor/limiter on"},
      {"eqOn", "Equalizer on"},
      {"lmfFreq", "LMF: low/mid band 30 Hz to 700 Hz (proportional Q)"},
      {"lmfGain", "LMF boost/cut, +/-12 dB. Proportional Q: narrower as boost or cut increases."},
      {"mhfFreq", "MHF: mid/high band 680 Hz to 15 kHz (proportional Q)"},
      {"mhfGain", "MHF boost/cut, +/-12 dB. Proportional Q: narrower as boost or cut increases."},
      {"air", "AIR: coil/capacitor bell centred at 19 kHz, +/-10 dB"},
      {"output", "Output GAIN: -20 dB to +6 dB. The PPM OUTPUT display reads the output (0 = +6 dBu)."},
  };
  return table;
}

// The font the pop-up's value is measured and drawn in.
juce::Font popup_value_font() { return fonts::semiBold(14.5f); }

}  // namespace

// An id missing from the table gives an empty text, and so no tooltip.
juce::String tooltipFor(const juce::String& id) {
  const auto& table = tooltip_table();
  const auto found = table.find(id);
  return found == table.end() ? juce::String() : found->second;
}

TKVKnob::TKVKnob(const ControlSpec& spec)
    : juce::Slider(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox), spec_(spec) {
  // A 270 degree sweep, from half past seven to half past four on a clock face. paint computes the
  // pointer's angle from the same 1.25 pi start and 1.5 pi span, so the two must change together.
  setRotaryParameters(juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);
  setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
  // A 250-pixel drag covers the range; Shift switches to fine velocity dragging.
  setMouseDragSensitivity(250);
  setVelocityBasedMode(false);
  setVelocityModeParameters(0.35, 1, 0.0, true, juce::ModifierKeys::shiftModifier);
  setPopupMenuEnabled(false);
  setScrollWheelEnabled(true);
  // JUCE then skips clipping to the bounds, so paint itself has to stay inside them.
  setPaintingIsUnclipped(true);
  setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

void TKVKnob::mouseEnter(const juce::MouseEvent& e) {
  juce::Slider::mouseEnter(e);
  hovered_ = true;
  if (onHover) onHover(*this, true);
}

void TKVKnob::mouseExit(const juce::MouseEvent& e) {
  juce::Slider::mouseExit(e);
  hovered_ = false;
  // During a drag the pointer may leave the knob while its value still changes, so the pop-up
  // stays; stoppedDragging hides it.
  if (onHover && !isMouseButtonDown()) onHover(*this, false);
}

void TKVKnob::valueChanged() {
  // Automation and preset loads move the slider too. Without this test the pop-up would jump to a
  // knob that nobody is touching.
  if (onHover && (hovered_ || isMouseButtonDown())) onHover(*this, true);
}

void TKVKnob::stoppedDragging() {
  // Completes mouseExit for a drag that ends off the knob. If the pointer is still over it, the
  // pop-up waits for mouseExit.
  if (onHover && !hovered_) onHover(*this, false);
}

TKVButton::TKVButton(const ControlSpec& spec) : juce::Button(spec.text), spec_(spec) {
  setClickingTogglesState(true);
  setPaintingIsUnclipped(true);
  setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

void TKVButton::mouseDown(const juce::MouseEvent& e) {
  // Called before the base class handles the press, so the undo transaction is open by the time
  // the toggle changes the parameter.
  if (onPress) onPress();
  juce::Button::mouseDown(e);
}

bool TKVButton::hitTest(int x, int y) {
  // The cap, grown by 2 on every side; the corners of the component outside it are not the button.
  const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
  // For a 280 by 140 component the cap is 220 by 96 and the clickable area 224 by 100, with its
  // corner at (28, 20).
  const float cw = w * 2.2f / 2.8f + 4.0f, ch = h * 0.96f / 1.4f + 4.0f;
  const float left = (w - cw) / 2.0f, top = (h - ch) / 2.0f;
  const float px = static_cast<float>(x), py = static_cast<float>(y);
  return px >= left && px < left + cw && py >= top && py < top + ch;
}

namespace {

// Moves each channel towards 255: k = 1 leaves it as it is and k = 0 gives white. A channel of 100
// with k = 0.5 becomes 177.
juce::Colour lightened(juce::Colour c, float k) {
  const auto ch = [k](juce::uint8 v) { return static_cast<juce::uint8>(255.0f - (255.0f - static_cast<float>(v)) * k); };
  return juce::Colour(ch(c.getRed()), ch(c.getGreen()), ch(c.getBlue()), c.getAlpha());
}

// Darkens for k below 1. A k above 1 could push a channel past what the 8-bit cast can hold.
juce::Colour scaled(juce::Colour c, float k) {
  const auto ch = [k](juce::uint8 v) { return static_cast<juce::uint8>(static_cast<float>(v) * k); };
  return juce::Colour(ch(c.getRed()), ch(c.getGreen()), ch(c.getBlue()), c.getAlpha());
}

// The cast selects the overload that takes 0 to 255; the float one expects 0 to 1.
juce::Colour alpha(juce::Colour c, int a) { return c.withAlpha(static_cast<juce::uint8>(a)); }

}  // namespace

// A name that matches none of the three, an empty one included, gives amber.
juce::Colour lamp_colour(const juce::String& name) {
  if (name == "red") return colours::ledRed;
  if (name == "green") return colours::ledGreen;
  if (name == "blue") return colours::ledBlue;
  return colours::ledAmber;
}

void TKVButton::paintButton(juce::Graphics& g, bool, bool down) {
  const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
  // Added to the cap, the lamp and the label alike, so that they move down as one piece.
  const float drop = down ? 0.6f : 0.0f;
  g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
  draw_mip(g, artwork().buttonCap, {w / 2.0f, h / 2.0f + drop}, w, 0.0f);
  if (down) {
    // The same cap proportions as in hitTest, without the margin, so the shade covers just the
    // cap.
    const float cw = w * 2.2f / 2.8f, ch = h * 0.96f / 1.4f;
    g.setColour(alpha(juce::Colours::black, 0x29));
    g.fillRoundedRectangle(w / 2.0f - cw / 2.0f, h / 2.0f + drop - ch / 2.0f, cw, ch, 0.14f * ch);
  }
  const bool on = getToggleState();
  if (on) {
    const juce::Colour c = lamp_colour(spec_.colour);
    const float lw = 0.33f * w, lh = 0.092f * h;
    const float lx = w / 2.0f - lw / 2.0f, ly = 0.3214f * h + drop - lh / 2.0f;
    const float lcx = lx + lw / 2.0f, lcy = ly + lh / 2.0f;
    // The lit lamp is built from back to front, and the order matters. This wide halo comes first;
    // its gradient reaches zero at 0.95 of the lamp's width, which is also the ellipse's
    // horizontal radius.
    g.setGradientFill(juce::ColourGradient(alpha(c, 0x33), lcx, lcy, alpha(c, 0), lcx + 0.95f * lw, lcy, true));
    g.fillEllipse(lx - 0.45f * lw, ly - 2.6f * lh, 1.9f * lw, 6.2f * lh);
    g.setGradientFill(juce::ColourGradient(lightened(c, 0.64516133f), lcx, ly,
                                           scaled(c, 0.86956525f), lcx, ly + lh, false));
    g.fillRoundedRectangle(lx, ly, lw, lh, lh / 2.0f);
    // A white core over the lamp body that fades out before the ends, so the middle looks
    // brightest.
    g.setGradientFill(
        juce::ColourGradient(alpha(juce::Colours::white, 0xbf), lcx, lcy, alpha(c, 0), lcx + 0.42f * lw, lcy, true));
    g.fillRoundedRectangle(lx + 0.06f * lw, ly + 0.18f * lh, 0.88f * lw, 0.64f * lh, lh / 2.0f);
    // This gradient runs straight down from the lamp's centre, so everything above the centre gets
    // the full tint.
    g.setGradientFill(juce::ColourGradient(alpha(c, 0x73), lcx, lcy, alpha(c, 0), lcx, lcy + 2.2f * lh, false));
    g.fillRoundedRectangle(lx - 0.9f * lh, ly - 0.9f * lh, lw + 1.8f * lh, 2.8f * lh, lh);
  }
  // A dark copy half a pixel higher engraves the label.
  g.setFont(fonts::bold(0.235f * h).withExtraKerningFactor(0.06f));
  g.setColour(alpha(juce::Colours::black, 0x80));
  g.drawText(spec_.text, juce::Rectangle<float>(0.0f, drop + 0.47f * h - 0.5f, w, 0.26f * h),
             juce::Justification::centred, false);
  g.setColour(juce::Colour(on ? 0xf2dcd8cd : 0xccdcd8cd));
  g.drawText(spec_.text, juce::Rectangle<float>(0.0f, drop + 0.47f * h, w, 0.26f * h), juce::Justification::centred,
             false);
}

bool TKVKnob::hitTest(int x, int y) {
  const float dx = static_cast<float>(x) - static_cast<float>(getWidth()) / 2.0f;
  const float dy = static_cast<float>(y) - static_cast<float>(getHeight()) / 2.0f;
  // A circle, so the corners of the square component let clicks through. A size of 60 gives a
  // radius of 33.
  return std::hypot(dx, dy) <= spec_.size / 2.0f + 3.0f;
}

void TKVKnob::paint(juce::Graphics& g) {
  const juce::Point<float> centre{static_cast<float>(getWidth()) / 2.0f, static_cast<float>(getHeight()) / 2.0f};
  const float d = 1.45f * spec_.size;
  // Goes through the slider's own mapping, so a skewed range still places the pointer where a drag
  // would.
  const float p = static_cast<float>(valueToProportionOfLength(getValue()));
  g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
  draw_mip(g, artwork().knobSkirt, centre, d, 0.0f);
  // The skirt stays still and just the pointer turns. Half way, the angle is 1.25 pi + 0.75 pi = 2
  // pi, which is the picture unrotated.
  draw_mip(g, artwork().knobPointer, centre, d,
           1.25f * juce::MathConstants<float>::pi + p * 1.5f * juce::MathConstants<float>::pi);
}

void PowerLed::paint(juce::Graphics& g) {
  const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
  const float cx = w / 2.0f, cy = h / 2.0f;
  const juce::Colour c = colours::ledRed;
  const float gs = w * 0.94f / 2.6f;
  g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
  // Limited to half the width so the glow does not reach past the sides. At a width of 28, gs is
  // about 10.1 and the radius about 13.7, just under the limit of 14.
  const float o = std::min(1.35f * gs, w / 2.0f);
  juce::ColourGradient glow(alpha(c, 0x57), cx, cy, alpha(c, 0), cx + o, cy, true);
  glow.addColour(0.3, alpha(c, 0x38));
  glow.addColour(0.62, alpha(c, 0x0f));
  g.setGradientFill(glow);
  g.fillEllipse(cx - o, cy - o, 2.0f * o, 2.0f * o);
  draw_mip(g, artwork().lampRed, {cx, cy}, w, 0.0f);
  const float r = 0.62f * gs;
  g.setGradientFill(juce::ColourGradient(alpha(lightened(c, 0.625f), 0x4c), cx, cy, alpha(c, 0), cx + r,
                                         cy, true));
  g.fillEllipse(cx - r, cy - r, 2.0f * r, 2.0f * r);
}

void ValuePopup::paint(juce::Graphics& g) {
  // Leaves a one-pixel margin on each side. The max keeps the size from going negative before the
  // pop-up has bounds.
  const float iw = std::max(static_cast<float>(getWidth()) - 2.0f, 0.0f);
  const float ih = std::max(static_cast<float>(getHeight()) - 2.0f, 0.0f);
  g.setColour(juce::Colours::black.withAlpha(static_cast<juce::uint8>(0x73)));
  g.fillRoundedRectangle(1.0f, 3.0f, iw, ih, 5.0f);
  g.setGradientFill(juce::ColourGradient(juce::Colour(0xf41b1e22), 0.0f, 0.0f, juce::Colour(0xf40e1012), 0.0f,
                                         ih + 1.0f, false));
  g.fillRoundedRectangle(1.0f, 1.0f, iw, ih, 5.0f);
  g.setColour(juce::Colours::white.withAlpha(static_cast<juce::uint8>(0x24)));
  g.drawRoundedRectangle(1.0f, 1.0f, iw, ih, 5.0f, 1.0f);
  g.setColour(colours::accent);
  g.setFont(fonts::semiBold(9.0f).withExtraKerningFactor(0.18f));
  g.drawText(title.toUpperCase(), juce::Rectangle<float>(1.0f, 4.0f, iw, 14.0f), juce::Justification::centred, false);
  g.setColour(colours::text);
  g.setFont(popup_value_font());
  g.drawText(value, juce::Rectangle<float>(1.0f, 15.0f, iw, std::max(ih - 14.0f, 0.0f)), juce::Justification::centred,
             false);
}

// The gain knob has one parameter but three printed scales, so its text is computed here from the
// input mode; other parameters use their own text. The four ids read below must exist in the
// state, because the pointers are dereferenced directly.
juce::String popup_value_text(juce::AudioProcessorValueTreeState& state, const juce::String& param_id) {
  juce::RangedAudioParameter* parameter = state.getParameter(param_id);
  if (parameter == nullptr) return {};
  if (param_id != "gain") return parameter->getCurrentValueAsText();
  const float g = state.getRawParameterValue("gain")->load();
  const bool premium = state.getRawParameterValue("premium")->load() > 0.5f;
  const bool instrument = state.getRawParameterValue("instrument")->load() > 0.5f;
  const bool line_inst = state.getRawParameterValue("lineInst")->load() > 0.5f;
  double v = 0.0;
  juce::String prefix;
  if (line_inst) {
    const double gl = std::clamp(static_cast<double>(g), 8.0, 63.0);
    if (instrument) {
      // Maps 8..63 onto 0..35 dB: 55 * 0.63636 = 35.
      v = (gl - 8.0) * 0.6363636363636364;
      prefix = "INST ";
    } else {
      // Two straight pieces that meet at zero: 8 gives -12 dB, 28 gives 0 and 63 gives 35 *
      // 0.62857 = 22 dB.
      v = gl <= 28.0 ? (gl - 8.0) * 0.6 - 12.0 : (gl - 28.0) * 0.6285714285714286;
      prefix = "LINE ";
    }
  } else {
    v = premium ? g + 14.0 : g;
    prefix = "MIC ";
  }
  // Such values would print as 0.0; setting them to zero avoids a "+0.0" or "-0.0".
  if (std::abs(v) < 0.05) v = 0.0;
  return prefix + (v > 0.0 ? "+" : "") + juce::String(v, 1) + " dB";
}

juce::Rectangle<int> popup_bounds(juce::Rectangle<int> knob, int text_width) {
  // A text 40 wide is treated as 54, giving a width of 78, so short values do not shrink the
  // pop-up.
  const int width = std::max(text_width, 54) + 24;
  const int height = 36;
  const int cx = static_cast<int>(static_cast<float>(knob.getX()) + static_cast<float>(knob.getWidth()) / 2.0f);
  const float cy = static_cast<float>(knob.getY()) + static_cast<float>(knob.getHeight()) / 2.0f;
  const float m = static_cast<float>(knob.getWidth()) / 2.9f;
  int x = cx - width / 2;
  // Leaves a gap of 6 above the knob's edge: with cy = 200 and m = 30 the top is 128, the bottom
  // 164 and the edge 170. If the top would come out below 50, the pop-up goes under the knob.
  const int above = static_cast<int>(cy - m - 18.0f - 6.0f) - 18;
  int y = above >= 50 ? above : static_cast<int>(cy + m + 6.0f);
  // The inner max keeps the upper limit from falling below the lower one, which std::clamp does
  // not allow.
  x = std::clamp(x, 0, std::max(static_cast<int>(design_width) - width, 0));
  y = std::clamp(y, 0, std::max(static_cast<int>(design_height) - height, 0));
  return {x, y, std::min(width, static_cast<int>(design_width)), std::min(height, static_cast<int>(design_height))};
}

}  // namespace tkv::ui

namespace tkv {

TKVEditor::TKVEditor(TKVAudioProcessor& processor) : juce::AudioProcessorEditor(processor), processorRef(processor) {
  setLookAndFeel(&lookAndFeel_);
  // Children are placed once in design units and not moved again; resized scales this component
  // instead.
  content_.setBounds(0, 0, static_cast<int>(ui::design_width), static_cast<int>(ui::design_height));
  addAndMakeVisible(content_);
  faceplate_.setBounds(0, 0, static_cast<int>(ui::design_width), static_cast<int>(ui::design_height));
  faceplate_.setOpaque(true);
  faceplate_.setInterceptsMouseClicks(false, false);
  // Caches the drawn plate, so repainting a control above it copies the image rather than drawing
  // the plate again.
  faceplate_.setBufferedToImage(true);
  // Added first, which puts it behind the later children.
  content_.addAndMakeVisible(faceplate_);
  const ui::FaceplateLayout& layout = ui::layout();
  // Starts a new undo step for each button press and each knob drag, so that one undo takes back
  // one action.
  const auto begin_transaction = [this] { processorRef.undo_manager.beginNewTransaction(); };
  header_ = std::make_unique<ui::HeaderBar>(processorRef, [this](float s) { applyScale(s); });
  header_->setBounds(layout.headerBounds.toNearestInt());
  content_.addAndMakeVisible(*header_);

  for (const ui::ControlSpec& spec : layout.controls) {
    juce::RangedAudioParameter* parameter = processorRef.apvts.getParameter(spec.paramId);
    if (spec.kind == ui::ControlKind::button) {
      auto button = std::make_unique<ui::TKVButton>(spec);
      button->setBounds(ui::control_bounds(spec));
      button->setTooltip(ui::tooltipFor(spec.paramId));
      button->onPress = begin_transaction;
      content_.addAndMakeVisible(*button);
      buttonAttachments_.push_back(std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(
          processorRef.apvts, spec.paramId, *button));
      // Moving the pointer leaves the button where it is, so the attachment's reference holds.
      // Attachments have to be destroyed before the controls they refer to.
      buttons_.push_back(std::move(button));
    } else {
      auto knob = std::make_unique<ui::TKVKnob>(spec);
      knob->setBounds(ui::control_bounds(spec));
      knob->setTooltip(ui::tooltipFor(spec.paramId));
      content_.addAndMakeVisible(*knob);
      sliderAttachments_.push_back(std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(
          processorRef.apvts, spec.paramId, *knob));
      // The return value is in the parameter's own units, because the attachment has given the
      // slider the parameter's range.
      if (parameter != nullptr)
        knob->setDoubleClickReturnValue(true, parameter->convertFrom0to1(parameter->getDefaultValue()));
      knob->onDragStart = begin_transaction;
      knob->onHover = [this](ui::TKVKnob& k, bool show) { showValuePopup(k, show); };
      knobs_.push_back(std::move(knob));
    }
  }
  ledDisplay_.setBounds(layout.meterBounds.toNearestInt());
  powerLed_.setBounds(juce::Rectangle<int>(28, 28).withCentre(layout.powerLedCentre.toInt()));
  powerLed_.setInterceptsMouseClicks(false, false);
  content_.addAndMakeVisible(powerLed_);
  content_.addAndMakeVisible(ledDisplay_);
  // Added without being made visible; showValuePopup shows it.
  content_.addChildComponent(valuePopup_);
  valuePopup_.setInterceptsMouseClicks(false, false);
  valuePopup_.setAlwaysOnTop(true);

  tooltipWindow_ = std::make_unique<juce::TooltipWindow>(this, 700);

  // These are 0.5 and 1.6 times 1780 by 330, the same limits as in applyScale.
  constrainer_.setSizeLimits(890, 165, 2848, 528);
  constrainer_.setFixedAspectRatio(static_cast<double>(ui::design_width) / static_cast<double>(ui::design_height));
  setConstrainer(&constrainer_);
  setResizable(true, true);

  const juce::Displays::Display* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
  applyScale(initial_scale(processorRef.ui_scale.load(), display != nullptr ? display->userArea.getWidth() : 0));
  // Set after the first applyScale, because resized writes the scale to the processor once this is
  // true.
  storesScale_ = true;

  snapshotPath_ = juce::SystemStats::getEnvironmentVariable("TKV_SNAPSHOT", {});
  if (snapshotPath_.isNotEmpty()) {
    // Without the second variable this loads index 1, the second factory preset. An index outside
    // the table loads nothing.
    processorRef.preset_store.load_factory(
        juce::SystemStats::getEnvironmentVariable("TKV_SNAPSHOT_PRESET", "1").getIntValue());
    header_->refresh();
  }

  // Set before the timer starts, so the first tick measures a real interval.
  lastTickMs_ = juce::Time::getMillisecondCounterHiRes();
  startTimer(16);
}

TKVEditor::~TKVEditor() {
  stopTimer();
  // The look-and-feel is a member of this editor, so it has to be detached before the members are
  // destroyed.
  setLookAndFeel(nullptr);
}

float TKVEditor::initial_scale(float stored, int display_width) {
  float s = stored;
  // Written as a negation so that NaN also takes this branch. A display 1366 wide gives 1366 *
  // 0.92 / 1780, about 0.71; an unknown width gives 1.
  if (!(s > 0.0f)) s = display_width > 0 ? std::min(static_cast<float>(display_width) * 0.92f / 1780.0f, 1.0f) : 1.0f;
  return std::clamp(s, 0.5f, 1.6f);
}

void TKVEditor::paint(juce::Graphics& g) { g.fillAll(ui::colours::bgDeep); }

void TKVEditor::resized() {
  // The width alone is enough, since the constrainer holds the aspect ratio.
  const float s = static_cast<float>(getWidth()) / ui::design_width;
  content_.setTransform(juce::AffineTransform::scale(s, s));
  if (storesScale_) processorRef.ui_scale.store(s);
}

void TKVEditor::applyScale(float scale) {
  const float s = std::clamp(scale, 0.5f, 1.6f);
  // setSize leads to resized, which applies the transform and stores the scale.
  setSize(juce::roundToInt(ui::design_width * s), juce::roundToInt(ui::design_height * s));
}

void TKVEditor::showValuePopup(ui::TKVKnob& knob, bool show) {
  if (!show) {
    valuePopup_.setVisible(false);
    return;
  }
  juce::RangedAudioParameter* parameter = processorRef.apvts.getParameter(knob.spec().paramId);
  if (parameter == nullptr) return;
  valuePopup_.title = parameter->getName(40);
  valuePopup_.value = ui::popup_value_text(processorRef.apvts, knob.spec().paramId);
  // Measured after the value is set, since the pop-up's width follows its text. The knob's bounds
  // can be used directly because both are children of content_.
  const int text_width = static_cast<int>(ui::popup_value_font().getStringWidthFloat(valuePopup_.value));
  valuePopup_.setBounds(ui::popup_bounds(knob.getBounds(), text_width));
  valuePopup_.setVisible(true);
  valuePopup_.toFront(false);
  valuePopup_.repaint();
}

void TKVEditor::timerCallback() {
  const double now = juce::Time::getMillisecondCounterHiRes();
  const double previous = lastTickMs_;
  lastTickMs_ = now;
  ui::MeterTake take;
  // Reads and resets in one atomic step, so a peak written between the two cannot be lost. It also
  // means that a second reader would take peaks away from this display.
  take.output_l = processorRef.output_peak_db[0].exchange(-100.0f);
  take.output_r = processorRef.output_peak_db[1].exchange(-100.0f);
  take.preamp = processorRef.preamp_peak_db.exchange(-100.0f);
  take.gain_reduction = processorRef.gain_reduction_db.exchange(0.0f);
  take.de_ess = processorRef.de_ess_active.exchange(false);
  take.clipped = processorRef.clipped.exchange(false);
  take.channels = processorRef.num_channels.load();

  if (snapshotPath_.isNotEmpty()) {
    ledDisplay_.state.ppmLit = 7;
    ledDisplay_.state.grLit = 3;
    ledDisplay_.state.indicators = 5;
    ledDisplay_.repaint();
    // About 2.4 seconds at 16 ms a tick, which gives the window time to settle. The equality makes
    // it happen once.
    if (++snapshotTicks_ == 150) take_snapshot();
  } else {
    // Passes the measured time in seconds, since timer ticks can come late.
    const ui::LedState next = ui::advance_meters(ledDisplay_.state, take, (now - previous) * 0.001);
    // Compared before the state is replaced. The new state is kept either way, but the display
    // repaints just when a lit segment or an indicator differs.
    const bool changed = next.ppmLit != ledDisplay_.state.ppmLit || next.grLit != ledDisplay_.state.grLit ||
                         next.indicators != ledDisplay_.state.indicators;
    ledDisplay_.state = next;
    if (changed) ledDisplay_.repaint();
  }
  // Every sixth tick, roughly ten times a second, is enough for the header.
  if (++tickCount_ % 6 == 0) header_->refresh();
}

void TKVEditor::take_snapshot() {
  const double scale = juce::SystemStats::getEnvironmentVariable("TKV_SNAPSHOT_SCALE", "2").getDoubleValue();
  // The negated test also rejects NaN, and the upper limit bounds the image's memory.
  if (!(scale > 0.0) || scale > 16.0) return;
  // Taken from content_ in design units, so the picture's size does not depend on the current
  // window size.
  const juce::Image image = content_.createComponentSnapshot(
      {0, 0, static_cast<int>(ui::design_width), static_cast<int>(ui::design_height)}, true,
      static_cast<float>(scale));
  const juce::File file(snapshotPath_);
  if (!file.getParentDirectory().createDirectory()) return;
  (void)file.deleteFile();
  // FileOutputStream appends to an existing file, so the old picture is deleted first.
  juce::FileOutputStream out(file, 32768);
  if (!out.openedOk()) return;
  juce::PNGImageFormat png;
  if (!png.writeImageToStream(image, out)) return;
  out.flush();
  // Printed once the file is complete, and flushed at once, so that a script waiting for this line
  // can go on to read the picture.
  std::printf("snapshot written: %s\n", snapshotPath_.toRawUTF8());
  std::fflush(stdout);
}

}  // namespace tkv
