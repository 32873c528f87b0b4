/*
 * Declares the object that the host and an editor share. The host drives it through the
 * juce::AudioProcessor overrides, with prepareToPlay coming before the first processBlock, while
 * the public members are what an editor can reach directly. Scalars such as the output peaks are
 * atomics and scope samples are indexed through a lock-free FIFO, so neither needs a lock between
 * the audio and message threads.
 */
#pragma once
// The DRAE audio processor: the eleven parameters, the engine run in place,
// a 30 ms crossfading bypass against the input delayed by the latency, output
// peaks and a sample FIFO for the editor, factory presets as programs, A/B
// slots and the state blob.

#include "engine.h"
#include "parameters.h"
#include "preset_store.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

namespace drae {

class DraeProcessor : public juce::AudioProcessor {
 public:
  DraeProcessor();
  ~DraeProcessor() override;

  const juce::String getName() const override;
  void prepareToPlay(double sample_rate, int maximum_block) override;
  void releaseResources() override;
  // The using-declaration after this override keeps the base class's double-precision overload
  // visible, which the override would otherwise hide.
  void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
  using juce::AudioProcessor::processBlock;
  double getTailLengthSeconds() const override;
  bool acceptsMidi() const override;
  bool producesMidi() const override;
  bool isMidiEffect() const override;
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

  // Length per channel, about 170 ms at 48 kHz; a delay read from the ring cannot reach further
  // back than this.
  static constexpr int dry_ring_size = 8192;
  // Twice SpectrumAnalyser::size, so a whole analysis block fits with room to spare.
  static constexpr int scope_size = 32768;

  // Members are built in declaration order, so the undo manager exists before parameters and is
  // destroyed after it.
  juce::UndoManager undo_manager{30000, 50};
  juce::AudioProcessorValueTreeState parameters;
  tkv::PresetStore presets;
  juce::ValueTree compare_slot;
  bool compare_is_b = false;
  std::atomic<float> ui_scale{0.0f};
  std::atomic<float> output_peak_left{0.0f};
  std::atomic<float> output_peak_right{0.0f};
  // juce::AbstractFifo only hands out indices and supports one reader and one writer; the samples
  // live in scope_samples, which must keep the same length.
  juce::AbstractFifo scope_fifo{scope_size};
  std::vector<float> scope_samples = std::vector<float>(scope_size, 0.0f);

  const Engine& engine() const { return engine_; }
  Engine& engine() { return engine_; }
  double current_sample_rate() const { return sample_rate_; }
  int latency() const { return latency_; }

 private:
  void take_snapshot();
  void process_chunk(juce::AudioBuffer<float>& buffer, int start, int samples, int n);

  ParamRefs params_;
  juce::AudioParameterBool* bypass_parameter_ = nullptr;
  Engine engine_;
  double sample_rate_ = 48000.0;
  int prepared_channels_ = 2;
  std::vector<float> dry_delay_;  // 2 x dry_ring_size
  bool dry_written_ = false;
  int dry_write_pos_ = 0;
  int latency_ = 0;
  // 1440 samples are 30 ms at the default 48 kHz.
  int ramp_length_ = 1440;
  juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> bypass_mix_;
  int current_program_ = 0;
};

}  // namespace drae
