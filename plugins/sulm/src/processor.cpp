/*
 * Runs the strip engine at an oversampled rate inside a JUCE plug-in. prepareToPlay builds every
 * oversampler the quality settings can select, so a later switch in render only picks another one
 * and sets the engine up again. render cleans the input, raises its rate, runs the engine, lowers
 * the rate and blends the result with a delayed dry copy for the bypass. Meter values leave
 * through atomics for the editor, and a latency change found during processing reaches the host
 * through the asynchronous updater.
 */
#include "processor.h"

#include "editor.h"
#include "state_blob.h"

#include <algorithm>
#include <cmath>

namespace tkv {

namespace {

// Length of the dry ring in samples. The reported latency must stay below it, or the read position
// would no longer point at the matching input sample.
constexpr int dry_delay_length = 8192;
// The internal rate aimed at by each quality choice, in the order of the parameter's list.
constexpr std::array<double, 3> quality_rates{88200.0, 176400.0, 352800.0};

// Keeps the larger of the stored and the new value. A failed exchange reloads current, so the loop
// ends once the new value is stored or is no longer the larger one; a NaN compares false and is
// never stored.
void raise(std::atomic<float>& stored, float value) {
  float current = stored.load(std::memory_order_relaxed);
  while (value > current && !stored.compare_exchange_weak(current, value, std::memory_order_relaxed)) {
  }
}

// +36 dBFS: far above any level an input stage meets.
constexpr double input_limit = 64.0;

// What the host hands over, made safe to enter a filter or an envelope: a NaN,
// an infinity or a sample beyond the limit is a fault, not a signal, and
// becomes silence (held at the limit it would still hold the compressor down
// long after).
double clean_input(double x) { return std::isfinite(x) && std::abs(x) <= input_limit ? x : 0.0; }

float db_or_floor(double x) {
  return x > 0.0 ? static_cast<float>(std::max(20.0 * std::log10(x), -100.0)) : -100.0f;
}

}  // namespace

TKVAudioProcessor::TKVAudioProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      apvts(*this, &undo_manager, "SulmII", create_parameter_layout()),
      preset_store(apvts, sulm_preset_product()),
      strip_params_(apvts) {
  // Looking the pointers up once spares the audio thread a search by name in each block.
  quality_value_ = apvts.getRawParameterValue("quality");
  lin_phase_value_ = apvts.getRawParameterValue("linPhase");
  bypass_value_ = apvts.getRawParameterValue("bypass");
  bypass_parameter_ = dynamic_cast<juce::AudioParameterBool*>(apvts.getParameter("bypass"));
  // setup has to come before set_settings, which then jumps straight to its targets. The rate is
  // provisional until prepareToPlay supplies the real one.
  engine_.setup(48000.0, 2);
  engine_.set_settings(StripSettings{});
}

// An update still pending would otherwise call handleAsyncUpdate on a destroyed object.
TKVAudioProcessor::~TKVAudioProcessor() { cancelPendingUpdate(); }

const juce::String TKVAudioProcessor::getName() const { return "SULM II"; }

void TKVAudioProcessor::prepareToPlay(double sample_rate, int maximum_block) {
  sample_rate_ = sample_rate;
  // The host's figure only sizes the buffers; render splits anything longer.
  maximum_block_ = std::max(maximum_block, 16);
  const juce::AudioProcessor::Bus* input = getBus(true, 0);
  const int input_channels = input != nullptr ? input->getNumberOfChannels() : 0;
  prepared_channels_ = std::clamp(input_channels, 1, 2);

  using Oversampling = juce::dsp::Oversampling<double>;
  // The first index is the filter type, 0 for IIR and 1 for linear-phase FIR, and the second is
  // the exponent of the factor, so m = 3 means 8 times. update_oversampling selects with the same
  // two indices.
  for (int type = 0; type < 2; ++type)
    for (int m = 0; m < 4; ++m) {
      auto oversampler = std::make_unique<Oversampling>(
          static_cast<std::size_t>(prepared_channels_), static_cast<std::size_t>(m),
          type == 0 ? Oversampling::filterHalfBandPolyphaseIIR : Oversampling::filterHalfBandFIREquiripple, true,
          false);
      oversampler->initProcessing(static_cast<std::size_t>(maximum_block_));
      oversamplers_[static_cast<std::size_t>(type)][static_cast<std::size_t>(m)] = std::move(oversampler);
    }
  if (work_buffer_.getNumChannels() != 2 || work_buffer_.getNumSamples() != maximum_block_)
    work_buffer_.setSize(2, maximum_block_);
  if (dry_delay_.getNumChannels() != 2 || dry_delay_.getNumSamples() != dry_delay_length)
    dry_delay_.setSize(2, dry_delay_length);
  // Clearing the ring keeps audio from before the restart out of the bypass signal.
  dry_delay_.clear();
  dry_delay_write_ = 0;

  bypass_mix_.reset(sample_rate, 0.025);
  // Starts at the present bypass state without a fade; later changes ramp over 25 ms.
  bypass_mix_.setCurrentAndTargetValue(bypass_value_->load() > 0.5f ? 1.0 : 0.0);

  // Forced, because the sample rate or channel count may have changed while the factor stayed the
  // same. It must follow the loop above, since it reads the latency of the chosen oversampler.
  update_oversampling(static_cast<int>(quality_value_->load()), lin_phase_value_->load() > 0.5f, true);
  // The forced call does not trigger the asynchronous update, so the latency is reported directly
  // here.
  if (strip_latency_ != getLatencySamples()) setLatencySamples(strip_latency_);
  num_channels.store(prepared_channels_);
}

void TKVAudioProcessor::releaseResources() {}

// Takes the smallest power of two that brings the sample rate up to the chosen target, with 8
// times as the ceiling. At 48 kHz, "High" needs 176.4 kHz and gets exponent 2, or 192 kHz.
void TKVAudioProcessor::update_oversampling(int quality, bool linear_phase, bool force) {
  const int q = std::clamp(quality, 0, 2);
  // The 1 percent tolerance keeps a rate just below a standard one from doubling the factor: 44056
  // Hz times 2 is 88112 and still counts for the 88200 target.
  const double accepted = quality_rates[static_cast<std::size_t>(q)] * 0.99;
  int m = 0;
  while (m < 3 && sample_rate_ * static_cast<double>(1 << m) < accepted) ++m;
  const int filter = linear_phase ? 1 : 0;
  // render calls this in every block, so an unchanged choice must leave here. A new quality that
  // leads to the same factor, such as Eco and High at 192 kHz, does not restart the engine either.
  if (!force && m == os_exponent.load(std::memory_order_relaxed) && filter == os_linear_phase_) return;

  os_exponent.store(m);
  os_linear_phase_ = filter;
  os_quality_ = q;
  const double rate = sample_rate_ * static_cast<double>(1 << m);
  internal_rate.store(rate);
  engine_.setup(rate, prepared_channels_);
  engine_.set_settings(strip_params_.read());

  juce::dsp::Oversampling<double>* oversampler =
      oversamplers_[static_cast<std::size_t>(filter)][static_cast<std::size_t>(m)].get();
  int latency = 0;
  if (oversampler != nullptr) {
    oversampler->reset();
    // The oversampler may report a fraction of a sample, while the host and the dry ring need a
    // whole number.
    latency = static_cast<int>(std::lround(oversampler->getLatencyInSamples()));
  }
  if (latency != strip_latency_) {
    strip_latency_ = latency;
    pending_latency_.store(latency);
    // The host is told from the message thread; render uses the new strip_latency_ at once for the
    // dry path.
    if (!force) triggerAsyncUpdate();
  }
}

void TKVAudioProcessor::handleAsyncUpdate() {
  const int latency = pending_latency_.load();
  if (latency != getLatencySamples()) setLatencySamples(latency);
}

void TKVAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) { render(buffer); }

