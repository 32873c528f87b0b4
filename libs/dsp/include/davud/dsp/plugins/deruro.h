#pragma once
// "deruro": the piano, the default instrument of new MIDI tracks. A struck
// string as eight sine partials per note, stretched by inharmonicity, each
// decaying with its own time (higher partials and higher notes faster); the
// spectrum brightens with velocity and Tone, a 1.5 ms ramp softens the
// attack, a damper shortens everything on key release unless the pedal
// holds it, and notes are panned slightly by pitch. 32 notes, stereo out.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "davud/dsp/plugin.h"
#include "davud/dsp/plugins/instrument_events.h"

namespace davud_dsp::plugins::deruro {

const PluginInfo& deruro_info();

struct Voice {
  static constexpr std::size_t kPartials = 8;
  std::array<float, kPartials> phases{};
  std::array<float, kPartials> steps{};
  std::array<float, kPartials> amplitudes{};  // 0: silent partial, skipped
  std::array<float, kPartials> decays{1, 1, 1, 1, 1, 1, 1, 1};
  std::uint64_t age = 0;
  float ramp = 0.0f;
  float damper = 1.0f;
  std::array<float, 2> pan{1.0f, 1.0f};
  std::uint8_t note = 0;
  bool active = false;
  bool held = false;
  bool sustained = false;
};

class Deruro final : public Plugin {
 public:
  static constexpr std::size_t kVoices = 32;

  Deruro();

  const PluginInfo& info() const override { return deruro_info(); }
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

  void apply(const synth::EventKind& event);
  // Starts a note.
  void strike(std::uint8_t note, std::uint8_t velocity);

  const std::array<Voice, kVoices>& voices() const { return voices_; }
  bool pedal() const { return pedal_; }
  std::uint64_t take_dropped_events() { return core_.events.take_dropped(); }

 private:
  // Frames rendered at once between events.
  static constexpr std::size_t kChunk = 64;
  // The per-frame factors of a block: the damper of released notes and the
  // attack ramp's step.
  struct Decay {
    float release;
    float ramp_step;
  };

  void clear_voices();
  // Adds count frames of one sounding voice to left and right.
  void render_voice(Voice& voice, std::size_t count, const Decay& decay, std::array<float, kChunk>& left,
                    std::array<float, kChunk>& right);
  // The sine arguments 2 pi phase of count frames and the phases after each;
  // false where a phase left the range the fast way holds for.
  static bool advance_phases(const Voice& voice, std::size_t count, std::array<float, kChunk * Voice::kPartials>& args,
                             std::array<float, kChunk * Voice::kPartials>& phases_after);

  Params params_;
  synth::InstrumentCore core_;
  std::array<Voice, kVoices> voices_{};
  std::uint64_t strike_counter_ = 0;
  bool pedal_ = false;
};

}  // namespace davud_dsp::plugins::deruro
