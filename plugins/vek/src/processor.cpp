/*
 * Connects the host to the signal chain. Each audio block goes through render, which cleans the
 * input, stores a delayed dry copy, runs the chain between upsampling and downsampling, and
 * crossfades the two paths for bypass. prepareToPlay has to come first, since it sizes the buffers
 * and delay lines; until then render outputs silence. Presets and saved states reach the sound by
 * way of the parameters: they write parameter values, and render reads those afresh for each
 * block. The meters carry results back to the editor through atomics.
 */
#include "processor.h"

#include "editor.h"

#include <algorithm>
#include <cmath>

namespace vek {

namespace {

constexpr int program_count = factory_preset_count;
constexpr int largest_block = 16384;
constexpr float input_limit = 64.0f;

// Runs ahead of the oversampler because one NaN or infinity would otherwise linger in its filter
// state and spoil later samples too.
float clean_input(float x) { return std::isfinite(x) ? std::clamp(x, -input_limit, input_limit) : 0.0f; }

}  // namespace

VEKProcessor::VEKProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      parameters(*this, nullptr, juce::Identifier{"VEK_STATE"}, create_parameter_layout()) {
  // Looks up each id once, so the audio code can index by ParamIndex without string searches. The
  // pointers belong to `parameters` and live as long as it does.
  for (std::size_t i = 0; i < param_specs.size(); ++i) {
    raw_values_[i] = parameters.getRawParameterValue(param_specs[i].id);
    param_objects_[i] = parameters.getParameter(param_specs[i].id);
    jassert(raw_values_[i] != nullptr && param_objects_[i] != nullptr);
  }
  using Filter = juce::dsp::Oversampling<float>::FilterType;
  // Removes the placeholder stage the constructor installs; the two stages added next each double
  // the rate, giving the factor 4 that prepareToPlay passes to the chain.
  oversampler_.clearOversamplingStages();
  oversampler_.addOversamplingStage(Filter::filterHalfBandFIREquiripple, 0.05f, -100.0f, 0.06f, -100.0f);
  oversampler_.addOversamplingStage(Filter::filterHalfBandFIREquiripple, 0.10f, -100.0f, 0.12f, -100.0f);
  // A whole-sample latency lets the dry path line up with the wet one using a plain integer delay.
  oversampler_.setUsingIntegerLatency(true);
}

VEKProcessor::~VEKProcessor() = default;

const juce::String VEKProcessor::getName() const { return "VEK"; }

void VEKProcessor::prepareToPlay(double sample_rate, int maximum_block) {
  // Keeps render on its silent path until the buffers and delay lines match the new settings.
  prepared_ = false;
  // A NaN rate or one below 8000 Hz falls back to 48000, so the divisions and ramp lengths derived
  // from it stay meaningful.
  sample_rate_ = (std::isfinite(sample_rate) && sample_rate >= 8000.0) ? sample_rate : 48000.0;
  max_block_ = maximum_block < 1 ? 512 : std::min(maximum_block, largest_block);
  work_buffer_.setSize(2, max_block_, false, false, false);
  dry_buffer_.setSize(2, max_block_, false, false, false);

  oversampler_.initProcessing(static_cast<std::size_t>(max_block_));
  latency_samples_ = static_cast<int>(std::lround(oversampler_.getLatencyInSamples()));
  setLatencySamples(latency_samples_);

  // One slot more than the latency: render writes a sample, advances, and then reads the oldest
  // slot.
  dry_delay_left_.assign(static_cast<std::size_t>(latency_samples_) + 1, 0.0f);
  dry_delay_right_.assign(static_cast<std::size_t>(latency_samples_) + 1, 0.0f);

  chain_.prepare(4.0 * sample_rate_);
  // Has to come before the reset below, which makes the chain jump to these targets instead of
  // gliding to them from older settings.
  chain_.set_settings(settings_of(current_values()));

  // A 10 ms ramp, 480 samples at 48 kHz.
  bypass_ramp_length_ = static_cast<int>(std::floor(0.01 * sample_rate_));
  bypass_gain_ = bypass_target_;
  bypass_steps_left_ = 0;
  prepared_ = true;
  reset();
}

void VEKProcessor::releaseResources() {
  prepared_ = false;
  reset();
}

void VEKProcessor::reset() {
  oversampler_.reset();
  chain_.reset();
  std::fill(dry_delay_left_.begin(), dry_delay_left_.end(), 0.0f);
  std::fill(dry_delay_right_.begin(), dry_delay_right_.end(), 0.0f);
  work_buffer_.clear();
  dry_buffer_.clear();
  delay_write_pos_ = 0;
  // reset sees the bypass parameter but not whether the host will call processBlockBypassed, so
  // the next non-empty block sets the final state without a ramp.
  snap_bypass_ = true;

  const float g = raw_values_[p_bypass]->load() > 0.5f ? 1.0f : 0.0f;
  bypass_gain_ = bypass_target_ = g;
  bypass_steps_left_ = 0;
  zero_meters();
}

void VEKProcessor::zero_meters() {
  meters.host_bypassed = false;
  meters.gain_reduction = 0.0f;
  meters.output_peak_left = 0.0f;
  meters.output_peak_right = 0.0f;
}

void VEKProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) { render(buffer, false); }

void VEKProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) {
  render(buffer, true);
}

ParamValues VEKProcessor::current_values() const {
  ParamValues values{};
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = raw_values_[i]->load();
  return values;
}

// Works in place on the host's buffer for both process callbacks. The wet path keeps running
// during bypass, so filters and detector are up to date when the signal fades back in.
void VEKProcessor::render(juce::AudioBuffer<float>& buffer, bool bypassed) {
  const juce::ScopedNoDenormals no_denormals;
  meters.host_bypassed = bypassed;
  const int n_total = buffer.getNumSamples();
  const int channels = std::min(buffer.getNumChannels(), getTotalNumInputChannels());
  const int processed = std::min(channels, 2);

  // Channels without processed input may hold leftover data, so they are silenced before anything
  // else.
  for (int ch = std::max(processed, 0); ch < buffer.getNumChannels(); ++ch) buffer.clear(ch, 0, n_total);
  if (channels < 1 || !prepared_) {
    buffer.clear();
    zero_meters();
    return;
  }
  // An empty block leaves the peak meters, the ramp and a pending snap as they were.
  if (n_total == 0) return;

  const ParamValues values = current_values();
  chain_.set_settings(settings_of(values));

  const float target = (bypassed || values[p_bypass] > 0.5f) ? 1.0f : 0.0f;
  if (snap_bypass_) {
    bypass_gain_ = bypass_target_ = target;
    bypass_steps_left_ = 0;
    snap_bypass_ = false;
  } else if (!juce::approximatelyEqual(target, bypass_target_)) {
    if (bypass_ramp_length_ > 0) {
      bypass_target_ = target;
      bypass_steps_left_ = bypass_ramp_length_;
      // Starts from the present gain, not from the old target, so reversing halfway through a ramp
      // causes no jump.
      bypass_step_ = (target - bypass_gain_) / static_cast<float>(bypass_ramp_length_);
    } else {
      bypass_gain_ = bypass_target_ = target;
      bypass_steps_left_ = 0;
    }
  }

  const int ring = latency_samples_ + 1;
  float peak_left = 0.0f, peak_right = 0.0f, largest_reduction = 0.0f;
  float* out_left = buffer.getWritePointer(0);
  float* out_right = processed == 2 ? buffer.getWritePointer(1) : nullptr;

  // Splits blocks longer than the prepared size: 1200 samples with max_block_ 512 run as 512, 512
  // and 176. The chain, delay and ramp states carry over between pieces.
  for (int start = 0; start < n_total; start += max_block_) {
    const int n = std::min(max_block_, n_total - start);
    float* work_l = work_buffer_.getWritePointer(0);
    float* work_r = work_buffer_.getWritePointer(1);
    float* dry_l = dry_buffer_.getWritePointer(0);
    float* dry_r = dry_buffer_.getWritePointer(1);

    for (int i = 0; i < n; ++i) {
      const float l = clean_input(out_left[start + i]);
      // Mono feeds the same sample to both sides, since the oversampler and the chain work in
      // stereo.
      const float r = out_right != nullptr ? clean_input(out_right[start + i]) : l;
      work_l[i] = l;
      work_r[i] = r;
      dry_delay_left_[static_cast<std::size_t>(delay_write_pos_)] = l;
      dry_delay_right_[static_cast<std::size_t>(delay_write_pos_)] = r;
      // After the advance, the position points at the oldest sample. With latency 3 the ring has 4
      // slots, and the slot after the one just written holds the input from 3 samples ago. With
      // latency 0 the single slot returns the current sample.
      delay_write_pos_ = (delay_write_pos_ + 1) % ring;
      dry_l[i] = dry_delay_left_[static_cast<std::size_t>(delay_write_pos_)];
      dry_r[i] = dry_delay_right_[static_cast<std::size_t>(delay_write_pos_)];
    }

    juce::dsp::AudioBlock<float> work_block(work_buffer_);
    auto sub_block = work_block.getSubBlock(0, static_cast<std::size_t>(n));
    auto up = oversampler_.processSamplesUp(juce::dsp::AudioBlock<const float>(sub_block));
    float* up_l = up.getChannelPointer(0);
    float* up_r = up.getChannelPointer(1);
    for (std::size_t j = 0; j < up.getNumSamples(); ++j) {
      chain_.process_frame(up_l[j], up_r[j]);
      largest_reduction = std::max(largest_reduction, chain_.gain_reduction_db());
    }
    // Writes the result back into work_buffer_, so work_l and work_r hold the wet signal from here
    // on.
    oversampler_.processSamplesDown(sub_block);

    for (int i = 0; i < n; ++i) {
      if (bypass_steps_left_ > 0) {
        --bypass_steps_left_;
        // The last step lands on the target exactly, so rounding in the added steps cannot leave a
        // trace of the other path.
        bypass_gain_ = bypass_steps_left_ == 0 ? bypass_target_ : bypass_gain_ + bypass_step_;
      }
      const float g = bypass_gain_;
      auto mix = [g](float w, float d) {
        // At both ends one path is taken unchanged, which makes full bypass a pure delayed copy of
        // the cleaned input.
        float out = g >= 1.0f ? d : (g <= 0.0f ? w : w + (d - w) * g);
        return std::isfinite(out) ? out : 0.0f;
      };
      const float l = mix(work_l[i], dry_l[i]);
      out_left[start + i] = l;
      peak_left = std::max(peak_left, std::abs(l));
      if (out_right != nullptr) {
        const float r = mix(work_r[i], dry_r[i]);
        out_right[start + i] = r;
        peak_right = std::max(peak_right, std::abs(r));
      }
    }
  }

  // Depends on elapsed time, not on block count: the peak falls to about 37 % in 0.65 s. A block
  // of 480 samples at 48 kHz multiplies it by about 0.985.
  const auto fall = static_cast<float>(std::exp(-n_total / (0.65 * sample_rate_)));
  meters.output_peak_left = std::max(meters.output_peak_left.load() * fall, peak_left);
  meters.output_peak_right =
      std::max(meters.output_peak_right.load() * fall, processed == 2 ? peak_right : peak_left);
  // Scaled by the wet share at the end of the block, so full bypass shows no reduction.
  meters.gain_reduction = largest_reduction * (1.0f - bypass_gain_);
}

