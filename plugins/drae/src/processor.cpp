/*
 * Connects the host to the engine: parameters are copied into the engine settings once per block,
 * audio is processed in place, and a delayed dry copy is kept for a click-free bypass.
 * prepareToPlay fixes the channel count, latency and dry ring that processBlock relies on.
 * processBlock splits the block into chunks for process_chunk, then publishes peaks and a mono mix
 * for display through atomics and a lock-free FIFO. Programs are the factory presets, and saved
 * state also carries the window scale.
 */
#include "processor.h"

#include "editor.h"
#include "factory_presets.h"
#include "state_blob.h"

#include <algorithm>
#include <cmath>

namespace drae {

namespace {

// +36 dBFS: far above any level a bass signal reaches.
constexpr float input_limit = 64.0f;

// What the host hands over, made safe to enter a filter or an envelope: a NaN,
// an infinity or a sample beyond the limit is a fault, not a signal, and
// becomes silence (held at the limit it would still throw every level the
// engine learns far off for seconds).
float clean_input(float x) { return std::isfinite(x) && std::abs(x) <= input_limit ? x : 0.0f; }

}  // namespace

DraeProcessor::DraeProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      parameters(*this, &undo_manager, "DRAE", create_layout()),
      presets(parameters, preset_product()) {
  presets.set_current_name("Default");
  // The lookup has to wait until the tree has been built; from here on the audio thread reads
  // through the stored pointers.
  params_.fill(parameters);
  bypass_parameter_ = dynamic_cast<juce::AudioParameterBool*>(parameters.getParameter("bypass"));
}

DraeProcessor::~DraeProcessor() = default;

const juce::String DraeProcessor::getName() const { return "DRAE"; }

void DraeProcessor::take_snapshot() {
  // The indices follow parameter_ids and the fallbacks repeat the layout's defaults. Index 10,
  // bypass, is missing here because processBlock handles it outside the engine.
  EngineSettings& s = engine_.settings;
  s.drae = params_.get(0, 60.0f);
  s.clean = params_.get(1, 50.0f);
  s.punch = params_.get(2, 50.0f);
  s.tone = params_.get(3, 60.0f);
  s.low = params_.get(4, 0.0f);
  s.bite = params_.get(5, 0.0f);
  // The raw value is a float, so it is rounded and then clamped to a valid character index.
  s.character = std::clamp(juce::roundToInt(params_.get(6, 2.0f)), 0, character_count - 1);
  s.output = params_.get(7, 0.0f);
  s.listen = params_.get(8, 0.0f) > 0.5f;
  s.auto_adapt = params_.get(9, 1.0f) > 0.5f;
}

void DraeProcessor::prepareToPlay(double sample_rate, int) {
  sample_rate_ = sample_rate;
  const auto* out = getBus(false, 0);
  prepared_channels_ = out != nullptr && out->getNumberOfChannels() > 0
                           ? std::clamp(out->getNumberOfChannels(), 1, 2)
                           : 1;
  engine_.prepare(sample_rate, prepared_channels_);
  take_snapshot();
  latency_ = engine_.latency();
  setLatencySamples(latency_);
  // The ring always has room for two channels, so it is allocated on the first call only. Later
  // calls clear it, and only if audio has been written since.
  if (dry_delay_.size() != 2u * dry_ring_size) {
    dry_delay_.assign(2u * dry_ring_size, 0.0f);
  } else if (dry_written_) {
    std::fill(dry_delay_.begin(), dry_delay_.end(), 0.0f);
  }
  dry_written_ = false;
  dry_write_pos_ = 0;
  // 30 ms, which is 1440 samples at 48 kHz.
  ramp_length_ = static_cast<int>(std::floor(sample_rate * 0.03));
  bypass_mix_.reset(std::max(ramp_length_, 1));
  // The mix is 1 for processed and 0 for dry. Setting current and target together starts playback
  // in the right state without a fade.
  bypass_mix_.setCurrentAndTargetValue(params_.get(10, 0.0f) > 0.5f ? 0.0f : 1.0f);
}

void DraeProcessor::releaseResources() {}

void DraeProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) {
  juce::ScopedNoDenormals no_denormals;
  const int channels = getBus(true, 0) != nullptr ? getBus(true, 0)->getNumberOfChannels() : 0;
  // The smallest of the three counts keeps every later channel access within the bus, the prepared
  // engine and the buffer.
  const int n = std::min({channels, prepared_channels_, buffer.getNumChannels()});
  const int samples = buffer.getNumSamples();
  if (n < 1 || samples < 1) return;

  const float wet = params_.get(10, 0.0f) > 0.5f ? 0.0f : 1.0f;
  // The ramp is given a new target only when the bypass state has changed.
  if (std::abs(wet - bypass_mix_.getTargetValue()) > 1e-6f) {
    if (ramp_length_ < 1)
      bypass_mix_.setCurrentAndTargetValue(wet);
    else
      bypass_mix_.setTargetValue(wet);
  }
  take_snapshot();

  // The dry ring must still hold the sample `latency` back for every sample
  // of a chunk, so longer host blocks are processed in pieces.
  const int chunk = std::max(1, dry_ring_size - latency_);
  // Reads reach latency_ samples behind the chunk start and writes run up to the chunk's end.
  // Together they span at most the ring, so no sample is overwritten before it is read.
  for (int start = 0; start < samples; start += chunk) process_chunk(buffer, start, std::min(chunk, samples - start), n);

  // Peaks are taken after the bypass mix, so they show what the host receives. In mono both sides
  // read channel 0.
  float peak_left = 0.0f, peak_right = 0.0f;
  const float* left = buffer.getReadPointer(0);
  const float* right = buffer.getReadPointer(n > 1 ? 1 : 0);
  for (int t = 0; t < samples; ++t) {
    peak_left = std::max(peak_left, std::abs(left[t]));
    peak_right = std::max(peak_right, std::abs(right[t]));
  }
  // A failed exchange reloads previous, and the loop tries again only while value is still larger.
  // A higher peak stored meanwhile by another thread is therefore never lowered.
  auto raise = [](std::atomic<float>& stored, float value) {
    float previous = stored.load(std::memory_order_relaxed);
    while (value > previous && !stored.compare_exchange_weak(previous, value)) {
    }
  };
  raise(output_peak_left, peak_left);
  raise(output_peak_right, peak_right);

  // If the reader falls behind, the samples that do not fit are dropped, so the audio thread never
  // waits.
  const int count = std::min(scope_fifo.getFreeSpace(), samples);
  if (count > 0) {
    int start1, size1, start2, size2;
    // The free space may wrap around the end of the buffer, hence two ranges; the second continues
    // at sample size1. Nothing becomes readable until finishedWrite.
    scope_fifo.prepareToWrite(count, start1, size1, start2, size2);
    auto mono = [&](int t) { return n > 1 ? (left[t] + right[t]) * 0.5f : left[t]; };
    for (int i = 0; i < size1; ++i) scope_samples[static_cast<std::size_t>(start1 + i)] = mono(i);
    for (int i = 0; i < size2; ++i) scope_samples[static_cast<std::size_t>(start2 + i)] = mono(size1 + i);
    scope_fifo.finishedWrite(size1 + size2);
  }

  for (int c = n; c < buffer.getNumChannels(); ++c)
    if (c < getTotalNumOutputChannels()) buffer.clear(c, 0, samples);
}

