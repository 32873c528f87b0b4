/*
 * Converts between interleaved PCM bytes and one run of floats per channel, in both directions.
 * deinterleave and deinterleave_into work out how many whole frames the bytes hold, then pick a
 * sample reader by layout: a fixed one for common little-endian formats, AnyLayout for the rest.
 * write_interleaved goes the other way block by block: it fills scratch one channel at a time, as
 * floats or through that channel's Quantizer, and passes the block to Out::write_all. The caller
 * owns the quantizers and scratch and can use them again for the next call.
 */
#include "davud/audio-io/pcm.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <string>

#include "davud/audio-io/out.h"
#include "huge_pages.h"

namespace davud_audio_io::pcm {
namespace {

constexpr std::size_t BLOCK_FRAMES = 4096;
// Frames decoded per step: a block of interleaved bytes and one channel's
// run of floats stay in the first-level cache.
constexpr std::size_t DECODE_BLOCK_FRAMES = 1024;

float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

// Copies the bytes out first, so b needs no alignment. Reversing big-endian bytes and loading the
// others as they are relies on a little-endian processor. Widths other than 4 and 8 read as
// silence.
float read_float(const std::uint8_t* b, std::uint64_t n, bool big_endian) {
  if (n == 4) {
    std::uint8_t tmp[4];
    std::memcpy(tmp, b, 4);
    if (big_endian) std::reverse(tmp, tmp + 4);
    float v;
    std::memcpy(&v, tmp, 4);
    return finite_or_zero(v);
  }
  if (n == 8) {
    std::uint8_t tmp[8];
    std::memcpy(tmp, b, 8);
    if (big_endian) std::reverse(tmp, tmp + 8);
    double d;
    std::memcpy(&d, tmp, 8);
    // A double beyond the float range becomes infinite here and then 0.
    return finite_or_zero(static_cast<float>(d));
  }
  return 0.0f;
}

// Builds the value from its most significant byte down, then shifts it up so that its sign bit
// lands in bit 31 whatever the width. The little-endian bytes 00 C0 give 0xC000, then 0xC0000000,
// which is -2^30 and scales to -0.5.
float read_int(const std::uint8_t* b, std::uint64_t n, bool big_endian, bool offset_binary) {
  // This also keeps the shift below in range: n = 0 would shift by 32, which is undefined.
  if (n < 1 || n > 4) return 0.0f;
  std::uint32_t value = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    std::uint8_t byte = big_endian ? b[i] : b[n - 1 - i];
    // The first byte taken is the most significant in either byte order. Flipping its top bit
    // turns offset binary into two's complement: for 8-bit samples 0x80 becomes 0, 0x00 becomes
    // -1.0 and 0xFF becomes 0.9921875.
    if (i == 0 && offset_binary) byte ^= 0x80;
    value = (value << 8) | byte;
  }
  value <<= (32 - 8 * n);
  const auto v = static_cast<std::int32_t>(value);
  // A double holds every 32-bit integer exactly, so the cast to float is the only rounding. The
  // largest 32-bit sample rounds up to 1.0.
  return static_cast<float>(static_cast<double>(v) * 0x1p-31);
}

// Finite values outside -1 to 1 pass unchanged, so float output keeps peaks that integer output
// has to clip.
float output_float(float v) {
  if (std::isnan(v)) return 0.0f;
  if (std::isinf(v)) return v > 0 ? 1.0f : -1.0f;
  return v;
}

void put_bytes(std::uint8_t* dst, std::uint32_t value, std::size_t count, bool big_endian) {
  if (big_endian) {
    for (std::size_t i = 0; i < count; ++i) dst[i] = static_cast<std::uint8_t>(value >> (8 * (count - 1 - i)));
  } else {
    for (std::size_t i = 0; i < count; ++i) dst[i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

// dst points at this channel's first sample in the block and stride is a whole frame, so the other
// channels' bytes stay untouched. src may be null when present is 0.
void store_floats(std::uint8_t* dst, std::size_t stride, const float* src, std::size_t present, std::size_t block,
                  bool big_endian) {
  for (std::size_t j = 0; j < block; ++j, dst += stride) {
    const float sample = j < present ? src[j] : 0.0f;
    put_bytes(dst, std::bit_cast<std::uint32_t>(output_float(sample)), 4, big_endian);
  }
}

template <std::size_t WIDTH, bool MSB_FIRST>
void store_ints_as(std::uint8_t* dst, std::size_t stride, const float* src, std::size_t present, std::size_t block,
                   Quantizer& q) {
  auto store = [dst, stride](std::size_t j, std::uint32_t value) {
    std::uint8_t* at = dst + j * stride;
    for (std::size_t i = 0; i < WIDTH; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * (MSB_FIRST ? WIDTH - 1 - i : i)));
  };
  if (!q.dither) {
    // Without noise, v is a float scaled by a power of two, so adding one half
    // in double precision is exact and truncation rounds half away from zero:
    // the same result as `quantize`, without its per-sample state.
    const auto scale = static_cast<double>(std::uint64_t{1} << (q.bits - 1));
    for (std::size_t j = 0; j < present; ++j) {
      // Only NaN differs from itself. Infinities are left to the clamp on the next line and become
      // -1 or 1.
      float x = src[j] != src[j] ? 0.0f : src[j];
      x = x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x);
      double v = static_cast<double>(x) * scale;
      // Only the top needs a clip: at 16 bits scale is 32768, so -1.0 gives -32768, which fits,
      // while 1.0 gives 32768 and is cut to 32767. For 0.5 the sum below is 16384.5, truncated to
      // 16384.
      v = v > scale - 1.0 ? scale - 1.0 : v;
      store(j, static_cast<std::uint32_t>(static_cast<std::int32_t>(v + std::copysign(0.5, v))));
    }
    for (std::size_t j = present; j < block; ++j) store(j, 0);
    return;
  }
  // With dither the missing samples go through the quantizer as well, so quantize runs once for
  // every frame of the block.
  for (std::size_t j = 0; j < block; ++j) store(j, static_cast<std::uint32_t>(q.quantize(j < present ? src[j] : 0.0f)));
}

void store_ints(std::uint8_t* dst, std::size_t stride, const float* src, std::size_t present, std::size_t block,
                Quantizer& q, std::size_t width, bool big_endian) {
  // Width and byte order make one key: 3 bytes give 6 for little-endian and 7 for big-endian.
  // write_interleaved keeps width within 1 to 4, so default stands for 9, four bytes big-endian.
  // Choosing here keeps the choice out of the sample loop.
  switch (width * 2 + (big_endian ? 1 : 0)) {
    case 2: return store_ints_as<1, false>(dst, stride, src, present, block, q);
    case 3: return store_ints_as<1, true>(dst, stride, src, present, block, q);
    case 4: return store_ints_as<2, false>(dst, stride, src, present, block, q);
    case 5: return store_ints_as<2, true>(dst, stride, src, present, block, q);
    case 6: return store_ints_as<3, false>(dst, stride, src, present, block, q);
    case 7: return store_ints_as<3, true>(dst, stride, src, present, block, q);
    case 8: return store_ints_as<4, false>(dst, stride, src, present, block, q);
    default: return store_ints_as<4, true>(dst, stride, src, present, block, q);
  }
}

// A 32-bit float whose exponent bits are all set is NaN or infinite: 0.
struct Float32Le {
  float operator()(const std::uint8_t* p) const {
    std::uint32_t bits;
    std::memcpy(&bits, p, 4);
    return (bits & 0x7F800000u) == 0x7F800000u ? 0.0f : std::bit_cast<float>(bits);
  }
};
// memcpy is used because a sample may sit at an odd address. The scale matches read_int: 16384
// gives 0.5 and -32768 gives -1.0.
struct Int16Le {
  float operator()(const std::uint8_t* p) const {
    std::uint16_t bits;
    std::memcpy(&bits, p, 2);
    return static_cast<float>(static_cast<std::int16_t>(bits)) * 0x1p-15f;
  }
};
struct Int24Le {
  float operator()(const std::uint8_t* p) const {
    // The three bytes go into the top of the word so that the signed shift back by 8 extends the
    // sign: FF FF FF becomes 0xFFFFFF00, then -1, then -2^-23.
    const std::uint32_t u = (std::uint32_t{p[0]} << 8) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 24);
    return static_cast<float>(static_cast<std::int32_t>(u) >> 8) * 0x1p-23f;
  }
};
// The fallback for big-endian, offset-binary, 64-bit float and other widths. It looks at the
// layout again for each sample, which the fixed readers avoid.
struct AnyLayout {
  SampleLayout layout;
  float operator()(const std::uint8_t* p) const {
    const std::uint64_t n = layout.bytes_per_sample;
    return layout.is_float ? read_float(p, n, layout.big_endian) : read_int(p, n, layout.big_endian, layout.offset_binary);
  }
};

// Reads one channel's samples out of interleaved bytes: `Stride` is the
// frame size when it is fixed at compile time (so that loads of neighbouring
// frames can be combined), else 0 and the runtime stride is used. Appending
// through it decodes straight into the channel list, with no copy between.
template <class Sample, std::size_t Stride>
struct SampleIterator {
  using iterator_category = std::random_access_iterator_tag;
  using value_type = float;
  using difference_type = std::ptrdiff_t;
  using pointer = const float*;
  using reference = float;

