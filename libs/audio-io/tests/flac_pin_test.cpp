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
#include "davud/audio-io/out.h"

namespace davud_audio_io_test::flac_pin_test {
namespace flac_pin_test_detail {

using davud_audio_io::AudioBuffer;
using davud_audio_io::BitDepth;
using davud_audio_io::Out;

// Generates inputs by fixed arithmetic, encodes them and compares size and 64-bit hash with stored
// values. The generators cover music, noise, held values and values outside the range, and a
// further helper drives the streaming writer in place of the one-call encode. Their arithmetic is
// part of what is pinned: another constant, another order of random draws or another rounding
// changes the input and with it the hashes, though the encoder stayed the same.
std::uint64_t fnv1a(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t h = 14695981039346656037ULL;
  // The byte is mixed in before the multiplication, and the product wraps modulo 2^64 as unsigned
  // arithmetic does. Swapping the two steps gives a different hash.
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
      // Six notes start 0.4 s apart and the pattern restarts every 2.4 s. At 2.5 s the second
      // note's onset is 2.4 + 0.4 = 2.8, so its age is negative and it is skipped: a restart
      // silences notes until their turn comes again.
      const double onset = 0.4 * static_cast<double>(n) + std::floor(seconds / 2.4) * 2.4;
      const double age = seconds - onset;
      if (age < 0) continue;
      // Falls to about 5 % after one second.
      const double envelope = std::exp(-3.0 * age);
      double note = 0.0;
      // Harmonics 1 to 4 weigh 1, 1/4, 1/9 and 1/16. The phase follows absolute time and not the
      // note's age, so a note may start away from zero.
      for (int h = 1; h <= 4; ++h) note += std::sin(2 * std::numbers::pi * notes[n] * h * seconds) / (h * h);
      // Runs from 0 to 1 in steps of 0.2: the 110 Hz note is wholly left and the 440 Hz note
      // wholly right.
      const double pan = static_cast<double>(n) / (std::size(notes) - 1);
      left += 0.12 * envelope * note * (1.0 - pan);
      right += 0.12 * envelope * note * pan;
    }
    // Wraps modulo 2^32 and is drawn once per frame, so all channels share the same hiss.
    noise = noise * 1664525u + 1013904223u;
    // The upper 24 bits give a value in [0, 1), which becomes a hiss between -1e-4 and 1e-4.
    const double hiss = (static_cast<double>(noise >> 8) / 16777216.0 - 0.5) * 2e-4;
    for (std::size_t c = 0; c < channels; ++c) {
      // Even channels get the left mix and odd ones the right with the hiss inverted. Beyond
      // stereo the pair repeats, so channel 2 equals channel 0.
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
      // Drawn for every sample, even where the value is then replaced, so the noise after the held
      // stretches does not depend on them.
      seed = seed * 1664525u + 1013904223u;
      float v = (static_cast<float>(seed >> 8) / 16777216.0F - 0.5F) * 2.0F * level;
      // Frames 8192 to 16383 are silent and 16384 to 20479 hold 0.25, which is not scaled by
      // `level`. With 30000 frames, noise fills both ends.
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
    // The size is checked apart from the hash because it tells by how much the output grew or
    // shrank, which a hash cannot.
    EXPECT_EQ(bytes->size(), c.size);
    EXPECT_EQ(fnv1a(*bytes), c.hash);
  }
}

// Seeded noise at `level` over the channels, with the awkward values every
// quantiser must map: NaN, both infinities, beyond full scale and exactly +-1.
AudioBuffer noise_with_bad_values(std::size_t channels, std::size_t frames, float level) {
  AudioBuffer buffer = AudioBuffer::make(48000, channels, frames);
  std::uint32_t seed = 4242;
  const float bad[] = {std::nanf(""), INFINITY, -INFINITY, 1.5F, -3.0F, 1.0F, -1.0F, 0.99999F};
  for (std::size_t t = 0; t < frames; ++t) {
    for (std::size_t c = 0; c < channels; ++c) {
      seed = seed * 1664525u + 1013904223u;
      float v = (static_cast<float>(seed >> 8) / 16777216.0F - 0.5F) * 2.0F * level;
      // About one sample in 97 is replaced. Other bits of the same seed pick the value, so no
      // extra draw is needed. These values ignore `level`, so even the quiet input at 1e-4 has
      // full-scale spikes.
      if ((seed >> 4) % 97 == 0) v = bad[(seed >> 12) % std::size(bad)];
      buffer.channels[c][t] = v;
    }
  }
  return buffer;
}

// A constant stretch (silence in even channels, a held value in odd ones).
AudioBuffer held(std::size_t channels, std::size_t frames) {
  AudioBuffer buffer = AudioBuffer::make(44100, channels, frames);
  for (std::size_t c = 0; c < channels; ++c) {
    // Without dither a channel is one repeated sample, so 10000 stereo frames take only 90 bytes.
    // With dither the samples vary, and 5000 frames of three channels need 2849.
    for (float& v : buffer.channels[c]) v = c % 2 == 0 ? 0.0F : -0.375F;
  }
  return buffer;
}

// The streaming writer fed in uneven pieces, the last channel cut short.
std::vector<std::uint8_t> streamed_with_a_short_channel(const AudioBuffer& input, BitDepth depth, bool dither) {
  auto writer = davud_audio_io::flac::Writer::create(Out::memory(), input.channels.size(), input.sample_rate, depth,
                                                      dither);
  const std::size_t frames = input.frames();
  // For 20000 frames the last channel ends after 10003, which need not meet the edge of a piece.
  const std::size_t short_length = frames / 2 + 3;
  std::size_t done = 0;
  // Steps run 700, 2101, 1301, 3904, 1707, 119, 358 and so on. The remainder plus 1 lies between 1
  // and 5003, so the loop always advances.
  for (std::size_t step = 700; done < frames; step = step * 3 % 5003 + 1) {
    const std::size_t n = std::min(step, frames - done);
    std::vector<std::span<const float>> views;
    for (std::size_t c = 0; c < input.channels.size(); ++c) {
      const std::size_t length = c + 1 == input.channels.size() ? short_length : frames;
      // With 20000 frames, the piece at 9832 asks for 358 frames and the last channel still has
      // 171; from 10190 on it has none. The test on `done` comes first because length - done would
      // wrap around once the channel has ended.
      const std::size_t present = done < length ? std::min(n, length - done) : 0;
      // The pointer stays inside the buffer even for an empty view, since the channel really holds
      // all frames and only its reported length is cut.
      views.emplace_back(input.channels[c].data() + done, present);
    }
    EXPECT_TRUE(writer->write(views, n));
    done += n;
  }
  return std::move(*writer).finish()->take_bytes();
}

TEST(FlacPinned, EncodedBytesOfEdgeInputs) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::uint64_t hash;
    std::size_t size;
  };
  using davud_audio_io::flac::encode;
  // Encoding happens while the table is built, so the loop only compares. Lengths of 4097, 8195
  // and 12287 frames lie just beside multiples of 4096, and 1 and 2 frames are the shortest
  // inputs. The dithered rows require the dither sequence to be the same on every run.
  const Case cases[] = {
      {"music, 3 channels 16-bit, 1 frame", *encode(music_like(44100, 3, 1), BitDepth::Int16, false),
       0xea3ca85521a6dccbULL, 61},
      {"music, mono 16-bit, 2 frames", *encode(music_like(44100, 1, 2), BitDepth::Int16, false), 0x5f28db15461399c6ULL,
       57},
      {"music, 5 channels 24-bit, 4097 frames", *encode(music_like(44100, 5, 4097), BitDepth::Int24, false),
       0xebc179cf6106c17cULL, 30771},
      {"music, 8 channels 32-bit, 8195 frames", *encode(music_like(96000, 8, 8195), BitDepth::Int32, false),
       0x2247cede697805caULL, 162476},
      {"music, 7 channels 16-bit, 12287 frames", *encode(music_like(32000, 7, 12287), BitDepth::Int16, false),
       0xb7ece4a34bb7332bULL, 42935},
      {"music, stereo 24-bit, 4096 * 3 + 999 frames",
       *encode(music_like(48000, 2, 4096 * 3 + 999), BitDepth::Int24, false), 0xe6a4002a1b2f6a1aULL, 39363},
      {"music, stereo 16-bit dithered", *encode(music_like(44100, 2, 20000), BitDepth::Int16, true),
       0x783fad3cc3549030ULL, 20208},
      {"music, 4 channels 24-bit dithered", *encode(music_like(88200, 4, 9000), BitDepth::Int24, true),
       0xf09b7fd1f41655f7ULL, 53269},
      {"music, mono 32-bit dithered", *encode(music_like(48000, 1, 9000), BitDepth::Int32, true), 0x69cc8af9e953e232ULL,
       23137},
      {"silence and a held value, 16-bit", *encode(held(2, 10000), BitDepth::Int16, false), 0x6e331ff5cd4a891fULL, 90},
      {"silence and a held value, 24-bit dithered", *encode(held(3, 5000), BitDepth::Int24, true), 0x6e87cef13da390aULL,
       2849},
      {"silence and a held value, 32-bit", *encode(held(2, 5000), BitDepth::Int32, false), 0x72f64811bddd1841ULL, 82},
      {"full-scale noise and bad values, 16-bit",
       *encode(noise_with_bad_values(2, 10000, 1.0F), BitDepth::Int16, false), 0xe1fff5d744b69ab3ULL, 40078},
      {"full-scale noise and bad values, 24-bit",
       *encode(noise_with_bad_values(1, 10000, 1.0F), BitDepth::Int24, false), 0x838f68fdd59fefc1ULL, 30075},
      {"full-scale noise and bad values, 32-bit",
       *encode(noise_with_bad_values(3, 10000, 1.0F), BitDepth::Int32, false), 0x8d8772bcf9ae5bbULL, 120081},
      {"clipped loud noise and bad values, 16-bit dithered",
       *encode(noise_with_bad_values(2, 9000, 4.0F), BitDepth::Int16, true), 0x6fa929e3dc7e8c62ULL, 36078},
      {"quiet noise and bad values, 32-bit", *encode(noise_with_bad_values(6, 5000, 1e-4F), BitDepth::Int32, false),
       0x51f84ccb1e23105cULL, 87941},
      {"streamed music with a short channel, 16-bit",
       streamed_with_a_short_channel(music_like(44100, 3, 20000), BitDepth::Int16, false), 0xd835cb3fe2454b29ULL,
       26103},
      {"streamed noise with a short channel, 24-bit dithered",
       streamed_with_a_short_channel(noise_with_bad_values(2, 15000, 0.5F), BitDepth::Int24, true),
       0xeba124a5ec59570fULL, 67704},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.bytes.size(), c.size);
    EXPECT_EQ(fnv1a(c.bytes), c.hash);
  }
}

}  // namespace flac_pin_test_detail
}  // namespace davud_audio_io_test::flac_pin_test