double VEKProcessor::getTailLengthSeconds() const { return 0.1; }
bool VEKProcessor::acceptsMidi() const { return false; }
bool VEKProcessor::producesMidi() const { return false; }

// Bypass through this parameter and through processBlockBypassed lead to the same ramp in render.
juce::AudioProcessorParameter* VEKProcessor::getBypassParameter() const { return param_objects_[p_bypass]; }

juce::AudioProcessorEditor* VEKProcessor::createEditor() { return new VEKEditor(*this); }
bool VEKProcessor::hasEditor() const { return true; }

int VEKProcessor::getNumPrograms() { return program_count; }
int VEKProcessor::getCurrentProgram() { return current_preset; }
void VEKProcessor::setCurrentProgram(int index) {
  if (index < 0 || index >= program_count) return;
  apply_factory_preset(index);
  // Hosts reread every parameter only when told that the program changed.
  updateHostDisplay(ChangeDetails().withProgramChanged(true));
}

const juce::String VEKProcessor::getProgramName(int index) {
  if (index < 0 || index >= program_count) return {};
  return factory_presets[static_cast<std::size_t>(index)].name;
}

void VEKProcessor::changeProgramName(int, const juce::String&) {}

juce::StringArray VEKProcessor::factory_preset_names() const {
  juce::StringArray names;
  for (const FactoryPreset& preset : factory_presets) names.add(preset.name);
  return names;
}

