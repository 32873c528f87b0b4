/*
 * Turns the rows of param_specs into JUCE parameter objects and supplies the float rows with their
 * conversions between plain values and text, so that a new row needs no code here unless it brings
 * a new unit or kind.
 */
#include "parameters.h"

namespace vek {

int param_index(std::string_view id) {
  for (int i = 0; i < param_count; ++i)
    if (id == param_specs[static_cast<std::size_t>(i)].id) return i;
  return -1;
}

juce::String value_to_text(const ParamSpec& spec, float value) {
  const juce::String unit{spec.unit};
  // Percent rows are stored as 0..1, so 0.5 shows as "50.0 %"; text_to_value undoes the factor.
  if (unit == "%") return juce::String(value * 100.0f, 1) + " %";
  if (unit == "Hz" && value >= 1000.0f) return juce::String(value / 1000.0f, 2) + " kHz";
  const int decimals = (unit == "dB" || unit == "dBu") ? 2 : 0;
  return juce::String(value, decimals) + " " + unit;
}

float text_to_value(const ParamSpec& spec, const juce::String& text) {
  const juce::String unit{spec.unit};
  const float number = text.getFloatValue();
  if (unit == "%") return number * 0.01f;
  // A "k" anywhere in the text scales the number: "12.5 kHz" and "12.5k" both give 12500.
  if (unit == "Hz" && text.containsIgnoreCase("k")) return number * 1000.0f;
  return number;
}

juce::AudioProcessorValueTreeState::ParameterLayout create_parameter_layout() {
  juce::AudioProcessorValueTreeState::ParameterLayout layout;
  for (const ParamSpec& spec : param_specs) {
    const juce::ParameterID id{spec.id, 1};
    switch (spec.kind) {
      case ParamKind::Choice:
        layout.add(std::make_unique<juce::AudioParameterChoice>(
            id, spec.name, juce::StringArray{ratio_choices[0], ratio_choices[1]}, 0));
        break;
      case ParamKind::Bool:
        layout.add(std::make_unique<juce::AudioParameterBool>(id, spec.name, spec.default_value > 0.5f));
        break;
      case ParamKind::Float: {
        const juce::NormalisableRange<float> range{spec.min, spec.max, spec.step, spec.skew, false};
        // Both lambdas capture the row by value, so they don't depend on the loop variable, which
        // is gone when the host calls them.
        const auto attributes =
            juce::AudioParameterFloatAttributes{}
                .withLabel(spec.unit)
                .withStringFromValueFunction([spec](float v, int) { return value_to_text(spec, v); })
                .withValueFromStringFunction([spec](const juce::String& t) { return text_to_value(spec, t); });
        layout.add(std::make_unique<juce::AudioParameterFloat>(id, spec.name, range, spec.default_value, attributes));
        break;
      }
    }
  }
  return layout;
}

}  // namespace vek