  const std::uint8_t* at = nullptr;
  std::size_t stride = Stride;
  Sample sample;

  // A nonzero Stride wins over the member, but the decode loops compute their end from the runtime
  // stride. The two must agree, or begin would step past end without meeting it.
  std::size_t step() const { return Stride != 0 ? Stride : stride; }
  float operator*() const { return sample(at); }
  SampleIterator& operator++() {
    at += step();
    return *this;
  }
  SampleIterator operator++(int) {
    SampleIterator before = *this;
    ++*this;
    return before;
  }
  SampleIterator& operator--() {
    at -= step();
    return *this;
  }
  SampleIterator& operator+=(difference_type n) {
    at += n * static_cast<difference_type>(step());
    return *this;
  }
  // Lets insert learn the number of samples in one step and append them as one run.
  difference_type operator-(const SampleIterator& other) const {
    return (at - other.at) / static_cast<difference_type>(step());
  }
  bool operator==(const SampleIterator& other) const { return at == other.at; }
};

// Decodes all channels block by block, so that the interleaved bytes of a
// block are read from memory once and stay in cache for every channel. The
// channel lists are reserved up front and filled by appending, which never
// zero-fills them first.
template <std::size_t Stride, class Sample>
[[gnu::always_inline]] inline void decode_blocked(std::vector<std::vector<float>>& out, const std::uint8_t* first, std::size_t stride,
                    std::size_t sample_bytes, std::size_t frames, Sample sample) {
  // After the reserve the appends fit the capacity, so the address given to advise stays valid.
  // This needs lists that are empty on entry.
  for (auto& channel : out) {
    channel.reserve(frames);
    huge_pages::advise(channel.data(), frames * sizeof(float));
  }
  for (std::size_t at = 0; at < frames; at += DECODE_BLOCK_FRAMES) {
    // The last block may be short: 2500 frames run as 1024, 1024 and 452.
    const std::size_t count = std::min(DECODE_BLOCK_FRAMES, frames - at);
    for (std::size_t c = 0; c < out.size(); ++c) {
      const std::uint8_t* start = first + at * stride + c * sample_bytes;
      const SampleIterator<Sample, Stride> begin{start, stride, sample};
      const SampleIterator<Sample, Stride> end{start + count * stride, stride, sample};
      out[c].insert(out[c].end(), begin, end);
    }
  }
}

// Mono and stereo get their frame size fixed at compile time. The wider
// vector unit, where the processor has one, halves the shuffles per sample;
// both paths compute the same samples.
__attribute__((target_clones("avx2", "default"))) void decode_channels(std::vector<std::vector<float>>& out, const std::uint8_t* first, std::size_t stride,
                     std::size_t frames, const SampleLayout& layout) {
  // target_clones compiles this function twice, and the copy to run is chosen at load time. The
  // decode helpers are always_inline so that their loops become part of each copy; called out of
  // line they would not use the wider unit.
  const std::uint64_t n = layout.bytes_per_sample;
  const auto width = static_cast<std::size_t>(n);
  const bool plain_le = !layout.big_endian && !layout.offset_binary;
  if (layout.is_float && !layout.big_endian && n == 4) {
    // Stride 4 is mono and 8 is stereo here; other channel counts use the runtime stride.
    if (stride == 4) return decode_blocked<4>(out, first, stride, width, frames, Float32Le{});
    if (stride == 8) return decode_blocked<8>(out, first, stride, width, frames, Float32Le{});
    return decode_blocked<0>(out, first, stride, width, frames, Float32Le{});
  }
  if (!layout.is_float && plain_le && n == 2) {
    if (stride == 2) return decode_blocked<2>(out, first, stride, width, frames, Int16Le{});
    if (stride == 4) return decode_blocked<4>(out, first, stride, width, frames, Int16Le{});
    return decode_blocked<0>(out, first, stride, width, frames, Int16Le{});
  }
  if (!layout.is_float && plain_le && n == 3) {
    if (stride == 3) return decode_blocked<3>(out, first, stride, width, frames, Int24Le{});
    if (stride == 6) return decode_blocked<6>(out, first, stride, width, frames, Int24Le{});
    return decode_blocked<0>(out, first, stride, width, frames, Int24Le{});
  }
  return decode_blocked<0>(out, first, stride, width, frames, AnyLayout{layout});
}

// The same block loop writing into fixed slices the caller owns.
template <std::size_t Stride, class Sample>
[[gnu::always_inline]] inline void decode_blocked_into(float* const* out, std::size_t channels, const std::uint8_t* first,
                                                       std::size_t stride, std::size_t sample_bytes, std::size_t frames,
                                                       Sample sample) {
  for (std::size_t at = 0; at < frames; at += DECODE_BLOCK_FRAMES) {
    const std::size_t count = std::min(DECODE_BLOCK_FRAMES, frames - at);
    for (std::size_t c = 0; c < channels; ++c) {
      const std::uint8_t* start = first + at * stride + c * sample_bytes;
      const SampleIterator<Sample, Stride> begin{start, stride, sample};
      const SampleIterator<Sample, Stride> end{start + count * stride, stride, sample};
      // Nothing grows here, so each out[c] must already have room for all the frames.
      std::copy(begin, end, out[c] + at);
    }
  }
}

// Stereo in one pass: each frame is loaded once and split into both
// channels, which the compiler turns into vector shuffles.
template <std::size_t Width, class Sample>
[[gnu::always_inline]] inline void decode_stereo_into(float* __restrict left, float* __restrict right,
                                                      const std::uint8_t* __restrict first, std::size_t frames,
                                                      Sample sample) {
  // The frame size is taken as 2 * Width, so this fits only packed stereo. __restrict requires
  // that left, right and the input do not overlap.
  for (std::size_t j = 0; j < frames; ++j) {
    left[j] = sample(first + j * 2 * Width);
    right[j] = sample(first + j * 2 * Width + Width);
  }
}

__attribute__((target_clones("avx2", "default"))) void decode_channels_into(float* const* out, std::size_t channels,
                                                                            const std::uint8_t* first,
                                                                            std::size_t stride, std::size_t frames,
                                                                            const SampleLayout& layout) {
  const std::uint64_t n = layout.bytes_per_sample;
  const auto width = static_cast<std::size_t>(n);
  const bool plain_le = !layout.big_endian && !layout.offset_binary;
  // Equal pointers would break the __restrict promise, so they take the block loop, where channel
  // 1 overwrites channel 0. 24-bit stereo also goes there, with a fixed stride of 6.
  if (channels == 2 && out[0] != out[1]) {
    if (layout.is_float && !layout.big_endian && n == 4) {
      return decode_stereo_into<4>(out[0], out[1], first, frames, Float32Le{});
    }
    if (!layout.is_float && plain_le && n == 2) return decode_stereo_into<2>(out[0], out[1], first, frames, Int16Le{});
  }
  if (layout.is_float && !layout.big_endian && n == 4) {
    if (stride == 4) return decode_blocked_into<4>(out, channels, first, stride, width, frames, Float32Le{});
    if (stride == 8) return decode_blocked_into<8>(out, channels, first, stride, width, frames, Float32Le{});
    return decode_blocked_into<0>(out, channels, first, stride, width, frames, Float32Le{});
  }
  if (!layout.is_float && plain_le && n == 2) {
    if (stride == 2) return decode_blocked_into<2>(out, channels, first, stride, width, frames, Int16Le{});
    if (stride == 4) return decode_blocked_into<4>(out, channels, first, stride, width, frames, Int16Le{});
    return decode_blocked_into<0>(out, channels, first, stride, width, frames, Int16Le{});
  }
  if (!layout.is_float && plain_le && n == 3) {
    if (stride == 3) return decode_blocked_into<3>(out, channels, first, stride, width, frames, Int24Le{});
    if (stride == 6) return decode_blocked_into<6>(out, channels, first, stride, width, frames, Int24Le{});
    return decode_blocked_into<0>(out, channels, first, stride, width, frames, Int24Le{});
  }
  return decode_blocked_into<0>(out, channels, first, stride, width, frames, AnyLayout{layout});
}

}  // namespace

