#pragma once
// "sampler": plays one sample, handed over as a shared SampleSource,
// chromatically across a key range. 32 voices read the sample at their own
// rate with four-point cubic interpolation, shaped by an ADSR envelope, with
// key and velocity ranges, a start offset, forward or ping-pong loops and a
// one-shot mode. Channel messages are ignored.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "davud/dsp/plugin.h"
#include "davud/dsp/plugins/adsr.h"
#include "davud/dsp/plugins/instrument_events.h"

namespace davud_dsp::plugins::sampler {

const PluginInfo& sampler_info();

enum class LoopMode : std::uint8_t { Off, Forward, PingPong };

// Values derived from the parameters.
struct SamplerSettings {
  double loop_low = 0.0;   // fraction of the sample
  double loop_high = 1.0;
  double root = 60.0;
  double pitch_offset = 0.0;  // semitones
  double start = 0.0;         // fraction of the sample
  float velocity_sensitivity = 0.7f;
  std::uint8_t key_low = 0;
  std::uint8_t key_high = 127;
  std::uint8_t velocity_low = 1;
  std::uint8_t velocity_high = 127;
  LoopMode loop_mode = LoopMode::Off;
  bool key_tracking = true;
  bool one_shot = false;
};

struct SamplerVoice {
  double position = 0.0;  // in source frames
  double rate = 1.0;      // source frames per output frame
  synth::Adsr env;
  float velocity_gain = 0.0f;
  std::uint8_t note = 0;
  bool held = false;
  bool forward = true;
  bool looping = false;
};

// The four-point Catmull-Rom value of a sample list at a fractional
// position; reads past the end give 0, a non-finite result gives 0.
float interpolate(std::span<const float> samples, double position);
// The same for a channel whose samples may lie apart.
float interpolate(SampleChannel samples, double position);

class Sampler final : public Plugin {
 public:
  static constexpr std::size_t kVoices = 32;

  Sampler();

  const PluginInfo& info() const override { return sampler_info(); }
  void prepare(float sample_rate, std::size_t max_block, std::size_t channels) override;
  void reset() override;
  bool set_param(std::string_view id, float value) override;
  std::optional<float> param(std::string_view id) const override { return params_.get(id); }
  void process(Channels channels, std::size_t frames) override;
  std::size_t tail_samples() const override;
  void note_on(std::size_t offset, std::uint8_t note, std::uint8_t velocity) override;
  void note_off(std::size_t offset, std::uint8_t note) override;
  void all_notes_off() override;
  // Stops every voice and keeps the new source (nothing clears it).
  bool set_sample(std::shared_ptr<const SampleSource> sample) override;

  void update();
  void apply(const synth::EventKind& event);

  const SamplerSettings& settings() const { return settings_; }
  const std::array<SamplerVoice, kVoices>& voices() const { return voices_; }
  std::uint64_t take_dropped_events() { return core_.events.take_dropped(); }

 private:
  void silence_voices();
  void start_note(std::uint8_t note, std::uint8_t velocity);
  void release_note(std::uint8_t note);

  Params params_;
  synth::InstrumentCore core_;
  std::array<SamplerVoice, kVoices> voices_{};
  SamplerSettings settings_;
  std::shared_ptr<const SampleSource> source_;
  std::uint64_t frames_ = 0;
  synth::AdsrSettings amp_settings_;
  float source_rate_ = kDefaultSampleRate;
};

}  // namespace davud_dsp::plugins::sampler
