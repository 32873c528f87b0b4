#pragma once
// The 25 parameters of VEK, declared once. Everything else (the host's parameter
// objects, their texts, state checks, preset comparison, control image names)
// is derived from this table.

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstdint>
#include <string_view>

namespace vek {

enum class ParamKind : std::int32_t { Float = 0, Bool = 1, Choice = 2 };

struct ParamSpec {
  const char* id;
  const char* name;
  float min;
  float max;
  float step;
  float default_value;
  float skew;
  const char* unit;  // "dB", "dBu", "Hz", "ms", "%" or "" for bool and choice rows
  ParamKind kind;
};

inline constexpr int param_count = 25;

// Positions in the table: the host's order and the order of every per-parameter array.
enum ParamIndex : int {
  p_input_trim, p_hpf_freq, p_hpf_on, p_low_freq, p_low_gain, p_high_freq, p_high_gain,
  p_eq_on, p_threshold, p_sc_hpf, p_release, p_ratio, p_comp_blend, p_makeup, p_comp_on,
  p_width_hpf, p_width, p_width_on, p_weight, p_sheen, p_density, p_flux_on, p_edge_on,
  p_output_trim, p_bypass
};

inline constexpr std::array<ParamSpec, param_count> param_specs{{
    {"inputTrim", "Input Trim", -12.0f, 12.0f, 0.01f, 0.0f, 1.0f, "dB", ParamKind::Float},
    {"hpfFreq", "Input High Pass", 15.0f, 100.0f, 0.1f, 25.0f, 0.6f, "Hz", ParamKind::Float},
    {"hpfOn", "Input High Pass Enabled", 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, "", ParamKind::Bool},
    {"lowFreq", "Low Shelf Frequency", 30.0f, 240.0f, 0.1f, 110.0f, 0.55f, "Hz", ParamKind::Float},
    {"lowGain", "Low Shelf Gain", -9.0f, 9.0f, 0.01f, 0.0f, 1.0f, "dB", ParamKind::Float},
    {"highFreq", "High Shelf Frequency", 3000.0f, 24000.0f, 1.0f, 11000.0f, 0.65f, "Hz", ParamKind::Float},
    {"highGain", "High Shelf Gain", -9.0f, 9.0f, 0.01f, 0.0f, 1.0f, "dB", ParamKind::Float},
    {"eqOn", "Tone Enabled", 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, "", ParamKind::Bool},
    {"threshold", "Compression Threshold", 0.0f, 24.0f, 0.01f, 12.0f, 1.0f, "dBu", ParamKind::Float},
    {"scHpf", "Detector High Pass", 20.0f, 350.0f, 0.1f, 100.0f, 0.5f, "Hz", ParamKind::Float},
    {"release", "Compression Release", 100.0f, 1500.0f, 1.0f, 400.0f, 0.5f, "ms", ParamKind::Float},
    {"ratio", "Compression Ratio", 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, "", ParamKind::Choice},
    {"compBlend", "Compression Blend", 0.0f, 1.0f, 0.001f, 1.0f, 1.0f, "%", ParamKind::Float},
    {"makeup", "Compression Makeup", 0.0f, 20.0f, 0.01f, 0.0f, 1.0f, "dB", ParamKind::Float},
    {"compOn", "Opto Dynamics Enabled", 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, "", ParamKind::Bool},
    {"widthHpf", "Field Focus", 50.0f, 800.0f, 0.1f, 150.0f, 0.5f, "Hz", ParamKind::Float},
    {"width", "Field Width", 0.0f, 1.0f, 0.001f, 0.0f, 1.0f, "%", ParamKind::Float},
    {"widthOn", "Field Enabled", 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, "", ParamKind::Bool},
    {"weight", "Flux Weight", 0.0f, 1.0f, 0.001f, 0.0f, 1.0f, "%", ParamKind::Float},
    {"sheen", "Flux Sheen", 0.0f, 1.0f, 0.001f, 0.0f, 1.0f, "%", ParamKind::Float},
    {"density", "Flux Density", 0.0f, 1.0f, 0.001f, 0.0f, 1.0f, "%", ParamKind::Float},
    {"fluxOn", "Flux Enabled", 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, "", ParamKind::Bool},
    {"edgeOn", "Flux Edge", 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, "", ParamKind::Bool},
    {"outputTrim", "Output Trim", -12.0f, 12.0f, 0.01f, 0.0f, 1.0f, "dB", ParamKind::Float},
    {"bypass", "Bypass", 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, "", ParamKind::Bool},
}};

inline constexpr std::array<const char*, 2> ratio_choices{"2:1", "5:1"};

// The row of a parameter id, or -1.
int param_index(std::string_view id);

// The host-facing text of a plain value of a float row ("50.0 %", "11.00 kHz", "-3.50 dB", "400 ms").
juce::String value_to_text(const ParamSpec& spec, float value);

// The plain value read from a typed text of a float row; not clamped.
float text_to_value(const ParamSpec& spec, const juce::String& text);

juce::AudioProcessorValueTreeState::ParameterLayout create_parameter_layout();

}  // namespace vek
