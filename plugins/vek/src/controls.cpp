/*
 * Draws the knobs and keys from art frames and turns knob values into readable text and back. A
 * Rotary holds the value; its Readout passes drags on to it and accepts typed numbers.
 * make_knob_parts ties them together: a knob change runs show_value, and committed text runs
 * apply_typed_entry, which sets the knob and then shows the result. show_value also stores the
 * unit in the readout, and the typed entry is interpreted by that stored unit.
 */
#include "controls.h"

#include "parameters.h"

#include <cmath>
#include <cstdlib>

namespace vek {

namespace {

const juce::Colour focus_ring{0xff83bfff};
const juce::Colour light_text{0xffe3e8ef};
const juce::Colour dark_text{0xff1e2023};

// The display name of a parameter id, or empty.
juce::String name_of(const juce::String& id) {
  // A linear search, comparing ids exactly. Pilot lamp ids find no match, which leaves their
  // tooltip empty.
  for (const ParamSpec& spec : param_specs)
    if (id == spec.id) return spec.name;
  return {};
}

}  // namespace

int knob_frame_index(double proportion) {
  // At 0.525 of the travel, 0.525 * 60 = 31.5 gives frame 32.
  const double position = std::round(proportion * knob_last_frame);  // halves away from zero
  // Written as a negated test so that NaN also ends at frame 0. Both limits are checked before the
  // cast, so only values within the frame range are converted to int.
  if (!(position > 0.0)) return 0;
  return position >= knob_last_frame ? knob_last_frame : static_cast<int>(position);
}

juce::String tooltip_for(const juce::String& id) {
  if (id == "threshold")
    return "Optical-style compression threshold. Reference calibration: -18 dBFS = +4 dBu. Attack: 20 ms.";
  if (id == "scHpf")
    return "Filters the compressor detector so bass triggers less gain reduction. Does not cut the audio signal.";
  if (id == "compBlend") return "Blend the compressed path, including makeup gain, with the uncompressed signal.";
  if (id == "widthHpf")
    return "Low-frequency boundary of added stereo width. Higher values keep more low-frequency information "
           "unchanged.";
  if (id == "width") return "Add frequency-focused side information. Mono input remains mono.";
  if (id == "weight") return "Low-frequency emphasis into the harmonic stage. Interacts with Density.";
  if (id == "sheen") return "High-frequency emphasis into the harmonic stage. Interacts with Density.";
  if (id == "density") return "Harmonic drive with a dynamic, transformer-inspired response.";
  if (id == "edgeOn") return "Engage the additional soft-clipping stage.";
  if (id == "bypass") return "Latency-aligned bypass of the full processor.";
  if (id == "ratio") return "Select the compression ratio: 2:1 or 5:1.";
  // Ids without a text of their own get the general knob help, led by the parameter's display
  // name.
  const juce::String name = name_of(id);
  if (name.isEmpty()) return {};
  return name + ". Drag vertically; Shift for fine adjustment; double-click to reset.";
}

Rotary::Rotary(const juce::String& id) : art(Art::shared()), param_id(id) {
  setSliderStyle(juce::Slider::RotaryVerticalDrag);
  setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
  setMouseDragSensitivity(190);
  setScrollWheelEnabled(false);
  setWantsKeyboardFocus(true);
  setName(id);
  setTooltip(tooltip_for(id));
}

Rotary::~Rotary() = default;

void Rotary::paint(juce::Graphics& g) {
  // The slider's proportion includes any skew of its range, so the picture follows the knob's
  // travel and not the raw value.
  const int index = knob_frame_index(valueToProportionOfLength(getValue()));
  const juce::Image image = art->frame(param_id, index);
  g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
  if (image.isValid())
    g.drawImage(image, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
  // The focus ring is left out while write_snapshot is capturing, so the picture does not depend
  // on which control has focus.
  if (!capturing && hasKeyboardFocus(true)) {
    g.setColour(focus_ring.withAlpha(0.65f));
    const auto b = getLocalBounds();
    g.drawRoundedRectangle(juce::Rectangle<int>(b.getX() + 2, b.getY() + 2, std::max(0, b.getWidth() - 4),
                                                std::max(0, b.getHeight() - 4))
                               .toFloat(),
                           5.0f, 1.0f);
  }
}

Readout::Readout(Rotary& knob_, juce::RangedAudioParameter& parameter_) : knob(&knob_), parameter(&parameter_) {
  // A single click does not edit, a double click does, and losing focus commits the text instead
  // of discarding it.
  setEditable(false, true, false);
  setBorderSize(juce::BorderSize<int>(0));
  setTooltip("Drag vertically; Shift for fine adjustment. Double-click to enter an exact value.");
}

Readout::~Readout() = default;

void Readout::mouseDown(const juce::MouseEvent& e) {
  // While the text editor is open, the press belongs to it and must not start a knob drag.
  if (isBeingEdited()) return;
  // The slider works from positions in its own coordinates, hence the conversion. The forwarding
  // flag then pairs this press with its later drag and release.
  knob->mouseDown(e.getEventRelativeTo(knob));
  forwarding = true;
}

void Readout::mouseDrag(const juce::MouseEvent& e) {
  if (forwarding) knob->mouseDrag(e.getEventRelativeTo(knob));
}

void Readout::mouseUp(const juce::MouseEvent& e) {
  if (!forwarding) return;
  knob->mouseUp(e.getEventRelativeTo(knob));
  forwarding = false;
}

void Readout::mouseDoubleClick(const juce::MouseEvent& e) {
  // Ends a drag that is still being forwarded before the editor opens, so the knob is not left
  // waiting for a release. If none is active, mouseUp returns at once. The double click itself is
  // not forwarded, so here it edits the value and does not reset the knob.
  Readout::mouseUp(e);
  showEditor();
}

void Readout::editorShown(juce::TextEditor* editor) {
  if (editor == nullptr) return;
  // Starts from the parameter's own text instead of the shortened display. Selecting all of it
  // lets the first keystroke replace it.
  editor->setText(parameter->getText(parameter->getValue(), 64), juce::dontSendNotification);
  editor->selectAll();
}

Key::Key(const juce::String& id) : juce::Button(id), art(Art::shared()), param_id(id) {}

Key::~Key() = default;

void Key::paintButton(juce::Graphics& g, bool highlighted, bool down) {
  // Frame 1 is the on picture and frame 0 the off picture.
  const juce::Image image = art->frame(param_id, getToggleState() ? 1 : 0);
  g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
  if (image.isValid())
    g.drawImage(image, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
  if (!capturing && (highlighted || hasKeyboardFocus(true))) {
    g.setColour(juce::Colours::white.withAlpha(down ? 0.12f : 0.05f));
    const auto b = getLocalBounds();
    g.fillRoundedRectangle(juce::Rectangle<int>(b.getX() + 4, b.getY() + 4, std::max(0, b.getWidth() - 8),
                                                std::max(0, b.getHeight() - 8))
                               .toFloat(),
                           4.0f);
  }
}

std::unique_ptr<Key> make_key(const juce::String& id) {
  auto key = std::make_unique<Key>(id);
  // The toggle state has already changed when onClick runs, and the editor's ratio handler relies
  // on that.
  key->setClickingTogglesState(true);
  key->setTooltip(tooltip_for(id));
  key->setWantsKeyboardFocus(true);
  return key;
}

KnobParts make_knob_parts(const juce::String& id, juce::RangedAudioParameter& parameter, bool dark_readout) {
  KnobParts parts;
  parts.knob = std::make_unique<Rotary>(id);
  parts.readout = std::make_unique<Readout>(*parts.knob, parameter);
  parts.unit_label = std::make_unique<juce::Label>();
  // The parameter stores its default as 0..1, while the slider works in plain values.
  const float default_plain = parameter.convertFrom0to1(parameter.getDefaultValue());
  // Either a double click or an Alt-click returns the knob to its default.
  parts.knob->setDoubleClickReturnValue(true, default_plain, juce::ModifierKeys::altModifier);
  const juce::Colour text = dark_readout ? dark_text : light_text;
  for (juce::Label* label : {static_cast<juce::Label*>(parts.readout.get()), parts.unit_label.get()}) {
    label->setColour(juce::Label::textColourId, text);
    label->setJustificationType(juce::Justification::centred);
  }
  parts.readout->setName(parameter.getName(64) + " value");
  parts.unit_label->setBorderSize(juce::BorderSize<int>(0));
  parts.unit_label->setName(id + " unit");
  parts.unit_label->setInterceptsMouseClicks(false, false);
  // The callbacks capture the controls themselves, not the owning pointers. Moving KnobParts into
  // another owner therefore leaves them valid, as long as the three parts live and die together.
  Rotary* knob = parts.knob.get();
  Readout* readout = parts.readout.get();
  juce::Label* unit_label = parts.unit_label.get();
  knob->onValueChange = [knob, readout, unit_label] { show_value(*knob, *readout, *unit_label); };
  readout->onTextChange = [knob, readout, unit_label] { apply_typed_entry(*knob, *readout, *unit_label); };
  return parts;
}

void show_value(Rotary& knob, Readout& readout, juce::Label& unit_label) {
  juce::RangedAudioParameter& parameter = *readout.parameter;
  const auto v = static_cast<float>(knob.getValue());
  const juce::String text = parameter.getText(parameter.convertTo0to1(v), 64);
  // The unit is whatever follows the last space of the parameter's text, so it can change with the
  // value, for example from Hz to kHz.
  const juce::String unit = text.fromLastOccurrenceOf(" ", false, false);
  readout.unit = unit;
  // A percent sign is shown right behind the number, so the separate unit label stays empty for
  // it.
  unit_label.setText(unit == "%" ? juce::String{} : unit, juce::dontSendNotification);

  // The knob holds plain values: with unit kHz, 2500 becomes 2.5 and shows as "2.5"; with unit %,
  // 0.5 becomes 50 and shows as "50%".
  float x = static_cast<float>(knob.getValue());
  if (unit == "kHz")
    x *= 0.001f;
  else if (unit == "%")
    x *= 100.0f;
  const int decimals = (unit == "dB" || unit == "dBu" || unit == "kHz") ? 1 : 0;
  // Treats a float residue such as 0.000002 as zero, so it does not earn a plus sign in dB.
  if (std::abs(x) < 0.00001f) x = 0.0f;
  const juce::String number = decimals > 0 ? juce::String(x, decimals) : juce::String(x);
  const juce::String prefix = (x > 0.0f && unit == "dB") ? "+" : "";
  const juce::String shown = prefix + number + (unit == "%" ? "%" : "");
  // Text being typed is not overwritten when automation moves the knob. Setting it silently also
  // keeps onTextChange from calling back into this path.
  if (!readout.isBeingEdited()) readout.setText(shown, juce::dontSendNotification);
}

void apply_typed_entry(Rotary& knob, Readout& readout, juce::Label& unit_label) {
  const juce::String typed = readout.getText().trim();
  const std::string text = typed.toStdString();
  char* end = nullptr;
  const float number = std::strtof(text.c_str(), &end);
  // Text with no leading number is rejected, and so are "inf" and "nan", which strtof would parse.
  if (end != text.c_str() && std::isfinite(number)) {
    const juce::String suffix = juce::String(end).trim().toLowerCase();
    const juce::String unit = readout.unit;
    // A bare number takes the unit on display. With kHz shown, "2.5" and "2.5 kHz" both give 2500,
    // while "800 Hz" gives 800.
    const bool accepted = suffix.isEmpty() || suffix == unit.toLowerCase() || (unit == "kHz" && suffix == "hz");
    if (accepted) {
      float value = number;
      if (unit == "%")
        value *= 0.01f;
      else if (unit == "kHz" && suffix != "hz")
        value *= 1000.0f;
      // Checked again because multiplying by 1000 can overflow to infinity.
      if (std::isfinite(value)) {
        // The synchronous notification passes the value to the attachment inside this gesture, so
        // the host sees one complete edit.
        readout.parameter->beginChangeGesture();
        knob.setValue(value, juce::sendNotificationSync);
        readout.parameter->endChangeGesture();
      }
    }
  }
  // Runs on every path: it replaces rejected text with the current value, and tidies accepted text
  // even if the knob did not move.
  show_value(knob, readout, unit_label);
}

}  // namespace vek
