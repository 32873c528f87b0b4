/*
 * Gives a bool parameter its two texts; the lambda keeps only the pointers, so the strings must
 * outlive it.
 */
#include "on_off_text.h"

namespace tkv {

juce::AudioParameterBoolAttributes on_off(const char* on_text, const char* off_text) {
  return juce::AudioParameterBoolAttributes().withStringFromValueFunction(
      [on_text, off_text](bool value, int /*maximum_length: texts are never shortened*/) {
        const char* literal = value ? on_text : off_text;
        return literal == nullptr ? juce::String() : juce::String(literal);
      });
}

}  // namespace tkv
