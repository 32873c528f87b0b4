#include "davud/engine/io/float_wav.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <span>
#include <system_error>
#include <utility>
#include <vector>

#include "davud/audio-io/encode_options.h"
#include "davud/audio-io/file_encoder.h"
#include "davud/audio-io/out.h"
#include "davud/model/source.h"

namespace davud_engine::io {

std::expected<void, davud_audio_io::AudioError> write_float_wav(int fd, const davud_model::source::SourceAudio& audio) {
  return write_float_wav(fd, audio, {});
}

std::expected<void, davud_audio_io::AudioError> write_float_wav(int fd, const davud_model::source::SourceAudio& audio,
                                                                const std::function<bool()>& stop) {
  if (!stop) return write_float_wav_checked(fd, audio, {});
  return write_float_wav_checked(fd, audio, [&](std::uint64_t, std::uint64_t) { return !stop(); });
}

std::expected<void, davud_audio_io::AudioError> write_float_wav_checked(int fd,
                                                                        const davud_model::source::SourceAudio& audio,
                                                                        const BlockCheck& go_on) {
  using davud_audio_io::AudioError;
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return std::unexpected(AudioError::io_error({errno, std::generic_category()}));
  auto sink = davud_audio_io::Out::adopt_file(copy);
  if (!sink) return std::unexpected(AudioError::io_error(sink.error()));
  const davud_audio_io::EncodeOptions options{std::nullopt, false, davud_audio_io::BitDepth::Float32,
                                              davud_audio_io::FileFormat::Wav};
  const davud_audio_io::ChannelSpans channels = audio.channels();
  auto encoder = davud_audio_io::FileEncoder::create(std::move(*sink), options, channels.size(), audio.sample_rate(),
                                                     std::nullopt);
  if (!encoder) return std::unexpected(std::move(encoder.error()));
  const std::uint64_t frames = audio.frames();
  std::vector<std::span<const float>> block(channels.size());
  for (std::uint64_t at = 0; at < frames; at += kFloatWavBlock) {
    const std::uint64_t n = std::min(kFloatWavBlock, frames - at);
    if (go_on && !go_on(at, at + n)) {
      return std::unexpected(AudioError::io_error(std::make_error_code(std::errc::operation_canceled)));
    }
    for (std::size_t c = 0; c < channels.size(); ++c) {
      const std::span<const float> channel = channels[c];
      const std::size_t from = static_cast<std::size_t>(std::min<std::uint64_t>(at, channel.size()));
      block[c] = channel.subspan(from, static_cast<std::size_t>(std::min<std::uint64_t>(n, channel.size() - from)));
    }
    if (auto written = encoder->write(block, n); !written) return written;
  }
  auto finished = std::move(*encoder).finish();
  if (!finished) return std::unexpected(std::move(finished.error()));
  if (auto flushed = finished->flush(); !flushed) return std::unexpected(AudioError::io_error(flushed.error()));
  return {};
}

}  // namespace davud_engine::io
