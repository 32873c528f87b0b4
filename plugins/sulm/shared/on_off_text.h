#pragma once
// Bool parameter texts that name the two states ("Linked" / "Dual Mono").

#include <juce_audio_processors/juce_audio_processors.h>

namespace tkv {

// Attributes whose value-to-text shows `on_text` for true and `off_text` for
// false; a null or empty literal shows an empty text. Text-to-value stays
// JUCE's default for a bool parameter. The literals must outlive the parameter.
juce::AudioParameterBoolAttributes on_off(const char* on_text, const char* off_text);

}  // namespace tkv
