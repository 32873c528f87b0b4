#pragma once
// "drum_synth": a drum kit synthesized from General MIDI drum notes (kick,
// snare, clap, closed and open hat, four toms, crash and ride) out of
// oscillators, pitch sweeps, filtered noise and exponential decays. Up to 24
// one-shot hits; note releases are ignored, a closed hat chokes ringing open
// hats and all-notes-off fades everything within about 30 ms. The mono sum
// goes to every output channel.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "davud/dsp/biquad.h"
#include "davud/dsp/plugin.h"
#include "davud/dsp/plugins/instrument_events.h"

namespace davud_dsp::plugins::drums {

const PluginInfo& drum_info();

enum class DrumKind : std::uint8_t { Kick, Snare, Clap, ClosedHat, OpenHat, Tom, Crash, Ride };

// The drum a General MIDI note plays, with the base frequency of toms.
struct DrumMapping {
  DrumKind kind;
  float base_frequency = 0.0f;
};
std::optional<DrumMapping> drum_for_note(std::uint8_t note);

struct DrumVoice {
  std::optional<DrumKind> kind;  // none: the voice is free
  std::uint64_t frames = 0;
  std::array<float, 6> metal_phases{};
  std::uint64_t age = 0;
  float velocity_gain = 0.0f;
  float amp = 0.0f;
  float amp_coefficient = 0.0f;
  float second = 0.0f;
  float second_coefficient = 0.0f;
  float pitch_env = 0.0f;
  float sweep_coefficient = 0.0f;
  float start_frequency = 0.0f;
  float end_frequency = 0.0f;
  float phase = 0.0f;
  Biquad filter1;
  Biquad filter2;
  std::uint32_t noise = 0;
};

class DrumSynth final : public Plugin {
 public:
  static constexpr std::size_t kVoices = 24;

  DrumSynth();

  const PluginInfo& info() const override { return drum_info(); }
  void prepare(float sample_rate, std::size_t max_block, std::size_t channels) override;
  void reset() override;
  bool set_param(std::string_view id, float value) override;
  std::optional<float> param(std::string_view id) const override { return params_.get(id); }
  void process(Channels channels, std::size_t frames) override;
  std::size_t tail_samples() const override;
  void note_on(std::size_t offset, std::uint8_t note, std::uint8_t velocity) override;
  // Hits are one-shots: releases are not queued.
  void note_off(std::size_t /*offset*/, std::uint8_t /*note*/) override {}
  void note_off_channel(std::size_t /*offset*/, std::uint8_t /*channel*/, std::uint8_t /*note*/) override {}
  void all_notes_off() override;

  void apply(const synth::EventKind& event);
  // Starts one hit.
  void trigger(DrumKind kind, float base_frequency, std::uint8_t velocity);

  const std::array<DrumVoice, kVoices>& voices() const { return voices_; }
  std::uint64_t take_dropped_events() { return core_.events.take_dropped(); }

 private:
  // Frames rendered per pass over the voices.
  static constexpr std::size_t kChunk = 256;
  // Per-block values of the render: the clap's burst spacing and the
  // shortest life of the other hits, in frames.
  struct RenderConstants {
    std::uint64_t clap_burst = 1;
    std::uint64_t min_frames = 0;
  };

  float coef(double seconds) const;
  RenderConstants render_constants() const;
  void render_clap(DrumVoice& voice, const RenderConstants& k, float* out, std::size_t count);
  std::array<bool, kVoices> render_stretch(const RenderConstants& k, std::size_t count);
  void free_voices();

  Params params_;
  synth::InstrumentCore core_;
  std::array<DrumVoice, kVoices> voices_{};
  // Each sounding voice's samples of the current stretch, summed in voice
  // order afterwards (a voice that has ended adds zeros, which leaves every
  // sum as it was).
  std::array<std::array<float, kChunk>, kVoices> contributions_{};
  std::uint64_t trigger_counter_ = 0;
};

}  // namespace davud_dsp::plugins::drums
