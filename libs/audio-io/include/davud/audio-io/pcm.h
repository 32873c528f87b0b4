#pragma once
// Conversion between planar float audio and interleaved PCM bytes as they lie
// in WAV and AIFF files, with reproducible TPDF dither.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <system_error>
#include <vector>

#include "davud/audio-io/buffer.h"
#include "davud/audio-io/error.h"

namespace davud_audio_io {
class Out;
}

namespace davud_audio_io::pcm {

// How one sample is stored in a file's data.
struct SampleLayout {
  bool is_float = false;       // IEEE 754, 4 or 8 bytes; else two's-complement integers
  bool big_endian = false;     // AIFF; WAV and AIFF "sowt" are little-endian
  bool offset_binary = false;  // unsigned around half range (8-bit WAV)
  std::uint64_t bytes_per_sample = 2;  // 1 to 4 for integers, 4 or 8 for floats

  bool operator==(const SampleLayout&) const = default;
};

// Float to integer conversion of one channel, with optional triangular dither
// of one least significant step from a seeded xorshift64* generator.
struct Quantizer {
  std::uint64_t state = 1;  // never 0
  std::uint32_t bits = 16;  // 2..=32
  bool dither = false;

  // `bits` is limited to 2..=32; the state is derived from `seed`.
  Quantizer(std::uint32_t bits, bool dither, std::uint64_t seed);

  // One quantizer per channel, channel i seeded with i, so the same input
  // always gives the same bytes, dither included.
  static std::vector<Quantizer> per_channel(std::uint32_t bits, bool dither, std::size_t channels);

  // One sample: NaN is 0, clamp to [-1, 1], scale by 2^(bits-1), add dither,
  // clamp to the integer range, round half away from zero. Inline: it runs
  // once per written sample.
  std::int32_t quantize(float sample) {
    float x = sample != sample ? 0.0f : sample;
    x = x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x);
    const auto scale = static_cast<double>(std::uint64_t{1} << (bits - 1));
    double v = static_cast<double>(x) * scale;
    if (dither) {
      const std::uint64_t first = next_state(state);
      const std::uint64_t second = next_state(first);
      state = second;
      v += unit_interval(first) - unit_interval(second);
    }
    v = v < -scale ? -scale : (v > scale - 1.0 ? scale - 1.0 : v);
    // Half away from zero, without branches: v lies within the 32-bit range,
    // so truncation and the fraction left over are exact.
    auto r = static_cast<std::int64_t>(v);
    const double fraction = v - static_cast<double>(r);
    r += static_cast<std::int64_t>(fraction >= 0.5) - static_cast<std::int64_t>(fraction <= -0.5);
    return static_cast<std::int32_t>(r);
  }

  // The xorshift64* step and its uniform value in [0, 1).
  static std::uint64_t next_state(std::uint64_t s) {
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    return s;
  }
  static double unit_interval(std::uint64_t s) {
    return static_cast<double>((s * 0x2545F4914F6CDD1DULL) >> 11) * 0x1p-53;
  }
};

// Interleaved PCM bytes to one float list per channel, at most `max_frames`
// frames; a partial frame at the end is ignored.
std::expected<std::vector<std::vector<float>>, AudioError> deinterleave(
    std::span<const std::uint8_t> bytes, const SampleLayout& layout, std::size_t channels,
    std::uint64_t max_frames);

// The same samples as `deinterleave`, written into the caller's channel
// slices (one per channel of the data, each holding at least `frames`
// floats) with no allocation: `frames` is limited to the whole frames in
// `bytes`. Answers the frames written.
std::size_t deinterleave_into(std::span<const std::uint8_t> bytes, const SampleLayout& layout,
                              std::span<float* const> channels, std::size_t frames);
// Planar floats to interleaved bytes on `out`, 4096 frames per write. The
// output has one channel per quantizer; missing or short channels are silence.
// Float output (`is_float`) writes 4-byte floats (NaN 0, infinities +-1,
// finite values unclamped); integer output writes the low bits/8 bytes of each
// quantized sample. Returns the output's own error.
std::expected<void, std::error_code> write_interleaved(Out& out, std::vector<std::uint8_t>& scratch,
                                                       ChannelSpans channels, std::uint64_t frames,
                                                       std::span<Quantizer> quantizers, std::uint16_t bits,
                                                       bool is_float, bool big_endian);

// Encode errors "buffer has no channels", "too many channels" (65,536 or
// more), "sample rate is 0", checked in this order.
std::expected<void, AudioError> validate_layout(std::size_t channels, std::uint32_t sample_rate);
std::expected<void, AudioError> validate_buffer(const AudioBuffer& buffer);

// The decode limit shared by every reader: 2^30 samples (4 GiB of floats).
inline constexpr std::uint64_t DECODE_LIMIT_SAMPLES = std::uint64_t{1} << 30;

}  // namespace davud_audio_io::pcm
