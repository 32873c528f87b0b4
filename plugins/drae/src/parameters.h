#pragma once
// DRAE's eleven parameters: their texts, the layout and the table of live
// values that the audio thread reads.

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

namespace drae {

inline constexpr int parameter_count = 11;
// Layout order; also the order of ParamRefs.
inline constexpr std::array<const char*, parameter_count> parameter_ids{
    "drae", "clean", "punch", "tone", "low", "bite", "character", "output", "listen", "auto", "bypass"};

// "Deep" ... "Vintage", indexed by the engine's character number.
const juce::StringArray& character_names();

// "+2.0 dB", "-1.5 dB", "0.0 dB"; typed text keeps "-+.0123456789".
juce::AudioParameterFloatAttributes db_attr();
// "60 %"; typed text keeps "-.0123456789".
juce::AudioParameterFloatAttributes pct_attr();
juce::AudioParameterBoolAttributes on_off(const char* on_text, const char* off_text);

juce::String db_text(float value);
float db_value(const juce::String& text);
juce::String pct_text(float value);
float pct_value(const juce::String& text);

juce::AudioProcessorValueTreeState::ParameterLayout create_layout();

// Raw atomic values of the eleven parameters in layout order (null for an id the tree lacks).
struct ParamRefs {
  std::array<std::atomic<float>*, parameter_count> values{};
  void fill(juce::AudioProcessorValueTreeState& state);
  float get(int index, float fallback) const {
    const auto* v = values[static_cast<std::size_t>(index)];
    return v != nullptr ? v->load(std::memory_order_relaxed) : fallback;
  }
};

}  // namespace drae