// The order matters: the input is stored in the dry ring before the engine overwrites the buffer,
// and the bypass mix comes last, so it also covers a chunk in which the engine was reset.
void DraeProcessor::process_chunk(juce::AudioBuffer<float>& buffer, int start, int samples, int n) {
  // Masking replaces a modulo, which requires dry_ring_size to be a power of two.
  constexpr int mask = dry_ring_size - 1;
  for (int c = 0; c < n; ++c) {
    float* in = buffer.getWritePointer(c, start);
    float* ring = dry_delay_.data() + static_cast<std::size_t>(c) * dry_ring_size;
    for (int t = 0; t < samples; ++t) {
      // The engine and the dry ring get the same cleaned sample, so a bad input value does not
      // come through in bypass either.
      in[t] = clean_input(in[t]);
      ring[(dry_write_pos_ + t) & mask] = in[t];
    }
  }
  dry_written_ = true;

  float* channels[2] = {buffer.getWritePointer(0, start), n > 1 ? buffer.getWritePointer(1, start) : nullptr};
  engine_.process(channels, n, samples);
  // A state that has become NaN or infinite would never recover: the engine
  // starts again and what it gave in this chunk is silenced where not finite.
  bool finite = engine_.state_is_finite();
  for (int c = 0; c < n; ++c)
    for (int t = 0; t < samples; ++t)
      if (!std::isfinite(channels[c][t])) {
        channels[c][t] = 0.0f;
        finite = false;
      }
  if (!finite) engine_.reset();

  // The mix is skipped only when fully processed and settled. The engine runs even while bypassed,
  // so its state is current when the effect fades back in.
  if (bypass_mix_.getCurrentValue() < 1.0f || bypass_mix_.getTargetValue() < 1.0f) {
    for (int t = 0; t < samples; ++t) {
      const float v = bypass_mix_.getNextValue();
      // The dry sample is taken latency_ back to line up with the engine's output. A negative
      // index wraps correctly: -95 & mask is 95 below the ring size.
      const int read = (t + dry_write_pos_ - latency_) & mask;
      for (int c = 0; c < n; ++c) {
        const float dry = dry_delay_[static_cast<std::size_t>(c) * dry_ring_size + static_cast<std::size_t>(read)];
        // With v = 0.25 the output is three quarters dry and one quarter processed.
        channels[c][t] = (1.0f - v) * dry + v * channels[c][t];
      }
    }
  }
  // Moved only now, because the reads above count from the start of the chunk.
  dry_write_pos_ = (dry_write_pos_ + samples) & mask;
}

