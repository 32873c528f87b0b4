#include "builtin_descriptions.h"

// The descriptions of the built-in processors whose processing is not part
// of this library yet; their parameter tables are fixed here so that
// plugin_info answers for every built-in id.

namespace davud_dsp::builtin_descriptions {

namespace {

PluginInfo describe(const char* id, const char* name, const char* short_name, Category category, bool instrument,
                    std::vector<ParamInfo> params) {
  return PluginInfo{id, name, short_name, std::move(params), category, instrument};
}

}  // namespace

const PluginInfo& expander_gate() {
  static const PluginInfo info = describe(
      "expander_gate", "Zova Vuro", "Hush", Category::Dynamics, false,
      {
          {"threshold", "Threshold", -80, 0, -40, Unit::Db, Taper::Linear, {}},
          {"ratio", "Ratio", 1, 100, 100, Unit::Ratio, Taper::Log, {}},
          {"range", "Range", 0, 80, 80, Unit::Db, Taper::Linear, {}},
          {"attack", "Attack", 0.01f, 100, 0.5f, Unit::Ms, Taper::Log, {}},
          {"hold", "Hold", 0, 2000, 50, Unit::Ms, Taper::Linear, {}},
          {"release", "Release", 1, 4000, 100, Unit::Ms, Taper::Log, {}},
      });
  return info;
}

const PluginInfo& de_esser() {
  static const PluginInfo info = describe(
      "de_esser", "Silk De-Esser", "Silk", Category::Dynamics, false,
      {
          {"freq", "Freq", 2000, 16000, 6000, Unit::Hz, Taper::Log, {}},
          {"range", "Range", 0, 40, 10, Unit::Db, Taper::Linear, {}},
          {"threshold", "Threshold", -60, 0, -30, Unit::Db, Taper::Linear, {}},
          {"listen", "Listen", 0, 1, 0, Unit::Toggle, Taper::Linear, {}},
      });
  return info;
}

const PluginInfo& maximizer() {
  static const PluginInfo info = describe(
      "maximizer", "Vudava Limiter", "Vudava", Category::Dynamics, false,
      {
          {"threshold", "Threshold", -30, 0, 0, Unit::Db, Taper::Linear, {}},
          {"ceiling", "Ceiling", -30, 0, -0.3f, Unit::Db, Taper::Linear, {}},
          {"release", "Release", 1, 1000, 50, Unit::Ms, Taper::Log, {}},
      });
  return info;
}

const PluginInfo& channel_strip() {
  static const PluginInfo info = describe(
      "channel_strip", "Desk Strip", "Desk", Category::Dynamics, false,
      {
          {"input_gain", "Input", -24, 24, 0, Unit::Db, Taper::Linear, {}},
          {"gate_on", "Gate", 0, 1, 0, Unit::Toggle, Taper::Linear, {}},
          {"gate_threshold", "Gate Thresh", -80, 0, -50, Unit::Db, Taper::Linear, {}},
          {"gate_range", "Gate Range", 0, 80, 40, Unit::Db, Taper::Linear, {}},
          {"gate_release", "Gate Release", 1, 4000, 150, Unit::Ms, Taper::Log, {}},
          {"comp_on", "Comp", 0, 1, 0, Unit::Toggle, Taper::Linear, {}},
          {"comp_threshold", "Comp Thresh", -60, 0, -18, Unit::Db, Taper::Linear, {}},
          {"comp_ratio", "Comp Ratio", 1, 100, 3, Unit::Ratio, Taper::Log, {}},
          {"comp_attack", "Comp Attack", 0.01f, 300, 10, Unit::Ms, Taper::Log, {}},
          {"comp_release", "Comp Release", 5, 3000, 120, Unit::Ms, Taper::Log, {}},
          {"comp_makeup", "Comp Makeup", 0, 40, 0, Unit::Db, Taper::Linear, {}},
          {"eq_on", "EQ", 0, 1, 1, Unit::Toggle, Taper::Linear, {}},
          {"hpf_on", "HPF", 0, 1, 0, Unit::Toggle, Taper::Linear, {}},
          {"hpf_freq", "HPF Freq", 10, 2000, 80, Unit::Hz, Taper::Log, {}},
          {"low_gain", "Low Gain", -24, 24, 0, Unit::Db, Taper::Linear, {}},
          {"low_freq", "Low Freq", 20, 1000, 100, Unit::Hz, Taper::Log, {}},
          {"mid_gain", "Mid Gain", -24, 24, 0, Unit::Db, Taper::Linear, {}},
          {"mid_freq", "Mid Freq", 100, 8000, 1000, Unit::Hz, Taper::Log, {}},
          {"mid_q", "Mid Q", 0.1f, 10, 1, Unit::None, Taper::Log, {}},
          {"high_gain", "High Gain", -24, 24, 0, Unit::Db, Taper::Linear, {}},
          {"high_freq", "High Freq", 1000, 20000, 8000, Unit::Hz, Taper::Log, {}},
          {"output_gain", "Output", -24, 24, 0, Unit::Db, Taper::Linear, {}},
      });
  return info;
}

const PluginInfo& room_reverb() {
  static const PluginInfo info = describe(
      "room_reverb", "Cove Room", "Cove", Category::Reverb, false,
      {
          {"mix", "Mix", 0, 100, 25, Unit::Percent, Taper::Linear, {}},
          {"pre_delay", "Pre-Delay", 0, 250, 10, Unit::Ms, Taper::Linear, {}},
          {"decay", "Decay", 0.1f, 20, 1.2f, Unit::Seconds, Taper::Log, {}},
          {"size", "Size", 0, 100, 50, Unit::Percent, Taper::Linear, {}},
          {"damping", "HF Damping", 1000, 20000, 6000, Unit::Hz, Taper::Log, {}},
          {"diffusion", "Diffusion", 0, 100, 70, Unit::Percent, Taper::Linear, {}},
          {"width", "Width", 0, 100, 100, Unit::Percent, Taper::Linear, {}},
          {"low_cut", "Low Cut", 20, 1000, 20, Unit::Hz, Taper::Log, {}},
      });
  return info;
}

const PluginInfo& plate_reverb() {
  static const PluginInfo info = describe(
      "plate_reverb", "Zizor Plate", "Zizor", Category::Reverb, false,
      {
          {"mix", "Mix", 0, 100, 30, Unit::Percent, Taper::Linear, {}},
          {"pre_delay", "Pre-Delay", 0, 250, 20, Unit::Ms, Taper::Linear, {}},
          {"decay", "Decay", 0.1f, 20, 2.5f, Unit::Seconds, Taper::Log, {}},
          {"size", "Size", 0, 100, 50, Unit::Percent, Taper::Linear, {}},
          {"damping", "HF Damping", 1000, 20000, 10000, Unit::Hz, Taper::Log, {}},
          {"diffusion", "Diffusion", 0, 100, 85, Unit::Percent, Taper::Linear, {}},
          {"width", "Width", 0, 100, 100, Unit::Percent, Taper::Linear, {}},
          {"low_cut", "Low Cut", 20, 1000, 20, Unit::Hz, Taper::Log, {}},
      });
  return info;
}

const PluginInfo& mod_delay() {
  static const PluginInfo info = describe(
      "mod_delay", "Drift Delay", "Drift", Category::Delay, false,
      {
          {"time", "Time", 1, 2000, 250, Unit::Ms, Taper::Log, {}},
          {"feedback", "Feedback", -99, 99, 30, Unit::Percent, Taper::Linear, {}},
          {"mix", "Mix", 0, 100, 30, Unit::Percent, Taper::Linear, {}},
          {"mod_rate", "Mod Rate", 0.01f, 10, 0.5f, Unit::Hz, Taper::Log, {}},
          {"mod_depth", "Mod Depth", 0, 100, 0, Unit::Percent, Taper::Linear, {}},
          {"lpf", "LPF", 500, 20000, 12000, Unit::Hz, Taper::Log, {}},
      });
  return info;
}

const PluginInfo& auto_pan() {
  static const PluginInfo info = describe(
      "auto_pan", "Sway Pan", "Sway", Category::Modulation, false,
      {
          {"output", "Output", -24, 12, 0, Unit::Db, Taper::Linear, {}},
          {"width", "Width", 0, 100, 100, Unit::Percent, Taper::Linear, {}},
          {"manual", "Manual", -100, 100, 0, Unit::Percent, Taper::Linear, {}},
          {"source", "Source", 0, 1, 0, Unit::Choice, Taper::Linear, {"LFO", "Envelope"}},
          {"path", "Path", 0, 1, 0, Unit::Choice, Taper::Linear, {"Left to Right", "Right to Left"}},
          {"rate", "Rate (BPM)", 1, 960, 120, Unit::None, Taper::Log, {}},
          {"waveform", "Waveform", 0, 6, 0, Unit::Choice, Taper::Linear, {"Sine", "Triangle", "Square", "Saw Up", "Saw Down", "Half Sine", "4 Step Triangle"}},
          {"trigger", "Trigger", 0, 4, 0, Unit::Choice, Taper::Linear, {"Free", "Single", "Beat Clock", "Envelope", "Manual"}},
          {"retrigger", "Manual Trigger", 0, 1, 0, Unit::Toggle, Taper::Linear, {}},
          {"link_tempo", "Link to Tempo", 0, 1, 0, Unit::Toggle, Taper::Linear, {}},
          {"duration", "Duration", 0, 6, 4, Unit::Choice, Taper::Linear, {"16th Note", "8th Note", "1 Beat", "2 Beats", "1 Bar", "2 Bars", "4 Bars"}},
          {"threshold", "Threshold", -60, -1, -30, Unit::Db, Taper::Linear, {}},
          {"attack", "Attack", 0.1f, 100, 5, Unit::Ms, Taper::Log, {}},
          {"release", "Release", 5, 2000, 150, Unit::Ms, Taper::Log, {}},
      });
  return info;
}

const PluginInfo& chorus() {
  static const PluginInfo info = describe(
      "chorus", "Shimmer Chorus", "Shimmer", Category::Modulation, false,
      {
          {"rate", "Rate", 0.05f, 5, 0.8f, Unit::Hz, Taper::Log, {}},
          {"depth", "Depth", 0, 100, 50, Unit::Percent, Taper::Linear, {}},
          {"delay", "Delay", 5, 30, 12, Unit::Ms, Taper::Linear, {}},
          {"feedback", "Feedback", 0, 90, 0, Unit::Percent, Taper::Linear, {}},
          {"mix", "Mix", 0, 100, 50, Unit::Percent, Taper::Linear, {}},
          {"spread", "Spread", 0, 100, 100, Unit::Percent, Taper::Linear, {}},
      });
  return info;
}

const PluginInfo& flanger() {
  static const PluginInfo info = describe(
      "flanger", "Jet Flanger", "Jet", Category::Modulation, false,
      {
          {"rate", "Rate", 0.02f, 5, 0.25f, Unit::Hz, Taper::Log, {}},
          {"depth", "Depth", 0, 100, 70, Unit::Percent, Taper::Linear, {}},
          {"delay", "Delay", 0.1f, 10, 2, Unit::Ms, Taper::Linear, {}},
          {"feedback", "Feedback", -95, 95, 50, Unit::Percent, Taper::Linear, {}},
          {"mix", "Mix", 0, 100, 50, Unit::Percent, Taper::Linear, {}},
      });
  return info;
}

const PluginInfo& phaser() {
  static const PluginInfo info = describe(
      "phaser", "Swirl Phaser", "Swirl", Category::Modulation, false,
      {
          {"rate", "Rate", 0.02f, 5, 0.5f, Unit::Hz, Taper::Log, {}},
          {"depth", "Depth", 0, 100, 70, Unit::Percent, Taper::Linear, {}},
          {"stages", "Stages", 0, 4, 2, Unit::Choice, Taper::Linear, {"2", "4", "6", "8", "12"}},
          {"feedback", "Feedback", -95, 95, 40, Unit::Percent, Taper::Linear, {}},
          {"center", "Center", 100, 4000, 800, Unit::Hz, Taper::Log, {}},
          {"mix", "Mix", 0, 100, 50, Unit::Percent, Taper::Linear, {}},
      });
  return info;
}

const PluginInfo& ring_mod() {
  static const PluginInfo info = describe(
      "ring_mod", "Halo Ring Mod", "Halo", Category::Modulation, false,
      {
          {"effect", "Effect", 0, 3, 0, Unit::Choice, Taper::Linear, {"Ring", "Frequency Mod", "Resonator +", "Resonator -"}},
          {"frequency", "Frequency", 20, 5000, 440, Unit::Hz, Taper::Log, {}},
          {"resonance", "Resonance", 0, 95, 50, Unit::Percent, Taper::Linear, {}},
          {"mod_source", "Mod Source", 0, 2, 0, Unit::Choice, Taper::Linear, {"LFO", "Envelope", "Sample & Hold"}},
          {"mod_rate", "Mod Rate", 0.05f, 20, 1, Unit::Hz, Taper::Log, {}},
          {"mod_depth", "Mod Depth", 0, 100, 0, Unit::Percent, Taper::Linear, {}},
          {"mix", "Mix", 0, 100, 100, Unit::Percent, Taper::Linear, {}},
      });
  return info;
}

const PluginInfo& saturator() {
  static const PluginInfo info = describe(
      "saturator", "Warm Saturator", "Warm", Category::Harmonic, false,
      {
          {"drive", "Drive", 0, 36, 6, Unit::Db, Taper::Linear, {}},
          {"bias", "Asymmetry", 0, 100, 0, Unit::Percent, Taper::Linear, {}},
          {"tone", "Tone", 1000, 20000, 20000, Unit::Hz, Taper::Log, {}},
          {"mix", "Mix", 0, 100, 100, Unit::Percent, Taper::Linear, {}},
          {"output", "Output", -24, 12, 0, Unit::Db, Taper::Linear, {}},
      });
  return info;
}

const PluginInfo& tape_machine() {
  static const PluginInfo info = describe(
      "tape_machine", "Reel Tape", "Reel", Category::Harmonic, false,
      {
          {"speed", "Speed", 0, 2, 1, Unit::Choice, Taper::Linear, {"7.5 ips", "15 ips", "30 ips"}},
          {"formula", "Tape", 0, 2, 0, Unit::Choice, Taper::Linear, {"Modern", "Vintage", "Hot"}},
          {"drive", "Drive", 0, 100, 35, Unit::Percent, Taper::Linear, {}},
          {"bump", "Head Bump", 0, 1, 1, Unit::Toggle, Taper::Linear, {}},
          {"wow", "Wow", 0, 100, 0, Unit::Percent, Taper::Linear, {}},
          {"mix", "Mix", 0, 100, 100, Unit::Percent, Taper::Linear, {}},
          {"output", "Output", -24, 12, 0, Unit::Db, Taper::Linear, {}},
      });
  return info;
}

const PluginInfo& lofi() {
  static const PluginInfo info = describe(
      "lofi", "Grit Crusher", "Grit", Category::Harmonic, false,
      {
          {"bits", "Bit Depth", 1, 24, 8, Unit::None, Taper::Linear, {}},
          {"sample_rate", "Sample Rate", 500, 48000, 11025, Unit::Hz, Taper::Log, {}},
          {"noise", "Noise", 0, 100, 0, Unit::Percent, Taper::Linear, {}},
          {"mix", "Mix", 0, 100, 100, Unit::Percent, Taper::Linear, {}},
      });
  return info;
}

const PluginInfo& rectifier() {
  static const PluginInfo info = describe(
      "rectifier", "Edge Rectifier", "Edge", Category::Harmonic, false,
      {
          {"mode", "Mode", 0, 1, 1, Unit::Choice, Taper::Linear, {"Half Wave", "Full Wave"}},
          {"mix", "Mix", 0, 100, 100, Unit::Percent, Taper::Linear, {}},
          {"output", "Output", -24, 12, 0, Unit::Db, Taper::Linear, {}},
      });
  return info;
}

const PluginInfo& subharmonic() {
  static const PluginInfo info = describe(
      "subharmonic", "Deep Sub", "Deep", Category::Harmonic, false,
      {
          {"input", "Input", -18, 18, 0, Unit::Db, Taper::Linear, {}},
          {"range", "Range", 0, 3, 2, Unit::Choice, Taper::Linear, {"120-180 Hz", "80-120 Hz", "60-90 Hz", "40-60 Hz"}},
          {"lower_gain", "Lower Gain", -120, 24, 0, Unit::Db, Taper::Linear, {}},
          {"upper_gain", "Upper Gain", -120, 24, -6, Unit::Db, Taper::Linear, {}},
          {"direct_gain", "Direct Gain", -120, 24, -120, Unit::Db, Taper::Linear, {}},
          {"lower_solo", "Lower Solo", 0, 1, 0, Unit::Toggle, Taper::Linear, {}},
          {"upper_solo", "Upper Solo", 0, 1, 0, Unit::Toggle, Taper::Linear, {}},
          {"direct_solo", "Direct Solo", 0, 1, 0, Unit::Toggle, Taper::Linear, {}},
          {"drive", "Drive", -18, 18, 0, Unit::Db, Taper::Linear, {}},
          {"character", "Character", 0, 5, 0, Unit::Choice, Taper::Linear, {"Clean I", "Clean II", "Resonant I", "Resonant II", "Distort I", "Distort II"}},
          {"hp_freq", "HP Freq", 5, 1000, 20, Unit::Hz, Taper::Log, {}},
          {"hp_q", "HP Q", 0.1f, 5, 0.707f, Unit::None, Taper::Log, {}},
          {"lp_freq", "LP Freq", 5, 1000, 200, Unit::Hz, Taper::Log, {}},
          {"lp_q", "LP Q", 0.1f, 5, 0.707f, Unit::None, Taper::Log, {}},
          {"mix", "Mix", 0, 100, 50, Unit::Percent, Taper::Linear, {}},
          {"wet_solo", "Wet Solo", 0, 1, 0, Unit::Toggle, Taper::Linear, {}},
          {"output", "Output", -18, 18, 0, Unit::Db, Taper::Linear, {}},
      });
  return info;
}

const PluginInfo& pitch_shifter() {
  static const PluginInfo info = describe(
      "pitch_shifter", "Glide Pitch", "Glide", Category::PitchShift, false,
      {
          {"semitones", "Semitones", -24, 24, 0, Unit::Semitones, Taper::Linear, {}},
          {"cents", "Fine", -100, 100, 0, Unit::Cents, Taper::Linear, {}},
          {"mix", "Mix", 0, 100, 100, Unit::Percent, Taper::Linear, {}},
      });
  return info;
}

const PluginInfo& time_shift() {
  static const PluginInfo info = describe(
      "time_shift", "Align Delay", "Align", Category::Other, false,
      {
          {"delay_ms", "Delay", 0, 1000, 0, Unit::Ms, Taper::Linear, {}},
          {"delay_samples", "Samples", 0, 10000, 0, Unit::None, Taper::Linear, {}},
      });
  return info;
}

const PluginInfo& gain() {
  static const PluginInfo info = describe(
      "gain", "Lift Gain", "Lift", Category::Other, false,
      {
          {"gain", "Gain", -96, 24, 0, Unit::Db, Taper::Linear, {}},
      });
  return info;
}

const PluginInfo& trim() {
  static const PluginInfo info = describe(
      "trim", "Poise Level", "Poise", Category::Other, false,
      {
          {"gain", "Trim", -96, 12, 0, Unit::Db, Taper::Linear, {}},
          {"invert", "Phase Invert", 0, 1, 0, Unit::Toggle, Taper::Linear, {}},
      });
  return info;
}

const PluginInfo& invert() {
  static const PluginInfo info = describe(
      "invert", "Flip Polarity", "Flip", Category::Other, false,
      {
      });
  return info;
}

const PluginInfo& dc_offset_removal() {
  static const PluginInfo info = describe(
      "dc_offset_removal", "Zero DC", "Zero", Category::Other, false,
      {
          {"cutoff", "Cutoff", 1, 40, 5, Unit::Hz, Taper::Log, {}},
      });
  return info;
}

const PluginInfo& signal_generator() {
  static const PluginInfo info = describe(
      "signal_generator", "Beacon Tone", "Beacon", Category::Other, false,
      {
          {"waveform", "Waveform", 0, 5, 0, Unit::Choice, Taper::Linear, {"Sine", "Square", "Saw", "Triangle", "White Noise", "Pink Noise"}},
          {"freq", "Frequency", 20, 20000, 1000, Unit::Hz, Taper::Log, {}},
          {"level", "Level", -96, 0, -20, Unit::Db, Taper::Linear, {}},
      });
  return info;
}

const PluginInfo& dither() {
  static const PluginInfo info = describe(
      "dither", "Grain Dither", "Grain", Category::Dither, false,
      {
          {"bits", "Bit Depth", 0, 2, 0, Unit::Choice, Taper::Linear, {"16", "20", "24"}},
          {"noise_shaping", "Noise Shaping", 0, 1, 0, Unit::Toggle, Taper::Linear, {}},
      });
  return info;
}

const PluginInfo& subtractive_synth() {
  static const PluginInfo info = describe(
      "subtractive_synth", "Zuvaz Synth", "Zuvaz", Category::Instrument, true,
      {
          {"osc1_wave", "Osc 1", 0, 3, 0, Unit::Choice, Taper::Linear, {"Saw", "Square", "Sine", "Triangle"}},
          {"osc2_wave", "Osc 2", 0, 3, 0, Unit::Choice, Taper::Linear, {"Saw", "Square", "Sine", "Triangle"}},
          {"osc2_semitones", "Osc 2 Pitch", -24, 24, 0, Unit::Semitones, Taper::Linear, {}},
          {"osc2_detune", "Osc 2 Detune", -100, 100, 7, Unit::Cents, Taper::Linear, {}},
          {"osc_mix", "Osc Mix", 0, 100, 50, Unit::Percent, Taper::Linear, {}},
          {"cutoff", "Cutoff", 20, 20000, 2000, Unit::Hz, Taper::Log, {}},
          {"resonance", "Resonance", 0, 100, 20, Unit::Percent, Taper::Linear, {}},
          {"filter_env_amount", "Filter Env", -100, 100, 30, Unit::Percent, Taper::Linear, {}},
          {"amp_attack", "Amp Attack", 0.5f, 5000, 5, Unit::Ms, Taper::Log, {}},
          {"amp_decay", "Amp Decay", 1, 5000, 200, Unit::Ms, Taper::Log, {}},
          {"amp_sustain", "Amp Sustain", 0, 100, 70, Unit::Percent, Taper::Linear, {}},
          {"amp_release", "Amp Release", 1, 10000, 300, Unit::Ms, Taper::Log, {}},
          {"filter_attack", "Filter Attack", 0.5f, 5000, 5, Unit::Ms, Taper::Log, {}},
          {"filter_decay", "Filter Decay", 1, 5000, 300, Unit::Ms, Taper::Log, {}},
          {"filter_sustain", "Filter Sustain", 0, 100, 30, Unit::Percent, Taper::Linear, {}},
          {"filter_release", "Filter Release", 1, 10000, 300, Unit::Ms, Taper::Log, {}},
          {"glide", "Glide", 0, 1000, 0, Unit::Ms, Taper::Linear, {}},
          {"velocity", "Velocity Sens", 0, 100, 70, Unit::Percent, Taper::Linear, {}},
          {"level", "Level", -48, 6, -6, Unit::Db, Taper::Linear, {}},
      });
  return info;
}

const PluginInfo& deruro() {
  static const PluginInfo info = describe(
      "deruro", "Deruro", "Deruro", Category::Instrument, true,
      {
          {"level", "Level", -48, 6, -8, Unit::Db, Taper::Linear, {}},
          {"tone", "Tone", 0, 100, 55, Unit::Percent, Taper::Linear, {}},
          {"release", "Release", 30, 1500, 180, Unit::Ms, Taper::Log, {}},
      });
  return info;
}

const PluginInfo& drum_synth() {
  static const PluginInfo info = describe(
      "drum_synth", "Zara Drums", "Zara", Category::Instrument, true,
      {
          {"level", "Level", -48, 6, -6, Unit::Db, Taper::Linear, {}},
          {"kick_tune", "Kick Tune", -12, 12, 0, Unit::Semitones, Taper::Linear, {}},
          {"kick_decay", "Kick Decay", 50, 2000, 450, Unit::Ms, Taper::Log, {}},
          {"snare_tune", "Snare Tune", -12, 12, 0, Unit::Semitones, Taper::Linear, {}},
          {"snare_snappy", "Snare Snappy", 0, 100, 60, Unit::Percent, Taper::Linear, {}},
          {"snare_decay", "Snare Decay", 50, 1000, 220, Unit::Ms, Taper::Log, {}},
          {"hat_decay", "Closed Hat Decay", 20, 500, 80, Unit::Ms, Taper::Log, {}},
          {"open_hat_decay", "Open Hat Decay", 100, 3000, 600, Unit::Ms, Taper::Log, {}},
          {"tom_tune", "Tom Tune", -12, 12, 0, Unit::Semitones, Taper::Linear, {}},
          {"tom_decay", "Tom Decay", 50, 2000, 500, Unit::Ms, Taper::Log, {}},
          {"cymbal_decay", "Cymbal Decay", 200, 6000, 2000, Unit::Ms, Taper::Log, {}},
      });
  return info;
}

const PluginInfo& sampler() {
  static const PluginInfo info = describe(
      "sampler", "Ruri Sampler", "Ruri", Category::Instrument, true,
      {
          {"root_note", "Root Note", 0, 127, 60, Unit::None, Taper::Linear, {}},
          {"transpose", "Transpose", -48, 48, 0, Unit::Semitones, Taper::Linear, {}},
          {"fine_tune", "Fine Tune", -100, 100, 0, Unit::Cents, Taper::Linear, {}},
          {"key_track", "Key Tracking", 0, 1, 1, Unit::Toggle, Taper::Linear, {}},
          {"key_low", "Lowest Key", 0, 127, 0, Unit::None, Taper::Linear, {}},
          {"key_high", "Highest Key", 0, 127, 127, Unit::None, Taper::Linear, {}},
          {"vel_low", "Lowest Velocity", 1, 127, 1, Unit::None, Taper::Linear, {}},
          {"vel_high", "Highest Velocity", 1, 127, 127, Unit::None, Taper::Linear, {}},
          {"velocity", "Velocity Sens", 0, 100, 70, Unit::Percent, Taper::Linear, {}},
          {"attack", "Attack", 0.1f, 5000, 1, Unit::Ms, Taper::Log, {}},
          {"decay", "Decay", 1, 10000, 300, Unit::Ms, Taper::Log, {}},
          {"sustain", "Sustain", 0, 100, 100, Unit::Percent, Taper::Linear, {}},
          {"release", "Release", 1, 10000, 150, Unit::Ms, Taper::Log, {}},
          {"play_mode", "Play Mode", 0, 1, 0, Unit::Choice, Taper::Linear, {"Gate", "One Shot"}},
          {"start", "Sample Start", 0, 100, 0, Unit::Percent, Taper::Linear, {}},
          {"loop_mode", "Loop", 0, 2, 0, Unit::Choice, Taper::Linear, {"Off", "Forward", "Ping-Pong"}},
          {"loop_start", "Loop Start", 0, 100, 0, Unit::Percent, Taper::Linear, {}},
          {"loop_end", "Loop End", 0, 100, 100, Unit::Percent, Taper::Linear, {}},
          {"level", "Level", -48, 12, 0, Unit::Db, Taper::Linear, {}},
      });
  return info;
}

}  // namespace davud_dsp::builtin_descriptions
