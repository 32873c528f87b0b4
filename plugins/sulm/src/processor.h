#pragma once
// The SULM II audio processor: parameters, presets, A/B slot, the oversampled
// strip engine, the latency-compensated bypass and the meter values for the editor.

#include "ab_compare.h"
#include "factory_presets.h"
#include "parameters.h"
#include "preset_store.h"
#include "strip_engine.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>

namespace tkv {

inline constexpr const char* plugin_version = "1.0.4";

class TKVAudioProcessor : public juce::AudioProcessor, public juce::AsyncUpdater {
 public:
  TKVAudioProcessor();
  ~TKVAudioProcessor() override;

  const juce::String getName() const override;
  void prepareToPlay(double sample_rate, int maximum_block) override;
  void releaseResources() override;
  void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
  void processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
  bool supportsDoublePrecisionProcessing() const override { return true; }
  double getTailLengthSeconds() const override { return 0.25; }
  bool acceptsMidi() const override { return false; }
  bool producesMidi() const override { return false; }
  bool isMidiEffect() const override { return false; }
  juce::AudioProcessorParameter* getBypassParameter() const override;
  juce::AudioProcessorEditor* createEditor() override;
  bool hasEditor() const override { return true; }
  int getNumPrograms() override;
  int getCurrentProgram() override { return current_program_; }
  void setCurrentProgram(int index) override;
  const juce::String getProgramName(int index) override;
  void changeProgramName(int, const juce::String&) override {}
  void getStateInformation(juce::MemoryBlock& destination) override;
  void setStateInformation(const void* data, int size) override;
  bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
  void handleAsyncUpdate() override;

  // Chooses the oversampling factor and filter type; on a change (or when
  // forced) sets the engine up anew and recomputes the latency.
  void update_oversampling(int quality, bool linear_phase, bool force);

  juce::UndoManager undo_manager{30000, 50};
  juce::AudioProcessorValueTreeState apvts;
  PresetStore preset_store;
  AbCompare compare;  // the A/B slot and which slot is active

  // Raised by the audio thread, taken (exchanged with their rest value) by the editor.
  std::array<std::atomic<float>, 2> output_peak_db{-100.0f, -100.0f};  // dBu
  std::atomic<float> preamp_peak_db{-100.0f};                          // dBu
  std::atomic<float> gain_reduction_db{0.0f};
  std::atomic<bool> de_ess_active{false};
  std::atomic<bool> clipped{false};
  std::atomic<int> num_channels{2};
  std::atomic<float> ui_scale{0.0f};
  // For the header's engine text; written by prepare/processing, read by the editor.
  std::atomic<int> os_exponent{-1};
  std::atomic<double> internal_rate{192000.0};

  int strip_latency() const { return strip_latency_; }

 private:
  template <typename Sample>
  void render(juce::AudioBuffer<Sample>& buffer);
  void publish_meters();

  StripParams strip_params_;
  const std::atomic<float>* quality_value_ = nullptr;
  const std::atomic<float>* lin_phase_value_ = nullptr;
  const std::atomic<float>* bypass_value_ = nullptr;
  juce::AudioParameterBool* bypass_parameter_ = nullptr;

  StripEngine engine_;
  std::array<std::array<std::unique_ptr<juce::dsp::Oversampling<double>>, 4>, 2> oversamplers_{};
  juce::AudioBuffer<double> work_buffer_;
  juce::AudioBuffer<double> dry_delay_;
  int dry_delay_write_ = 0;
  double sample_rate_ = 48000.0;
  int maximum_block_ = 512;
  int prepared_channels_ = 2;
  int os_linear_phase_ = -1;
  int os_quality_ = -1;
  std::atomic<int> pending_latency_{0};
  int strip_latency_ = 0;
  juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> bypass_mix_;
  int current_program_ = 0;

  JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TKVAudioProcessor)
};

}  // namespace tkv