void VEKProcessor::apply_factory_preset(int index) {
  if (index < 0 || index >= program_count) return;
  // The false clears bypass too, so choosing a preset always returns to the processed sound.
  const ParamValues values = values_of(factory_presets[static_cast<std::size_t>(index)].values, false);
  for (std::size_t i = 0; i < values.size(); ++i) {
    juce::RangedAudioParameter* parameter = param_objects_[i];
    // The call expects the host's 0..1 scale: an inputTrim of 0 in the range -12..12 is sent as
    // 0.5.
    parameter->setValueNotifyingHost(parameter->convertTo0to1(values[i]));
  }
  current_preset = index;
  fresh = false;
}

bool VEKProcessor::differs_from_current_preset() const { return preset_differs(current_values(), current_preset); }

float VEKProcessor::parameter_value(const juce::String& id) const {
  for (std::size_t i = 0; i < param_specs.size(); ++i)
    if (id == param_specs[i].id) return raw_values_[i]->load();
  return 0.0f;
}

void VEKProcessor::getStateInformation(juce::MemoryBlock& dest) {
  juce::ValueTree state = parameters.copyState();
  // Once a loaded state has set `fresh`, it is saved as true even if the values have moved back to
  // the preset; applying a preset clears it.
  const bool differs = fresh || preset_differs(current_values(), current_preset);
  state.setProperty("preset", current_preset, nullptr);
  state.setProperty("schema", 1, nullptr);
  state.setProperty("fresh", differs, nullptr);
  if (const std::unique_ptr<juce::XmlElement> xml = state.createXml()) copyXmlToBinary(*xml, dest);
}

void VEKProcessor::setStateInformation(const void* data, int size) {
  if (data == nullptr || size <= 0) return;
  const std::unique_ptr<juce::XmlElement> xml = getXmlFromBinary(data, size);
  if (xml == nullptr || !xml->hasTagName(parameters.state.getType().toString())) return;
  const juce::ValueTree loaded = juce::ValueTree::fromXml(*xml);
  if (!loaded.isValid()) return;

  // Edits a copy of the present tree, so unknown entries in the loaded data are ignored and the
  // swap happens in one step at replaceState.
  juce::ValueTree next = parameters.copyState();
  ParamValues values{};
  for (std::size_t i = 0; i < param_specs.size(); ++i) {
    const ParamSpec& spec = param_specs[i];
    // A parameter the data lacks, or one that is not finite, gets its default instead of keeping
    // its present value. A stored inputTrim of 40 is clamped to 12.
    float v = spec.default_value;
    const juce::ValueTree child = loaded.getChildWithProperty("id", spec.id);
    if (child.isValid() && child.hasProperty("value")) {
      const float stored = static_cast<float>(child.getProperty("value"));
      if (std::isfinite(stored)) v = std::clamp(stored, spec.min, spec.max);
    }
    juce::ValueTree target = next.getChildWithProperty("id", spec.id);
    if (target.isValid()) target.setProperty("value", v, nullptr);
    values[i] = v;
  }
  // Clamping keeps the index usable for the preset table: 20 becomes 13, and a missing entry
  // becomes 0.
  const int preset = std::clamp(static_cast<int>(loaded.getProperty("preset", 0)), 0, program_count - 1);
  next.setProperty("preset", preset, nullptr);
  next.setProperty("schema", 1, nullptr);
  parameters.replaceState(next);
  current_preset = preset;
  fresh = static_cast<bool>(loaded.getProperty("fresh", false)) || preset_differs(values, preset);
}

bool VEKProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const {
  const juce::AudioChannelSet in = layouts.getMainInputChannelSet();
  const juce::AudioChannelSet out = layouts.getMainOutputChannelSet();
  // Input and output must match because render writes its result over the channels it read.
  if (in.isDisabled() || out.isDisabled() || in != out) return false;
  return in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo();
}

}  // namespace vek

// The plug-in entry point the VST3 wrapper calls.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new vek::VEKProcessor(); }
