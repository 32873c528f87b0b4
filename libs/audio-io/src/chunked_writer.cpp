/*
 * Writes a header, then interleaved samples, and at the end goes back to overwrite the header with
 * one that has the final counts. The output must therefore be seekable, and the final header must
 * be as long as the first. The position found at the start and the running frame count tie these
 * steps together.
 */
#include "davud/audio-io/chunked_writer.h"

namespace davud_audio_io {

std::expected<ChunkedWriter, AudioError> ChunkedWriter::start(Out output, std::size_t channels,
                                                              std::uint32_t sample_rate, ChunkedSamples samples) {
  if (auto valid = pcm::validate_layout(channels, sample_rate); !valid) return std::unexpected(valid.error());
  ChunkedWriter writer(std::move(output));
  auto position = writer.output_.position();
  if (!position) return std::unexpected(AudioError::io_error(position.error()));
  // Remembered because the output need not be at byte 0 when writing starts.
  writer.header_position_ = *position;
  writer.channels_ = channels;
  writer.samples_ = samples;
  return writer;
}

std::expected<void, AudioError> ChunkedWriter::place(const ChunkHeader& header) {
  if (!header) return std::unexpected(header.error());
  if (auto written = output_.write_all(*header); !written) {
    return std::unexpected(AudioError::io_error(written.error()));
  }
  return {};
}

std::uint64_t ChunkedWriter::total_after(std::uint64_t frames) const {
  std::uint64_t total = 0;
  // Saturates instead of wrapping, so a huge request cannot pass for a small total.
  if (__builtin_add_overflow(frames_written_, frames, &total)) total = UINT64_MAX;
  return total;
}

std::expected<void, AudioError> ChunkedWriter::write_samples(ChannelSpans channels, std::uint64_t frames) {
  auto written = pcm::write_interleaved(output_, scratch_, channels, frames, quantizers_, samples_.bits,
                                        samples_.is_float, samples_.big_endian);
  if (!written) {
    // A failed write may have left part of a block in the output. The frame count is raised only
    // after success.
    failed_ = true;
    return std::unexpected(AudioError::io_error(written.error()));
  }
  frames_written_ += frames;
  return {};
}

std::expected<Out, AudioError> ChunkedWriter::close(std::span<const std::uint8_t> final_header) && {
  // Cannot overflow: the final header was built for this count.
  const std::uint64_t data_bytes = static_cast<std::uint64_t>(channels_) * (samples_.bits / 8u) * frames_written_;
  auto io = [](std::error_code e) { return std::unexpected(AudioError::io_error(e)); };
  // The pad byte must be written while the output still stands at the end of the samples. Three
  // mono 24-bit frames make 9 bytes and need one.
  if (data_bytes % 2 == 1) {
    const std::uint8_t pad = 0;
    if (auto r = output_.write_all({&pad, 1}); !r) return io(r.error());
  }
  if (auto r = output_.seek(header_position_); !r) return io(r.error());
  if (auto r = output_.write_all(final_header); !r) return io(r.error());
  // Returns to the end after the header is rewritten, so that the caller does not get an output
  // placed in the middle of the file.
  if (auto r = output_.seek_end(); !r) return io(r.error());
  if (auto r = output_.flush(); !r) return io(r.error());
  return std::move(output_);
}

}  // namespace davud_audio_io
