#pragma once
// The MP3 encoder the MP3 writer drives: samples in, finished chunks of MP3
// bytes out, and once finished an information frame to put over the stream's
// first frame. The default one is LAME.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace davud_audio_io::mp3 {

class Encoder {
 public:
  virtual ~Encoder() = default;

  // Interleaved samples (full scale 1.0, never NaN or infinite) of `channels`
  // (1 or 2) channels at `sample_rate` (44100 or 48000); an error text when the
  // encoder refuses them.
  virtual std::expected<void, std::string> push(std::span<const float> interleaved, std::size_t channels,
                                                std::uint32_t sample_rate) = 0;

  // Encodes what is left; the chunks then hold the end of the stream.
  virtual std::expected<void, std::string> finish() = 0;

  // The oldest finished chunk not yet taken.
  virtual std::optional<std::vector<std::uint8_t>> take_chunk() = 0;

  // After `finish`: the frame meant to replace the stream's first frame, if any.
  virtual std::optional<std::vector<std::uint8_t>> info_frame() = 0;
};

// A LAME encoder writing MPEG-1 Layer III at `bitrate_kbps` (constant bit
// rate, information frame on); nothing when LAME cannot be started.
std::unique_ptr<Encoder> make_lame_encoder(std::uint32_t bitrate_kbps);

}  // namespace davud_audio_io::mp3
