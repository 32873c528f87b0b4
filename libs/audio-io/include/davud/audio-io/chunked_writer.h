#pragma once
// The streaming half of a chunked audio file (WAV, AIFF): its header, whose
// sizes are known only at the end, goes out first as a placeholder, the
// interleaved samples after it, and finishing pads odd data to an even length
// and writes the header again, in place, for the final frame count. The file
// format gives the header for a frame count (`HeaderFor`: a callable taking
// the count and answering its bytes or the error that the count is too many).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <utility>
#include <vector>

#include "davud/audio-io/buffer.h"
#include "davud/audio-io/error.h"
#include "davud/audio-io/out.h"
#include "davud/audio-io/pcm.h"

namespace davud_audio_io {

using ChunkHeader = std::expected<std::vector<std::uint8_t>, AudioError>;

// How the samples are stored.
struct ChunkedSamples {
  std::uint16_t bits = 16;
  bool is_float = false;
  bool big_endian = false;
};

class ChunkedWriter {
public:
  // Writes the placeholder header at the output's current position. On error
  // the output is released.
  template <class HeaderFor>
  static std::expected<ChunkedWriter, AudioError> create(Out output, std::size_t channels, std::uint32_t sample_rate,
                                                         ChunkedSamples samples, bool dither,
                                                         const HeaderFor& header_for) {
    auto writer = start(std::move(output), channels, sample_rate, samples);
    if (!writer) return writer;
    if (auto placed = writer->place(header_for(0)); !placed) return std::unexpected(placed.error());
    writer->quantizers_ = pcm::Quantizer::per_channel(samples.bits, dither, channels);
    return writer;
  }

  // Whether the header can describe `frames` more frames; changes nothing.
  template <class HeaderFor>
  std::expected<void, AudioError> check_room(std::uint64_t frames, const HeaderFor& header_for) const {
    auto built = header_for(total_after(frames));
    if (!built) return std::unexpected(built.error());
    return {};
  }

  // Appends `frames` frames (missing or short channels are silence). A header
  // error writes nothing and leaves the writer usable; an output error fails
  // the writer for good.
  template <class HeaderFor>
  std::expected<void, AudioError> write(ChannelSpans channels, std::uint64_t frames, const HeaderFor& header_for) {
    if (failed_) return std::unexpected(failed_write_error());
    if (auto room = check_room(frames, header_for); !room) return room;
    return write_samples(channels, frames);
  }

  // Pads odd data, rewrites the header for the final count and returns the
  // output positioned (and flushed) at its end.
  template <class HeaderFor>
  std::expected<Out, AudioError> finish(const HeaderFor& header_for) && {
    if (failed_) return std::unexpected(failed_write_error());
    auto final_header = header_for(frames_written_);
    if (!final_header) return std::unexpected(final_header.error());
    return std::move(*this).close(*final_header);
  }

  std::uint64_t frames_written() const { return frames_written_; }
  bool failed() const { return failed_; }

private:
  explicit ChunkedWriter(Out output) : output_(std::move(output)) {}

  static std::expected<ChunkedWriter, AudioError> start(Out output, std::size_t channels, std::uint32_t sample_rate,
                                                        ChunkedSamples samples);
  std::expected<void, AudioError> place(const ChunkHeader& header);
  std::uint64_t total_after(std::uint64_t frames) const;
  std::expected<void, AudioError> write_samples(ChannelSpans channels, std::uint64_t frames);
  std::expected<Out, AudioError> close(std::span<const std::uint8_t> final_header) &&;

  Out output_;
  std::vector<std::uint8_t> scratch_;
  std::vector<pcm::Quantizer> quantizers_;
  std::uint64_t header_position_ = 0;
  std::size_t channels_ = 0;
  std::uint64_t frames_written_ = 0;
  ChunkedSamples samples_;
  bool failed_ = false;
};

}  // namespace davud_audio_io
