#include "editor.h"

#include "look.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace tkv::ui {

namespace editor_detail {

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

}  // namespace editor_detail

juce::String tooltipFor(const juce::String& id) {
  const auto& table = editor_detail::tooltip_table();
  const auto found = table.find(id);
  return found == table.end() ? juce::String() : found->second;
}

TKVKnob::TKVKnob(const ControlSpec& spec)
    : juce::Slider(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox), spec_(spec) {
  setRotaryParameters(juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);
}

void TKVKnob::mouseEnter(const juce::MouseEvent& e) {
  juce::Slider::mouseEnter(e);
  hovered_ = true;
  if (onHover) onHover(*this, true);
}

void TKVKnob::mouseExit(const juce::MouseEvent& e) {
  juce::Slider::mouseExit(e);
  hovered_ = false;
  if (onHover && !isMouseButtonDown()) onHover(*this, false);
}

void TKVKnob::valueChanged() {
  if (onHover && (hovered_ || isMouseButtonDown())) onHover(*this, true);
}

void TKVKnob::stoppedDragging() {
  if (onHover && !hovered_) onHover(*this, false);
}

TKVButton::TKVButton(const ControlSpec& spec) : juce::Button(spec.text), spec_(spec) { setClickingTogglesState(true); }

void TKVButton::mouseDown(const juce::MouseEvent& e) {
  if (onPress) onPress();
  juce::Button::mouseDown(e);
}

void TKVButton::paintButton(juce::Graphics& g, bool highlighted, bool down) {
  const auto area = getLocalBounds().toFloat().reduced(1.0f);
  g.setColour(juce::Colour(down ? 0xff202226 : (highlighted ? 0xff2a2c31 : 0xff1b1d21)));
  g.fillRect(area);
  const juce::Colour lamp = spec_.colour == "red"     ? colours::ledRed
                            : spec_.colour == "green" ? colours::ledGreen
                            : spec_.colour == "blue"  ? colours::ledBlue
                                                      : colours::ledAmber;
  g.setColour(getToggleState() ? lamp : lamp.withBrightness(0.25f));
  g.fillRect(area.withHeight(area.getHeight() * 0.2f).reduced(area.getWidth() * 0.3f, 1.0f).translated(0, 3));
  g.setColour(colours::text);
  g.setFont(fonts::bold(0.235f * static_cast<float>(getHeight())).withExtraKerningFactor(0.06f));
  g.drawText(spec_.text, area.withTrimmedTop(area.getHeight() * 0.35f), juce::Justification::centred, false);
}

void ValuePopup::paint(juce::Graphics& g) {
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
  g.setFont(editor_detail::popup_value_font());
  g.drawText(value, juce::Rectangle<float>(1.0f, 15.0f, iw, std::max(ih - 14.0f, 0.0f)), juce::Justification::centred,
             false);
}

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
      v = (gl - 8.0) * 0.6363636363636364;
      prefix = "INST ";
    } else {
      v = gl <= 28.0 ? (gl - 8.0) * 0.6 - 12.0 : (gl - 28.0) * 0.6285714285714286;
      prefix = "LINE ";
    }
  } else {
    v = premium ? g + 14.0 : g;
    prefix = "MIC ";
  }
  if (std::abs(v) < 0.05) v = 0.0;
  return prefix + (v > 0.0 ? "+" : "") + juce::String(v, 1) + " dB";
}

juce::Rectangle<int> popup_bounds(juce::Rectangle<int> knob, int text_width) {
  const int width = std::max(text_width, 54) + 24;
  const int height = 36;
  const int cx = static_cast<int>(static_cast<float>(knob.getX()) + static_cast<float>(knob.getWidth()) / 2.0f);
  const float cy = static_cast<float>(knob.getY()) + static_cast<float>(knob.getHeight()) / 2.0f;
  const float m = static_cast<float>(knob.getWidth()) / 2.9f;
  int x = cx - width / 2;
  const int above = static_cast<int>(cy - m - 18.0f - 6.0f) - 18;
  int y = above >= 50 ? above : static_cast<int>(cy + m + 6.0f);
  x = std::clamp(x, 0, std::max(static_cast<int>(design_width) - width, 0));
  y = std::clamp(y, 0, std::max(static_cast<int>(design_height) - height, 0));
  return {x, y, std::min(width, static_cast<int>(design_width)), std::min(height, static_cast<int>(design_height))};
}

}  // namespace tkv::ui