// Decodes into memory the caller owns and returns the frames written, 0 for an unusable layout.
// Each slice must hold that many floats. With 4-byte frames, 4099 bytes hold 1024 whole frames and
// the last 3 bytes are ignored; the frames argument can only lower the count.
std::size_t deinterleave_into(std::span<const std::uint8_t> bytes, const SampleLayout& layout,
                              std::span<float* const> channels, std::size_t frames) {
  const std::uint64_t n = layout.bytes_per_sample;
  std::uint64_t frame_size = 0;
  if (channels.empty() || __builtin_mul_overflow(static_cast<std::uint64_t>(channels.size()), n, &frame_size) ||
      frame_size == 0) {
    return 0;
  }
  const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size() / frame_size, frames));
  if (count > 0) {
    decode_channels_into(channels.data(), channels.size(), bytes.data(),
                                     static_cast<std::size_t>(frame_size), count, layout);
  }
  return count;
}

// The multiplier is odd, so different seeds give different products, and seed + 1 keeps seed 0
// from giving 0. bits stays within 2 to 32, which keeps the shift by bits - 1 in store_ints_as in
// range.
Quantizer::Quantizer(std::uint32_t bits_in, bool dither_in, std::uint64_t seed)
    : state(((seed + 1) * 0xD1B54A32D192ED03ULL) ^ 0x9E3779B97F4A7C15ULL),
      bits(std::clamp<std::uint32_t>(bits_in, 2, 32)),
      dither(dither_in) {
  if (state == 0) state = 1;
}

