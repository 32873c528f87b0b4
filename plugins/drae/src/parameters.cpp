/*
 * Builds the parameter layout for the processor's value tree and converts values to text and back.
 * Each dB or percent parameter carries its pair of converters as attributes, so display and typed
 * entry follow the same format. ParamRefs looks the ids up once, after the tree exists, so that
 * later reads need no search by string.
 */
#include "parameters.h"

#include "on_off_text.h"

namespace drae {

// The choice parameter stores the position in this list, so reordering the names changes what a
// saved value means.
const juce::StringArray& character_names() {
  static const juce::StringArray names{"Deep", "Round", "Modern", "Grit", "Vintage"};
  return names;
}

juce::String db_text(float value) {
  // Values that would round to zero are shown without a sign: -0.04 becomes "0.0 dB", not "-0.0
  // dB".
  const float shown = std::abs(value) < 0.05f ? 0.0f : value;
  return (shown > 0.0f ? "+" : "") + juce::String(shown, 1) + " dB";
}

float db_value(const juce::String& text) {
  // The unit is stripped first, so "+2.0 dB" reads as 2; text without digits reads as 0.
  return text.retainCharacters("-+.0123456789").getFloatValue();
}

// The text is coarser than the 0.1 step: 59.6 shows as "60 %" and reads back as 60.
juce::String pct_text(float value) { return juce::String(juce::roundToInt(value)) + " %"; }

float pct_value(const juce::String& text) { return text.retainCharacters("-.0123456789").getFloatValue(); }

juce::AudioParameterFloatAttributes db_attr() {
  return juce::AudioParameterFloatAttributes()
      .withLabel("dB")
      .withStringFromValueFunction([](float v, int) { return db_text(v); })
      .withValueFromStringFunction([](const juce::String& t) { return db_value(t); });
}

juce::AudioParameterFloatAttributes pct_attr() {
  return juce::AudioParameterFloatAttributes()
      .withLabel("%")
      .withStringFromValueFunction([](float v, int) { return pct_text(v); })
      .withValueFromStringFunction([](const juce::String& t) { return pct_value(t); });
}

juce::AudioParameterBoolAttributes on_off(const char* on_text, const char* off_text) {
  return tkv::on_off(on_text, off_text);
}

juce::AudioProcessorValueTreeState::ParameterLayout create_layout() {
  using Float = juce::AudioParameterFloat;
  using Bool = juce::AudioParameterBool;
  // The ids and their order have to match parameter_ids, since values are later fetched by index
  // into that table.
  juce::AudioProcessorValueTreeState::ParameterLayout layout;
  auto percent = [&](const char* id, const char* name, float def) {
    layout.add(std::make_unique<Float>(juce::ParameterID{id, 1}, name, juce::NormalisableRange<float>(0.0f, 100.0f, 0.1f),
                                       def, pct_attr()));
  };
  auto decibel = [&](const char* id, const char* name, float lo, float hi) {
    layout.add(std::make_unique<Float>(juce::ParameterID{id, 1}, name, juce::NormalisableRange<float>(lo, hi, 0.01f),
                                       0.0f, db_attr()));
  };
  percent("drae", "Drae", 60.0f);
  percent("clean", "Clean", 50.0f);
  percent("punch", "Punch", 50.0f);
  percent("tone", "Tone", 60.0f);
  decibel("low", "Low", -6.0f, 6.0f);
  decibel("bite", "Bite", -6.0f, 6.0f);
  // Index 2 is "Modern".
  layout.add(std::make_unique<juce::AudioParameterChoice>(juce::ParameterID{"character", 1}, "Character",
                                                          character_names(), 2));
  decibel("output", "Output", -24.0f, 12.0f);
  layout.add(std::make_unique<Bool>(juce::ParameterID{"listen", 1}, "Listen Noise", false, on_off("Noise only", "Off")));
  layout.add(std::make_unique<Bool>(juce::ParameterID{"auto", 1}, "Auto", true, on_off("Learning", "Locked")));
  layout.add(std::make_unique<Bool>(juce::ParameterID{"bypass", 1}, "Bypass", false, on_off("Bypassed", "On")));
  return layout;
}

void ParamRefs::fill(juce::AudioProcessorValueTreeState& state) {
  // The pointers belong to the tree and are valid only as long as it lives.
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = state.getRawParameterValue(parameter_ids[i]);
}

}  // namespace drae
