#pragma once
// MP3 writing: the allowed settings and the streaming writer that resamples
// (and low-passes) planar float blocks, feeds the MP3 encoder, writes its
// output and finally puts the encoder's information frame over the first frame.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "davud/audio-io/buffer.h"
#include "davud/audio-io/error.h"
#include "davud/audio-io/mp3_encoder.h"
#include "davud/audio-io/mp3_rate.h"
#include "davud/audio-io/out.h"

namespace davud_audio_io::mp3 {

inline constexpr std::array<std::uint32_t, 6> ALLOWED_BITRATES = {128, 160, 192, 224, 256, 320};

struct Mp3Options {
  std::uint32_t bitrate = 320;         // kbit/s
  std::uint32_t sample_rate = 48'000;  // the MP3's rate

  // Unsupported "an MP3 of <b> kbps (use one of [128, 160, 192, 224, 256, 320])"
  // for a bit rate outside the list, then "an MP3 at <r> Hz (use 44100 or 48000)".
  std::expected<void, AudioError> check() const;

  // 44100 for 44100 and its exact multiples, 48000 for every other rate.
  static std::uint32_t rate_for(std::uint32_t source_rate);

  bool operator==(const Mp3Options&) const = default;
};

class Writer {
 public:
  // Opens the writer at the sink's position: the stream start, the encoder
  // for the bit rate and the converter from the source rate to the MP3 rate
  // (low-passed at 128, 160 and 192 kbit/s). The checks of `FileEncoder::mp3`
  // run here too, in its order and with its texts (bit rate, MP3 rate, then
  // Unsupported "an MP3 of <n> channels (it holds one or two)" and "audio with
  // no sample rate"), so a writer never starts on settings it cannot encode.
  // On error the sink is released.
  static std::expected<Writer, AudioError> open(Out sink, std::size_t channels, std::uint32_t source_rate,
                                                Mp3Options options);

  // The same with a given encoder instead of LAME.
  static std::expected<Writer, AudioError> open_with(Out sink, std::size_t channels, std::uint32_t source_rate,
                                                     Mp3Options options, std::unique_ptr<Encoder> encoder);

  Writer(Writer&&) noexcept = default;
  Writer& operator=(Writer&&) noexcept = default;

  // One planar block (missing or short channels are silence, NaN and
  // infinities become silence). Any error fails the writer for good.
  std::expected<void, AudioError> write(ChannelSpans input, std::uint64_t frames);

  // Flushes the converter and the encoder, writes the rest, puts the
  // information frame over the stream's first bytes and returns the sink
  // positioned at the end of the stream, not flushed.
  std::expected<Out, AudioError> finish() &&;

  bool failed() const { return failed_; }
  std::uint64_t bytes_written() const { return bytes_written_; }
  bool has_converter() const { return rate_.has_value(); }

 private:
  Writer(Out sink, std::unique_ptr<Encoder> encoder) : sink_(std::move(sink)), encoder_(std::move(encoder)) {}

  std::expected<void, AudioError> write_block(ChannelSpans input, std::uint64_t frames);
  std::expected<void, AudioError> encode(ChannelSpans lists, std::uint64_t frames);
  std::expected<void, AudioError> drain();
  std::expected<void, AudioError> encode_scratch();

  std::optional<Out> sink_;
  std::unique_ptr<Encoder> encoder_;
  std::optional<Rate> rate_;
  std::vector<std::vector<float>> scratch_;
  std::vector<float> interleave_;
  std::uint64_t stream_start_ = 0;
  std::uint64_t bytes_written_ = 0;
  std::size_t channels_ = 0;
  std::uint32_t sample_rate_ = 0;
  bool failed_ = false;
};

}  // namespace davud_audio_io::mp3
