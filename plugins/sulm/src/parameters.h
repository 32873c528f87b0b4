#pragma once
// The 24 parameters of the SULM II channel strip, their texts, the live value
// table and the per-block snapshot that the signal chain reads.

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <span>

namespace tkv {

// Ids in host order.
inline constexpr std::array<const char*, 24> parameter_ids{
    "lineInst", "instrument", "premium", "gain", "hpf", "dsOn", "sReduction", "compOn",
    "compression", "makeup", "limit", "link", "eqOn", "lmfFreq", "lmfGain", "mhfFreq",
    "mhfGain", "air", "output", "bypass", "quality", "linPhase", "opLevel", "noise"};

juce::AudioProcessorValueTreeState::ParameterLayout create_parameter_layout();

// A range whose normalised position moves piecewise linearly (or, when
// geometric, piecewise exponentially) between the legend's points, each point
// sitting on its own tenth of the travel.
juce::NormalisableRange<float> legend_range(std::span<const float> legend, bool geometric);
// The two legend mappings, also used by the knob scales.
float legend_to_value(std::span<const float> legend, bool geometric, float normalised);
float legend_to_normalised(std::span<const float> legend, bool geometric, float value);

juce::AudioParameterFloatAttributes db_attr(int decimals, bool negated);
juce::AudioParameterFloatAttributes hz_attr();

// Value texts, exposed for the editor's pop-up.
juce::String db_text(float value, int decimals, bool negated);
float db_value(const juce::String& text, bool negated);
juce::String hz_text(float value);
float hz_value(const juce::String& text);
juce::String mic_scale_text(float value);

// The snapshot of the strip's parameters for one block.
struct StripSettings {
  bool line_inst = true;
  bool instrument = false;
  bool premium = false;
  double gain = 28.0;
  bool hpf = false;
  bool ds_on = false;
  double s_reduction = 4.0;
  bool comp_on = false;
  double compression = 0.0;
  double makeup = 0.0;
  bool limit = false;
  bool link = true;
  bool eq_on = true;
  double lmf_freq = 160.0;
  double lmf_gain = 0.0;
  double mhf_freq = 3400.0;
  double mhf_gain = 0.0;
  double air = 0.0;
  double output = 0.0;
  double op_level_dbu = 18.0;
  bool noise = true;
};

// The live values the strip reads (owned by the value tree state).
class StripParams {
 public:
  explicit StripParams(juce::AudioProcessorValueTreeState& state);
  // One atomic load per value; no lock, no allocation.
  StripSettings read() const;

 private:
  std::array<const std::atomic<float>*, 21> values_{};
};

// The operating level in dBu for a live `opLevel` value (index rounded, clamped).
double op_level_dbu(float choice_value);

}  // namespace tkv
