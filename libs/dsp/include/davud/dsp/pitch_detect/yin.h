#pragma once
// Pitch detection of monophonic audio (a voice, a bass line, a solo
// instrument) with the YIN method, and its reading as MIDI-like notes.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace davud_dsp::pitch_detect {

struct DetectedNote {
  std::uint64_t start = 0;  // first sample of the note
  std::uint64_t end = 0;    // where it stops, exclusive
  std::uint8_t note = 0;    // MIDI note number, 0..127
  std::uint8_t velocity = 1;  // 1..127, from the loudest frame of the note
  friend bool operator==(const DetectedNote&, const DetectedNote&) = default;
};

// The fundamental frequency of one frame in Hz, searched between `min_hz`
// and `max_hz`; nothing when the frame has fewer than 64 samples, the rate
// is not positive and finite, the lag range is too narrow or no dip of the
// normalised difference falls below `threshold`. Non-finite samples count
// as 0.
std::optional<float> yin(std::span<const float> frame, float sample_rate, float min_hz, float max_hz,
                         float threshold);

// The notes of a mono recording in time order, without overlaps: frames of
// about 46 ms every quarter frame, each voiced frame read as its nearest
// MIDI note, runs of at least three frames of one note joined into a note.
// A rate that is not positive and finite counts as 48000; non-finite
// samples count as 0.
std::vector<DetectedNote> audio_to_notes(std::span<const float> samples, float sample_rate);

}  // namespace davud_dsp::pitch_detect