std::vector<Quantizer> Quantizer::per_channel(std::uint32_t bits, bool dither, std::size_t channels) {
  std::vector<Quantizer> out;
  out.reserve(channels);
  // The channel index is the seed, so the channels do not share one starting state, and the same
  // call gives the same states each time.
  for (std::size_t i = 0; i < channels; ++i) out.emplace_back(bits, dither, static_cast<std::uint64_t>(i));
  return out;
}

// Allocates one list per channel and decodes as many whole frames as the bytes hold, at most
// max_frames. Fewer bytes than one frame is no error: the result is then one empty list per
// channel.
std::expected<std::vector<std::vector<float>>, AudioError> deinterleave(std::span<const std::uint8_t> bytes,
                                                                         const SampleLayout& layout,
                                                                         std::size_t channels,
                                                                         std::uint64_t max_frames) {
  const std::uint64_t n = layout.bytes_per_sample;
  std::uint64_t frame_size = 0;
  if (__builtin_mul_overflow(static_cast<std::uint64_t>(channels), n, &frame_size) || frame_size == 0) {
    return std::unexpected(AudioError::malformed("zero-sized sample frame"));
  }
  const std::uint64_t frames = std::min<std::uint64_t>(bytes.size() / frame_size, max_frames);
  std::uint64_t samples = 0;
  if (__builtin_mul_overflow(frames, static_cast<std::uint64_t>(channels), &samples)) {
    return std::unexpected(AudioError::too_large("sample count overflows"));
  }
  // Checked before the lists are allocated. The limit counts samples over all channels, so stereo
  // reaches it with half as many frames as mono.
  if (samples > DECODE_LIMIT_SAMPLES) {
    return std::unexpected(AudioError::too_large(std::to_string(samples) + " samples exceeds the " +
                                                 std::to_string(DECODE_LIMIT_SAMPLES) + "-sample decode limit"));
  }
  const auto frame_count = static_cast<std::ptrdiff_t>(frames);
  const auto stride = static_cast<std::size_t>(frame_size);
  std::vector<std::vector<float>> out;
  // Both the resize and the reserve in decode_blocked can run out of memory; the caller then gets
  // an error value and no partial result.
  try {
    out.resize(channels);
    if (frame_count > 0) {
      decode_channels(out, bytes.data(), stride, static_cast<std::size_t>(frame_count), layout);
    }
  } catch (const std::bad_alloc&) {
    return std::unexpected(AudioError::too_large("cannot allocate decoded audio"));
  }
  return out;
}

