#pragma once
// The metronome: a short decaying sine tone per beat, added to every channel
// of a block, for the timeline (render) and for the count-in before recording
// or playback (count_in). No samples, no processor, no allocation.

#include <cstddef>
#include <cstdint>

#include "davud/dsp/buffers.h"

namespace davud_model::session {
struct Session;
struct EditState;
}  // namespace davud_model::session

namespace davud_mix::click {

using davud_model::session::Session;

// At most this many beats are looked at per block.
inline constexpr std::size_t kMaxBeatsPerBlock = 4096;

// The click settings of the edit state, defaulted and clamped.
struct ClickSettings {
  double volume_db = -6.0;
  double accent_note = 84.0;
  double accent_velocity = 127.0;
  double normal_note = 72.0;
  double normal_velocity = 100.0;
  bool quarters = false;            // every quarter note, all alike
  bool only_during_record = false;  // the engine plays the click only while recording

  friend bool operator==(const ClickSettings&, const ClickSettings&) = default;
};

ClickSettings read_settings(const davud_model::session::EditState& edit) noexcept;

// One click sound at a sample rate.
struct ClickSound {
  std::size_t length = 0;  // samples (30 ms)
  double frequency = 0.0;  // Hz
  float amplitude = 0.0F;
  double rate = 0.0;

  static ClickSound make(double note, double velocity, double volume_db, std::uint32_t sample_rate) noexcept;
  float sample(std::size_t j) const noexcept;
};

// Adds the clicks of the timeline block [position, position + frames).
void render(const Session& session, std::int64_t position, std::size_t frames, davud_dsp::Channels buffers,
            std::size_t channels) noexcept;

// Adds the count-in clicks of [elapsed, elapsed + frames), elapsed counted
// from the start of the count-in.
void count_in(const Session& session, std::int64_t elapsed, std::size_t frames, std::int64_t beat_length,
              std::uint32_t beats_per_bar, davud_dsp::Channels buffers, std::size_t channels) noexcept;

// What a count-in starting at a timeline position lasts: the meter at the
// start gives the beats per bar and the beat; bars from the edit state.
struct CountInPlan {
  std::int64_t beat_length = 1;  // samples, at least 1
  std::uint32_t beats_per_bar = 1;
  std::int64_t total = 0;  // samples

  friend bool operator==(const CountInPlan&, const CountInPlan&) = default;
};

CountInPlan count_in_plan(const Session& session, std::int64_t start) noexcept;

}  // namespace davud_mix::click
