#pragma once
// Audio to MIDI (`assist.audio_to_midi`): the notes of a one-voice recording
// read by a time-domain autocorrelation pitch tracker on 10 ms frames of a
// mono mix decimated to about 12 kHz, runs of one pitch becoming notes, and
// written as a MIDI clip on a new instrument track under the audio.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <nlohmann/json.hpp>

#include "davud/engine/cmd/command.h"

namespace davud_engine::cmd::assist_session {

// How a source rate is analysed.
struct PitchAnalysis {
  std::size_t decimation = 1;  // D
  double rate = 1.0;           // R, the source rate over D
  std::size_t frame = 128;     // N
  std::size_t hop = 16;        // H
  std::size_t lowest_lag = 0;  // about 1000 Hz
  std::size_t highest_lag = 0; // about 55 Hz, at most N / 2

  static PitchAnalysis of(double source_rate);
};

inline constexpr double kLongestReadSeconds = 300.0;
inline constexpr std::size_t kShortestNoteFrames = 6;

struct PitchReading {
  std::optional<int> note;  // MIDI note number
  float rms = 0.0F;
};

// One frame's pitch, none when it is quiet or has no clear period.
PitchReading pitch_of(std::span<const float> frame, double rate);

struct HeardNote {
  std::int64_t start = 0;   // source samples from the start of what was read
  std::int64_t length = 0;  // source samples
  int note = 0;
  int velocity = 0;
};

// The notes of mono audio at `source_rate`, in time order.
std::vector<HeardNote> notes_of(std::span<const float> mono, double source_rate);

CommandResult audio_to_midi(Engine& engine, const nlohmann::ordered_json& params);

}  // namespace davud_engine::cmd::assist_session