std::expected<void, std::error_code> write_interleaved(Out& out, std::vector<std::uint8_t>& scratch,
                                                       ChannelSpans channels, std::uint64_t frames,
                                                       std::span<Quantizer> quantizers, std::uint16_t bits,
                                                       bool is_float, bool big_endian) {
  // The quantizers set the number of output channels, for float output too, where their values go
  // unused. For integers a Quantizer's own bits sets the scale while the bits argument sets the
  // bytes stored, so the two must match.
  const std::size_t out_channels = quantizers.size();
  if (out_channels == 0) return {};
  // 24 bits give 3 bytes; values below 8 give 0, which is raised to 1.
  const std::size_t sample_bytes = is_float ? 4 : std::clamp<std::size_t>(bits / 8, 1, 4);
  std::uint64_t done = 0;
  while (done < frames) {
    const auto block = static_cast<std::size_t>(std::min<std::uint64_t>(frames - done, BLOCK_FRAMES));
    scratch.clear();
    try {
      // The size must be exact, since write_all sends the whole of scratch. Its capacity is used
      // again for later blocks.
      scratch.resize(block * out_channels * sample_bytes);
    } catch (const std::bad_alloc&) {
      return std::unexpected(std::make_error_code(std::errc::not_enough_memory));
    }
    for (std::size_t c = 0; c < out_channels; ++c) {
      const std::span<const float> source = c < channels.size() ? channels[c] : std::span<const float>{};
      // The part of this block the channel covers; the rest is silence.
      const std::size_t present =
          done < source.size() ? static_cast<std::size_t>(std::min<std::uint64_t>(block, source.size() - done)) : 0;
      // A channel of 5000 samples in an 8192-frame write has present = 4096 in the first block and
      // 904 in the second, whose other 3192 frames get silence. With nothing left, src is null and
      // is not read.
      const float* src = present > 0 ? source.data() + done : nullptr;
      std::uint8_t* dst = scratch.data() + c * sample_bytes;
      const std::size_t stride = out_channels * sample_bytes;
      if (is_float) {
        store_floats(dst, stride, src, present, block, big_endian);
      } else {
        store_ints(dst, stride, src, present, block, quantizers[c], sample_bytes, big_endian);
      }
    }
    // On failure the earlier blocks are already in out, so repeating the call would write them
    // twice.
    if (auto written = out.write_all(scratch); !written) return written;
    done += block;
  }
  return {};
}

std::expected<void, AudioError> validate_layout(std::size_t channels, std::uint32_t sample_rate) {
  if (channels == 0) return std::unexpected(AudioError::encode("buffer has no channels"));
  // The largest count let through is 65535, which fits in 16 bits.
  if (channels >= 65536) return std::unexpected(AudioError::encode("too many channels"));
  if (sample_rate == 0) return std::unexpected(AudioError::encode("sample rate is 0"));
  return {};
}

std::expected<void, AudioError> validate_buffer(const AudioBuffer& buffer) {
  return validate_layout(buffer.channels.size(), buffer.sample_rate);
}

}  // namespace davud_audio_io::pcm
