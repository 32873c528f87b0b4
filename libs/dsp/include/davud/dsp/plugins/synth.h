#pragma once
// "subtractive_synth": a 16-voice subtractive synthesizer. Per voice two
// oscillators are mixed, run through a resonant two-pole state-variable
// low-pass swept by a filter envelope and shaped by an amplitude envelope;
// voices glide, follow velocity, the sustain pedal and pitch bend. The mono
// sum goes to every output channel.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "davud/dsp/osc.h"
#include "davud/dsp/plugin.h"
#include "davud/dsp/plugins/adsr.h"
#include "davud/dsp/plugins/instrument_events.h"

namespace davud_dsp::plugins::synth {

const PluginInfo& synth_info();

// A voice's last filter terms and the inputs they were made from, so that a
// voice whose envelope or cutoff rests takes them again instead of anew (the
// same inputs give the same bits). NaN keys match nothing.
struct FilterTerms {
  float env_exponent = std::numeric_limits<float>::quiet_NaN();
  float env_gain = 1.0f;  // 2 to the env_exponent
  float cutoff = std::numeric_limits<float>::quiet_NaN();
  float damping = std::numeric_limits<float>::quiet_NaN();
  float sample_rate = std::numeric_limits<float>::quiet_NaN();
  float a1 = 0.0f;
  float a2 = 0.0f;
  float a3 = 0.0f;
};

struct SynthVoice {
  std::array<float, 2> filter_state{};
  FilterTerms filter_terms;
  Adsr amp_env;
  Adsr filter_env;
  float velocity_gain = 0.0f;
  float frequency = 440.0f;
  float target_frequency = 440.0f;
  Osc osc1;
  Osc osc2;
  std::uint8_t note = 0;
  bool held = false;
  bool sustained = false;
};

class SubtractiveSynth final : public Plugin {
 public:
  static constexpr std::size_t kVoices = 16;

  // Defaults at 48000 Hz, no channels; smoothers jump until prepare.
  SubtractiveSynth();

  const PluginInfo& info() const override { return synth_info(); }
  void prepare(float sample_rate, std::size_t max_block, std::size_t channels) override;
  void reset() override;
  bool set_param(std::string_view id, float value) override;
  std::optional<float> param(std::string_view id) const override { return params_.get(id); }
  void process(Channels channels, std::size_t frames) override;
  std::size_t tail_samples() const override;
  void note_on(std::size_t offset, std::uint8_t note, std::uint8_t velocity) override;
  void note_off(std::size_t offset, std::uint8_t note) override;
  void midi(std::size_t offset, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) override;
  void all_notes_off() override;

  // Derived values from the parameters.
  void update();
  // One event, as process applies it at its frame.
  void apply(const EventKind& event);

  const std::array<SynthVoice, kVoices>& voices() const { return voices_; }
  float bend() const { return bend_; }
  bool pedal() const { return pedal_; }
  float glide_coefficient() const { return glide_coefficient_; }
  // Events dropped by a full queue since the last call (for the owner's log).
  std::uint64_t take_dropped_events() { return core_.events.take_dropped(); }

 private:
  // What the parameters give every frame, taken when they change.
  struct FrameSettings {
    Waveform wave1 = Waveform::Saw;
    Waveform wave2 = Waveform::Saw;
    float osc2_ratio = 1.0f;
    float mix = 0.5f;
    float damping = 2.0f;
    float env_depth = 0.0f;
  };

  // Frames rendered together: every voice makes its envelopes, oscillators
  // and filter terms for all of them in turn (so that the terms of a run
  // are made at once), then the voices' filters run side by side.
  static constexpr std::size_t kChunk = 64;
  using VoiceChunks = std::array<std::array<float, kChunk>, kVoices>;

  // Per-chunk values, kept here so that rendering allocates nothing.
  struct ChunkScratch {
    std::array<float, kChunk> cutoff{};     // the smoothed cutoff of each frame
    std::array<float, kChunk> sum{};        // the voices' sum, then the output
    // One voice's frames while it is made.
    std::array<std::uint8_t, kChunk> resting{};     // whether the filter envelope holds still
    std::array<float, kChunk> gain{};               // envelope exponents to take, then their gains
    std::array<std::uint8_t, kChunk> gains_made{};  // gains taken up to and with each frame
    std::array<float, kChunk> step1{};      // oscillator steps
    std::array<float, kChunk> step2{};
    std::array<float, kChunk> osc1{};       // the oscillators' samples
    std::array<float, kChunk> osc2{};
    std::array<float, kChunk> tan_of{};     // cutoffs to take, then their filter warps' tangents
    std::array<std::uint8_t, kChunk> terms_made{};  // warps taken up to and with each frame
    std::array<float, kChunk> a1{};
    std::array<float, kChunk> a2{};
    std::array<float, kChunk> a3{};
    // Every voice's filter input, terms and gain, voice after voice (the
    // filters take them four voices by four frames), and its frame count.
    VoiceChunks input{};
    VoiceChunks a1v{};
    VoiceChunks a2v{};
    VoiceChunks a3v{};
    VoiceChunks ampv{};
    std::array<std::int32_t, kVoices> frames{};
  };

  std::size_t pick_voice(std::uint8_t note) const;
  void release_voice(SynthVoice& voice);
  // The next `count` frames (at most kChunk) into scratch_.sum.
  void render_chunk(std::size_t count);
  // Voice v's frames of the chunk up to its filter.
  void prepare_voice(std::size_t v, std::size_t count);
  // Every voice's filter over the chunk, added to the sum in voice order.
  void filter_voices();

  Params params_;
  InstrumentCore core_;
  bool glide_source_valid_ = false;
  float last_frequency_ = 440.0f;
  std::array<SynthVoice, kVoices> voices_{};
  AdsrSettings amp_settings_;
  AdsrSettings filter_settings_;
  float glide_coefficient_ = 0.0f;
  FrameSettings frame_;
  Smoother cutoff_{2000.0f, 2000.0f, 0.0f};
  float bend_ = 1.0f;
  bool pedal_ = false;
  ChunkScratch scratch_;
};

}  // namespace davud_dsp::plugins::synth