double DraeProcessor::getTailLengthSeconds() const { return 0.1; }
bool DraeProcessor::acceptsMidi() const { return false; }
bool DraeProcessor::producesMidi() const { return false; }
bool DraeProcessor::isMidiEffect() const { return false; }
void DraeProcessor::reset() {}
juce::AudioProcessorParameter* DraeProcessor::getBypassParameter() const { return bypass_parameter_; }

juce::AudioProcessorEditor* DraeProcessor::createEditor() { return new DraeEditor(*this); }
bool DraeProcessor::hasEditor() const { return true; }

int DraeProcessor::getNumPrograms() { return static_cast<int>(presets.factory_presets().size()); }
int DraeProcessor::getCurrentProgram() { return current_program_; }

void DraeProcessor::setCurrentProgram(int index) {
  // An index out of range is ignored, and the current program stays.
  if (index < 0 || index >= getNumPrograms()) return;
  current_program_ = index;
  presets.load_factory(index);
  // Hosts reread every parameter only when told that the program changed.
  updateHostDisplay(ChangeDetails().withProgramChanged(true));
}

const juce::String DraeProcessor::getProgramName(int index) {
  if (index < 0 || index >= getNumPrograms()) return {};
  return presets.factory_presets()[static_cast<std::size_t>(index)].name;
}

void DraeProcessor::changeProgramName(int, const juce::String&) {}

void DraeProcessor::getStateInformation(juce::MemoryBlock& dest) {
  tkv::write_state_blob(parameters, presets, ui_scale.load(), "1.0.3", dest);
}

void DraeProcessor::setStateInformation(const void* data, int size) {
  tkv::read_state_blob(parameters, presets, ui_scale, data, size);
}

bool DraeProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const {
  const auto in = layouts.getMainInputChannelSet();
  const auto out = layouts.getMainOutputChannelSet();
  // Input and output must match, because the audio is processed in place; mono to stereo is
  // refused.
  return in == out && (out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo());
}

}  // namespace drae

// The caller takes ownership of the new processor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new drae::DraeProcessor(); }