namespace tkv {

TKVEditor::TKVEditor(TKVAudioProcessor& processor) : juce::AudioProcessorEditor(processor), processorRef(processor) {
  setLookAndFeel(&lookAndFeel_);
  content_.setBounds(0, 0, static_cast<int>(ui::design_width), static_cast<int>(ui::design_height));
  addAndMakeVisible(content_);
  faceplate_.setBounds(0, 0, static_cast<int>(ui::design_width), static_cast<int>(ui::design_height));
  faceplate_.setOpaque(true);
  faceplate_.setInterceptsMouseClicks(false, false);
  faceplate_.setBufferedToImage(true);
  content_.addAndMakeVisible(faceplate_);
  const ui::FaceplateLayout& layout = ui::layout();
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
      buttons_.push_back(std::move(button));
    } else {
      auto knob = std::make_unique<ui::TKVKnob>(spec);
      knob->setBounds(ui::control_bounds(spec));
      knob->setTooltip(ui::tooltipFor(spec.paramId));
      content_.addAndMakeVisible(*knob);
      sliderAttachments_.push_back(std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(
          processorRef.apvts, spec.paramId, *knob));
      if (parameter != nullptr)
        knob->setDoubleClickReturnValue(true, parameter->convertFrom0to1(parameter->getDefaultValue()));
      knob->onDragStart = begin_transaction;
      knob->onHover = [this](ui::TKVKnob& k, bool show) { showValuePopup(k, show); };
      knobs_.push_back(std::move(knob));
    }
  }
  ledDisplay_.setBounds(layout.meterBounds.toNearestInt());
  content_.addAndMakeVisible(ledDisplay_);
  content_.addChildComponent(valuePopup_);
  valuePopup_.setInterceptsMouseClicks(false, false);
  valuePopup_.setAlwaysOnTop(true);

  tooltipWindow_ = std::make_unique<juce::TooltipWindow>(this, 700);

  constrainer_.setSizeLimits(890, 165, 2848, 528);
  constrainer_.setFixedAspectRatio(static_cast<double>(ui::design_width) / static_cast<double>(ui::design_height));
  setConstrainer(&constrainer_);
  setResizable(true, true);

  const juce::Displays::Display* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
  applyScale(initial_scale(processorRef.ui_scale.load(), display != nullptr ? display->userArea.getWidth() : 0));

  snapshotPath_ = juce::SystemStats::getEnvironmentVariable("TKV_SNAPSHOT", {});
  if (snapshotPath_.isNotEmpty()) {
    processorRef.preset_store.load_factory(
        juce::SystemStats::getEnvironmentVariable("TKV_SNAPSHOT_PRESET", "1").getIntValue());
    header_->refresh();
  }

  lastTickMs_ = juce::Time::getMillisecondCounterHiRes();
  startTimer(16);
}

TKVEditor::~TKVEditor() {
  stopTimer();
  setLookAndFeel(nullptr);
}

float TKVEditor::initial_scale(float stored, int display_width) {
  float s = stored;
  if (!(s > 0.0f)) s = display_width > 0 ? std::min(static_cast<float>(display_width) * 0.92f / 1780.0f, 1.0f) : 1.0f;
  return std::clamp(s, 0.5f, 1.6f);
}

void TKVEditor::paint(juce::Graphics& g) { g.fillAll(ui::colours::bgDeep); }

void TKVEditor::resized() {
  const float s = static_cast<float>(getWidth()) / ui::design_width;
  content_.setTransform(juce::AffineTransform::scale(s, s));
  processorRef.ui_scale.store(s);
}

void TKVEditor::applyScale(float scale) {
  const float s = std::clamp(scale, 0.5f, 1.6f);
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
  const int text_width = static_cast<int>(ui::editor_detail::popup_value_font().getStringWidthFloat(valuePopup_.value));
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
    if (++snapshotTicks_ == 150) take_snapshot();
  } else {
    const ui::LedState next = ui::advance_meters(ledDisplay_.state, take, (now - previous) * 0.001);
    const bool changed = next.ppmLit != ledDisplay_.state.ppmLit || next.grLit != ledDisplay_.state.grLit ||
                         next.indicators != ledDisplay_.state.indicators;
    ledDisplay_.state = next;
    if (changed) ledDisplay_.repaint();
  }
  if (++tickCount_ % 6 == 0) header_->refresh();
}

void TKVEditor::take_snapshot() {
  const double scale = juce::SystemStats::getEnvironmentVariable("TKV_SNAPSHOT_SCALE", "2").getDoubleValue();
  if (!(scale > 0.0) || scale > 16.0) return;
  const juce::Image image = content_.createComponentSnapshot(
      {0, 0, static_cast<int>(ui::design_width), static_cast<int>(ui::design_height)}, true,
      static_cast<float>(scale));
  const juce::File file(snapshotPath_);
  (void)file.deleteFile();
  juce::FileOutputStream out(file, 32768);
  if (!out.openedOk()) return;
  juce::PNGImageFormat png;
  if (!png.writeImageToStream(image, out)) return;
  out.flush();
  std::printf("snapshot written: %s\n", snapshotPath_.toRawUTF8());
  std::fflush(stdout);
}

}  // namespace tkv
