#pragma once
// The VEK audio processor: owns the parameters, runs the chain at four times
// the host rate inside an oversampler, crossfades to a dry path delayed by the
// oversampler's latency for bypass, keeps meters for the editor, offers the
// factory presets as programs and keeps its state as XML.

#include "factory_presets.h"
#include "parameters.h"
#include "signal_chain.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <vector>

namespace vek {

// Written by the audio thread at the end of each block, read by the editor's timer.
struct Meters {
  std::atomic<bool> host_bypassed{false};
  std::atomic<float> gain_reduction{0.0f};     // dB, positive, faded out with the bypass
  std::atomic<float> output_peak_left{0.0f};   // linear, decaying
  std::atomic<float> output_peak_right{0.0f};  // follows the left channel in mono
};

class VEKProcessor : public juce::AudioProcessor {
 public:
  VEKProcessor();
  ~VEKProcessor() override;

  const juce::String getName() const override;
  void prepareToPlay(double sample_rate, int maximum_block) override;
  void releaseResources() override;
  void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
  void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
  double getTailLengthSeconds() const override;
  bool acceptsMidi() const override;
  bool producesMidi() const override;
  void reset() override;
  juce::AudioProcessorParameter* getBypassParameter() const override;
  juce::AudioProcessorEditor* createEditor() override;
  bool hasEditor() const override;
  int getNumPrograms() override;
  int getCurrentProgram() override;
  void setCurrentProgram(int index) override;
  const juce::String getProgramName(int index) override;
  void changeProgramName(int index, const juce::String& name) override;
  void getStateInformation(juce::MemoryBlock& dest) override;
  void setStateInformation(const void* data, int size) override;
  bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

  // For the editor (message thread).
  juce::StringArray factory_preset_names() const;
  void apply_factory_preset(int index);
  bool differs_from_current_preset() const;
  // The current plain value of a parameter id, 0 for an unknown id.
  float parameter_value(const juce::String& id) const;
  // Latency of the oversampler in host samples (valid after prepareToPlay).
  int latency_samples() const { return latency_samples_; }

  juce::AudioProcessorValueTreeState parameters;
  Meters meters;
  int current_preset = 0;
  bool fresh = false;

 private:
  ParamValues current_values() const;
  void render(juce::AudioBuffer<float>& buffer, bool bypassed);
  void zero_meters();

  std::array<std::atomic<float>*, param_count> raw_values_{};
  std::array<juce::RangedAudioParameter*, param_count> param_objects_{};

  SignalChain chain_;
  juce::dsp::Oversampling<float> oversampler_{2};
  juce::AudioBuffer<float> work_buffer_;
  juce::AudioBuffer<float> dry_buffer_;
  std::vector<float> dry_delay_left_;
  std::vector<float> dry_delay_right_;
  int delay_write_pos_ = 0;

  float bypass_gain_ = 0.0f;  // 0 processed, 1 dry
  float bypass_target_ = 0.0f;
  int bypass_steps_left_ = 0;
  float bypass_step_ = 0.0f;
  int bypass_ramp_length_ = 0;
  bool snap_bypass_ = true;

  int max_block_ = 0;
  int latency_samples_ = 0;
  double sample_rate_ = 48000.0;
  bool prepared_ = false;

  JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VEKProcessor)
};

}  // namespace vek