void TKVAudioProcessor::processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer&) { render(buffer); }

template <typename Sample>
void TKVAudioProcessor::render(juce::AudioBuffer<Sample>& buffer) {
  const juce::ScopedNoDenormals no_denormals;
  const juce::AudioProcessor::Bus* input = getBus(true, 0);
  const int input_channels = input != nullptr ? input->getNumberOfChannels() : 0;
  const int n = std::min({input_channels, prepared_channels_, buffer.getNumChannels()});
  const int total = buffer.getNumSamples();
  // Before prepareToPlay there is no oversampler, and the buffer is left as it came.
  if (n < 1 || total < 1 || oversamplers_[0][0] == nullptr) return;

  update_oversampling(static_cast<int>(quality_value_->load()), lin_phase_value_->load() > 0.5f, false);
  juce::dsp::Oversampling<double>& oversampler =
      *oversamplers_[static_cast<std::size_t>(os_linear_phase_)][static_cast<std::size_t>(os_exponent.load())];
  // One snapshot serves the whole call, so all sub-blocks share the same settings.
  const StripSettings settings = strip_params_.read();
  const double bypass_target = bypass_value_->load() > 0.5f ? 1.0 : 0.0;
  if (bypass_target != bypass_mix_.getTargetValue()) bypass_mix_.setTargetValue(bypass_target);

  // The work buffer and the oversamplers hold maximum_block_ samples. With 512, a host block of
  // 1200 runs as 512, 512 and 176.
  for (int start = 0; start < total; start += maximum_block_) {
    const int len = std::min(maximum_block_, total - start);
    for (int ch = 0; ch < n; ++ch) {
      const Sample* source = buffer.getReadPointer(ch, start);
      double* work = work_buffer_.getWritePointer(ch);
      for (int i = 0; i < len; ++i) work[i] = clean_input(static_cast<double>(source[i]));
    }
    engine_.set_settings(settings);

    juce::dsp::AudioBlock<double> block =
        juce::dsp::AudioBlock<double>(work_buffer_).getSubsetChannelBlock(0, static_cast<std::size_t>(n))
            .getSubBlock(0, static_cast<std::size_t>(len));
    juce::dsp::AudioBlock<double> up = oversampler.processSamplesUp(juce::dsp::AudioBlock<const double>(block));
    std::array<double*, 2> up_channels{up.getChannelPointer(0), n > 1 ? up.getChannelPointer(1) : nullptr};
    // The engine works in place on the oversampler's own memory, from which processSamplesDown
    // then writes the result back into work_buffer_.
    engine_.process(up_channels.data(), n, static_cast<int>(up.getNumSamples()));
    oversampler.processSamplesDown(block);
    // A state that has become NaN or infinite would never recover: the strip
    // and the oversampler start again, and what they gave in this sub-block is
    // silenced where not finite.
    bool finite = engine_.state_is_finite();
    for (int ch = 0; ch < n; ++ch) {
      double* work = work_buffer_.getWritePointer(ch);
      for (int i = 0; i < len; ++i)
        if (!std::isfinite(work[i])) {
          work[i] = 0.0;
          finite = false;
        }
    }
    if (!finite) {
      // setup clears all filter and detector states, and set_settings must follow so that the
      // smoothers start at their targets.
      engine_.setup(engine_.internal_rate(), prepared_channels_);
      engine_.set_settings(settings);
      oversampler.reset();
    }

    const int latency = strip_latency_;
    for (int i = 0; i < len; ++i) {
      // Drawn once per sample, outside the channel loop, so both channels fade alike and the ramp
      // keeps its length.
      const double b = bypass_mix_.getNextValue();
      const int read = (dry_delay_write_ - latency + dry_delay_length) %
                       dry_delay_length;
      for (int ch = 0; ch < n; ++ch) {
        double* dry = dry_delay_.getWritePointer(ch);
        // The host buffer still holds the input here, as the output is copied over it only after
        // this loop. The ring is fed even when bypass is off, so a fade finds its history ready;
        // writing before reading makes a latency of 0 return the current sample.
        dry[dry_delay_write_] = clean_input(static_cast<double>(buffer.getSample(ch, start + i)));
        if (b > 0.0) {
          double* work = work_buffer_.getWritePointer(ch);
          work[i] = work[i] * (1.0 - b) + dry[read] * b;
        }
      }
      dry_delay_write_ = (dry_delay_write_ + 1) % dry_delay_length;
    }

    for (int ch = 0; ch < n; ++ch) {
      const double* work = work_buffer_.getReadPointer(ch);
      Sample* destination = buffer.getWritePointer(ch, start);
      for (int i = 0; i < len; ++i) destination[i] = static_cast<Sample>(work[i]);
    }
    publish_meters();
  }

  if (!buffer.hasBeenCleared())
    for (int ch = n; ch < std::min(buffer.getNumChannels(), getTotalNumOutputChannels()); ++ch)
      buffer.clear(ch, 0, total);
}

