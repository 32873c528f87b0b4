/*
 * Turns float samples into a FLAC stream of fixed-size blocks. Creating a Writer sends the marker
 * and a STREAMINFO with no total; writing quantizes samples into one pending list per channel and
 * sends a frame whenever the lists fill up. Finishing sends the short last block, then goes back
 * to overwrite STREAMINFO with the real total, so the sink must be able to seek. A frame that
 * fails during a write marks the Writer as failed, and later writes and the finish are refused.
 * The one-call encoder runs the same steps over a memory sink.
 */
#include <algorithm>
#include <cmath>
#include <new>
#include <string>

#include "davud/audio-io/flac.h"
#include "davud/audio-io/flac_frame.h"

namespace davud_audio_io {
namespace {

// The frame header's sample rate code and the value that follows it, if any.
struct RateCode {
  std::uint32_t code = 0;
  // Zero means that no value follows; BitWriter::write ignores a zero-bit write, so the frame code
  // needs no special case.
  std::uint32_t value_bits = 0;
  std::uint32_t value = 0;
};

// Picks the shortest form that holds the rate exactly: 12,000 gives code 12 with 12 in 8 bits,
// 11,025 gives code 13 with the rate itself, and 384,000 gives code 14 with 38,400. Code 0 sends
// the decoder to STREAMINFO, as for 100,001.
RateCode rate_code(std::uint32_t rate) {
  switch (rate) {
    case 88'200: return {1};
    case 176'400: return {2};
    case 192'000: return {3};
    case 8'000: return {4};
    case 16'000: return {5};
    case 22'050: return {6};
    case 24'000: return {7};
    case 32'000: return {8};
    case 44'100: return {9};
    case 48'000: return {10};
    case 96'000: return {11};
    default: break;
  }
  if (rate <= 255'000 && rate % 1000 == 0) return {12, 8, rate / 1000};
  if (rate <= 65'535) return {13, 16, rate};
  // The largest multiple of ten let through is 655,350, and a tenth of it, 65,535, just fits the
  // 16 bits.
  if (rate <= 655'359 && rate % 10 == 0) return {14, 16, rate / 10};
  return {0};
}

std::uint32_t sample_size_code(std::uint32_t bits) {
  switch (bits) {
    case 8: return 1;
    case 12: return 2;
    case 16: return 4;
    case 20: return 5;
    case 24: return 6;
    default: return 0;  // from STREAMINFO
  }
}

AudioError too_many_frames() { return AudioError::too_large("too many frames for FLAC"); }

// Quantizer::quantize without dither, over a run of samples, written so
// that the compiler can work several samples at once. Up to 24 bits a float
// scaled by 2^(bits - 1) is exact, as are its integer part and the fraction
// left over, which round it half away from zero. Wider samples go through
// double, where the scaled value plus one half is exact and truncation rounds.
__attribute__((target_clones("avx2", "default"))) void quantize_plain(const float* in, std::size_t count,
                                                                      std::uint32_t bits, std::int32_t* out) {
  if (bits <= 24) {
    const auto scale = static_cast<float>(std::uint32_t{1} << (bits - 1));
    // The positive side ends one step short of the scale: 16 bits run from -32,768 to 32,767.
    const float top = scale - 1.0f;
    for (std::size_t j = 0; j < count; ++j) {
      // Clamping after the scaling is the same as before it (an overflow
      // to an infinity is clamped too), and the loop this way vectorises.
      const float x = in[j] != in[j] ? 0.0f : in[j];
      float v = x * scale;
      v = v < -scale ? -scale : v;
      v = v > top ? top : v;
      const auto whole = static_cast<std::int32_t>(v);
      const float fraction = v - static_cast<float>(whole);
      // -2.5 splits into -2 and -0.5 and becomes -3. Adding 0.5f before truncating would not do:
      // 0.49999997f + 0.5f rounds to 1.0f.
      out[j] = whole + static_cast<std::int32_t>(fraction >= 0.5f) - static_cast<std::int32_t>(fraction <= -0.5f);
    }
    return;
  }
  const auto scale = static_cast<double>(std::uint64_t{1} << (bits - 1));
  for (std::size_t j = 0; j < count; ++j) {
    float x = in[j] != in[j] ? 0.0f : in[j];
    x = x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x);
    double v = static_cast<double>(x) * scale;
    // At 32 bits an input of 1.0 scales to 2^31, one more than an int32 holds. The cap is applied
    // in double because a float cannot represent 2^31 - 1.
    v = v > scale - 1.0 ? scale - 1.0 : v;
    out[j] = static_cast<std::int32_t>(v + std::copysign(0.5, v));
  }
}

}  // namespace
}  // namespace davud_audio_io

namespace davud_audio_io::flac {

// Returns the bits per sample, which callers use for both the headers and the quantizers.
std::expected<std::uint16_t, AudioError> check(std::size_t channels, std::uint32_t sample_rate, BitDepth bit_depth) {
  if (auto layout = pcm::validate_layout(channels, sample_rate); !layout) return std::unexpected(layout.error());
  if (channels > MAX_CHANNELS) {
    return std::unexpected(
        AudioError::unsupported("FLAC supports at most 8 channels, got " + std::to_string(channels)));
  }
  if (sample_rate > MAX_SAMPLE_RATE) {
    return std::unexpected(AudioError::unsupported("FLAC sample rate " + std::to_string(sample_rate) +
                                                   " exceeds 655350 Hz"));
  }
  switch (bit_depth) {
    case BitDepth::Int16: return std::uint16_t{16};
    case BitDepth::Int24: return std::uint16_t{24};
    case BitDepth::Int32: return std::uint16_t{32};
    case BitDepth::Float32: break;
  }
  return std::unexpected(AudioError::unsupported("FLAC cannot store 32-bit float samples"));
}

// The 38 bytes are a 4-byte block header and the 34-byte body. The size does not depend on the
// arguments, which lets finish() overwrite the block in place.
std::array<std::uint8_t, 38> stream_info(std::size_t channels, std::uint32_t sample_rate, std::uint32_t bits,
                                         std::uint64_t total_samples) {
  BitWriter w;
  w.write(1, 1);  // last metadata block
  w.write(0, 7);  // STREAMINFO
  w.write(34, 24);
  // Equal minimum and maximum announce a fixed block size; FLAC lets the last block be shorter.
  w.write(BLOCK_SIZE, 16);
  w.write(BLOCK_SIZE, 16);
  w.write(0, 24);  // frame sizes unknown
  w.write(0, 24);
  w.write(sample_rate, 20);
  w.write(channels - 1, 3);
  w.write(bits - 1, 5);
  // The 36-bit total goes out in two parts because BitWriter::write takes at most 32 bits a call.
  w.write(total_samples >> 32, 4);
  w.write(total_samples & 0xFFFF'FFFFu, 32);
  for (int i = 0; i < 4; ++i) w.write(0, 32);  // MD5 not computed
  const auto bytes = std::move(w).into_bytes();
  std::array<std::uint8_t, 38> out{};
  std::copy_n(bytes.begin(), out.size(), out.begin());
  return out;
}

std::expected<Writer, AudioError> Writer::create(Out sink, std::size_t channels, std::uint32_t sample_rate,
                                                 BitDepth bit_depth, bool dither) {
  const auto bits = check(channels, sample_rate, bit_depth);
  if (!bits) return std::unexpected(bits.error());
  Writer w(std::move(sink));
  // The stream need not begin at offset 0 of the sink, so its start is remembered for the seek in
  // finish().
  const auto start = w.sink_.position();
  if (!start) return std::unexpected(AudioError::io_error(start.error()));
  w.stream_start_ = *start;
  std::vector<std::uint8_t> header = {'f', 'L', 'a', 'C'};
  // The total is not known yet; 0 is FLAC's mark for that until finish() replaces it.
  const auto info = stream_info(channels, sample_rate, *bits, 0);
  header.insert(header.end(), info.begin(), info.end());
  if (auto wrote = w.sink_.write_all(header); !wrote) return std::unexpected(AudioError::io_error(wrote.error()));
  w.quantizers_ = pcm::Quantizer::per_channel(*bits, dither, channels);
  // The lists get their full length now, since write() stores through raw pointers and never grows
  // them.
  w.pending_.assign(channels, std::vector<std::int32_t>(BLOCK_SIZE));
  w.channels_ = channels;
  w.sample_rate_ = sample_rate;
  w.bits_ = *bits;
  return w;
}

std::expected<std::uint64_t, AudioError> Writer::check_room(std::uint64_t frames) const {
  std::uint64_t total = 0;
  // A sum that overflows becomes the largest value, so the limit test below refuses it too.
  if (__builtin_add_overflow(total_frames_, frames, &total)) total = ~std::uint64_t{0};
  if (total >= TOTAL_LIMIT) return std::unexpected(too_many_frames());
  return total;
}

std::expected<void, AudioError> Writer::write(ChannelSpans input, std::uint64_t frames) {
  if (failed_) return std::unexpected(failed_write_error());
  // Checked before any sample is taken, so a refused call changes nothing and does not mark the
  // writer as failed.
  if (auto room = check_room(frames); !room) return std::unexpected(room.error());
  const std::size_t lists = std::min(quantizers_.size(), pending_.size());
  std::uint64_t done = 0;
  while (done < frames) {
    // A piece stops where the pending block is full: with 100 places left and 250 frames to go, it
    // is 100 frames. All channels advance by the same piece, so one pending_frames_ serves them
    // all.
    const std::uint64_t piece = std::min<std::uint64_t>(frames - done, BLOCK_SIZE - pending_frames_);
    for (std::size_t c = 0; c < lists; ++c) {
      const std::span<const float> source = c < input.size() ? input[c] : std::span<const float>{};
      std::int32_t* out = pending_[c].data() + pending_frames_;
      // Samples past the end of a short channel are silence.
      const std::uint64_t present = done < source.size() ? std::min<std::uint64_t>(piece, source.size() - done) : 0;
      auto& quantizer = quantizers_[c];
      if (quantizer.dither) {
        for (std::uint64_t j = 0; j < present; ++j) out[j] = quantizer.quantize(source[static_cast<std::size_t>(done + j)]);
      } else {
        quantize_plain(source.data() + done, static_cast<std::size_t>(present), quantizer.bits, out);
      }
      // Silence goes through the quantizer as well, so a dithering channel treats it like any
      // other sample.
      for (std::uint64_t j = present; j < piece; ++j) out[j] = quantizer.quantize(0.0f);
    }
    done += piece;
    pending_frames_ += static_cast<std::size_t>(piece);
    if (pending_frames_ == BLOCK_SIZE) {
      if (auto wrote = write_frame(); !wrote) {
        // write_frame() has already given up the pending samples and may have sent part of the
        // frame, so the stream cannot be continued.
        failed_ = true;
        return wrote;
      }
    }
  }
  total_frames_ += frames;
  return {};
}

std::expected<void, AudioError> Writer::write_frame() {
  // With nothing pending this succeeds without output, so finish() adds no empty frame when the
  // last block was exactly full.
  if (channels_ == 0 || pending_frames_ == 0) return {};
  const std::size_t n = pending_frames_;
  pending_frames_ = 0;
  const RateCode rate = rate_code(sample_rate_);

  frame_.clear();
  frame_.write(0x3FFE, 14);
  frame_.write(0, 1);
  frame_.write(0, 1);  // fixed block size
  frame_.write(7, 4);  // block size - 1 follows in 16 bits
  frame_.write(rate.code, 4);
  frame_.write(channels_ - 1, 4);  // independent channels
  frame_.write(sample_size_code(bits_), 3);
  frame_.write(0, 1);
  // With a fixed block size the header carries the frame's number, not that of its first sample.
  write_utf8_number(frame_, frame_number_);
  frame_.write(n - 1, 16);
  frame_.write(rate.value, rate.value_bits);
  frame_.write(crc8(frame_.bytes()), 8);  // the header ends on a byte boundary
  // Subframes follow one another without padding, so one may start in the middle of a byte.
  for (const auto& list : pending_) coder_.write(frame_, std::span<const std::int32_t>(list.data(), n), bits_);
  // The closing CRC covers whole bytes, from the sync code through the padding, so padding has to
  // come first.
  frame_.pad_to_byte();
  frame_.write(crc16(frame_.bytes()), 16);
  if (auto wrote = sink_.write_all(frame_.bytes()); !wrote) return std::unexpected(AudioError::io_error(wrote.error()));
  ++frame_number_;
  return {};
}

std::expected<Out, AudioError> Writer::finish() && {
  if (failed_) return std::unexpected(failed_write_error());
  if (auto wrote = write_frame(); !wrote) return std::unexpected(wrote.error());
  const auto info = stream_info(channels_, sample_rate_, bits_, total_frames_);
  auto io = [](std::error_code e) { return AudioError::io_error(e); };
  // Skips the four marker bytes to land on the STREAMINFO written by create().
  if (auto r = sink_.seek(stream_start_ + 4); !r) return std::unexpected(io(r.error()));
  if (auto r = sink_.write_all(info); !r) return std::unexpected(io(r.error()));
  // Leaves the sink positioned after the last frame again, not in the middle of the header.
  if (auto r = sink_.seek_end(); !r) return std::unexpected(io(r.error()));
  if (auto r = sink_.flush(); !r) return std::unexpected(io(r.error()));
  return std::move(sink_);
}

std::expected<std::vector<std::uint8_t>, AudioError> encode(const AudioBuffer& buffer, BitDepth bit_depth,
                                                            bool dither) {
  if (auto layout = pcm::validate_buffer(buffer); !layout) return std::unexpected(layout.error());
  const std::size_t channels = buffer.channels.size();
  const auto bits = check(channels, buffer.sample_rate, bit_depth);
  if (!bits) return std::unexpected(bits.error());
  const std::uint64_t frames = buffer.frames();

  // Half the raw PCM size is a fair guess for the output.
  std::uint64_t guess = 0;
  // 48,000 stereo frames at 16 bits are 192,000 bytes raw, so the guess becomes 96,000.
  if (__builtin_mul_overflow(frames, static_cast<std::uint64_t>(channels) * (*bits / 8), &guess)) {
    guess = ~std::uint64_t{0};
  }
  guess /= 2;
  Out sink = Out::memory();
  if (guess > 0 && !sink.reserve(static_cast<std::size_t>(std::max<std::uint64_t>(guess, 8)))) {
    return std::unexpected(AudioError::too_large("cannot allocate FLAC output"));
  }
  auto writer = Writer::create(std::move(sink), channels, buffer.sample_rate, bit_depth, dither);
  if (!writer) return std::unexpected(writer.error());
  if (frames >= TOTAL_LIMIT) return std::unexpected(too_many_frames());
  const auto views = buffer.views();
  if (auto wrote = writer->write(views, frames); !wrote) return std::unexpected(wrote.error());
  auto out = std::move(*writer).finish();
  if (!out) return std::unexpected(out.error());
  return out->take_bytes();
}

}  // namespace davud_audio_io::flac
