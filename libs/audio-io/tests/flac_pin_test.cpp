// The encoder's exact bytes on fixed seeded inputs, pinned by a hash of the
// whole encoded file: the stream format leaves the encoder free to choose, so
// these hold the choices (predictor order, partition order, Rice parameters)
// the encoder made when first written. A faster encoder must write the very
// same files. libFLAC decoding them back is checked elsewhere.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "davud/audio-io/flac.h"

namespace davud_audio_io_test::flac_pin_test {
namespace {

using davud_audio_io::AudioBuffer;
using davud_audio_io::BitDepth;

std::uint64_t fnv1a(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t h = 14695981039346656037ULL;
  for (const std::uint8_t b : bytes) h = (h ^ b) * 1099511628211ULL;
  return h;
}

// Chords of decaying plucked notes with harmonics and a soft noise floor,
// panned apart over the channels: the encoder benchmark's signal.
AudioBuffer music_like(std::uint32_t rate, std::size_t channels, std::size_t frames) {
  AudioBuffer buffer = AudioBuffer::make(rate, channels, frames);
  const double notes[] = {110.0, 164.8, 220.0, 277.2, 329.6, 440.0};
  std::uint32_t noise = 12345;
  for (std::size_t t = 0; t < frames; ++t) {
    const double seconds = static_cast<double>(t) / rate;
    double left = 0.0;
    double right = 0.0;
    for (std::size_t n = 0; n < std::size(notes); ++n) {
      const double onset = 0.4 * static_cast<double>(n) + std::floor(seconds / 2.4) * 2.4;
      const double age = seconds - onset;
      if (age < 0) continue;
      const double envelope = std::exp(-3.0 * age);
      double note = 0.0;
      for (int h = 1; h <= 4; ++h) note += std::sin(2 * std::numbers::pi * notes[n] * h * seconds) / (h * h);
      const double pan = static_cast<double>(n) / (std::size(notes) - 1);
      left += 0.12 * envelope * note * (1.0 - pan);
      right += 0.12 * envelope * note * pan;
    }
    noise = noise * 1664525u + 1013904223u;
    const double hiss = (static_cast<double>(noise >> 8) / 16777216.0 - 0.5) * 2e-4;
    for (std::size_t c = 0; c < channels; ++c) {
      buffer.channels[c][t] = static_cast<float>(c % 2 == 0 ? left + hiss : right - hiss);
    }
  }
  return buffer;
}

// Seeded white noise at `level`, with a stretch of silence and one of a
// held value, so that every subframe kind appears.
AudioBuffer noise_and_holds(std::uint32_t rate, std::size_t channels, std::size_t frames, float level) {
  AudioBuffer buffer = AudioBuffer::make(rate, channels, frames);
  std::uint32_t seed = 777;
  for (std::size_t t = 0; t < frames; ++t) {
    for (std::size_t c = 0; c < channels; ++c) {
      seed = seed * 1664525u + 1013904223u;
      float v = (static_cast<float>(seed >> 8) / 16777216.0F - 0.5F) * 2.0F * level;
      if (t >= 8192 && t < 16384) v = 0.0F;
      if (t >= 16384 && t < 20480) v = 0.25F;
      buffer.channels[c][t] = v;
    }
  }
  return buffer;
}

TEST(FlacPinned, EncodedBytesOfFixedInputs) {
  struct Case {
    const char* name;
    AudioBuffer input;
    BitDepth depth;
    std::uint64_t hash;
    std::size_t size;
  };
  const Case cases[] = {
      {"benchmark music, stereo 44.1 kHz 16-bit", music_like(44100, 2, 441000), BitDepth::Int16,
       0x2037e2fc0c14da26ULL, 502201},
      {"music, mono 48 kHz 24-bit, partial last block", music_like(48000, 1, 100003), BitDepth::Int24,
       0xb834d061998e6df0ULL, 156986},
      {"music, 6 channels 96 kHz 32-bit", music_like(96000, 6, 20000), BitDepth::Int32, 0x658756915d918803ULL,
       297323},
      {"full-scale noise with silence and a held value, 16-bit", noise_and_holds(44100, 2, 30000, 1.0F),
       BitDepth::Int16, 0x13c03772bb123e90ULL, 70998},
      {"quiet noise, 24-bit", noise_and_holds(22050, 2, 30000, 0.001F), BitDepth::Int24, 0xe99893c9cc5f53eeULL, 64518},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bytes = davud_audio_io::flac::encode(c.input, c.depth, false);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(bytes->size(), c.size);
    EXPECT_EQ(fnv1a(*bytes), c.hash);
  }
}

}  // namespace
}  // namespace davud_audio_io_test::flac_pin_test
