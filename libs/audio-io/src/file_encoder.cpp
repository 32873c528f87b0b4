/*
 * Gives the WAV, AIFF, FLAC and MP3 writers one common interface. create() or mp3() opens a writer
 * on the sink and wraps it in an Impl; check_room, write and finish then dispatch to it with
 * std::visit. finish() consumes the Impl, and a null Impl is how the other calls recognise an
 * encoder that is finished or moved from, which they answer with a failed-write error.
 */
#include "davud/audio-io/file_encoder.h"

#include <string>
#include <variant>

#include "davud/audio-io/aiff.h"
#include "davud/audio-io/encode.h"
#include "davud/audio-io/flac.h"
#include "davud/audio-io/mp3.h"
#include "davud/audio-io/wav.h"

namespace davud_audio_io {

struct FileEncoder::Impl {
  std::variant<wav::Writer, aiff::Writer, flac::Writer, mp3::Writer> writer;
};

FileEncoder::FileEncoder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// The moves and the destructor are defaulted here, below Impl, because unique_ptr needs the
// complete type to delete it.
FileEncoder::FileEncoder(FileEncoder&&) noexcept = default;
FileEncoder& FileEncoder::operator=(FileEncoder&&) noexcept = default;
FileEncoder::~FileEncoder() = default;

std::expected<FileEncoder, AudioError> FileEncoder::create(Out sink, const EncodeOptions& options,
                                                           std::size_t channels, std::uint32_t sample_rate,
                                                           std::optional<std::uint32_t> channel_mask) {
  // Generic because each writer's factory returns its own expected type; an error passes through
  // unchanged, and an opened writer is moved into the variant.
  auto adopt = [](auto&& opened) -> std::expected<FileEncoder, AudioError> {
    if (!opened) return std::unexpected(opened.error());
    return FileEncoder(std::make_unique<Impl>(Impl{std::move(*opened)}));
  };
  switch (options.format) {
    case FileFormat::Wav:
      // The mask travels as a flag and a value, so an absent mask (false, 0) stays distinct from a
      // given mask of 0. The mask and the bwf option are passed on for WAV alone.
      return adopt(wav::Writer::create(std::move(sink), channels, sample_rate, options.bit_depth, options.dither,
                                       options.bwf, channel_mask.has_value(), channel_mask.value_or(0)));
    case FileFormat::Aiff:
      return adopt(aiff::Writer::create(std::move(sink), channels, sample_rate, options.bit_depth, options.dither));
    case FileFormat::Flac:
      return adopt(flac::Writer::create(std::move(sink), channels, sample_rate, options.bit_depth, options.dither));
    // Formats without a case above are refused here; an MP3 encoder is made through mp3(), which
    // takes a bitrate and a rate of its own.
    default:
      return std::unexpected(unsupported_encoding(options.format));
  }
}

// The options, channel count and source rate are checked before the sink is handed to the writer,
// so a refused request writes nothing to it. Six channels, for example, end in the unsupported
// error below.
std::expected<FileEncoder, AudioError> FileEncoder::mp3(Out sink, std::size_t channels, std::uint32_t source_rate,
                                                        std::uint32_t bitrate_kbps, std::uint32_t mp3_rate) {
  const mp3::Mp3Options options{.bitrate = bitrate_kbps, .sample_rate = mp3_rate};
  if (auto allowed = options.check(); !allowed) return std::unexpected(allowed.error());
  if (channels != 1 && channels != 2) {
    return std::unexpected(
        AudioError::unsupported("an MP3 of " + std::to_string(channels) + " channels (it holds one or two)"));
  }
  if (source_rate == 0) return std::unexpected(AudioError::unsupported("audio with no sample rate"));
  auto opened = mp3::Writer::open(std::move(sink), channels, source_rate, options);
  if (!opened) return std::unexpected(opened.error());
  return FileEncoder(std::make_unique<Impl>(Impl{std::move(*opened)}));
}

std::expected<void, AudioError> FileEncoder::check_room(std::uint64_t frames) const {
  if (!impl_) return std::unexpected(failed_write_error());  // already finished
  return std::visit(
      [frames](const auto& writer) -> std::expected<void, AudioError> {
        using W = std::decay_t<decltype(writer)>;
        if constexpr (std::is_same_v<W, mp3::Writer>) {
          // MP3 has no size limit; only a failed stream is refused.
          if (writer.failed()) return std::unexpected(failed_write_error());
          return {};
        } else if constexpr (std::is_same_v<W, flac::Writer>) {
          // The FLAC writer's check yields a value on success, which is dropped here to fit the
          // common void result.
          auto total = writer.check_room(frames);
          if (!total) return std::unexpected(total.error());
          return {};
        } else {
          return writer.check_room(frames);
        }
      },
      impl_->writer);
}

std::expected<void, AudioError> FileEncoder::write(ChannelSpans input, std::uint64_t frames) {
  if (!impl_) return std::unexpected(failed_write_error());
  // std::visit needs the same return type from all four writers, so a writer added to the variant
  // must match it.
  return std::visit([&](auto& writer) { return writer.write(input, frames); }, impl_->writer);
}

std::expected<Out, AudioError> FileEncoder::finish() && {
  if (!impl_) return std::unexpected(failed_write_error());
  // Taking the Impl out first leaves this encoder spent even if finishing fails, so a second
  // finish() gets the error above. The writer is destroyed on return, after its result, the sink
  // or an error, has been passed to the caller.
  auto impl = std::move(impl_);
  return std::visit([](auto& writer) { return std::move(writer).finish(); }, impl->writer);
}

}  // namespace davud_audio_io