// Called after each sub-block because the engine starts its results afresh on every process call.
// Engine levels count 1.0 as 0 dBu, so the plain decibel conversion gives dBu; the gain reduction
// is already in dB.
void TKVAudioProcessor::publish_meters() {
  const StripBlockResults& r = engine_.results();
  const int n = engine_.channels();
  for (int ch = 0; ch < n; ++ch)
    raise(output_peak_db[static_cast<std::size_t>(ch)],
                            db_or_floor(r.output_peak[static_cast<std::size_t>(ch)]));
  raise(preamp_peak_db, db_or_floor(r.preamp_peak));
  raise(gain_reduction_db, static_cast<float>(r.gain_reduction));
  if (r.de_ess_active) de_ess_active.store(true);
  if (r.clipped) clipped.store(true);
}

juce::AudioProcessorParameter* TKVAudioProcessor::getBypassParameter() const { return bypass_parameter_; }

juce::AudioProcessorEditor* TKVAudioProcessor::createEditor() {
  return new TKVEditor(*this);
}

int TKVAudioProcessor::getNumPrograms() { return static_cast<int>(preset_store.factory_presets().size()); }

void TKVAudioProcessor::setCurrentProgram(int index) {
  // As an unsigned number a negative index becomes very large, so one comparison rejects both
  // ends.
  if (static_cast<unsigned>(index) >= static_cast<unsigned>(getNumPrograms())) return;
  current_program_ = index;
  preset_store.load_factory(index);
  // Hosts reread every parameter only when told that the program changed.
  updateHostDisplay(ChangeDetails().withProgramChanged(true));
}

const juce::String TKVAudioProcessor::getProgramName(int index) {
  if (static_cast<unsigned>(index) >= static_cast<unsigned>(getNumPrograms())) return {};
  return juce::String(preset_store.factory_presets()[static_cast<std::size_t>(index)].name);
}

void TKVAudioProcessor::getStateInformation(juce::MemoryBlock& destination) {
  write_state_blob(apvts, preset_store, ui_scale.load(), plugin_version, destination);
}

void TKVAudioProcessor::setStateInformation(const void* data, int size) {
  (void)read_state_blob(apvts, preset_store, ui_scale, data, size);
}

// Input and output must match, since render writes each channel back over its own input.
bool TKVAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const {
  const juce::AudioChannelSet in = layouts.getMainInputChannelSet();
  const juce::AudioChannelSet out = layouts.getMainOutputChannelSet();
  return in == out && (in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo());
}

}  // namespace tkv

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new tkv::TKVAudioProcessor(); }
